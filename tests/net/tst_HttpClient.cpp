/*
 * Tests HttpClient against a local CaptureServer, which records each raw request and answers
 * through a responder, and against a bare socket peer that hangs up. The checks cover the exact
 * headers and body of a POST, replacing and emptying headers, refusing line breaks in a header,
 * and mapping connection failures to TransportFault values with Chinese user text. They also cover
 * passing the status and an undecoded body through, following a redirect with its cookie, progress
 * callbacks that can abort, and downloads that overwrite the target file only when complete. A
 * final test uses one client from several threads.
 */
#include "CaptureServer.h"
#include "HttpClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// A canned JSON reply for tests where only success matters; the result body is compared with it
// byte for byte.
const QByteArray Reply = R"({"result":[{"msg":""}]})";

// Lowercases and sorts the header names, so the comparison ignores case and order but still
// catches a header that is extra, missing or repeated.
QByteArrayList headerNames(const CapturedRequest &request)
{
    QByteArrayList names;
    for (const auto &header : request.headers)
        names << header.first.toLower();
    std::sort(names.begin(), names.end());
    return names;
}

// Serves /start with a cookie and a redirect, /file with payload (only to that cookie),
// /missing with 404.
CaptureServer::Responder webSite(const QByteArray &payload)
{
    // The redirect gives a relative Location and sets the cookie itself. /file therefore succeeds
    // only when the client follows the redirect and sends the cookie back; every other request,
    // including /file without the cookie, gets the 404 page.
    return [payload](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target == "/start")
            return CaptureServer::httpResponse(302, {}, "text/html", "Location: /file\r\nSet-Cookie: s=1\r\n");
        if (request.target == "/file" && request.header("Cookie") == "s=1")
            return CaptureServer::httpResponse(200, payload, "application/octet-stream");
        return CaptureServer::httpResponse(404, "<html>not found</html>", "text/html");
    };
}

} // namespace

class TestNetHttpClient : public QObject {
    Q_OBJECT
private slots:
    void postSendsStandardHeadersAndExactBody();
    void headersCanBeReplacedAndEmpty();
    void headerWithLineBreakIsRefused();
    void transportFailures_data();
    void transportFailures();
    void everyTransportFaultReadsInChinese();
    void statusAndEncodingAreLeftAlone();
    void getFollowsRedirectKeepingCookies();
    void progressCanAbort();
    void getToFileWritesOnlyCompleteDownloads_data();
    void getToFileWritesOnlyCompleteDownloads();
    void oneClientServesSeveralThreads();
};

void TestNetHttpClient::postSendsStandardHeadersAndExactBody()
{
    CaptureServer server;
    QVERIFY(server.isListening());
    server.answerAll(Reply);
    HttpClient client;
    // Long enough for curl to ask for 100-continue unless told not to.
    const QByteArray body = "{\"a\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
    const HttpResult result = client.post(server.url() + "/ROVAro/5.1/TServerMethods1/AA_Delete1/", body,
                                          {{"LoginGuid", "{ABC}"}});
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body, Reply);

    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(1));
    const CapturedRequest &request = requests[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/ROVAro/5.1/TServerMethods1/AA_Delete1/"));
    QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    // Exactly these nine names: any Expect header, or any other addition, would make the list
    // differ.
    QCOMPARE(headerNames(request),
             QByteArrayList({"accept", "accept-charset", "accept-encoding", "accept-language", "content-length",
                             "content-type", "host", "loginguid", "user-agent"}));
    QCOMPARE(request.header("Accept"), QByteArray("application/json;"));
    QCOMPARE(request.header("Accept-Charset"), QByteArray("UTF-8"));
    QCOMPARE(request.header("Accept-Encoding"), QByteArray("UTF-8"));
    QCOMPARE(request.header("Accept-Language"), QByteArray("zh-CN"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json;UTF-8;"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Embarcadero URI Client/1.0"));
    QCOMPARE(request.header("LoginGuid"), QByteArray("{ABC}"));
    QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
    QCOMPARE(request.body, body);
    // Nothing followed the declared Content-Length on the connection.
    QCOMPARE(request.afterBody, QByteArray());
}

// setHeader replaces a default header regardless of case: "accept" overrides Accept and it is sent
// once. It also adds new headers. A per-call header with an empty value is still sent, once, with
// an empty value.
void TestNetHttpClient::headersCanBeReplacedAndEmpty()
{
    CaptureServer server;
    server.answerAll(Reply);
    HttpClient client;
    client.setHeader("accept", "text/html");
    client.setHeader("DSAuthUser", "user");
    QVERIFY(client.post(server.url() + "/x/", "{}", {{"DSAuthPassword", ""}}).ok);
    const CapturedRequest request = server.requests().at(0);
    QCOMPARE(request.headerCount("Accept"), 1);
    QCOMPARE(request.header("Accept"), QByteArray("text/html"));
    QCOMPARE(request.header("DSAuthUser"), QByteArray("user"));
    QCOMPARE(request.headerCount("DSAuthPassword"), 1);
    QCOMPARE(request.header("DSAuthPassword"), QByteArray());
}

void TestNetHttpClient::headerWithLineBreakIsRefused()
{
    CaptureServer server;
    server.answerAll(Reply);
    HttpClient client;
    // A CR LF inside a value would start a new header line; the post must fail with an error
    // before any request reaches the server.
    const HttpResult result = client.post(server.url() + "/x/", "{}", {{"LoginGuid", "a\r\nInjected: 1"}});
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(server.requests().empty());
}

// Closed is a port with no listener, Silent is a CaptureServer that never answers, and HangsUp is
// a HangingUpPeer.
enum class Peer { Closed, Silent, HangsUp };

// A loopback listener that closes each of `connections` connections as soon as their request
// has arrived, without a word.
class HangingUpPeer {
public:
    // Binds to port 0 on loopback so the system picks a free port, which getsockname reads back.
    // If any step fails, port_ stays 0 and no thread starts. The thread accepts exactly
    // `connections` connections and reads at most 256 bytes of each request before closing it.
    explicit HangingUpPeer(int connections)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener_, 4) != 0
            || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                const int fd = accept(listener_, nullptr, nullptr);
                if (fd < 0)
                    return;
                char head[256];
                (void)recv(fd, head, sizeof head, 0);
                close(fd);
            }
        });
    }
    // The listener is shut down before the join so a blocked accept returns and the thread can end
    // even when fewer connections came than it waits for.
    ~HangingUpPeer()
    {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

void TestNetHttpClient::transportFailures_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<TransportFault>("fault");
    QTest::addColumn<bool>("sent");
    QTest::newRow("closed port: never reached") << Peer::Closed << TransportFault::Refused << false;
    QTest::newRow("no answer in time: sent, unanswered") << Peer::Silent << TransportFault::TimedOut << true;
    QTest::newRow("closed without a reply: sent, unanswered") << Peer::HangsUp << TransportFault::Reset << true;
}

void TestNetHttpClient::transportFailures()
{
    QFETCH(Peer, peer);
    QFETCH(TransportFault, fault);
    QFETCH(bool, sent);
    CaptureServer server;
    server.answerNever();
    // Two connections, because each row sends a post and then a get; other rows pass 0 and the
    // thread's loop never runs.
    HangingUpPeer hangingUp(peer == Peer::HangsUp ? 2 : 0);
    const QString url = peer == Peer::Closed    ? QStringLiteral("http://127.0.0.1:%1").arg(CaptureServer::closedPort())
                        : peer == Peer::HangsUp ? hangingUp.url()
                                                : server.url();
    HttpClient client;
    // A 300 ms response timeout keeps the silent row short and makes its failure TimedOut.
    client.setResponseTimeout(300);
    // Post and get must report the same fault. Refused means nothing was sent; TimedOut and Reset
    // mean the request went out, which unanswered() must also report.
    for (const HttpResult &result : {client.post(url + "/x/", "{}"), client.get(url + "/x")}) {
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());   // the technical words, for the log
        QVERIFY(result.body.isEmpty());
        QCOMPARE(result.fault, fault);
        QCOMPARE(result.sent, sent);
        QCOMPARE(result.unanswered(), sent);
    }
}

// What the user reads of a transport failure is Chinese, whatever libcurl said.
void TestNetHttpClient::everyTransportFaultReadsInChinese()
{
    // Each value from 0 through LastTransportFault must contain at least one character at or above
    // U+4E00, the start of the CJK Unified Ideographs block. The mapping checks show that the same
    // curl code splits by errno, refused versus unreachable, and that an unlisted code becomes
    // Other.
    for (int f = 0; f <= int(LastTransportFault); ++f) {
        const QString text = TransportFaultText(TransportFault(f));
        const bool chinese = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00; });
        QVERIFY2(chinese, qPrintable(QStringLiteral("fault %1: \"%2\"").arg(f).arg(text)));
    }
    QCOMPARE(TransportFaultOf(CURLE_COULDNT_CONNECT, ECONNREFUSED), TransportFault::Refused);
    QCOMPARE(TransportFaultOf(CURLE_COULDNT_CONNECT, EHOSTUNREACH), TransportFault::Unreachable);
    QCOMPARE(TransportFaultOf(CURLE_COULDNT_RESOLVE_HOST, 0), TransportFault::NameNotResolved);
    QCOMPARE(TransportFaultOf(CURLE_RECV_ERROR, ECONNRESET), TransportFault::Reset);
    QCOMPARE(TransportFaultOf(CURLE_SSL_CONNECT_ERROR, 0), TransportFault::Other);
}

void TestNetHttpClient::statusAndEncodingAreLeftAlone()
{
    CaptureServer server;
    // Not gzip at all: automatic decompression would turn this into an error.
    server.setResponder([](const CapturedRequest &) {
        return CaptureServer::httpResponse(500, "<html>error</html>", "text/html", "Content-Encoding: gzip\r\n");
    });
    HttpClient client;
    // ok reports only that the transport worked, so a 500 answer is still ok, with the status and
    // the body exactly as the server sent them.
    const HttpResult result = client.post(server.url() + "/x/", "{}");
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.status, 500);
    QCOMPARE(result.body, QByteArray("<html>error</html>"));
}

void TestNetHttpClient::getFollowsRedirectKeepingCookies()
{
    CaptureServer server;
    // After the transfer ends, the last progress call must report received and total both equal to
    // the payload size.
    const QByteArray payload(100000, 'p');
    server.setResponder(webSite(payload));
    HttpClient client;
    client.setConnectTimeout(3000);
    client.setResponseTimeout(10000);
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;
    const HttpResult result = client.get(server.url() + "/start", [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
        return true;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.body, payload);
    QCOMPARE(lastReceived, qint64(payload.size()));
    QCOMPARE(lastTotal, qint64(payload.size()));
    const auto requests = server.requests();
    // The first request goes to /start and the second, after the redirect, goes to /file as a GET
    // with the same User-Agent and no body.
    QCOMPARE(requests.size(), size_t(2));
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[1].header("User-Agent"), QByteArray("Embarcadero URI Client/1.0"));
    QCOMPARE(requests[1].body, QByteArray());
}

void TestNetHttpClient::progressCanAbort()
{
    CaptureServer server;
    server.setResponder(webSite(QByteArray(100000, 'p')));
    HttpClient client;
    // A progress callback that returns false stops the transfer; the result is a failure with
    // fault Aborted.
    const HttpResult result = client.get(server.url() + "/start", [](qint64, qint64) { return false; });
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.fault, TransportFault::Aborted);
}

void TestNetHttpClient::getToFileWritesOnlyCompleteDownloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("abort");
    QTest::addColumn<bool>("saved");
    QTest::newRow("complete") << "/start" << false << true;
    QTest::newRow("not found") << "/missing" << false << false;
    QTest::newRow("aborted") << "/start" << true << false;
}

void TestNetHttpClient::getToFileWritesOnlyCompleteDownloads()
{
    QFETCH(QString, path);
    QFETCH(bool, abort);
    QFETCH(bool, saved);
    CaptureServer server;
    const QByteArray payload(200000, 'u');
    server.setResponder(webSite(payload));
    QTemporaryDir dir;
    // The target already holds "old", and a failed or aborted download must leave it untouched.
    // The directory must hold only the target afterwards, so no partial file may remain. A 404
    // counts as a failure here, unlike a post.
    const QString target = dir.filePath("MoxUpgrader.exe");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    HttpClient client;
    const HttpResult result = client.getToFile(server.url() + path, target, [abort](qint64, qint64) { return !abort; });
    QCOMPARE(result.ok, saved);
    QCOMPARE(result.error.isEmpty(), saved);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved ? payload : QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"MoxUpgrader.exe"});
}

// Four threads each post five distinct bodies through the one shared client. The echo responder
// returns each body unchanged, so a match shows that replies were not mixed up between threads.
// Each entry of matches is written by its own thread only, and the server must have seen 20
// requests.
void TestNetHttpClient::oneClientServesSeveralThreads()
{
    CaptureServer server;
    server.setResponder([](const CapturedRequest &request) { return CaptureServer::httpResponse(200, request.body); });
    HttpClient client;
    std::vector<std::thread> threads;
    std::vector<int> matches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const QByteArray body = QByteArray::number(t * 100 + i);
                const HttpResult result = client.post(server.url() + "/echo/", body);
                matches[size_t(t)] += result.ok && result.body == body;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(matches, std::vector<int>(4, 5));
    QCOMPARE(server.requests().size(), size_t(20));
}

QTEST_GUILESS_MAIN(TestNetHttpClient)
#include "tst_HttpClient.moc"
