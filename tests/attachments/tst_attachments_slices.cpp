// The ranged download's requests as a capturing server receives them: the size query and six
// slices, each on a client that sends only the User-Agent of the standard headers; a missing
// slice and a cancel give no picture, and every failure but a cancel says why.

#include "CaptureServer.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "SliceDownload.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const QString Text = QStringLiteral("QUJDREVGR0hJ");   // "ABCDEFGHI"

// Answers the size query with the text's length and each slice with its characters; the
// slice starting at missingStart gets an empty text, hanging slices no answer at all.
CaptureServer::Responder rangeResponder(qint64 missingStart = -1, bool hang = false,
                                        std::atomic_int *slices = nullptr)
{
    return [=](const CapturedRequest &request) -> std::optional<QByteArray> {
        const std::optional<JsonFields> body = readJsonObject(request.body);
        if (!body)
            return CaptureServer::httpResponse(400, "{}");
        if (body->text(u"getflag") == QStringLiteral("0"))
            return CaptureServer::httpResponse(200, "{\"result\":[{\"msg\":\"\",\"filesize\":\"12\"}]}");
        if (slices)
            ++*slices;
        if (hang)
            return std::nullopt;
        const qint64 start = body->text(u"startpos").value_or(QString()).toLongLong();
        const qint64 end = body->text(u"endpos").value_or(QString()).toLongLong();
        const QString part = start == missingStart ? QString() : Text.mid(start, end - start);
        return CaptureServer::httpResponse(200, "{\"result\":[{\"msg\":\"\",\"filecontent\":\"" + part.toLatin1() + "\"}]}");
    };
}

}  // namespace

class TestAttachmentsSlices : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(server_.isListening());
        server_.clearRequests();
        BaseUrl = server_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
        LoginGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000A}");
        AccountId = 1;
        OpId = 3;
    }

    void sizeQueryAndSixSlicesWithOnlyTheUserAgent();
    void aMissingSliceGivesNoPicture();
    void aFailedSizeQuerySaysWhy_data();
    void aFailedSizeQuerySaysWhy();
    void cancelEndsHangingSlices();

private:
    CaptureServer server_;
};

void TestAttachmentsSlices::sizeQueryAndSixSlicesWithOnlyTheUserAgent()
{
    server_.setResponder(rangeResponder());
    const std::atomic_bool cancel = false;
    QCOMPARE(DownloadInSlices(QStringLiteral("{X}.png"), cancel).bytes, QByteArray("ABCDEFGHI"));
    const std::vector<CapturedRequest> requests = server_.requests();
    QCOMPARE(requests.size(), size_t(7));
    QStringList ranges;
    for (const CapturedRequest &r : requests) {
        // Byte for byte: the request line, the host, the User-Agent, the session and the length.
        const QByteArray head = "POST /ROVAro/5.1/TServerMethods1/AA_GetFile_Thread/ HTTP/1.1\r\n"
                                "Host: 127.0.0.1:" + QByteArray::number(server_.port()) + "\r\n"
                                "User-Agent: Embarcadero URI Client/1.0\r\n"
                                "LoginGuid: " + LoginGuid.toLatin1() + "\r\n"
                                "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
        QCOMPARE(r.raw, head + r.body);
        const std::optional<JsonFields> body = readJsonObject(r.body);
        QVERIFY(body);
        QCOMPARE(body->text(u"fileuid"), QStringLiteral("{X}.png"));
        ranges << body->text(u"getflag").value_or(QString()) + u':' + body->text(u"startpos").value_or(QString()) + u'-'
                      + body->text(u"endpos").value_or(QString());
    }
    ranges.sort();
    QCOMPARE(ranges, QStringList({"0:0-0", "1:0-2", "1:10-12", "1:2-4", "1:4-6", "1:6-8", "1:8-10"}));
}

void TestAttachmentsSlices::aMissingSliceGivesNoPicture()
{
    server_.setResponder(rangeResponder(4));
    const std::atomic_bool cancel = false;
    const FileFetch fetched = DownloadInSlices(QStringLiteral("{X}.png"), cancel);
    QCOMPARE(fetched.bytes, QByteArray());
    QCOMPARE(fetched.failure, QStringLiteral("无法读取文件：部分内容没有收到，请刷新后重试"));
}

void TestAttachmentsSlices::aFailedSizeQuerySaysWhy_data()
{
    QTest::addColumn<QByteArray>("reply");   // empty: nothing listens
    QTest::addColumn<QString>("failure");
    QTest::newRow("no stored file") << QByteArray("{\"result\":[{\"msg\":\"\",\"filesize\":\"0\"}]}")
                                    << QStringLiteral("服务器上没有该文件");
    QTest::newRow("a refused read") << QByteArray("{\"result\":[{\"msg\":\"没有权限！\"}]}")
                                    << QStringLiteral("服务器拒绝读取文件：没有权限！");
    QTest::newRow("an unreadable answer") << QByteArray("{\"result\":[") << QStringLiteral("无法读取文件：服务器的答复无法识别");
    QTest::newRow("no server") << QByteArray() << QStringLiteral("无法读取文件：服务器拒绝连接（服务器未启动或端口不对）");
}

void TestAttachmentsSlices::aFailedSizeQuerySaysWhy()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);
    server_.answerAll(reply);
    if (reply.isEmpty())
        BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(CaptureServer::closedPort());
    const std::atomic_bool cancel = false;
    const FileFetch fetched = DownloadInSlices(QStringLiteral("{X}.png"), cancel);
    QCOMPARE(fetched.bytes, QByteArray());
    QCOMPARE(fetched.failure, failure);
    QCOMPARE(fetched.answered, !reply.isEmpty());
}

// Slices waiting for an answer stop once the download is cancelled, long before their time-out.
void TestAttachmentsSlices::cancelEndsHangingSlices()
{
    std::atomic_int slices = 0;
    server_.setResponder(rangeResponder(-1, true, &slices));
    std::atomic_bool cancel = false;
    FileFetch result{true, QByteArray("not yet"), QString()};
    std::atomic_bool done = false;
    std::thread download([&] {
        result = DownloadInSlices(QStringLiteral("{X}.png"), cancel);
        done = true;
    });
    QTRY_COMPARE_WITH_TIMEOUT(slices.load(), SliceCount, 10000);
    cancel = true;
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);   // the time-out of a slice is 60 s
    download.join();
    QCOMPARE(result.bytes, QByteArray());
    QCOMPARE(result.failure, QString());   // a cancel is no failure to tell
}

QTEST_GUILESS_MAIN(TestAttachmentsSlices)
#include "tst_attachments_slices.moc"
