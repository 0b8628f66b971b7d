// The bill windows against "appserver --demo" through the main window: a stock-in bill entered
// from "入库开单" with two picked samples and a scanned one, saved with its audit, numbered,
// printed, read back read-only in the modal window, the stock of its samples grown; an unaudited
// bill changed in the modal window; a bill whose read fails cannot be saved.

#include "AA_GoodsSelect1.h"
#include "ActivityIndicator.h"
#include "AA_ModalAdd1.h"
#include "AA_ModalEdit1.h"
#include "BillFrame.h"
#include "Clt_DM2.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "Main.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "PopupEdit.h"
#include "Registrations.h"
#include "Requests.h"
#include "ST_InOutQuery1.h"
#include "Services.h"
#include "WaitLoading1.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

// goodsid -> stock, as the sample list reads it.
QHash<qint64, double> stockOf(const QList<qint64> &ids)
{
    // Builds the id list for an "in" filter by joining with commas: {1, 2, 3} gives "goodsid in
    // (1,2,3)".
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    MemTable rows;
    HttpClient client;
    PostGetPackData(rows, client, 0, QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid,stock"),
                    QStringLiteral("goodsid asc"), 1, QStringLiteral("goodsid in (%1)").arg(texts.join(u',')));
    // Keyed by goodsid, so an id the view does not return is simply absent. Callers check the size
    // to be sure every asked id came back.
    QHash<qint64, double> stock;
    for (int row = 0; row < rows.rowCount(); ++row)
        stock[rows.value(row, u"goodsid").toLongLong()] = rows.value(row, u"stock").toDouble();
    return stock;
}

// Reads every column of one bill from view, filtered on key = id. The " a" suffix matches the way
// the other reads name their table, e.g. "v_st_inout a".
MemTable *readBill(MemTable &rows, int id, const QString &view = QStringLiteral("v_st_inout"),
                   const QString &key = QStringLiteral("inoutid"))
{
    HttpClient client;
    PostGetPackData(rows, client, 0, view + QStringLiteral(" a"), QStringLiteral("*"), key + QStringLiteral(" asc"), 1,
                    key + QStringLiteral("=%1").arg(id));
    // Returns a pointer only when exactly one row came back. Both a missing bill and an ambiguous
    // filter give null, which callers test with QVERIFY.
    return rows.rowCount() == 1 ? &rows : nullptr;
}

// Scans code into the bill's barcode box; false when the bill does not handle it.
bool scan(BillFrame *frame, const QString &code)
{
    // The spy is made before the text is set and Edit6Enter runs, so an emission during the
    // handling that wait() runs is caught. With no BarcodeHandled within 30 s the scan reports
    // false.
    QSignalSpy scanned(frame, &BillFrame::BarcodeHandled);
    frame->findChild<QLineEdit *>(QStringLiteral("Edit6"))->setText(code);
    frame->Edit6Enter();
    return scanned.wait(30000);
}

}  // namespace

// All slots share one logged-in client, one main window and its open tabs, and run in the order
// declared. Later tests therefore find the tabs that earlier ones opened: readyTab brings an
// existing tab forward rather than opening another.
class TestStockBillE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void billTabsOpenOncePerKind();
    void stockInBillSavedAuditedAndReadBack();
    void unauditedBillChangedInTheModalWindow();
    void quotationSavedForItsCustomer();
    void failedReadLeavesSaveDisabled();
    void unansweredSaveIsRepeatedUnderItsId();
    void saveAnsweredAfterItsTabClosedShowsInTheQuery();
    void twoOperatorsSaveLinesOfOneBill_data();
    void twoOperatorsSaveLinesOfOneBill();
    void saveAnsweredAfterTheBillChangedIsUpdatedNext();
    void closeOfTheMainWindowDuringASaveIsRefusedAtOnce();
    void closeAllBringsForwardEachBillItAsksAbout();   // last: it closes the windows

private:
    // The frame inside the MDI tab whose widget is a TFrm_AA_ModalAdd1 with exactly this caption;
    // null when no such tab is open.
    BillFrame *tabFrame(const QString &caption) const;
    // The new bill's tab that command opens, once it can be saved; null when it cannot.
    BillFrame *readyTab(const QString &command, const QString &caption);
    // Saves the tab's new bill and answers the audit question with audit. True only when the save
    // reported no error, exactly one report job was printed, and the tab moved on to a new bill;
    // billId receives the job's recordId.
    bool saveNewBill(BillFrame *frame, bool audit, int *billId);

    // Owns the demo server that the tests pause and resume through client_.server(), and switches
    // the logged-in operator.
    LoggedInClient client_;
    // Also published through the global Frm_Main, which cleanupTestCase clears after resetting
    // this.
    std::unique_ptr<TFrm_Main> main_;
    std::unique_ptr<TFrm_WaitLoading1> wait_;
    // Answers each modal window or message box in the order expectations were queued; a modal with
    // no expectation lands in unexpected.
    ModalDriver driver_;
    // Texts of the message boxes the driver answered, appended as they appear; several tests clear
    // it first and then compare the whole list.
    QStringList seen_;
    // Every job the replaced PrintBillReport service received, in order; saveNewBill reads the
    // saved bill's id from the last one.
    QList<ReportJob> printed_;
};

void TestStockBillE2e::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    // Logs in as the demo administrator against a started demo server; the failure text becomes
    // the test message.
    QVERIFY2(client_.start(DemoAdministrator), qPrintable(client_.error()));
    // The connection globals are set by hand here, since no login window runs in this test.
    SrvConnected = true;
    SrvBuild = ClientBuild;
    LeaveMin = 0;
    // Parented to qApp, so it lives until the application ends.
    Clt_DM1 = new TClt_DM1(qApp);
    wait_ = std::make_unique<TFrm_WaitLoading1>();
    // The global points into wait_, so wait_ must outlive every window that uses the wait box.
    Frm_WaitLoading1 = wait_.get();
    RegisterSubsystems();
    // Printing a bill only records the job here, so no report is shown and each save's print can
    // be counted.
    Services().stock.PrintBillReport.set([this](const ReportJob &job) { printed_ << job; });
    // A no-op, so closing the main window during a test cannot end the client.
    Services().shell.QuitClient.set([] {});
    main_ = std::make_unique<TFrm_Main>();
    Frm_Main = main_.get();
    // Spy made before show(), so a load finishing during show is still counted by wait().
    QSignalSpy loaded(main_.get(), &TFrm_Main::MainLoadFinished);
    main_->show();
    QVERIFY(loaded.wait(30000));
}

void TestStockBillE2e::cleanupTestCase()
{
    // Closes the tabs first and waits for the worker count to drop to zero before the main window
    // is destroyed, so no running worker outlives the window it reports to.
    main_->MdiArea()->closeAllSubWindows();
    QTRY_COMPARE(RunningWorkers(), 0);
    // Any modal that appeared without a queued expectation fails the run here, its texts joined
    // with "|".
    QVERIFY2(driver_.unexpected.isEmpty(), qPrintable(driver_.unexpected.join(u'|')));
    main_.reset();
    Frm_Main = nullptr;
}

BillFrame *TestStockBillE2e::tabFrame(const QString &caption) const
{
    // qobject_cast filters out subwindows that are not bill tabs, such as the stock-in query.
    for (QMdiSubWindow *sub : main_->MdiArea()->subWindowList())
        if (auto *tab = qobject_cast<TFrm_AA_ModalAdd1 *>(sub->widget()); tab && tab->windowTitle() == caption)
            return static_cast<BillFrame *>(tab->Frame());
    return nullptr;
}

void TestStockBillE2e::billTabsOpenOncePerKind()
{
    main_->RunCommand(QStringLiteral("B_C_NewRKClick"));
    // The second run of the same command must not open a second 入库开单 tab.
    main_->RunCommand(QStringLiteral("B_C_NewRKClick"));
    QCOMPARE(main_->TabCaptions().count(QStringLiteral("入库开单")), 1);
    main_->RunCommand(QStringLiteral("B_C_NewCKClick"));
    QCOMPARE(main_->TabCaptions().count(QStringLiteral("出库开单")), 1);
    QCOMPARE(main_->CurrentTabCaption(), QStringLiteral("出库开单"));
    // Running the stock-in command again brings its existing tab to the front instead of opening a
    // new one.
    main_->RunCommand(QStringLiteral("B_C_NewRKClick"));
    QCOMPARE(main_->CurrentTabCaption(), QStringLiteral("入库开单"));
    QCOMPARE(main_->TabCaptions().count(QStringLiteral("入库开单")), 1);
}

BillFrame *TestStockBillE2e::readyTab(const QString &command, const QString &caption)
{
    // Opens the tab or brings the existing one forward; either way tabFrame then finds it by
    // caption.
    main_->RunCommand(command);
    BillFrame *frame = tabFrame(caption);
    if (!frame)
        return nullptr;
    auto *save = frame->findChild<QPushButton *>(QStringLiteral("BitBtn1"));
    auto *number = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    // Ready means the save button is enabled, a number is in Edit1 and the frame is enabled again,
    // all within 30 s.
    const bool ready = QTest::qWaitFor([&] { return save->isEnabled() && !number->text().isEmpty() && frame->isEnabled(); },
                                       30000);
    // Null on timeout as well as when no tab was found, so callers only need QVERIFY(frame).
    return ready ? frame : nullptr;
}

bool TestStockBillE2e::saveNewBill(BillFrame *frame, bool audit, int *billId)
{
    // Queues the answer to the audit question that the save asks first: "是" audits the bill, "否"
    // leaves it unaudited.
    driver_.answerMessage(audit ? QStringLiteral("是") : QStringLiteral("否"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    QSignalSpy next(frame, &BillFrame::NumberShown);
    // Taken before the click, so a job printed by this save is told apart from earlier ones.
    const int printedBefore = int(printed_.size());
    // Every save through this helper has CheckBox1 checked, and the check below expects exactly
    // one new print job per save.
    frame->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    frame->BitBtn1Click();
    // SaveFinished carries a message as its first argument; an empty one means the save succeeded.
    if (!saved.wait(30000) || !saved.first().first().toString().isEmpty())
        return false;
    if (printed_.size() != printedBefore + 1)
        return false;
    *billId = printed_.last().recordId;
    // After a successful save the tab shows the next number and goes back to a new bill, with
    // BillId 0.
    return next.wait(30000) && frame->BillId == 0;
}

void TestStockBillE2e::stockInBillSavedAuditedAndReadBack()
{
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewRKClick"), QStringLiteral("入库开单"));
    QVERIFY(frame);
    auto *number = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    const QString proposed = number->text();
    // Stock before the bill, for goods 1, 2 and 3; size 3 proves each id has a row.
    const QHash<qint64, double> before = stockOf({1, 2, 3});
    QCOMPARE(before.size(), 3);

    // Runs when the sample picker opens modally inside SpeedButton1Click. It waits for its list,
    // adds goods 1 and then 2, each waiting for PickedAdded, and confirms once both detail rows
    // are there. The waits' results are not checked here: the row count after the click is.
    driver_.expect([](TFrm_AA_GoodsSelect1 *picker) {
        QSignalSpy added(picker, &TFrm_AA_GoodsSelect1::PickedAdded);
        QTest::qWaitFor([&] { return picker->isEnabled() && picker->FDM_Master1().rowCount() > 0; }, 30000);
        picker->StartAddPicked(1);
        added.wait(30000);
        picker->StartAddPicked(2);
        added.wait(30000);
        QTest::qWaitFor([&] { return picker->FDM_Detail1().rowCount() == 2 && picker->isEnabled(); }, 30000);
        picker->SpeedButton1Click();
    });
    // Returns only after the picker is closed, so the two picked lines are already in the bill.
    frame->SpeedButton1Click();
    QCOMPARE(frame->FDM_Detail1().rowCount(), 2);
    QVERIFY(scan(frame, QStringLiteral("69100003")));
    QCOMPARE(frame->FDM_Detail1().rowCount(), 3);
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));

    int billId = 0;
    // Saved with its audit.
    QVERIFY(saveNewBill(frame, true, &billId));
    QVERIFY(billId > 0);
    // The last text the driver answered is the audit question.
    QCOMPARE(seen_.last(), QStringLiteral("是否审核该单？"));
    MemTable header;
    QVERIFY(readBill(header, billId));
    // The stored bill keeps the number the tab proposed before saving, while the tab already shows
    // a new one.
    QCOMPARE(header.value(0, u"billcode").toString(), proposed);
    // billstate 1 for this audited bill, against 0 for the unaudited bill in the next test.
    QCOMPARE(header.value(0, u"billstate").toInt(), 1);
    QVERIFY(number->text() != proposed);

    const QHash<qint64, double> after = stockOf({1, 2, 3});
    // The test expects each of goods 1, 2 and 3 to have grown by exactly one.
    for (qint64 id : {1, 2, 3})
        QCOMPARE(after.value(id), before.value(id) + 1);

    bool looked = false;
    // Runs inside ShowBill. It waits for all three lines and the stored number, then records
    // whether the window is 单据明细 for this bill with its save button disabled, before closing it.
    driver_.expect([&looked, billId, proposed](TFrm_AA_ModalEdit1 *window) {
        auto *bill = static_cast<BillFrame *>(window->Frame());
        QTest::qWaitFor([&] { return bill->FDM_Detail1().rowCount() == 3 && bill->isEnabled(); }, 30000);
        QTest::qWaitFor([&] { return bill->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text() == proposed; }, 30000);
        looked = window->windowTitle() == QStringLiteral("单据明细") && bill->BillId == billId
                 && !bill->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isEnabled();
        window->close();
    });
    // Closed without a save, ShowBill gives false; the next test's save in the window gives true.
    QVERIFY(!Services().stock.ShowBill(main_.get(), 0, billId, false));
    QVERIFY(looked);
}

void TestStockBillE2e::unauditedBillChangedInTheModalWindow()
{
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewCKClick"), QStringLiteral("出库开单"));
    QVERIFY(frame);
    QVERIFY(scan(frame, QStringLiteral("69100004")));
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));
    int billId = 0;
    QVERIFY(saveNewBill(frame, false, &billId));

    // Runs inside ShowBill. It waits until the bill can be saved, then changes the remark (a text
    // with an apostrophe) and the first line's quantity to 4 before saving.
    driver_.expect([this](TFrm_AA_ModalEdit1 *window) {
        auto *bill = static_cast<BillFrame *>(window->Frame());
        auto *button = bill->findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        QTest::qWaitFor([&] { return button->isEnabled() && bill->isEnabled(); }, 30000);
        bill->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("改过的'备注"));
        MemTable &lines = bill->FDM_Detail1();
        lines.first();
        lines.edit();
        lines.setFieldValue(u"qty", 4.0);
        lines.post();
        // Queued inside the handler, so it answers the audit question that this save asks.
        driver_.answerMessage(QStringLiteral("否"), &seen_);
        // Back to the window once the question is answered: left open, its save closes it.
        driver_.expect([](QWidget *) {});
        button->click();
    });
    // True because the bill was saved in the modal window.
    QVERIFY(Services().stock.ShowBill(main_.get(), 1, billId, true));
    MemTable header;
    QVERIFY(readBill(header, billId));
    // The apostrophe comes back unchanged from the stored remark.
    QCOMPARE(header.value(0, u"remark").toString(), QStringLiteral("改过的'备注"));
    // One line of quantity 4 gives a header total of 4.
    QCOMPARE(header.value(0, u"totalqty").toDouble(), 4.0);
    QCOMPARE(header.value(0, u"billstate").toInt(), 0);
}

void TestStockBillE2e::quotationSavedForItsCustomer()
{
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewBJClick"), QStringLiteral("报价开单"));
    QVERIFY(frame);
    QVERIFY(scan(frame, QStringLiteral("69100005")));
    QCOMPARE(frame->FDM_Detail1().rowCount(), 1);
    // A quotation needs a company instead of a store; value 2 is the customer picked here.
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Company"))->setValue(2, QStringLiteral("客户"));
    int billId = 0;
    QVERIFY(saveNewBill(frame, false, &billId));
    MemTable header;
    // Quotations are read from their own view and key.
    QVERIFY(readBill(header, billId, QStringLiteral("v_st_quotation"), QStringLiteral("quotationid")));
    QCOMPARE(header.value(0, u"companyid").toInt(), 2);
    QCOMPARE(header.value(0, u"totalqty").toDouble(), 1.0);
    QVERIFY(!header.value(0, u"billcode").toString().isEmpty());
}

void TestStockBillE2e::failedReadLeavesSaveDisabled()
{
    bool disabled = false;
    driver_.expect([&disabled](TFrm_AA_ModalEdit1 *window) {
        auto *bill = static_cast<BillFrame *>(window->Frame());
        auto *reading = bill->findChild<ActivityIndicator *>(QStringLiteral("AID_Cmmon"));
        // Waits for the indicator to stop and the frame to be enabled again, then requires the
        // lines table to be open with the save button still disabled.
        const bool read = QTest::qWaitFor([&] { return !reading->isAnimating() && bill->isEnabled(); }, 30000);
        disabled = read && bill->FDM_Detail1().isOpen()
                   && !bill->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isEnabled();
        // Escape closes the modal window without a save.
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // No save happened, so ShowBill reports false.
    QVERIFY(!Services().stock.ShowBill(main_.get(), 0, 987654, true));
    QVERIFY(disabled);
}

// The save of a new bill goes out while the server is stopped: the tab says that the outcome is
// unknown and keeps the bill; the bill sends the save again by itself under its id once the
// server runs, and takes the answer as a save's: one bill under the number, a new bill shown.
void TestStockBillE2e::unansweredSaveIsRepeatedUnderItsId()
{
    DemoServer &server = client_.server();
    // The server's kept-reply count for AA_EditBill before this test; the repeat must add exactly
    // one.
    const int keptBefore = server.keptReplies(QStringLiteral("AA_EditBill"));
    QVERIFY(keptBefore >= 0);
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewRKClick"), QStringLiteral("入库开单"));
    QVERIFY(frame);
    auto *number = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    QVERIFY(scan(frame, QStringLiteral("69100003")));
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));
    // Unchecked, so this save prints nothing.
    frame->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    const QString proposed = number->text();

    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    // The guard restores the default timeout however the test ends, also when a QVERIFY returns
    // early.
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    seen_.clear();
    driver_.answerMessage(QStringLiteral("否"), &seen_);
    // The second answer dismisses the box that reports the unknown outcome.
    driver_.answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    QSignalSpy next(frame, &BillFrame::NumberShown);
    // Paused before the click, so the save gets no answer within the one-second timeout.
    server.pause();
    frame->BitBtn1Click();
    const bool told = QTest::qWaitFor([&] { return saved.size() > 0; }, 15000);
    // Resumed before QVERIFY, so a failure does not leave the server paused for the tests that
    // follow.
    server.resume();
    QVERIFY(told);
    QCOMPARE(saved.first().first().toString(), UnknownOutcomeText);
    QCOMPARE(seen_, (QStringList{QStringLiteral("是否审核该单？"), UnknownOutcomeText}));
    // Number and line are kept while the outcome is unknown.
    QCOMPARE(number->text(), proposed);
    QCOMPARE(frame->FDM_Detail1().rowCount(), 1);

    // A second SaveFinished comes from the repeat the bill sends by itself, this time with no
    // error.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 15000);
    QCOMPARE(saved.last().first().toString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(next.size() > 0, 30000);
    QVERIFY(number->text() != proposed);
    // The repeated write leaves the pending writes once it is answered.
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, 15000);
    QCOMPARE(server.keptReplies(QStringLiteral("AA_EditBill")), keptBefore + 1);
    MemTable bills;
    HttpClient client;
    PostGetPackData(bills, client, 0, QStringLiteral("v_st_inout a"), QStringLiteral("inoutid"), QStringLiteral("inoutid asc"), 1,
                    QStringLiteral("billcode='%1'").arg(proposed));
    // Exactly one bill under the proposed number: the repeat did not store the bill twice.
    QCOMPARE(bills.rowCount(), 1);
    // No box beyond the two already answered.
    QCOMPARE(seen_.size(), 2);
}

// The tab of a new bill whose save got no answer is closed (its question answered "是") before
// the server runs again: the repeat's answer shows the bill in the open stock-in query, where
// it becomes the current row.
void TestStockBillE2e::saveAnsweredAfterItsTabClosedShowsInTheQuery()
{
    main_->RunCommand(QStringLiteral("B_C_QueryRKClick"));
    TFrm_ST_InOutQuery1 *query = nullptr;
    // Of the query tabs, the last with QueryMode 0 is kept.
    for (QMdiSubWindow *sub : main_->MdiArea()->subWindowList())
        if (auto *q = qobject_cast<TFrm_ST_InOutQuery1 *>(sub->widget()); q && q->QueryMode() == 0)
            query = q;
    QVERIFY(query);
    QTRY_VERIFY_WITH_TIMEOUT(query->RowsLoaded() && query->isEnabled(), 30000);

    DemoServer &server = client_.server();
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewRKClick"), QStringLiteral("入库开单"));
    QVERIFY(frame);
    QVERIFY(scan(frame, QStringLiteral("69100003")));
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));
    frame->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    const QString proposed = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text();
    // The bill about to be saved must not be in the query's rows yet.
    QVERIFY(!query->Rows().locate(u"billcode", proposed));

    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    seen_.clear();
    driver_.answerMessage(QStringLiteral("否"), &seen_);
    driver_.answerMessage(QStringLiteral("确定"), &seen_);
    // The third answer discards the unsaved bill when its tab is closed.
    driver_.answerMessage(QStringLiteral("是"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    server.pause();
    frame->BitBtn1Click();
    const bool told = QTest::qWaitFor([&] { return saved.size() > 0; }, 15000);
    QVERIFY(told);
    // The frame's parent widget is the tab's widget, so this closes the bill's own subwindow.
    for (QMdiSubWindow *sub : main_->MdiArea()->subWindowList())
        if (sub->widget() == frame->parentWidget())
            sub->close();
    // From here on the test uses only tabFrame and the query, not frame, whose tab is closed.
    const bool closed = QTest::qWaitFor([&] { return !tabFrame(QStringLiteral("入库开单")); }, 15000);
    server.resume();
    QVERIFY(closed);
    QCOMPARE(seen_, (QStringList{QStringLiteral("是否审核该单？"), UnknownOutcomeText, QStringLiteral("当前单据尚未保存，是否放弃？")}));

    // The repeat's answer reaches the open query, which then lists the bill and makes it the
    // current row.
    QTRY_VERIFY_WITH_TIMEOUT(query->Rows().locate(u"billcode", proposed), 15000);
    QCOMPARE(query->Rows().value(query->Grid()->currentRow(), u"billcode").toString(), proposed);
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, 15000);
    MemTable bills;
    HttpClient client;
    PostGetPackData(bills, client, 0, QStringLiteral("v_st_inout a"), QStringLiteral("inoutid"), QStringLiteral("inoutid asc"), 1,
                    QStringLiteral("billcode='%1'").arg(proposed));
    QCOMPARE(bills.rowCount(), 1);
}

void TestStockBillE2e::twoOperatorsSaveLinesOfOneBill_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("answer");
    // kind is compared with BillKind(): 0 for a stock-in bill, 2 for a quotation. answer is the
    // reply to the question about the other operator's save.
    QTest::newRow("stock-in, kept") << 0 << QStringLiteral("否");
    QTest::newRow("stock-in, saved over it") << 0 << QStringLiteral("是");
    QTest::newRow("quotation, saved over it") << 2 << QStringLiteral("是");
}

// 管理员 reads a bill of two lines; another operator then changes the first line's quantity and
// saves. 管理员 changes the second line, from the header he read, and saves: the frame asks first,
// naming the other operator and the time of his save. "否" keeps 管理员's frame with his change
// unsaved; "是" saves it beside the other's. Either way the stored header's totals are the sums of
// the stored lines.
void TestStockBillE2e::twoOperatorsSaveLinesOfOneBill()
{
    QFETCH(int, kind);
    QFETCH(QString, answer);
    const bool quotation = kind == 2;
    const DemoOperator other = quotation ? DemoSalesman : DemoStoreKeeper;   // 张业务 may not audit
    const QString view = quotation ? QStringLiteral("v_st_quotation") : QStringLiteral("v_st_inout");
    const QString key = quotation ? QStringLiteral("quotationid") : QStringLiteral("inoutid");
    BillFrame *tab = quotation ? readyTab(QStringLiteral("B_C_NewBJClick"), QStringLiteral("报价开单"))
                               : readyTab(QStringLiteral("B_C_NewRKClick"), QStringLiteral("入库开单"));
    QVERIFY(tab);
    QVERIFY(scan(tab, QStringLiteral("69100003")));
    QVERIFY(scan(tab, QStringLiteral("69100004")));
    if (quotation)
        tab->findChild<PopupEdit *>(QStringLiteral("Box_Company"))->setValue(2, QStringLiteral("客户"));
    else
        tab->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));
    int billId = 0;
    // Saved unaudited with two lines, so both operators can change it.
    QVERIFY(saveNewBill(tab, false, &billId));

    // Opens the stored bill in a frame of its own: EditMode 1 and BillId are set before SetUpBill.
    // LinesLoaded may already have come while the master was awaited, hence the size check before
    // waiting.
    const auto openBill = [kind, billId](BillFrame &frame) {
        frame.EditMode = 1;
        frame.BillId = billId;
        QSignalSpy master(&frame, &BillFrame::MasterShown);
        QSignalSpy lines(&frame, &BillFrame::LinesLoaded);
        frame.show();
        frame.SetUpBill();
        return master.wait(30000) && (lines.size() > 0 || lines.wait(30000)) && frame.FDM_Detail1().rowCount() == 2
               && frame.BillKind() == kind;
    };
    const auto setQuantity = [](BillFrame &frame, int row, double qty) {
        MemTable &lines = frame.FDM_Detail1();
        // setRecNo picks the line by its row, 0 for the first.
        lines.setRecNo(row);
        lines.edit();
        lines.setFieldValue(u"qty", qty);
        lines.post();
    };
    // The stored lines' quantities, and the sums of their quantities and amounts.
    struct StoredLines {
        QList<double> quantities;
        double qty = 0;
        double amt = 0;
    };
    const auto storedLines = [&] {
        MemTable lines;
        HttpClient client;
        // The detail view and key are derived from the bill's: "inoutid" loses its "id" to give
        // "inoutdetailid" and view "v_st_inoutdetail"; "quotationid" gives "quotationdetailid".
        PostGetPackData(lines, client, 0, view + QStringLiteral("detail a"), QStringLiteral("qty,amt"),
                        key.chopped(2) + QStringLiteral("detailid asc"), 1, key + QStringLiteral("=%1").arg(billId));
        StoredLines stored;
        for (int row = 0; row < lines.rowCount(); ++row) {
            stored.quantities << lines.value(row, u"qty").toDouble();
            stored.qty += lines.value(row, u"qty").toDouble();
            stored.amt += lines.value(row, u"amt").toDouble();
        }
        return stored;
    };
    BillFrame mine(kind);
    // Opened as the administrator, before the other operator changes the bill.
    QVERIFY(openBill(mine));
    // Logs back in as the administrator however the test ends.
    const auto administrator = qScopeGuard([this] { client_.logIn(DemoAdministrator); });
    QVERIFY(client_.logIn(other));
    {
        // Scoped so the other operator's frame is destroyed before the administrator saves.
        BillFrame theirs(kind);
        QVERIFY(openBill(theirs));
        setQuantity(theirs, 0, 5);
        if (!quotation)
            driver_.answerMessage(QStringLiteral("否"), &seen_);   // no audit
        QSignalSpy saved(&theirs, &BillFrame::SaveFinished);
        theirs.BitBtn1Click();
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().first().toString(), QString());
    }
    MemTable changed;
    QVERIFY(readBill(changed, billId, view, key));
    // The stored header names the other operator as its last updater.
    QCOMPARE(changed.fieldText(u"by_updateop"), QString::fromUtf8(other.name));

    QVERIFY(client_.logIn(DemoAdministrator));
    // The administrator's frame still holds the header he read before the other save.
    setQuantity(mine, 1, 7);
    seen_.clear();
    // Answers the question about the other operator's save. After "是" the audit question follows,
    // which takes the second answer.
    driver_.answerMessage(answer, &seen_);
    if (answer == QStringLiteral("是"))
        driver_.answerMessage(QStringLiteral("否"), &seen_);   // no audit
    QSignalSpy saved(&mine, &BillFrame::SaveFinished);
    mine.BitBtn1Click();
    QVERIFY(saved.wait(30000));
    // The expected question names the other operator and the update time from the header read just
    // above.
    const QString question = QStringLiteral("该单据已被") + QString::fromUtf8(other.name) + QStringLiteral("于")
                             + changed.fieldText(u"updatetime") + QStringLiteral("修改，是否仍要保存？");
    QCOMPARE(seen_.first(), question);

    MemTable header;
    QVERIFY(readBill(header, billId, view, key));
    const StoredLines stored = storedLines();
    // The totals must equal the sums of the stored lines whichever answer was given.
    QCOMPARE(header.value(0, u"totalqty").toDouble(), stored.qty);
    QCOMPARE(header.value(0, u"totalamt").toDouble(), stored.amt);
    if (answer == QStringLiteral("否")) {
        // After "否" the save reports the question's text instead of success, and nothing of the
        // administrator's is stored.
        QCOMPARE(saved.first().first().toString(), question);
        QCOMPARE(stored.quantities, (QList<double>{5, 1}));
        QCOMPARE(mine.FDM_Detail1().value(1, u"qty").toDouble(), 7.0);
        QVERIFY(mine.HasUnsavedChanges());
        QCOMPARE(header.fieldText(u"by_updateop"), QString::fromUtf8(other.name));
    } else {
        QCOMPARE(saved.first().first().toString(), QString());
        // After "是" the administrator's line is stored beside the other operator's change, and he
        // becomes the updater.
        QCOMPARE(stored.quantities, (QList<double>{5, 7}));
        QCOMPARE(header.fieldText(u"by_updateop"), QStringLiteral("管理员"));
    }
}

// A new bill's save gets no answer, and its 备注 is changed before the server answers the
// repeat: the bill is stored once, the tab shows it under its stored number with the later 备注
// as a change, and the next save updates that bill instead of storing a second one.
void TestStockBillE2e::saveAnsweredAfterTheBillChangedIsUpdatedNext()
{
    DemoServer &server = client_.server();
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewRKClick"), QStringLiteral("入库开单"));
    QVERIFY(frame);
    auto *number = frame->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    auto *remark = frame->findChild<QLineEdit *>(QStringLiteral("Edit2"));
    QVERIFY(scan(frame, QStringLiteral("69100003")));
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));
    frame->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    remark->setText(QStringLiteral("DUP-TEST"));
    // Every stored bill whose remark starts with DUP-TEST, as "billcode remark"; the like pattern
    // also matches DUP-TEST2.
    const auto storedBills = [] {
        MemTable bills;
        HttpClient client;
        PostGetPackData(bills, client, 0, QStringLiteral("v_st_inout a"), QStringLiteral("inoutid,billcode,remark"),
                        QStringLiteral("inoutid asc"), 1, QStringLiteral("remark like 'DUP-TEST%'"));
        QStringList found;
        for (int row = 0; row < bills.rowCount(); ++row)
            found << bills.value(row, u"billcode").toString() + u' ' + bills.value(row, u"remark").toString();
        return found;
    };

    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    seen_.clear();
    driver_.answerMessage(QStringLiteral("否"), &seen_);
    driver_.answerMessage(QStringLiteral("确定"), &seen_);
    // The third answer dismisses the box with EarlierSaveDoneText that the repeat's answer brings
    // up.
    driver_.answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    server.pause();
    frame->BitBtn1Click();
    const bool told = QTest::qWaitFor([&] { return saved.size() > 0; }, 15000);
    // Changed while the save is unanswered; the repeat stores the bill with DUP-TEST, the remark
    // it was saved with.
    remark->setText(QStringLiteral("DUP-TEST2"));
    server.resume();
    QVERIFY(told);
    QCOMPARE(saved.first().first().toString(), UnknownOutcomeText);

    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 30000);
    QCOMPARE(saved.last().first().toString(), QString());
    QCOMPARE(seen_, (QStringList{QStringLiteral("是否审核该单？"), UnknownOutcomeText, EarlierSaveDoneText}));
    const QStringList stored = storedBills();
    QCOMPARE(stored.size(), 1);
    // The tab now shows the stored number.
    QCOMPARE(stored.first(), number->text() + QStringLiteral(" DUP-TEST"));
    QCOMPARE(remark->text(), QStringLiteral("DUP-TEST2"));
    // The tab treats the bill as stored (EditMode 1), with the later remark as an unsaved change.
    QCOMPARE(frame->EditMode, 1);
    QVERIFY(frame->HasUnsavedChanges());
    QCOMPARE(frame->FDM_Detail1().rowCount(), 1);

    const QString storedNumber = number->text();
    const int billId = frame->BillId;
    // The next save asks about the audit again.
    driver_.answerMessage(QStringLiteral("否"), &seen_);
    frame->BitBtn1Click();
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 3, 30000);
    QCOMPARE(saved.last().first().toString(), QString());
    // Still one bill under the same number, now with the later remark: it was updated, not stored
    // again.
    QCOMPARE(storedBills(), QStringList{storedNumber + QStringLiteral(" DUP-TEST2")});
    MemTable lines;
    HttpClient client;
    PostGetPackData(lines, client, 0, QStringLiteral("v_st_inoutdetail a"), QStringLiteral("inoutdetailid"),
                    QStringLiteral("inoutdetailid asc"), 1,
                    QStringLiteral("inoutid=%1").arg(billId));
    // The update did not add a second detail line.
    QCOMPARE(lines.rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, 15000);
}

// The exit asked for while a bill's save waits: refused there and then with the wait box's text,
// nothing asked; once the save is answered the client goes on as before.
void TestStockBillE2e::closeOfTheMainWindowDuringASaveIsRefusedAtOnce()
{
    DemoServer &server = client_.server();
    BillFrame *frame = readyTab(QStringLiteral("B_C_NewRKClick"), QStringLiteral("入库开单"));
    QVERIFY(frame);
    QVERIFY(scan(frame, QStringLiteral("69100003")));
    frame->findChild<PopupEdit *>(QStringLiteral("Box_Store"))->setValue(1, QStringLiteral("仓库"));
    frame->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    HttpClient::setStandardResponseTimeout(1000);   // the save's client is made with it
    const auto restore = qScopeGuard([] { HttpClient::setStandardResponseTimeout(HttpClient::DefaultResponseTimeoutMs); });
    seen_.clear();
    driver_.answerMessage(QStringLiteral("否"), &seen_);
    driver_.answerMessage(QStringLiteral("确定"), &seen_);
    QSignalSpy saved(frame, &BillFrame::SaveFinished);
    server.pause();
    frame->BitBtn1Click();
    // Asked to close while the save waits for its answer.
    main_->close();
    // Read at once, since the refusal shows its text in the wait box.
    const QString waitText = Frm_WaitLoading1->message();
    const bool told = QTest::qWaitFor([&] { return saved.size() > 0; }, 15000);
    server.resume();
    QVERIFY(told);
    QCOMPARE(waitText, CloseAfterAnswerText);
    // The refused exit leaves the main window open.
    QVERIFY(main_->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 15000);
    // The exit asked nothing: only the audit question and the unknown outcome were shown.
    QCOMPARE(seen_, (QStringList{QStringLiteral("是否审核该单？"), UnknownOutcomeText}));
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, 15000);
}

// "全部关闭" over two bills with unsaved changes: each one's question is asked with its own tab
// in front, also when the window closed before it stayed open in front.
void TestStockBillE2e::closeAllBringsForwardEachBillItAsksAbout()
{
    // Opens one stock-in and one stock-out tab and changes each one's remark, so both have unsaved
    // changes.
    for (const auto &[command, caption] : {std::pair{"B_C_NewRKClick", "入库开单"}, std::pair{"B_C_NewCKClick", "出库开单"}}) {
        BillFrame *frame = readyTab(QString::fromLatin1(command), QString::fromUtf8(caption));
        QVERIFY(frame);
        frame->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("未保存"));
        QVERIFY(frame->HasUnsavedChanges());
    }
    QStringList asked;
    const auto answer = [&](const QString &button) {
        // Queues one expectation per answer. Any modal that is not a message box is just closed.
        // button is captured by value because the handler runs later, after the loop variable is
        // gone.
        driver_.expect([&, button](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            // The question, the tab it is asked for and the tab in front.
            asked << box->text() + u'@' + box->parentWidget()->windowTitle() + u'@' + main_->CurrentTabCaption();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    };
    // The first "是" answers the first question; both bill questions get "否", so both tabs stay
    // open.
    for (const QString &button : {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("否")})
        answer(button);
    main_->RunCommand(QStringLiteral("dxBarLargeButton4Click"));
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 3, 15000);
    // The first question is skipped. The two bill questions are sorted, since the order in which
    // the tabs are asked about is not fixed.
    QStringList billsAsked = asked.mid(1);
    billsAsked.sort();
    QCOMPARE(billsAsked, (QStringList{DiscardBillQuestion + QStringLiteral("@入库开单@入库开单"),
                                      DiscardBillQuestion + QStringLiteral("@出库开单@出库开单")}));
    // This round answers every question with "是", so both bill tabs close.
    for (const QString &button : {QStringLiteral("是"), QStringLiteral("是"), QStringLiteral("是")})
        answer(button);
    main_->RunCommand(QStringLiteral("dxBarLargeButton4Click"));
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 6, 15000);
    QVERIFY(!tabFrame(QStringLiteral("入库开单")) && !tabFrame(QStringLiteral("出库开单")));
}

// Builds the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestStockBillE2e)
#include "tst_stock_bill_e2e.moc"
