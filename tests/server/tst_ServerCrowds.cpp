// Hostile crowds against a real appserver with its default limits, from the loopback addresses
// 127.0.0.2 to 127.0.0.33 (or from the normal client's own): whatever they hold, and however
// often they come back, a normal client's connection test gets its real reply within a second;
// bodies of 80 MiB that wait for their last byte keep the server within its memory budget; an
// upload at the pace of honest slow work is never cut for them.

#include "HostileCrowd.h"
#include "ServerSockets.h"

#include <QtTest>

#include <sys/resource.h>

#include <chrono>

namespace {

using Kind = HostileCrowd::Kind;

// A request stuck behind the crowd waits for the crowd's own deadlines (10 s for a head, 60 s
// idle); the bound tells that apart from a busy machine's delays. How fast the answers are is
// timed in bench/.
constexpr qint64 AnsweredWithinMs = 3000;
constexpr Millis Watched{3000};   // how long the normal client asks under each crowd

// What a normal client met while it asked the connection test again and again.
struct Probe {
    int answers = 0;
    qint64 slowestMs = 0;
    QByteArray failure;   // the first answer that was not the real one
};

Probe probeNormalClient(const ServerProcess &server, Millis during)
{
    Probe probe;
    const Clock::time_point end = Clock::now() + during;
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        const HttpResult result = linkServer(server);
        const qint64 ms = std::chrono::duration_cast<Millis>(Clock::now() - start).count();
        probe.slowestMs = std::max(probe.slowestMs, ms);
        if (probe.failure.isEmpty() && (result.status != 200 || !result.body.contains(LinkAnswer)))
            probe.failure = QByteArray::number(result.status) + ' ' + result.error.toUtf8() + ' ' + result.body.left(200);
        ++probe.answers;
    }
    return probe;
}

// The connections this process may open beside what it needs for itself.
int openableConnections()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    return int(std::min<rlim_t>(files.rlim_cur, 100000)) - 200;
}

}  // namespace

class TestServerCrowds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void normalClientIsAnsweredUnderACrowd_data();
    void normalClientIsAnsweredUnderACrowd();
    void almostWholeLargeBodiesStayWithinTheBudget();
    void steadyUploadCompletesBesideACrowd();
};

// The crowds need a descriptor each, here and in the server (which raises its own limit so).
void TestServerCrowds::initTestCase()
{
    rlimit files{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &files) == 0);
    files.rlim_cur = files.rlim_max;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &files) == 0);
}

void TestServerCrowds::normalClientIsAnsweredUnderACrowd_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstSource");   // 127.0.0.first to 127.0.0.last
    QTest::addColumn<int>("lastSource");
    const int crowd = std::min(2000, openableConnections());
    QTest::newRow("idle connections") << int(Kind::Idle) << crowd << 2 << 33;
    QTest::newRow("heads sent one line every 2 s") << int(Kind::SlowHead) << crowd << 2 << 33;
    QTest::newRow("bodies without their last byte") << int(Kind::UnfinishedBody) << crowd << 2 << 33;
    QTest::newRow("idle connections from the client's own address") << int(Kind::Idle) << 70 << 1 << 1;
}

void TestServerCrowds::normalClientIsAnsweredUnderACrowd()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, firstSource);
    QFETCH(int, lastSource);
    ServerProcess server({});
    QVERIFY(server.port() > 0);
    HostileCrowd crowd(server.port(), {Kind(kind), count, HostileCrowd::loopbackRange(firstSource, lastSource)});
    QVERIFY2(crowd.waitUntilOpened(count, Millis(10000)), QByteArray::number(crowd.opened()).constData());

    const Probe probe = probeNormalClient(server, Watched);
    QVERIFY2(probe.failure.isEmpty(), probe.failure.constData());
    QVERIFY(probe.answers > 0);
    QVERIFY2(probe.slowestMs < AnsweredWithinMs, QByteArray::number(probe.slowestMs).constData());
    // The crowd stayed on: what the server closed came back, again and again.
    QVERIFY2(crowd.opened() > 2 * count, QByteArray::number(crowd.opened()).constData());
}

void TestServerCrowds::almostWholeLargeBodiesStayWithinTheBudget()
{
    constexpr qint64 BudgetMiB = 512;
    constexpr qint64 BodyLength = 80 * MiB;
    constexpr int Bodies = 24;
    ServerProcess server({"--memory-budget-mb", QString::number(BudgetMiB)});
    QVERIFY(server.port() > 0);
    QVERIFY(linkServer(server).ok);   // the server's own start-up work is done
    QVERIFY(resetPeakResident(server.pid()));
    const qint64 startKib = processStatusKib(server.pid(), "VmRSS");

    HostileCrowd crowd(server.port(),
                       {Kind::UnfinishedBody, Bodies, HostileCrowd::loopbackRange(2, 1 + Bodies), {}, BodyLength});
    const Clock::time_point giveUp = Clock::now() + Millis(30000);
    while (crowd.decided() < Bodies && Clock::now() < giveUp)
        std::this_thread::sleep_for(Millis(20));
    QCOMPARE(crowd.decided(), Bodies);   // each sent all but its last byte, or was refused
    QVERIFY2(crowd.holding() >= 3, QByteArray::number(crowd.holding()).constData());

    const Probe probe = probeNormalClient(server, Millis(1500));
    QVERIFY2(probe.failure.isEmpty(), probe.failure.constData());
    QVERIFY2(probe.slowestMs < AnsweredWithinMs, QByteArray::number(probe.slowestMs).constData());
    const qint64 grownKib = processStatusKib(server.pid(), "VmHWM") - startKib;
    QVERIFY2(grownKib < BudgetMiB * 1024, QByteArray::number(grownKib).constData());
    QVERIFY(server.isRunning());
    QVERIFY(linkServer(server).body.contains(LinkAnswer));
}

// 1 MiB sent over about 3 s (340 KiB/s) while unfinished heads from twenty other addresses fill a
// table of 50 connections and come back as fast as the server closes them: the upload, always the
// oldest connection still sending, keeps its place and is answered.
void TestServerCrowds::steadyUploadCompletesBesideACrowd()
{
    constexpr qint64 Length = MiB;
    constexpr qint64 Chunk = 16 * 1024;
    constexpr Millis Between{3000 * Chunk / Length};
    ServerProcess server({"--max-connections", "50"});
    QVERIFY(server.port() > 0);
    HostileCrowd crowd(server.port(), {Kind::SlowHead, 120, HostileCrowd::loopbackRange(2, 21)});
    QVERIFY2(crowd.waitUntilOpened(120, Millis(10000)), QByteArray::number(crowd.opened()).constData());

    // Made before connecting: like any client's, the request follows the connection at once.
    const QByteArray body = "{\"x\":\"" + QByteArray(Length - 8, ' ') + "\"}";
    const QByteArray request = post(LinkPath, body, "DSAuthUser: Hjnedj_Bihtr\r\nDSAuthPassword: Kaz_Plume480\r\n");
    const qsizetype headLength = request.size() - body.size();
    const qint64 openedBefore = crowd.opened();
    Socket upload("127.0.0.1", server.port());
    QVERIFY(upload.isConnected());
    const Clock::time_point start = Clock::now();
    for (qsizetype sent = 0, part = 0; sent < request.size(); ++part) {
        const qsizetype piece = std::min<qsizetype>(part == 0 ? headLength + Chunk : Chunk, request.size() - sent);
        QVERIFY2(upload.send(QByteArrayView(request).sliced(sent, piece)), QByteArray::number(sent).constData());
        sent += piece;
        std::this_thread::sleep_until(start + Between * (part + 1));
    }
    const QByteArray reply = upload.read(5000, "}]}");
    QVERIFY2(reply.contains(LinkAnswer), reply.left(200).constData());
    QVERIFY2(Clock::now() - start >= Millis(2500), "the upload was not sent at its pace");
    // The crowd was closed and came back meanwhile.
    QVERIFY2(crowd.opened() > openedBefore + 120, QByteArray::number(crowd.opened() - openedBefore).constData());
}

QTEST_GUILESS_MAIN(TestServerCrowds)
#include "tst_ServerCrowds.moc"
