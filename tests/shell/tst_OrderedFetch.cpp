/*
 * Checks FetchInOrder, which fetches a number of items over several connections and hands them to
 * a receiver strictly in index order. delivered() runs a walk with eight connections and one
 * planted fault, and it records the indexes the receiver saw. The rows require delivery to stop
 * just before a failed fetch and just after a refused delivery. A second test checks the nextReady
 * flag given with the last item.
 */
#include "OrderedFetch.h"

#include <QTest>

#include <optional>
#include <stdexcept>

namespace {

enum class Fault { None, Transport, Exception, Refused };

// The indexes delivered, in delivery order, when item `at` meets the fault.
QList<int> delivered(int count, Fault fault, int at)
{
    QList<int> order;
    // A fetch fails either by returning nullopt or by throwing, and the receiver stops the walk by
    // returning false for item at; an item handed to the wrong index adds -1 to the list, so the
    // list comparison also catches mix-ups.
    FetchInOrder<int>(
        count, 8,
        [&](HttpClient &, int i) -> std::optional<int> {
            if (i == at && fault == Fault::Transport)
                return std::nullopt;
            if (i == at && fault == Fault::Exception)
                throw std::runtime_error("broken");
            return i * 10;
        },
        [&](int i, int item, bool) {
            if (item != i * 10)
                order << -1;   // an item handed to the wrong index
            order << i;
            return !(i == at && fault == Fault::Refused);
        });
    return order;
}

QList<int> upTo(int end)
{
    QList<int> range;
    for (int i = 0; i < end; ++i)
        range << i;
    return range;
}

} // namespace

class TestOrderedFetch : public QObject {
    Q_OBJECT
private slots:
    void deliversInOrderUpToTheFirstFailure_data()
    {
        QTest::addColumn<int>("count");
        // The fault is stored as an int and cast back, since a QTest column needs a type
        // registered with the meta-type system.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("at");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all") << 200 << int(Fault::None) << -1 << upTo(200);
        QTest::newRow("fewer than the connections") << 3 << int(Fault::None) << -1 << upTo(3);
        QTest::newRow("none") << 0 << int(Fault::None) << -1 << QList<int>();
        QTest::newRow("transport failure ends the walk") << 200 << int(Fault::Transport) << 37 << upTo(37);
        QTest::newRow("failure of the first") << 200 << int(Fault::Transport) << 0 << QList<int>();
        QTest::newRow("failure of the last") << 200 << int(Fault::Transport) << 199 << upTo(199);
        QTest::newRow("an exception counts as a failure") << 50 << int(Fault::Exception) << 5 << upTo(5);
        // A refused delivery still counts as delivered, so index 12 is in the list and the walk
        // stops after it.
        QTest::newRow("the receiver stops it") << 200 << int(Fault::Refused) << 12 << upTo(13);
    }

    void deliversInOrderUpToTheFirstFailure()
    {
        QFETCH(int, count);
        QFETCH(int, fault);
        QFETCH(int, at);
        QFETCH(QList<int>, expected);
        QCOMPARE(delivered(count, Fault(fault), at), expected);
    }

    // nextReady never claims an item that is not there: the last one has none after it.
    void nextReadyOnlyForItemsThatArrived()
    {
        bool lastClaimedNext = true;
        int deliveredCount = 0;
        // With 20 items over 4 connections, the receiver must see all 20, and the last item must
        // come with nextReady false.
        FetchInOrder<int>(
            20, 4, [](HttpClient &, int i) { return std::optional<int>(i); },
            [&](int i, int, bool nextReady) {
                ++deliveredCount;
                if (i == 19)
                    lastClaimedNext = nextReady;
                return true;
            });
        QCOMPARE(deliveredCount, 20);
        QVERIFY(!lastClaimedNext);
    }
};

QTEST_APPLESS_MAIN(TestOrderedFetch)
#include "tst_OrderedFetch.moc"
