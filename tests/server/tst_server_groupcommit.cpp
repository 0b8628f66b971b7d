// Writers waiting for their turn share one transaction, each in a savepoint of its own: one
// writer's refusal leaves the others' work, each writer's step before the commit and reply stay
// its own whichever thread runs its work, writers beyond a full group are saved in the next,
// bills saved at once keep their numbers without gaps or repeats, and a server killed while it
// saves bills has kept every bill it acknowledged, each with its own reply.

#include "Database.h"
#include "DemoBills.h"
#include "DemoServer.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "Requests.h"
#include "RequestReplies.h"
#include "RunningServer.h"
#include "ServerLogin.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

constexpr int AdminId = 1;

struct Saved {
    QString guid;
    QByteArray reply;
    qint64 id = 0;
};

// The bill's id when the reply acknowledges it, else 0.
qint64 acknowledgedId(const QByteArray &reply)
{
    const std::optional<JsonFields> f = readReplyObject(reply);
    if (!f || !f->text(u"msg").value_or(QStringLiteral("?")).isEmpty())
        return 0;
    return f->text(u"tbid").value_or(QString()).toLongLong();
}

QByteArray postBill(HttpClient &client, const JsonObject &body, const QString &requestGuid)
{
    HttpHeaders headers = {{"LoginGuid", LoginGuid.toUtf8()}};
    if (!requestGuid.isEmpty())
        headers.push_back({"RequestGuid", requestGuid.toUtf8()});
    return client.post(BaseUrl + QStringLiteral("AA_EditBill/"), body.toJson(), headers).body;
}

QString demoUrl(const DemoServer &demo)
{
    return QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(demo.port());
}

}  // namespace

class TestServerGroupCommit : public QObject {
    Q_OBJECT

private slots:
    void waitingWritersShareOneTransactionAndARefusalStaysTheirOwn();
    void eachGroupedWriterKeepsItsOwnStepAndReply();
    void writersBeyondAFullGroupAreSavedInTheNext();
    void refusedBillsAmongConcurrentSavesTakeNoNumber();
    void aKilledServerKeepsEveryAcknowledgedBill();
};

// The first writer holds its savepoint until three more wait; they join its transaction (each
// sees the rows of those before it, which no other connection sees yet), and the one that throws
// leaves the others' rows.
void TestServerGroupCommit::waitingWritersShareOneTransactionAndARefusalStaysTheirOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.db"));
    Database outside(path);
    outside.exec(QStringLiteral("CREATE TABLE t (name TEXT)"));
    const auto count = [](Database &db) { return db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(); };

    struct Seen {
        int inside = -1;
        int outside = -1;
    };
    std::vector<Seen> seen(4);
    std::mutex outsideMutex;
    const auto writeRow = [&](int writer, Database &db) {
        db.run(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("w%1").arg(writer)});
        seen[size_t(writer)].inside = count(db);
        std::lock_guard lock(outsideMutex);
        seen[size_t(writer)].outside = count(outside);
    };

    std::atomic<bool> leaderInside{false};
    std::vector<QString> failures(4);
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        Database own(path);
        own.write([&](Database &db) {
            writeRow(0, db);
            leaderInside = true;
            while (own.writersWaiting() < 3)
                std::this_thread::yield();
        });
    });
    while (!leaderInside)
        std::this_thread::yield();
    for (int w = 1; w <= 3; ++w)
        writers.emplace_back([&, w] {
            Database own(path);
            try {
                own.write([&](Database &db) {
                    writeRow(w, db);
                    if (w == 2)
                        throw std::runtime_error("refused");
                });
            } catch (const std::exception &e) {
                failures[size_t(w)] = QString::fromUtf8(e.what());
            }
        });
    for (std::thread &t : writers)
        t.join();

    QCOMPARE(failures, (std::vector<QString>{QString(), QString(), QStringLiteral("refused"), QString()}));
    for (int w = 0; w < 4; ++w) {
        QCOMPARE(seen[size_t(w)].outside, 0);
        QVERIFY2(seen[size_t(w)].inside >= (w == 0 ? 1 : 2), qPrintable(QString::number(seen[size_t(w)].inside)));
    }
    QStringList names;
    for (Statement s = outside.query(QStringLiteral("SELECT name FROM t ORDER BY name")); s.step();)
        names << s.text(0);
    QCOMPARE(names, (QStringList{"w0", "w1", "w3"}));
}

// Writers queued one after another behind a leader that holds its savepoint, each with its own
// step before the commit and reply, or neither: each step runs once, for its own writer, and
// sees only the reply its own work left; a refused writer's step does not run; what a writer's
// work leaves unread is its own thread's once the write returns.
void TestServerGroupCommit::eachGroupedWriterKeepsItsOwnStepAndReply()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.db"));
    Database outside(path);
    outside.exec(QStringLiteral("CREATE TABLE t (writer INT); CREATE TABLE stepped (writer INT, reply TEXT)"));

    struct Writer {
        bool hasStep;
        const char *reply;   // left by the work; nullptr: none
        bool refused;
    };
    const std::vector<Writer> plan = {
        {true, "r0", false}, {true, "r1", false}, {false, "r2", false}, {true, nullptr, false}, {true, "r4", true},
    };
    const int followers = int(plan.size()) - 1;
    std::vector<std::optional<QByteArray>> leftOnThread(plan.size());
    std::atomic<bool> leaderInside{false};
    const auto runWriter = [&](int w) {
        Database own(path);
        std::optional<BeforeCommitOnThisThread> step;
        if (plan[size_t(w)].hasStep)
            step.emplace([w](Database &db) {
                const std::optional<QByteArray> reply = BeforeCommitOnThisThread::takeReply();
                db.run(QStringLiteral("INSERT INTO stepped VALUES (?,?)"), {w, reply ? QVariant(QString::fromUtf8(*reply)) : QVariant()});
            });
        try {
            own.write([&](Database &db) {
                db.run(QStringLiteral("INSERT INTO t VALUES (?)"), {w});
                if (plan[size_t(w)].reply)
                    BeforeCommitOnThisThread::setReply(plan[size_t(w)].reply);
                if (w == 0) {
                    leaderInside = true;
                    while (own.writersWaiting() < followers)
                        std::this_thread::yield();
                }
                if (plan[size_t(w)].refused)
                    throw std::runtime_error("refused");
            });
        } catch (const std::runtime_error &) {
        }
        leftOnThread[size_t(w)] = BeforeCommitOnThisThread::takeReply();
    };

    std::vector<std::thread> writers;
    writers.emplace_back(runWriter, 0);
    while (!leaderInside)
        std::this_thread::yield();
    Database probe(path);
    // In this order in the queue, so that each follows the one before it in the group; with the
    // last one the leader goes on.
    for (int w = 1; w <= followers; ++w) {
        writers.emplace_back(runWriter, w);
        while (w < followers && probe.writersWaiting() < w)
            std::this_thread::yield();
    }
    for (std::thread &t : writers)
        t.join();

    QStringList written, steps;
    for (Statement s = outside.query(QStringLiteral("SELECT writer FROM t ORDER BY writer")); s.step();)
        written << s.text(0);
    for (Statement s = outside.query(QStringLiteral("SELECT writer, ifnull(reply,'-') FROM stepped ORDER BY writer")); s.step();)
        steps << s.text(0) + u'=' + s.text(1);
    QCOMPARE(written, (QStringList{"0", "1", "2", "3"}));
    QCOMPARE(steps, (QStringList{"0=r0", "1=r1", "3=-"}));
    QCOMPARE(leftOnThread[0], std::nullopt);
    QCOMPARE(leftOnThread[2], std::optional<QByteArray>("r2"));
    QCOMPARE(leftOnThread[3], std::nullopt);
}

// More writers wait behind a leader than two groups hold: each is saved, in a transaction of at
// most the group's size.
void TestServerGroupCommit::writersBeyondAFullGroupAreSavedInTheNext()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.db"));
    Database outside(path);
    outside.exec(QStringLiteral("CREATE TABLE t (writer INT, tx INT)"));
    constexpr int Followers = 2 * Database::GroupedWritersAtMost + 6;
    // Each row names its transaction by the rows committed before it, as another connection sees them.
    std::mutex outsideMutex;
    const auto writeRow = [&](Database &db, int w) {
        std::lock_guard lock(outsideMutex);
        db.run(QStringLiteral("INSERT INTO t VALUES (?,?)"), {w, outside.scalar(QStringLiteral("SELECT count(*) FROM t"))});
    };
    std::atomic<bool> leaderInside{false};
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        Database own(path);
        own.write([&](Database &db) {
            writeRow(db, 0);
            leaderInside = true;
            while (own.writersWaiting() < Followers)
                std::this_thread::yield();
        });
    });
    while (!leaderInside)
        std::this_thread::yield();
    for (int w = 1; w <= Followers; ++w)
        writers.emplace_back([&, w] {
            Database own(path);
            own.write([&](Database &db) { writeRow(db, w); });
        });
    for (std::thread &t : writers)
        t.join();
    QCOMPARE(outside.scalar(QStringLiteral("SELECT count(DISTINCT writer) FROM t")).toInt(), Followers + 1);
    QVERIFY(outside.scalar(QStringLiteral("SELECT count(DISTINCT tx) FROM t")).toInt() >= 3);
    QVERIFY(outside.scalar(QStringLiteral("SELECT max(n) FROM (SELECT count(*) AS n FROM t GROUP BY tx)")).toInt()
            <= Database::GroupedWritersAtMost);
}

// Eight clients save bills at once, every third one of a sample that does not exist: every
// acknowledged bill is stored with its line and a number of its own, the refused ones are not,
// and the series' counter moved by the acknowledged bills alone.
void TestServerGroupCommit::refusedBillsAmongConcurrentSavesTakeNoNumber()
{
    RunningServer server(20);
    QVERIFY(server.isListening());
    BaseUrl = server.baseUrl();
    HttpClient login;
    QVERIFY(LoginDemoOperator(login, AdminId));
    Database db(server.app().settings().databasePath);
    const QString counterSql = QStringLiteral("SELECT ifnull(sum(lastno),0) FROM sys_billno WHERE billid=4");
    const qint64 counterBefore = db.scalar(counterSql).toLongLong();

    constexpr int Clients = 8;
    constexpr int SavesEach = 12;
    std::mutex mutex;
    QStringList acknowledged;
    int refused = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            HttpClient client;
            for (int i = 0; i < SavesEach; ++i) {
                const bool missing = (c + i) % 3 == 0;
                const QByteArray reply =
                    postBill(client, OneLineStockInBill(QStringLiteral("并发%1").arg(missing ? "拒" : "存"), AdminId, missing ? 999999 : 3), QString());
                const qint64 id = acknowledgedId(reply);
                std::lock_guard lock(mutex);
                if (id > 0 && !missing)
                    acknowledged << QString::number(id);
                else if (id == 0 && missing)
                    ++refused;
            }
        });
    for (std::thread &t : clients)
        t.join();

    int expectedRefused = 0;
    for (int c = 0; c < Clients; ++c)
        for (int i = 0; i < SavesEach; ++i)
            expectedRefused += (c + i) % 3 == 0;
    QCOMPARE(refused, expectedRefused);
    QCOMPARE(int(acknowledged.size()), Clients * SavesEach - expectedRefused);
    const QString ids = acknowledged.join(u',');
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT billcode) FROM st_inout WHERE inoutid IN (%1)").arg(ids)).toInt(),
             acknowledged.size());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail WHERE inoutid IN (%1)").arg(ids)).toInt(),
             acknowledged.size());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM st_inout WHERE remark='并发拒'")).toInt(), 0);
    QCOMPARE(db.scalar(counterSql).toLongLong() - counterBefore, qint64(acknowledged.size()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT billcode FROM st_inout GROUP BY billcode HAVING count(*)>1)")).toInt(), 0);
}

// Killed while eight clients save bills under request ids, the server starts again with every
// bill it acknowledged, each with its line and its reply, and a repeat of one gets that reply.
void TestServerGroupCommit::aKilledServerKeepsEveryAcknowledgedBill()
{
    DemoServer demo;
    QVERIFY2(demo.start(), qPrintable(demo.error()));
    BaseUrl = demoUrl(demo);
    HttpClient login;
    QVERIFY(LoginDemoOperator(login, AdminId));

    constexpr int Clients = 8;
    std::mutex mutex;
    std::vector<Saved> acknowledged;
    std::atomic<bool> killed{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&] {
            HttpClient client;
            while (!killed) {
                Saved saved{NewLoginGuid(), {}, 0};
                saved.reply = postBill(client, OneLineStockInBill(QStringLiteral("被杀"), AdminId), saved.guid);
                saved.id = acknowledgedId(saved.reply);
                if (saved.id > 0) {
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(saved);
                }
            }
        });
    const auto acknowledgedCount = [&] {
        std::lock_guard lock(mutex);
        return acknowledged.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(acknowledgedCount() >= 60, 30000);
    demo.kill();
    killed = true;
    for (std::thread &t : clients)
        t.join();

    QVERIFY2(demo.restart(), qPrintable(demo.error()));
    Database db(demo.databasePath());
    QStringList ids;
    for (const Saved &s : acknowledged)
        ids << QString::number(s.id);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM st_inout WHERE inoutid IN (%1)").arg(ids.join(u','))).toInt(),
             ids.size());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM st_inoutdetail WHERE inoutid IN (%1)").arg(ids.join(u','))).toInt(),
             ids.size());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT billcode FROM st_inout GROUP BY billcode HAVING count(*)>1)")).toInt(), 0);
    // Every bill committed, answered or not, has its reply kept with it.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM st_inout WHERE remark='被杀'")).toInt(),
             db.scalar(QStringLiteral("SELECT count(*) FROM sys_requestreply WHERE action='AA_EditBill' AND reply IS NOT NULL")).toInt());
    // Each the reply its own request got, whichever writer's thread saved it.
    for (const Saved &s : acknowledged)
        QCOMPARE(db.scalar(QStringLiteral("SELECT reply FROM sys_requestreply WHERE requestguid=?"),
                           {*RequestReplies::requestKey(s.guid)})
                     .toByteArray(),
                 s.reply);

    BaseUrl = demoUrl(demo);
    QVERIFY(LoginDemoOperator(login, AdminId));
    const qint64 bills = db.scalar(QStringLiteral("SELECT count(*) FROM st_inout")).toLongLong();
    const Saved &last = acknowledged.back();
    QCOMPARE(postBill(login, OneLineStockInBill(QStringLiteral("被杀"), AdminId), last.guid), last.reply);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM st_inout")).toLongLong(), bills);
}

QTEST_GUILESS_MAIN(TestServerGroupCommit)
#include "tst_server_groupcommit.moc"
