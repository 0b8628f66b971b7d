#include "BoundedZip.h"
#include "ExportSheet.h"
#include "Workbook.h"
#include "XlsWriter.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zlib.h>

namespace {

// The xlsx fixture: every kind of cell on the first sheet, a second sheet with a blank row.
QString writeXlsxFixture(const QString &path)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "样品");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy/m/d h:mm:ss");
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    const char *headers[] = {"编号", "名称", "", "数量", "单价", "日期", "时间", "有效", "合计", "说明"};
    for (int c = 0; c < 10; ++c)
        if (*headers[c])
            worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "A001", nullptr);
    worksheet_write_string(sheet, 1, 1, "  丝巾 ", nullptr);
    worksheet_write_string(sheet, 1, 2, "x", nullptr);
    worksheet_write_number(sheet, 1, 3, 12, nullptr);
    worksheet_write_number(sheet, 1, 4, 0.1, money);
    lxw_datetime d{2024, 2, 29, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 5, &d, date);
    lxw_datetime dt{2024, 3, 1, 8, 5, 9};
    worksheet_write_datetime(sheet, 1, 6, &dt, dateTime);
    worksheet_write_boolean(sheet, 1, 7, 1, nullptr);
    worksheet_write_formula_num(sheet, 1, 8, "=D2*E2", nullptr, 1.2);
    worksheet_write_formula_str(sheet, 1, 9, "=A2&\"!\"", nullptr, "A001!");
    worksheet_write_string(sheet, 2, 0, "A002", nullptr);
    worksheet_write_number(sheet, 2, 3, -3.5, nullptr);
    worksheet_write_boolean(sheet, 2, 7, 0, nullptr);
    worksheet_write_number(sheet, 2, 4, 1e20, nullptr);

    lxw_worksheet *second = workbook_add_worksheet(book, "Sheet 2");
    worksheet_write_string(second, 0, 0, "a", nullptr);
    worksheet_write_string(second, 2, 0, "after a blank row", nullptr);
    return workbook_close(book) == LXW_NO_ERROR ? path : QString();
}

// The xls fixture through our own writer: text, numbers, a date, a date-time, a flag.
class FixtureSheet : public ExportSheet {
public:
    int rowCount() const override { return 2; }
    int columnCount() const override { return 6; }
    QString caption(int column) const override
    {
        return QStringList{"编号", "数量", "单价", "日期", "时间", "有效"}[column];
    }
    int width(int) const override { return 80; }
    QString numberFormat(int) const override { return {}; }
    QString text(int row, int column) const override { return cell(row, column).text; }
    ExportCell cell(int row, int column) const override
    {
        if (row == 1)
            return column == 0 ? ExportCell{ExportCell::Text, 0, "B'02"} : ExportCell{};
        switch (column) {
        case 0: return {ExportCell::Text, 0, "A001 丝巾"};
        case 1: return {ExportCell::Number, 42, {}};
        case 2: return {ExportCell::Number, 2.25, {}};
        case 3: return {ExportCell::Date, ExcelSerial(QDate(2023, 12, 31)), {}};
        case 4: return {ExportCell::DateTime, ExcelSerial(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))), {}};
        default: return {ExportCell::Bool, 1, {}};
        }
    }
};

void put(QByteArray &out, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

QByteArray deflated(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// A zip archive of deflated entries, written here so that the reader meets no file of ours.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    QByteArray out, directory;
    for (const auto &[name, content] : entries) {
        const QByteArray packed = deflated(content), utf8 = name.toUtf8();
        const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()));
        const quint32 offset = quint32(out.size());
        put(out, 0x04034b50, 4); put(out, 20, 2); put(out, 0, 2); put(out, 8, 2); put(out, 0, 4);
        put(out, crc, 4); put(out, quint32(packed.size()), 4); put(out, quint32(content.size()), 4);
        put(out, quint32(utf8.size()), 2); put(out, 0, 2);
        out += utf8 + packed;
        put(directory, 0x02014b50, 4); put(directory, 20, 2); put(directory, 20, 2); put(directory, 0, 2);
        put(directory, 8, 2); put(directory, 0, 4); put(directory, crc, 4); put(directory, quint32(packed.size()), 4);
        put(directory, quint32(content.size()), 4); put(directory, quint32(utf8.size()), 2); put(directory, 0, 2);
        put(directory, 0, 2); put(directory, 0, 2); put(directory, 0, 2); put(directory, 0, 4); put(directory, offset, 4);
        directory += utf8;
    }
    const quint32 start = quint32(out.size());
    out += directory;
    put(out, 0x06054b50, 4); put(out, 0, 2); put(out, 0, 2); put(out, quint32(entries.size()), 2);
    put(out, quint32(entries.size()), 2); put(out, quint32(directory.size()), 4); put(out, start, 4); put(out, 0, 2);
    return out;
}

}  // namespace

class TestWorkbookReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void readsEveryCellKind_data();
    void readsEveryCellKind();
    void blankRowsKeepTheirNumbers();
    void refusesWhatIsNotAWorkbook_data();
    void refusesWhatIsNotAWorkbook();
    void boundsWhatAZipMayUnpack();

private:
    QTemporaryDir dir_;
};

void TestWorkbookReader::readsEveryCellKind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<QStringList>>("records");

    const QString xlsx = writeXlsxFixture(dir_.filePath("cells.xlsx"));
    QTest::newRow("xlsx") << xlsx << QStringList{"样品", "Sheet 2"}
                          << QStringList{"编号", "名称", "F3", "数量", "单价", "日期", "时间", "有效", "合计", "说明"}
                          << QList<QStringList>{
                                 {"A001", "  丝巾 ", "x", "12", "0.1", "2024-02-29", "2024-03-01 08:05:09", "True",
                                  "1.2", "A001!"},
                                 {"A002", "", "", "-3.5", "1e+20", "", "", "False", "", ""}};

    const QString xls = dir_.filePath("cells.xls");
    WriteXls(FixtureSheet(), xls);
    QTest::newRow("xls, our own writer") << xls << QStringList{"Sheet1"}
                                         << QStringList{"编号", "数量", "单价", "日期", "时间", "有效"}
                                         << QList<QStringList>{{"A001 丝巾", "42", "2.25", "2023-12-31",
                                                                "2023-12-31 23:59:58", "1"},
                                                               {"B'02", "", "", "", "", ""}};
    QTest::newRow("xls, committed") << QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/workbook/cells.xls")
                                    << QStringList{"Sheet1"}
                                    << QStringList{"编号", "数量", "单价", "日期", "时间", "有效"}
                                    << QList<QStringList>{{"A001 丝巾", "42", "2.25", "2023-12-31",
                                                           "2023-12-31 23:59:58", "1"},
                                                          {"B'02", "", "", "", "", ""}};
}

void TestWorkbookReader::readsEveryCellKind()
{
    QFETCH(QString, file);
    QFETCH(QStringList, sheets);
    QFETCH(QStringList, columns);
    QFETCH(QList<QStringList>, records);
    const Workbook book = Workbook::open(file);
    QCOMPARE(book.sheetNames(), sheets);
    const SheetTable table = SheetAsTable(book.sheet(0));
    QCOMPARE(table.columns, columns);
    QCOMPARE(table.records, records);
}

void TestWorkbookReader::blankRowsKeepTheirNumbers()
{
    const Workbook book = Workbook::open(writeXlsxFixture(dir_.filePath("blank.xlsx")));
    const SheetCells cells = book.sheet(QStringLiteral("Sheet 2"));
    QCOMPARE(cells.rows, (QList<QStringList>{{"a"}, {""}, {"after a blank row"}}));
    const SheetTable table = SheetAsTable(cells);
    QCOMPARE(table.records.size(), 2);
    QCOMPARE(table.records[1], QStringList{"after a blank row"});   // the sheet's row 3
    QVERIFY_THROWS_EXCEPTION(WorkbookError, book.sheet(QStringLiteral("Sheet 3")));
}

void TestWorkbookReader::refusesWhatIsNotAWorkbook_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QFile xlsx(writeXlsxFixture(dir_.filePath("whole.xlsx")));
    QVERIFY(xlsx.open(QIODevice::ReadOnly));
    const QByteArray whole = xlsx.readAll();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("编号,名称\nA001,x\n");
    QTest::newRow("truncated xlsx") << whole.left(whole.size() / 2);
    QTest::newRow("zip without a workbook") << zipOf({{"readme.txt", "hello"}});
    QTest::newRow("broken workbook part")
        << zipOf({{"xl/_rels/workbook.xml.rels", "<Relationships/>"}, {"xl/workbook.xml", "<workbook><sheets><sheet"}});
    QTest::newRow("sheet without a part")
        << zipOf({{"xl/_rels/workbook.xml.rels", "<Relationships/>"},
                  {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId9\"/></sheets></workbook>"}});
    QByteArray badCrc = zipOf({{"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
    badCrc[40] = char(badCrc[40] ^ 0x5a);   // inside the deflated data
    QTest::newRow("damaged entry") << badCrc;
    QTest::newRow("compound file header only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
}

void TestWorkbookReader::refusesWhatIsNotAWorkbook()
{
    QFETCH(QByteArray, bytes);
    try {
        const Workbook book = Workbook::fromBytes(bytes);
        for (int i = 0; i < book.sheetNames().size(); ++i)
            book.sheet(i);
        QFAIL("read without a refusal");
    } catch (const WorkbookError &e) {
        QVERIFY(!e.reason().isEmpty());
    }
}

void TestWorkbookReader::boundsWhatAZipMayUnpack()
{
    // 4 MB of zeros pack into a few kilobytes: the entry limit stops the inflating.
    const QByteArray bomb = zipOf({{"a", QByteArray(4 << 20, '\0')}, {"b", QByteArray(3 << 20, '\0')}});
    QVERIFY(bomb.size() < 100000);
    BoundedZip entryLimited(bomb, ZipLimits{10, 1 << 20, 64 << 20});
    QVERIFY_THROWS_EXCEPTION(WorkbookError, entryLimited.read("a"));
    BoundedZip totalLimited(bomb, ZipLimits{10, 8 << 20, 5 << 20});
    QCOMPARE(totalLimited.read("a").size(), 4 << 20);
    QVERIFY_THROWS_EXCEPTION(WorkbookError, totalLimited.read("b"));
    QVERIFY_THROWS_EXCEPTION(WorkbookError, BoundedZip(bomb, ZipLimits{1, 8 << 20, 64 << 20}));

    // A sheet whose single cell claims the last column of the last row is refused, not padded.
    const QByteArray farCell = zipOf(
        {{"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/worksheets/sheet1.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
          "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData></worksheet>"}});
    const Workbook book = Workbook::fromBytes(farCell);
    QCOMPARE(book.sheetNames(), QStringList{"a"});
    QVERIFY_THROWS_EXCEPTION(WorkbookError, book.sheet(0));
}

QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbook_reader.moc"
