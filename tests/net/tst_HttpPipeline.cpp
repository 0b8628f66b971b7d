// The pipelined sender against a loopback peer that answers the requests of a connection in
// order, as a script tells it: in batches, or closing the connection before some replies.

#include "CaptureServer.h"
#include "HttpPipeline.h"

#include <QHash>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// What the peer does once a connection has brought `received` requests.
enum class Step { AnswerAll, Wait, Close };
using Script = std::function<Step(int connection, int received)>;

struct Seen {
    int connection;
    QByteArray raw;    // the request's every byte
    QByteArray body;
};

// One connection at a time; each reply's body is the request's body.
class PipelinePeer {
public:
    explicit PipelinePeer(Script script) : script_(std::move(script))
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listenFd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listenFd_, 8) != 0)
            return;
        getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PipelinePeer()
    {
        shutdown(listenFd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listenFd_);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/AA_InputData/").arg(port_); }
    std::vector<Seen> seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void serve()
    {
        for (int connection = 0;; ++connection) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            serveConnection(fd, connection);
            ::close(fd);
        }
    }

    void serveConnection(int fd, int connection)
    {
        QByteArray input;
        QList<QByteArray> unanswered;
        int received = 0;
        char chunk[4096];
        for (;;) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            input.append(chunk, n);
            for (;;) {
                const qsizetype end = input.indexOf("\r\n\r\n");
                if (end < 0)
                    break;
                const qsizetype at = input.indexOf("Content-Length: ");
                const int length = input.mid(at + 16, input.indexOf("\r\n", at) - at - 16).toInt();
                if (input.size() < end + 4 + length)
                    break;
                const QByteArray raw = input.first(end + 4 + length);
                input.remove(0, raw.size());
                {
                    std::lock_guard lock(mutex_);
                    seen_.push_back({connection, raw, raw.sliced(end + 4)});
                }
                unanswered << raw.sliced(end + 4);
                switch (script_(connection, ++received)) {
                case Step::Close:
                    // The rest is read and dropped: closing with unread bytes would reset the
                    // connection and could lose the replies already sent.
                    shutdown(fd, SHUT_WR);
                    while (recv(fd, chunk, sizeof chunk, 0) > 0) {
                    }
                    return;
                case Step::Wait:
                    break;
                case Step::AnswerAll:
                    for (const QByteArray &body : std::as_const(unanswered)) {
                        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                                 + "\r\n\r\n" + body;
                        if (send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL) != reply.size())
                            return;
                    }
                    unanswered.clear();
                }
            }
        }
    }

    Script script_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

struct Told {
    int index;
    HttpResult result;
};

// count requests, body "<index>", window 8; what was told, in the order told.
std::vector<Told> run(const PipelinePeer &peer, int count, int responseTimeoutMs = 5000)
{
    HttpClient client;
    client.setResponseTimeout(responseTimeoutMs);
    std::vector<Told> told;
    PostPipelined(
        client, peer.url(), count, 8,
        [](int i) { return PipelinedPost{QByteArray::number(i), {{"RequestGuid", "{ID-" + QByteArray::number(i) + '}'}}}; },
        [&](int i, const HttpResult &result) { told.push_back({i, result}); });
    return told;
}

QList<int> indexesOf(const std::vector<Told> &told)
{
    QList<int> indexes;
    for (const Told &t : told)
        indexes << t.index;
    return indexes;
}

QList<int> upTo(int count)
{
    QList<int> all;
    for (int i = 0; i < count; ++i)
        all << i;
    return all;
}

}  // namespace

class TestNetHttpPipeline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void repliesComeInOrderWithRequestsAhead();
    void aClosedConnectionSendsTheUnansweredAgainOnce();
    void lostTwiceOrSilentIsUnanswered();
    void aFailingRequestEndsTheSendingAfterTheReplies();
    void aRefusedHeaderIsToldInItsTurnAndNeverSent();
    void aProxyInTheEnvironmentLeavesTheRequestsToTheClient();
};

void TestNetHttpPipeline::initTestCase()
{
    for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

// The peer answers only every fourth request, in a batch: a sender that waited for each reply
// before the next request would time out.
void TestNetHttpPipeline::repliesComeInOrderWithRequestsAhead()
{
    const PipelinePeer peer([](int, int received) { return received % 4 == 0 ? Step::AnswerAll : Step::Wait; });
    const std::vector<Told> told = run(peer, 40, 2000);
    QCOMPARE(indexesOf(told), upTo(40));
    for (const Told &t : told) {
        QVERIFY2(t.result.ok, qPrintable(t.result.error));
        QCOMPARE(t.result.body, QByteArray::number(t.index));
    }
    const std::vector<Seen> seen = peer.seen();
    QCOMPARE(int(seen.size()), 40);
    QCOMPARE(seen.back().connection, 0);
    QVERIFY(seen[0].raw.startsWith("POST /ROVAro/5.1/TServerMethods1/AA_InputData/ HTTP/1.1\r\nHost: 127.0.0.1:"));
    QVERIFY(seen[0].raw.contains("\r\nRequestGuid: {ID-0}\r\n"));
    QVERIFY(seen[0].raw.contains("\r\nUser-Agent: Embarcadero URI Client/1.0\r\n"));
}

// The first connection answers three requests and closes with more of them read: those go out
// again, byte for byte, on a second connection, and nothing answered is sent twice.
void TestNetHttpPipeline::aClosedConnectionSendsTheUnansweredAgainOnce()
{
    const PipelinePeer peer([](int connection, int received) {
        return connection > 0 || received <= 3 ? Step::AnswerAll : received == 6 ? Step::Close : Step::Wait;
    });
    const std::vector<Told> told = run(peer, 20);
    QCOMPARE(indexesOf(told), upTo(20));
    for (const Told &t : told) {
        QVERIFY2(t.result.ok, qPrintable(t.result.error));
        QCOMPARE(t.result.body, QByteArray::number(t.index));
    }
    QHash<QByteArray, QList<QByteArray>> sends;
    for (const Seen &s : peer.seen())
        sends[s.body] << s.raw;
    QCOMPARE(int(sends.size()), 20);
    for (const char *body : {"0", "1", "2"})
        QCOMPARE(sends.value(body).size(), 1);
    for (int i = 3; i < 6; ++i) {
        const QList<QByteArray> raw = sends.value(QByteArray::number(i));
        QCOMPARE(raw.size(), 2);
        QCOMPARE(raw[1], raw[0]);
    }
    QCOMPARE(peer.seen().back().connection, 1);
}

void TestNetHttpPipeline::lostTwiceOrSilentIsUnanswered()
{
    // Every connection closes at its first request: each one goes out twice, then counts as unanswered.
    const PipelinePeer closing([](int, int) { return Step::Close; });
    std::vector<Told> told = run(closing, 3);
    QCOMPARE(indexesOf(told), upTo(3));
    for (const Told &t : told) {
        QVERIFY(t.result.unanswered());
        QCOMPARE(t.result.fault, TransportFault::Reset);
    }
    // A peer that reads and never answers: the requests in flight time out, still in order.
    const PipelinePeer silent([](int, int) { return Step::Wait; });
    told = run(silent, 10, 200);
    QCOMPARE(indexesOf(told), upTo(10));
    for (const Told &t : told) {
        QVERIFY(t.result.unanswered());
        QCOMPARE(t.result.fault, TransportFault::TimedOut);
    }
    QCOMPARE(int(silent.seen().size()), 10);

    // Nothing listens: nothing was sent.
    HttpClient client;
    int refused = 0;
    PostPipelined(
        client, QStringLiteral("http://127.0.0.1:%1/x").arg(CaptureServer::closedPort()), 2, 8, [](int) { return PipelinedPost{"{}", {}}; },
        [&](int, const HttpResult &result) { refused += !result.sent && result.fault == TransportFault::Refused; });
    QCOMPARE(refused, 2);
}

void TestNetHttpPipeline::aFailingRequestEndsTheSendingAfterTheReplies()
{
    const PipelinePeer peer([](int, int) { return Step::AnswerAll; });
    HttpClient client;
    QList<int> told;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PostPipelined(
        client, peer.url(), 20, 8,
        [](int i) {
            if (i == 5)
                throw std::runtime_error("no such column");
            return PipelinedPost{QByteArray::number(i), {}};
        },
        [&](int i, const HttpResult &result) {
            if (result.ok)
                told << i;
        }));
    QCOMPARE(told, upTo(5));
    QCOMPARE(int(peer.seen().size()), 5);
}

// A header that would smuggle a line in refuses its request unsent; its reply still comes in its
// turn, after those of the requests before it, and the others go out.
void TestNetHttpPipeline::aRefusedHeaderIsToldInItsTurnAndNeverSent()
{
    const PipelinePeer peer([](int, int) { return Step::AnswerAll; });
    HttpClient client;
    std::vector<Told> told;
    PostPipelined(
        client, peer.url(), 6, 8,
        [](int i) {
            return PipelinedPost{QByteArray::number(i), {{"RequestGuid", i == 3 ? "{ID}\r\nX-Smuggled: 1" : "{ID}"}}};
        },
        [&](int i, const HttpResult &result) { told.push_back({i, result}); });
    QCOMPARE(indexesOf(told), upTo(6));
    for (const Told &t : told) {
        if (t.index == 3) {
            QVERIFY(!t.result.ok && !t.result.sent);
            QCOMPARE(t.result.fault, TransportFault::Other);
        } else {
            QVERIFY2(t.result.ok, qPrintable(t.result.error));
            QCOMPARE(t.result.body, QByteArray::number(t.index));
        }
    }
    const std::vector<Seen> seen = peer.seen();
    QCOMPARE(int(seen.size()), 5);
    for (const Seen &s : seen)
        QVERIFY(!s.raw.contains("X-Smuggled"));
}

// The client goes to the proxy, which is not there: the peer sees nothing.
void TestNetHttpPipeline::aProxyInTheEnvironmentLeavesTheRequestsToTheClient()
{
    const PipelinePeer peer([](int, int) { return Step::AnswerAll; });
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(CaptureServer::closedPort()));
    const std::vector<Told> told = run(peer, 3);
    qunsetenv("http_proxy");
    QCOMPARE(indexesOf(told), upTo(3));
    for (const Told &t : told)
        QVERIFY(!t.result.ok && !t.result.sent);
    QVERIFY(peer.seen().empty());
}

QTEST_GUILESS_MAIN(TestNetHttpPipeline)
#include "tst_HttpPipeline.moc"
