// The stock-in query against "appserver --demo": today's bills at the start, then audit,
// un-audit and delete of three bills in one batch each, with the stock, the movements, the
// stock per store and the operation log read back after each step; an audit that the stopped
// server does not answer in time.
#include "GridView.h"
#include "HttpClient.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "Clt_OpLog.h"
#include "ST_InOutDetail1.h"
#include "ST_InOutQuery1.h"
#include "WriteOnce.h"

#include <QDate>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Each call uses its own HttpClient and a fresh table. view carries an alias and condition is a
// where clause on it.
std::unique_ptr<MemTable> read(const QString &view, const QString &fields, const QString &condition)
{
    auto rows = std::make_unique<MemTable>();
    HttpClient client;
    PostGetPackData(*rows, client, 0, view, fields, QString(), 1, condition);
    return rows;
}

// The stock of a sample three ways: the sample list's column, the sum over its stores, and
// the audited movements (stock-in positive, stock-out negative).
struct Stock {
    // checkStock expects all three to agree after each step.
    double listed = 0, stores = 0, moved = 0;
};

// listed is read only when exactly one sample row comes back. moved counts only rows with
// billstate 1, adding billtype 0 and subtracting the rest. An audited stock-in of 3 and stock-out
// of 1 give 2.
Stock stockOf(qint64 goodsid)
{
    const QString id = QString::number(goodsid);
    Stock s;
    const auto goods = read(QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid,stock"),
                                QStringLiteral("goodsid=") + id);
    if (goods->rowCount() == 1)
        s.listed = goods->value(0, u"stock").toDouble();
    const auto stores = read(QStringLiteral("v_st_partstock a"), QStringLiteral("stock"), QStringLiteral("goodsid=") + id);
    for (int r = 0; r < stores->rowCount(); ++r)
        s.stores += stores->value(r, u"stock").toDouble();
    const auto moves = read(QStringLiteral("w_r_st_inoutdetail a"), QStringLiteral("billtype,billstate,qty"),
                                QStringLiteral(" goodsid=") + id);
    for (int r = 0; r < moves->rowCount(); ++r)
        if (moves->value(r, u"billstate").toInt() == 1)
            s.moved += (moves->value(r, u"billtype").toInt() == 0 ? 1 : -1) * moves->value(r, u"qty").toDouble();
    return s;
}

// Counts log rows of the bill with logflag 2, the same flag the log window is given in
// logAndMovementsOfOneRecord.
int logEntries(qint64 billId)
{
    return read(QStringLiteral("v_xt_log"), QStringLiteral("logid"),
                QStringLiteral("billid=") + QString::number(billId) + QStringLiteral(" and logflag=2"))
        ->rowCount();
}

// The signed quantity the bill's lines move per sample.
QHash<qint64, double> linesOf(qint64 billId)
{
    // Quantities of lines with the same goodsid add up. So two lines of one sample in a bill count
    // as one sum.
    QHash<qint64, double> qty;
    const auto lines = read(QStringLiteral("v_st_inoutdetail a"), QStringLiteral("goodsid,qty"),
                                QStringLiteral("inoutid=") + QString::number(billId));
    for (int r = 0; r < lines->rowCount(); ++r)
        qty[lines->value(r, u"goodsid").toLongLong()] += lines->value(r, u"qty").toDouble();
    return qty;
}

} // namespace

class TestStockE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void todaysBillsAtTheStart();
    void auditUnauditAndDeleteThreeBills();
    void logAndMovementsOfOneRecord();
    void auditWithoutAnswerSaysSoAndShowsTheAuditedState();

private:
    bool showQuery();
    bool clickNode(const QString &text);
    QString runBatch(void (TFrm_ST_InOutQuery1::*command)(), const QString &question);
    void checkStock(const QHash<qint64, double> &before, const QHash<qint64, double> &moved, int sign);

    // One demo server and one login serve all test functions, which QtTest runs in declared order.
    // A later function sees the bills that earlier ones audited or deleted.
    DemoServer server_;
    LoggedInClient client_;
    std::unique_ptr<TFrm_ST_InOutQuery1> query_;
    ModalDriver driver_;
};

void TestStockE2e::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    // A failed start ends the whole test with the server's or the client's error text.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(client_.startWith(server_.port()), qPrintable(client_.error()));
}

bool TestStockE2e::showQuery()
{
    // Each call replaces the previous form. The spy is attached before show so that the first load
    // is not missed.
    query_ = std::make_unique<TFrm_ST_InOutQuery1>(0);
    QSignalSpy loaded(query_.get(), &ListWindow::RowsLoadFinished);
    query_->show();
    return loaded.wait(20000);
}

bool TestStockE2e::clickNode(const QString &text)
{
    // Setting the current item does not emit itemClicked, so the click is emitted by hand to start
    // the load. Returns false when no node has that exact text or no load ends within 20 s.
    const QList<QTreeWidgetItem *> found = query_->TreeView1()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    QSignalSpy loaded(query_.get(), &ListWindow::RowsLoadFinished);
    query_->TreeView1()->setCurrentItem(found.first());
    emit query_->TreeView1()->itemClicked(found.first(), 0);
    return loaded.wait(20000);
}

// The confirmation is answered with "是" and its text recorded. Returns "<no end>" on timeout,
// "<asked …>" when the question differs, and otherwise BatchFinished's first argument. An empty
// string is success.
QString TestStockE2e::runBatch(void (TFrm_ST_InOutQuery1::*command)(), const QString &question)
{
    QStringList seen;
    driver_.answerMessage(QStringLiteral("是"), &seen);
    QSignalSpy finished(query_.get(), &PagedListTab::BatchFinished);
    (query_.get()->*command)();
    if (!finished.wait(20000))
        return QStringLiteral("<no end>");
    if (seen != QStringList{question})
        return QStringLiteral("<asked %1>").arg(seen.join(u'|'));
    return finished.first().at(0).toString();
}

// sign 1 expects before + moved, and sign 0 expects the stock back at before. Before 10 and moved
// 3 give 13 after the audit. The store sum and the audited movements must match the listed stock.
void TestStockE2e::checkStock(const QHash<qint64, double> &before, const QHash<qint64, double> &moved, int sign)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const Stock now = stockOf(it.key());
        QCOMPARE(now.listed, it.value() + sign * moved.value(it.key()));
        QCOMPARE(now.stores, now.listed);
        QCOMPARE(now.moved, now.listed);
    }
}

void TestStockE2e::todaysBillsAtTheStart()
{
    QVERIFY(showQuery());
    // The query opens on the "今日" node, and every row is a stock-in (billtype 0) dated today.
    QCOMPARE(query_->TreeView1()->currentItem()->text(0), QStringLiteral("今日"));
    QVERIFY(query_->Rows().rowCount() > 0);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int r = 0; r < query_->Rows().rowCount(); ++r) {
        QCOMPARE(query_->Rows().value(r, u"billdate").toDate().toString(Qt::ISODate), today);
        QCOMPARE(query_->Rows().value(r, u"billtype").toInt(), 0);
    }
}

void TestStockE2e::auditUnauditAndDeleteThreeBills()
{
    QVERIFY(showQuery());
    QVERIFY(clickNode(QStringLiteral("待审核")));
    // The first three pending rows are ticked. moved sums their lines per sample across all three
    // bills, and before is each sample's stock read before any audit.
    QVERIFY(query_->Rows().rowCount() >= 3);
    QList<qint64> bills;
    QHash<qint64, double> moved, before;
    GridView *grid = query_->Grid();
    grid->selectAllRows(false);
    for (int row = 0; row < 3; ++row) {
        grid->view()->selectionModel()->select(grid->view()->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const qint64 id = query_->Rows().value(row, u"inoutid").toLongLong();
        bills << id;
        const QHash<qint64, double> lines = linesOf(id);
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            moved[it.key()] += it.value();
            before[it.key()] = stockOf(it.key()).listed;
        }
    }
    QVERIFY(!moved.isEmpty());
    // The per-bill log counts are taken once. logsGrew then raises each expected count by one per
    // batch, so every bill must gain exactly one entry per step.
    QList<int> logs;
    for (qint64 id : bills)
        logs << logEntries(id);
    // -1 means the bill is no longer among the rows.
    auto states = [&] {
        QList<int> out;
        for (qint64 id : bills)
            out << (query_->Rows().locate(u"inoutid", id) ? query_->Rows().fieldValue(u"billstate").toInt() : -1);
        return out;
    };
    // The three bills ticked again: a batch leaves the ticks to the operator.
    auto tick = [&] {
        grid->selectAllRows(false);
        for (qint64 id : bills)
            if (query_->Rows().locate(u"inoutid", id))
                grid->view()->selectionModel()->select(grid->view()->model()->index(query_->Rows().recNo(), 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return grid->selectedRows().size();
    };
    auto logsGrew = [&] {
        for (int i = 0; i < bills.size(); ++i)
            if (logEntries(bills[i]) != ++logs[i])
                return false;
        return true;
    };

    // Audit sets all three to state 1 and adds moved to the stock.
    QCOMPARE(runBatch(&TFrm_ST_InOutQuery1::SpBtAddClick, QStringLiteral("是否确定审核？")), QString());
    QCOMPARE(states(), (QList<int>{1, 1, 1}));
    checkStock(before, moved, 1);
    QVERIFY(logsGrew());

    QCOMPARE(tick(), 3);
    // Un-audit returns the state to 0 and the stock to before.
    QCOMPARE(runBatch(&TFrm_ST_InOutQuery1::SpBtEditClick, QStringLiteral("是否确定反审核？")), QString());
    QCOMPARE(states(), (QList<int>{0, 0, 0}));
    checkStock(before, moved, 0);
    QVERIFY(logsGrew());

    QCOMPARE(tick(), 3);
    // Delete removes the bills from the rows and from v_st_inout. Stock stays at before, and a log
    // entry is still written for each.
    QCOMPARE(runBatch(&TFrm_ST_InOutQuery1::SpBtDeleteClick, QStringLiteral("是否确定删除？")), QString());
    QCOMPARE(states(), (QList<int>{-1, -1, -1}));
    for (qint64 id : bills)
        QCOMPARE(read(QStringLiteral("v_st_inout a"), QStringLiteral("inoutid"),
                      QStringLiteral("inoutid=") + QString::number(id))->rowCount(), 0);
    checkStock(before, moved, 0);
    QVERIFY(logsGrew());
}

// The log of one bill holds its own kind's entries only, oldest first; the movements of a sample
// (in one store) are its lines by bill date.
void TestStockE2e::logAndMovementsOfOneRecord()
{
    // An audited stock-in bill is picked from the demo data.
    const auto bill = read(QStringLiteral("v_st_inout a"), QStringLiteral("inoutid"), QStringLiteral("billtype=0 and billstate=1"));
    QVERIFY(bill->rowCount() > 0);
    const qint64 id = bill->value(0, u"inoutid").toLongLong();
    TFrm_Clt_OpLog log;
    log.LogRecordId = int(id);
    log.LogFlag = 2;
    QSignalSpy logged(&log, &ModalRowList::RowsLoadFinished);
    log.show();
    QVERIFY(logged.wait(20000));
    QVERIFY(log.Rows().rowCount() > 0);
    // The window shows exactly the entries logEntries counts, all for this bill, with logid
    // rising.
    QCOMPARE(log.Rows().rowCount(), logEntries(id));
    for (int r = 0; r < log.Rows().rowCount(); ++r) {
        QCOMPARE(log.Rows().value(r, u"billid").toLongLong(), id);
        QCOMPARE(log.Rows().value(r, u"logflag").toInt(), 2);
        if (r > 0)
            QVERIFY(log.Rows().value(r, u"logid").toLongLong() > log.Rows().value(r - 1, u"logid").toLongLong());
    }
    log.close();

    // A sample that has stock in some store is used. Its movements are shown once unfiltered and
    // once for that store, with bill dates never falling.
    const auto store = read(QStringLiteral("v_st_partstock a"), QStringLiteral("goodsid,storeid"), QStringLiteral("stock<>0"));
    QVERIFY(store->rowCount() > 0);
    const qint64 goodsid = store->value(0, u"goodsid").toLongLong();
    const qint64 storeid = store->value(0, u"storeid").toLongLong();
    for (const bool oneStore : {false, true}) {
        TFrm_ST_InOutDetail1 movements;
        movements.MovementCondition = QStringLiteral(" goodsid=") + QString::number(goodsid)
                                      + (oneStore ? QStringLiteral(" and storeid=") + QString::number(storeid) : QString());
        QSignalSpy moved(&movements, &ModalRowList::RowsLoadFinished);
        movements.show();
        QVERIFY(moved.wait(20000));
        const MemTable &rows = movements.Rows();
        QVERIFY(rows.rowCount() > 0);
        for (int r = 0; r < rows.rowCount(); ++r) {
            QCOMPARE(rows.value(r, u"goodsid").toLongLong(), goodsid);
            if (oneStore)
                QCOMPARE(rows.value(r, u"storeid").toLongLong(), storeid);
            if (r > 0)
                QVERIFY(rows.value(r, u"billdate").toDate() >= rows.value(r - 1, u"billdate").toDate());
        }
        movements.close();
    }
}

// The audit goes out while the server is stopped: its line says the outcome is unknown. Once the
// server runs again the row shows the audited bill, and the bill was audited once.
void TestStockE2e::auditWithoutAnswerSaysSoAndShowsTheAuditedState()
{
    // One second lets the audit time out while the server is paused. The guard puts the default
    // back even when a check returns early.
    HttpClient::setStandardResponseTimeout(1000);   // the audit's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    QVERIFY(showQuery() && clickNode(QStringLiteral("待审核")));
    QVERIFY(query_->Rows().rowCount() >= 1);
    const qint64 id = query_->Rows().value(0, u"inoutid").toLongLong();
    QCOMPARE(query_->Rows().value(0, u"billstate").toInt(), 0);
    const int logsBefore = logEntries(id);
    // keptReplies is read before and after, and must grow by exactly one, so the server carried
    // out a single audit.
    const int keptBefore = server_.keptReplies(QStringLiteral("AA_YesNoDelBill"));
    QVERIFY(keptBefore >= 0);
    GridView *grid = query_->Grid();
    grid->selectAllRows(false);
    grid->view()->selectionModel()->select(grid->view()->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QStringList seen;
    driver_.answerMessage(QStringLiteral("是"), &seen);
    // The next window after the question is closed and its class name recorded. The expected order
    // is the question, then TFrm_Clt_ShowBillInfo.
    driver_.expect([&seen](QWidget *box) {
        seen.append(QString::fromLatin1(box->metaObject()->className()));
        box->close();
    });
    QSignalSpy finished(query_.get(), &PagedListTab::BatchFinished);
    QSignalSpy known(query_.get(), &PagedListTab::BatchOutcomeKnown);
    // Pausing before the click leaves the audit without an answer. BatchFinished then reports the
    // unknown-outcome line, and BatchOutcomeKnown stays silent until the server resumes.
    server_.pause();
    query_->SpBtAddClick();
    const bool ended = finished.wait(20000);
    QVERIFY(known.isEmpty());   // while the server is stopped nothing is known
    server_.resume();
    QVERIFY(ended);
    QCOMPARE(finished.first().at(0).toString(), BatchFailureLine(BatchKind::DeleteOrAudit, 1, UnknownOutcomeText));
    // QTRY_COMPARE keeps polling because the info window may open only after further events.
    QTRY_COMPARE(seen, (QStringList{QStringLiteral("是否确定审核？"), QStringLiteral("TFrm_Clt_ShowBillInfo")}));

    // Once the outcome arrives, the row shows state 1 and the bill has one more log entry.
    QVERIFY(known.wait(20000));
    QVERIFY(query_->Rows().locate(u"inoutid", id));
    QCOMPARE(query_->Rows().fieldValue(u"billstate").toInt(), 1);
    QCOMPARE(logEntries(id), logsBefore + 1);
    QCOMPARE(server_.keptReplies(QStringLiteral("AA_YesNoDelBill")), keptBefore + 1);   // one request id
}

QTEST_MAIN(TestStockE2e)
#include "tst_stock_e2e.moc"
