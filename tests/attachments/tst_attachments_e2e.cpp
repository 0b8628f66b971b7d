// The attachment windows against "appserver --demo": three files uploaded through the editor
// (one confidential), browsed by two operators, a picture and documents viewed, a delete with
// a refused one among them, a download cancelled by closing its viewer, and an upload that the
// stopped server does not answer in time.

#include "AttachmentRequests.h"
#include "CaptureServer.h"
#include "DataSetStream.h"
#include "AttachmentTiles.h"
#include "Clt_PicFile1.h"
#include "Clt_PicFile2.h"
#include "Clt_PicFile3.h"
#include "Clt_PicFile5.h"
#include "Clt_PicFileDoc.h"
#include "FakeCameraSource.h"
#include "Clt_PicFilePDF.h"
#include "HttpClient.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MediaPlugins.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PictureView.h"
#include "Requests.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "TestWrites.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

namespace {

// Drives the attachment editor, browser, viewers and camera window against a demo server that
// initTestCase starts and logs into. One case instead runs the browser against a local capture
// server. The cases share state and rely on QtTest running slots in declaration order: the upload
// case stores the renamed picture, the remarked text and the confidential contract, and the
// browsing, viewer and delete cases look these up by user name through tileOf. ModalDriver answers
// each expected message box and collects its text in a list that the case compares. The timeout
// cases pause the server and shorten HttpClient's standard response timeout around the one call
// that must go unanswered.
constexpr int GoodsId = 5;

// One camera with two formats.
const QList<CameraDevice> OneCamera = {
    {QStringLiteral("测试摄像头"), QStringLiteral("/dev/video0"), {QSize(640, 480), QSize(320, 240)}}};

// The upload editor of the sample's new attachments, shown, with the files added to it.
void AddNewAttachments(TFrm_Clt_PicFile3 &editor, const QStringList &paths)
{
    // Bill type 0 with GoodsId as both master and detail ties the uploads to the same record that
    // openBrowser shows. This is why tiles found later by user name are the files added here.
    editor.ReferBillType = 0;
    editor.ReferMasterId = GoodsId;
    editor.ReferDetailId = GoodsId;
    editor.RowCondition = QStringLiteral("picfileid<0");
    editor.show();
    // The spy is made before AddAttachmentFiles, so a finish signalled during the call is still
    // caught. QVERIFY in this void helper only returns from the helper, which is why every caller
    // checks QTest::currentTestFailed afterwards.
    QSignalSpy added(&editor, &TFrm_Clt_PicFile3::AddingFinished);
    editor.AddAttachmentFiles(paths);
    QVERIFY(added.wait(10000));
}

}  // namespace

class TestAttachmentsE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadThreeFilesOneConfidential();
    void emptyFileIsMarkedFailed();
    void unreadableFileStopsTheUpload();
    void browsingHidesConfidentialFromOperatorsWithoutTheRight();
    void browserWithoutTheRightSaysSo();
    void thumbnailsAreAskedForPicturesOnly();
    void pictureViewerJoinsTheSlices();
    void documentAndPdfViewersShowTheirFiles();
    void deleteReportsEachRefusedTile();
    void pictureWithoutThumbnailHasATile();
    void closingCancelsTheDownload();
    void cameraPicturesBecomeRows();
    void noCameraSaysSoAndTheToggleComesBackUp();
    void unansweredUploadSavedAgainIsStoredOnce();
    void deleteAgainstAStoppedServerHoldsBackTheRest();
    void cleanupTestCase();

private:
    bool openBrowser(TFrm_Clt_PicFile1 &browser, const DemoOperator &op);
    int tileOf(TFrm_Clt_PicFile1 &browser, const QString &userName);

    // The demo server started once in initTestCase. Its pause and resume make it stop answering in
    // the two timeout cases.
    DemoServer server_;
    LoggedInClient client_;
    // The folder for every file the cases upload. It is made with the fixture and kept for the
    // whole run.
    QTemporaryDir files_;
    // Queues answers for the modal windows that come next, and records their texts into the list
    // each case passes. The last delete case checks that nothing is left pending.
    ModalDriver driver_;
    // A 1200x900 picture, dark green with a yellow 600x450 top-left corner. The viewer case reads
    // its size and pixel colours to tell whether the picture arrived unscaled and how it was
    // turned.
    QImage picture_;
};

void TestAttachmentsE2e::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    // A failure in initTestCase skips every case, and all of them need this server and session.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(client_.startWith(server_.port(), DemoAdministrator), qPrintable(client_.error()));
    // The file-type icons beside the program, as the build lays them out.
    const QDir icons(QStringLiteral(TEST_BINARY_DIR "/bin/Filetype"));
    // The file-type icons are copied under ExeDir. The filter includes QDir::Hidden because
    // .new.png starts with a dot, and the check after the loop makes sure that one was copied.
    QVERIFY(QDir(ExeDir).mkpath(QStringLiteral("Filetype")));
    for (const QString &name : icons.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(icons.filePath(name), ExeDir + QStringLiteral("/Filetype/") + name));
    QVERIFY(QFile::exists(ExeDir + QStringLiteral("/Filetype/.new.png")));
    picture_ = QImage(1200, 900, QImage::Format_RGB32);
    picture_.fill(Qt::darkGreen);
    QPainter(&picture_).fillRect(0, 0, 600, 450, Qt::yellow);
    // These are the three uploaded files: the picture as PNG, a two-line UTF-8 text the document
    // viewer compares verbatim, and a one-page PDF whose page count the PDF viewer case checks.
    QVERIFY(picture_.save(files_.filePath(QStringLiteral("正面.png")), "PNG"));
    QFile text(files_.filePath(QStringLiteral("说明.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QStringLiteral("样品的说明文字\n第二行").toUtf8());
    text.close();
    QPdfWriter pdf(files_.filePath(QStringLiteral("合同.pdf")));
    QPainter painter(&pdf);
    painter.drawText(200, 200, QStringLiteral("Contract"));
    // Ending the painter finishes the PDF file before anything reads it.
    painter.end();
}

// Logs in as op, points the browser at the sample record and waits up to 20 s for BrowserLoaded.
// It returns false on a failed login or a timeout, so callers wrap it in QVERIFY.
bool TestAttachmentsE2e::openBrowser(TFrm_Clt_PicFile1 &browser, const DemoOperator &op)
{
    if (!client_.logIn(op))
        return false;
    browser.ReferBillType = 0;
    browser.ReferMasterId = GoodsId;
    browser.ReferDetailId = GoodsId;
    // The spy is set before show() so that a load finished during show is not missed.
    QSignalSpy loaded(&browser, &TFrm_Clt_PicFile1::BrowserLoaded);
    browser.show();
    return loaded.wait(20000);
}

// Returns the index of the first tile whose user name equals userName, or -1. If names repeat, the
// lowest index wins.
int TestAttachmentsE2e::tileOf(TFrm_Clt_PicFile1 &browser, const QString &userName)
{
    for (int i = 0; i < browser.Tiles()->TileCount(); ++i)
        if (browser.Tiles()->Tile(i).userName == userName)
            return i;
    return -1;
}

void TestAttachmentsE2e::uploadThreeFilesOneConfidential()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    TFrm_Clt_PicFile3 editor;
    AddNewAttachments(editor, {files_.filePath(QStringLiteral("正面.png")), files_.filePath(QStringLiteral("说明.txt")),
                               files_.filePath(QStringLiteral("合同.pdf"))});
    // Stops here if adding timed out, since the rows checked below would not exist.
    if (QTest::currentTestFailed())
        return;
    // Only the picture is marked to show (showFlag 1); the text row gets 0.
    QCOMPARE(editor.Rows().size(), 3);
    QCOMPARE(editor.Rows()[0].fields.showFlag, 1);
    QCOMPARE(editor.Rows()[1].fields.showFlag, 0);
    // Column 7 is the confidential box and column 3 the remark. Setting the cells must reach the
    // rows' fields, as the check on row 2 proves.
    editor.Grid()->item(2, 7)->setCheckState(Qt::Checked);   // 保密
    editor.Grid()->item(1, 3)->setText(QStringLiteral("客户's 要求"));
    QVERIFY(editor.Rows()[2].fields.confidential);
    QSignalSpy sent(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    // BitBtn4Click starts the save. Each row ends with upStatus 1 for sent, 2 for failed, and
    // stays 0 while still pending.
    editor.BitBtn4Click();
    QVERIFY(sent.wait(20000));
    for (const EditorRow &row : editor.Rows())
        QCOMPARE(row.upStatus, 1);
    QVERIFY(editor.Saved);

    // A sent row edited again is sent again, as an edit.
    editor.Grid()->item(0, 2)->setText(QStringLiteral("正面（改）.png"));
    QCOMPARE(editor.Rows()[0].upStatus, 0);
    QSignalSpy again(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    editor.BitBtn4Click();
    QVERIFY(again.wait(20000));
    QCOMPARE(editor.Rows()[0].upStatus, 1);
}

// A 0-byte file picked with another is not sent: its row fails with the reason, told once the
// save has ended, and the other goes.
void TestAttachmentsE2e::emptyFileIsMarkedFailed()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    const QString empty = files_.filePath(QStringLiteral("空白.txt"));
    const QString other = files_.filePath(QStringLiteral("附注.txt"));
    // An empty QByteArray leaves 空白.txt at 0 bytes, while the other file gets four bytes.
    for (const auto &[path, text] : {std::pair(empty, QByteArray()), std::pair(other, QByteArray("note"))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    TFrm_Clt_PicFile3 editor;
    AddNewAttachments(editor, {empty, other});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(editor.Rows().size(), 2);
    QStringList seen;
    // The failure box is answered with 确定 and its text collected. The single-entry comparison then
    // shows the box came once, after the save.
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    QSignalSpy sent(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    editor.BitBtn4Click();
    QVERIFY(sent.wait(20000));
    // The heading and a "name：reason" line are joined by CRLF, and the same reason is kept on the
    // failed row.
    QCOMPARE(seen, QStringList{QStringLiteral("上传失败！\r\n空白.txt：文件为空，未上传！")});
    QCOMPARE(editor.Rows()[0].upStatus, 2);
    QCOMPARE(editor.Rows()[0].reason, QStringLiteral("文件为空，未上传！"));
    QCOMPARE(editor.Rows()[1].upStatus, 1);
}

// The second of three files turns into a folder after it was added: the first goes, the upload
// stops there and says so, and the two left stay pending, so that a save once the file is back
// sends them.
void TestAttachmentsE2e::unreadableFileStopsTheUpload()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    QStringList paths;
    // Each file holds its own name, so none of them is empty.
    for (const QString name : {QStringLiteral("先传.txt"), QStringLiteral("变成目录.txt"), QStringLiteral("后传.txt")}) {
        paths << files_.filePath(name);
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    TFrm_Clt_PicFile3 editor;
    AddNewAttachments(editor, paths);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(editor.Rows().size(), 3);
    // Replacing the second file with a folder after it was added makes it unreadable only at save
    // time.
    QVERIFY(QFile::remove(paths[1]) && QDir().mkdir(paths[1]));
    QStringList seen;
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    QSignalSpy sent(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    editor.BitBtn4Click();
    QVERIFY(sent.wait(20000));
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].startsWith(QStringLiteral("上传已中止，其余的行没有发送：")), qPrintable(seen[0]));
    const QList<int> states{editor.Rows()[0].upStatus, editor.Rows()[1].upStatus, editor.Rows()[2].upStatus};
    // Row 0 went. Row 1 could not be read but stays pending (0) rather than failed (2), and row 2
    // was never tried.
    QCOMPARE(states, (QList<int>{1, 0, 0}));

    // Putting a readable file back at the same path lets the next save send both pending rows.
    QVERIFY(QDir().rmdir(paths[1]));
    QFile back(paths[1]);
    QVERIFY(back.open(QIODevice::WriteOnly) && back.write("back") == 4);
    back.close();
    QSignalSpy again(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    editor.BitBtn4Click();
    QVERIFY(again.wait(20000));
    for (const EditorRow &row : editor.Rows())
        QCOMPARE(row.upStatus, 1);
}

void TestAttachmentsE2e::browsingHidesConfidentialFromOperatorsWithoutTheRight()
{
    TFrm_Clt_PicFile1 admin;
    QVERIFY(openBrowser(admin, DemoAdministrator));
    // These names come from uploadThreeFilesOneConfidential, including the picture's edited name.
    QVERIFY(tileOf(admin, QStringLiteral("正面（改）.png")) >= 0);
    const int remark = tileOf(admin, QStringLiteral("说明.txt"));
    QVERIFY(remark >= 0);
    QCOMPARE(admin.Tiles()->Tile(remark).remark, QStringLiteral("客户's 要求"));
    QVERIFY(tileOf(admin, QStringLiteral("合同.pdf")) >= 0);
    // Default attachments first: the demo picture and the uploaded one, both pictures.
    QVERIFY(admin.Tiles()->Tile(0).defaultFlag && admin.Tiles()->Tile(1).defaultFlag);

    TFrm_Clt_PicFile1 sales;
    QVERIFY(openBrowser(sales, DemoSalesman));
    // The salesman's list condition gets " and bm=0" appended. Exactly one tile fewer than the
    // administrator's shows the contract is the only row it leaves out.
    QVERIFY(sales.ListCondition.endsWith(QLatin1String(" and bm=0")));
    QCOMPARE(tileOf(sales, QStringLiteral("合同.pdf")), -1);
    QCOMPARE(sales.Tiles()->TileCount(), admin.Tiles()->TileCount() - 1);
}

// An operator who may not see attachments is told the server's refusal, not shown an empty window.
void TestAttachmentsE2e::browserWithoutTheRightSaysSo()
{
    QStringList seen;
    // The answer is queued before opening because the refusal box appears during the load. The
    // browser still signals loaded, with no tiles.
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    TFrm_Clt_PicFile1 browser;
    QVERIFY(openBrowser(browser, DemoStoreKeeper));
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].startsWith(QStringLiteral("操作被阻止！")) && seen[0].contains(QStringLiteral("您没有此项权限！")),
             qPrintable(seen[0]));
    QCOMPARE(browser.Tiles()->TileCount(), 0);
}

// Only a picture has a thumbnail to download; every other file gets its type's icon without a
// request that could bring nothing it shows.
void TestAttachmentsE2e::thumbnailsAreAskedForPicturesOnly()
{
    // These are the rows the fake server returns as a data set: six Int32 fields, then four wide
    // strings of length 100. Each row's values are given in that field order.
    MemTable rows;
    for (const char *name : {"picfileid", "referbilltype", "refermasterid", "referdetailid", "showflag", "defaultflag"})
        rows.addField(FieldDef{QString::fromLatin1(name), FieldType::Int32});
    for (const char *name : {"filename", "username", "remark", "filetype"})
        rows.addField(FieldDef{QString::fromLatin1(name), FieldType::WideString, 100});
    rows.open();
    // Row 1 is a default PNG marked to show, and row 2 a plain text.
    rows.appendLoadedRow({1, 0, GoodsId, GoodsId, 1, 1, QStringLiteral("{A}.png"), QStringLiteral("正面.png"), QString(),
                          QStringLiteral(".png")});
    rows.appendLoadedRow({2, 0, GoodsId, GoodsId, 0, 0, QStringLiteral("{B}.txt"), QStringLiteral("说明.txt"), QString(),
                          QStringLiteral(".txt")});
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(picture_.scaled(64, 48).save(&buffer, "PNG"));
    CaptureServer fake;
    // The fake answers the list request with the rows as base64 and any other request with a small
    // PNG. A thumbnail asked for the text would succeed too, so only the request count tells the
    // two apart.
    fake.setResponder([&](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target.endsWith("/AA_GetPackData/"))
            return CaptureServer::httpResponse(200, R"({"result":[{"datacontent":")" + dataSetToBase64Bytes(rows)
                                                        + R"(","datapage":"1","datacount":"2"}]})");
        return CaptureServer::httpResponse(200, R"({"result":[{"filecontent":")" + png.toBase64() + R"("}]})");
    });
    // BaseUrl is global, so it is swapped only for the load and restored before any check that
    // could end the case early.
    const QString savedUrl = BaseUrl;
    BaseUrl = fake.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    TFrm_Clt_PicFile1 browser;
    browser.ReferMasterId = GoodsId;
    QSignalSpy loaded(&browser, &TFrm_Clt_PicFile1::BrowserLoaded);
    browser.show();
    const bool shown = loaded.wait(20000);
    BaseUrl = savedUrl;
    QVERIFY(shown);
    QCOMPARE(browser.Tiles()->TileCount(), 2);
    QStringList asked;
    for (const CapturedRequest &request : fake.requests())
        if (request.target.endsWith("/AA_GetFile/"))
            asked << QString::fromUtf8(request.body);
    QCOMPARE(asked.size(), 1);
    // The one request names the picture's stored name with the l_ prefix, so {A}.png is asked for
    // as l_{A}.png.
    QVERIFY2(asked[0].contains(QStringLiteral("\"fileuid\":\"l_{A}.png\"")), qPrintable(asked[0]));
}

void TestAttachmentsE2e::pictureViewerJoinsTheSlices()
{
    TFrm_Clt_PicFile1 browser;
    QVERIFY(openBrowser(browser, DemoAdministrator));
    const AttachmentTile tile = browser.Tiles()->Tile(tileOf(browser, QStringLiteral("正面（改）.png")));
    // The viewer reads the browser's data set, from which it counts the pictures it can step
    // through.
    TFrm_Clt_PicFile2 viewer(browser.FDM_Master1, &browser);
    viewer.FileUid = tile.fileName;
    viewer.PicFileId = tile.picFileId;
    QSignalSpy shown(&viewer, &TFrm_Clt_PicFile2::DownloadFinished);
    viewer.show();
    QVERIFY(shown.wait(20000));
    QCOMPARE(viewer.ImageCount, 2);   // the pictures only: the demo picture and the upload
    QCOMPARE(viewer.ImageEnView1()->Picture().size(), picture_.size());
    // (10,10) lies inside the 600x450 yellow corner, so the picture arrived unscaled and unturned.
    QCOMPARE(viewer.ImageEnView1()->Picture().pixelColor(10, 10), QColor(Qt::yellow));
    // Up turns it a quarter clockwise: the yellow corner goes to the top right.
    QTest::keyClick(&viewer, Qt::Key_Up);
    QCOMPARE(viewer.ImageEnView1()->Picture().size(), QSize(900, 1200));
    // Turned clockwise, a point (x, y) moves to (899 − y, x). The yellow corner therefore spans x
    // 450..899 and y 0..599, and (890,10) lies in it.
    QCOMPARE(viewer.ImageEnView1()->Picture().pixelColor(890, 10), QColor(Qt::yellow));
    // A left click zooms in a quarter, a right click back out.
    PictureView *view = viewer.ImageEnView1();
    const int fitted = view->ZoomPercent();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    // A tolerance of 1 allows for integer percents; for example, a fitted 80 becomes 100 after the
    // left click.
    QVERIFY(qAbs(view->ZoomPercent() - fitted * 1.25) <= 1);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->viewport()->rect().center());
    QVERIFY(qAbs(view->ZoomPercent() - fitted) <= 1);
    const int before = viewer.ImageNo;
    QSignalSpy stepped(&viewer, &TFrm_Clt_PicFile2::DownloadFinished);
    // Steps to the other of the two pictures: next when on 1, otherwise prior. A new download then
    // ends the step.
    before == 1 ? viewer.SpBtNextClick() : viewer.SpBtPriorClick();
    QVERIFY(stepped.wait(20000));
    QVERIFY(viewer.ImageNo != before);
    QVERIFY(!viewer.ImageEnView1()->Picture().isNull());
}

void TestAttachmentsE2e::documentAndPdfViewersShowTheirFiles()
{
    TFrm_Clt_PicFile1 browser;
    QVERIFY(openBrowser(browser, DemoAdministrator));
    const AttachmentTile text = browser.Tiles()->Tile(tileOf(browser, QStringLiteral("说明.txt")));
    TFrm_Clt_PicFileDoc doc(browser.FDM_Master1, &browser);
    doc.FileUid = text.fileName;
    doc.PicFileId = text.picFileId;
    QSignalSpy docLoaded(&doc, &AttachmentFileViewer::ViewerLoaded);
    doc.show();
    QVERIFY(docLoaded.wait(20000));
    QCOMPARE(doc.dxRichEditControl1->toPlainText(), QStringLiteral("样品的说明文字\n第二行"));
    // RichEdit1 shows the row's details, and these include the user name.
    QVERIFY(doc.findChild<QTextEdit *>(QStringLiteral("RichEdit1"))->toPlainText().contains(QStringLiteral("说明.txt")));

    const AttachmentTile contract = browser.Tiles()->Tile(tileOf(browser, QStringLiteral("合同.pdf")));
    TFrm_Clt_PicFilePDF pdf(browser.FDM_Master1, &browser);
    pdf.FileUid = contract.fileName;
    pdf.PicFileId = contract.picFileId;
    QSignalSpy pdfLoaded(&pdf, &AttachmentFileViewer::ViewerLoaded);
    pdf.show();
    QVERIFY(pdfLoaded.wait(20000));
    QVERIFY(pdf.Pane());
    QCOMPARE(pdf.Pane()->PageCount(), 1);
    // The PDF opens at zoom 1.0. The page image renders later, which is why the check polls.
    QCOMPARE(pdf.Pane()->ZoomFactor(), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!pdf.Pane()->PageImage(0).isNull(), 20000);

    // A stored file that is missing leaves the viewer empty, with the row's details, and says so.
    TFrm_Clt_PicFileDoc missing(browser.FDM_Master1, &browser);
    // This is a name that was never uploaded, paired with a real row id, so the row's details load
    // but the file does not.
    missing.FileUid = QStringLiteral("{00000000-0000-0000-0000-000000000000}.txt");
    missing.PicFileId = text.picFileId;
    QSignalSpy missingLoaded(&missing, &AttachmentFileViewer::ViewerLoaded);
    missing.show();
    QVERIFY(missingLoaded.wait(20000));
    QCOMPARE(missing.dxRichEditControl1->toPlainText(), QString());
    QCOMPARE(missing.ViewerNote(), QStringLiteral("服务器上没有该文件"));
}

void TestAttachmentsE2e::deleteReportsEachRefusedTile()
{
    TFrm_Clt_PicFile1 browser;
    QVERIFY(openBrowser(browser, DemoAdministrator));
    const int text = tileOf(browser, QStringLiteral("说明.txt"));
    const int contract = tileOf(browser, QStringLiteral("合同.pdf"));
    const AttachmentTile gone = browser.Tiles()->Tile(text);
    // Another client deletes the text first: its delete here is refused, the other goes.
    HttpClient other;
    const TestWriteScope write;
    // A second client deletes the text directly; an empty returned string is taken as success. The
    // browser still shows its tile.
    QCOMPARE(PostAttachmentFile(other, DeleteFileBody(gone.picFileId, gone.fileName)), QString());
    browser.Tiles()->SetTicked(text, true);
    browser.Tiles()->SetTicked(contract, true);
    const int tiles = browser.Tiles()->TileCount();
    QStringList seen;
    // Answers are used in queue order: 是 for the confirmation, then 确定 for the failure report.
    driver_.answerMessage(QStringLiteral("是"), &seen);
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    browser.DeleteAttachments();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 20000);
    QCOMPARE(seen[0], QStringLiteral("是否确定删除数据？"));
    // The refused tile stays while the contract's tile goes, and the contract's data set row goes
    // with it.
    QCOMPARE(seen[1], QStringLiteral("删除失败！\r\n说明.txt：图文不存在！"));
    QCOMPARE(browser.Tiles()->TileCount(), tiles - 1);
    QCOMPARE(tileOf(browser, QStringLiteral("合同.pdf")), -1);
    QVERIFY(tileOf(browser, QStringLiteral("说明.txt")) >= 0);
    QVERIFY(!browser.FDM_Master1.locate(u"username", QStringLiteral("合同.pdf")));
}

// A picture the server cannot make a thumbnail of (a metafile) still gets its tile, with its
// type's icon, and so can be deleted like any other.
void TestAttachmentsE2e::pictureWithoutThumbnailHasATile()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    const QString path = files_.filePath(QStringLiteral("图样.wmf"));
    QFile wmf(path);
    QVERIFY(wmf.open(QIODevice::WriteOnly));
    wmf.write(QByteArray::fromHex("d7cdc69a0000000000001027e80300000000") + QByteArray(64, '\0'));
    wmf.close();
    {
        TFrm_Clt_PicFile3 editor;
        AddNewAttachments(editor, {path});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(editor.Rows().size(), 1);
        // The metafile counts as a picture, so it is marked to show.
        QCOMPARE(editor.Rows()[0].fields.showFlag, 1);
        QSignalSpy sent(&editor, &TFrm_Clt_PicFile3::UploadFinished);
        editor.BitBtn4Click();
        QVERIFY(sent.wait(20000));
        QCOMPARE(editor.Rows()[0].upStatus, 1);
    }
    TFrm_Clt_PicFile1 browser;
    QVERIFY(openBrowser(browser, DemoAdministrator));
    // Every data set row has a tile, the metafile's included.
    QCOMPARE(browser.Tiles()->TileCount(), browser.FDM_Master1.rowCount());
    const int tile = tileOf(browser, QStringLiteral("图样.wmf"));
    QVERIFY(tile >= 0);
    browser.Tiles()->SetTicked(tile, true);
    const int tiles = browser.Tiles()->TileCount();
    QStringList seen;
    driver_.answerMessage(QStringLiteral("是"), &seen);
    browser.DeleteAttachments();
    QTRY_COMPARE_WITH_TIMEOUT(browser.Tiles()->TileCount(), tiles - 1, 20000);
    // Only the confirmation was shown, so deleting the metafile raised no error.
    QCOMPARE(seen, QStringList{QStringLiteral("是否确定删除数据？")});
    QCOMPARE(tileOf(browser, QStringLiteral("图样.wmf")), -1);
}

void TestAttachmentsE2e::closingCancelsTheDownload()
{
    auto browser = std::make_unique<TFrm_Clt_PicFile1>();
    QVERIFY(openBrowser(*browser, DemoAdministrator));
    const AttachmentTile tile = browser->Tiles()->Tile(0);
    auto *viewer = new TFrm_Clt_PicFile2(browser->FDM_Master1, browser.get());
    viewer->FileUid = tile.fileName;
    viewer->PicFileId = tile.picFileId;
    viewer->show();
    // Closing, deleting the viewer and then the browser while downloads run must still let every
    // worker exit within WorkerExitLimit.
    viewer->close();   // at once, while its slices run
    delete viewer;
    browser.reset();
    QVERIFY(WaitForWorkers(WorkerExitLimit));
}

void TestAttachmentsE2e::cameraPicturesBecomeRows()
{
    // CameraSourceFactory is global, so each camera case installs its own fake before making the
    // window.
    CameraSourceFactory = [] { return std::make_unique<FakeCameraSource>(OneCamera); };
    TFrm_Clt_PicFile5 camera;
    camera.show();
    QCOMPARE(camera.findChild<QComboBox *>(QStringLiteral("ComboBox3"))->currentText(), QStringLiteral("640x480"));
    // Index 1 switches to 320x240, which is why the captures' captions read 320 x 240 x 24.
    camera.findChild<QComboBox *>(QStringLiteral("ComboBox3"))->setCurrentIndex(1);
    camera.findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->setChecked(true);
    for (int i = 0; i < 3; ++i)
        camera.Button1Click();
    QCOMPARE(camera.Strip()->count(), 3);
    QCOMPARE(camera.Strip()->item(0)->text(), QStringLiteral("320 x 240 x 24"));
    camera.Strip()->setCurrentRow(1);
    // Double-clicking the middle capture removes it, leaving two.
    emit camera.Strip()->itemDoubleClicked(camera.Strip()->item(1));
    QCOMPARE(camera.Strip()->count(), 2);
    camera.TrackBar1Change(250);
    QCOMPARE(camera.findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("Zoom (250%)"));
    camera.SpeedButton2Click();
    QVERIFY(camera.CaptureSaved);
    // CapturedFiles has 100 slots. The two kept captures fill slots 0 and 1 with distinct paths
    // under ExeDir/MyCamera, and the other slots stay empty.
    QCOMPARE(camera.CapturedFiles.size(), 100);
    QVERIFY(!camera.CapturedFiles[0].isEmpty() && !camera.CapturedFiles[1].isEmpty());
    QVERIFY(camera.CapturedFiles[2].isEmpty());
    QVERIFY(camera.CapturedFiles[0] != camera.CapturedFiles[1]);
    QVERIFY(camera.CapturedFiles[0].startsWith(ExeDir + QStringLiteral("/MyCamera/{")));

    TFrm_Clt_PicFile3 editor;
    editor.AddCameraPictures(camera.CapturedFiles);
    // Two rows out of 100 slots shows that AddCameraPictures skips the empty slots.
    QCOMPARE(editor.Rows().size(), 2);
    const AttachmentFields &row = editor.Rows()[0].fields;
    QCOMPARE(row.userName, QFileInfo(camera.CapturedFiles[0]).fileName());
    QVERIFY(row.fileName != row.userName && row.fileName.endsWith(QLatin1String(".jpg")));
    QVERIFY(row.showFlag == 1 && row.defaultFlag);
}

void TestAttachmentsE2e::noCameraSaysSoAndTheToggleComesBackUp()
{
    CameraSourceFactory = [] { return std::make_unique<FakeCameraSource>(QList<CameraDevice>()); };
    TFrm_Clt_PicFile5 camera;
    camera.show();
    // With no device, the window notes it as soon as it is shown.
    QVERIFY(camera.findChild<QLabel *>(QStringLiteral("CameraNote"))->text().contains(QStringLiteral("没有")));
    QStringList seen;
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    auto *toggle = camera.findChild<QPushButton *>(QStringLiteral("SpeedButton1"));
    // Checking the toggle tries to open a camera. The failure box arrives later, hence the polling
    // wait, and the toggle is found unchecked after it.
    toggle->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    QVERIFY(seen[0].startsWith(QStringLiteral("开启摄像头失败！详细信息：")));
    QVERIFY(!toggle->isChecked());
}

// The upload goes out while the server is stopped: the row says the outcome is unknown. Saved
// again, it carries the same request id and gets the first upload's answer, not
// "图文文件名称已存在！": one stored attachment.
void TestAttachmentsE2e::unansweredUploadSavedAgainIsStoredOnce()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    const QString path = files_.filePath(QStringLiteral("停顿.png"));
    QVERIFY(picture_.save(path, "PNG"));
    TFrm_Clt_PicFile3 editor;
    AddNewAttachments(editor, {path});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(editor.Rows().size(), 1);

    QStringList seen;
    driver_.answerMessage(QStringLiteral("确定"), &seen);
    QSignalSpy sent(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    // The timeout is set before the save because the upload's client takes it when made. With the
    // server paused, the reply misses the 2500 ms.
    HttpClient::setStandardResponseTimeout(2500);   // the upload's client is made with it
    server_.pause();
    editor.BitBtn4Click();
    const bool ended = sent.wait(20000);
    // Resume and reset come before QVERIFY, so a failed wait cannot leave the server paused or the
    // short timeout in place for later cases.
    server_.resume();
    HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs);
    QVERIFY(ended);
    QCOMPARE(seen, QStringList{UnknownOutcomeText});
    QCOMPARE(editor.Rows()[0].upStatus, 2);
    QCOMPARE(editor.Rows()[0].reason, UnknownOutcomeText);
    QCOMPARE(editor.Grid()->item(0, 0)->toolTip(), UnknownOutcomeText);
    const QString fileName = editor.Rows()[0].fields.fileName;
    // Asks the server for the aa_picfile rows whose filename matches this row's stored name,
    // sorted by picfileid, each time through a fresh client.
    const auto storedIds = [&fileName] {
        MemTable stored;
        HttpClient client;
        PostGetPackData(stored, client, 0, QStringLiteral("aa_picfile a"), QStringLiteral("picfileid"),
                        QStringLiteral("picfileid asc"), 1, QStringLiteral("filename='") + fileName + u'\'');
        QList<qint64> ids;
        for (int r = 0; r < stored.rowCount(); ++r)
            ids << stored.value(r, u"picfileid").toLongLong();
        return ids;
    };
    // This polls because the paused server handles the upload only after it resumes.
    QTRY_COMPARE_WITH_TIMEOUT(storedIds().size(), qsizetype(1), 20000);   // the stopped server did store it

    QSignalSpy again(&editor, &TFrm_Clt_PicFile3::UploadFinished);
    editor.BitBtn4Click();
    QVERIFY(again.wait(20000));
    const EditorRow &row = editor.Rows()[0];
    QCOMPARE(row.reason, QString());
    QCOMPARE(row.upStatus, 1);
    // A single stored row carrying the id the retry received shows the second save took the first
    // upload's answer instead of storing again.
    QCOMPARE(storedIds(), QList<qint64>{row.fields.picFileId});
}

// Three tiles deleted while the server is stopped: the first waits for its answer alone, the two
// after it are not sent, and the box says so at once; once the server goes on, the first is sent
// again and the other two follow, each deleted once, and the box closes by itself.
void TestAttachmentsE2e::deleteAgainstAStoppedServerHoldsBackTheRest()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    const QStringList names{QStringLiteral("停甲.png"), QStringLiteral("停乙.png"), QStringLiteral("停丙.png")};
    QStringList paths;
    for (const QString &name : names) {
        paths << files_.filePath(name);
        QVERIFY(picture_.save(paths.last(), "PNG"));
    }
    {
        TFrm_Clt_PicFile3 editor;
        AddNewAttachments(editor, paths);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy sent(&editor, &TFrm_Clt_PicFile3::UploadFinished);
        editor.BitBtn4Click();
        QVERIFY(sent.wait(20000));
        for (const EditorRow &row : editor.Rows())
            QCOMPARE(row.upStatus, 1);
    }
    TFrm_Clt_PicFile1 browser;
    QVERIFY(openBrowser(browser, DemoAdministrator));
    for (const QString &name : names) {
        const int tile = tileOf(browser, name);
        QVERIFY(tile >= 0);
        browser.Tiles()->SetTicked(tile, true);
    }
    // Taken before the deletes so the end can check a rise of exactly three, one per tile, though
    // the first delete is sent twice.
    const int keptBefore = server_.keptReplies(QStringLiteral("AA_PostFile"));

    QStringList seen;
    driver_.answerMessage(QStringLiteral("是"), &seen);
    // Shared so that the timer lambda, which may fire after this function has returned, still
    // holds a live flag.
    auto closedItself = std::make_shared<bool>(false);
    // Handles the second modal, the box saying the rest is held back. It records the box's text,
    // resumes the server so the deletes can finish, and arms a 20 s fallback close that clears the
    // flag. A flag still true at the end means the box closed itself first.
    driver_.expect([&, closedItself](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        seen << (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
        server_.resume();
        *closedItself = true;
        QTimer::singleShot(20000, modal, [modal, closedItself] {
            *closedItself = false;
            modal->close();
        });
    });
    // This is the same 2500 ms as in the upload case, so the first delete times out while the
    // server is paused.
    HttpClient::setStandardResponseTimeout(2500);   // the delete's client is made with it
    server_.pause();
    browser.DeleteAttachments();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 20000);
    HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs);
    // The 2 in the message counts the two tiles queued after the first.
    QCOMPARE(seen[1], UnknownOutcomeText + QStringLiteral("\n其后的2条记录尚未发送，将在服务器答复后依次发送。"));
    QVERIFY(*closedItself);
    for (const QString &name : names)
        QTRY_COMPARE_WITH_TIMEOUT(tileOf(browser, name), -1, 20000);
    QCOMPARE(server_.keptReplies(QStringLiteral("AA_PostFile")), keptBefore + 3);
    // Every queued answer was used, none left waiting.
    QCOMPARE(driver_.pending(), 0);
}

void TestAttachmentsE2e::cleanupTestCase()
{
    // Every background worker must exit within WorkerExitLimit before the run ends.
    QVERIFY(WaitForWorkers(WorkerExitLimit));
}

QTEST_MAIN(TestAttachmentsE2e)
#include "tst_attachments_e2e.moc"
