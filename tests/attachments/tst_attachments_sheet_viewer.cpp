// The spreadsheet viewer on a workbook that a capturing server hands out: its sheets and cells
// beside the attachment's details; a zip bomb, a truncated file and a missing file leave it empty.

#include "CaptureServer.h"
#include "Clt_PicFileExcel.h"
#include "LoginState.h"
#include "MemTable.h"
#include "SheetView.h"

#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <xlsxwriter.h>
#include <zlib.h>

namespace {

// Writes a two-sheet workbook to path with libxlsxwriter and returns its bytes, or an empty array
// when the file cannot be read back; the first sheet holds a string at A1 and the number 3 at A2,
// and the second stays blank.
QByteArray xlsxBytes(const QString &path)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *first = workbook_add_worksheet(book, "价格");
    worksheet_write_string(first, 0, 0, "编号", nullptr);
    worksheet_write_number(first, 1, 0, 3, nullptr);
    // Row and column are zero-based, so column 27 is the 28th column, AB, which showsEverySheet
    // reads back as both cell and header.
    worksheet_write_string(first, 1, 27, "AB2", nullptr);
    workbook_add_worksheet(book, "空表");
    workbook_close(book);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 30 sheets whose only cell is ALL9900.
QByteArray farCellsBytes(const QString &path)
{
    // Each of the 30 unnamed sheets gets one number at zero-based (9899, 999), the last place of a
    // 9900 by 1000 grid, so its used range is that large while it holds a single cell.
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    for (int i = 0; i < 30; ++i)
        worksheet_write_number(workbook_add_worksheet(book, nullptr), 9899, 999, 7, nullptr);
    workbook_close(book);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Appends the low width bytes of value, lowest first (little-endian); for example 0x0102 with
// width 2 gives the bytes 02 01, and higher bytes are dropped.
void put(QByteArray &out, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A zip of one entry that inflates to size zero bytes, made without holding them.
QByteArray zipBomb(const QByteArray &name, qint64 size)
{
    // Negative window bits make zlib write raw deflate with no zlib header or trailer, which is
    // what a zip entry compressed with method 8 holds.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // One megabyte of zeros is handed to zlib again and again, so memory stays at that megabyte
    // whatever size is asked.
    const QByteArray zeros(1 << 20, '\0');
    QByteArray packed;
    char chunk[65536];
    quint32 crc = 0;
    // The loop runs while input remains to hand over or zlib still holds handed input; a new
    // megabyte is given only once the last is consumed, and the CRC runs over the same bytes, so
    // it ends as the CRC-32 of size zeros.
    for (qint64 left = size; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0 && left > 0) {
            const qint64 n = std::min<qint64>(left, zeros.size());
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            z.avail_in = uInt(n);
            crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(n));
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        // Z_FINISH is asked only once the last input is handed over; before that Z_NO_FLUSH lets
        // zlib buffer freely.
        deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        packed.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        // With all input given and consumed, an output chunk left partly free means deflate wrote
        // everything; a full chunk means more may remain, so the loop goes round again.
        if (left == 0 && z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    deflateEnd(&z);
    QByteArray out;
    // Local file header in the ZIP layout: signature, version, flags, method 8, zero time and
    // date, CRC, compressed and uncompressed sizes, name length and no extra field, then the name
    // and the data. Sizes are cut to 32 bits, so size must stay below 4 GiB; the 300 MiB used
    // below fits.
    put(out, 0x04034b50, 4); put(out, 20, 2); put(out, 0, 2); put(out, 8, 2); put(out, 0, 4); put(out, crc, 4);
    put(out, quint32(packed.size()), 4); put(out, quint32(size), 4); put(out, quint32(name.size()), 2); put(out, 0, 2);
    out += name + packed;
    // Offset of the central directory, which the end record must give.
    const quint32 start = quint32(out.size());
    QByteArray dir;
    // Central directory entry repeating the header's fields, with no comment, disk number or
    // attributes and a local header offset of zero, since the single entry opens the file.
    put(dir, 0x02014b50, 4); put(dir, 20, 2); put(dir, 20, 2); put(dir, 0, 2); put(dir, 8, 2); put(dir, 0, 4);
    put(dir, crc, 4); put(dir, quint32(packed.size()), 4); put(dir, quint32(size), 4); put(dir, quint32(name.size()), 2);
    put(dir, 0, 2); put(dir, 0, 2); put(dir, 0, 2); put(dir, 0, 2); put(dir, 0, 4); put(dir, 0, 4);
    out += dir + name;
    // End record: one entry on this disk and in all, the directory's size including its name, and
    // the directory's offset.
    put(out, 0x06054b50, 4); put(out, 0, 2); put(out, 0, 2); put(out, 1, 2); put(out, 1, 2);
    put(out, quint32(dir.size() + name.size()), 4); put(out, start, 4); put(out, 0, 2);
    return out;
}

// Wraps bytes as the server's JSON reply in result[0].filecontent; base64 has no quote or
// backslash, so plain concatenation gives valid JSON.
QByteArray fileReply(const QByteArray &bytes)
{
    return "{\"result\":[{\"filecontent\":\"" + bytes.toBase64() + "\"}]}";
}

}  // namespace

// Runs the Excel viewer against server_, whose reply each test sets through answerAll, with its
// attachment details taken from rows_.
class TestAttachmentsSheetViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void columnLetters();
    void showsEverySheet();
    void showsLargeSheetsThroughAModel();
    void unreadableFilesLeaveItEmpty_data();
    void unreadableFilesLeaveItEmpty();

private:
    // The viewer of the one row of rows_, shown until its fetch ended.
    bool view(TFrm_Clt_PicFileExcel &viewer);

    CaptureServer server_;
    QTemporaryDir dir_;
    // Two attachment rows, ids 4 and 9, with the same details; view asks for id 4, and
    // showsEverySheet checks the current row is that one afterwards.
    MemTable rows_;
};

void TestAttachmentsSheetViewer::initTestCase()
{
    QVERIFY(server_.isListening());
    QVERIFY(dir_.isValid());
    // BaseUrl is global, so every later request of every test goes to the capturing server.
    BaseUrl = server_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    // Only picfileid is an integer field; comparing through string_view compares the text, not the
    // pointers.
    for (const char *name : {"picfileid", "by_refercode", "by_refername", "username", "remark", "filesize", "filetype"})
        rows_.addField(FieldDef{QString::fromLatin1(name), name == std::string_view("picfileid") ? FieldType::Int32
                                                                                                 : FieldType::WideString});
    rows_.open();
    for (int id : {4, 9}) {
        rows_.append();
        rows_.setFieldValue(u"picfileid", id);
        rows_.setFieldValue(u"by_refercode", QStringLiteral("YP%1").arg(id));
        rows_.setFieldValue(u"by_refername", QStringLiteral("样品"));
        rows_.setFieldValue(u"username", QStringLiteral("价格表.xlsx"));
        rows_.setFieldValue(u"remark", QStringLiteral("第二版"));
        rows_.setFieldValue(u"filesize", QStringLiteral("6K"));
        rows_.setFieldValue(u"filetype", QStringLiteral(".xlsx"));
        rows_.post();
    }
}

void TestAttachmentsSheetViewer::columnLetters()
{
    QCOMPARE(ColumnLetters(0), QStringLiteral("A"));
    QCOMPARE(ColumnLetters(25), QStringLiteral("Z"));
    QCOMPARE(ColumnLetters(26), QStringLiteral("AA"));
    QCOMPARE(ColumnLetters(701), QStringLiteral("ZZ"));
    QCOMPARE(ColumnLetters(702), QStringLiteral("AAA"));
}

// File and id are set before show, and the spy exists before the fetch can end; false means
// ViewerLoaded did not come within 10 s.
bool TestAttachmentsSheetViewer::view(TFrm_Clt_PicFileExcel &viewer)
{
    viewer.FileUid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}.xlsx");
    viewer.PicFileId = 4;
    QSignalSpy loaded(&viewer, &AttachmentFileViewer::ViewerLoaded);
    viewer.show();
    return loaded.wait(10000);
}

// A missing RichEdit1 yields a marker text, so the comparison fails with a readable value rather
// than dereferencing null.
QString detailsOf(const QDialog &viewer)
{
    const QTextEdit *details = viewer.findChild<QTextEdit *>(QStringLiteral("RichEdit1"));
    return details ? details->toPlainText() : QStringLiteral("<no details>");
}

void TestAttachmentsSheetViewer::showsEverySheet()
{
    server_.answerAll(fileReply(xlsxBytes(dir_.filePath("book.xlsx"))));
    TFrm_Clt_PicFileExcel viewer(rows_);
    QVERIFY(view(viewer));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("浏览Excel文件"));
    QCOMPARE(rows_.fieldValue(u"picfileid").toInt(), 4);
    QCOMPARE(viewer.dxSpreadSheet1->count(), 2);
    QCOMPARE(viewer.dxSpreadSheet1->tabText(0), QStringLiteral("价格"));
    QCOMPARE(viewer.dxSpreadSheet1->tabText(1), QStringLiteral("空表"));
    auto *first = qobject_cast<QTableView *>(viewer.dxSpreadSheet1->widget(0));
    QVERIFY(first);
    const QAbstractItemModel *cells = first->model();
    QCOMPARE(cells->index(0, 0).data().toString(), QStringLiteral("编号"));
    QCOMPARE(cells->index(1, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(cells->index(1, 27).data().toString(), QStringLiteral("AB2"));
    QCOMPARE(cells->index(1, 1).data().toString(), QString());
    QCOMPARE(cells->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    // The last used row is the second, yet the model reports 100 rows.
    QCOMPARE(cells->rowCount(), 100);   // a grid beyond the last cell, as a spreadsheet shows
    QVERIFY(cells->flags(cells->index(5, 5)) & Qt::ItemIsEditable);
    QCOMPARE(detailsOf(viewer),
             QStringLiteral("编号：\nYP4\n\n名称：\n样品\n\n文件名称：\n价格表.xlsx\n\n备注：\n第二版\n\n文件大小：\n6K"));
    const std::vector<CapturedRequest> sent = server_.requests();
    // The last captured request must carry fileflag 1 in its body.
    QVERIFY(!sent.empty() && sent.back().body.contains("\"fileflag\":\"1\""));

    // 刷新 empties the sheets first, then loads them again.
    server_.answerAll(fileReply(xlsxBytes(dir_.filePath("book.xlsx"))));
    QSignalSpy loaded(&viewer, &AttachmentFileViewer::ViewerLoaded);
    viewer.ReloadViewer();
    // The count is already 0 when ReloadViewer returns, before any reply comes; closing the viewer
    // empties it too.
    QCOMPARE(viewer.dxSpreadSheet1->count(), 0);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(viewer.dxSpreadSheet1->count(), 2);
    viewer.close();
    QCOMPARE(viewer.dxSpreadSheet1->count(), 0);
}

// A grid of 9900 x 1000 places per sheet that holds one cell: the view asks the cells, it
// keeps no item per place.
void TestAttachmentsSheetViewer::showsLargeSheetsThroughAModel()
{
    QTabWidget sheets;
    // Loads the bytes straight into a bare QTabWidget, without the dialog or the server.
    QVERIFY(LoadSpreadSheetContent(sheets, farCellsBytes(dir_.filePath("far.xlsx"))));
    QCOMPARE(sheets.count(), 30);
    for (int i = 0; i < sheets.count(); ++i) {
        const auto *table = qobject_cast<QTableView *>(sheets.widget(i));
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 9900);
        QCOMPARE(table->model()->columnCount(), 1000);
        QCOMPARE(table->model()->index(9899, 999).data().toString(), QStringLiteral("7"));
        QCOMPARE(table->model()->headerData(9899, Qt::Vertical).toString(), QStringLiteral("9900"));
    }
    // typing into a cell shows the text; nothing is saved
    QAbstractItemModel *first = qobject_cast<QTableView *>(sheets.widget(0))->model();
    // setData succeeds and the text reads back from the same index.
    QVERIFY(first->setData(first->index(3, 4), QStringLiteral("新"), Qt::EditRole));
    QCOMPARE(first->index(3, 4).data().toString(), QStringLiteral("新"));
}

void TestAttachmentsSheetViewer::unreadableFilesLeaveItEmpty_data()
{
    QTest::addColumn<QByteArray>("reply");
    const QByteArray book = xlsxBytes(dir_.filePath("cut.xlsx"));
    // Dropping the last 200 bytes removes the end of the zip, where its directory lies.
    QTest::newRow("truncated") << fileReply(book.left(book.size() - 200));
    // 300 MiB of zeros under the workbook part's name; the viewer must still end with no sheet.
    QTest::newRow("zip bomb") << fileReply(zipBomb("xl/workbook.xml", qint64(300) << 20));
    QTest::newRow("not a workbook") << fileReply("%PDF-1.4 nothing here");
    // An empty filecontent, for an attachment with no stored file.
    QTest::newRow("no stored file") << QByteArray("{\"result\":[{\"filecontent\":\"\"}]}");
    QTest::newRow("broken reply") << QByteArray("{\"result\":[");
}

// Whatever the reply, the viewer still finishes loading, shows no sheet, keeps the details from
// rows_ and stays enabled.
void TestAttachmentsSheetViewer::unreadableFilesLeaveItEmpty()
{
    QFETCH(QByteArray, reply);
    server_.answerAll(reply);
    TFrm_Clt_PicFileExcel viewer(rows_);
    QVERIFY(view(viewer));
    QCOMPARE(viewer.dxSpreadSheet1->count(), 0);
    QVERIFY(detailsOf(viewer).contains(QStringLiteral("价格表.xlsx")));
    QVERIFY(viewer.isEnabled());
}

QTEST_MAIN(TestAttachmentsSheetViewer)
#include "tst_attachments_sheet_viewer.moc"
