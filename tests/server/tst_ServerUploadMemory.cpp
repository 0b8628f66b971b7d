// Large uploads through the client's own requests to a real appserver: while the server decodes
// and stores the file, its memory grows by less than twice the request body, and the whole file
// is stored; small requests beside many picture uploads are answered first.

#include "TestImages.h"
#include "AttachmentRequests.h"
#include "DemoServer.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PictureImport.h"
#include "Requests.h"
#include "ServerLogin.h"
#include "ServerSockets.h"
#include "TextHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The demo operator logged in as administrator.
constexpr int AdminId = 1;

QByteArray randomBytes(qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // A fixed seed makes every run upload the same bytes. fillRange fills size/4 words, and the 24
    // MiB used here is a multiple of four, so every byte is filled.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

AttachmentFields documentRow()
{
    AttachmentFields row;
    row.userName = QStringLiteral("测量数据.bin");
    // A new GUID on each call, so the stored names of concurrent uploads never collide.
    row.fileName = NewGuidText() + QStringLiteral(".bin");
    row.fileType = QStringLiteral(".bin");
    row.filePath = QStringLiteral("/home/u/测量数据.bin");
    return row;
}

// A small request of each kind that keeps a reserve: empty when each was answered as it should
// be, else what went wrong.
QString smallRequestsFailure(HttpClient &client)
{
    // Only looks for the ok link status in the raw body, without parsing it.
    const HttpResult link = client.post(BaseUrl + "AA_LinkSrv/", "{}",
                                        {{"DSAuthUser", "Hjnedj_Bihtr"}, {"DSAuthPassword", "Kaz_Plume480"}});
    if (!link.body.contains("\"linkstatus\":\"ok\""))
        return QStringLiteral("connection test: ") + link.error + QString::fromUtf8(link.body.left(100));
    JsonObject login;
    // A fresh login GUID each round, so every round logs in anew.
    login.add("loginflag", "0").add("accountid", 1).add("loginguid", NewLoginGuid()).add("loginstatus", "1")
        .add("oldopid", AdminId).add("newopid", AdminId).add("pwd", "demo").add("loginclt", "c").add("loginmachine", "m");
    const HttpResult loggedIn = client.post(BaseUrl + "XT_LoginUser/", login.toJson());
    const std::optional<JsonFields> fields = readReplyObject(loggedIn.body);
    if (!fields || fields->text(u"myresult") != QStringLiteral("0"))
        return QStringLiteral("login: ") + loggedIn.error + QString::fromUtf8(loggedIn.body.left(100));
    MemTable colours;
    const PackDataCounts read = PostGetPackData(colours, client, 1, "aa_color a", "colorid,name", "colorid asc", 1, "1=1");
    // The page read counts as failed only when no colour rows come back.
    if (colours.rowCount() == 0)
        return QStringLiteral("page read: ") + read.failure;
    return QString();
}

}  // namespace

class TestServerUploadMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadCostsLessThanTwiceItsBody_data();
    void uploadCostsLessThanTwiceItsBody();
    void smallRequestsGoFirstBesidePictureUploads();

private:
    qint64 storedBase64Length(const QString &fileName);

    DemoServer server_;
    HttpClient client_;
};

void TestServerUploadMemory::initTestCase()
{
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    // The appserver path the client's request helpers post to.
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server_.port());
    // 60 s, so the 24 MiB upload isn't cut off by the response timeout.
    client_.setResponseTimeout(60000);
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

qint64 TestServerUploadMemory::storedBase64Length(const QString &fileName)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "1").add("fileuid", fileName).add("getflag", "0");
    const std::optional<JsonFields> reply = PostJson(client_, "AA_GetFile_Thread/", body);
    // -1 without a reply. A reply lacking filesize reads as 0.
    return reply ? reply->text(u"filesize").value_or(QString()).toLongLong() : -1;
}

void TestServerUploadMemory::uploadCostsLessThanTwiceItsBody_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("attachment") << "AA_PostFile/";
    QTest::newRow("imported file") << "AA_InputFile/";
}

void TestServerUploadMemory::uploadCostsLessThanTwiceItsBody()
{
    QFETCH(QString, action);
    const QByteArray file = randomBytes(24 * MiB);
    const AttachmentFields row = documentRow();
    const QString fileData = WrapBase64Lines(file);   // with line breaks, as the client sends files
    const QDateTime now = QDateTime::currentDateTime();
    const JsonObject body = action == u"AA_PostFile/"
                                ? AddFileBody(row, AttachmentOwner{0, 1, 0}, fileData, now)
                                : PictureImportBody(row, 0, fileData, {"tablecode='无此编号'", "大文件样品", "1"}, now);
    // The limit is measured against the whole JSON body, which base64 and line breaks make larger
    // than the file.
    const qint64 bodyKib = body.toJson().size() / 1024;

    // The peak is reset first so that VmHWM reflects only this request. Growth is that peak minus
    // the resident size just before.
    QVERIFY(resetPeakResident(server_.pid()));
    const qint64 startKib = processStatusKib(server_.pid(), "VmRSS");
    const std::optional<JsonFields> reply = PostJson(client_, action, body);
    const qint64 grownKib = processStatusKib(server_.pid(), "VmHWM") - startKib;
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), std::optional<QString>(QString()));
    QVERIFY2(grownKib < 2 * bodyKib, qPrintable(QStringLiteral("%1 KiB for a body of %2 KiB").arg(grownKib).arg(bodyKib)));
    // The stored size is the base64 length without line breaks: 25165824 bytes give (25165824 + 2)
    // / 3 * 4 = 33554432.
    QCOMPARE(storedBase64Length(row.fileName), (file.size() + 2) / 3 * 4);
}

// Sixteen pictures of 4000 x 3000 pixels at 16 bits a channel uploaded at once, each 192 MB to
// decode: meanwhile connection tests, logins and page reads are answered within a time-out of
// 5 s (they waited up to 9 s when the uploads took every worker), and every upload is stored.
void TestServerUploadMemory::smallRequestsGoFirstBesidePictureUploads()
{
    // Encoded once and only read by every thread.
    const QString picture = WrapBase64Lines(DeepPngBytes(4000, 3000));
    constexpr int Uploads = 16;
    std::vector<QString> answers(Uploads);
    std::atomic<int> done{0};
    std::vector<std::thread> uploads;
    for (int i = 0; i < Uploads; ++i) {
        // Each thread has its own client. answers[i] is written only by thread i, and done is
        // atomic because the main thread polls it.
        uploads.emplace_back([&, i] {
            HttpClient client;
            client.setResponseTimeout(120000);
            AttachmentFields row = documentRow();
            row.fileName = NewGuidText() + QStringLiteral(".png");
            row.fileType = QStringLiteral(".png");
            row.showFlag = 1;
            const std::optional<QString> msg = PostAttachmentFile(
                client, AddFileBody(row, AttachmentOwner{0, 1, 0}, picture, QDateTime::currentDateTime()));
            answers[size_t(i)] = msg.value_or(QStringLiteral("<no reply>"));
            ++done;
        });
    }
    HttpClient small;
    small.setResponseTimeout(5000);
    int rounds = 0;
    QStringList failures;
    // Rounds run back to back until every upload has answered, so they overlap the uploads
    // throughout.
    while (done < Uploads) {
        if (const QString failure = smallRequestsFailure(small); !failure.isEmpty())
            failures << failure;
        ++rounds;
    }
    for (std::thread &t : uploads)
        t.join();
    for (const QString &answer : answers)
        QCOMPARE(answer, QString());
    // Makes sure at least one round ran, so the check on failures isn't empty.
    QVERIFY(rounds > 0);
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rounds failed, first: %3")
                                                .arg(failures.size()).arg(rounds).arg(failures.value(0))));
}

QTEST_GUILESS_MAIN(TestServerUploadMemory)
#include "tst_ServerUploadMemory.moc"
