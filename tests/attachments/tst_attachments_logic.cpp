// The attachments' rules without a window or a server: slices, the viewer dispatch, new rows,
// the request bodies of "AA_PostFile/" and the delete report.

#include "AttachmentRequests.h"
#include "AttachmentRules.h"
#include "FileContent.h"
#include "LoginState.h"
#include "PendingRows.h"
#include "SliceDownload.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using Ranges = QList<QPair<qint64, qint64>>;

class TestAttachmentsLogic : public QObject {
    Q_OBJECT

private slots:
    // Set once for the whole class; every body expected in postFileBodies_data carries accountid 1
    // and opid 7.
    void initTestCase()
    {
        AccountId = 1;
        OpId = 7;
    }

    void sliceRanges_data();
    void sliceRanges();
    void slicesDecodeAtTheirOffsets_data();
    void slicesDecodeAtTheirOffsets();
    void slicesRefuseWhatIsNoBase64();
    void viewerByTypeAndCase_data();
    void viewerByTypeAndCase();
    void rowForFile_data();
    void rowForFile();
    void copiesGetTheirOwnStoredName();
    void wrappedBase64_data();
    void wrappedBase64();
    void postFileBodies_data();
    void postFileBodies();
    void iconAndSaveNames_data();
    void iconAndSaveNames();
    void deleteReportListsEachFailure();
    void listConditionAndEditRows();
    void stepButtons_data();
    void stepButtons();
    void exportByTypedExtension_data();
    void exportByTypedExtension();
};

void TestAttachmentsLogic::sliceRanges_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Ranges>("ranges");
    // The size is cut into six slices of size/6 each, and the last slice runs to the end. For 603,
    // 603/6 is 100, so the last slice is 500 to 603. For 5, 5/6 is 0, so five empty slices sit at
    // 0 and the last is 0 to 5. Size 0 gives six empty slices.
    QTest::newRow("600") << qint64(600) << Ranges{{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}, {500, 600}};
    QTest::newRow("603") << qint64(603) << Ranges{{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}, {500, 603}};
    QTest::newRow("5") << qint64(5) << Ranges{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 5}};
    QTest::newRow("0") << qint64(0) << Ranges{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    QTest::newRow("6") << qint64(6) << Ranges{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
}

void TestAttachmentsLogic::sliceRanges()
{
    QFETCH(qint64, size);
    QFETCH(Ranges, ranges);
    Ranges got;
    for (const SliceRange &r : SliceRanges(size))
        got.append({r.Start, r.End});
    QCOMPARE(got, ranges);
}

void TestAttachmentsLogic::slicesDecodeAtTheirOffsets_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QList<int>>("order");   // the slices in the order they arrive
    QTest::addColumn<bool>("escaped");       // every '/' written "\/", as an older server does
    QTest::addColumn<int>("broken");         // the slice that arrives wrong: -1 none
    QTest::addColumn<bool>("whole");
    const QList<int> inOrder{0, 1, 2, 3, 4, 5}, reversed{5, 4, 3, 2, 1, 0}, mixed{3, 0, 5, 1, 4, 2};
    // Text lengths 4, 8, 8, 24, 136, 1336 and 133336: the cuts fall inside groups.
    for (int n : {1, 4, 5, 17, 100, 1001, 100001}) {
        QTest::addRow("%d bytes in order", n) << n << inOrder << false << -1 << true;
        QTest::addRow("%d bytes reversed", n) << n << reversed << false << -1 << true;
        QTest::addRow("%d bytes mixed, escaped", n) << n << mixed << true << -1 << true;
    }
    QTest::newRow("a slice never arrives") << 1001 << QList<int>{0, 1, 3, 4, 5} << false << -1 << false;
    QTest::newRow("the last slice never arrives") << 100 << QList<int>{0, 1, 2, 3, 4} << false << -1 << false;
    QTest::newRow("a slice a character short") << 1001 << mixed << false << 2 << false;
    QTest::newRow("an escaped slice a character short") << 1001 << mixed << true << 5 << false;
}

void TestAttachmentsLogic::slicesDecodeAtTheirOffsets()
{
    QFETCH(int, bytes);
    QFETCH(QList<int>, order);
    QFETCH(bool, escaped);
    QFETCH(int, broken);
    QFETCH(bool, whole);
    QByteArray data;
    for (int i = 0; i < bytes; ++i)
        data.append(char(i * 31 + 7));
    const QByteArray text = data.toBase64();
    // The ranges cut the Base64 text, not the bytes. For 1 byte the text is 4 long, so five slices
    // are empty.
    const auto ranges = SliceRanges(text.size());
    SliceAssembly assembly(text.size());
    bool allAdded = true;
    for (int k : order) {
        // The broken slice loses its last character. With escaped set, every '/' is sent as "\/".
        QByteArray part = text.mid(ranges[k].Start, ranges[k].End - ranges[k].Start);
        if (k == broken)
            part.chop(1);
        if (escaped)
            part.replace("/", "\\/");
        // add is called before the && so every slice is still offered after an earlier refusal.
        // allAdded stays true only when no slice was cut short.
        allAdded = assembly.add(ranges[k], part) && allAdded;
    }
    QCOMPARE(allAdded, broken < 0);
    // finish yields the decoded bytes only when all six ranges arrived intact. A missing slice, or
    // a short one after add refused it, yields nullopt.
    QCOMPARE(assembly.finish(), whole ? std::optional<QByteArray>(data) : std::nullopt);
}

void TestAttachmentsLogic::slicesRefuseWhatIsNoBase64()
{
    // A '=' inside the text, a character outside the alphabet, an escape Base64 never needs.
    for (const QByteArray &wrong : {QByteArray("AB=D"), QByteArray("AB*D"), QByteArray("AB\\nD")}) {
        // The four characters at offset 4 are replaced by the wrong text. The refusal may come
        // from add or from finish; the test accepts either.
        const QByteArray text = QByteArray("QUJDREVGR0hJSktM").replace(4, 4, wrong);
        SliceAssembly assembly(16);
        const SliceRange all{0, 16};
        QVERIFY2(!assembly.add(all, text) || !assembly.finish(), wrong.constData());
    }
}

void TestAttachmentsLogic::viewerByTypeAndCase_data()
{
    QTest::addColumn<int>("showFlag");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<int>("viewer");
    const int picture = int(AttachmentViewer::Picture), pdf = int(AttachmentViewer::Pdf),
              spreadsheet = int(AttachmentViewer::Spreadsheet),
              document = int(AttachmentViewer::Document), none = int(AttachmentViewer::None);
    // showFlag 1 chooses the picture viewer before the type is looked at.
    QTest::newRow("a picture, whatever its type") << 1 << ".pdf" << picture;
    QTest::newRow(".pdf") << 0 << ".pdf" << pdf;
    // The type is compared without regard to case but as a whole, so ".xlsm" and ".pdfx" get no
    // viewer.
    QTest::newRow(".PDF") << 0 << ".PDF" << pdf;
    QTest::newRow(".xls") << 0 << ".xls" << spreadsheet;
    QTest::newRow(".XLSX") << 0 << ".XLSX" << spreadsheet;
    QTest::newRow(".xlsm") << 0 << ".xlsm" << none;
    QTest::newRow(".docx") << 0 << ".docx" << document;
    QTest::newRow(".DocX") << 0 << ".DocX" << document;
    QTest::newRow(".doc") << 0 << ".doc" << document;
    QTest::newRow(".rtf") << 0 << ".rtf" << document;
    QTest::newRow(".TXT") << 0 << ".TXT" << document;
    QTest::newRow(".htm") << 0 << ".htm" << document;
    QTest::newRow(".Html") << 0 << ".Html" << document;
    QTest::newRow(".zip") << 0 << ".zip" << none;
    QTest::newRow("no type") << 0 << "" << none;
    QTest::newRow("a type holding a known one") << 0 << ".pdfx" << none;
}

void TestAttachmentsLogic::viewerByTypeAndCase()
{
    QFETCH(int, showFlag);
    QFETCH(QString, fileType);
    QFETCH(int, viewer);
    QCOMPARE(int(ViewerForAttachment(showFlag, fileType)), viewer);
}

void TestAttachmentsLogic::rowForFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<int>("showFlag");
    QTest::addColumn<QString>("fileSize");
    // fileSize is bytes/1024 rounded down, followed by "K". 5000/1024 gives 4K and 1023 gives 0K.
    // The type is lowercased, as in ".JPG" to ".jpg".
    QTest::newRow("a.JPG") << "a.JPG" << qint64(2048) << true << ".jpg" << 1 << "2K";
    QTest::newRow("notes.txt") << "notes.txt" << qint64(5000) << true << ".txt" << 0 << "4K";
    QTest::newRow("no extension") << "README" << qint64(10) << true << "" << 0 << "0K";
    // A trailing dot leaves an empty type, the same as no dot at all.
    QTest::newRow("x.") << "x." << qint64(10) << true << "" << 0 << "0K";
    QTest::newRow("1023 bytes") << "a.png" << qint64(1023) << true << ".png" << 1 << "0K";
    // 52428800 bytes is exactly 51200×1024 and is accepted. 1024 bytes more is refused and no row
    // is made.
    QTest::newRow("51200 KB") << "big.tif" << qint64(52428800) << true << ".tif" << 1 << "51200K";
    QTest::newRow("51201 KB") << "big.tif" << qint64(52429824) << false << "" << 0 << "";
    QTest::newRow(".jp is no picture") << "a.jp" << qint64(10) << true << ".jp" << 0 << "0K";
    QTest::newRow(".p is no picture") << "a.p" << qint64(10) << true << ".p" << 0 << "0K";
    // A name that is only ".JPG" still yields the picture type ".jpg".
    QTest::newRow("only an extension") << ".JPG" << qint64(10) << true << ".jpg" << 1 << "0K";
    QTest::newRow(".tiff") << "scan.TIFF" << qint64(10) << true << ".tiff" << 1 << "0K";
}

void TestAttachmentsLogic::rowForFile()
{
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(bool, accepted);
    QFETCH(QString, fileType);
    QFETCH(int, showFlag);
    QFETCH(QString, fileSize);
    const std::optional<AttachmentFields> row = PendingRowForFile(QStringLiteral("/tmp/in/") + name, bytes);
    QCOMPARE(row.has_value(), accepted);
    if (!row)
        return;
    QCOMPARE(row->fileType, fileType);
    QCOMPARE(row->showFlag, showFlag);
    // defaultFlag follows showFlag, so only picture rows start as default.
    QCOMPARE(row->defaultFlag, showFlag == 1);
    QCOMPARE(row->fileSize, fileSize);
    QCOMPARE(row->userName, name);
    QCOMPARE(row->filePath, QStringLiteral("/tmp/in/") + name);
    QVERIFY(!row->confidential);
    // The stored name is an uppercase GUID in braces followed by the row's type, while userName
    // keeps the name as picked.
    const QRegularExpression stored(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}")
                                    + QRegularExpression::escape(fileType) + u'$');
    QVERIFY2(stored.match(row->fileName).hasMatch(), qPrintable(row->fileName));
}

void TestAttachmentsLogic::copiesGetTheirOwnStoredName()
{
    std::optional<AttachmentFields> row = PendingRowForFile(QStringLiteral("/tmp/a.png"), 100);
    QVERIFY(row);
    row->picFileId = 12;
    // The copy gets a fresh stored name with the same type. It drops defaultFlag and picFileId, so
    // it is saved as a new row, and it keeps userName and filePath.
    const AttachmentFields copy = CopiedRow(*row);
    QVERIFY(copy.fileName != row->fileName);
    QVERIFY(copy.fileName.endsWith(QLatin1String(".png")));
    QVERIFY(!copy.defaultFlag);
    QCOMPARE(copy.picFileId, 0);
    QCOMPARE(copy.userName, row->userName);
    QCOMPARE(copy.filePath, row->filePath);
}

void TestAttachmentsLogic::wrappedBase64_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QStringList>("lineLengths");   // the text between the CR LFs; "" after a final one
    QTest::newRow("empty") << 0 << QStringList{""};
    // Lines are 76 characters long, and a CR LF follows each full line only. 10 bytes make 16
    // characters and no break. 57 bytes make 76 characters and a CR LF, so the split ends with "".
    // 60 bytes make 80 characters: 76 and then 4.
    QTest::newRow("short") << 10 << QStringList{"16"};
    QTest::newRow("exactly one line") << 57 << QStringList{"76", ""};
    QTest::newRow("two full lines") << 114 << QStringList{"76", "76", ""};
    QTest::newRow("a line and a bit") << 60 << QStringList{"76", "4"};
}

void TestAttachmentsLogic::wrappedBase64()
{
    QFETCH(int, bytes);
    QFETCH(QStringList, lineLengths);
    const QByteArray data(bytes, 'z');
    const QString text = WrapBase64Lines(data);
    QStringList lengths;
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        lengths << (line.isEmpty() ? QString() : QString::number(line.size()));
    QCOMPARE(lengths, lineLengths);
    // DecodeFileContent skips the CR LFs and returns the original bytes.
    QCOMPARE(DecodeFileContent(text), data);
}

void TestAttachmentsLogic::postFileBodies_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");
    AttachmentFields row;
    row.picFileId = 42;
    row.defaultFlag = true;
    row.confidential = false;
    row.userName = QStringLiteral("it's.png");
    row.fileName = QStringLiteral("{0F0E0D0C-0B0A-0908-0706-050403020100}.png");
    row.remark = QStringLiteral("o'k");
    row.fileType = QStringLiteral(".png");
    row.fileSize = QStringLiteral("3K");
    row.filePath = QStringLiteral("/p/it's.png");
    row.showFlag = 1;
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    // fldcontent follows fldname's order. It holds opid 7 and the quoted opdate. The record 0, 9,
    // 9 fills referbilltype, refermasterid and referdetailid. defaultFlag true is sent as -1 and
    // confidential false as bm 0. Texts are quoted with each apostrophe doubled, then come
    // upstatus 0 and showflag 1. tbid is 0 and filedata is the Base64 text unchanged. The JSON
    // text writes each '/' as "\/".
    QTest::newRow("add")
        << AddFileBody(row, {0, 9, 9}, QStringLiteral("QUJD\r\n"), now).toJson()
        << QByteArray("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"7\",\"editflag\":\"0\",\"fileflag\":\"1\","
                      "\"filedata\":\"QUJD\\r\\n\",\"filename\":\"{0F0E0D0C-0B0A-0908-0706-050403020100}.png\","
                      "\"fldname\":\"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,"
                      "filename,remark,filetype,filesize,filepath,upstatus,showflag\","
                      "\"fldcontent\":\"7,'2026-03-04 05:06:07',0,9,9,-1,0,'it''s.png',"
                      "'{0F0E0D0C-0B0A-0908-0706-050403020100}.png','o''k','.png','3K','\\/p\\/it''s.png',0,1\","
                      "\"tbid\":\"0\"}");
    // An edit sends only defaultflag, bm, username and remark, as assignments. It has editflag 1,
    // no file data, and picFileId 42 as tbid.
    QTest::newRow("edit")
        << EditFileBody(row).toJson()
        << QByteArray("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"7\",\"editflag\":\"1\",\"fileflag\":\"1\","
                      "\"filedata\":\"\",\"filename\":\"{0F0E0D0C-0B0A-0908-0706-050403020100}.png\","
                      "\"fldname\":\"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,"
                      "filename,remark,filetype,filesize,filepath,upstatus,showflag\","
                      "\"fldcontent\":\"defaultflag=-1,bm=0,username='it''s.png',remark='o''k'\",\"tbid\":\"42\"}");
    // A delete sends editflag and fileflag 2 with empty field lists; only the id and the stored
    // name identify the file.
    QTest::newRow("delete")
        << DeleteFileBody(42, row.fileName).toJson()
        << QByteArray("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"7\",\"editflag\":\"2\",\"fileflag\":\"2\","
                      "\"filedata\":\"\",\"filename\":\"{0F0E0D0C-0B0A-0908-0706-050403020100}.png\","
                      "\"fldname\":\"\",\"fldcontent\":\"\",\"tbid\":\"42\"}");
}

void TestAttachmentsLogic::postFileBodies()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    QCOMPARE(json, expected);
}

void TestAttachmentsLogic::iconAndSaveNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("offered");
    QTest::newRow("a plain type") << ".pdf" << ".pdf.png" << ".pdf";
    // Only a text that is a dotted type gets an icon name, the type followed by ".png". The
    // offered save name keeps what follows the last '/' or '\', so "../.." leaves nothing.
    QTest::newRow("a path in the type") << "/../../etc/x" << "" << "x";
    QTest::newRow("a type without dot") << "pdf" << "" << "pdf";
    QTest::newRow("a Windows path") << "C:\\Users\\x\\合同.docx" << "" << "合同.docx";
    QTest::newRow("a parent folder") << "../.." << "" << "";
    QTest::newRow("a name") << "样品 正面.jpg" << "" << "样品 正面.jpg";
}

// FileTypeIconName of text, and OfferedSaveName of the same text.
void TestAttachmentsLogic::iconAndSaveNames()
{
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QString, offered);
    QCOMPARE(FileTypeIconName(text), icon);
    QCOMPARE(OfferedSaveName(text), offered);
}

void TestAttachmentsLogic::deleteReportListsEachFailure()
{
    const QString heading = QStringLiteral("删除失败！");
    // An empty reason means the row succeeded; with no failure at all the report is empty.
    QCOMPARE(FailedRowsReport(heading, {{"a.png", QString()}, {"b.png", QString()}}), QString());
    const QString report =
        FailedRowsReport(heading, {{"a.png", QStringLiteral("拒绝")}, {"b.png", QString()}, {"c.pdf", std::nullopt}});
    QCOMPARE(report, QStringLiteral("删除失败！\r\na.png：拒绝\r\nc.pdf：服务器没有响应"));
    // An earlier failure is reported even when the last one succeeded.
    QVERIFY(!FailedRowsReport(heading, {{"a.png", QStringLiteral("x")}, {"b.png", QString()}}).isEmpty());
}

void TestAttachmentsLogic::listConditionAndEditRows()
{
    QCOMPARE(AttachmentListCondition({1, 23, 23}, true),
             QStringLiteral("referbilltype=1 and refermasterid=23 and referdetailid=23"));
    // Passing false appends " and bm=0" to the three reference terms.
    QCOMPARE(AttachmentListCondition({0, 5, 5}, false),
             QStringLiteral("referbilltype=0 and refermasterid=5 and referdetailid=5 and bm=0"));
    // The ids are joined by " or ", and the text starts with a space.
    QCOMPARE(EditRowCondition({3, 8, 11}), QStringLiteral(" picfileid=3 or picfileid=8 or picfileid=11"));
    QCOMPARE(AttachmentRightCode(0, AttachmentAction::Export), QStringLiteral("0101008"));
    QCOMPARE(AttachmentRightCode(1, AttachmentAction::Delete), QStringLiteral("0100405"));
    // Kind 2 has no right code and gives an empty string.
    QCOMPARE(AttachmentRightCode(2, AttachmentAction::Add), QString());
}

void TestAttachmentsLogic::stepButtons_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("no");
    QTest::addColumn<QString>("enabled");   // first, prior, next, last
    // With one picture or none, every button is off. First and prior are off on the first picture,
    // and next and last are off on the last.
    QTest::newRow("one picture") << 1 << 1 << "----";
    QTest::newRow("none") << 0 << 0 << "----";
    QTest::newRow("first of four") << 4 << 1 << "--NL";
    QTest::newRow("second of four") << 4 << 2 << "FPNL";
    QTest::newRow("last of four") << 4 << 4 << "FP--";
}

void TestAttachmentsLogic::stepButtons()
{
    QFETCH(int, count);
    QFETCH(int, no);
    QFETCH(QString, enabled);
    const StepButtons b = StepButtonStates(count, no);
    // Each state becomes a letter or '-', so one string holds a row's whole expectation.
    const QString got = QString(b.first ? u'F' : u'-') + (b.prior ? u'P' : u'-') + (b.next ? u'N' : u'-') + (b.last ? u'L' : u'-');
    QCOMPARE(got, enabled);
}

// The file written holds what its name says: a typed picture extension wins over the chosen
// filter, any other name gets the filter's extension.
void TestAttachmentsLogic::exportByTypedExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    const QString jpeg = QStringLiteral("JPEG (*.jpg *.jpeg)");
    const QString png = QStringLiteral("PNG (*.png)");
    const QString bmp = QStringLiteral("BMP (*.bmp)");
    QTest::newRow("png typed under JPEG") << "a.png" << jpeg << "a.png" << QByteArray("png");
    QTest::newRow("JPEG typed upper case under PNG") << "b.JPEG" << png << "b.JPEG" << QByteArray("jpeg");
    QTest::newRow("bmp under its own filter") << "c.bmp" << bmp << "c.bmp" << QByteArray("bmp");
    // A name without a picture extension gets the chosen filter's first extension: "d" becomes
    // "d.jpg" and "e.txt" becomes "e.txt.bmp". With no filter the result is PNG.
    QTest::newRow("no extension") << "d" << jpeg << "d.jpg" << QByteArray("jpeg");
    QTest::newRow("another extension") << "e.txt" << bmp << "e.txt.bmp" << QByteArray("bmp");
    QTest::newRow("no filter chosen") << "f" << QString() << "f.png" << QByteArray("png");
}

void TestAttachmentsLogic::exportByTypedExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    QVERIFY(PictureExportFilters().contains(QStringLiteral("PNG (*.png)")));
    QTemporaryDir dir;
    const PictureExport target = PictureExportOf(dir.filePath(typed), filter);
    QCOMPARE(target.path, dir.filePath(written));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(target.path, target.format.constData()));
    QFile file(target.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The format is read from the file's bytes, so a name with the right extension over the wrong
    // content still fails.
    QCOMPARE(QImageReader::imageFormat(&file), format);   // by the content, not the name
}

QTEST_GUILESS_MAIN(TestAttachmentsLogic)
#include "tst_attachments_logic.moc"
