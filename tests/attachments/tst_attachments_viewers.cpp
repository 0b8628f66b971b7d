// The viewers of attachments on files that a capturing server hands out, beside the
// attachment's details. The spreadsheet: its sheets and cells, numbers aligned right, a grid
// that costs what its cells hold. The document viewer keeps a document's formatting and shows
// the beginning of a long one. A file that a viewer cannot show says why in the pane (a zip
// bomb, shared strings past the limit, a truncated file, a PDF named .xlsx, an RTF nested too
// deep, a picture too large for Qt's reader), and so does a file that did not come (missing on
// the server, refused, no answer). A PDF of 100 000 pages leaves the UI thread free.

#include "CaptureServer.h"
#include "Clt_PicFile2.h"
#include "Clt_PicFileDoc.h"
#include "Clt_PicFileExcel.h"
#include "Clt_PicFilePDF.h"
#include "JsonReply.h"
#include "MediaPlugins.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PictureView.h"
#include "SheetView.h"
#include "TestImages.h"
#include "TestZip.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

#include <xlsxwriter.h>

namespace {

// The bound of a viewer's load: files at the size limits take seconds to refuse on a busy machine.
constexpr int LoadWait = 60000;

QByteArray xlsxBytes(const QString &path)
{
    // Writes a real workbook to path with libxlsxwriter, then reads the finished file back; an
    // unopenable file gives an empty array, which the viewer then receives as the file's bytes.
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *first = workbook_add_worksheet(book, "价格");
    worksheet_write_string(first, 0, 0, "编号", nullptr);
    worksheet_write_number(first, 1, 0, 3, nullptr);
    // Row 1 and column 27, counted from zero, are cell AB2 (A is 0, Z is 25, AA is 26, AB is 27),
    // so the text names its own place and the tests can check both the cell and the column header
    // "AB".
    worksheet_write_string(first, 1, 27, "AB2", nullptr);
    // A sheet without any cell, so the tests see that an empty sheet still gets its own tab.
    workbook_add_worksheet(book, "空表");
    // The file on disk is complete only once the workbook is closed, so the read below must come
    // after this call.
    workbook_close(book);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sheets whose cells lie far apart: 30 sheets whose only cell is ALL9900, and one holding A1
// and XFD1048576 (so that the sheet declares A1:XFD1048576).
QByteArray farCellsBytes(const QString &path)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    for (int i = 0; i < 30; ++i)
        worksheet_write_number(workbook_add_worksheet(book, nullptr), 9899, 999, 7, nullptr);
    lxw_worksheet *corners = workbook_add_worksheet(book, "两角");
    worksheet_write_string(corners, 0, 0, "左上", nullptr);
    // Zero-based row 1048575 and column 16383 are the last cell a sheet can hold, XFD1048576.
    worksheet_write_number(corners, 1048575, 16383, 2, nullptr);
    workbook_close(book);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A workbook whose shared strings unpack to size bytes.
QByteArray sharedStringsBomb(qint64 size)
{
    // The workbook lists no sheets, but its relationships point at sharedStrings.xml, so the only
    // large part the reader reaches is the shared strings, and the note must name that part.
    return TestZip({{"xl/workbook.xml",
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>"},
                  {"xl/_rels/workbook.xml.rels",
                   "<Relationships><Relationship Id=\"rId1\" Target=\"sharedStrings.xml\" Type=\"http://schemas."
                   "openxmlformats.org/officeDocument/2006/relationships/sharedStrings\"/></Relationships>"},
                  {"xl/sharedStrings.xml", {}, size}});
}

// A PDF of that many A4 pages, made by hand in a moment: page 1 holds a black rectangle from
// 100 pt to 500 pt across and 100 pt to 700 pt up, the others are blank.
QByteArray manyPagesPdf(int pages)
{
    // Objects are numbered in the order they are added: 1 the catalog, 2 the page tree, 3 the
    // content stream, 4 the first page, then one object per further page.
    QByteArray out = "%PDF-1.4\n";
    QList<qint64> offsets;
    // Each object's byte offset is recorded before its text is appended; the xref table below
    // needs exactly these offsets.
    const auto object = [&](const QByteArray &body) {
        offsets << out.size();
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Must match the numbering: three objects come before the first page, so the page tree's kids
    // are objects 4 to 4 + pages − 1.
    constexpr int FirstPage = 4;
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(FirstPage + i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /MediaBox [0 0 595 842] /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    // Black fill ("0 0 0 rg"), then a rectangle at x 100, y 100, 400 wide and 600 high, filled: it
    // spans 100 to 500 pt across and 100 to 700 pt up on the 595 × 842 A4 page.
    const QByteArray content = "0 0 0 rg 100 100 400 600 re f";
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // Only page 1 carries the content stream; the rest have no /Contents and stay blank.
    object("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
    for (int i = 1; i < pages; ++i)
        object("<< /Type /Page /Parent 2 0 R >>");
    const qint64 table = out.size();
    // The table covers object 0 plus every added object, so one page gives "0 5": the free entry 0
    // with generation 65535, then four in-use entries.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : std::as_const(offsets))
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref holds the byte offset where "xref" begins, recorded before the table was written.
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
         + QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

QByteArray fileReply(const QByteArray &bytes)
{
    // The reply to any request: the bytes as base64 in filecontent, with no msg field; tests pass
    // it to answerAll so every request gets the same answer.
    return "{\"result\":[{\"filecontent\":\"" + bytes.toBase64() + "\"}]}";
}

}  // namespace

class TestAttachmentsViewers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void columnLetters();
    void showsEverySheet();
    void shownLines_data();
    void shownLines();
    void gridCostsWhatItsCellsHold();
    void unreadableFilesSayWhy_data();
    void unreadableFilesSayWhy();

    void documentViewerKeepsTheFormatting_data();
    void documentViewerKeepsTheFormatting();
    void documentViewerSaysWhy_data();
    void documentViewerSaysWhy();
    void truncatedPdfSaysWhy();
    void aPdfOfManyPagesLeavesTheUiThreadFree();
    void unansweredFetchSaysWhy();
    void pictureViewerSaysWhy_data();
    void pictureViewerSaysWhy();

private:
    // The viewer of the first row of rows_, that row of fileType, shown until its fetch ended.
    bool view(AttachmentFileViewer &viewer, const QString &fileType = QStringLiteral(".xlsx"));

    // Shared by all tests; each one sets its answers with answerAll or setResponder before it
    // opens a viewer.
    CaptureServer server_;
    // Holds the workbooks that libxlsxwriter writes before they are read back as bytes.
    QTemporaryDir dir_;
    // Two attachment rows with picfileid 4 and 9 that differ only in id and code; view edits the
    // first.
    MemTable rows_;
};

void TestAttachmentsViewers::initTestCase()
{
    QVERIFY(server_.isListening());
    QVERIFY(dir_.isValid());
    // Every viewer in this suite fetches from the capturing server through this base, except in
    // unansweredFetchSaysWhy, which points it at a closed port for a while.
    BaseUrl = server_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    for (const char *name : {"picfileid", "showflag", "referbilltype"})
        rows_.addField(FieldDef{QString::fromLatin1(name), FieldType::Int32});
    for (const char *name : {"by_refercode", "by_refername", "username", "remark", "filesize", "filetype", "filename"})
        rows_.addField(FieldDef{QString::fromLatin1(name), FieldType::WideString});
    rows_.open();
    // Each row is filled between append and post; the details pane of showsEverySheet is built
    // from these values.
    for (int id : {4, 9}) {
        rows_.append();
        rows_.setFieldValue(u"picfileid", id);
        rows_.setFieldValue(u"by_refercode", QStringLiteral("YP%1").arg(id));
        rows_.setFieldValue(u"by_refername", QStringLiteral("样品"));
        rows_.setFieldValue(u"username", QStringLiteral("价格表.xlsx"));
        rows_.setFieldValue(u"remark", QStringLiteral("第二版"));
        rows_.setFieldValue(u"filesize", QStringLiteral("6K"));
        rows_.setFieldValue(u"filetype", QStringLiteral(".xlsx"));
        rows_.setFieldValue(u"filename", QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}.xlsx"));
        rows_.setFieldValue(u"showflag", 1);
        rows_.post();
    }
}

void TestAttachmentsViewers::columnLetters()
{
    // Zero-based indexes in bijective base 26: 25 is Z, 26 starts two letters, 701 = 26 + 26 × 26
    // − 1 is ZZ, and 702 starts three letters.
    QCOMPARE(ColumnLetters(0), QStringLiteral("A"));
    QCOMPARE(ColumnLetters(25), QStringLiteral("Z"));
    QCOMPARE(ColumnLetters(26), QStringLiteral("AA"));
    QCOMPARE(ColumnLetters(701), QStringLiteral("ZZ"));
    QCOMPARE(ColumnLetters(702), QStringLiteral("AAA"));
}

bool TestAttachmentsViewers::view(AttachmentFileViewer &viewer, const QString &fileType)
{
    // The viewer reads the current row, so the first row (picfileid 4) is selected and its file
    // type set between edit and post.
    rows_.first();
    rows_.edit();
    rows_.setFieldValue(u"filetype", fileType);
    rows_.post();
    viewer.FileUid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}.xlsx");
    // The same id as the first row, so the viewer finds that row's details.
    viewer.PicFileId = 4;
    // The spy exists before show, so a ViewerLoaded sent while the viewer opens is not missed;
    // false means none came within LoadWait.
    QSignalSpy loaded(&viewer, &AttachmentFileViewer::ViewerLoaded);
    viewer.show();
    return loaded.wait(LoadWait);
}

QString detailsOf(const QDialog &viewer)
{
    const QTextEdit *details = viewer.findChild<QTextEdit *>(QStringLiteral("RichEdit1"));
    // A missing details pane yields a marker text, so comparisons fail instead of dereferencing
    // null.
    return details ? details->toPlainText() : QStringLiteral("<no details>");
}

void TestAttachmentsViewers::showsEverySheet()
{
    server_.answerAll(fileReply(xlsxBytes(dir_.filePath("book.xlsx"))));
    TFrm_Clt_PicFileExcel viewer(rows_);
    QVERIFY(view(viewer));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("浏览Excel文件"));
    // The viewer leaves the row it was opened on as the current one.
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
    // numbers to the right, texts to the left, as a spreadsheet aligns them
    QVERIFY(cells->index(1, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(cells->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    QVERIFY(cells->index(1, 27).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    QCOMPARE(cells->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    // Only rows 1 and 2 hold cells, yet the sheet shows 100 rows of grid, and a blank cell can be
    // edited.
    QCOMPARE(cells->rowCount(), 100);   // a grid beyond the last cell, as a spreadsheet shows
    QVERIFY(cells->flags(cells->index(5, 5)) & Qt::ItemIsEditable);
    QCOMPARE(detailsOf(viewer),
             QStringLiteral("编号：\nYP4\n\n名称：\n样品\n\n文件名称：\n价格表.xlsx\n\n备注：\n第二版\n\n文件大小：\n6K"));
    const std::vector<CapturedRequest> sent = server_.requests();
    // The file request carries fileflag 1.
    QVERIFY(!sent.empty() && sent.back().body.contains("\"fileflag\":\"1\""));

    // 刷新 empties the sheets first, then loads them again.
    server_.answerAll(fileReply(xlsxBytes(dir_.filePath("book.xlsx"))));
    QSignalSpy loaded(&viewer, &AttachmentFileViewer::ViewerLoaded);
    viewer.ReloadViewer();
    // The sheets are emptied at once inside ReloadViewer, before the new answer arrives.
    QCOMPARE(viewer.dxSpreadSheet1->count(), 0);
    QVERIFY(loaded.wait(LoadWait));
    QCOMPARE(viewer.dxSpreadSheet1->count(), 2);
    viewer.close();
    // Closing the viewer also drops its sheets.
    QCOMPARE(viewer.dxSpreadSheet1->count(), 0);
}

void TestAttachmentsViewers::shownLines_data()
{
    QTest::addColumn<std::vector<int>>("held");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<std::vector<int>>("shown");
    auto range = [](int from, int to) {
        std::vector<int> lines;
        for (int line = from; line <= to; ++line)
            lines.push_back(line);
        return lines;
    };
    QTest::newRow("nothing held: the first screen") << std::vector<int>{} << 5 << range(0, 4);
    QTest::newRow("a few empty lines between stay") << std::vector<int>{2, 50} << 5 << range(0, 50);
    QTest::newRow("a long empty stretch goes") << std::vector<int>{0, 500} << 5 << std::vector<int>{0, 500, 501, 502, 503};
    QTest::newRow("far from the start") << std::vector<int>{899} << 3 << range(899, 901);
    QTest::newRow("at the sheet's end") << std::vector<int>{999} << 3 << std::vector<int>{999};
}

void TestAttachmentsViewers::shownLines()
{
    QFETCH(std::vector<int>, held);
    QFETCH(int, minimum);
    QFETCH(std::vector<int>, shown);
    QCOMPARE(ShownLines(held, minimum, 999), shown);
}

// Cells far apart take no room for the places between them: the grid's rows and columns follow
// the cells, each with its own number or letters, and typing into a cell shows the text.
void TestAttachmentsViewers::gridCostsWhatItsCellsHold()
{
    // The file is read without a viewer; an empty failure means the workbook was understood.
    const SpreadSheetContent content = ReadSpreadSheetContent(farCellsBytes(dir_.filePath("far.xlsx")));
    QCOMPARE(content.failure, QString());
    QTabWidget sheets;
    LoadSpreadSheetContent(sheets, content.sheets);
    QCOMPARE(sheets.count(), 31);
    for (int i = 0; i < 30; ++i) {
        const QAbstractItemModel *cells = qobject_cast<QTableView *>(sheets.widget(i))->model();
        // A cell at row 9900 of column ALL still gives a 100 × 26 grid whose first row and column
        // are that cell's own, named by the headers.
        QCOMPARE(cells->rowCount(), 100);
        QCOMPARE(cells->columnCount(), 26);
        QCOMPARE(cells->index(0, 0).data().toString(), QStringLiteral("7"));
        QCOMPARE(cells->headerData(0, Qt::Vertical).toString(), QStringLiteral("9900"));
        QCOMPARE(cells->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ALL"));
    }
    QAbstractItemModel *corners = qobject_cast<QTableView *>(sheets.widget(30))->model();
    QCOMPARE(sheets.tabText(30), QStringLiteral("两角"));
    // Only the two rows and two columns that hold cells exist, though the sheet declares
    // A1:XFD1048576.
    QCOMPARE(corners->rowCount(), 2);      // rows 1 and 1048576
    QCOMPARE(corners->columnCount(), 2);   // columns A and XFD
    const int last = corners->rowCount() - 1, right = corners->columnCount() - 1;
    QCOMPARE(corners->index(0, 0).data().toString(), QStringLiteral("左上"));
    QCOMPARE(corners->index(last, right).data().toString(), QStringLiteral("2"));
    QCOMPARE(corners->headerData(last, Qt::Vertical).toString(), QStringLiteral("1048576"));
    QCOMPARE(corners->headerData(right, Qt::Horizontal).toString(), QStringLiteral("XFD"));
    // Typing into the empty place A1's row shares with column XFD must show the text and leave the
    // far corner's 2 untouched.
    QVERIFY(corners->setData(corners->index(0, right), QStringLiteral("新"), Qt::EditRole));
    QCOMPARE(corners->index(0, right).data().toString(), QStringLiteral("新"));
    QCOMPARE(corners->index(last, right).data().toString(), QStringLiteral("2"));
}

void TestAttachmentsViewers::unreadableFilesSayWhy_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("note");
    const QByteArray book = xlsxBytes(dir_.filePath("cut.xlsx"));
    // Cutting the last 200 bytes takes off the end of the zip, where its directory of entries
    // lies.
    QTest::newRow("truncated") << fileReply(book.left(book.size() - 200))
                               << QStringLiteral("文件不是Excel工作簿：不是完整的压缩文件");
    // 110 << 20 is 110 MiB (115 343 360 bytes), past the 100 MB limit named in the note.
    QTest::newRow("zip bomb") << fileReply(TestZip({{"xl/workbook.xml", {}, qint64(110) << 20}}))
                              << QStringLiteral("文件过大：xl/workbook.xml解压后超过100 MB");
    QTest::newRow("shared strings past the limit") << fileReply(sharedStringsBomb(qint64(110) << 20))
                                                   << QStringLiteral("文件过大：xl/sharedStrings.xml解压后超过100 MB");
    QTest::newRow("a PDF named .xlsx") << fileReply("%PDF-1.4 nothing here") << QStringLiteral("文件不是Excel工作簿");
    // An empty filecontent means the server has no such file; a non-empty msg is quoted as the
    // reason for a refused read.
    QTest::newRow("no stored file") << QByteArray("{\"result\":[{\"msg\":\"\",\"filecontent\":\"\"}]}")
                                    << QStringLiteral("服务器上没有该文件");
    QTest::newRow("a refused read") << QByteArray("{\"result\":[{\"msg\":\"登录已失效，请重新登录！\"}]}")
                                    << QStringLiteral("服务器拒绝读取文件：登录已失效，请重新登录！");
    // Cut-off JSON, which cannot be parsed at all.
    QTest::newRow("broken reply") << QByteArray("{\"result\":[") << QStringLiteral("无法读取文件：服务器的答复无法识别");
}

void TestAttachmentsViewers::unreadableFilesSayWhy()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, note);
    server_.answerAll(reply);
    TFrm_Clt_PicFileExcel viewer(rows_);
    QVERIFY(view(viewer));
    // Whatever the reason, no sheet is shown, the note and its label agree, the details still show
    // and the window stays usable.
    QCOMPARE(viewer.dxSpreadSheet1->count(), 0);
    QCOMPARE(viewer.ViewerNote(), note);
    QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("ViewerNote"))->isVisible(), !note.isEmpty());
    QVERIFY(detailsOf(viewer).contains(QStringLiteral("价格表.xlsx")));
    QVERIFY(viewer.isEnabled());
    viewer.close();
    QVERIFY(!viewer.isVisible());
}

// The file's bytes as a document attachment: bold stays bold, plain stays plain.
void TestAttachmentsViewers::documentViewerKeepsTheFormatting_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileType");
    QTest::newRow("RTF") << QByteArray("{\\rtf1 {\\b Bold} plain}") << ".rtf";
    // Bold sits in one run, and " plain" keeps its leading space through xml:space; the upper-case
    // type ".DOCX" must still select the DOCX reader.
    QTest::newRow("DOCX") << TestZip({{"word/document.xml",
                                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                     "<w:body><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r>"
                                     "<w:r><w:t xml:space=\"preserve\"> plain</w:t></w:r></w:p></w:body></w:document>"}})
                          << ".DOCX";
}

void TestAttachmentsViewers::documentViewerKeepsTheFormatting()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileType);
    server_.answerAll(fileReply(bytes));
    TFrm_Clt_PicFileDoc viewer(rows_);
    QVERIFY(view(viewer, fileType));
    const QTextDocument *document = viewer.dxRichEditControl1->document();
    QCOMPARE(document->toPlainText(), QStringLiteral("Bold plain"));
    // QTextCursor needs a non-const document; the cursor only reads formats here.
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    // A cursor's charFormat is the format of the character before its position: position 1 follows
    // "B" of "Bold", position 7 follows the "l" of " plain".
    cursor.setPosition(1);
    QVERIFY(cursor.charFormat().fontWeight() >= QFont::Bold);
    cursor.setPosition(7);
    QVERIFY(cursor.charFormat().fontWeight() < QFont::Bold);
    QCOMPARE(viewer.ViewerNote(), QString());
    QVERIFY(!viewer.findChild<QLabel *>(QStringLiteral("ViewerNote"))->isVisible());
}

void TestAttachmentsViewers::documentViewerSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("shown");
    // 250 000 characters against a 200 000-character limit: the viewer shows the start and says
    // so.
    QTest::newRow("a long text") << QByteArray(250000, 'x') << ".txt"
                                 << QStringLiteral("文件内容过长，仅显示前200000个字符。") << 200000;
    // 65 << 20 is 65 MiB, past the 64 MB limit for a document part; 600 nested groups are past the
    // 512 the RTF reader allows.
    QTest::newRow("a DOCX unpacking past the limit") << TestZip({{"word/document.xml", {}, qint64(65) << 20}}) << ".docx"
                                                     << QStringLiteral("文件过大：word/document.xml解压后超过64 MB") << 0;
    QTest::newRow("an RTF nested too deep") << "{\\rtf1 " + QByteArray(600, '{') + "x" + QByteArray(600, '}') + "}"
                                            << ".rtf" << QStringLiteral("文件内容已损坏：RTF分组嵌套超过512层") << 0;
}

void TestAttachmentsViewers::documentViewerSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileType);
    QFETCH(QString, note);
    QFETCH(int, shown);
    server_.answerAll(fileReply(bytes));
    TFrm_Clt_PicFileDoc viewer(rows_);
    QVERIFY(view(viewer, fileType));
    QCOMPARE(viewer.ViewerNote(), note);
    QVERIFY(viewer.findChild<QLabel *>(QStringLiteral("ViewerNote"))->isVisible());
    // characterCount includes the document's closing paragraph separator, hence the minus one; a
    // refused file shows nothing.
    QCOMPARE(viewer.dxRichEditControl1->document()->characterCount() - 1, shown);
    QVERIFY(viewer.isEnabled());
    // 刷新 takes the note away until the file has been read again
    QSignalSpy loaded(&viewer, &AttachmentFileViewer::ViewerLoaded);
    viewer.ReloadViewer();
    // The note is cleared as soon as the reload begins and comes back once the same file has been
    // read again.
    QCOMPARE(viewer.ViewerNote(), QString());
    QVERIFY(loaded.wait(LoadWait));
    QCOMPARE(viewer.ViewerNote(), note);
    viewer.close();
    QVERIFY(!viewer.isVisible());
}

void TestAttachmentsViewers::truncatedPdfSaysWhy()
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        QPainter painter(&writer);
        painter.drawText(200, 200, QStringLiteral("Contract"));
    }
    // Only the first third of the PDF is sent.
    server_.answerAll(fileReply(pdf.data().left(pdf.data().size() / 3)));
    TFrm_Clt_PicFilePDF viewer(rows_);
    // The pane exists before any file has loaded.
    QVERIFY(viewer.Pane());
    QVERIFY(view(viewer, QStringLiteral(".pdf")));
    QCOMPARE(viewer.ViewerNote(), QStringLiteral("文件内容已损坏或不是PDF文件"));
    QCOMPARE(viewer.Pane()->PageCount(), 0);
    QVERIFY(viewer.isEnabled());
}

// The PDF's pages are laid out at once and page 1 is rendered soon after, while a 10 ms timer on
// the UI thread keeps ticking: a one-page PDF shown first has loaded the plugin and the fonts.
void TestAttachmentsViewers::aPdfOfManyPagesLeavesTheUiThreadFree()
{
    server_.answerAll(fileReply(manyPagesPdf(1)));
    {
        TFrm_Clt_PicFilePDF warm(rows_);
        QVERIFY(warm.Pane());
        QVERIFY(view(warm, QStringLiteral(".pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(!warm.Pane()->PageImage(0).isNull(), 10000);
    }
    server_.answerAll(fileReply(manyPagesPdf(100000)));
    TFrm_Clt_PicFilePDF viewer(rows_);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // restart returns the time since the previous tick, so longestGap is the longest the UI thread
    // went without running this 10 ms timer.
    connect(&ticker, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();
    QVERIFY(view(viewer, QStringLiteral(".pdf")));
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.Pane()->PageImage(0).isNull(), 20000);
    ticker.stop();
    // Twenty ticks' worth of stillness is the limit; the message gives the measured gap.
    QVERIFY2(longestGap < 200, qPrintable(QStringLiteral("the UI thread stood still for %1 ms").arg(longestGap)));
    QCOMPARE(viewer.ViewerNote(), QString());
    QCOMPARE(viewer.Pane()->PageCount(), 100000);
    QCOMPARE(viewer.Pane()->ZoomFactor(), 1.0);
    const QImage page = viewer.Pane()->PageImage(0);
    const QSize size = page.size();
    // The page centre, about 297 by 421 pt, lies inside the rectangle from 100 to 500 across and
    // 100 to 700 up, so it is black; the corner at 2, 2 is outside it, so it stays white.
    QCOMPARE(QColor(page.pixel(size.width() / 2, size.height() / 2)), QColor(Qt::black));
    QCOMPARE(QColor(page.pixel(2, 2)), QColor(Qt::white));
    // A page far out of view has no image, so the 100 000 pages were laid out without being drawn.
    QVERIFY(viewer.Pane()->PageImage(99999).isNull());   // far out of view: never rendered
    viewer.close();
    QCOMPARE(viewer.Pane()->PageCount(), 0);
}

void TestAttachmentsViewers::unansweredFetchSaysWhy()
{
    // The base is restored before any check, because a failed QVERIFY returns at once and would
    // leave later tests on the closed port.
    const QString server = BaseUrl;
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(CaptureServer::closedPort());
    TFrm_Clt_PicFileDoc viewer(rows_);
    const bool loaded = view(viewer, QStringLiteral(".txt"));
    BaseUrl = server;
    QVERIFY(loaded);
    QCOMPARE(viewer.ViewerNote(), QStringLiteral("无法读取文件：服务器拒绝连接（服务器未启动或端口不对）"));
    QVERIFY(viewer.findChild<QLabel *>(QStringLiteral("ViewerNote"))->isVisible());
    QCOMPARE(viewer.dxRichEditControl1->toPlainText(), QString());
    QVERIFY(detailsOf(viewer).contains(QStringLiteral("价格表.xlsx")));
    QVERIFY(viewer.isEnabled());
}

// The picture viewer fetches in six slices; a picture it cannot show or did not get says why
// above the view.
void TestAttachmentsViewers::pictureViewerSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    // A PGM header declaring 30000 × 30000 pixels, followed by only 64 bytes: the note quotes the
    // size from the header.
    QTest::newRow("too large for Qt's reader") << QByteArray("P5\n30000 30000\n255\n") + QByteArray(64, '\x7f')
                                               << QStringLiteral("图片过大：30000×30000像素，无法显示");
    QTest::newRow("no picture") << QByteArray("%PDF-1.4 nothing here") << QStringLiteral("文件不是可以显示的图片");
    QTest::newRow("a picture") << FilledPngBytes(40, 30) << QString();
    // Empty bytes make the size query report a filesize of 0, which means no stored file.
    QTest::newRow("no stored file") << QByteArray() << QStringLiteral("服务器上没有该文件");
}

void TestAttachmentsViewers::pictureViewerSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    const QByteArray text = bytes.toBase64();
    // The size query gets the base64 text's length; each slice gets the characters from startpos
    // up to endpos, and a body that is not JSON counts as the empty range 0 to 0.
    server_.setResponder([text](const CapturedRequest &request) -> std::optional<QByteArray> {
        const std::optional<JsonFields> body = readJsonObject(request.body);
        if (body && body->text(u"getflag") == QStringLiteral("0"))
            return CaptureServer::httpResponse(
                200, "{\"result\":[{\"msg\":\"\",\"filesize\":\"" + QByteArray::number(text.size()) + "\"}]}");
        const qint64 start = body ? body->text(u"startpos").value_or(QString()).toLongLong() : 0;
        const qint64 end = body ? body->text(u"endpos").value_or(QString()).toLongLong() : 0;
        return CaptureServer::httpResponse(
            200, "{\"result\":[{\"msg\":\"\",\"filecontent\":\"" + text.mid(start, end - start) + "\"}]}");
    });
    TFrm_Clt_PicFile2 viewer(rows_);
    viewer.PicFileId = 4;
    // The spy exists before show, so a DownloadFinished sent while the viewer opens is not missed.
    QSignalSpy finished(&viewer, &TFrm_Clt_PicFile2::DownloadFinished);
    viewer.show();
    QVERIFY(finished.wait(LoadWait));
    QCOMPARE(viewer.ViewerNote(), note);
    QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("ViewerNote"))->isVisible(), !note.isEmpty());
    // A picture is shown exactly when there is no note.
    QCOMPARE(viewer.ImageEnView1()->Picture().isNull(), !note.isEmpty());
    QVERIFY(viewer.isEnabled());
}

QTEST_MAIN(TestAttachmentsViewers)
#include "tst_attachments_viewers.moc"
