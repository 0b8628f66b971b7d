// The one download of stored files: the exact request, and every reply form it reads as a
// file or as no file.

#include "CaptureServer.h"
#include "FileContent.h"
#include "HttpClient.h"
#include "LoginState.h"

#include <QtTest>

// Checks FetchFileContent against a capture server: the exact AA_GetFile request it posts, the
// bytes it returns for each reply form, and an empty result when nothing listens. initTestCase
// sets the global BaseUrl, AccountId and OpId that go into each request, so the request case
// expects accountid 1 and opid 7. noServerIsNoFile swaps BaseUrl out and puts it back. The replies
// cases show that the content is read only from the filecontent field of an object that is element
// 0 of a result array; every other shape, and empty content, yields empty bytes.
class TestAttachmentsFileContent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestNamesTheStoredFileUnchanged();
    void replies_data();
    void replies();
    void noServerIsNoFile();

private:
    CaptureServer server_;
};

void TestAttachmentsFileContent::initTestCase()
{
    QVERIFY(server_.isListening());
    BaseUrl = server_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    AccountId = 1;
    OpId = 7;
}

void TestAttachmentsFileContent::requestNamesTheStoredFileUnchanged()
{
    server_.clearRequests();
    server_.answerAll("{\"result\":[{\"filecontent\":\"\"}]}");
    HttpClient client;
    // SmallThumbnailName adds the s_ prefix, and the body below shows that the GUID is sent
    // otherwise untouched.
    FetchFileContent(client, FileFlag::Attachment, SmallThumbnailName("{0F8FAD5B-D9CB-469F-A165-70867728950E}.jpg"));
    const std::vector<CapturedRequest> requests = server_.requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].target, QByteArray("/ROVAro/5.1/TServerMethods1/AA_GetFile/"));
    QCOMPARE(requests[0].body, QByteArray("{\"loginflag\":\"0\",\"accountid\":\"1\",\"opid\":\"7\",\"fileflag\":\"1\","
                                          "\"fileuid\":\"s_{0F8FAD5B-D9CB-469F-A165-70867728950E}.jpg\"}"));
}

void TestAttachmentsFileContent::replies_data()
{
    // 8 header bytes plus 200 filler make 208 bytes, which encode to 280 base64 characters.
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n").append(QByteArray(200, '\x7f'));
    QString lines = QString::fromLatin1(bytes.toBase64());
    // A JSON-escaped CRLF (4 characters) goes in after every 76 characters. The step of 80 allows
    // for the inserted escape, so breaks land at 76, 156 and 236.
    for (qsizetype at = 76; at < lines.size(); at += 80)
        lines.insert(at, QStringLiteral("\\r\\n"));
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one line") << "{\"result\":[{\"filecontent\":\"" + bytes.toBase64() + "\"}]}" << bytes;
    QTest::newRow("lines of 76") << "{\"result\":[{\"filecontent\":\"" + lines.toLatin1() + "\"}]}" << bytes;
    QTest::newRow("empty content") << QByteArray("{\"result\":[{\"filecontent\":\"\"}]}") << QByteArray();
    QTest::newRow("no content") << QByteArray("{\"result\":[{\"msg\":\"\"}]}") << QByteArray();
    QTest::newRow("first member no array") << QByteArray("{\"result\":{\"filecontent\":\"QUJD\"}}") << QByteArray();
    QTest::newRow("element 0 no object") << QByteArray("{\"result\":[\"QUJD\"]}") << QByteArray();
    QTest::newRow("no JSON") << QByteArray("<html>busy</html>") << QByteArray();
}

void TestAttachmentsFileContent::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, bytes);
    server_.answerAll(reply);
    HttpClient client;
    QCOMPARE(FetchFileContent(client, FileFlag::Attachment, "{0F8FAD5B-D9CB-469F-A165-70867728950E}.png"), bytes);
}

void TestAttachmentsFileContent::noServerIsNoFile()
{
    const QString url = BaseUrl;
    // A port where nothing listens, with a 1 s connect timeout, so the failure comes quickly and
    // gives empty bytes.
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(CaptureServer::closedPort());
    HttpClient client;
    client.setConnectTimeout(1000);
    QCOMPARE(FetchFileContent(client, FileFlag::PrintTemplate, "st_otherin1.fr3"), QByteArray());
    BaseUrl = url;
}

QTEST_MAIN(TestAttachmentsFileContent)
#include "tst_attachments_file_content.moc"
