// The kept stock (per sample and store, and the sample's total) against the stock summed
// afresh from the audited bill lines, after every kind of change to bills and lines.

#include "Database.h"
#include "Schema.h"
#include "StockWarnings.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One stock row, for a sample and store, with the number of lines behind it; kept() and summed()
// fill it in the same column order, so verifyKeptIsSummed can compare them field by field.
struct StockRow {
    qint64 goodsId;
    qint64 storeId;
    double stock;
    qint64 lines;
};

const char *Fixture = R"sql(
    INSERT INTO aa_store (storeid, name) VALUES (1,'一号仓'),(2,'二号仓');
    INSERT INTO aa_goods (goodsid, tablecode, name) VALUES (1,'YP1','一'),(2,'YP2','二'),(3,'YP3','三');
    INSERT INTO st_inout (inoutid, billtype, billcode, storeid, billstate) VALUES
        (1,0,'RK1',1,0),(2,1,'CK1',1,0),(3,0,'RK2',2,1),(4,1,'CK2',NULL,1);
    INSERT INTO st_inoutdetail (inoutdetailid, inoutid, goodsid, qty) VALUES
        (1,1,1,5),(2,1,1,0.1),(3,1,2,3),(4,2,1,2),(5,3,2,7),(6,4,3,1.5);
)sql";

}  // namespace

class TestServerStock : public QObject {
    Q_OBJECT

private slots:
    void init();
    void keptStockFollowsTheBills_data();
    void keptStockFollowsTheBills();
    void changesThatMoveNothingLeaveTheStockExact();
    void randomChangesKeepTheStock();
    void stockWarningsCountAsTheViewSums_data();
    void stockWarningsCountAsTheViewSums();

private:
    QList<StockRow> kept();
    QList<StockRow> summed();
    void verifyKeptIsSummed();

    QTemporaryDir dir_;
    std::unique_ptr<Database> db_;
    // Raised in init(), so each test row gets a new database file in the same temporary directory
    // and no change carries over to the next row.
    int dbNumber_ = 0;
};

void TestServerStock::init()
{
    QVERIFY(dir_.isValid());
    db_ = std::make_unique<Database>(dir_.filePath(QStringLiteral("stock%1.db").arg(++dbNumber_)));
    Schema::create(*db_);
    db_->exec(QString::fromUtf8(Fixture));
}

QList<StockRow> TestServerStock::kept()
{
    QList<StockRow> rows;
    // Ordered by sample and store, like summed(), so the two lists line up index by index.
    for (Statement s = db_->query(QStringLiteral("SELECT goodsid, storeid, stock, lines FROM sys_stock ORDER BY 1, 2"));
         s.step();)
        rows.append({s.integer(0), s.integer(1), s.real(2), s.integer(3)});
    return rows;
}

QList<StockRow> TestServerStock::summed()
{
    QList<StockRow> rows;
    // A line of a bill without a store is grouped under store 0, so it matches a kept row whose
    // storeid is 0.
    for (Statement s = db_->query(QStringLiteral("SELECT goodsid, ifnull(storeid, 0), sum(signedqty), count(*) "
                                                 "FROM v_st_stockline GROUP BY 1, 2 ORDER BY 1, 2"));
         s.step();)
        rows.append({s.integer(0), s.integer(1), s.real(2), s.integer(3)});
    return rows;
}

void TestServerStock::verifyKeptIsSummed()
{
    const QList<StockRow> k = kept(), s = summed();
    // Sizes first, so indexing s[i] below stays in range.
    QCOMPARE(k.size(), s.size());
    for (qsizetype i = 0; i < k.size(); ++i) {
        QCOMPARE(k[i].goodsId, s[i].goodsId);
        QCOMPARE(k[i].storeId, s[i].storeId);
        // Compared within 1e-9 and not exactly: the kept value is built up change by change, so 5
        // + 0.1 may differ from the fresh sum in the last bits.
        QVERIFY2(qAbs(k[i].stock - s[i].stock) < 1e-9, qPrintable(QStringLiteral("sample %1 store %2: kept %3, summed %4")
                                                                      .arg(k[i].goodsId).arg(k[i].storeId)
                                                                      .arg(k[i].stock).arg(s[i].stock)));
        QCOMPARE(k[i].lines, s[i].lines);
    }
    // Each sample's total must equal its lines summed over all stores, with 0 for a sample without
    // lines, and the list view must show the same total.
    for (Statement g = db_->query(QStringLiteral(
             "SELECT g.goodsid, g.stock, (SELECT ifnull(sum(signedqty), 0) FROM v_st_stockline l WHERE l.goodsid = g.goodsid), "
             "(SELECT stock FROM v_aa_goodslist v WHERE v.goodsid = g.goodsid) FROM aa_goods g"));
         g.step();) {
        QVERIFY2(qAbs(g.real(1) - g.real(2)) < 1e-9, qPrintable(QStringLiteral("sample %1: kept %2, summed %3")
                                                                    .arg(g.integer(0)).arg(g.real(1)).arg(g.real(2))));
        QCOMPARE(g.real(3), g.real(1));
    }
}

void TestServerStock::keptStockFollowsTheBills_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("goodsId");
    QTest::addColumn<double>("stock");
    QTest::newRow("as filled") << "" << 2ll << 7.0;
    QTest::newRow("stock-in audited") << "UPDATE st_inout SET billstate=1 WHERE inoutid=1" << 1ll << 5.1;
    QTest::newRow("stock-out audited") << "UPDATE st_inout SET billstate=1 WHERE inoutid=2" << 1ll << -2.0;
    QTest::newRow("un-audited") << "UPDATE st_inout SET billstate=0 WHERE inoutid=3" << 2ll << 0.0;
    QTest::newRow("bill without a store") << "" << 3ll << -1.5;
    QTest::newRow("line added to an audited bill")
        << "INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (3, 1, 4)" << 1ll << 4.0;
    QTest::newRow("line added to a waiting bill")
        << "INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (1, 3, 4)" << 3ll << -1.5;
    QTest::newRow("quantity changed") << "UPDATE st_inoutdetail SET qty=2 WHERE inoutdetailid=5" << 2ll << 2.0;
    QTest::newRow("line moved to another sample") << "UPDATE st_inoutdetail SET goodsid=1 WHERE inoutdetailid=5" << 1ll << 7.0;
    QTest::newRow("line moved to a waiting bill") << "UPDATE st_inoutdetail SET inoutid=1 WHERE inoutdetailid=5" << 2ll << 0.0;
    QTest::newRow("line deleted") << "DELETE FROM st_inoutdetail WHERE inoutdetailid=6" << 3ll << 0.0;
    QTest::newRow("audited bill deleted with its lines") << "DELETE FROM st_inout WHERE inoutid=3" << 2ll << 0.0;
    QTest::newRow("waiting bill deleted with its lines") << "DELETE FROM st_inout WHERE inoutid=1" << 2ll << 7.0;
    QTest::newRow("store changed") << "UPDATE st_inout SET storeid=1 WHERE inoutid=3" << 2ll << 7.0;
    QTest::newRow("stock-in turned stock-out") << "UPDATE st_inout SET billtype=1 WHERE inoutid=3" << 2ll << -7.0;
    QTest::newRow("turned into another kind") << "UPDATE st_inout SET billtype=5 WHERE inoutid=3" << 2ll << 0.0;
}

void TestServerStock::keptStockFollowsTheBills()
{
    QFETCH(QString, change);
    QFETCH(qint64, goodsId);
    QFETCH(double, stock);
    // An empty change checks the fixture as it was filled.
    if (!change.isEmpty())
        db_->exec(change);
    verifyKeptIsSummed();
    // verifyKeptIsSummed only shows that kept agrees with summed; this pins the named sample to
    // the number given in the row.
    QVERIFY(qAbs(db_->scalar(QStringLiteral("SELECT stock FROM aa_goods WHERE goodsid=?"), {goodsId}).toDouble() - stock) < 1e-9);
}

void TestServerStock::changesThatMoveNothingLeaveTheStockExact()
{
    // 0.1 and 0.2 have no exact binary form, so their kept sum carries rounding that a
    // remove-and-add update could disturb.
    db_->exec(QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty) VALUES (3, 1, 0.1), (3, 1, 0.2)"));
    const double before = db_->scalar(QStringLiteral("SELECT stock FROM aa_goods WHERE goodsid=1")).toDouble();
    // Every column is set to itself, so the update triggers fire without changing any value; the
    // stock must still equal before.
    db_->exec(QStringLiteral("UPDATE st_inout SET billstate=billstate, storeid=storeid, billtype=billtype;"
                             "UPDATE st_inoutdetail SET qty=qty, goodsid=goodsid"));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT stock FROM aa_goods WHERE goodsid=1")).toDouble(), before);
    // Once no audited line is left, nothing of the sums' rounding stays behind.
    db_->exec(QStringLiteral("UPDATE st_inout SET billstate=0"));
    // With every bill waiting, the total must come back to 0 and no kept row may stay behind.
    QCOMPARE(db_->scalar(QStringLiteral("SELECT stock FROM aa_goods WHERE goodsid=1")).toDouble(), 0.0);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM sys_stock")).toInt(), 0);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM v_st_partstock")).toInt(), 0);
}

void TestServerStock::randomChangesKeepTheStock()
{
    // A fixed seed repeats the same 400 changes on every run, so the step and SQL in a failure
    // message can be replayed.
    QRandomGenerator random(20261216);
    // Gives a number from 1 to n.
    const auto pick = [&](int n) { return int(random.bounded(n)) + 1; };
    for (int step = 0; step < 400; ++step) {
        // Quarters from 0.25 to 10, which binary floating point holds exactly.
        const double qty = pick(40) / 4.0;
        const QString sql = [&]() -> QString {
            switch (random.bounded(7)) {
            case 0:
                // A new bill always starts waiting, as type 0 or 1 and in store 1 or 2.
                return QStringLiteral("INSERT INTO st_inout (billtype, billcode, storeid, billstate) VALUES (%1, 'B%2', %3, 0)")
                    .arg(pick(2) - 1).arg(step).arg(pick(2));
            case 1:
                // The line joins one bill picked at random; when no bill is left, the SELECT
                // yields nothing and no line is added.
                return QStringLiteral("INSERT INTO st_inoutdetail (inoutid, goodsid, qty) "
                                      "SELECT inoutid, %1, %2 FROM st_inout ORDER BY random() LIMIT 1").arg(pick(3)).arg(qty);
            // The modulo picks a random subset of rows by id, possibly none; 1-billstate switches
            // waiting and audited.
            case 2: return QStringLiteral("UPDATE st_inout SET billstate=1-billstate WHERE inoutid % 7 = %1").arg(pick(7) - 1);
            case 3: return QStringLiteral("UPDATE st_inoutdetail SET qty=%1 WHERE inoutdetailid % 5 = %2").arg(qty).arg(pick(5) - 1);
            case 4: return QStringLiteral("UPDATE st_inout SET storeid=%1 WHERE inoutid % 4 = %2").arg(pick(2)).arg(pick(4) - 1);
            case 5: return QStringLiteral("DELETE FROM st_inoutdetail WHERE inoutdetailid % 11 = %1").arg(pick(11) - 1);
            default: return QStringLiteral("DELETE FROM st_inout WHERE inoutid % 13 = %1").arg(pick(13) - 1);
            }
        }();
        db_->exec(sql);
        verifyKeptIsSummed();
        // A failed QCOMPARE inside verifyKeptIsSummed returns only from that method, so the loop
        // checks the failure itself and stops with the step and its SQL.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after step %1: %2").arg(step).arg(sql)));
    }
}

void TestServerStock::stockWarningsCountAsTheViewSums_data()
{
    // Stocks as filled: sample 1 has 0, sample 2 has 7, sample 3 has -1.5.
    QTest::addColumn<QString>("limits");
    QTest::newRow("no limits") << "";
    QTest::newRow("below and above") << "UPDATE aa_goods SET minstock=1 WHERE goodsid=1; UPDATE aa_goods SET maxstock=5 WHERE goodsid=2";
    QTest::newRow("on the limits") << "UPDATE aa_goods SET minstock=7, maxstock=7 WHERE goodsid=2";
    QTest::newRow("negative limits") << "UPDATE aa_goods SET minstock=-1, maxstock=-2 WHERE goodsid=3";
    QTest::newRow("stopped samples")
        << "UPDATE aa_goods SET minstock=10, maxstock=1, useflag=1 WHERE goodsid IN (2,3); UPDATE aa_goods SET minstock=1 WHERE goodsid=1";
    // Lines go first, then the samples; the warnings must then count 0 and 0.
    QTest::newRow("no samples") << "DELETE FROM st_inoutdetail; DELETE FROM aa_goods";
}

// The counts from the partial indexes are the sums over the sample list the warnings once read.
void TestServerStock::stockWarningsCountAsTheViewSums()
{
    QFETCH(QString, limits);
    if (!limits.isEmpty())
        db_->exec(limits);
    // stockWarningsSql must give one row, with the count below the minimum first and the count
    // above the maximum second.
    Statement counted = db_->query(stockWarningsSql());
    QVERIFY(counted.step());
    // A limit of 0 means none, and only samples with useflag 0 count. For "on the limits", stock 7
    // is neither below 7 nor above 7; for "negative limits", -1.5 is below -1 and above -2, so
    // each count is 1.
    Statement summed = db_->query(QStringLiteral(
        "SELECT ifnull(sum(CASE WHEN minstock<>0 AND stock<minstock THEN 1 ELSE 0 END), 0),"
        " ifnull(sum(CASE WHEN maxstock<>0 AND stock>maxstock THEN 1 ELSE 0 END), 0)"
        " FROM v_aa_goodslist WHERE useflag=0"));
    QVERIFY(summed.step());
    QCOMPARE(counted.integer(0), summed.integer(0));
    QCOMPARE(counted.integer(1), summed.integer(1));
    QString plan;
    // Column 3 of EXPLAIN QUERY PLAN holds each step's detail text; the test passes only if the
    // plan names both partial indexes.
    for (Statement s = db_->query(QStringLiteral("EXPLAIN QUERY PLAN ") + stockWarningsSql()); s.step();)
        plan += s.text(3) + u'\n';
    QVERIFY2(plan.contains(QStringLiteral("ix_goods_belowmin")) && plan.contains(QStringLiteral("ix_goods_abovemax")),
             qPrintable(plan));
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestServerStock)
#include "tst_server_stock.moc"
