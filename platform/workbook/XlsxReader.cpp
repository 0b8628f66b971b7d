// Office Open XML workbooks: the workbook part lists the sheets, its relations name their
// parts, shared strings and cell styles give texts and date formats.
#include "BoundedZip.h"
#include "CellText.h"
#include "WorkbookFormat.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

namespace {

struct SheetRef {
    QString name;
    QString part;
};

QString partPath(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    // "../" steps of a relative target
    while (path.contains(QStringLiteral("/../"))) {
        const int up = path.indexOf(QStringLiteral("/../"));
        const int parent = path.lastIndexOf(u'/', up - 1);
        path = path.left(parent + 1) + path.mid(up + 4);
    }
    return path;
}

void failOnError(const QXmlStreamReader &xml, const QString &part)
{
    if (xml.hasError())
        throw WorkbookError(QStringLiteral("文件内容已损坏：") + part + QStringLiteral("（") + xml.errorString()
                            + QStringLiteral("）"));
}

// The text of the element the reader stands on, its <t> descendants joined; phonetic runs skipped.
QString runText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    bool inPhonetic = false;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == u"rPh")
                inPhonetic = true;
            else if (xml.name() == u"t" && !inPhonetic)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements), --depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (xml.name() == u"rPh")
                inPhonetic = false;
            break;
        default:
            break;
        }
    }
    return text;
}

// Whether an Excel number format shows a date or time: y, m, d, h or s outside quotes,
// escapes and brackets (colours, conditions; [h] and [mm] of elapsed times do count).
bool isDateFormat(const QString &code)
{
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[') {
            const int end = code.indexOf(u']', i);
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                return true;
            if (end < 0)
                return false;
            i = end;
        } else if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's')
            return true;
    }
    return false;
}

bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// Column number (from 0) of a reference such as "AB12"; -1 when it has no letters.
int columnOf(QStringView ref)
{
    int column = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = column * 26 + (u - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

int rowOf(QStringView ref)
{
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    return ok ? row - 1 : -1;
}

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

class XlsxWorkbook : public WorkbookFormat {
public:
    explicit XlsxWorkbook(const QByteArray &bytes) : zip_(bytes)
    {
        readSheetList();
        if (zip_.contains(QStringLiteral("xl/sharedStrings.xml")))
            readSharedStrings();
        if (zip_.contains(QStringLiteral("xl/styles.xml")))
            readStyles();
    }

    QStringList sheetNames() const override
    {
        QStringList names;
        for (const SheetRef &s : sheets_)
            names << s.name;
        return names;
    }

    SheetCells sheet(int index) const override
    {
        if (index < 0 || index >= sheets_.size())
            throw WorkbookError(QStringLiteral("工作表不存在"));
        SheetCells cells;
        cells.name = sheets_[index].name;
        readCells(sheets_[index].part, cells.rows);
        SquareRows(cells.rows);
        return cells;
    }

private:
    void readSheetList()
    {
        QHash<QString, QString> targets;
        const QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
        QXmlStreamReader rels(zip_.read(relsPart));
        while (!rels.atEnd()) {
            if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship")
                targets.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                               rels.attributes().value(QLatin1String("Target")).toString());
        }
        failOnError(rels, relsPart);

        const QString bookPart = QStringLiteral("xl/workbook.xml");
        QXmlStreamReader book(zip_.read(bookPart));
        while (!book.atEnd()) {
            if (book.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (book.name() == u"workbookPr")
                date1904_ = book.attributes().value(QLatin1String("date1904")) == u"1"
                            || book.attributes().value(QLatin1String("date1904")) == u"true";
            else if (book.name() == u"sheet") {
                const QXmlStreamAttributes a = book.attributes();
                QString rid;
                for (const QXmlStreamAttribute &attr : a)
                    if (attr.name() == u"id" && !attr.namespaceUri().isEmpty())
                        rid = attr.value().toString();
                const QString target = targets.value(rid);
                if (target.isEmpty())
                    throw WorkbookError(QStringLiteral("工作表缺少内容：") + a.value(QLatin1String("name")).toString());
                sheets_.append({a.value(QLatin1String("name")).toString(), partPath(target)});
            }
        }
        failOnError(book, bookPart);
    }

    void readSharedStrings()
    {
        const QString part = QStringLiteral("xl/sharedStrings.xml");
        QXmlStreamReader xml(zip_.read(part));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                strings_.append(runText(xml));
        failOnError(xml, part);
    }

    void readStyles()
    {
        const QString part = QStringLiteral("xl/styles.xml");
        QXmlStreamReader xml(zip_.read(part));
        QSet<int> customDates;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"numFmt") {
                if (isDateFormat(xml.attributes().value(QLatin1String("formatCode")).toString()))
                    customDates.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt());
            } else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                dateStyles_.append(customDates.contains(id) || (id < 164 && isBuiltInDateFormat(id)));
            }
        }
        failOnError(xml, part);
    }

    QString valueText(const QString &type, int style, const QString &value) const
    {
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            return ok && i >= 0 && i < strings_.size() ? strings_[i] : QString();
        }
        if (type == u"str" || type == u"inlineStr")
            return value;
        if (type == u"b")
            return BoolCellText(value.trimmed() == u"1");
        if (type == u"e")
            return QString();
        if (type == u"d")
            return isoDateText(value);
        if (value.isEmpty())
            return QString();
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        if (style >= 0 && style < dateStyles_.size() && dateStyles_[style])
            return DateCellText(number + (date1904_ ? 1462 : 0));
        return NumberCellText(number);
    }

    static QString isoDateText(const QString &value)
    {
        QDateTime at = QDateTime::fromString(value, Qt::ISODate);
        if (!at.isValid())
            return value;
        if (at.time() == QTime(0, 0))
            return at.date().toString(QStringLiteral("yyyy-MM-dd"));
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    void readCells(const QString &part, QList<QStringList> &rows) const
    {
        QXmlStreamReader xml(const_cast<BoundedZip &>(zip_).read(part));
        int row = -1, column = -1;
        qint64 allocated = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView r = a.value(QLatin1String("r"));
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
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
                if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
                    throw WorkbookError(QStringLiteral("单元格位置无效：") + ref.toString());
                const QString type = a.value(QLatin1String("t")).toString();
                const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
                const QString text = valueText(type, style, cellValue(xml, type));
                if (text.isEmpty())
                    continue;
                while (rows.size() <= row)
                    rows.append(QStringList());
                QStringList &cells = rows[row];
                if (cells.size() <= column) {
                    allocated += column + 1 - cells.size();
                    if (allocated > MaxSheetCells)
                        throw WorkbookError(QStringLiteral("工作表过大"));
                    cells.resize(column + 1);
                }
                cells[column] = text;
            }
        }
        failOnError(xml, part);
    }

    // The raw value of the <c> element the reader stands on: <v>, or the inline string.
    static QString cellValue(QXmlStreamReader &xml, const QString &type)
    {
        QString value;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v")
                value = xml.readElementText();
            else if (xml.name() == u"is" && type == u"inlineStr")
                value = runText(xml);
            else
                xml.skipCurrentElement();
        }
        return value;
    }

    BoundedZip zip_;
    QList<SheetRef> sheets_;
    QStringList strings_;
    QList<bool> dateStyles_;
    bool date1904_ = false;
};

}  // namespace

std::unique_ptr<WorkbookFormat> OpenXlsx(const QByteArray &bytes)
{
    return std::make_unique<XlsxWorkbook>(bytes);
}
