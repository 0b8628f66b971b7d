// Print commands as the lists give them, against "appserver --demo", with the print engine on a
// screen that records: a bill deleted elsewhere printed from its query, and the sample list's
// ticks and current row after its labels have printed.
#include "AA_GoodsList.h"
#include "Clt_DM2.h"
#include "GridView.h"
#include "LabelPrinting.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "MemTable.h"
#include "PrintEngine.h"
#include "PrintFixtures.h"
#include "Report.h"
#include "Requests.h"
#include "ST_InOutQuery1.h"
#include "Services.h"
#include "WriteOnce.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

QList<int> PrintQtys(const MemTable &rows, const QList<int> &of)
{
    QList<int> counts;
    for (int r : of)
        counts << rows.value(r, u"printqty").toInt();
    return counts;
}

} // namespace

class TestStockPrintCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void deletedBillPrintedFromItsQuery();
    void ticksKeptAfterALabelPrint();

private:
    LoggedInClient client_;
    Report report_;
    MemTable sets_[5];
    HttpClient print_, file_;
    RecordingSurface surface_;
    std::unique_ptr<PrintEngine> engine_;
};

void TestStockPrintCommands::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(DemoAdministrator), qPrintable(client_.error()));
    QVERIFY(CopyFactoryTemplates(client_.folder().path()));
    RegisterLookups();   // the sample list's columns come from the grid configuration
    Clt_DM1 = new TClt_DM1(this);   // the print-status pictures
    engine_ = std::make_unique<PrintEngine>(
        report_, std::array<MemTable *, 5>{&sets_[0], &sets_[1], &sets_[2], &sets_[3], &sets_[4]}, print_, file_,
        surface_);
    Services().stock.PrintBillReports.set([this](const QList<ReportJob> &jobs) { engine_->PrintBillReports(jobs); });
    Services().stock.PrintSampleLabels.set([this](QWidget *owner, int styleId, const QList<qint64> &ids, MemTable *list) {
        PrintSampleLabels(*engine_, owner, styleId, ids, list);
    });
}

void TestStockPrintCommands::init()
{
    surface_ = RecordingSurface();
    CfgPrintPicFlag = 0;
}

void TestStockPrintCommands::cleanupTestCase()
{
    Services().stock.PrintBillReports.set({});
    Services().stock.PrintSampleLabels.set({});
}

// The bill is ticked in the stock-in query, then deleted on another computer: printing it says
// that it is gone, prints no empty form and counts no print.
void TestStockPrintCommands::deletedBillPrintedFromItsQuery()
{
    TFrm_ST_InOutQuery1 query(0);
    QSignalSpy loaded(&query, &ListWindow::RowsLoadFinished);
    query.show();
    QVERIFY(loaded.wait(20000));
    const QList<QTreeWidgetItem *> waiting =
        query.TreeView1()->findItems(QStringLiteral("待审核"), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!waiting.isEmpty());
    loaded.clear();
    query.TreeView1()->setCurrentItem(waiting.first());
    emit query.TreeView1()->itemClicked(waiting.first(), 0);
    QVERIFY(loaded.wait(20000));
    QVERIFY(query.Rows().rowCount() > 0);
    query.Grid()->setSelectedRows({0});
    const int bill = int(query.Rows().value(0, u"inoutid").toLongLong());
    const int printed = query.Rows().value(0, u"printqty").toInt();

    HttpClient elsewhere;
    WriteIds ids;
    {
        const WriteAttempt attempt(ids);
        QCOMPARE(PostYesNoDelBill(elsewhere, 1, 2, 0, bill), QString());
    }
    query.PrintSelectedBills(InsertStyle({"Sample_otherin.fr3", 1, 0, 2, QStringLiteral("入库单")}));

    QCOMPARE(surface_.told, QStringList{PrintBillGoneText});
    QCOMPARE(surface_.outputs, 0);
    QVERIFY(query.Rows().locate(u"inoutid", bill));
    QCOMPARE(query.Rows().fieldValue(u"printqty").toInt(), printed);
}

// Labels of two ticked samples while a third row is current: after the print the same rows are
// ticked and current, and the two count one print each.
void TestStockPrintCommands::ticksKeptAfterALabelPrint()
{
    TFrm_AA_GoodsList list;
    QSignalSpy loaded(&list, &ListWindow::RowsLoadFinished);
    list.show();
    QVERIFY(loaded.wait(20000));
    QVERIFY(list.Rows().rowCount() >= 3);
    list.Grid()->setCurrentRow(2);
    list.Grid()->setSelectedRows({0, 1});
    const QList<int> before = PrintQtys(list.Rows(), {0, 1, 2});

    list.PrintSelectedGoods(InsertStyle({"Sample_barcode.fr3", 0, 0, 1}));

    QCOMPARE(surface_.told, QStringList());
    QCOMPARE(surface_.outputs, 1);
    QCOMPARE(PrintQtys(list.Rows(), {0, 1, 2}), (QList<int>{before[0] + 1, before[1] + 1, before[2]}));
    QCOMPARE(list.Grid()->selectedRows(), (QList<int>{0, 1}));
    QCOMPARE(list.Grid()->currentRow(), 2);
}

QTEST_MAIN(TestStockPrintCommands)
#include "tst_stock_print_commands.moc"
