// Office Open XML workbooks: the package's relations name the workbook part, which lists the
// sheets; its relations name their parts, shared strings and cell styles give texts and date
// formats.
#include "BoundedZip.h"
#include "CellText.h"
#include "WorkbookFormat.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// Deeper than any part of a workbook nests; a deeper part is hostile.
constexpr int MaxXmlDepth = 100;

// name is the sheet's displayed name; part is the package path of its XML, resolved from the
// workbook's relations.
struct SheetRef {
    QString name;
    QString part;
};

// A target of a relation, relative to the folder of the part whose relations name it.
QString partPath(const QString &folder, const QString &target)
{
    // A leading slash makes the target start at the package root. The slash is dropped because
    // part names such as "xl/workbook.xml" have none.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString path = folder + target;
    // "../" steps of a relative target
    while (path.contains(QStringLiteral("/../"))) {
        // Each pass removes one "dir/../". For "xl/worksheets/../styles.xml", up is 13, parent is
        // 2, and the path becomes "xl/styles.xml".
        const int up = path.indexOf(QStringLiteral("/../"));
        // With no slash before the step, parent is -1, so "a/../b" becomes "b".
        const int parent = path.lastIndexOf(u'/', up - 1);
        path = path.left(parent + 1) + path.mid(up + 4);
    }
    return path;
}

// The XML of one part, read token by token. A document type declaration is refused before
// any entity it declares can expand (Office never writes one), and so is nesting deeper
// than any workbook needs.
class XmlPart {
public:
    // name_ is used only in the texts of errors.
    XmlPart(const QByteArray &bytes, const QString &name) : xml_(bytes), name_(name) {}

    QXmlStreamReader::TokenType next()
    {
        const auto token = xml_.readNext();
        if (token == QXmlStreamReader::DTD)
            ThrowDamaged(QStringLiteral("%1（含有文档类型定义）").arg(name_));
        // The depth goes up before the check, so a start tag at nesting level 101 throws.
        if (token == QXmlStreamReader::StartElement && ++depth_ > MaxXmlDepth)
            ThrowDamaged(QStringLiteral("%1（XML嵌套超过%2层）").arg(name_).arg(MaxXmlDepth));
        // Ends reduce the depth, so depth() is the number of open elements; runText and cellValue
        // use it to find their own element's end.
        if (token == QXmlStreamReader::EndElement)
            --depth_;
        return token;
    }
    bool atEnd() const { return xml_.atEnd(); }
    QStringView name() const { return xml_.name(); }
    QXmlStreamAttributes attributes() const { return xml_.attributes(); }
    QStringView text() const { return xml_.text(); }
    int depth() const { return depth_; }

    // Throws WorkbookError when the part did not read to its end.
    void finish() const
    {
        // A read error or a cut-off part also makes atEnd true and ends the callers' loops. Each
        // caller calls finish afterwards, so such a part throws instead of passing as complete.
        if (xml_.hasError())
            ThrowDamaged(QStringLiteral("%1（%2）").arg(name_, xml_.errorString()));
    }

private:
    QXmlStreamReader xml_;
    QString name_;
    int depth_ = 0;
};

// The text of the element the reader stands on, its <t> descendants joined; phonetic runs
// skipped. Ends on the element's end.
QString runText(XmlPart &xml)
{
    QString text;
    // The loop ends when the element's own end tag brings the depth back to the level outside it.
    // An empty element such as <si/> ends at once with empty text.
    const int end = xml.depth() - 1;
    int phonetic = 0;
    bool inText = false;
    while (xml.depth() > end && !xml.atEnd()) {
        switch (xml.next()) {
        case QXmlStreamReader::StartElement:
            // phonetic counts open rPh elements, so a <t> inside a phonetic run is skipped at any
            // depth.
            phonetic += xml.name() == u"rPh";
            inText = xml.name() == u"t" && phonetic == 0;
            break;
        case QXmlStreamReader::EndElement:
            phonetic -= xml.name() == u"rPh";
            // Any end tag stops collecting, so text after </t> inside a run is not added.
            inText = false;
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Column number (from 0) of a reference such as "AB12"; -1 when it has no letters.
int columnOf(QStringView ref)
{
    int column = 0, letters = 0;
    for (QChar c : ref) {
        // Upper-casing makes "ab12" read the same as "AB12"; the first character that is not a
        // letter ends the column.
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters are digits 1–26 in base 26. "AB" gives 1·26+2 = 28, returned as column 27. "XFD"
        // gives 16384, returned as 16383.
        column = column * 26 + (u - u'A' + 1);
        // A fourth letter refuses the reference; a three-letter column past XFD is dropped later
        // in readCells.
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

int rowOf(QStringView ref)
{
    int i = 0;
    // Any leading letters are skipped and the rest is read as a 1-based row. "AB12" gives 11; "AB"
    // and "A0" give -1.
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    return ok ? row - 1 : -1;
}

QString folderOf(const QString &part)
{
    // "xl/workbook.xml" gives "xl/"; a name with no slash gives an empty folder, which is the
    // package root.
    return part.left(part.lastIndexOf(u'/') + 1);
}

QString relationsOf(const QString &part)
{
    // "xl/worksheets/sheet1.xml" gives "xl/worksheets/_rels/sheet1.xml.rels".
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(part.lastIndexOf(u'/') + 1) + QStringLiteral(".rels");
}

// Cells at or past these limits are dropped in readCells.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

class XlsxWorkbook : public WorkbookFormat {
public:
    // The workbook, its relations, the sheet list, the shared strings and the styles are all read
    // here. Only cells are left for sheet().
    XlsxWorkbook(const QByteArray &bytes, const WorkbookLimits &limits) : zip_(bytes), maxStrings_(limits.sharedStrings)
    {
        const QString book = workbookPart();
        // These relations give the sheets' parts by "#" plus their id, and the shared strings and
        // styles parts by their type word.
        const QHash<QString, QString> parts = relations(book);
        readSheetList(book, parts);
        const QString strings = parts.value(QStringLiteral("sharedStrings"));
        // With no shared strings part, strings_ stays empty and every "s" cell reads as empty
        // text.
        if (!strings.isEmpty() && zip_.contains(strings))
            readSharedStrings(strings);
        const QString styles = parts.value(QStringLiteral("styles"));
        // With no styles part, dateStyles_ stays empty and every number shows as a number.
        if (!styles.isEmpty() && zip_.contains(styles))
            readStyles(styles);
    }

    QStringList sheetNames() const override
    {
        QStringList names;
        for (const SheetRef &s : sheets_)
            names << s.name;
        return names;
    }

    SheetCells sheet(int index, const CellBudget &budget) const override
    {
        // index must lie in 0 … sheetNames().size() − 1.
        SheetBuilder cells(sheets_.at(index).name, budget);
        readCells(sheets_.at(index).part, cells);
        return cells.finish();
    }

private:
    // The part the package's relations name as the office document, else where Excel puts it.
    QString workbookPart()
    {
        const QString fallback = QStringLiteral("xl/workbook.xml");
        QString part;
        // The root relations resolve from an empty folder, so their targets are paths from the
        // package root.
        if (zip_.contains(QStringLiteral("_rels/.rels")))
            part = relations(QStringLiteral("_rels/.rels"), QString()).value(QStringLiteral("officeDocument"));
        // A named part that is not in the package also falls back to the usual path.
        if (part.isEmpty() || !zip_.contains(part))
            part = fallback;
        if (zip_.contains(part))
            return part;
        // The binary-workbook message is given only when no XML workbook was found.
        if (zip_.contains(QStringLiteral("xl/workbook.bin")))
            throw WorkbookError(QStringLiteral("不支持的Excel二进制工作簿（.xlsb），请在Excel中另存为.xlsx"));
        throw WorkbookError(QStringLiteral("文件不是Excel工作簿：压缩包中没有工作簿内容"));
    }

    // The targets of a part's relations by the last word of their type ("worksheet", "styles").
    QHash<QString, QString> relations(const QString &part)
    {
        const QString rels = relationsOf(part);
        // A part without a relations part gives an empty hash; readSheetList then throws for its
        // first sheet.
        return zip_.contains(rels) ? relations(rels, folderOf(part)) : QHash<QString, QString>{};
    }

    QHash<QString, QString> relations(const QString &rels, const QString &folder)
    {
        QHash<QString, QString> targets;
        XmlPart xml(zip_.read(rels), rels);
        while (!xml.atEnd())
            if (xml.next() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                const QXmlStreamAttributes a = xml.attributes();
                const QString target = partPath(folder, a.value(QLatin1String("Target")).toString());
                // The "#" prefix keeps relation ids apart from the type words stored in the same
                // hash.
                targets.insert(QStringLiteral("#") + a.value(QLatin1String("Id")).toString(), target);
                const QStringView type = a.value(QLatin1String("Type"));
                // The type key is the last path word, for example ".../worksheet" gives
                // "worksheet". Repeated types overwrite one another, so only types that occur once
                // are useful by type.
                targets.insert(type.mid(type.lastIndexOf(u'/') + 1).toString(), target);
            }
        xml.finish();
        return targets;
    }

    void readSheetList(const QString &part, const QHash<QString, QString> &parts)
    {
        XmlPart book(zip_.read(part), part);
        while (!book.atEnd()) {
            if (book.next() != QXmlStreamReader::StartElement)
                continue;
            if (book.name() == u"workbookPr")
                date1904_ = book.attributes().value(QLatin1String("date1904")) == u"1"
                            || book.attributes().value(QLatin1String("date1904")) == u"true";
            else if (book.name() == u"sheet") {
                const QXmlStreamAttributes a = book.attributes();
                QString rid;
                // The sheet's relation id is the attribute named "id" that has a namespace. A
                // plain id attribute is ignored, and when several match the last one wins.
                for (const QXmlStreamAttribute &attr : a)
                    if (attr.name() == u"id" && !attr.namespaceUri().isEmpty())
                        rid = attr.value().toString();
                const QString target = parts.value(QStringLiteral("#") + rid);
                // A sheet with no target makes the whole workbook fail to open; it is not skipped.
                if (target.isEmpty())
                    throw WorkbookError(QStringLiteral("工作表缺少内容：") + a.value(QLatin1String("name")).toString());
                // sheets_ keeps document order, and that order is the index sheet() takes.
                sheets_.append({a.value(QLatin1String("name")).toString(), target});
            }
        }
        book.finish();
    }

    void readSharedStrings(const QString &part)
    {
        XmlPart xml(zip_.read(part), part);
        while (!xml.atEnd())
            if (xml.next() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                // The limit is checked before adding, so exactly maxStrings_ strings are allowed
                // and the next <si> throws.
                if (strings_.size() >= maxStrings_)
                    ThrowTooManySharedStrings(maxStrings_);
                // runText reads the <si> to its end, so its runs' <t> elements are not seen again
                // by this loop. A string's index is its position here.
                strings_.append(runText(xml));
            }
        xml.finish();
    }

    void readStyles(const QString &part)
    {
        XmlPart xml(zip_.read(part), part);
        QSet<int> customDates;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.next();
            // Leaving cellXfs matters because <xf> elements outside it, such as those in
            // cellStyleXfs, must not count as cell styles.
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"numFmt") {
                // The custom formats must come before cellXfs, since each <xf> is checked against
                // customDates when it is read.
                if (IsDateFormat(xml.attributes().value(QLatin1String("formatCode")).toString()))
                    customDates.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt());
            } else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // Position i in dateStyles_ matches a cell's s="i". A declared date format wins;
                // otherwise only ids below 164 are looked up among the built-in formats. A missing
                // numFmtId reads as 0.
                dateStyles_.append(customDates.contains(id) || (id < 164 && IsBuiltInDateFormat(id)));
            }
        }
        xml.finish();
    }

    struct CellValue {
        QString text;
        bool number = false;
    };

    CellValue cellValueOf(QStringView type, int style, const QString &value) const
    {
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            // An index that is not a number, or lies outside the table, gives empty text, not an
            // error.
            return {ok && i >= 0 && i < strings_.size() ? strings_[i] : QString()};
        }
        if (type == u"str" || type == u"inlineStr")
            return {value};
        if (type == u"b")
            return {BoolCellText(value.trimmed() == u"1" || value.trimmed() == u"true")};
        if (type == u"e")
            return {};
        if (type == u"d")
            return {isoDateText(value), true};
        // A cell without a <v> is empty and is not marked as a number.
        if (value.isEmpty())
            return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Text that does not read as a number is kept as text.
        if (!ok)
            return {value};
        // Style -1 (no s attribute) and styles past the end of cellXfs show as plain numbers.
        if (style >= 0 && style < dateStyles_.size() && dateStyles_[style])
            return {DateCellText(number + (date1904_ ? 1462 : 0)), true};
        return {NumberCellText(number), true};
    }

    static QString isoDateText(const QString &value)
    {
        QDateTime at = QDateTime::fromString(value, Qt::ISODate);
        // A value that is not ISO is returned as written; a time of exactly midnight shows only
        // the date.
        if (!at.isValid())
            return value;
        if (at.time() == QTime(0, 0))
            return at.date().toString(QStringLiteral("yyyy-MM-dd"));
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    void readCells(const QString &part, SheetBuilder &cells) const
    {
        // sheet() is const, so the zip is read through a const_cast.
        XmlPart xml(const_cast<BoundedZip &>(zip_).read(part), part);
        // Both start at -1, so the first row or cell without an r attribute lands at 0.
        int row = -1, column = -1;
        while (!xml.atEnd()) {
            if (xml.next() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                // A row without r follows the one before it; r is 1-based. A value that does not
                // read as a number gives -1, and the next cell's reference then sets the row.
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
                // The column resets so that a first cell without r lands in column 0.
                column = -1;
            } else if (xml.name() == u"c") {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                if (!ref.isEmpty()) {
                    column = columnOf(ref);
                    if (row < 0)
                        row = rowOf(ref);
                } else
                    ++column;
                const QStringView type = a.value(QLatin1String("t"));
                const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
                // cellValue is called even for cells that will be dropped, because it reads the
                // <c> element to its end.
                const CellValue value = cellValueOf(type, style, cellValue(xml, type));
                // a cell outside the sheet (row 0, a column past XFD) has no place to show
                if (row >= 0 && row < MaxRows && column >= 0 && column < MaxColumns)
                    cells.add(row, column, value.text, value.number);
            }
        }
        xml.finish();
    }

    // The raw value of the <c> element the reader stands on: <v>, or the inline string (an
    // inline string's value is its <is> alone, whatever <v> stands beside it).
    static QString cellValue(XmlPart &xml, QStringView type)
    {
        QString value;
        const int end = xml.depth() - 1;
        bool inValue = false;
        while (xml.depth() > end && !xml.atEnd()) {
            switch (xml.next()) {
            case QXmlStreamReader::StartElement:
                // Only a <v> that is a direct child of <c> counts, which leaves out formula text
                // and nested values. An inline string never reads a <v>.
                inValue = xml.name() == u"v" && xml.depth() == end + 2 && type != u"inlineStr";
                if (xml.name() == u"is" && type == u"inlineStr")
                    value = runText(xml);
                break;
            case QXmlStreamReader::EndElement:
                inValue = false;
                break;
            case QXmlStreamReader::Characters:
                if (inValue)
                    value += xml.text();
                break;
            default:
                break;
            }
        }
        return value;
    }

    BoundedZip zip_;
    // The shared-strings limit given by WorkbookLimits.
    qint64 maxStrings_;
    QList<SheetRef> sheets_;
    // Indexed by the number an "s" cell holds.
    QStringList strings_;
    // Indexed by a cell's style number; true marks a date format.
    QList<bool> dateStyles_;
    bool date1904_ = false;
};

}  // namespace

std::unique_ptr<WorkbookFormat> OpenXlsx(const QByteArray &bytes, const WorkbookLimits &limits)
{
    // Errors in the package, the relations, the sheet list, the shared strings or the styles are
    // thrown while the object is built, before anything is returned.
    return std::make_unique<XlsxWorkbook>(bytes, limits);
}
