// Print jobs that meet: a second job asked for while the first one's layout runs waits for the
// first one's output, no input reaches another window meanwhile (during the layout and during
// the data fetch, under the wait box), a window closed during its job's layout or data fetch
// ends the job without touching what it owned, and a printer that fails is told once for the
// command. Built twice, once with AddressSanitizer over the print path (see CMakeLists.txt).

#include "CaptureServer.h"
#include "ClientFolder.h"
#include "DataSetStream.h"
#include "LabelPrinting.h"
#include "LoginState.h"
#include "MemTable.h"
#include "PrintEngine.h"
#include "PrintFixtures.h"
#include "Report.h"
#include "ReportMessages.h"
#include "ReportPreviewDialog.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSemaphore>
#include <QtTest>

#include <atomic>

namespace {

// A template of count rows without a data set; many rows make a layout that takes a while.
QByteArray RowsTemplate(int count)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\">"
                      "<TfrxMasterData Name=\"Rows\" Height=\"20\" RowCount=\"")
           + QByteArray::number(count)
           + "\"><TfrxMemoView Name=\"M\" Width=\"100\" Height=\"20\" Text=\"[Line#]\"/></TfrxMasterData>"
             "</TfrxReportPage></TfrxReport>";
}

// A "PR_Print/" answer: one row of data.
QByteArray PrintDataReply()
{
    MemTable rows;
    rows.addField(FieldDef{QStringLiteral("id"), FieldType::Int32});
    rows.open();
    rows.appendLoadedRow({7});
    return R"({"result":[{"msg":"","datacontent":")" + dataSetToBase64Bytes(rows) + R"("}]})";
}

bool WriteTemplate(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(PrintTemplatePath(QString()));
    QFile file(PrintTemplatePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The list window of a label job: the rows its job counts live and die with it.
class ListOwner : public QWidget {
public:
    MemTable rows;
};

} // namespace

class TestStockPrintReentry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondPrintWaitsForTheFirst();
    void closingTheWindowDuringLayoutEndsTheJob();
    void closingTheWindowDuringTheFetchEndsTheLabelJob();
    void billDataAreFetchedUnderTheWaitBox();
    void failingPrinterIsToldOnceAndMarksNothing();

private:
    // The print data are answered one request for each release of answer; asked once one came.
    void answerWhenReleased(QSemaphore &answer, std::atomic_bool &asked);
    ReportJob Job(int styleId, QWidget *owner) const;

    std::unique_ptr<ClientFolder> folder_;
    CaptureServer server_;
    Report report_;
    MemTable sets_[5];
    HttpClient print_, file_;
    ScreenPrintSurface surface_;
    std::unique_ptr<PrintEngine> engine_;
    int slowStyle_ = 0, quickStyle_ = 0, labelStyle_ = 0;
    int slowPages_ = 0;
    // What the screen showed, in order: the pages of each preview, the text of each message.
    QList<int> previews_;
    QStringList told_;
    QTimer closer_;
};

void TestStockPrintReentry::initTestCase()
{
    folder_ = std::make_unique<ClientFolder>();
    QVERIFY(folder_->isReady());
    QVERIFY(WriteTemplate(QStringLiteral("Slow.fr3"), RowsTemplate(30000)));
    QVERIFY(WriteTemplate(QStringLiteral("Quick.fr3"), RowsTemplate(3)));
    slowStyle_ = InsertStyle(StyleRow(QStringLiteral("Slow.fr3"), 1, 1, 1, QStringLiteral("慢样式")));
    quickStyle_ = InsertStyle(StyleRow(QStringLiteral("Quick.fr3"), 1, 1, 1, QStringLiteral("出库单")));
    labelStyle_ = InsertStyle(StyleRow(QStringLiteral("Quick.fr3"), 0, 0, 1, QStringLiteral("标签")));
    QVERIFY(slowStyle_ > 0 && quickStyle_ > 0 && labelStyle_ > 0);
    LayoutLimits limits;
    limits.maxPages = 100000;
    report_.setLimits(limits);
    Report direct;
    QVERIFY(direct.loadFromBytes(RowsTemplate(30000)));
    direct.setLimits(limits);
    slowPages_ = int(direct.prepare().pages.size());
    QVERIFY2(slowPages_ > 1, qPrintable(direct.lastError()));
    engine_ = std::make_unique<PrintEngine>(
        report_, std::array<MemTable *, 5>{&sets_[0], &sets_[1], &sets_[2], &sets_[3], &sets_[4]}, print_, file_,
        surface_);
    // Previews and messages are closed as soon as they show, and noted.
    connect(&closer_, &QTimer::timeout, this, [this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto *preview = qobject_cast<ReportPreviewDialog *>(w)) {
                previews_ << int(report_.prepared().pages.size());
                preview->reject();
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                told_ << box->text();
                box->reject();
            }
        }
    });
    closer_.start(20);
}

void TestStockPrintReentry::init()
{
    AccountId = 1;
    OpId = 1;
    CfgPrintPreview = true;
    CfgPrintPicFlag = 0;
    BaseUrl = server_.url() + QStringLiteral("/");
    server_.answerAll(PrintDataReply());
    server_.clearRequests();
    previews_.clear();
    told_.clear();
}

void TestStockPrintReentry::cleanup()
{
    QVERIFY(WaitForWorkers(WorkerExitLimit));
}

ReportJob TestStockPrintReentry::Job(int styleId, QWidget *owner) const
{
    ReportJob job;
    job.styleId = styleId;
    job.recordId = 7;
    job.owner = owner;
    return job;
}

// "打印 → 慢样式", and while its layout runs "打印 → 出库单" (here from the first event the
// layout's wait lets through) and a click on another window: the click goes nowhere, and the
// second job runs once the first one's preview has closed.
void TestStockPrintReentry::secondPrintWaitsForTheFirst()
{
    QWidget owner;
    owner.show();
    QPushButton elsewhere(QStringLiteral("别处"));
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    QSignalSpy clicked(&elsewhere, &QPushButton::clicked);
    bool askedDuringTheFirst = false;
    QTimer::singleShot(0, this, [&] {
        askedDuringTheFirst = previews_.isEmpty();
        engine_->PrintBillReport(Job(quickStyle_, &owner));
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
    });
    engine_->PrintBillReport(Job(slowStyle_, &owner));
    QVERIFY(askedDuringTheFirst);
    QCOMPARE(told_, QStringList());
    QCOMPARE(previews_, (QList<int>{slowPages_, 1}));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

// The window closes while its bill is laid out: no preview, no message, and the next job of
// another window prints as usual.
void TestStockPrintReentry::closingTheWindowDuringLayoutEndsTheJob()
{
    auto *closing = new QWidget;
    closing->show();
    QTimer::singleShot(0, this, [closing] { delete closing; });
    engine_->PrintBillReport(Job(slowStyle_, closing));
    QCOMPARE(previews_, QList<int>());
    QCOMPARE(told_, QStringList());

    QWidget other;
    other.show();
    engine_->PrintBillReport(Job(quickStyle_, &other));
    QCOMPARE(previews_, QList<int>{1});
}

void TestStockPrintReentry::answerWhenReleased(QSemaphore &answer, std::atomic_bool &asked)
{
    server_.setResponder([&answer, &asked](const CapturedRequest &) -> std::optional<QByteArray> {
        asked = true;
        answer.acquire();
        return CaptureServer::httpResponse(200, PrintDataReply());
    });
}

// A label list closes while its job's data are on the way: its rows are not counted (they went
// with it), nothing is shown, and the wait box has gone.
void TestStockPrintReentry::closingTheWindowDuringTheFetchEndsTheLabelJob()
{
    QSemaphore answer;
    std::atomic_bool asked = false;
    answerWhenReleased(answer, asked);
    auto *list = new ListOwner;
    list->rows.addField(FieldDef{QStringLiteral("goodsid"), FieldType::Int32});
    list->rows.addField(FieldDef{QStringLiteral("printqty"), FieldType::Int32});
    list->rows.open();
    list->rows.appendLoadedRow({qint64(3), 0});
    list->show();
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(asked);
        delete list;
        answer.release(8);
    });
    PrintSampleLabels(*engine_, list, labelStyle_, {3}, &list->rows);
    QCOMPARE(previews_, QList<int>());
    QCOMPARE(told_, QStringList());
    QVERIFY(!StartupWaitForm);
}

// While a bill's data are on the way, its window waits under the wait box and a click on another
// window goes nowhere; the preview follows once they have come.
void TestStockPrintReentry::billDataAreFetchedUnderTheWaitBox()
{
    QSemaphore answer;
    std::atomic_bool asked = false;
    answerWhenReleased(answer, asked);
    QWidget owner;
    owner.show();
    QPushButton elsewhere(QStringLiteral("别处"));
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    QSignalSpy clicked(&elsewhere, &QPushButton::clicked);
    bool waited = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(asked);
        waited = !owner.isEnabled() && StartupWaitForm && StartupWaitForm->isVisible();
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
        answer.release(8);
    });
    engine_->PrintBillReport(Job(quickStyle_, &owner));
    QVERIFY(waited);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(previews_, QList<int>{1});
    QVERIFY(owner.isEnabled());
    QVERIFY(!StartupWaitForm);
}

// "打印预览" off and no printer: three ticked bills are told once, and none counts as printed.
void TestStockPrintReentry::failingPrinterIsToldOnceAndMarksNothing()
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this machine has a printer");
    CfgPrintPreview = false;
    ListOwner list;
    list.rows.addField(FieldDef{QStringLiteral("inoutid"), FieldType::Int32});
    list.rows.addField(FieldDef{QStringLiteral("printqty"), FieldType::Int32});
    list.rows.open();
    QList<ReportJob> jobs;
    for (int id : {7, 8, 9}) {
        list.rows.appendLoadedRow({id, 0});
        ReportJob job = Job(quickStyle_, &list);
        job.recordId = id;
        job.keyField = QStringLiteral("inoutid");
        job.list = &list.rows;
        job.markFlag = 1;
        jobs << job;
    }
    list.show();
    engine_->PrintBillReports(jobs);
    QCOMPARE(told_, QStringList{QStringLiteral("打印失败！\r\n") + reportMessage(ReportMessage::NoPrinter)});
    QCOMPARE(server_.requests().size(), 1);   // the first bill's data; the others were dropped
    for (int r = 0; r < 3; ++r)
        QCOMPARE(list.rows.value(r, u"printqty").toInt(), 0);
}

QTEST_MAIN(TestStockPrintReentry)
#include "tst_stock_print_reentry.moc"
