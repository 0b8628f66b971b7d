// Large uploads through the client's own requests to a real appserver: while the server decodes
// and stores the file, its memory grows by less than twice the request body, and the whole file
// is stored.

#include "AttachmentRequests.h"
#include "DemoServer.h"
#include "LoginState.h"
#include "PictureImport.h"
#include "Requests.h"
#include "ServerLogin.h"
#include "ServerSockets.h"
#include "TextHelpers.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

constexpr int AdminId = 1;

QByteArray randomBytes(qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

AttachmentFields documentRow()
{
    AttachmentFields row;
    row.userName = QStringLiteral("测量数据.bin");
    row.fileName = NewGuidText() + QStringLiteral(".bin");
    row.fileType = QStringLiteral(".bin");
    row.filePath = QStringLiteral("/home/u/测量数据.bin");
    return row;
}

}  // namespace

class TestServerUploadMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadCostsLessThanTwiceItsBody_data();
    void uploadCostsLessThanTwiceItsBody();

private:
    qint64 storedBase64Length(const QString &fileName);

    DemoServer server_;
    HttpClient client_;
};

void TestServerUploadMemory::initTestCase()
{
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server_.port());
    client_.setResponseTimeout(60000);
    QVERIFY(LoginDemoOperator(client_, AdminId));
}

qint64 TestServerUploadMemory::storedBase64Length(const QString &fileName)
{
    JsonObject body = CommonBody();
    body.add("fileflag", "1").add("fileuid", fileName).add("getflag", "0");
    const std::optional<JsonFields> reply = PostJson(client_, "AA_GetFile_Thread/", body);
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
    const qint64 bodyKib = body.toJson().size() / 1024;

    QVERIFY(resetPeakResident(server_.pid()));
    const qint64 startKib = processStatusKib(server_.pid(), "VmRSS");
    const std::optional<JsonFields> reply = PostJson(client_, action, body);
    const qint64 grownKib = processStatusKib(server_.pid(), "VmHWM") - startKib;
    QVERIFY(reply);
    QCOMPARE(reply->text(u"msg"), std::optional<QString>(QString()));
    QVERIFY2(grownKib < 2 * bodyKib, qPrintable(QStringLiteral("%1 KiB for a body of %2 KiB").arg(grownKib).arg(bodyKib)));
    QCOMPARE(storedBase64Length(row.fileName), (file.size() + 2) / 3 * 4);
}

QTEST_GUILESS_MAIN(TestServerUploadMemory)
#include "tst_ServerUploadMemory.moc"
