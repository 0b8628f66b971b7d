// The bill queries against a fake server of this test: the batch walk from the last ticked bill
// to the first, a refused bill and a request that fails in transport, the wire form of the
// batch, and the quotation query's re-read after a saved change (ticks and current row kept) and
// its operation log.
#include "CaptureServer.h"
#include "DataSetStream.h"
#include "GridView.h"
#include "JsonReply.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "ST_InOutQuery1.h"
#include "Services.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Bills 1, 2 and 3 of one kind; the batch requests and the rows requests as they came.
class FakeBills {
public:
    FakeBills()
    {
        server_.setResponder([this](const CapturedRequest &r) { return answer(r); });
    }
    QString url() const { return server_.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/"); }
    // What the server does with a batch request for bill id: a refusal text, or "" to obey.
    void refuse(int id, const QString &msg) { std::lock_guard lock(mutex_); refusals_[id] = msg; }
    void breakTransport(int id) { std::lock_guard lock(mutex_); broken_ = id; }
    // The batch request for bill id waits until release() (at most ten seconds).
    void holdBack(int id) { std::lock_guard lock(holdMutex_); held_ = id; }
    void release()
    {
        std::lock_guard lock(holdMutex_);
        held_ = 0;
        released_.notify_all();
    }
    QList<JsonFields> batches() const { std::lock_guard lock(mutex_); return batches_; }
    QStringList conditions() const { std::lock_guard lock(mutex_); return conditions_; }
    QStringList views() const { std::lock_guard lock(mutex_); return views_; }

private:
    std::optional<QByteArray> answer(const CapturedRequest &r)
    {
        const std::optional<JsonFields> body = readJsonObject(r.body);
        if (!body)
            return CaptureServer::httpResponse(400, "{}");
        if (r.target.endsWith("AA_YesNoDelBill/")) {
            std::unique_lock hold(holdMutex_);
            const int id = body->text(u"tbid").value_or(QString()).toInt();
            released_.wait_for(hold, std::chrono::seconds(10), [&] { return held_ != id; });
        }
        std::lock_guard lock(mutex_);
        if (r.target.endsWith("AA_YesNoDelBill/")) {
            batches_ << *body;
            const int id = body->text(u"tbid").value_or(QString()).toInt();
            if (id == broken_)
                return CaptureServer::httpResponse(500, "{}");
            QString msg = refusals_.count(id) ? refusals_[id] : QString();
            const int proflag = body->text(u"proflag").value_or(QString()).toInt();
            if (msg.isEmpty()) {
                if (proflag == 2)
                    state_.erase(id);
                else
                    state_[id] = proflag == 0 ? 1 : 0;
            }
            return CaptureServer::httpResponse(200, R"({"result":[{"msg":")" + msg.toUtf8() + R"("}]})");
        }
        if (r.target.endsWith("AA_GetPackData/")) {
            const QString condition = body->text(u"condition").value_or(QString());
            const QString view = body->text(u"tablename").value_or(QString());
            conditions_ << condition;
            views_ << view;
            const QString key = view.startsWith(QLatin1String("v_st_quotation")) ? QStringLiteral("quotationid")
                                                                                  : QStringLiteral("inoutid");
            MemTable rows;
            rows.addField({key, FieldType::Int32});
            rows.addField({QStringLiteral("billcode"), FieldType::WideString, 20});
            rows.addField({QStringLiteral("billstate"), FieldType::Int32});
            rows.open();
            const bool detail = view.contains(QLatin1String("detail"));
            for (auto it = state_.rbegin(); it != state_.rend() && !detail; ++it) {
                if (condition.startsWith(key + u'=') && condition != key + u'=' + QString::number(it->first))
                    continue;
                rows.appendLoadedRow({it->first, QStringLiteral("DJ%1").arg(it->first), it->second});
            }
            return CaptureServer::httpResponse(
                200, R"({"result":[{"datacontent":")" + dataSetToBase64(rows).toLatin1() + R"(","datapage":"1","datacount":")"
                         + QByteArray::number(rows.rowCount()) + R"("}]})");
        }
        return CaptureServer::httpResponse(404, "{}");
    }

    CaptureServer server_;
    std::mutex holdMutex_;
    std::condition_variable released_;
    int held_ = 0;
    mutable std::mutex mutex_;
    std::map<int, int> state_{{1, 0}, {2, 0}, {3, 0}};   // id -> billstate
    std::map<int, QString> refusals_;
    int broken_ = 0;
    QList<JsonFields> batches_;
    QStringList conditions_;
    QStringList views_;
};

QString field(const JsonFields &body, const char16_t *name) { return body.text(name).value_or(QString()); }

QList<int> states(const TFrm_ST_InOutQuery1 &query)
{
    QList<int> out;
    for (int r = 0; r < query.Rows().rowCount(); ++r)
        out << query.Rows().value(r, u"billstate").toInt();
    return out;
}

QList<qint64> ids(const TFrm_ST_InOutQuery1 &query)
{
    QList<qint64> out;
    for (int r = 0; r < query.Rows().rowCount(); ++r)
        out << query.Rows().value(r, query.Kind().keyField).toLongLong();
    return out;
}

} // namespace

class TestStockBillQuery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnToday();
    void auditWithARefusedBill();
    void deleteWithATransportFailure();
    void deleteKeepsTheUsersTicks_data();
    void deleteKeepsTheUsersTicks();
    void gridStaysInViewWhileTheBatchWaits();
    void quotationChangeAndLog();
    void refusedRightSendsNothing();

private:
    // The query of kind shown, its first rows read.
    bool show(int kind);
    QString runBatch(void (TFrm_ST_InOutQuery1::*command)(), QStringList *seen);

    std::unique_ptr<FakeBills> bills_;
    std::unique_ptr<TFrm_ST_InOutQuery1> query_;
    std::unique_ptr<ModalDriver> driver_;
};

void TestStockBillQuery::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
}

void TestStockBillQuery::init()
{
    bills_ = std::make_unique<FakeBills>();
    BaseUrl = bills_->url();
    RightName = QStringLiteral("管理员权限");
    driver_ = std::make_unique<ModalDriver>();
}

void TestStockBillQuery::cleanup()
{
    query_.reset();
    driver_.reset();
    Services().stock.ShowBill.set({});
    Services().stock.ShowOpLog.set({});
}

bool TestStockBillQuery::show(int kind)
{
    query_ = kind == 2 ? std::make_unique<TFrm_ST_QuotationQuery1>() : std::make_unique<TFrm_ST_InOutQuery1>(kind);
    QSignalSpy loaded(query_.get(), &ListWindow::RowsLoadFinished);
    query_->show();
    return loaded.wait(10000);
}

QString TestStockBillQuery::runBatch(void (TFrm_ST_InOutQuery1::*command)(), QStringList *seen)
{
    query_->Grid()->selectAllRows(true);
    driver_->answerMessage(QStringLiteral("是"), seen);
    driver_->expect([seen](QWidget *box) {
        seen->append(QString::fromLatin1(box->metaObject()->className()));
        box->close();
    });
    QSignalSpy finished(query_.get(), &PagedListTab::BatchFinished);
    (query_.get()->*command)();
    if (!finished.wait(10000))
        return QStringLiteral("<no end>");
    return finished.first().at(0).toString();
}

void TestStockBillQuery::opensOnToday()
{
    QVERIFY(show(1));
    QCOMPARE(query_->windowTitle(), QStringLiteral("出库查询"));
    QCOMPARE(query_->TreeView1()->currentItem()->text(0), QStringLiteral("今日"));
    QCOMPARE(bills_->views().first(), QStringLiteral("v_st_inout a"));
    QCOMPARE(bills_->conditions().first(), QStringLiteral("1=1 and a.billtype=1 and datediff(day,billdate,getdate())=0"));
    QCOMPARE(ids(*query_), (QList<qint64>{3, 2, 1}));
}

void TestStockBillQuery::auditWithARefusedBill()
{
    QVERIFY(show(0));
    bills_->refuse(2, QStringLiteral("单据已审核，不能重复审核！"));
    QStringList seen;
    const QString failures = runBatch(&TFrm_ST_InOutQuery1::SpBtAddClick, &seen);
    QCOMPARE(failures, QStringLiteral("序号2：单据已审核，不能重复审核！\r\n"));
    QTRY_COMPARE(seen, (QStringList{QStringLiteral("是否确定审核？"), QStringLiteral("TFrm_Clt_ShowBillInfo")}));
    // The last ticked bill first; each one request with the bill's kind and id.
    const QList<JsonFields> sent = bills_->batches();
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(field(sent[i], u"tbid"), QString::number(i + 1));
        QCOMPARE(field(sent[i], u"modalflag"), QStringLiteral("1"));
        QCOMPARE(field(sent[i], u"proflag"), QStringLiteral("0"));
        QCOMPARE(field(sent[i], u"billflag"), QStringLiteral("0"));
    }
    // The audited bills are re-read, the refused one is as it was.
    QCOMPARE(states(*query_), (QList<int>{1, 0, 1}));
    QVERIFY(bills_->conditions().contains(QStringLiteral("inoutid=3")));
}

void TestStockBillQuery::deleteWithATransportFailure()
{
    QVERIFY(show(0));
    bills_->breakTransport(2);
    QStringList seen;
    const QString failures = runBatch(&TFrm_ST_InOutQuery1::SpBtDeleteClick, &seen);
    // Not a success: the bill the server never deleted stays in the list.
    QCOMPARE(failures, QStringLiteral("序号2：操作失败！\r\n"));
    QCOMPARE(ids(*query_), QList<qint64>{2});
    QCOMPARE(field(bills_->batches().first(), u"proflag"), QStringLiteral("2"));
    QVERIFY(query_->RowsLoaded());
    QCOMPARE(query_->StatusText(0), QStringLiteral("总记录：1"));   // the count follows the deletes
}

void TestStockBillQuery::deleteKeepsTheUsersTicks_data()
{
    QTest::addColumn<QList<qint64>>("ticked");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<QList<qint64>>("refused");
    QTest::addColumn<QList<qint64>>("left");
    QTest::addColumn<QList<qint64>>("tickedAfter");
    QTest::addColumn<qint64>("currentAfter");
    // The bills show as 3, 2, 1.
    QTest::newRow("one ticked and current") << QList<qint64>{2} << qint64(2) << QList<qint64>{} << QList<qint64>{3, 1}
                                            << QList<qint64>{} << qint64(1);
    QTest::newRow("the last one") << QList<qint64>{1} << qint64(1) << QList<qint64>{} << QList<qint64>{3, 2}
                                  << QList<qint64>{} << qint64(2);
    QTest::newRow("refused keep their ticks") << QList<qint64>{3, 2, 1} << qint64(2) << QList<qint64>{3, 1}
                                              << QList<qint64>{3, 1} << QList<qint64>{3, 1} << qint64(1);
    QTest::newRow("the current row stays") << QList<qint64>{2} << qint64(3) << QList<qint64>{} << QList<qint64>{3, 1}
                                           << QList<qint64>{} << qint64(3);
}

// After a delete only the rows that the user ticked and that are left keep a tick; the current
// row moves on to the next bill without ticking it, and the lines shown are its lines.
void TestStockBillQuery::deleteKeepsTheUsersTicks()
{
    QFETCH(QList<qint64>, ticked);
    QFETCH(qint64, current);
    QFETCH(QList<qint64>, refused);
    QFETCH(QList<qint64>, left);
    QFETCH(QList<qint64>, tickedAfter);
    QFETCH(qint64, currentAfter);
    QVERIFY(show(1));
    for (qint64 id : refused)
        bills_->refuse(int(id), QStringLiteral("只有待审核的单据才能删除！"));
    const auto rowOf = [this](qint64 id) { return int(ids(*query_).indexOf(id)); };
    GridView *grid = query_->Grid();
    grid->setCurrentRow(rowOf(current));
    QList<int> rows;
    for (qint64 id : ticked)
        rows << rowOf(id);
    grid->setSelectedRows(rows);
    QStringList seen;
    driver_->answerMessage(QStringLiteral("是"), &seen);
    if (!refused.isEmpty())
        driver_->expect([](QWidget *box) { box->close(); });
    QSignalSpy finished(query_.get(), &PagedListTab::BatchFinished);
    query_->SpBtDeleteClick();
    QVERIFY(finished.wait(10000));
    QCOMPARE(ids(*query_), left);
    QList<qint64> tickedIds;
    for (int row : grid->selectedRows())
        tickedIds << ids(*query_).at(row);
    QCOMPARE(tickedIds, tickedAfter);
    QCOMPARE(ids(*query_).at(grid->currentRow()), currentAfter);
    QTRY_COMPARE(bills_->conditions().last(), QStringLiteral("inoutid=%1").arg(currentAfter));
}

// While a batch waits for the server, its grid shows its rows and takes no input; the row
// deleted meanwhile leaves it at once.
void TestStockBillQuery::gridStaysInViewWhileTheBatchWaits()
{
    QVERIFY(show(1));
    bills_->holdBack(3);   // the last one sent
    QStringList seen;
    driver_->answerMessage(QStringLiteral("是"), &seen);
    QSignalSpy finished(query_.get(), &PagedListTab::BatchFinished);
    query_->Grid()->selectAllRows(true);
    query_->SpBtDeleteClick();
    const bool waiting = QTest::qWaitFor([&] { return bills_->batches().size() == 2; }, 10000);
    const bool inView = QTest::qWaitFor(
        [&] { return !query_->Grid()->isUpdating() && query_->Grid()->rowCount() == 1; }, 10000);
    const bool takesNoInput = !query_->isEnabled();
    bills_->release();
    QVERIFY(waiting);
    QVERIFY(inView);
    QVERIFY(takesNoInput);
    QVERIFY(finished.wait(10000));
    QCOMPARE(ids(*query_), QList<qint64>{});
}

void TestStockBillQuery::quotationChangeAndLog()
{
    QList<std::tuple<int, int, bool>> opened;
    Services().stock.ShowBill.set([&](QWidget *, int kind, int id, bool changeable) {
        opened << std::make_tuple(kind, id, changeable);
        return true;
    });
    QList<std::pair<int, int>> logs;
    Services().stock.ShowOpLog.set([&](QWidget *owner, int id, int flag) {
        QCOMPARE(owner, query_.get());
        logs << std::make_pair(id, flag);
    });
    QVERIFY(show(2));
    QCOMPARE(query_->windowTitle(), QStringLiteral("报价查询"));
    QCOMPARE(bills_->conditions().first(), QStringLiteral("1=1 and datediff(day,billdate,getdate())=0"));
    QCOMPARE(query_->ComboBox1()->count(), 14);
    QSignalSpy lines(query_.get(), &PagedListTab::LinesLoadFinished);
    query_->Grid()->setCurrentRow(1);
    QVERIFY(lines.wait(10000));
    query_->Grid()->setSelectedRows({0, 2});
    lines.clear();
    const int reads = bills_->conditions().size();
    query_->N8Click();
    QCOMPARE(opened, (QList<std::tuple<int, int, bool>>{{2, 2, true}}));
    // Only the bill re-read, then its lines; the ticks and the current row stay.
    QVERIFY(lines.wait(10000));
    const QStringList after = bills_->conditions().mid(reads);
    QVERIFY2(after.contains(QStringLiteral("quotationid=2")), qPrintable(after.join(u'|')));
    QVERIFY(!after.contains(QStringLiteral("1=1 and datediff(day,billdate,getdate())=0")));
    QCOMPARE(query_->Grid()->selectedRows(), (QList<int>{0, 2}));
    QCOMPARE(query_->Grid()->currentRow(), 1);
    query_->N9Click();
    QCOMPARE(logs, (QList<std::pair<int, int>>{{2, 4}}));
}

void TestStockBillQuery::refusedRightSendsNothing()
{
    QVERIFY(show(1));
    RightName.clear();
    RightDetail.clear();
    QStringList seen;
    driver_->answerMessage(QStringLiteral("确定"), &seen);
    query_->SpBtDeleteClick();
    QTRY_COMPARE(seen, QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                                                  "出库查询中添加【删除】权限！")});
    QVERIFY(bills_->batches().isEmpty());
}

QTEST_MAIN(TestStockBillQuery)
#include "tst_stock_bill_query.moc"
