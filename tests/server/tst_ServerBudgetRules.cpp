// The rules of the server's budgets on their own: the order in which connections are closed
// for a newcomer, the pace that keeps a transfer going, the replies closed for memory, and what
// the memory budget lets in.

#include "MemoryBudget.h"
#include "ReclaimOrder.h"

#include <QtTest>

#include <map>
#include <thread>

class TestServerBudgetRules : public QObject {
    Q_OBJECT

private slots:
    void reclaimOrder_data();
    void reclaimOrder();
    void pacedShare_data();
    void pacedShare();
    void pace_data();
    void pace();
    void repliesToClose_data();
    void repliesToClose();
    void memoryBudget_data();
    void memoryBudget();
    void waitingForRoom();
    void roomFreedElsewhereEndsTheWait();
};

void TestServerBudgetRules::reclaimOrder_data()
{
    // Steps "fd address rank ms": the connection's state from ms on, rank w (waiting), u (a head
    // unfinished), b (a body arriving) or - (at work); "+ fd bytes ms": bytes of its body arrived;
    // "x fd" removes it. The connections are closed at 1000 ms.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("address");          // whose connections are closed; empty: anybody's
    QTest::addColumn<QList<int>>("closed");        // in the order they are chosen
    QTest::addColumn<QList<int>>("closedAfter");   // then of all that are left

    QTest::newRow("waiting before unfinished") << QStringList{"1 a u 0", "2 a w 1", "3 b u 2", "4 b w 3"} << ""
                                               << QList<int>{2, 4, 1, 3} << QList<int>{};
    QTest::newRow("oldest first") << QStringList{"3 a w 0", "1 b w 1", "2 a w 2"} << "" << QList<int>{3, 1, 2}
                                  << QList<int>{};
    QTest::newRow("reported late, placed by its time")
        << QStringList{"1 a w 0", "2 b w 20", "3 a w 10"} << "" << QList<int>{1, 3, 2} << QList<int>{};
    QTest::newRow("a new phase starts at the back")
        << QStringList{"1 a w 0", "2 a w 1", "1 a w 2"} << "" << QList<int>{2, 1} << QList<int>{};
    QTest::newRow("a new rank leaves the old one")
        << QStringList{"1 a w 0", "2 a u 1", "1 a u 2"} << "" << QList<int>{2, 1} << QList<int>{};
    QTest::newRow("at work is never chosen") << QStringList{"1 a w 0", "2 a u 1", "1 a - 2"} << "" << QList<int>{2}
                                             << QList<int>{};
    QTest::newRow("removed is gone") << QStringList{"1 a w 0", "2 a w 1", "x 1"} << "" << QList<int>{2}
                                     << QList<int>{};
    QTest::newRow("one address's only") << QStringList{"1 a w 0", "2 b w 1", "3 a u 2", "4 b u 3", "5 b - 4"} << "b"
                                        << QList<int>{2, 4} << QList<int>{1, 3};
    QTest::newRow("an address without any") << QStringList{"1 a w 0", "2 b - 1"} << "b" << QList<int>{}
                                            << QList<int>{1};
    QTest::newRow("waiting only just now: after the unfinished")
        << QStringList{"1 a w 0", "2 a w 950", "3 a u 960"} << "" << QList<int>{1, 3, 2} << QList<int>{};
    QTest::newRow("only some waiting just now") << QStringList{"1 a w 950", "2 a w 960"} << "" << QList<int>{1, 2}
                                                << QList<int>{};
    // A body at pace goes last, when nothing else may: a newcomer always finds a place.
    QTest::newRow("a body at pace goes last")
        << QStringList{"1 a b 0", "+ 1 70000 900", "2 a u 500"} << "" << QList<int>{2, 1} << QList<int>{};
    QTest::newRow("a trickling body goes first, being older")
        << QStringList{"1 a b 0", "+ 1 1000 900", "2 a u 500"} << "" << QList<int>{1, 2} << QList<int>{};
    QTest::newRow("waiting just now goes when every body keeps pace")
        << QStringList{"1 a b 0", "+ 1 70000 900", "2 a w 990"} << "" << QList<int>{2, 1} << QList<int>{};
    QTest::newRow("one address's bodies beyond its few: its slowest first")
        << QStringList{"1 a b 0", "+ 1 80000 900", "2 a b 0", "+ 2 90000 900", "3 a b 0", "+ 3 70000 900",
                       "4 a b 0", "+ 4 100000 900", "5 a b 0", "+ 5 110000 900", "6 a w 0"}
        << "a" << QList<int>{3, 6, 1, 2, 4, 5} << QList<int>{};
}

namespace {

// The steps of reclaimOrder_data played into an order that keeps share bodies at pace.
std::unique_ptr<ReclaimOrder> replay(const QStringList &steps, ReclaimOrder::Clock::time_point start, size_t share)
{
    const auto at = [&](const QString &ms) { return start + std::chrono::milliseconds(ms.toInt()); };
    auto order = std::make_unique<ReclaimOrder>(share);
    for (const QString &step : steps) {
        const QStringList part = step.split(u' ');
        if (part[0] == u"x") {
            order->remove(part[1].toInt());
            continue;
        }
        if (part[0] == u"+") {
            order->arrived(part[1].toInt(), part[2].toLongLong(), at(part[3]));
            continue;
        }
        const std::optional<ReclaimOrder::Rank> rank =
            part[2] == u"w"   ? std::optional(ReclaimOrder::Rank::Waiting)
            : part[2] == u"u" ? std::optional(ReclaimOrder::Rank::Unfinished)
            : part[2] == u"b" ? std::optional(ReclaimOrder::Rank::Uploading)
                              : std::nullopt;
        order->place(part[0].toInt(), part[1], rank, at(part[3]));
    }
    return order;
}

// Takes the first connection to close, of one address's or of all, and removes it until none is left.
QList<int> drain(ReclaimOrder &order, const QString &address, ReclaimOrder::Clock::time_point now)
{
    QList<int> closed;
    while (const std::optional<int> fd = address.isEmpty() ? order.first(now) : order.first(address, now)) {
        closed << *fd;
        order.remove(*fd);
    }
    return closed;
}

}  // namespace

void TestServerBudgetRules::reclaimOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, address);
    const ReclaimOrder::Clock::time_point start = ReclaimOrder::Clock::now();
    const ReclaimOrder::Clock::time_point now = start + std::chrono::milliseconds(1000);
    const std::unique_ptr<ReclaimOrder> order = replay(steps, start, std::numeric_limits<size_t>::max());
    QTEST(drain(*order, address, now), "closed");
    QTEST(drain(*order, QString(), now), "closedAfter");
}

void TestServerBudgetRules::pacedShare_data()
{
    // Steps as in reclaimOrder_data; the bodies at pace the table keeps; what is closed, of all.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("share");
    QTest::addColumn<QList<int>>("closed");
    const QStringList threeBodies = {"1 a b 0", "+ 1 90000 900", "2 b b 0", "+ 2 70000 900", "3 c b 0",
                                     "+ 3 200000 900", "4 d w 0"};
    QTest::newRow("beyond the share: the slowest before the waiting") << threeBodies << 2 << QList<int>{2, 4, 1, 3};
    QTest::newRow("within the share: waiting first") << threeBodies << 3 << QList<int>{4, 2, 1, 3};
    // fd 6 is the slowest, but its address holds only one.
    QTest::newRow("an address beyond its few: its slowest first")
        << QStringList{"1 a b 0", "+ 1 80000 900", "2 a b 0", "+ 2 90000 900", "3 a b 0", "+ 3 70000 900",
                       "4 a b 0", "+ 4 100000 900", "5 a b 0", "+ 5 110000 900", "6 b b 0", "+ 6 67000 900",
                       "7 c w 0"}
        << 100 << QList<int>{3, 7, 6, 1, 2, 4, 5};
    QTest::newRow("a trickling body before the slowest at pace")
        << QStringList{"1 a b 0", "+ 1 70000 900", "2 b b 0", "+ 2 1000 900"} << 100 << QList<int>{2, 1};
}

void TestServerBudgetRules::pacedShare()
{
    QFETCH(QStringList, steps);
    QFETCH(int, share);
    const ReclaimOrder::Clock::time_point start = ReclaimOrder::Clock::now();
    const std::unique_ptr<ReclaimOrder> order = replay(steps, start, size_t(share));
    QTEST(drain(*order, QString(), start + std::chrono::milliseconds(1000)), "closed");
}

void TestServerBudgetRules::pace_data()
{
    // Steps "ms bytes": bytes moved at ms; then whether the pace is kept at each of the ms asked.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QList<int>>("askedAt");
    QTest::addColumn<QList<bool>>("kept");

    QStringList steady, trickle, thenPause;
    for (int ms = 100; ms <= 2000; ms += 100) {
        steady << QStringLiteral("%1 8192").arg(ms);   // 80 KiB/s
        trickle << QStringLiteral("%1 100").arg(ms);
        thenPause << QStringLiteral("%1 10240").arg(ms);   // 100 KiB/s
    }
    QTest::newRow("nothing moved is behind at once") << QStringList{} << QList<int>{0, 10} << QList<bool>{true, false};
    QTest::newRow("80 KiB/s keeps it") << steady << QList<int>{2000, 2050} << QList<bool>{true, true};
    QTest::newRow("a trickle is behind") << trickle << QList<int>{2000} << QList<bool>{false};
    QTest::newRow("a burst is credit for one second only")
        << QStringList{"0 10485760"} << QList<int>{990, 1010} << QList<bool>{true, false};
    QTest::newRow("a pause after steady progress") << thenPause << QList<int>{2900, 3100} << QList<bool>{true, false};
    QTest::newRow("a trickle owes one second at most")
        << trickle + QStringList{"2100 70000"} << QList<int>{2100, 2200} << QList<bool>{true, false};
}

void TestServerBudgetRules::pace()
{
    QFETCH(QStringList, moves);
    QFETCH(QList<int>, askedAt);
    QFETCH(QList<bool>, kept);
    const Pace::Clock::time_point start = Pace::Clock::now();
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    Pace pace(start);
    for (const QString &move : moves) {
        const QStringList part = move.split(u' ');
        pace.moved(part[1].toLongLong(), at(part[0].toInt()));
    }
    for (qsizetype i = 0; i < askedAt.size(); ++i)
        QVERIFY2(pace.keptAt(at(askedAt[i])) == kept[i], qPrintable(QString::number(askedAt[i])));
}

void TestServerBudgetRules::repliesToClose_data()
{
    // Replies "fd bytes p|s" (read at pace, or stalled) and the bytes wanted.
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<qint64>("wanted");
    QTest::addColumn<QList<int>>("closed");

    const QStringList three{"1 100 s", "2 300 s", "3 200 s"};
    QTest::newRow("the largest first") << three << 250ll << QList<int>{2};
    QTest::newRow("as many as it takes") << three << 450ll << QList<int>{2, 3};
    QTest::newRow("too few: all of them") << three << 1000ll << QList<int>{2, 3, 1};
    QTest::newRow("nothing wanted") << three << 0ll << QList<int>{};
    QTest::newRow("read at pace: kept") << QStringList{"1 500 p", "2 100 s"} << 400ll << QList<int>{2};
}

void TestServerBudgetRules::repliesToClose()
{
    QFETCH(QStringList, replies);
    QFETCH(qint64, wanted);
    std::vector<HeldReply> held;
    for (const QString &reply : replies) {
        const QStringList part = reply.split(u' ');
        held.push_back({part[0].toInt(), part[1].toLongLong(), part[2] == u"p"});
    }
    const std::vector<int> chosen = ::repliesToClose(held, wanted);
    QTEST(QList<int>(chosen.begin(), chosen.end()), "closed");
}

void TestServerBudgetRules::memoryBudget_data()
{
    // Steps on a budget of 8 MiB with holds named by a letter: "a N r" makes a's hold N KiB, with
    // r the outcome (+ taken, - busy, n never); "x a" ends a's hold. "p+" / "p-": pressed or not.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("large holds leave the last eighth")
        << QStringList{"a 6144 +", "b 1024 +", "c 1024 -", "d 64 +", "c 1024 -"};
    QTest::newRow("small holds fill the rest") << QStringList{"a 7168 +", "b 64 +", "c 64 +", "b 65 -", "d 1 +"};
    QTest::newRow("a hold grows and shrinks in place")
        << QStringList{"a 7000 +", "a 7168 +", "b 100 -", "a 100 +", "b 7068 +", "b 7069 -"};
    QTest::newRow("what the budget can never hold") << QStringList{"a 7169 n", "b 7168 +", "a 64 +", "c 8192 n"};
    QTest::newRow("an ended hold gives its room back") << QStringList{"a 7168 +", "b 1024 -", "x a", "b 1024 +"};
    QTest::newRow("pressed from three quarters") << QStringList{"a 6143 +", "p-", "b 1 +", "p+", "b 0 +", "p-"};
}

void TestServerBudgetRules::memoryBudget()
{
    QFETCH(QStringList, steps);
    MemoryBudget budget(8 * 1024 * 1024);
    std::map<QString, BudgetHold> holds;
    const auto hold = [&](const QString &name) -> BudgetHold & {
        auto it = holds.find(name);
        return it != holds.end() ? it->second : holds.try_emplace(name, budget).first->second;
    };
    for (const QString &step : steps) {
        const QStringList part = step.split(u' ');
        if (part[0] == u"x") {
            holds.erase(part[1]);
        } else if (part.size() == 3) {
            const BudgetHold::Room room = hold(part[0]).resize(part[1].toLongLong() * 1024, false);
            const BudgetHold::Room expected = part[2] == u"+"   ? BudgetHold::Room::Taken
                                              : part[2] == u"-" ? BudgetHold::Room::Busy
                                                                : BudgetHold::Room::Never;
            QVERIFY2(room == expected, qPrintable(step));
        } else {
            QVERIFY2(budget.isPressed() == (part[0] == u"p+"), qPrintable(step));
        }
    }
}

// A worker waits for room while the reclaimer frees some (the HTTP front end closing replies that
// nobody reads), told how much is missing; without any freed it is busy once its wait is over.
void TestServerBudgetRules::waitingForRoom()
{
    constexpr qint64 KiB = 1024;
    MemoryBudget budget(8 * 1024 * KiB);
    BudgetHold stalled(budget), waiting(budget);
    QCOMPARE(stalled.resize(7168 * KiB, false), BudgetHold::Room::Taken);
    qint64 asked = 0;
    budget.setReclaimer([&](qint64 missing) { asked = missing; stalled.shrink(missing); }, 1);
    QCOMPARE(waiting.resize(1024 * KiB, true), BudgetHold::Room::Taken);
    QCOMPARE(asked, 1024 * KiB);
    QCOMPARE(stalled.bytes(), 6144 * KiB);

    budget.setReclaimer([](qint64) {}, 1, std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(waiting.resize(2048 * KiB, true), BudgetHold::Room::Busy);
    QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50));
    try {
        waiting.grow(1024 * KiB);
        QFAIL("no room, and nothing thrown");
    } catch (const NoRoom &e) {
        QVERIFY(!e.never);
    }
    try {
        waiting.grow(8 * 1024 * KiB);
        QFAIL("never room, and nothing thrown");
    } catch (const NoRoom &e) {
        QVERIFY(e.never);
    }
    QCOMPARE(waiting.bytes(), 1024 * KiB);
}

// Room given back on another thread wakes the waiter; beyond the bound of waiters a request is
// busy at once.
void TestServerBudgetRules::roomFreedElsewhereEndsTheWait()
{
    constexpr qint64 MiB = 1024 * 1024;
    MemoryBudget budget(8 * MiB);
    BudgetHold reading(budget), waiting(budget);
    QCOMPARE(reading.resize(7 * MiB, false), BudgetHold::Room::Taken);
    budget.setReclaimer([](qint64) {}, 0);
    QCOMPARE(waiting.resize(MiB, true), BudgetHold::Room::Busy);   // no waiter allowed

    budget.setReclaimer([](qint64) {}, 1, std::chrono::seconds(10));
    std::thread done([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        reading.resize(0, false);
    });
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(waiting.resize(MiB, true), BudgetHold::Room::Taken);
    done.join();
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
}

QTEST_APPLESS_MAIN(TestServerBudgetRules)
#include "tst_ServerBudgetRules.moc"
