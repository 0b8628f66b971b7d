/*
 * Drives the workbook reader with xlsx input built by libxlsxwriter or TestZip, xls from the
 * project's writer or a committed file, and BIFF8 and BIFF5 streams assembled record by record by
 * the helpers below and wrapped by CompoundFile. Each case hands bytes or a path to Workbook::open
 * or fromBytes, then compares sheet names, cell texts or SheetAsTable records, or, through
 * refusalOf, the exact reason of the WorkbookError. Limit cases use SmallLimits or the default
 * limits, which the expected messages show as 100 MB per part and 512 MB per file. The
 * out-of-memory case narrows RLIMIT_DATA and restores it before checking.
 */
#include "BoundedZip.h"
#include "ExportSheet.h"
#include "Workbook.h"
#include "TestZip.h"
#include "XlsWriter.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

#include <sys/resource.h>

#include <xlsxwriter.h>

namespace {

// The xlsx fixture: every kind of cell on the first sheet, a second sheet with a blank row.
QString writeXlsxFixture(const QString &path)
{
    // libxlsxwriter writes the file only at workbook_close; if that fails, the function returns an
    // empty path, and opening that path makes the calling test fail.
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "样品");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy/m/d h:mm:ss");
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    // The third header is empty and is never written; the table then names that column "F3" in the
    // expected columns.
    const char *headers[] = {"编号", "名称", "", "数量", "单价", "日期", "时间", "有效", "合计", "说明"};
    for (int c = 0; c < 10; ++c)
        if (*headers[c])
            worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "A001", nullptr);
    // Leading and trailing spaces are expected back unchanged.
    worksheet_write_string(sheet, 1, 1, "  丝巾 ", nullptr);
    worksheet_write_string(sheet, 1, 2, "x", nullptr);
    worksheet_write_number(sheet, 1, 3, 12, nullptr);
    // The money format does not show in the text: the expected value is "0.1".
    worksheet_write_number(sheet, 1, 4, 0.1, money);
    lxw_datetime d{2024, 2, 29, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 5, &d, date);
    lxw_datetime dt{2024, 3, 1, 8, 5, 9};
    worksheet_write_datetime(sheet, 1, 6, &dt, dateTime);
    worksheet_write_boolean(sheet, 1, 7, 1, nullptr);
    // Formulas store cached results, 1.2 and "A001!", and the expected record holds exactly those.
    worksheet_write_formula_num(sheet, 1, 8, "=D2*E2", nullptr, 1.2);
    worksheet_write_formula_str(sheet, 1, 9, "=A2&\"!\"", nullptr, "A001!");
    worksheet_write_string(sheet, 2, 0, "A002", nullptr);
    worksheet_write_number(sheet, 2, 3, -3.5, nullptr);
    worksheet_write_boolean(sheet, 2, 7, 0, nullptr);
    // 1e20 is expected as "1e+20"; columns 1, 2, 5, 6, 8 and 9 of this row are never written and
    // read as "".
    worksheet_write_number(sheet, 2, 4, 1e20, nullptr);

    lxw_worksheet *second = workbook_add_worksheet(book, "Sheet 2");
    worksheet_write_string(second, 0, 0, "a", nullptr);
    // Row index 1 is left unwritten so blankRowsKeepTheirNumbers can check that it still counts.
    worksheet_write_string(second, 2, 0, "after a blank row", nullptr);
    return workbook_close(book) == LXW_NO_ERROR ? path : QString();
}

// The xls fixture through our own writer: text, numbers, a date, a date-time, a flag.
class FixtureSheet : public ExportSheet {
public:
    // Two rows by six columns. The second row holds only "B'02", whose apostrophe must come back
    // as written.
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
        // Apart from column 0, row 1 returns a default ExportCell, which is expected to read back
        // as empty text.
        if (row == 1)
            return column == 0 ? ExportCell{ExportCell::Text, 0, "B'02"} : ExportCell{};
        switch (column) {
        case 0: return {ExportCell::Text, 0, "A001 丝巾"};
        case 1: return {ExportCell::Number, 42, {}};
        case 2: return {ExportCell::Number, 2.25, {}};
        // Dates go in as Excel serial numbers. The DateTime kind is expected back with its
        // seconds, "2023-12-31 23:59:58".
        case 3: return {ExportCell::Date, ExcelSerial(QDate(2023, 12, 31)), {}};
        case 4: return {ExportCell::DateTime, ExcelSerial(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))), {}};
        default: return {ExportCell::Bool, 1, {}};
        }
    }
};

// Appends the lowest `width` bytes of value, least significant first, as BIFF's little-endian
// fields need; le never passes more than 4.
void put(QByteArray &out, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A sheet's part of count cells holding 1, in rows of 1000.
QByteArray cellsPart(qint64 count)
{
    // Each cell is 15 bytes of XML, so count cells unpack to about 15 × count bytes: 10 million
    // cells come to some 150 MB.
    const QByteArray row = "<row>" + QByteArray("<c><v>1</v></c>").repeated(1000) + "</row>";
    // count / 1000 full rows, then one more row with count % 1000 cells. For example, 1001 gives
    // one full row and a row of one, and 900 gives a single row of 900.
    QByteArray part = "<worksheet><sheetData>" + row.repeated(count / 1000) + "<row>";
    part += QByteArray("<c><v>1</v></c>").repeated(count % 1000);
    return part + "</row></sheetData></worksheet>";
}

// The reason a read is refused with; empty when it is read.
QString refusalOf(const std::function<void()> &read)
{
    // Only WorkbookError is caught. Any other exception escapes and fails the test, so an empty
    // result means the read finished.
    try {
        read();
    } catch (const WorkbookError &e) {
        return e.reason();
    }
    return QString();
}

// Limits small enough to reach on small files.
const WorkbookLimits SmallLimits{1000, 2500, 1000};

// Gathers every record of the table into one list, so a single QCOMPARE checks all rows past the
// header row, which becomes columns.
QList<QStringList> recordsOf(const SheetTable &table)
{
    QList<QStringList> records;
    for (int i = 0; i < table.recordCount(); ++i)
        records << table.record(i);
    return records;
}

// BIFF records written here, field by field, so that the reader meets no file of ours.
QByteArray le(quint64 value, int width)
{
    // One put covers widths up to 4. Width 8 then adds the high 32 bits after the low ones, as f64
    // needs; width 1 keeps only the low byte.
    QByteArray out;
    put(out, quint32(value), std::min(width, 4));
    if (width == 8)
        put(out, quint32(value >> 32), 4);
    return out;
}

QByteArray f64(double value)
{
    // Copies the double's IEEE bits, not its numeric value, into an integer, so the record holds
    // the 8 bytes a reader decodes back to the same double.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return le(bits, 8);
}

QByteArray record(quint16 type, const QByteArray &body)
{
    // Each BIFF record is a 2-byte type, a 2-byte body length and the body itself.
    return le(type, 2) + le(quint16(body.size()), 2) + body;
}

QByteArray bof(quint16 kind, quint16 version = 0x0600)
{
    // A BIFF8 BOF body is 16 bytes (version, kind and 12 zeros); any other version gets 8. Kind
    // 0x0005 opens the globals and 0x0010 a sheet, as biffStream uses them.
    return record(0x0809, le(version, 2) + le(kind, 2) + QByteArray(version == 0x0600 ? 12 : 4, '\0'));
}

QByteArray eof()
{
    return record(0x000A, {});
}

// BIFF8's compressed string: a length of the given width, no flags set, Latin-1 bytes.
QByteArray text8(const QByteArray &latin1, int lengthWidth = 2)
{
    // A length, a zero flag byte for one byte per character, then the bytes. Width 1 is the form
    // the tests use for sheet names; width 2 is the form used for cell strings.
    return le(quint16(latin1.size()), lengthWidth) + '\0' + latin1;
}

QByteArray cell(quint16 type, int row, int column, int xf, const QByteArray &rest)
{
    // Row, column and XF index, 2 bytes each, come before the record's own fields in rest.
    return record(type, le(row, 2) + le(column, 2) + le(xf, 2) + rest);
}

struct BiffSheet {
    QByteArray name;   // in the BOUNDSHEET's own encoding: a BIFF8 string or BIFF5 bytes
    // Written into the BOUNDSHEET's type byte; readsBiffRecords gives 2 to a sheet that must not
    // appear in sheetNames.
    quint8 kind = 0;
    // Records placed between the BOF and EOF that biffStream puts around each sheet.
    QByteArray records;
};

// A workbook stream: the globals, a BOUNDSHEET per sheet with its offset, then the sheets.
QByteArray biffStream(const QByteArray &globals, const QList<BiffSheet> &sheets, quint16 version = 0x0600)
{
    QByteArray head = bof(0x0005, version) + globals;
    // The first sheet starts after the globals, every BOUNDSHEET and the globals' EOF, so the
    // offset is summed before any BOUNDSHEET is written.
    qint64 offset = head.size() + eof().size();
    for (const BiffSheet &sheet : sheets)
        offset += 4 + 6 + sheet.name.size();
    QByteArray bodies;
    for (const BiffSheet &sheet : sheets) {
        // Each sheet's offset is the start plus the bodies already appended, so BOUNDSHEETs and
        // bodies must follow the same order.
        head += record(0x0085, le(quint32(offset + bodies.size()), 4) + QByteArray(1, '\0') + char(sheet.kind) + sheet.name);
        bodies += bof(0x0010, version) + sheet.records + eof();
    }
    return head + eof() + bodies;
}

}  // namespace

// Each slot builds its own input, mostly in memory. dir_ holds the files that the fixture writers
// and the size test need, and initTestCase stops the run if it can't be made.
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
    void readsSheetsAsTheCellsThatExist();
    void readsTheEntryOfARepeatedName_data();
    void readsTheEntryOfARepeatedName();
    void refusesWhatExceedsALimit_data();
    void refusesWhatExceedsALimit();
    void refusesTenMillionCells();
    void turnsRunningOutOfMemoryIntoARefusal();
    void refusesAFileTooLargeToRead();
    void boundsAllSheetsTogether();
    void readsBiffRecords();
    void readsExcel95Workbooks();
    void readsHostileBiffWithinBounds();
    void refusesHostileBiff_data();
    void refusesHostileBiff();

private:
    QTemporaryDir dir_;
};

void TestWorkbookReader::readsEveryCellKind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<QStringList>>("records");

    // The xlsx fixture is written here; if the write fails, the row gets an empty path and the
    // open in readsEveryCellKind fails.
    const QString xlsx = writeXlsxFixture(dir_.filePath("cells.xlsx"));
    QTest::newRow("xlsx") << xlsx << QStringList{"样品", "Sheet 2"}
                          << QStringList{"编号", "名称", "F3", "数量", "单价", "日期", "时间", "有效", "合计", "说明"}
                          << QList<QStringList>{
                                 {"A001", "  丝巾 ", "x", "12", "0.1", "2024-02-29", "2024-03-01 08:05:09", "True",
                                  "1.2", "A001!"},
                                 {"A002", "", "", "-3.5", "1e+20", "", "", "False", "", ""}};

    const QString xls = dir_.filePath("cells.xls");
    // The next row expects the committed cells.xls to read exactly like this freshly written file,
    // so writer and reader are both checked against a file made elsewhere.
    WriteXls(FixtureSheet(), xls);
    QTest::newRow("xls, our own writer") << xls << QStringList{"Sheet1"}
                                         << QStringList{"编号", "数量", "单价", "日期", "时间", "有效"}
                                         << QList<QStringList>{{"A001 丝巾", "42", "2.25", "2023-12-31",
                                                                "2023-12-31 23:59:58", "True"},
                                                               {"B'02", "", "", "", "", ""}};
    QTest::newRow("xls, committed") << QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/workbook/cells.xls")
                                    << QStringList{"Sheet1"}
                                    << QStringList{"编号", "数量", "单价", "日期", "时间", "有效"}
                                    << QList<QStringList>{{"A001 丝巾", "42", "2.25", "2023-12-31",
                                                           "2023-12-31 23:59:58", "True"},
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
    // Only the first sheet is compared as a table: its first row gives columns and the rows after
    // it give records.
    const SheetTable table = SheetAsTable(book.sheet(0));
    QCOMPARE(table.columns, columns);
    QCOMPARE(recordsOf(table), records);
}

void TestWorkbookReader::blankRowsKeepTheirNumbers()
{
    const Workbook book = Workbook::open(writeXlsxFixture(dir_.filePath("blank.xlsx")));
    const SheetCells cells = book.sheet(QStringLiteral("Sheet 2"));
    // Rows 0 and 2 are written, so rowCount spans the gap as 3, and row 1 comes back as one empty
    // string because the sheet is one column wide.
    QCOMPARE(cells.rowCount, 3);
    QCOMPARE(cells.row(1), QStringList{""});
    const SheetTable table = SheetAsTable(cells);
    QCOMPARE(table.recordCount(), 2);
    // The blank row stays a record, so the text written to row 2 is record 1 and keeps its place.
    QCOMPARE(table.record(1), QStringList{"after a blank row"});   // the sheet's row 3
    // An unknown sheet name throws WorkbookError instead of returning empty cells.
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
    QTest::newRow("zip without a workbook") << TestZip({{"readme.txt", "hello"}});
    QTest::newRow("broken workbook part")
        << TestZip({{"xl/_rels/workbook.xml.rels", "<Relationships/>"}, {"xl/workbook.xml", "<workbook><sheets><sheet"}});
    QTest::newRow("sheet without a part")
        << TestZip({{"xl/_rels/workbook.xml.rels", "<Relationships/>"},
                  {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId9\"/></sheets></workbook>"}});
    QByteArray badCrc = TestZip({{"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
    badCrc[40] = char(badCrc[40] ^ 0x5a);   // inside the deflated data
    QTest::newRow("damaged entry") << badCrc;
    // 512 bytes: the compound file signature followed by zeros, with no directory in which to find
    // a stream.
    QTest::newRow("compound file header only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
}

void TestWorkbookReader::refusesWhatIsNotAWorkbook()
{
    QFETCH(QByteArray, bytes);
    // Every sheet is also read, so an error found only when a sheet's cells are read still counts
    // as a refusal.
    QVERIFY(!refusalOf([&] {
                 const Workbook book = Workbook::fromBytes(bytes);
                 for (int i = 0; i < book.sheetNames().size(); ++i)
                     book.sheet(i);
             }).isEmpty());
}

void TestWorkbookReader::boundsWhatAZipMayUnpack()
{
    // 4 MB of zeros pack into a few kilobytes: the entry limit stops the inflating.
    const QByteArray bomb = TestZip({{"a", QByteArray(4 << 20, '\0')}, {"b", QByteArray(3 << 20, '\0')}});
    // The packed zip stays under 100000 bytes, so the limits must stop it, not the file's size.
    QVERIFY(bomb.size() < 100000);
    BoundedZip entryLimited(bomb, ZipLimits{10, 1 << 20, 64 << 20});
    // Entry a unpacks to 4 MB, past the 1 MB allowed per entry.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, entryLimited.read("a"));
    BoundedZip totalLimited(bomb, ZipLimits{10, 8 << 20, 5 << 20});
    // 8 MB per entry but 5 MB in all: a (4 MB) is read, then b's 3 MB would bring the total to 7
    // MB and is refused.
    QCOMPARE(totalLimited.read("a").size(), 4 << 20);
    QVERIFY_THROWS_EXCEPTION(WorkbookError, totalLimited.read("b"));
    // With room for only one entry, the two-entry zip is refused as soon as BoundedZip is built.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, BoundedZip(bomb, ZipLimits{1, 8 << 20, 64 << 20}));
}

void TestWorkbookReader::readsSheetsAsTheCellsThatExist()
{
    // 30 sheets that all point at one part whose only cell is ALL9900: 30 cells, not 30 grids.
    QByteArray rels = "<Relationships>", sheets;
    for (int i = 1; i <= 30; ++i) {
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Target=\"worksheets/sheet1.xml\"/>").arg(i).toUtf8();
        sheets += QStringLiteral("<sheet name=\"s%1\" r:id=\"rId%1\"/>").arg(i).toUtf8();
    }
    const Workbook book = Workbook::fromBytes(TestZip(
        {{"xl/_rels/workbook.xml.rels", rels + "</Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets>" + sheets + "</sheets></workbook>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"9900\"><c r=\"ALL9900\"><v>7</v></c></row>"
                                      "<row r=\"0\"><c r=\"A0\"><v>1</v></c></row></sheetData></worksheet>"}}));
    const QList<SheetCells> all = book.allSheets();
    QCOMPARE(all.size(), 30);
    for (const SheetCells &cells : all) {
        QCOMPARE(cells.cells.size(), 1);   // row 0 is no place on a sheet
        QCOMPARE(cells.rowCount, 9900);
        QCOMPARE(cells.columnCount, 1000);
        // (9899, 999) is that cell in zero-based terms; A0 was dropped, so (0, 0) is empty.
        QCOMPARE(cells.text(9899, 999), QStringLiteral("7"));
        QCOMPARE(cells.text(0, 0), QString());
    }
}

void TestWorkbookReader::readsTheEntryOfARepeatedName_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("cell");
    // A later entry of the same name replaces the earlier; of names that differ in case the exact
    // one counts. The stray <v> beside each inline string is no part of its value.
    QTest::newRow("same name") << "xl/worksheets/sheet1.xml" << "xl/worksheets/sheet1.xml" << "second";
    QTest::newRow("exact name first") << "xl/worksheets/sheet1.xml" << "xl/worksheets/Sheet1.xml" << "first";
    QTest::newRow("exact name second") << "xl/worksheets/Sheet1.xml" << "xl/worksheets/sheet1.xml" << "second";
}

void TestWorkbookReader::readsTheEntryOfARepeatedName()
{
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    QFETCH(QString, cell);
    const auto sheet = [](const char *text) {
        return QByteArray("<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>") + text + "</t></is><v>stray</v></c></row></sheetData></worksheet>";
    };
    const Workbook book = Workbook::fromBytes(TestZip(
        {{"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"},
         {firstName.toUtf8(), sheet("first")},
         {secondName.toUtf8(), sheet("second")}}));
    // Only this cell shows which of the two entries was read for the sheet.
    QCOMPARE(book.sheet(0).text(0, 0), cell);
}

void TestWorkbookReader::refusesWhatExceedsALimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                            "<Relationship Id=\"rId2\" Target=\"sharedStrings.xml\" Type=\"urn:x/sharedStrings\"/>"
                            "</Relationships>";
    const QByteArray oneSheet = "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>";
    // Builds a one-sheet workbook around the given sheet part and shared-strings part; the default
    // "<sst/>" is an empty table.
    const auto book = [&](const QByteArray &sheet, const QByteArray &strings = "<sst/>") {
        return TestZip({{"xl/_rels/workbook.xml.rels", rels}, {"xl/workbook.xml", oneSheet},
                      {"xl/worksheets/sheet1.xml", sheet}, {"xl/sharedStrings.xml", strings}});
    };
    // 1001 cells, one past SmallLimits' 1000 for a sheet.
    QTest::newRow("cells of a sheet") << book(cellsPart(1001)) << QStringLiteral("文件过大：工作表“a”的单元格超过1000个");
    // 1001 <si/> entries, one past the 1000 shared strings SmallLimits allows.
    QTest::newRow("shared strings") << book("<worksheet/>", "<sst>" + QByteArray("<si/>").repeated(1001) + "</sst>")
                                    << QStringLiteral("文件过大：共享字符串超过1000个");
    // The entities would expand to 4 × 10 × 10 × 10 = 4000 characters, but the expected reason is
    // the document type definition itself, not the size it reaches.
    QTest::newRow("entity expansion")
        << book("<worksheet/>", "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                                "<sst><si><t>&c;&c;&c;&c;</t></si></sst>")
        << QStringLiteral("文件内容已损坏：xl/sharedStrings.xml（含有文档类型定义）");
    // 101 nested elements inside <worksheet>, past the 100 levels the message names.
    QTest::newRow("depth") << book("<worksheet>" + QByteArray("<x>").repeated(101) + QByteArray("</x>").repeated(101) + "</worksheet>")
                           << QStringLiteral("文件内容已损坏：xl/worksheets/sheet1.xml（XML嵌套超过100层）");
}

// Each limit is reached on a small file, and refused with its own message.
void TestWorkbookReader::refusesWhatExceedsALimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // allSheets reads every sheet, so a limit crossed in any part is reached.
    QCOMPARE(refusalOf([&] { Workbook::fromBytes(bytes, SmallLimits).allSheets(); }), reason);
}

void TestWorkbookReader::refusesTenMillionCells()
{
    // 10 million cells pack into a few hundred kilobytes; the part's unpacked size stops them.
    const QByteArray bytes = TestZip(
        {{"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/worksheets/sheet1.xml", cellsPart(10000000)}});
    // The part unpacks to over 150 MB, past the 100 MB per part, while the zip stays under 2 MB.
    QVERIFY(bytes.size() < 2000000);
    const Workbook book = Workbook::fromBytes(bytes);
    // Opening succeeds with the default limits; the refusal comes only when sheet 0 is read.
    QCOMPARE(refusalOf([&] { book.sheet(0); }), QStringLiteral("文件过大：xl/worksheets/sheet1.xml解压后超过100 MB"));
}

// The data this process holds now, from the kernel's own count.
rlim_t dataBytes()
{
    // Reads the VmData line, for example "VmData:   123456 kB", takes its first number and turns
    // kB into bytes. It returns 0 when the file or the line is missing, which the caller checks
    // for.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmData:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toLongLong()) * 1024;
    return 0;
}

void TestWorkbookReader::turnsRunningOutOfMemoryIntoARefusal()
{
    const QByteArray bytes = TestZip(
        {{"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/worksheets/sheet1.xml", cellsPart(1000000)}});
    // The workbook is opened before the limit narrows, so only reading the sheet must fit into the
    // extra 16 MB.
    const Workbook book = Workbook::fromBytes(bytes);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_DATA, &before), 0);
    const rlim_t used = dataBytes();
    QVERIFY(used > 0);
    // room for a fifth of what reading the sheet takes
    const rlimit tight{used + (rlim_t(16) << 20), before.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_DATA, &tight), 0);
    const QString reason = refusalOf([&] { book.sheet(0); });
    // The old limit is restored before QCOMPARE, which returns from the slot on failure; without
    // this, later tests would run with only 16 MB of headroom.
    setrlimit(RLIMIT_DATA, &before);
    QCOMPARE(reason, QStringLiteral("内存不足，无法读取工作簿"));
}

void TestWorkbookReader::refusesAFileTooLargeToRead()
{
    QFile file(dir_.filePath("huge.xlsx"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 600 MB is past the 512 MB in the expected message; open alone must refuse it.
    QVERIFY(file.resize(qint64(600) << 20));   // sparse: nothing is written
    file.close();
    QCOMPARE(refusalOf([&] { Workbook::open(file.fileName()); }), QStringLiteral("文件过大：超过512 MB"));
}

void TestWorkbookReader::boundsAllSheetsTogether()
{
    // Three sheets of 900 cells each (one part): each within its own limit, too many together.
    const QByteArray part = cellsPart(900);
    const Workbook book = Workbook::fromBytes(TestZip(
        {{"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/>"
                             "<sheet name=\"b\" r:id=\"rId1\"/><sheet name=\"c\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/worksheets/sheet1.xml", part}}), SmallLimits);
    // One sheet's 900 cells are within the 1000 allowed per sheet, so reading sheet c alone
    // succeeds.
    QCOMPARE(book.sheet(2).cells.size(), 900);
    // Together the three sheets hold 3 × 900 = 2700 cells, past the 2500 SmallLimits allows for
    // the workbook.
    QCOMPARE(refusalOf([&] { book.allSheets(); }), QStringLiteral("文件过大：工作簿的单元格总数超过2500个"));
}


// UTF-16 characters of a BIFF8 string, its flag byte set.
QByteArray wide(const QString &text, int lengthWidth = 2)
{
    // The length in characters, flag 0x01 for two bytes per character, then each UTF-16 unit low
    // byte first. With lengthWidth 2, a two-character text takes 2 + 1 + 4 = 7 bytes.
    QByteArray out = le(quint16(text.size()), lengthWidth) + '\x01';
    for (QChar c : text)
        out += le(c.unicode(), 2);
    return out;
}

QByteArray xf(int format)
{
    // A 20-byte XF record: a zero, the number format, then 16 zeros. readsBiffRecords counts XFs
    // by their order in the globals.
    return record(0x00E0, le(0, 2) + le(format, 2) + QByteArray(16, '\0'));
}

QByteArray formula(int row, int column, const QByteArray &result)
{
    // A FORMULA cell: the 8-byte result, then 8 zero bytes for the fields that follow, with no
    // formula tokens.
    return cell(0x0006, row, column, 0, result + QByteArray(8, '\0'));
}

QByteArray compoundBiff8(const QByteArray &globals, const QList<BiffSheet> &sheets)
{
    // Puts a BIFF8 stream into a compound file as the stream named Workbook.
    return CompoundFile(QStringLiteral("Workbook"), biffStream(globals, sheets));
}

void TestWorkbookReader::readsBiffRecords()
{
    // A string table of 3 strings in all and 3 unique: the first in UTF-16, the second declared as
    // 4 one-byte characters of which only "ab" fits before the record ends.
    const QByteArray sst = le(3, 4) + le(3, 4) + wide(QStringLiteral("编号")) + le(4, 2) + '\0' + "ab";
    // the rest of "abcd" runs on in a CONTINUE record, now in UTF-16; then a string with a formatting run
    const QByteArray more = QByteArray(1, '\x01') + le('c', 2) + le('d', 2) + le(1, 2) + '\x08' + le(1, 2) + "x" + le(0, 4);
    // FORMAT 164 is a custom date. The XFs, in order 0 to 3, point at formats 0, 164, 14 and 2;
    // the cells below use xf 1 (164), 2 (14) and 3 (2).
    const QByteArray globals = record(0x041E, le(164, 2) + text8("yyyy/mm/dd")) + xf(0) + xf(164) + xf(14) + xf(2)
                               + record(0x00FC, sst) + record(0x003C, more);
    QByteArray first;
    // Shared-string cells with indexes 0, 1 and 99. The expected row gives "编号", "abcd", and ""
    // for the index past the table.
    first += cell(0x00FD, 0, 0, 0, le(0, 4)) + cell(0x00FD, 0, 1, 0, le(1, 4)) + cell(0x00FD, 0, 2, 0, le(99, 4));
    first += cell(0x0204, 0, 3, 0, text8("Name"));
    // RK values: 42 << 2 | 2 is the integer 42, and 1234 << 2 | 3 is 1234 divided by 100, so they
    // are expected as "42" and "12.34".
    first += cell(0x027E, 1, 0, 0, le(42 << 2 | 2, 4)) + cell(0x027E, 1, 1, 0, le(1234 << 2 | 3, 4));
    // One MULRK for row 1, columns 2 to 3: the first value is expected as "0.5", the second, 45351
    // with xf 2 (format 14), as the date 2024-02-29.
    first += record(0x00BD, le(1, 2) + le(2, 2) + le(0, 2) + le(0x3FE00000, 4) + le(2, 2) + le(45351 << 2 | 2, 4) + le(3, 2));
    // 45351.5 under xf 1's custom date reads with its time, 2024-02-29 12:00:00; 1e20 under xf 3
    // stays a number, "1e+20".
    first += cell(0x0203, 1, 4, 1, f64(45351.5)) + cell(0x0203, 1, 5, 3, f64(1e20));
    first += formula(2, 0, f64(7));
    // A formula whose result is text takes that text from the STRING record that follows it.
    first += formula(2, 1, QByteArray("\0\0\0\0\0\0\xff\xff", 8)) + record(0x0207, text8("A001!"));
    // Expected to read as "True" and as empty text.
    first += formula(2, 2, QByteArray("\1\0\1\0\0\0\xff\xff", 8)) + formula(2, 3, QByteArray("\2\0\7\0\0\0\xff\xff", 8));
    // Expected to read as "False" and as empty text.
    first += cell(0x0205, 2, 4, 0, QByteArray("\0\0", 2)) + cell(0x0205, 2, 5, 0, QByteArray("\7\1", 2));
    // The BLANK and MULBLANK cells sit on row 3 but add no row, so rowCount stays 3.
    first += cell(0x0201, 3, 0, 0, {}) + record(0x00BE, le(3, 2) + le(1, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(3, 2));
    // The NUMBER at row 5 inside the chart must not reach the sheet.
    first += bof(0x0020) + cell(0x0203, 5, 0, 0, f64(9)) + eof();   // a chart inside the sheet
    // A record too short for its fields at the sheet's end must not make the read fail.
    first += record(0x00FD, le(4, 2));                                // cut short
    // The sheet with kind 2 is left out of sheetNames, so book.sheet(1) is the one named "Hidden".
    const QByteArray bytes = compoundBiff8(globals, {{wide(QStringLiteral("样品"), 1), 0, first},
                                                     {text8("Chart", 1), 2, cell(0x0203, 0, 0, 0, f64(1))},
                                                     {text8("Hidden", 1), 0, cell(0x0203, 0, 0, 0, f64(1))}});
    const Workbook book = Workbook::fromBytes(bytes);
    QCOMPARE(book.sheetNames(), (QStringList{"样品", "Hidden"}));
    const SheetCells cells = book.sheet(0);
    QCOMPARE(cells.rowCount, 3);
    QCOMPARE(cells.row(0), (QStringList{"编号", "abcd", "", "Name", "", ""}));
    QCOMPARE(cells.row(1), (QStringList{"42", "12.34", "0.5", "2024-02-29", "2024-02-29 12:00:00", "1e+20"}));
    QCOMPARE(cells.row(2), (QStringList{"7", "A001!", "True", "", "False", ""}));
    QCOMPARE(book.sheet(1).row(0), QStringList{"1"});
}

void TestWorkbookReader::readsExcel95Workbooks()
{
    // Excel 95 (BIFF5) has no UTF-16 strings; CODEPAGE 936 tells the reader to decode names and
    // labels as GBK.
    QStringEncoder gbk("GBK");
    const QByteArray name = gbk.encode(QStringLiteral("表一")), label = gbk.encode(QStringLiteral("样品"));
    // A BIFF5 sheet name is a length byte then bytes; the LABEL cell has a 2-byte length and no
    // flag byte.
    const QByteArray stream = biffStream(record(0x0042, le(936, 2)),
                                         {{char(name.size()) + name, 0, cell(0x0204, 0, 0, 0, le(label.size(), 2) + label)}},
                                         0x0500);
    // The stream here is named Book rather than Workbook, and the reader must still find it.
    const Workbook book = Workbook::fromBytes(CompoundFile(QStringLiteral("Book"), stream));
    QCOMPARE(book.sheetNames(), QStringList{"表一"});
    QCOMPARE(book.sheet(0).row(0), QStringList{"样品"});
}

void TestWorkbookReader::readsHostileBiffWithinBounds()
{
    // 30 sheets at one offset, a string table that claims four billion strings and holds one.
    QByteArray head = bof(0x0005) + record(0x00FC, le(1, 4) + le(0xFFFFFFFF, 4) + text8("only"));
    // Each BOUNDSHEET is 4 + 6 + 3 bytes (a one-letter name: length, flag, letter), so all 30
    // point at the one sheet right after the globals' EOF.
    const qint64 sheetAt = head.size() + 30 * (4 + 6 + 3) + eof().size();
    for (int i = 0; i < 30; ++i)
        head += record(0x0085, le(quint32(sheetAt), 4) + QByteArray(2, '\0') + text8(QByteArray(1, char('A' + i % 26)), 1));
    // Index 0 at (200, 200) reads "only". Index 1 at (0, 0) is past the one string held, and no
    // cell is expected for it.
    const QByteArray stream = head + eof() + bof(0x0010) + cell(0x00FD, 200, 200, 0, le(0, 4))
                              + cell(0x00FD, 0, 0, 0, le(1, 4)) + eof();
    const Workbook book = Workbook::fromBytes(CompoundFile(QStringLiteral("Workbook"), stream));
    const QList<SheetCells> all = book.allSheets();
    QCOMPARE(all.size(), 30);
    QCOMPARE(all.last().cells.size(), 1);
    QCOMPARE(all.last().text(200, 200), QStringLiteral("only"));
}

void TestWorkbookReader::refusesHostileBiff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A FILEPASS record in the globals is refused as encryption.
    QTest::newRow("encrypted") << compoundBiff8(record(0x002F, le(1, 2) + QByteArray(52, '\0')), {})
                               << QStringLiteral("文件已加密，无法读取");
    // An EncryptedPackage stream in a compound file gets the same refusal.
    QTest::newRow("encrypted xlsx") << CompoundFile(QStringLiteral("EncryptedPackage"), QByteArray(5000, 'x'))
                                    << QStringLiteral("文件已加密，无法读取");
    QTest::newRow("no workbook stream") << CompoundFile(QStringLiteral("WordDocument"), QByteArray(5000, 'x'))
                                        << QStringLiteral("文件不是Excel工作簿：复合文档中没有工作簿数据");
    QTest::newRow("stream without BOF") << CompoundFile(QStringLiteral("Workbook"), QByteArray(5000, 'x'))
                                        << QStringLiteral("文件内容已损坏：工作簿数据流");
    QTest::newRow("sheet outside the stream")
        << CompoundFile(QStringLiteral("Workbook"),
                        bof(0x0005) + record(0x0085, le(0xFFFFFF, 4) + QByteArray(2, '\0') + text8("a", 1)) + eof())
        << QStringLiteral("文件内容已损坏：工作表“a”");
    // A bare BOF of an older BIFF, outside any compound file, is refused as an old Excel format.
    QTest::newRow("Excel 4.0") << record(0x0409, le(0, 2) + le(0x10, 2) + le(0, 2)) + eof()
                               << QStringLiteral("不支持的旧版Excel格式（Excel 4.0及更早），请在Excel中另存为.xls或.xlsx");
    QTest::newRow("container header only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0')
                                           << QStringLiteral("文件内容已损坏：复合文档结构");
    // 1001 empty strings, most of them in CONTINUE records
    const QByteArray strings = le(0, 4) + le(1001, 4) + text8("").repeated(1001);
    // strings is 8 + 1001 × 3 = 3011 bytes. The first record takes 308 (header plus 100 strings)
    // and each CONTINUE takes 300 (100 strings), so no 3-byte string head spans two records.
    QByteArray table = record(0x00FC, strings.left(308));
    for (qsizetype at = 308; at < strings.size(); at += 300)   // no string's head split
        table += record(0x003C, strings.mid(at, 300));
    // There are no sheets, so the refusal comes from the string count alone.
    QTest::newRow("shared strings") << compoundBiff8(table, {}) << QStringLiteral("文件过大：共享字符串超过1000个");
}

void TestWorkbookReader::refusesHostileBiff()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // allSheets reads every sheet, so a limit crossed while reading any sheet is reached as well
    // as one crossed when the workbook is opened.
    QCOMPARE(refusalOf([&] { Workbook::fromBytes(bytes, SmallLimits).allSheets(); }), reason);
}

QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbook_reader.moc"
