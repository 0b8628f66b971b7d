// The server's HTTP layer: request heads and routes, then a real appserver
// process on a free loopback port under slow, idle, crowded and oversized
// clients.

#include "AppServer.h"
#include "HttpRequest.h"
#include "HttpServer.h"
#include "JsonReply.h"
#include "ReclaimOrder.h"
#include "ServerSockets.h"

#include <QtTest>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The kinds of slow client the soak test holds open.
enum class Slow { HeaderTrickle, BodyTrickle, KeepAliveIdle, SilentIdle };

struct SlowClient {
    std::unique_ptr<Socket> socket;
    Slow kind;
    Clock::time_point phaseStart;   // when the server's deadline for it began
    std::optional<Clock::time_point> cut;
    int parts = 0;
};

// Opens the connection and brings it into its slow phase.
SlowClient openSlowClient(Slow kind, const char *source, int port)
{
    SlowClient c{std::make_unique<Socket>(source, port), kind, {}, {}};
    switch (kind) {
    case Slow::HeaderTrickle:
        c.socket->send("POST " + LinkPath + " HTTP/1.1\r\n");
        break;
    case Slow::BodyTrickle:
        c.socket->send("POST " + LinkPath + " HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
        break;
    case Slow::KeepAliveIdle:
        c.socket->send(post(LinkPath, "{}"));
        c.socket->read(2000, "}]}");
        break;
    case Slow::SilentIdle:
        break;
    }
    c.phaseStart = Clock::now();
    return c;
}

// An in-process server whose login dialog's list of account sets is some megabytes long, for
// the lifetime of the object: a client that reads slowly keeps its reply being sent.
class LargeReplyServer {
public:
    LargeReplyServer(int accounts, int connectionsPerAddress)
    {
        ServerSettings settings;
        settings.databasePath = dir_.filePath(QStringLiteral("s.db"));
        settings.maxConnectionsPerAddress = connectionsPerAddress;
        app_ = std::make_unique<AppServer>(settings);
        app_->pool().acquire()->run(QStringLiteral(
            "INSERT INTO xt_sysinfo (accountname) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n "
            "WHERE x<%1) SELECT '账套'||x||'-'||hex(randomblob(30)) FROM n").arg(accounts));
        http_ = std::make_unique<HttpServer>(*app_, 2);
        if (http_->bind(QStringLiteral("127.0.0.1"), 0))
            serving_ = std::thread([this] { http_->run(); });
    }
    ~LargeReplyServer()
    {
        http_->stop();
        if (serving_.joinable())
            serving_.join();
    }

    bool isListening() const { return serving_.joinable(); }
    int port() const { return http_->port(); }

    static QByteArray accountsRequest()
    {
        return post("/ROVAro/5.1/TServerMethods1/AA_GetLoginData/",
                    R"({"loginflag":"0","accountid":"0","opid":"0","loadflag":"0","condition":""})");
    }
    static constexpr QByteArrayView AccountsEnd = "\"msg\":\"ok\"}]}";

private:
    QTemporaryDir dir_;
    std::unique_ptr<AppServer> app_;
    std::unique_ptr<HttpServer> http_;
    std::thread serving_;
};

// The request, sent whole, and true when its reply says 200.
bool answered(const Socket &socket, const QByteArray &request)
{
    return socket.send(request) && socket.read(3000, "}]}").startsWith("HTTP/1.1 200");
}

// As answered, then a moment for the server's event thread to take the connection's new state in:
// a worker reports it a little after the reply left, and the order of states is the point here.
bool answeredAndSettled(const Socket &socket, const QByteArray &request)
{
    const bool ok = answered(socket, request);
    std::this_thread::sleep_for(Millis(30));
    return ok;
}

// A connection test followed by the start of the next request: after the reply, the connection
// is one still sending its head.
QByteArray requestThenStartOfNext() { return post(LinkPath, "{}") + "POST " + LinkPath + " HTTP/1.1\r\n"; }

// Idle connections that began to wait only just now go after unfinished ones: past that, they
// go first.
void waitBeyondJustWaiting() { std::this_thread::sleep_for(ReclaimOrder::JustWaiting + Millis(50)); }

using NamedSockets = std::vector<std::pair<QByteArray, const Socket *>>;

// The names of the connections the server has not ended, a moment after it ended one.
QByteArray stillOpen(const NamedSockets &sockets)
{
    std::this_thread::sleep_for(Millis(50));   // the server's close is on its way
    QByteArrayList open;
    for (const auto &[name, socket] : sockets) {
        if (!socket->isClosedByPeer())
            open << name;
    }
    return open.join(' ');
}

// The "msg" of the reply that ends what was received.
QString replyMessage(const QByteArray &received)
{
    const std::optional<JsonFields> reply = readReplyObject(received.mid(received.indexOf("\r\n\r\n") + 4));
    return reply ? reply->text(u"msg").value_or(QString()) : QStringLiteral("<no reply>");
}

// One more header line or body byte; false when the server no longer takes it.
bool trickle(SlowClient &c)
{
    ++c.parts;
    if (c.kind == Slow::HeaderTrickle)
        return c.socket->send("X-Part-" + QByteArray::number(c.parts) + ": 1\r\n");
    if (c.kind == Slow::BodyTrickle)
        return c.socket->send(" ");
    return true;
}

}  // namespace

class TestServerHttp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void headParsing_data();
    void headParsing();
    void routes_data();
    void routes();

    void requestsOverTheWire_data();
    void requestsOverTheWire();
    void keepAliveAndPipelining();
    void pipelinedRequestsThatAreNotWholeOrAreRefused();
    void replyBeyondTheSocketBuffersIsSentOn();
    void slowClientsHoldNoWorkerAndAreCutAtTheirDeadline();
    void pressedServerShortensTheWaits_data();
    void pressedServerShortensTheWaits();
    void fullTableClosesWhatHoldsLeastOldestFirst();
    void fullAddressShareClosesItsOwnConnectionsFirst();
    void requestsInProgressKeepANewcomerOut();
    void oversizedBodyIsRefusedUnread();
    void acceptedBodyIsHeldOnce();
    void bodiesBeyondTheMemoryBudgetAreRefused();
    void runningOutOfMemoryIsToldAsSuch();
    void makeDemoDbNeverOverwritesAFile();

private:
    std::unique_ptr<ServerProcess> smallBodies_;   // bodies up to 1 MiB
};

void TestServerHttp::initTestCase()
{
    smallBodies_ = std::make_unique<ServerProcess>(QStringList{"--max-body-mb", "1"});
    QVERIFY(smallBodies_->port() > 0);
}

void TestServerHttp::cleanupTestCase() { smallBodies_.reset(); }

// The build makes the tests' demo database with it; an existing file is someone's database.
void TestServerHttp::makeDemoDbNeverOverwritesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("own.db"));
    QFile own(path);
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();
    QProcess process;
    process.start(QStringLiteral(TEST_BINARY_DIR "/bin/appserver"), {"--make-demo-db", path, "--test-pwhash-min"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("does not exist yet"));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("mine"));
}

void TestServerHttp::headParsing_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<bool>("expectContinue");

    const QByteArray line = "POST /a?b=c HTTP/1.1\r\n";
    QTest::newRow("length") << line + "Host: x\r\ncontent-length: 12" << 0 << 12ll << true << false;
    QTest::newRow("no length") << line + "Host: x" << 0 << 0ll << true << false;
    QTest::newRow("repeated equal length") << line + "Content-Length: 5, 5\r\nContent-Length: 5" << 0 << 5ll << true
                                           << false;
    QTest::newRow("huge length saturates")
        << line + "Content-Length: 99999999999999999999999" << 0 << std::numeric_limits<qint64>::max() << true << false;
    QTest::newRow("close") << line + "Connection: Close" << 0 << 0ll << false << false;
    QTest::newRow("1.0 closes") << QByteArray("POST / HTTP/1.0") << 0 << 0ll << false << false;
    QTest::newRow("1.0 keep-alive") << QByteArray("POST / HTTP/1.0\r\nConnection: keep-alive") << 0 << 0ll << true
                                    << false;
    QTest::newRow("100-continue") << line + "Expect: 100-Continue\r\nContent-Length: 3" << 0 << 3ll << true << true;

    const auto refused = [&](const char *name, const QByteArray &head, int status) {
        QTest::newRow(name) << head << status << 0ll << true << false;
    };
    refused("chunked", line + "Transfer-Encoding: chunked", 411);
    refused("chunked beside a length", line + "Content-Length: 4\r\nTransfer-Encoding: chunked", 411);
    refused("differing lengths", line + "Content-Length: 5\r\nContent-Length: 6", 400);
    refused("negative length", line + "Content-Length: -1", 400);
    refused("signed length", line + "Content-Length: +1", 400);
    refused("empty length", line + "Content-Length:", 400);
    refused("folded line", line + "X-A: 1\r\n 2", 400);
    refused("space in name", line + "X A: 1", 400);
    refused("space before colon", line + "X-A : 1", 400);
    refused("no colon", line + "X-A", 400);
    refused("control in value", line + "X-A: 1\x01", 400);
    refused("bare line feed", line + "X-A: 1\nX-B: 2", 400);
    refused("no version", "POST /a", 400);
    refused("absolute target", "POST http://x/a HTTP/1.1", 400);
    refused("lower-case version", "POST /a http/1.1", 400);
    refused("HTTP/2", "POST /a HTTP/2.0", 505);
    QByteArray many = line.chopped(2);
    for (int i = 0; i <= MaxHeaderFields; ++i)
        many += "\r\nX-" + QByteArray::number(i) + ": 1";
    refused("too many fields", many, 431);
}

void TestServerHttp::headParsing()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    const HeadParse parsed = parseHttpHead(head);
    QCOMPARE(parsed.errorStatus, status);
    if (status != 0)
        return;
    QCOMPARE(parsed.head.method, QByteArray("POST"));
    QTEST(parsed.head.contentLength, "length");
    QTEST(parsed.head.keepAlive, "keepAlive");
    QTEST(parsed.head.expectContinue, "expectContinue");
}

void TestServerHttp::routes_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("action");   // empty: no route

    QTest::newRow("trailing slash") << LinkPath << "AA_LinkSrv";
    QTest::newRow("no trailing slash") << QByteArray("/ROVAro/5.1/TServerMethods1/XT_LoginUser") << "XT_LoginUser";
    QTest::newRow("digits") << QByteArray("/ROVAro/5.1/TServerMethods1/A1_b2/") << "A1_b2";
    QTest::newRow("no action") << QByteArray("/ROVAro/5.1/TServerMethods1/") << "";
    QTest::newRow("two slashes") << QByteArray("/ROVAro/5.1/TServerMethods1/AA_LinkSrv//") << "";
    QTest::newRow("deeper") << QByteArray("/ROVAro/5.1/TServerMethods1/AA/LinkSrv/") << "";
    QTest::newRow("other character") << QByteArray("/ROVAro/5.1/TServerMethods1/AA-LinkSrv/") << "";
    QTest::newRow("encoded") << QByteArray("/ROVAro/5.1/TServerMethods1/AA%5FLinkSrv/") << "";
    QTest::newRow("other case") << QByteArray("/rovaro/5.1/TServerMethods1/AA_LinkSrv/") << "";
    QTest::newRow("other version") << QByteArray("/ROVAro/5x1/TServerMethods1/AA_LinkSrv/") << "";
}

void TestServerHttp::routes()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, action);
    QCOMPARE(routeAction(path).value_or(QString()), action);
}

void TestServerHttp::requestsOverTheWire_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");   // how the reply begins

    const QByteArray auth = "DSAuthUser: Hjnedj_Bihtr\r\nDSAuthPassword: Kaz_Plume480\r\n";
    QTest::newRow("action") << post(LinkPath, "{}", auth) << QByteArray("HTTP/1.1 200 OK\r\n");
    QTest::newRow("header names in any case") << post(LinkPath, "{}", auth.toLower()) << QByteArray("HTTP/1.1 200");
    QTest::newRow("line ends before a request") << "\r\n\r\n" + post(LinkPath, "{}") << QByteArray("HTTP/1.1 200");
    QTest::newRow("other path") << post("/ROVAro/5.1/Other/AA_LinkSrv/", "{}") << QByteArray("HTTP/1.1 404");
    QTest::newRow("get") << "GET " + LinkPath + " HTTP/1.1\r\n\r\n" << QByteArray("HTTP/1.1 405");
    QTest::newRow("chunked") << "POST " + LinkPath + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
                             << QByteArray("HTTP/1.1 411");
    QTest::newRow("head too large") << "POST " + LinkPath + " HTTP/1.1\r\nX-A: " + QByteArray(70000, 'a') + "\r\n\r\n"
                                    << QByteArray("HTTP/1.1 431");
    // Only the head is sent: the answer comes before any of the body.
    QTest::newRow("body above the limit") << "POST " + LinkPath + " HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"
                                          << QByteArray("HTTP/1.1 413");
    QTest::newRow("100-continue") << "POST " + LinkPath + " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1048576\r\n\r\n"
                                  << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
}

void TestServerHttp::requestsOverTheWire()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Socket socket("127.0.0.1", smallBodies_->port());
    QVERIFY(socket.isConnected());
    QVERIFY(socket.send(request));
    const bool answered = reply.startsWith("HTTP/1.1 200");
    const QByteArray received = socket.read(3000, answered ? "}]}" : "\r\n\r\n");
    QVERIFY2(received.startsWith(reply), received.left(200).constData());
    QCOMPARE(received.contains("\"linkstatus\""), answered);
    QCOMPARE(received.contains("\r\nContent-Type: application/json; charset=utf-8\r\n"), answered);
}

void TestServerHttp::keepAliveAndPipelining()
{
    ServerProcess server({});
    QVERIFY(server.port() > 0);
    Socket socket("127.0.0.1", server.port());
    QVERIFY(socket.isConnected());
    // A bad connection test answers "refused", a good one "ok": the order of replies shows.
    const QByteArray bad = post(LinkPath, "{}");
    const QByteArray good = post(LinkPath, "{}", "DSAuthUser: Hjnedj_Bihtr\r\nDSAuthPassword: Kaz_Plume480\r\n");
    QVERIFY(socket.send(bad + good + bad));
    QByteArray replies;
    for (int i = 0; i < 3; ++i)
        replies += socket.read(3000, "}]}");
    QCOMPARE(replies.count("HTTP/1.1 200 OK"), 3);
    const qsizetype ok = replies.indexOf(LinkAnswer);
    QVERIFY(ok > replies.indexOf("refused") && ok < replies.lastIndexOf("refused"));
    QVERIFY(!replies.contains("Connection: close"));
    QVERIFY(socket.send(post(LinkPath, "{}", "Connection: close\r\n")));
    const QByteArray last = socket.read(3000);
    QVERIFY(last.contains("Connection: close\r\n"));
    QVERIFY(socket.isClosedByPeer());
}

// Behind an answered request, one whose body is still coming is read on when it comes, and one
// to refuse is refused after the answer before it.
void TestServerHttp::pipelinedRequestsThatAreNotWholeOrAreRefused()
{
    ServerProcess server({});
    QVERIFY(server.port() > 0);
    Socket socket("127.0.0.1", server.port());
    QVERIFY(socket.isConnected());
    const QByteArray good = post(LinkPath, "{}", "DSAuthUser: Hjnedj_Bihtr\r\nDSAuthPassword: Kaz_Plume480\r\n");
    QVERIFY(socket.send(good + good.chopped(1)));
    QVERIFY(socket.read(3000, "}]}").contains(LinkAnswer));
    QVERIFY(socket.send(good.right(1)));
    QVERIFY(socket.read(3000, "}]}").contains(LinkAnswer));
    QVERIFY(socket.send(good + "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n" + good));
    const QByteArray replies = socket.read(3000);
    QCOMPARE(replies.count("HTTP/1.1 200 OK"), 1);
    QVERIFY2(replies.indexOf(LinkAnswer) < replies.indexOf("HTTP/1.1 404"), replies.constData());
    QVERIFY(replies.contains("Connection: close\r\n"));
    QVERIFY(socket.isClosedByPeer());
}

// A reply that the sockets cannot take at once is sent on as the client reads it,
// and the connection then serves the next request.
void TestServerHttp::replyBeyondTheSocketBuffersIsSentOn()
{
    LargeReplyServer server(20000, 64);
    QVERIFY(server.isListening());
    Socket socket("127.0.0.1", server.port(), 1);   // the smallest the kernel allows
    QVERIFY(socket.isConnected());
    QVERIFY(socket.send(LargeReplyServer::accountsRequest()));
    const QByteArray reply = socket.read(20000, LargeReplyServer::AccountsEnd);
    const qsizetype headEnd = reply.indexOf("\r\n\r\n") + 4;
    const QByteArray head = reply.left(headEnd);
    QVERIFY2(head.startsWith("HTTP/1.1 200 OK"), head.constData());
    const qsizetype length = head.mid(head.indexOf("Content-Length: ") + 16).split('\r').first().toLongLong();
    QVERIFY2(length > MiB, QByteArray::number(length).constData());
    QCOMPARE(reply.size() - headEnd, length);
    QVERIFY(socket.send(post(LinkPath, "{}", "DSAuthUser: Hjnedj_Bihtr\r\nDSAuthPassword: Kaz_Plume480\r\n")));
    QVERIFY(socket.read(3000, "}]}").contains(LinkAnswer));
}

void TestServerHttp::slowClientsHoldNoWorkerAndAreCutAtTheirDeadline()
{
    constexpr int Deadline = 1500;
    ServerProcess server({"--threads", "8", "--idle-timeout", "1.5", "--header-timeout", "1.5", "--body-timeout",
                          "1.5", "--max-connections-per-address", "16"});
    QVERIFY(server.port() > 0);
    const char *sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<SlowClient> slow;
    for (int i = 0; i < 64; ++i)
        slow.push_back(openSlowClient(Slow(i % 4), sources[i / 16], server.port()));
    for (const SlowClient &c : slow)
        QVERIFY(c.socket->isConnected());

    std::atomic<bool> stop{false};
    int answered = 0;
    qint64 slowestMs = 0;
    QByteArray failure;
    std::thread normalClient([&] {
        while (!stop) {
            const Clock::time_point start = Clock::now();
            const HttpResult result = linkServer(server);
            slowestMs = std::max<qint64>(slowestMs, std::chrono::duration_cast<Millis>(Clock::now() - start).count());
            if (!result.ok || !result.body.contains(LinkAnswer))
                failure = result.error.toUtf8() + result.body;
            ++answered;
        }
    });

    // Trickle until every slow client is cut or well past the deadline.
    const Clock::time_point giveUp = Clock::now() + Millis(Deadline + 2500);
    Clock::time_point nextTrickle = Clock::now();
    int open = int(slow.size());
    while (open > 0 && Clock::now() < giveUp) {
        if (Clock::now() >= slow.front().phaseStart + Millis(Deadline / 2))
            stop = true;   // the normal client ran while every slow one was still open
        const bool trickleNow = Clock::now() >= nextTrickle;
        if (trickleNow)
            nextTrickle += Millis(250);
        for (SlowClient &c : slow) {
            if (c.cut)
                continue;
            if (c.socket->isClosedByPeer() || (trickleNow && !trickle(c))) {
                c.cut = Clock::now();
                --open;
            }
        }
        std::this_thread::sleep_for(Millis(10));
    }
    stop = true;
    normalClient.join();

    QVERIFY2(failure.isEmpty(), failure.constData());
    QVERIFY(answered > 0);
    QVERIFY2(slowestMs < 1000, QByteArray::number(slowestMs).constData());
    for (const SlowClient &c : slow) {
        QVERIFY2(c.cut, QByteArray::number(int(c.kind)).constData());
        const qint64 lived = std::chrono::duration_cast<Millis>(*c.cut - c.phaseStart).count();
        QVERIFY2(lived > Deadline - 250 && lived < Deadline + 1000, QByteArray::number(lived).constData());
    }
}

void TestServerHttp::pressedServerShortensTheWaits_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("cutEarly");
    QTest::newRow("idle, three quarters of the table") << int(Slow::SilentIdle) << 6 << true;
    QTest::newRow("unfinished head, three quarters") << int(Slow::HeaderTrickle) << 6 << true;
    QTest::newRow("unfinished body, three quarters") << int(Slow::BodyTrickle) << 6 << true;
    QTest::newRow("idle, below three quarters") << int(Slow::SilentIdle) << 5 << false;
}

// With three quarters of its connections in use, the server gives those that hold little a
// tenth of their usual wait: 1 s of 10.
void TestServerHttp::pressedServerShortensTheWaits()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(bool, cutEarly);
    ServerProcess server({"--max-connections", "8", "--idle-timeout", "10", "--header-timeout", "10",
                          "--body-timeout", "10"});
    QVERIFY(server.port() > 0);
    std::vector<SlowClient> slow;
    for (int i = 0; i < count; ++i)
        slow.push_back(openSlowClient(Slow(kind), "127.0.0.2", server.port()));
    // Generous bounds for a loaded machine; unpressed, they would live 10 s. Once one is cut the
    // table is below three quarters again, and the others may keep their usual wait.
    const Clock::time_point giveUp = Clock::now() + Millis(3000);
    int open = count;
    while (open == count && Clock::now() < giveUp) {
        for (SlowClient &c : slow) {
            if (!c.cut && c.socket->isClosedByPeer()) {
                c.cut = Clock::now();
                --open;
            }
        }
        std::this_thread::sleep_for(Millis(10));
    }
    QCOMPARE(open < count, cutEarly);
    for (const SlowClient &c : slow) {
        if (!c.cut)
            continue;
        const qint64 lived = std::chrono::duration_cast<Millis>(*c.cut - c.phaseStart).count();
        QVERIFY2(lived > 900 && lived < 3000, QByteArray::number(lived).constData());
    }
}

// A new client is taken into a full table: the connection that holds least goes for it, those
// waiting for a request before those still sending one, the oldest first.
void TestServerHttp::fullTableClosesWhatHoldsLeastOldestFirst()
{
    ServerProcess server({"--max-connections", "4", "--idle-timeout", "60", "--header-timeout", "60"});
    QVERIFY(server.port() > 0);
    const Socket a("127.0.0.2", server.port()), b("127.0.0.3", server.port()), c("127.0.0.4", server.port()),
        d("127.0.0.5", server.port());
    QVERIFY(answeredAndSettled(a, post(LinkPath, "{}")));
    QVERIFY(answeredAndSettled(b, requestThenStartOfNext()));
    QVERIFY(answeredAndSettled(c, post(LinkPath, "{}")));
    QVERIFY(answeredAndSettled(d, requestThenStartOfNext()));
    const NamedSockets held{{"a", &a}, {"b", &b}, {"c", &c}, {"d", &d}};
    QCOMPARE(stillOpen(held), QByteArray("a b c d"));
    waitBeyondJustWaiting();

    std::vector<std::unique_ptr<Socket>> newcomers;
    for (const char *left : {"b c d", "b d", "d", ""}) {
        newcomers.push_back(std::make_unique<Socket>("127.0.0.6", server.port()));
        QVERIFY(answered(*newcomers.back(), requestThenStartOfNext()));
        QCOMPARE(stillOpen(held), QByteArray(left));
    }
}

// Beyond its share an address's newcomer takes the place of that address's own connections, in
// the same order; another address keeps its own.
void TestServerHttp::fullAddressShareClosesItsOwnConnectionsFirst()
{
    ServerProcess server({"--max-connections-per-address", "3"});
    QVERIFY(server.port() > 0);
    const Socket other("127.0.0.4", server.port()), idle1("127.0.0.3", server.port()),
        unfinished("127.0.0.3", server.port()), idle2("127.0.0.3", server.port());
    QVERIFY(answeredAndSettled(other, post(LinkPath, "{}")));
    QVERIFY(answeredAndSettled(idle1, post(LinkPath, "{}")));
    QVERIFY(answeredAndSettled(unfinished, requestThenStartOfNext()));
    QVERIFY(answeredAndSettled(idle2, post(LinkPath, "{}")));
    const NamedSockets held{{"other", &other}, {"idle1", &idle1}, {"unfinished", &unfinished}, {"idle2", &idle2}};
    waitBeyondJustWaiting();

    std::vector<std::unique_ptr<Socket>> newcomers;
    for (const char *left : {"other unfinished idle2", "other unfinished", "other"}) {
        newcomers.push_back(std::make_unique<Socket>("127.0.0.3", server.port()));
        QVERIFY(answered(*newcomers.back(), requestThenStartOfNext()));
        QCOMPARE(stillOpen(held), QByteArray(left));
    }
    QVERIFY(answered(other, post(LinkPath, "{}")));
}

// An address whose share is all requests in progress (replies being sent to clients that read
// slowly) gets 503 for a newcomer, and the replies go on whole.
void TestServerHttp::requestsInProgressKeepANewcomerOut()
{
    LargeReplyServer server(60000, 2);
    QVERIFY(server.isListening());
    const Socket slow1("127.0.0.3", server.port(), 1), slow2("127.0.0.3", server.port(), 1);
    QVERIFY(slow1.send(LargeReplyServer::accountsRequest()));
    QVERIFY(slow2.send(LargeReplyServer::accountsRequest()));
    QVERIFY(slow1.waitReadable(5000) && slow2.waitReadable(5000));   // both replies under way

    const Socket newcomer("127.0.0.3", server.port());
    const QByteArray refusal = newcomer.read(3000, "}]}");
    QVERIFY2(refusal.startsWith("HTTP/1.1 503"), refusal.left(100).constData());
    QCOMPARE(replyMessage(refusal), QStringLiteral("服务器繁忙，请稍后再试！"));
    QVERIFY(newcomer.read(3000).isEmpty());
    QVERIFY(newcomer.isClosedByPeer());

    for (const Socket *slow : {&slow1, &slow2}) {
        const QByteArray reply = slow->read(20000, LargeReplyServer::AccountsEnd);
        QVERIFY(reply.startsWith("HTTP/1.1 200"));
        QVERIFY2(reply.endsWith(LargeReplyServer::AccountsEnd), QByteArray::number(reply.size()).constData());
    }
    const Socket later("127.0.0.3", server.port());   // takes the place of an idle one
    QVERIFY(answered(later, post(LinkPath, "{}")));
}

void TestServerHttp::oversizedBodyIsRefusedUnread()
{
    ServerProcess server({});   // the default limit, 80 MiB
    QVERIFY(server.port() > 0);
    const qint64 peakBefore = processStatusKib(server.pid(), "VmHWM");
    QVERIFY(peakBefore > 0);
    constexpr qint64 Announced = 200 * MiB;
    Socket socket("127.0.0.1", server.port());
    QVERIFY(socket.send("POST " + LinkPath + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(Announced)
                        + "\r\n\r\n"));
    QVERIFY(socket.read(3000, "\r\n\r\n").startsWith("HTTP/1.1 413"));

    // The body comes anyway; the server drops it or ends the connection, and grows by none of it.
    const QByteArray chunk(MiB, 'x');
    for (qint64 sent = 0; sent < Announced && socket.send(chunk);)
        sent += chunk.size();
    socket.read(5000);
    QVERIFY(socket.isClosedByPeer());
    const qint64 grownKib = processStatusKib(server.pid(), "VmHWM") - peakBefore;
    QVERIFY2(grownKib < 20 * 1024, QByteArray::number(grownKib).constData());
    QVERIFY(linkServer(server).body.contains(LinkAnswer));
}

void TestServerHttp::acceptedBodyIsHeldOnce()
{
    ServerProcess server({});
    QVERIFY(server.port() > 0);
    QVERIFY(linkServer(server).ok);   // the server's own start-up work is done
    QVERIFY(resetPeakResident(server.pid()));
    const qint64 peakBefore = processStatusKib(server.pid(), "VmHWM");
    constexpr qint64 Length = 60 * MiB;
    Socket socket("127.0.0.1", server.port());
    QVERIFY(socket.send("POST /ROVAro/5.1/TServerMethods1/NoSuchAction/ HTTP/1.1\r\nContent-Length: "
                        + QByteArray::number(Length) + "\r\n\r\n"));
    const QByteArray chunk(MiB, 'x');
    for (qint64 sent = 0; sent < Length; sent += chunk.size())
        QVERIFY(socket.send(chunk));
    QVERIFY(socket.read(10000, "}]}").startsWith("HTTP/1.1 200"));
    const qint64 grownKib = processStatusKib(server.pid(), "VmHWM") - peakBefore;
    QVERIFY2(grownKib > Length / 1024 / 2 && grownKib < Length / 1024 * 3 / 2, QByteArray::number(grownKib).constData());
}

// Bodies take their length from the budget before they are read: one that does not fit is refused
// at once as "busy", small ones keep the last eighth, and what was accepted is read to its end.
void TestServerHttp::bodiesBeyondTheMemoryBudgetAreRefused()
{
    ServerProcess server({"--memory-budget-mb", "8"});
    QVERIFY(server.port() > 0);
    const auto head = [](qint64 length) {
        return "POST " + LinkPath + " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: "
               + QByteArray::number(length) + "\r\n\r\n";
    };
    const auto body = [](qint64 length) { return "{\"x\":\"" + QByteArray(length - 8, ' ') + "\"}"; };
    const QByteArray goOn = "HTTP/1.1 100 Continue\r\n\r\n";

    const Socket held("127.0.0.2", server.port());
    QVERIFY(held.send(head(6 * MiB)));
    QCOMPARE(held.read(3000, "\r\n\r\n"), goOn);
    const Socket tooLarge("127.0.0.3", server.port());
    QVERIFY(tooLarge.send(head(3 * MiB / 2)));
    const QByteArray refusal = tooLarge.read(3000, "}]}");
    QVERIFY2(refusal.startsWith("HTTP/1.1 503"), refusal.left(100).constData());
    QCOMPARE(replyMessage(refusal), QStringLiteral("服务器繁忙，请稍后再试！"));
    const Socket small("127.0.0.4", server.port());
    QVERIFY(small.send(head(64 * 1024)));
    QCOMPARE(small.read(3000, "\r\n\r\n"), goOn);
    QVERIFY(small.send(body(64 * 1024)));
    QVERIFY(small.read(3000, "}]}").startsWith("HTTP/1.1 200"));
    QVERIFY(linkServer(server).body.contains(LinkAnswer));

    QVERIFY(held.send(body(6 * MiB)));
    QVERIFY(held.read(5000, "}]}").startsWith("HTTP/1.1 200"));
    const Socket again("127.0.0.3", server.port());
    QVERIFY(again.send(head(3 * MiB / 2)));
    QCOMPARE(again.read(3000, "\r\n\r\n"), goOn);
}

// A body that fits in the budget but not in what the process may still map is answered with
// the lack of memory, never as a malformed body, and the server goes on.
void TestServerHttp::runningOutOfMemoryIsToldAsSuch()
{
    ServerProcess server({});
    QVERIFY(server.port() > 0);
    QVERIFY(linkServer(server).ok);
    const qint64 mapped = processStatusKib(server.pid(), "VmSize") * 1024;
    QVERIFY(mapped > 0);
    // Room for the body, not for reading it.
    const rlimit cap{rlim_t(mapped + 100 * MiB), RLIM_INFINITY};
    QVERIFY(prlimit(pid_t(server.pid()), RLIMIT_AS, &cap, nullptr) == 0);
    HttpClient client;
    client.setResponseTimeout(30000);
    // A long array: a long string would be passed over, an array's every element is indexed.
    QByteArray numbers(40 * MiB - 1, ',');
    for (qsizetype i = 0; i < numbers.size(); i += 2)
        numbers[i] = '1';
    const HttpResult result = client.post(server.url(LinkPath), "{\"x\":[" + numbers + "]}");
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    QVERIFY(prlimit(pid_t(server.pid()), RLIMIT_AS, &unlimited, nullptr) == 0);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.status, 200);   // the body was read; reading its JSON found no memory
    const std::optional<JsonFields> reply = readReplyObject(result.body);
    QVERIFY2(reply, result.body.left(200).constData());
    QCOMPARE(reply->text(u"msg"), std::optional<QString>(OutOfMemoryText));
    QVERIFY(linkServer(server).body.contains(LinkAnswer));
}

QTEST_GUILESS_MAIN(TestServerHttp)
#include "tst_ServerHttp.moc"
