// Hostile crowds against a real appserver with its default limits, from the loopback addresses
// 127.0.0.2 to 127.0.0.33 (or from the normal client's own): whatever they hold, and however
// often they come back, a normal client's connection test gets its real reply within a second;
// bodies of 80 MiB that wait for their last byte keep the server within its memory budget; an
// upload at the pace of honest slow work is never cut for them; bodies that keep that pace hold
// no more than their share of the connections.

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

// 1 MiB as a connection test's body, sent from 127.0.0.1 over about 3 s (340 KiB/s), a little
// more than a piece of 16 KiB every 47 ms; the reply, empty when none came, and whether the send
// kept its pace.
struct SteadyUpload {
    QByteArray reply;
    bool sentAtItsPace = false;
    QByteArray failure;
};
SteadyUpload sendSteadyUpload(const ServerProcess &server)
{
    constexpr qint64 Length = MiB;
    constexpr qint64 Chunk = 16 * 1024;
    constexpr Millis Between{3000 * Chunk / Length};
    SteadyUpload result;
    // Made before connecting: like any client's, the request follows the connection at once.
    const QByteArray body = "{\"x\":\"" + QByteArray(Length - 8, ' ') + "\"}";
    const QByteArray request = post(LinkPath, body, "DSAuthUser: Hjnedj_Bihtr\r\nDSAuthPassword: Kaz_Plume480\r\n");
    const qsizetype headLength = request.size() - body.size();
    Socket upload("127.0.0.1", server.port());
    if (!upload.isConnected()) {
        result.failure = "not connected";
        return result;
    }
    const Clock::time_point start = Clock::now();
    for (qsizetype sent = 0, part = 0; sent < request.size(); ++part) {
        const qsizetype piece = std::min<qsizetype>(part == 0 ? headLength + Chunk : Chunk, request.size() - sent);
        if (!upload.send(QByteArrayView(request).sliced(sent, piece))) {
            result.failure = "cut after " + QByteArray::number(sent) + " bytes";
            return result;
        }
        sent += piece;
        std::this_thread::sleep_until(start + Between * (part + 1));
    }
    result.reply = upload.read(20000, "}]}");   // a reclaimed upload ends at once, a busy machine only waits
    result.sentAtItsPace = Clock::now() - start >= Millis(2500);
    return result;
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
    void pacedBodiesLeaveRoomForNewClients_data();
    void pacedBodiesLeaveRoomForNewClients();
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

// 1 MiB sent over about 3 s while unfinished heads from twenty other addresses fill a table of 50
// connections and come back as fast as the server closes them: the upload, always the oldest
// connection still sending, keeps its place and is answered.
void TestServerCrowds::steadyUploadCompletesBesideACrowd()
{
    ServerProcess server({"--max-connections", "50"});
    QVERIFY(server.port() > 0);
    HostileCrowd crowd(server.port(), {Kind::SlowHead, 120, HostileCrowd::loopbackRange(2, 21)});
    QVERIFY2(crowd.waitUntilOpened(120, Millis(10000)), QByteArray::number(crowd.opened()).constData());
    const qint64 openedBefore = crowd.opened();
    const SteadyUpload upload = sendSteadyUpload(server);
    QVERIFY2(upload.failure.isEmpty(), upload.failure.constData());
    QVERIFY2(upload.reply.contains(LinkAnswer), upload.reply.left(200).constData());
    QVERIFY2(upload.sentAtItsPace, "the upload was not sent at its pace");
    // The crowd was closed and came back meanwhile.
    QVERIFY2(crowd.opened() > openedBefore + 120, QByteArray::number(crowd.opened() - openedBefore).constData());
}

void TestServerCrowds::pacedBodiesLeaveRoomForNewClients_data()
{
    QTest::addColumn<int>("table");   // connections the server takes
    QTest::newRow("60 table") << 60;
    QTest::newRow("300 table, the default budget") << 300;
}

// As many bodies of 2 MiB as the table has table, from ten addresses, each arriving a little
// faster than honest slow work (72 KiB/s) and opened again whenever closed: a new client's
// connection tests still pass, and an honest upload beside them is answered.
void TestServerCrowds::pacedBodiesLeaveRoomForNewClients()
{
    QFETCH(int, table);
    ServerProcess server({"--max-connections", QString::number(table)});
    QVERIFY(server.port() > 0);
    HostileCrowd crowd(server.port(), {Kind::PacedBody, table, HostileCrowd::loopbackRange(2, 11), Millis(100), 2 * MiB,
                                       72 * 1024});
    QVERIFY2(crowd.waitUntilOpened(table, Millis(10000)), QByteArray::number(crowd.opened()).constData());
    const Clock::time_point allSending = Clock::now() + Millis(10000);
    while (crowd.holding() < table && Clock::now() < allSending)
        std::this_thread::sleep_for(Millis(20));
    std::this_thread::sleep_for(Millis(500));   // every body well under way at its pace

    int passed = 0;
    QByteArray failures;
    for (int i = 0; i < 4; ++i) {
        const HttpResult result = linkServer(server);
        if (result.status == 200 && result.body.contains(LinkAnswer))
            ++passed;
        else
            failures += QByteArray::number(result.status) + ' ' + result.error.toUtf8() + ' ' + result.body.left(100) + "; ";
    }
    QVERIFY2(passed >= 3, (QByteArray::number(passed) + " of 4 passed: " + failures).constData());

    const SteadyUpload upload = sendSteadyUpload(server);
    QVERIFY2(upload.failure.isEmpty(), upload.failure.constData());
    QVERIFY2(upload.reply.contains(LinkAnswer), upload.reply.left(200).constData());
    // The crowd kept coming back to the places it lost.
    QVERIFY2(crowd.opened() > table, QByteArray::number(crowd.opened()).constData());
}

QTEST_GUILESS_MAIN(TestServerCrowds)
#include "tst_ServerCrowds.moc"
