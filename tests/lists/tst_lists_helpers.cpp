// The category tree fill and the grid export, each format read back.
#include "ErrorLogText.h"
#include "ExportSheet.h"
#include "GridHelpers.h"
#include "GridView.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "XlsWriter.h"

#include <freexl.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QTableView>
#include <QtTest>

namespace {

// One category record: id fills goodstypeid and parent fills parentid. In the tree data, a parent
// of -1 puts the node under the 全部 root when one is asked for. A parent id with no row leaves the
// node at top level beside the root.
struct Category {
    int id;
    int parent;
    QString name;
};

// levelcode and tablecode are "L" and "T" plus the id, so a node's record fields show which row it
// came from.
void fillCategories(MemTable &t, const QList<Category> &rows)
{
    t.addField({QStringLiteral("goodstypeid"), FieldType::Int32});
    t.addField({QStringLiteral("parentid"), FieldType::Int32});
    t.addField({QStringLiteral("name"), FieldType::WideString, 20});
    t.addField({QStringLiteral("levelcode"), FieldType::WideString, 20});
    t.addField({QStringLiteral("tablecode"), FieldType::WideString, 20});
    t.open();
    for (const Category &c : rows)
        t.appendLoadedRow({c.id, c.parent, c.name, QStringLiteral("L") + QString::number(c.id),
                           QStringLiteral("T") + QString::number(c.id)});
}

// The tree as "name(child,child)" lines of the top-level nodes.
QString shape(const QTreeWidgetItem *item)
{
    QString text = item->text(0);
    if (item->childCount() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << shape(item->child(i));
    return text + u'(' + children.join(u',') + u')';
}

QStringList treeShape(const QTreeWidget &tree)
{
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << shape(tree.topLevelItem(i));
    return top;
}

// Goods with a number, a text, a date, a date-time, a flag and a null.
void fillGoods(MemTable &t)
{
    // Fields must be added before open(), and appendLoadedRow takes values in this order.
    t.addField({QStringLiteral("qty"), FieldType::Int32});
    t.addField({QStringLiteral("name"), FieldType::WideString, 40});
    t.addField({QStringLiteral("indate"), FieldType::Date});
    t.addField({QStringLiteral("checktime"), FieldType::DateTime});
    t.addField({QStringLiteral("isstop"), FieldType::Boolean});
    t.addField({QStringLiteral("price"), FieldType::Double});
    t.open();
    // Row 0 has every value, including a name with a comma and quotes that the text export must
    // quote. Row 1 has a negative number, angle brackets that the HTML and XML exports must
    // escape, and nulls in checktime and price. Row 2 is mostly null, with a null QString as its
    // name.
    t.appendLoadedRow({3, QStringLiteral("棉布, \"细\""), QDate(2022, 3, 14), QDateTime(QDate(2022, 3, 14), QTime(9, 5, 7)),
                       true, 12.5});
    t.appendLoadedRow({-7, QStringLiteral("<纱>"), QDate(1999, 12, 31), QVariant(), false, QVariant()});
    t.appendLoadedRow({0, QString(), QVariant(), QVariant(), QVariant(), 0.25});
}

// Captions are "列" plus the field name. Only price becomes a Number column with ",0.00", which is
// why the shown texts read "12.50" while the cells keep 12.5.
QList<GridColumn> goodsColumns()
{
    QList<GridColumn> columns;
    for (const char *field : {"qty", "name", "indate", "checktime", "isstop", "price"}) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QStringLiteral("列") + c.field;
        columns << c;
    }
    columns[5].kind = ColumnKind::Number;
    columns[5].displayFormat = QStringLiteral(",0.00");
    return columns;
}

using Sheet = QList<QStringList>;

// What a spreadsheet reader gets: numbers as numbers, dates as dates, texts as they are.
const Sheet expectedCells = {
    {"列qty", "列name", "列indate", "列checktime", "列isstop", "列price"},
    {"3", "棉布, \"细\"", "2022-03-14", "2022-03-14 09:05:07", "1", "12.5"},
    {"-7", "<纱>", "1999-12-31", "", "0", ""},
    {"0", "", "", "", "", "0.25"},
};

QString number(double v)
{
    return QString::number(v, 'g', 15);
}

// Reads the first worksheet through FreeXL, one string per cell. A file that will not open returns
// a one-cell sheet, so the comparison fails with a readable value.
Sheet readXls(const QString &path)
{
    const void *handle = nullptr;
    if (freexl_open(path.toLocal8Bit().constData(), &handle) != FREEXL_OK)
        return {{"<not opened>"}};
    Sheet sheet;
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_select_active_worksheet(handle, 0);
    freexl_worksheet_dimensions(handle, &rows, &cols);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue cell;
            // A cell that cannot be read becomes "<error>" and keeps its column position.
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                line << "<error>";
                continue;
            }
            switch (cell.type) {
            case FREEXL_CELL_INT: line << QString::number(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: line << number(cell.value.double_value); break;
            case FREEXL_CELL_NULL: line << QString(); break;
            // All other cell types, text and dates among them, are taken from text_value.
            default: line << QString::fromUtf8(cell.value.text_value); break;
            }
        }
        sheet << line;
    }
    freexl_close(handle);
    return sheet;
}

// Through unzip: a zip library of our own would clash with the workbook writer's.
QByteArray zipEntry(const QString &path, const QString &name)
{
    QProcess unzip;
    // unzip -p writes the named entry to standard output. A timeout after 30 seconds or a nonzero
    // exit returns an empty array, which the XML readers see as an empty document.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// Cell values of the first sheet, with the date formats of their styles applied.
Sheet readXlsx(const QString &path)
{
    // The first pass over styles.xml maps custom numFmtId values to their format codes. It then
    // lists the format code of each xf inside cellXfs in order, so a cell's s attribute indexes
    // that list. Built-in format ids have no numFmt entry and map to "".
    const QByteArray styles = zipEntry(path, QStringLiteral("xl/styles.xml"));
    QXmlStreamReader st(styles);
    QStringList customFormats;   // numFmtId -> code
    QHash<QString, QString> formatOfId;
    QList<QString> xfFormat;
    bool inCellXfs = false;
    while (!st.atEnd()) {
        st.readNext();
        if (st.isStartElement() && st.name() == u"numFmt")
            formatOfId.insert(st.attributes().value("numFmtId").toString(), st.attributes().value("formatCode").toString());
        if (st.isStartElement() && st.name() == u"cellXfs")
            inCellXfs = true;
        if (st.isEndElement() && st.name() == u"cellXfs")
            inCellXfs = false;
        // Only xf elements inside cellXfs count, since those are what s refers to; xf elements
        // elsewhere would shift the indexes.
        if (inCellXfs && st.isStartElement() && st.name() == u"xf")
            xfFormat << formatOfId.value(st.attributes().value("numFmtId").toString());
    }
    QXmlStreamReader x(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    Sheet sheet;
    QString type, style;
    int column = 0;
    // This is serial day 0 for spreadsheet dates, so 2022-03-14 is serial 44634. The fraction of a
    // day gives the time, rounded to the nearest millisecond.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row")
            sheet << QStringList();
        if (x.isStartElement() && x.name() == u"c") {
            const QString ref = x.attributes().value("r").toString();
            // The column comes from the first letter of the cell reference, so "C2" gives 2. Only
            // columns A to Z can be read, which is enough for six.
            column = ref.front().unicode() - 'A';
            type = x.attributes().value("t").toString();
            style = x.attributes().value("s").toString();
            // Pads the current row, so a cell that follows skipped null cells lands at its own
            // column.
            while (sheet.last().size() <= column)
                sheet.last() << QString();
        }
        // v holds a cell's value and t holds the text of an inline string. A shared-string cell
        // (t="s") would come out as its index.
        if (x.isStartElement() && (x.name() == u"v" || x.name() == u"t")) {
            const QString text = x.readElementText();
            QString value = text;
            const QString format = xfFormat.value(style.toInt());
            // An untyped cell whose style format starts with "yyyy" is read as a date. A format
            // containing "hh" keeps the time, so the value reads in the same form as
            // expectedCells.
            if (type.isEmpty() && format.startsWith(u"yyyy")) {
                const QDateTime at = epoch.addMSecs(qint64(text.toDouble() * 86400000.0 + 0.5));
                value = at.toString(format.contains(u"hh") ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd");
            } else if (type.isEmpty() || type == u"n") {
                value = number(text.toDouble());
            }
            sheet.last()[column] = value;
        }
    }
    // Rows whose last cells are null end early in the file, so each row is padded to the six
    // columns.
    for (QStringList &line : sheet)
        while (line.size() < 6)
            line << QString();
    return sheet;
}

// SpreadsheetML: Data elements by cell.
Sheet readXml(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader x(&file);
    Sheet sheet;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"Row")
            sheet << QStringList();
        // Each Cell start adds an empty string, and its Data element, if any, fills it. A null
        // cell with no Data therefore stays empty, in its place.
        if (x.isStartElement() && x.name() == u"Cell")
            sheet.last() << QString();
        if (x.isStartElement() && x.name() == u"Data") {
            const QString type = x.attributes().value("ss:Type").toString();
            QString text = x.readElementText();
            if (type == u"Number")
                text = number(text.toDouble());
            // DateTime values are ISO text. A time of exactly midnight reads as a date alone,
            // matching indate, while checktime keeps its time.
            if (type == u"DateTime") {
                const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
                text = at.time() == QTime(0, 0) ? at.toString("yyyy-MM-dd") : at.toString("yyyy-MM-dd HH:mm:ss");
            }
            sheet.last().last() = text;
        }
    }
    return sheet;
}

// The shown texts, as the text and HTML files carry them.
const Sheet expectedTexts = {
    {"列qty", "列name", "列indate", "列checktime", "列isstop", "列price"},
    {"3", "棉布, \"细\"", "2022-03-14", "2022-03-14 09:05:07", "True", "12.50"},
    {"-7", "<纱>", "1999-12-31", "", "False", ""},
    {"0", "", "", "", "", "0.25"},
};

Sheet readText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Decodes UTF-8, drops a leading byte-order mark and splits on CRLF, skipping empty lines, so
    // a final line break adds no row.
    QString all = QString::fromUtf8(file.readAll());
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    Sheet sheet;
    for (const QString &line : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // Inside quotes, a doubled quote is one literal quote. Any other quote toggles
            // quoting, and only a comma outside quotes ends a field. Traced, "棉布, ""细""" gives 棉布,
            // "细".
            if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        // The text after the last comma becomes the last field.
        sheet << (fields << field);
    }
    return sheet;
}

Sheet readHtml(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QString html = QString::fromUtf8(file.readAll());
    // The DOCTYPE and meta tags are removed before parsing, because an unclosed meta tag is not
    // well-formed XML for QXmlStreamReader.
    html.remove(QRegularExpression(QStringLiteral("<!DOCTYPE[^>]*>|<meta[^>]*>")));
    QXmlStreamReader x(html);
    Sheet sheet;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"tr")
            sheet << QStringList();
        // Header th cells and body td cells both become cells, and each tr starts a new row.
        if (x.isStartElement() && (x.name() == u"td" || x.name() == u"th"))
            sheet.last() << x.readElementText();
    }
    return sheet;
}

// Many rows, long texts over the shared-string record limit, for the compound file's tables.
class BigSheet : public ExportSheet {
public:
    // Three columns: the row number as a number, "行" plus the row number, and a run of 100 to 106
    // copies of one character followed by the row number. r % 7 sets the run length and r % 3 is
    // added to 长 to pick the character, so row 4097 gives a run of 102.
    explicit BigSheet(int rows) : m_rows(rows) {}
    int rowCount() const override { return m_rows; }
    int columnCount() const override { return 3; }
    QString caption(int c) const override { return QStringLiteral("c%1").arg(c); }
    int width(int) const override { return 70; }
    QString numberFormat(int) const override { return {}; }
    ExportCell cell(int r, int c) const override {
        if (c == 0)
            return {ExportCell::Number, double(r), {}};
        return {ExportCell::Text, 0, text(r, c)};
    }
    QString text(int r, int c) const override {
        return c == 1 ? QStringLiteral("行%1").arg(r) : QString(100 + r % 7, QChar(u'长' + r % 3)) + QString::number(r);
    }

private:
    int m_rows;
};

// One cell of text.
class OneTextSheet : public ExportSheet {
public:
    // Holds a single text cell with a caption, so each writer can be tested on one text, such as
    // one over the length limit.
    explicit OneTextSheet(const QString &text) : m_text(text) {}
    int rowCount() const override { return 1; }
    int columnCount() const override { return 1; }
    QString caption(int) const override { return QStringLiteral("说明"); }
    int width(int) const override { return 70; }
    QString numberFormat(int) const override { return {}; }
    ExportCell cell(int, int) const override { return {ExportCell::Text, 0, m_text}; }
    QString text(int, int) const override { return m_text; }

private:
    QString m_text;
};

bool HasChinese(const QString &text)
{
    // True if any character lies in U+4E00 to U+9FFF, the CJK Unified Ideographs block.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

} // namespace

class TestListsHelpers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void treeFill_data();
    void treeFill();
    void treeNodesCarryTheirRecords();
    void exportReadsBack_data();
    void exportReadsBack();
    void largeXlsReadsBack();
    void xlsRefusesMoreRowsThanItHolds();
    void exportDialogFlow();
    void failedExportSaysSoWithTheReason();
    void exportFailureTextsAreChinese();
    void exportFailuresGiveTheirReason_data();
    void exportFailuresGiveTheirReason();
    void defaultNameAndNumberFormats();

private:
    // Every export in these tests is written under this temporary directory, which QTemporaryDir
    // removes when the test object is destroyed.
    QTemporaryDir dir_;
};

void TestListsHelpers::initTestCase()
{
    // InitGlobalTexts runs once, before any slot. The directory check stops the run early if no
    // temporary directory could be made.
    InitGlobalTexts();
    QVERIFY(dir_.isValid());
}

void TestListsHelpers::treeFill_data()
{
    QTest::addColumn<QList<Category>>("rows");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QStringList>("shape");

    // A parent of -1 goes under the 全部 root. D's parent 9 has no row, so D stays at top level
    // beside the root.
    QTest::newRow("example with root") << QList<Category>{{1, -1, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, 9, "D"}} << true
                                       << QStringList{"全部(A(B(C)))", "D"};
    // Rows may come before their parent; nesting does not depend on row order.
    QTest::newRow("child before its parent") << QList<Category>{{3, 2, "C"}, {2, 1, "B"}, {1, -1, "A"}} << true
                                             << QStringList{"全部(A(B(C)))"};
    // Siblings keep row order: B comes before C.
    QTest::newRow("siblings in row order") << QList<Category>{{2, 1, "B"}, {1, -1, "A"}, {3, 1, "C"}} << true
                                           << QStringList{"全部(A(B,C))"};
    // Without a root, nodes with parent -1 are top-level items themselves.
    QTest::newRow("no root") << QList<Category>{{1, -1, "A"}, {2, 1, "B"}, {3, -1, "C"}} << false
                             << QStringList{"A(B)", "C"};
    // With two rows of id 1, the child attaches under the first, and A2 stays a childless node
    // under the root.
    QTest::newRow("duplicate id: the first row takes the children")
        << QList<Category>{{1, -1, "A"}, {1, -1, "A2"}, {2, 1, "B"}} << true << QStringList{"全部(A(B),A2)"};
    // A and B name each other as parent. The expected tree puts A under B, with B at top level and
    // no loop.
    QTest::newRow("cycle stays put") << QList<Category>{{1, 2, "A"}, {2, 1, "B"}} << false << QStringList{"B(A)"};
    // A node that names itself as parent stays at top level beside the root, not under itself.
    QTest::newRow("self parent") << QList<Category>{{5, 5, "E"}} << true << QStringList{"全部", "E"};
    // An empty table with a root asked for still gives the lone 全部 node.
    QTest::newRow("no rows") << QList<Category>{} << true << QStringList{"全部"};
}

void TestListsHelpers::treeFill()
{
    QFETCH(QList<Category>, rows);
    QFETCH(bool, root);
    MemTable table;
    fillCategories(table, rows);
    QTreeWidget tree;
    // A stale top-level item is added first. The expected shapes do not contain it, so the fill
    // must clear the tree before building.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
    FillTreeFromDataSet(table, root, tree, QStringLiteral("goodstypeid"));
    QTEST(treeShape(tree), "shape");
    // Collapsed but for the root.
    QTreeWidgetItemIterator it(&tree);
    for (; *it; ++it)
        QCOMPARE((*it)->isExpanded(), root && *it == tree.topLevelItem(0));
}

void TestListsHelpers::treeNodesCarryTheirRecords()
{
    MemTable table;
    fillCategories(table, {{1, -1, "A"}, {2, 1, "B"}});
    QTreeWidget tree;
    FillTreeFromDataSet(table, true, tree, QStringLiteral("goodstypeid"));
    tree.setCurrentItem(tree.topLevelItem(0));
    // CategoryNodeOf reads back the current item's record. On the root it gives -1 for the id,
    // level code and table code.
    std::optional<CategoryNode> node = CategoryNodeOf(tree);
    QVERIFY(node);
    QCOMPARE(node->id, -1);
    QCOMPARE(node->levelCode, QStringLiteral("-1"));
    QCOMPARE(node->tableCode, QStringLiteral("-1"));
    // The root's first child is A and A's first child is B, whose record comes back in full.
    tree.setCurrentItem(tree.topLevelItem(0)->child(0)->child(0));
    node = CategoryNodeOf(tree);
    QCOMPARE(node->id, 2);
    QCOMPARE(node->parentId, 1);
    QCOMPARE(node->name, QStringLiteral("B"));
    QCOMPARE(node->levelCode, QStringLiteral("L2"));
    QCOMPARE(node->tableCode, QStringLiteral("T2"));
    // Every node a folder that opens while it is selected.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        const QIcon icon = (*it)->icon(0);
        QVERIFY(!icon.isNull());
        QVERIFY(icon.pixmap(16, QIcon::Normal).toImage() != icon.pixmap(16, QIcon::Selected).toImage());
    }
}

void TestListsHelpers::exportReadsBack_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << int(ExportFormat::Xlsx) << "xlsx";
    QTest::newRow("xls") << int(ExportFormat::Xls) << "xls";
    QTest::newRow("txt") << int(ExportFormat::Text) << "txt";
    QTest::newRow("html") << int(ExportFormat::Html) << "html";
    QTest::newRow("xml") << int(ExportFormat::Xml) << "xml";
}

// Writes the goods grid in each format and reads it back. The xlsx, xls and XML files are compared
// with the typed cell values, and the text and HTML files with the shown texts.
void TestListsHelpers::exportReadsBack()
{
    QFETCH(int, format);
    QFETCH(QString, suffix);
    MemTable goods;
    fillGoods(goods);
    GridView grid;
    grid.setTable(&goods);
    grid.setColumns(goodsColumns());
    const QString path = dir_.filePath(QStringLiteral("goods.") + suffix);
    WriteExportFile(*GridExportSheet(grid), ExportFormat(format), path);
    switch (ExportFormat(format)) {
    case ExportFormat::Xlsx: QCOMPARE(readXlsx(path), expectedCells); break;
    case ExportFormat::Xls: QCOMPARE(readXls(path), expectedCells); break;
    case ExportFormat::Text: QCOMPARE(readText(path), expectedTexts); break;
    case ExportFormat::Html: QCOMPARE(readHtml(path), expectedTexts); break;
    case ExportFormat::Xml: QCOMPARE(readXml(path), expectedCells); break;
    }
}

// Beyond the header's 109 allocation sectors and over the shared-string record size.
void TestListsHelpers::largeXlsReadsBack()
{
    const BigSheet sheet(60000);
    const QString path = dir_.filePath(QStringLiteral("big.xls"));
    WriteXls(sheet, path);
    // 109 sectors × 128 sector numbers × 512 bytes is all that the compound file header's own
    // allocation entries can cover, about 7 MB. A larger file needs further allocation sectors
    // beyond the header.
    QVERIFY(QFileInfo(path).size() > 109 * 128 * 512);
    const Sheet read = readXls(path);
    // One caption row plus 60000 data rows.
    QCOMPARE(read.size(), 60001);
    // The sampled rows spread from the first to the last. Each is checked for its number, its
    // short text and its long text.
    for (int r : {0, 1, 4097, 31999, 59999}) {
        QCOMPARE(read[r + 1][0], QString::number(r));
        QCOMPARE(read[r + 1][1], sheet.text(r, 1));
        QCOMPARE(read[r + 1][2], sheet.text(r, 2));
    }
}

void TestListsHelpers::xlsRefusesMoreRowsThanItHolds()
{
    const QString path = dir_.filePath(QStringLiteral("huge.xls"));
    try {
        // 65536 data rows plus the caption row exceed the 65536 rows an xls sheet holds. The
        // writer must throw an ExportError whose reason names 65535, and no file may remain.
        WriteXls(BigSheet(65536), path);
        QFAIL("written");
    } catch (const ExportError &e) {
        QVERIFY(e.reason().contains(QStringLiteral("65535")));
    }
    QVERIFY(!QFileInfo::exists(path));
}

// Empty grid: no dialog. Ticked rows only. An existing file is overwritten only on Yes.
void TestListsHelpers::exportDialogFlow()
{
    ModalDriver driver;
    QStringList seen;
    MemTable goods;
    fillGoods(goods);
    GridView grid;
    grid.setTable(&goods);
    grid.setColumns(goodsColumns());
    // With check-box selection on, the ticked rows are what selectedRows reports and what gets
    // exported.
    grid.setCheckBoxSelect(true);
    QWidget form;
    form.setWindowTitle(QStringLiteral("系统字典"));
    const QString path = dir_.filePath(QStringLiteral("ticked.txt"));
    QString offered;
    // The chooser records the offered name and returns the path wrapped in spaces. The success
    // message names the path without them, so the spaces are trimmed before writing.
    auto chooser = [&](QWidget *, const QString &name) {
        offered = name;
        return std::optional<ExportTarget>(ExportTarget{QStringLiteral("  ") + path + QStringLiteral(" "), ExportFormat::Text});
    };

    MemTable empty;
    // A table with the same fields, closed and reopened, makes the grid that counts as empty. The
    // export returns false without calling the chooser.
    fillGoods(empty);
    empty.close();
    empty.open();
    GridView none;
    none.setTable(&empty);
    bool asked = false;
    QVERIFY(!ExportGridToFile(&form, none, [&](QWidget *, const QString &) { asked = true; return std::optional<ExportTarget>(); }));
    QVERIFY(!asked);

    // Row 0 is current and row 2 is added to the selection, so the ticked rows are 0 and 2.
    grid.setCurrentRow(0);
    grid.view()->selectionModel()->select(grid.view()->model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(grid.selectedRows(), (QList<int>{0, 2}));
    // Answers are queued before the call, since the message boxes are modal. Each answer presses
    // the named button and records the box's text in seen.
    driver.answerMessage(QStringLiteral("确定"), &seen);
    QVERIFY(ExportGridToFile(&form, grid, chooser));
    QVERIFY(offered.startsWith(QStringLiteral("系统字典_")));
    // The offered name is the form title, an underscore and the 14-digit stamp that
    // defaultNameAndNumberFormats checks.
    QCOMPARE(offered.size(), QStringLiteral("系统字典_").size() + 14);
    QCOMPARE(seen, QStringList{QStringLiteral("导出成功！已保存到本机电脑上：") + path});
    // Only the caption row and the ticked rows 0 and 2 are written.
    QCOMPARE(readText(path), (Sheet{expectedTexts[0], expectedTexts[1], expectedTexts[3]}));

    seen.clear();
    grid.selectAllRows(true);
    // The file now exists, so the export asks before overwriting. 否 cancels and leaves the
    // three-line file as it was.
    driver.answerMessage(QStringLiteral("否"), &seen);
    QVERIFY(!ExportGridToFile(&form, grid, chooser));
    QCOMPARE(seen, QStringList{QStringLiteral("文件名已存在，是否覆盖？")});
    QCOMPARE(readText(path).size(), 3);

    seen.clear();
    // 是 answers the overwrite question and 确定 answers the success message, in that order.
    driver.answerMessage(QStringLiteral("是"), &seen);
    driver.answerMessage(QStringLiteral("确定"), &seen);
    QVERIFY(ExportGridToFile(&form, grid, chooser));
    QCOMPARE(readText(path), expectedTexts);
    // Waits until every queued answer is used. An empty unexpected list means no other message box
    // came up.
    QTRY_COMPARE(driver.pending(), 0);
    QVERIFY(driver.unexpected.isEmpty());
}

// The operator reads the reason in Chinese; the library's own text goes to the error log.
void TestListsHelpers::failedExportSaysSoWithTheReason()
{
    ModalDriver driver;
    QStringList seen;
    MemTable goods;
    fillGoods(goods);
    GridView grid;
    grid.setTable(&goods);
    grid.setColumns(goodsColumns());
    ExeDir = dir_.path();
    const QString path = dir_.filePath(QStringLiteral("no/such/folder/goods.xlsx"));
    driver.answerMessage(QStringLiteral("确定"), &seen);
    // A null parent widget is accepted. The chooser points at a folder that does not exist, so the
    // writer cannot create the file.
    QVERIFY(!ExportGridToFile(nullptr, grid, [&](QWidget *, const QString &) {
        return std::optional<ExportTarget>(ExportTarget{path, ExportFormat::Xlsx});
    }));
    // The CannotCreate text gets the path filled in as %1.
    const QString reason = ExportFailureText(ExportFailure::CannotCreate).arg(path);
    QCOMPARE(seen, QStringList{QStringLiteral("导出失败！\r\n原因：") + reason});
    QVERIFY(!QFileInfo::exists(path));
    const QString logged = TodaysErrorLog();
    // Today's error log must hold L_10000 and the reason with a space after it. If not, the whole
    // log is printed.
    QVERIFY2(logged.contains(QStringLiteral("L_10000")) && logged.contains(reason + QLatin1Char(' ')), qPrintable(logged));
}

void TestListsHelpers::exportFailureTextsAreChinese()
{
    // Every failure code from 0 up to LastExportFailure must have a text with at least one CJK
    // ideograph. A failing code is printed.
    for (int f = 0; f <= int(LastExportFailure); ++f)
        QVERIFY2(HasChinese(ExportFailureText(ExportFailure(f))), qPrintable(QString::number(f)));
}

void TestListsHelpers::exportFailuresGiveTheirReason_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("detailed");   // the library or the system said why
    const int created = int(ExportFailure::CannotCreate);
    // A missing folder gives CannotCreate in each of the three formats, along with a detail from
    // the library or the system.
    QTest::newRow("xlsx into a missing folder") << int(ExportFormat::Xlsx) << "gone/a.xlsx" << 1 << created << true;
    QTest::newRow("xls into a missing folder") << int(ExportFormat::Xls) << "gone/a.xls" << 1 << created << true;
    QTest::newRow("text into a missing folder") << int(ExportFormat::Text) << "gone/a.csv" << 1 << created << true;
    // 32768 characters is one more than the 32767 an xlsx cell may hold, so the reason is
    // TextTooLong.
    QTest::newRow("xlsx cell over the limit") << int(ExportFormat::Xlsx) << "long.xlsx" << 32768
                                              << int(ExportFailure::TextTooLong) << true;
}

void TestListsHelpers::exportFailuresGiveTheirReason()
{
    QFETCH(int, format);
    QFETCH(QString, file);
    QFETCH(int, textLength);
    QFETCH(int, failure);
    QFETCH(bool, detailed);
    const QString path = dir_.filePath(file);
    try {
        WriteExportFile(OneTextSheet(QString(textLength, u'长')), ExportFormat(format), path);
        QFAIL("written");
    } catch (const ExportError &e) {
        QString expected = ExportFailureText(ExportFailure(failure));
        // The TextTooLong text takes the limit as %1; every other text takes the path.
        expected = failure == int(ExportFailure::TextTooLong) ? expected.arg(32767) : expected.arg(path);
        QCOMPARE(e.reason(), expected);
        QCOMPARE(!e.detail().isEmpty(), detailed);
    }
    // No file remains after a failure, even for long.xlsx, whose folder exists.
    QVERIFY(!QFileInfo::exists(path));
}

void TestListsHelpers::defaultNameAndNumberFormats()
{
    const QDateTime at(QDate(2022, 3, 14), QTime(9, 5, 7));
    // The stamp is yyyyMMddHHmmss. A title is followed by an underscore; an empty title gives the
    // stamp alone.
    QCOMPARE(DefaultExportName(QStringLiteral("系统字典"), at), QStringLiteral("系统字典_20220314090507"));
    QCOMPARE(DefaultExportName(QString(), at), QStringLiteral("20220314090507"));
    // Display formats become spreadsheet number codes. ",0.00" gets a thousands separator, and
    // "0.###" becomes three fixed places. An empty format uses the decimal count unless it is -1.
    // A non-numeric text such as 合计 gives an empty code, even with decimals set.
    QCOMPARE(ExcelNumberFormat(QStringLiteral(",0.00"), -1), QStringLiteral("#,##0.00"));
    QCOMPARE(ExcelNumberFormat(QStringLiteral("0.###"), -1), QStringLiteral("0.000"));
    QCOMPARE(ExcelNumberFormat(QString(), 2), QStringLiteral("0.00"));
    QCOMPARE(ExcelNumberFormat(QString(), -1), QString());
    QCOMPARE(ExcelNumberFormat(QStringLiteral("合计"), 2), QString());
}

QTEST_MAIN(TestListsHelpers)
#include "tst_lists_helpers.moc"
