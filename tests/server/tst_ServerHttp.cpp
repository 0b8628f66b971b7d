// The server's HTTP layer: request heads and routes, then a real appserver
// process on a free loopback port under slow, idle, crowded and oversized
// clients.

#include "AppServer.h"
#include "HttpClient.h"
#include "HttpRequest.h"
#include "HttpServer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

const QByteArray LinkPath = "/ROVAro/5.1/TServerMethods1/AA_LinkSrv/";
const QByteArray LinkAnswer = "\"linkstatus\":\"ok\"";
constexpr qint64 MiB = 1024 * 1024;

// An appserver with an empty database, listening on a free loopback port, for the
// lifetime of the object.
class ServerProcess {
public:
    explicit ServerProcess(const QStringList &options)
    {
        process_.start(QStringLiteral(TEST_BINARY_DIR "/bin/appserver"),
                       QStringList{"--port", "0", "--bind", "127.0.0.1", "--db", dir_.filePath("s.db")} + options);
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray output;
        while (port_ == 0 && process_.waitForReadyRead(30000)) {
            output += process_.readAllStandardOutput();
            port_ = listening.match(QString::fromUtf8(output)).captured(1).toInt();
        }
    }
    ~ServerProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromLatin1(path);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A blocking TCP connection to the server from one of the loopback addresses.
class Socket {
public:
    // receiveBuffer > 0: the socket's receive buffer in bytes (the kernel keeps a minimum).
    Socket(const char *source, int port, int receiveBuffer = 0) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0
                     && ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool isConnected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(QByteArrayView bytes) const
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // What arrives until the connection ends, `until` has been read, or timeoutMs pass.
    QByteArray read(int timeoutMs, QByteArrayView until = {}) const
    {
        QByteArray received;
        const Clock::time_point end = Clock::now() + Millis(timeoutMs);
        qsizetype searched = 0;   // until is looked for in what arrived since
        while (until.isEmpty() || received.indexOf(until, searched) < 0) {
            searched = std::max<qsizetype>(0, received.size() - until.size() + 1);
            const auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
            if (left <= 0 || !waitReadable(int(left)))
                break;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.append(chunk, n);
        }
        return received;
    }

    // True once the server has ended the connection (end of stream or reset).
    bool isClosedByPeer() const
    {
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    bool waitReadable(int timeoutMs) const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &extraFields = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraFields
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The connection test as the client sends it.
HttpResult linkServer(const ServerProcess &server)
{
    HttpClient client;
    client.setResponseTimeout(5000);
    return client.post(server.url(LinkPath), "{}",
                       {{"DSAuthUser", "Hjnedj_Bihtr"}, {"DSAuthPassword", "Kaz_Plume480"}});
}

// Peak resident size of a process in KiB (VmHWM), and its reset.
qint64 peakResidentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s*(\\d+) kB"));
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

bool resetPeakResident(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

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
    void replyBeyondTheSocketBuffersIsSentOn();
    void slowClientsHoldNoWorkerAndAreCutAtTheirDeadline();
    void connectionsPerAddressAreBounded();
    void oversizedBodyIsRefusedUnread();
    void acceptedBodyIsHeldOnce();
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

// A reply that the sockets cannot take at once is sent on as the client reads it,
// and the connection then serves the next request.
void TestServerHttp::replyBeyondTheSocketBuffersIsSentOn()
{
    QTemporaryDir dir;
    ServerSettings settings;
    settings.databasePath = dir.filePath(QStringLiteral("s.db"));
    AppServer app(settings);
    // The login dialog's list of account sets, some megabytes of it.
    app.pool().acquire()->run(QStringLiteral(
        "INSERT INTO xt_sysinfo (accountname) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n "
        "WHERE x<20000) SELECT '账套'||x||'-'||hex(randomblob(30)) FROM n"));
    HttpServer http(app, 2);
    QVERIFY(http.bind(QStringLiteral("127.0.0.1"), 0));
    std::thread serving([&] { http.run(); });
    auto stopServing = qScopeGuard([&] {
        http.stop();
        serving.join();
    });

    Socket socket("127.0.0.1", http.port(), 1);   // the smallest the kernel allows
    QVERIFY(socket.isConnected());
    const QByteArray accounts = post("/ROVAro/5.1/TServerMethods1/AA_GetLoginData/",
                                     R"({"loginflag":"0","accountid":"0","opid":"0","loadflag":"0","condition":""})");
    QVERIFY(socket.send(accounts));
    const QByteArray reply = socket.read(20000, "\"msg\":\"ok\"}]}");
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

void TestServerHttp::connectionsPerAddressAreBounded()
{
    ServerProcess server({"--max-connections-per-address", "4"});
    QVERIFY(server.port() > 0);
    std::vector<std::unique_ptr<Socket>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(std::make_unique<Socket>("127.0.0.3", server.port()));
    Socket beyond("127.0.0.3", server.port());
    QVERIFY(beyond.read(3000).startsWith("HTTP/1.1 503"));
    QVERIFY(beyond.isClosedByPeer());

    QVERIFY(linkServer(server).body.contains(LinkAnswer));
    Socket otherAddress("127.0.0.4", server.port());
    QVERIFY(otherAddress.send(post(LinkPath, "{}")));
    QVERIFY(otherAddress.read(3000, "}]}").startsWith("HTTP/1.1 200"));
    for (const auto &socket : held) {
        QVERIFY(socket->send(post(LinkPath, "{}")));
        QVERIFY(socket->read(3000, "}]}").startsWith("HTTP/1.1 200"));
    }

    // A closed connection frees its place once the server has seen the close.
    held.pop_back();
    QByteArray answer;
    for (int attempt = 0; attempt < 20 && !answer.startsWith("HTTP/1.1 200"); ++attempt) {
        Socket again("127.0.0.3", server.port());
        if (again.send(post(LinkPath, "{}")))
            answer = again.read(3000, "}]}");
        if (!answer.startsWith("HTTP/1.1 200"))
            std::this_thread::sleep_for(Millis(50));
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
}

void TestServerHttp::oversizedBodyIsRefusedUnread()
{
    ServerProcess server({});   // the default limit, 80 MiB
    QVERIFY(server.port() > 0);
    const qint64 peakBefore = peakResidentKib(server.pid());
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
    const qint64 grownKib = peakResidentKib(server.pid()) - peakBefore;
    QVERIFY2(grownKib < 20 * 1024, QByteArray::number(grownKib).constData());
    QVERIFY(linkServer(server).body.contains(LinkAnswer));
}

void TestServerHttp::acceptedBodyIsHeldOnce()
{
    ServerProcess server({});
    QVERIFY(server.port() > 0);
    QVERIFY(linkServer(server).ok);   // the server's own start-up work is done
    QVERIFY(resetPeakResident(server.pid()));
    const qint64 peakBefore = peakResidentKib(server.pid());
    constexpr qint64 Length = 60 * MiB;
    Socket socket("127.0.0.1", server.port());
    QVERIFY(socket.send("POST /ROVAro/5.1/TServerMethods1/NoSuchAction/ HTTP/1.1\r\nContent-Length: "
                        + QByteArray::number(Length) + "\r\n\r\n"));
    const QByteArray chunk(MiB, 'x');
    for (qint64 sent = 0; sent < Length; sent += chunk.size())
        QVERIFY(socket.send(chunk));
    QVERIFY(socket.read(10000, "}]}").startsWith("HTTP/1.1 200"));
    const qint64 grownKib = peakResidentKib(server.pid()) - peakBefore;
    QVERIFY2(grownKib > Length / 1024 / 2 && grownKib < Length / 1024 * 3 / 2, QByteArray::number(grownKib).constData());
}

QTEST_GUILESS_MAIN(TestServerHttp)
#include "tst_ServerHttp.moc"
