// Every kind of write the client sends, through the window that sends it, against a real
// "appserver --demo" that is stopped while the write goes out and continued once the client has
// given up waiting: the window says that the outcome is unknown, the write is sent again under
// its request id, and its answer is the first run's. The server keeps one reply per request id,
// so one kept reply per case is one id; none of them makes a second record or reads as refused.
// The stock suites hold the rest of the table: a bill's save, a print style's upload, a print's
// data and a bill's audit.
#include "AA_BaseEdit1.h"
#include "AA_BaseList.h"
#include "AA_GoodsEdit1.h"
#include "AA_GoodsList.h"
#include "AA_StaffList.h"
#include "AA_TwoQuery.h"
#include "CloseGuard.h"
#include "Clt_CompanyEdit1.h"
#include "Clt_CompanyList.h"
#include "Clt_PicFile3.h"
#include "Clt_StaffEdit1.h"
#include "Clt_StaffSelect1.h"
#include "Clt_TreeList.h"
#include "AttachmentTiles.h"
#include "Clt_CallboardList.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_DepartmentList.h"
#include "Clt_GridCfg.h"
#include "Clt_InputData1.h"
#include "Clt_InputFile1.h"
#include "Clt_MyCfg.h"
#include "Clt_PicFile1.h"
#include "Clt_ShowBillInfo.h"
#include "Clt_SysCfg.h"
#include "Clt_SysLog.h"
#include "Clt_TreeEdit1.h"
#include "Clt_UserChangePWD.h"
#include "GoodsBatch.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "LookupsRegistration.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "OrgRegistration.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "ServerBackup.h"
#include "ServerRefresh.h"
#include "ServerTools.h"
#include "Services.h"
#include "TextHelpers.h"
#include "TickedBatch.h"
#include "WindowManager.h"
#include "Worker.h"
#include "WriteOnce.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <xlsxwriter.h>

namespace {

// What the batch box shows of a row whose command got no answer.
QString unknownOutcomeBoxText(int rowNumber, BatchKind kind = BatchKind::DeleteOrAudit)
{
    // Builds the text the batch box shows for one row that got no answer. It formats the failure
    // line, splits and renders it, turns CRLF into LF and trims it, so it can be compared with a
    // box's trimmed failureText. For row 1 of a delete, that is the single entry for row 1 with
    // the unknown-outcome text.
    return BatchResultMemoText(SplitBatchResult(BatchFailureLine(kind, rowNumber, UnknownOutcomeText)))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .trimmed();
}

// This is the bound in milliseconds for each wait on the demo server. It is fifteen times the 1000
// ms response timeout set in initTestCase, so one wait has room for the timeout, the
// unknown-outcome box and the repeat's answer.
constexpr int Wait = 15000;

// The rows of a table or view that condition selects, read as the operator logged in.
int serverCount(const QString &table, const QString &condition)
{
    MemTable rows;
    HttpClient client;
    // Each call makes its own HttpClient, so the count shares no state with the window being
    // tested. A count of 1 after a repeated insert shows that the repeat made no second record. A
    // count of 0 after a delete shows that the row is gone.
    PostGetPackData(rows, client, 0, table, QStringLiteral("*"), QString(), 1, condition);
    return rows.rowCount();
}

// The read count of the demo's first notice, -1 when it cannot be read.
int FirstNoticeReadCount()
{
    MemTable notice;
    HttpClient client;
    PostGetPackData(notice, client, 0, QStringLiteral("v_oa_callboard"), QStringLiteral("viewcnt"), QString(), 1,
                    QStringLiteral("callboardid=1"));
    // A missing notice or an unexpected number of rows gives -1, so the callers' "before >= 0"
    // check fails before any count is compared.
    return notice.rowCount() == 1 ? notice.value(0, u"viewcnt").toInt() : -1;
}

// Shows window and waits for the load that loaded ends.
template <class Window, class Signal>
bool showLoaded(Window &window, Signal loaded)
{
    // The spy exists before show(), so an emission from the load that showing starts is not
    // missed. wait() returns false when no emission comes within Wait ms, and the callers turn
    // that into a failed QVERIFY.
    QSignalSpy spy(&window, loaded);
    window.show();
    return spy.wait(Wait);
}

} // namespace

// The per-window methods below are not slots, so QtTest never runs them on its own. They run only
// by name through the two data-driven tests' hash tables, one per _data row and in that row order.
class TestKitWritesE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Each row pairs a server method name, whose kept replies are counted before and after, with
    // the member that drives the window's write.
    void eachWriteReusesItsIdAfterATimeOut_data();
    void eachWriteReusesItsIdAfterATimeOut();
    void lookupPanelTakesASaveAnsweredAfterItsEditorClosed();
    void deleteWithNothingTickedAsksNothing_data();
    void deleteWithNothingTickedAsksNothing();
    void noticeViewerClosesWhileItsCountWaits();
    // Each row names a "...Closed" member that destroys its window between the unknown-outcome box
    // and the repeat's answer.
    void lateAnswerReachesWhatTheWindowStoodFor_data();
    void lateAnswerReachesWhatTheWindowStoodFor();

private:
    // The replies the server keeps of action's request ids.
    int keptReplies(const QString &action) const;
    // Runs trigger with the server stopped until the window has said that the outcome is
    // unknown (told), then lets the server go on.
    void sendWhileStopped(const std::function<void()> &trigger, const std::function<bool()> &told);
    // This is the "told" predicate most cases pass to sendWhileStopped. It turns true once any box
    // text recorded by the driver equals UnknownOutcomeText.
    bool unknownTipSeen() const { return seen_.contains(UnknownOutcomeText); }
    // "保存退出" with the server stopped: the outcome is unknown, then the repeat's answer closes
    // the editor as a save does.
    void saveWhileStopped(RecordEditor &editor);

    // Each of these members drives one window's write through sendWhileStopped or saveWhileStopped
    // and checks the visible result. categoryDelete looks up the category that category() made,
    // and passwordChange changes the login password, so the order of the _data rows matters.
    void dictionaryEntry();
    void mySettings();
    void systemLogDelete();
    void systemSettings();
    void columnConfiguration();
    void category();
    void categoryDelete();
    void staffMember();
    void staffPasswordReset();
    void listBatchDelete();
    void sample();
    void sampleBatchUpdate();
    void columnCopy();
    void upload();
    void attachmentDelete();
    void pictureImport();
    void sheetImport();
    void refresh();
    void backup();
    void noticeReadCount();
    void passwordChange();

    // The window's write goes out with the server stopped; once the window has said that the
    // outcome is unknown it is closed, and then the server goes on.
    void closeBeforeTheAnswer(std::unique_ptr<QWidget> window, const std::function<void()> &trigger);
    // These run only through lateAnswerReachesWhatTheWindowStoodFor. Each one checks where a
    // write's answer lands once its window has been deleted.
    void mySettingsClosed();
    void systemSettingsClosed();
    void passwordChangeClosed();
    void staffPasswordResetClosed();
    void columnConfigurationClosed();
    void categoryClosed();

    WindowManager manager_;
    // The demo server can be paused and resumed. While it is paused, requests reach it but get no
    // reply until it resumes, which is what makes each write's first try time out.
    DemoServer server_;
    LoggedInClient client_;
    QTemporaryDir files_;
    // A fresh driver is made for each test in init() and reset in cleanup(). Expectations and
    // recorded surprises never carry from one test to the next.
    std::unique_ptr<ModalDriver> driver_;
    // Collects the text of every box that the driver's answerMessage or expect handlers saw, in
    // the order they appeared.
    QStringList seen_;
};

void TestKitWritesE2e::initTestCase()
{
    QVERIFY2(manager_.prepare(), qPrintable(manager_.error()));
    InitStartValues();
    InitGlobalTexts();
    QVERIFY(files_.isValid());
    // The server must be running before the client starts, because startWith takes the port that
    // start() picked.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(client_.startWith(server_.port()), qPrintable(client_.error()));
    RegisterLookups();
    RegisterOrganisation();
    // Every client of the writes is made with it; the server is stopped just past it.
    HttpClient::setStandardResponseTimeout(1000);
}

void TestKitWritesE2e::init()
{
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
}

void TestKitWritesE2e::cleanup()
{
    // Any modal that had no matching expectation is listed in unexpected, so one extra box fails
    // the test. Waiting for pendingWrites to empty keeps a repeat that is still in flight from
    // landing in the next test's checks.
    QCOMPARE(driver_->unexpected, QStringList());
    driver_.reset();
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, Wait);
}

int TestKitWritesE2e::keptReplies(const QString &action) const
{
    // The caller treats a negative count as a failed read through its "keptBefore >= 0" check.
    return server_.keptReplies(action);
}

void TestKitWritesE2e::sendWhileStopped(const std::function<void()> &trigger, const std::function<bool()> &told)
{
    // What the window read before has ended: a read caught by the stop would be told as failed.
    QVERIFY2(QTest::qWaitFor([] { return RunningWorkers() == 0; }, Wait), "a step still runs before the stop");
    // The pause comes after the reads have drained and before trigger(). Only the write leaves
    // while the server cannot answer, and the client gives up on it after its 1000 ms timeout.
    server_.pause();
    trigger();
    // The outcome of the wait is kept, not verified at once. A failing QVERIFY returns from this
    // function, and resume() must run first, or the server would stay paused for every later test.
    const bool unknown = QTest::qWaitFor(told, Wait);
    server_.resume();
    QVERIFY2(unknown, "the window did not say that the outcome is unknown");
}

void TestKitWritesE2e::saveWhileStopped(RecordEditor &editor)
{
    // The spy catches two emissions: one when the first try ends unanswered and one when the
    // repeat's answer arrives. The checks below read only the last one.
    QSignalSpy finished(&editor, &RecordEditor::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { child<QPushButton>(&editor, "BitBtn2")->click(); }, [&] { return unknownTipSeen(); });
    // Two SaveFinished emissions, the last carrying true, together with an accepted dialog show
    // that the repeat's answer closed the editor as a normal save does.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Wait);
    QCOMPARE(finished.last().at(0).toBool(), true);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

void TestKitWritesE2e::eachWriteReusesItsIdAfterATimeOut_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::newRow("dictionary entry") << "AA_Insert1" << "dictionaryEntry";
    QTest::newRow("my settings") << "AA_Update1" << "mySettings";
    QTest::newRow("system log delete") << "AA_Delete1" << "systemLogDelete";
    QTest::newRow("system settings") << "AA_EditBill" << "systemSettings";
    QTest::newRow("column configuration") << "XT_ColCfg" << "columnConfiguration";
    // This row creates the category "停顿分类", and the next row deletes it. If the two rows are
    // swapped, categoryDelete finds no item.
    QTest::newRow("category") << "AA_Tree1" << "category";
    QTest::newRow("category delete") << "AA_Delete1" << "categoryDelete";   // the category's
    QTest::newRow("staff member") << "AA_EditMulit" << "staffMember";
    QTest::newRow("staff password reset") << "XT_LoginPWD" << "staffPasswordReset";
    QTest::newRow("list batch delete") << "AA_Delete1" << "listBatchDelete";
    QTest::newRow("sample") << "AA_EditMulit" << "sample";
    QTest::newRow("sample batch update") << "AA_Update1" << "sampleBatchUpdate";
    QTest::newRow("column copy") << "XT_ColCopy" << "columnCopy";
    QTest::newRow("upload") << "AA_PostFile" << "upload";
    QTest::newRow("attachment delete") << "AA_PostFile" << "attachmentDelete";
    QTest::newRow("picture import") << "AA_InputFile" << "pictureImport";
    QTest::newRow("sheet import") << "AA_InputData" << "sheetImport";
    QTest::newRow("refresh") << "XT_Refresh" << "refresh";
    QTest::newRow("backup") << "XT_BakMyData" << "backup";
    QTest::newRow("notice read count") << "AA_Update1" << "noticeReadCount";
    QTest::newRow("password change") << "XT_LoginPWD" << "passwordChange";   // last: the password changes
}

void TestKitWritesE2e::eachWriteReusesItsIdAfterATimeOut()
{
    QFETCH(QString, action);
    QFETCH(QString, window);
    // The keys must match the second column of the _data rows exactly.
    const QHash<QString, void (TestKitWritesE2e::*)()> windows = {
        {"dictionaryEntry", &TestKitWritesE2e::dictionaryEntry},
        {"mySettings", &TestKitWritesE2e::mySettings},
        {"systemLogDelete", &TestKitWritesE2e::systemLogDelete},
        {"systemSettings", &TestKitWritesE2e::systemSettings},
        {"columnConfiguration", &TestKitWritesE2e::columnConfiguration},
        {"category", &TestKitWritesE2e::category},
        {"categoryDelete", &TestKitWritesE2e::categoryDelete},
        {"staffMember", &TestKitWritesE2e::staffMember},
        {"staffPasswordReset", &TestKitWritesE2e::staffPasswordReset},
        {"listBatchDelete", &TestKitWritesE2e::listBatchDelete},
        {"sample", &TestKitWritesE2e::sample},
        {"sampleBatchUpdate", &TestKitWritesE2e::sampleBatchUpdate},
        {"columnCopy", &TestKitWritesE2e::columnCopy},
        {"upload", &TestKitWritesE2e::upload},
        {"attachmentDelete", &TestKitWritesE2e::attachmentDelete},
        {"pictureImport", &TestKitWritesE2e::pictureImport},
        {"sheetImport", &TestKitWritesE2e::sheetImport},
        {"refresh", &TestKitWritesE2e::refresh},
        {"backup", &TestKitWritesE2e::backup},
        {"noticeReadCount", &TestKitWritesE2e::noticeReadCount},
        {"passwordChange", &TestKitWritesE2e::passwordChange},
    };
    // The count is read before the window runs, so only this row's increase is checked. The same
    // action appears in several rows, for example AA_Delete1 in three.
    const int keptBefore = keptReplies(action);
    QVERIFY(keptBefore >= 0);
    (this->*windows.value(window))();
    // A failed QVERIFY inside the member returns only from that member. This stops the outer test
    // from going on to compare kept replies after the case has already failed.
    if (QTest::currentTestFailed())
        return;
    // Once pendingWrites is empty, the repeat has been answered. Exactly one more kept reply then
    // means both tries shared one request id.
    QTRY_COMPARE_WITH_TIMEOUT(Services().pendingWrites.count(), 0, Wait);
    QCOMPARE(keptReplies(action), keptBefore + 1);
}

void TestKitWritesE2e::closeBeforeTheAnswer(std::unique_ptr<QWidget> window, const std::function<void()> &trigger)
{
    // The window is owned here, so reset() destroys it after the unknown-outcome box and before
    // resume(). The repeat's answer then arrives with no window left to take it.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    server_.pause();
    trigger();
    const bool unknown = QTest::qWaitFor([&] { return unknownTipSeen(); }, Wait);
    window.reset();
    server_.resume();
    // The verify comes after resume() for the same reason as in sendWhileStopped: the server must
    // not stay paused when this fails.
    QVERIFY2(unknown, "the window did not say that the outcome is unknown");
}

// Every single write whose answer still changes something once its window has gone, with what
// it changes: a late answer is applied, never dropped. The record editors' and the bills' are
// the lookup panel's case below and the stock suites'.
void TestKitWritesE2e::lateAnswerReachesWhatTheWindowStoodFor_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("my settings: the idle lock") << "mySettingsClosed";
    QTest::newRow("system settings: the settings read again") << "systemSettingsClosed";
    QTest::newRow("password change: its refusal in a box") << "passwordChangeClosed";
    QTest::newRow("staff password reset: its outcome in a box") << "staffPasswordResetClosed";
    QTest::newRow("column configuration: its outcome in a box") << "columnConfigurationClosed";
    QTest::newRow("category: the opener's tree read again") << "categoryClosed";
}

void TestKitWritesE2e::lateAnswerReachesWhatTheWindowStoodFor()
{
    QFETCH(QString, window);
    const QHash<QString, void (TestKitWritesE2e::*)()> windows = {
        {"mySettingsClosed", &TestKitWritesE2e::mySettingsClosed},
        {"systemSettingsClosed", &TestKitWritesE2e::systemSettingsClosed},
        {"passwordChangeClosed", &TestKitWritesE2e::passwordChangeClosed},
        {"staffPasswordResetClosed", &TestKitWritesE2e::staffPasswordResetClosed},
        {"columnConfigurationClosed", &TestKitWritesE2e::columnConfigurationClosed},
        {"categoryClosed", &TestKitWritesE2e::categoryClosed},
    };
    (this->*windows.value(window))();
}

void TestKitWritesE2e::mySettingsClosed()
{
    // Starting from 0 means a LeaveMin of 7 can only come from this late answer. The earlier
    // mySettings row left it at 9.
    LeaveMin = 0;
    auto dialog = std::make_unique<TFrm_Clt_MyCfg>();
    QVERIFY(showLoaded(*dialog, &TFrm_Clt_MyCfg::PrintWaysLoaded));
    dialog->Edit1->setText(QStringLiteral("7"));
    // The raw pointer is taken before ownership moves. The trigger runs before
    // closeBeforeTheAnswer resets the window, so the pointer is still valid when it is used.
    TFrm_Clt_MyCfg *shown = dialog.get();
    closeBeforeTheAnswer(std::move(dialog), [shown] { shown->BitBtn1Click(); });
    // The idle minutes are applied to LeaveMin after the dialog is gone, and the server row
    // confirms the saved value.
    QTRY_COMPARE_WITH_TIMEOUT(LeaveMin, 7, Wait);
    QCOMPARE(serverCount(QStringLiteral("aa_staff"), QStringLiteral("staffid=1 and idlemin=7")), 1);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

void TestKitWritesE2e::systemSettingsClosed()
{
    int reloads = 0;
    // The hook counts calls to the shell's ReloadSettings. The scope guard clears it on every
    // exit, including a failed QVERIFY, so no later caller reaches a lambda that refers to this
    // dead local.
    Services().shell.ReloadSettings.set([&] { ++reloads; });
    const auto restore = qScopeGuard([] { Services().shell.ReloadSettings.set(nullptr); });
    auto dialog = std::make_unique<TFrm_Clt_SysCfg>();
    QSignalSpy settings(dialog.get(), &TFrm_Clt_SysCfg::SettingsLoaded);
    QSignalSpy rules(dialog.get(), &TFrm_Clt_SysCfg::RulesLoaded);
    dialog->show();
    // The load may already have finished during show(). wait() alone would then wait for a second
    // emission and time out, so the count is checked first.
    QVERIFY(settings.count() > 0 || settings.wait(Wait));
    QVERIFY(rules.count() > 0 || rules.wait(Wait));
    MemTable &table = dialog->FDM_Master2();
    QVERIFY(table.locate(u"billid", 4));
    QAbstractItemModel *model = dialog->Grid2()->view()->model();
    // Column 2 of the billid 4 row gets "月年". That differs from the "年月" that systemSettings saved
    // earlier in the run, so this save changes the rule too.
    QVERIFY(model->setData(model->index(dialog->Grid2()->viewRowOf(table.recNo()), 2), QStringLiteral("月年"),
                           Qt::EditRole));
    TFrm_Clt_SysCfg *shown = dialog.get();
    closeBeforeTheAnswer(std::move(dialog), [shown] { shown->BitBtn4Click(); });
    // One reload, run after the dialog was deleted, is how the late answer reaches the settings.
    QTRY_COMPARE_WITH_TIMEOUT(reloads, 1, Wait);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

void TestKitWritesE2e::passwordChangeClosed()
{
    auto dialog = std::make_unique<TFrm_Clt_UserChangePWD>();
    dialog->show();
    // The old password is meant to be wrong. The repeat's answer is then a refusal, and it must
    // still be shown in a box after the dialog is gone.
    dialog->MaskEdit1->setText(QStringLiteral("不是旧密码"));
    dialog->MaskEdit2->setText(QStringLiteral("new1"));
    dialog->MaskEdit3->setText(QStringLiteral("new1"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);   // after the unknown outcome's
    TFrm_Clt_UserChangePWD *shown = dialog.get();
    closeBeforeTheAnswer(std::move(dialog), [shown] { shown->ChangePassword(); });
    // Both texts arrive in order: the unknown outcome while the dialog lived, then the refusal
    // from the repeat.
    QTRY_COMPARE_WITH_TIMEOUT(seen_, (QStringList{UnknownOutcomeText, QStringLiteral("旧密码不正确，请重新输入！")}),
                              Wait);
}

void TestKitWritesE2e::staffPasswordResetClosed()
{
    auto list = std::make_unique<TFrm_AA_StaffList>();
    QVERIFY(showLoaded(*list, &ListWindow::RowsLoadFinished));
    QVERIFY(list->Rows().locate(u"name", QStringLiteral("张业务")));
    list->Grid()->setCurrentRow(list->Rows().recNo());
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    // This case does not use closeBeforeTheAnswer, because three answers are queued here: the
    // confirmation question, the unknown outcome and the final result.
    server_.pause();
    list->ResetStaffPassword();
    const bool unknown = QTest::qWaitFor([&] { return unknownTipSeen(); }, Wait);
    list.reset();
    server_.resume();
    QVERIFY(unknown);
    QTRY_COMPARE_WITH_TIMEOUT(seen_.size(), 3, Wait);
    // mid(1) skips the confirmation question. The success text arrives only after the list was
    // deleted.
    QCOMPARE(seen_.mid(1), (QStringList{UnknownOutcomeText, QStringLiteral("重置密码成功！")}));
}

void TestKitWritesE2e::columnConfigurationClosed()
{
    auto dialog = std::make_unique<TFrm_Clt_GridCfg>();
    // The grid name is set before the dialog loads, so the dialog reads and saves that grid's
    // columns.
    dialog->SetGridName(QStringLiteral("样品目录明细1"));
    QVERIFY(showLoaded(*dialog, &TFrm_Clt_GridCfg::LoadFinished));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    // The button pointer is taken while the dialog still exists. It is clicked inside the trigger,
    // which runs before the dialog is reset.
    QPushButton *save = child<QPushButton>(dialog.get(), "BitBtn1");
    closeBeforeTheAnswer(std::move(dialog), [save] { save->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(seen_, (QStringList{UnknownOutcomeText, QStringLiteral("保存成功！")}), Wait);
}

void TestKitWritesE2e::categoryClosed()
{
    bool reread = false;
    auto editor = std::make_unique<TFrm_Clt_TreeEdit1>();
    editor->TreeEditMode = 0;
    editor->TreeEditTable = QStringLiteral("aa_goodstype");
    editor->TreeEditKeyField = QStringLiteral("goodstypeid");
    // The editor calls this hook when a save is answered after it has closed. Setting reread is
    // how the test sees the opener's tree being read again.
    editor->SavedAfterClose = [&] { reread = true; };
    editor->show();
    editor->Edit1()->setText(QStringLiteral("关后分类"));
    QPushButton *save = child<QPushButton>(editor.get(), "BitBtn2");
    closeBeforeTheAnswer(std::move(editor), [save] { save->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(reread, Wait);
    // The name differs from "停顿分类", so a count of 1 refers only to this save.
    QCOMPARE(serverCount(QStringLiteral("aa_goodstype"), QStringLiteral("name='关后分类'")), 1);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

void TestKitWritesE2e::deleteWithNothingTickedAsksNothing_data()
{
    QTest::addColumn<QString>("list");
    // The row names are matched by the if-chain in the test. Any name other than the first four
    // falls through to the customers list.
    for (const char *list : {"system log", "dictionary", "departments", "notices", "customers"})
        QTest::newRow(list) << list;
}

// Every list whose delete works on its ticked rows: with rows but none ticked, "删除" says so,
// asks nothing and sends nothing.
void TestKitWritesE2e::deleteWithNothingTickedAsksNothing()
{
    QFETCH(QString, list);
    std::unique_ptr<QWidget> window;
    GridView *grid = nullptr;
    std::function<void()> remove;
    bool loaded = false;
    if (list == QLatin1String("system log")) {
        auto *log = new TFrm_Clt_SysLog;
        window.reset(log);
        // The spy exists before the first load. Its later wait() catches the load that Search()
        // starts.
        QSignalSpy all(log, &ListWindow::RowsLoadFinished);
        loaded = showLoaded(*log, &ListWindow::RowsLoadFinished);
        log->Search();   // every entry, not only today's
        loaded = loaded && all.wait(Wait);
        grid = log->Grid();
        remove = [log] { log->SpBtDelClick(); };
    } else if (list == QLatin1String("dictionary")) {
        auto *dictionary = new TFrm_AA_BaseList;
        window.reset(dictionary);
        loaded = showLoaded(*dictionary, &ListWindow::RowsLoadFinished);
        grid = dictionary->Grid();
        remove = [dictionary] { dictionary->SpBtDeleteClick(); };
    } else if (list == QLatin1String("departments")) {
        auto *departments = new TFrm_Clt_DepartmentList;
        window.reset(departments);
        loaded = showLoaded(*departments, &TFrm_Clt_DepartmentList::RowsLoaded);
        grid = departments->Grid();
        remove = [departments] { departments->DeleteSelectedDepartments(); };
    } else if (list == QLatin1String("notices")) {
        auto *notices = new TFrm_Clt_CallboardList;
        window.reset(notices);
        loaded = showLoaded(*notices, &AuthoredRecordList::RowsLoadFinished);
        grid = notices->Grid();
        remove = [notices] { notices->SpBtDeleteClick(); };
    } else {
        auto *customers = new TFrm_Clt_CompanyList;
        window.reset(customers);
        loaded = showLoaded(*customers, &ListWindow::RowsLoadFinished);
        grid = customers->Grid();
        remove = [customers] { customers->DeleteSelectedCompanies(); };
    }
    QVERIFY(loaded);
    // The list must have rows. Otherwise "nothing ticked" could not be told apart from an empty
    // list.
    QVERIFY(grid->table()->rowCount() > 0);
    const int keptBefore = keptReplies(QStringLiteral("AA_Delete1"));
    // All rows are unticked while the rows themselves remain, which is the case under test.
    grid->selectAllRows(false);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    remove();
    // Only NothingTickedText appears, with no confirmation question before it.
    QCOMPARE(seen_, QStringList{NothingTickedText});
    // The check is synchronous and comes right after remove(). Nothing was queued and no
    // AA_Delete1 reply was kept.
    QCOMPARE(Services().pendingWrites.count(), 0);
    QCOMPARE(keptReplies(QStringLiteral("AA_Delete1")), keptBefore);
}

// "新增" in a staff drop-down: the save gets no answer, and the editor is closed with what was
// typed before the server answers; the repeat's answer still lands in the drop-down's rows.
void TestKitWritesE2e::lookupPanelTakesASaveAnsweredAfterItsEditorClosed()
{
    QWidget host;
    auto *salesman = new PopupEdit(&host);
    (new QVBoxLayout(&host))->addWidget(salesman);
    // The lookup is placed on the PopupEdit with its view, key field and columns. Emitting
    // popupRequested then opens the panel as a child of host.
    Services().lookups.PlaceTwoColumnLookup(
        {salesman, QStringLiteral("v_aa_stafflist"), QStringLiteral("staffid"), QStringLiteral("staffid,tablecode,name")});
    host.show();
    emit salesman->popupRequested();
    auto *panel = host.findChild<TFrm_AA_TwoQuery *>();
    QVERIFY(panel);
    // The panel must have finished reading its rows before entries is taken. The check against
    // entries + 1 depends on that count.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->LookupBusy() && panel->FDM_Pop().isOpen(), Wait);
    const int entries = panel->FDM_Pop().rowCount();
    const QString name = QStringLiteral("停顿面板员工");
    // This handler runs when Add() shows the editor. It waits until the editor and its save button
    // are enabled, types the name, pauses the server only now so that the editor's own reads went
    // through, and clicks save.
    driver_->expect([&](TFrm_AA_StaffEdit1 *editor) {
        QTest::qWaitFor([&] { return editor->isEnabled() && child<QPushButton>(editor, "BitBtn2")->isEnabled(); }, Wait);
        editor->Edit1->setText(name);
        server_.pause();
        child<QPushButton>(editor, "BitBtn2")->click();
    });
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    // The editor again, once the outcome is said to be unknown: Esc, and its question "是".
    driver_->expect([this](QWidget *editor) {
        // The answer to the discard question is registered only once the editor reappears, so it
        // cannot be used up by an earlier box.
        driver_->answerMessage(QStringLiteral("是"), &seen_);
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    panel->Add();
    server_.resume();
    // This compare follows resume() directly without waiting. It relies on Add() having returned
    // only after the editor closed and both boxes were answered.
    QCOMPARE(seen_, (QStringList{UnknownOutcomeText, DiscardChangesQuestion}));
    // The panel's rows grow by one only when the repeat's answer arrives, after the editor that
    // made the save is gone.
    QTRY_COMPARE_WITH_TIMEOUT(panel->FDM_Pop().rowCount(), entries + 1, Wait);
    QVERIFY(panel->FDM_Pop().locate(u"name", name));
    QCOMPARE(serverCount(QStringLiteral("aa_staff"), QStringLiteral("name='") + name + QStringLiteral("'")), 1);
}

// A new material: saved once, in the list once, and the dialog closes as a save does.
void TestKitWritesE2e::dictionaryEntry()
{
    TFrm_AA_BaseList list;
    QVERIFY(showLoaded(list, &ListWindow::RowsLoadFinished));
    // The editor gets the list's Sink, and the check at the end confirms that the saved row
    // reached list.Rows() as well as the server.
    TFrm_AA_BaseEdit1 editor(list.CurrentDictionary(), 0, &list.Sink(), &list);
    QVERIFY(showLoaded(editor, &RecordEditor::RecordLoaded));
    child<QLineEdit>(&editor, "Edit1")->setText(QStringLiteral("停顿材质"));
    saveWhileStopped(editor);
    QCOMPARE(serverCount(QStringLiteral("aa_texture"), QStringLiteral("name='停顿材质'")), 1);
    QVERIFY(list.Rows().locate(u"name", QStringLiteral("停顿材质")));
}

void TestKitWritesE2e::mySettings()
{
    TFrm_Clt_MyCfg dialog;
    QVERIFY(showLoaded(dialog, &TFrm_Clt_MyCfg::PrintWaysLoaded));
    dialog.Edit1->setText(QStringLiteral("9"));
    QSignalSpy saved(&dialog, &TFrm_Clt_MyCfg::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { dialog.BitBtn1Click(); }, [&] { return unknownTipSeen(); });
    // The first emission carries UnknownOutcomeText and the last one an empty string. The empty
    // text is what a successful save reports.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, Wait);
    QCOMPARE(saved.first().first().toString(), UnknownOutcomeText);
    QCOMPARE(saved.last().first().toString(), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(LeaveMin, 9);
    QCOMPARE(serverCount(QStringLiteral("aa_staff"), QStringLiteral("staffid=1 and idlemin=9")), 1);
}

// The row without an answer is listed as such; once the repeat is answered it leaves the list.
void TestKitWritesE2e::systemLogDelete()
{
    TFrm_Clt_SysLog log;
    QVERIFY(showLoaded(log, &ListWindow::RowsLoadFinished));
    QSignalSpy loaded(&log, &ListWindow::RowsLoadFinished);
    log.Search();   // every entry, not only today's
    QVERIFY(loaded.wait(Wait));
    QVERIFY(log.Rows().rowCount() > 0);
    // This is the id of the first row in table order. The selection below ticks that same row
    // through viewRowOf(0), which maps the table row to its view row.
    const qint64 id = log.Rows().value(0, u"logid").toLongLong();
    QCOMPARE(serverCount(QStringLiteral("xt_log"), QStringLiteral("logid=") + QString::number(id)), 1);
    GridView *grid = log.Grid();
    grid->selectAllRows(false);
    grid->view()->selectionModel()->select(grid->view()->model()->index(grid->viewRowOf(0), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Answers the delete's confirmation question. The expect handler after it records the batch
    // result box and closes it.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->expect([this](TFrm_Clt_ShowBillInfo *box) {
        seen_ << box->failureText();
        box->close();
    });
    // The predicate counts two texts, the question and the box. The box appears only once the
    // row's command has timed out.
    sendWhileStopped([&] { log.SpBtDelClick(); }, [&] { return seen_.size() == 2; });
    QCOMPARE(seen_.last().trimmed(), unknownOutcomeBoxText(1));
    QTRY_VERIFY_WITH_TIMEOUT(!log.Rows().locate(u"logid", id), Wait);
    QCOMPARE(serverCount(QStringLiteral("xt_log"), QStringLiteral("logid=") + QString::number(id)), 0);
    // A count of still 2 means that the repeat's answer brought up no further box.
    QCOMPARE(seen_.size(), 2);
}

void TestKitWritesE2e::systemSettings()
{
    TFrm_Clt_SysCfg dialog;
    QSignalSpy settings(&dialog, &TFrm_Clt_SysCfg::SettingsLoaded);
    QSignalSpy rules(&dialog, &TFrm_Clt_SysCfg::RulesLoaded);
    dialog.show();
    QVERIFY(settings.count() > 0 || settings.wait(Wait));
    QVERIFY(rules.count() > 0 || rules.wait(Wait));
    MemTable &table = dialog.FDM_Master2();
    QVERIFY(table.locate(u"billid", 4));
    QAbstractItemModel *model = dialog.Grid2()->view()->model();
    // Another rule than the demo's "年月日": a save that changes nothing keeps no reply.
    QVERIFY(model->setData(model->index(dialog.Grid2()->viewRowOf(table.recNo()), 2), QStringLiteral("年月"),
                           Qt::EditRole));
    QSignalSpy saved(&dialog, &TFrm_Clt_SysCfg::SaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { dialog.BitBtn4Click(); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, Wait);
    QCOMPARE(saved.last().first().toString(), QString());
    // Saved is set only after the repeat's answer. The empty last SaveFinished text is what the
    // check before it reads as success.
    QVERIFY(dialog.Saved);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

void TestKitWritesE2e::columnConfiguration()
{
    TFrm_Clt_GridCfg dialog;
    dialog.SetGridName(QStringLiteral("样品目录明细1"));
    QVERIFY(showLoaded(dialog, &TFrm_Clt_GridCfg::LoadFinished));
    QSignalSpy finished(&dialog, &TFrm_Clt_GridCfg::CommandFinished);
    // Two answers are queued: one for the unknown-outcome box and one for "保存成功！" after the
    // repeat.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { child<QPushButton>(&dialog, "BitBtn1")->click(); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Wait);
    QCOMPARE(seen_, (QStringList{UnknownOutcomeText, QStringLiteral("保存成功！")}));
}

void TestKitWritesE2e::category()
{
    TFrm_Clt_TreeEdit1 editor;
    editor.TreeEditMode = 0;
    editor.TreeEditTable = QStringLiteral("aa_goodstype");
    editor.TreeEditKeyField = QStringLiteral("goodstypeid");
    editor.show();
    editor.Edit1()->setText(QStringLiteral("停顿分类"));
    QSignalSpy finished(&editor, &TFrm_Clt_TreeEdit1::CategorySaveFinished);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { child<QPushButton>(&editor, "BitBtn2")->click(); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Wait);
    // The last CategorySaveFinished carries true, and the dialog is accepted, as for a save
    // answered the first time.
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(editor.TreeSaved);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
    QCOMPARE(serverCount(QStringLiteral("aa_goodstype"), QStringLiteral("name='停顿分类'")), 1);
}

// The tile goes once the repeat is answered; nothing says "图文不存在！".
void TestKitWritesE2e::attachmentDelete()
{
    TFrm_Clt_PicFile1 browser;
    browser.ReferBillType = 0;
    browser.ReferMasterId = 1;
    browser.ReferDetailId = 1;
    QVERIFY(showLoaded(browser, &TFrm_Clt_PicFile1::BrowserLoaded));
    QVERIFY(browser.Tiles()->TileCount() > 0);
    const qint64 id = browser.Tiles()->Tile(0).picFileId;
    QCOMPARE(serverCount(QStringLiteral("aa_picfile a"), QStringLiteral("picfileid=") + QString::number(id)), 1);
    // Only the first tile is ticked, and ToolButton3 deletes the ticked tiles.
    browser.Tiles()->SetTicked(0, true);
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { child<QAbstractButton>(&browser, "ToolButton3")->click(); },
                     [&] { return unknownTipSeen(); });
    // After the repeat, the first tile is either gone or is another attachment, which covers a
    // browser that still holds other tiles.
    QTRY_COMPARE_WITH_TIMEOUT(browser.Tiles()->TileCount() == 0
                                  || browser.Tiles()->Tile(0).picFileId != id,
                              true, Wait);
    // Exactly two texts means that no third box followed the repeat's answer.
    QCOMPARE(seen_, (QStringList{QStringLiteral("是否确定删除数据？"), UnknownOutcomeText}));
    QCOMPARE(serverCount(QStringLiteral("aa_picfile a"), QStringLiteral("picfileid=") + QString::number(id)), 0);
}

// A picture that names no sample makes one: one sample, one picture, the row imported.
void TestKitWritesE2e::pictureImport()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The file's base name is the sample name checked on the server after the import.
    const QString path = files_.filePath(QStringLiteral("停顿样品.png"));
    QVERIFY(picture.save(path));
    TFrm_Clt_InputFile1 dialog(nullptr);
    dialog.show();
    // Files are added only once the dialog's own start-up reads have ended.
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Busy(); }, Wait));
    dialog.AddImportFiles({path});
    dialog.BoxPrintStyle1->setCurrentText(QStringLiteral("样品名称"));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { dialog.BitBtn4Click(); }, [&] { return unknownTipSeen(); });
    // The row's upstatus changes only when the repeat's answer arrives.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.FDM_Master1.value(0, u"upstatus").toInt(), 1, Wait);
    QCOMPARE(serverCount(QStringLiteral("aa_goods"), QStringLiteral("name='停顿样品'")), 1);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

// The category the row before made goes; nothing says that it is not there.
void TestKitWritesE2e::categoryDelete()
{
    TFrm_Clt_TreeList tree;
    tree.SetUp(0, QStringLiteral("aa_goodstype"));
    QVERIFY(showLoaded(tree, &TFrm_Clt_TreeList::TreeLoaded));
    QTreeWidgetItem *item = nullptr;
    // The loop walks every item in the tree, nested ones too, and keeps the last item whose text
    // matches.
    for (QTreeWidgetItemIterator it(tree.TreeView1()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("停顿分类"))
            item = *it;
    QVERIFY(item);
    QCOMPARE(serverCount(QStringLiteral("aa_goodstype"), QStringLiteral("name='停顿分类'")), 1);
    tree.TreeView1()->setCurrentItem(item);
    QSignalSpy finished(&tree, &TFrm_Clt_TreeList::DeleteFinished);
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { tree.SpBtDeleteClick(); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Wait);
    // An empty text on the last DeleteFinished means the repeat's answer reported no error.
    QCOMPARE(finished.last().first().toString(), QString());
    QCOMPARE(seen_, (QStringList{QStringLiteral("是否确定删除数据？"), UnknownOutcomeText}));
    QCOMPARE(serverCount(QStringLiteral("aa_goodstype"), QStringLiteral("name='停顿分类'")), 0);
    for (QTreeWidgetItemIterator it(tree.TreeView1()); *it; ++it)
        QVERIFY((*it)->text(0) != QStringLiteral("停顿分类"));
}

// A new member with the rights on the second tab, in one "AA_EditMulit/": one member.
void TestKitWritesE2e::staffMember()
{
    TFrm_AA_StaffList list;
    QVERIFY(showLoaded(list, &ListWindow::RowsLoadFinished));
    TFrm_AA_StaffEdit1 editor(0, &list.Sink(), &list);
    QVERIFY(showLoaded(editor, &RecordEditor::RecordLoaded));
    editor.Edit1->setText(QStringLiteral("停顿员工"));
    saveWhileStopped(editor);
    QCOMPARE(serverCount(QStringLiteral("aa_staff"), QStringLiteral("name='停顿员工'")), 1);
    // The list's row may be added after the save finishes, so the check retries within Wait.
    QTRY_VERIFY_WITH_TIMEOUT(list.Rows().locate(u"name", QStringLiteral("停顿员工")), Wait);
}

void TestKitWritesE2e::staffPasswordReset()
{
    TFrm_AA_StaffList list;
    QVERIFY(showLoaded(list, &ListWindow::RowsLoadFinished));
    QVERIFY(list.Rows().locate(u"name", QStringLiteral("张业务")));
    list.Grid()->setCurrentRow(list.Rows().recNo());
    QSignalSpy reset(&list, &TFrm_AA_StaffList::PasswordReset);
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    // Three answers are queued: the confirmation question, the unknown outcome, and the success
    // box after the repeat.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { list.ResetStaffPassword(); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(reset.size(), 2, Wait);
    // PasswordReset fires twice: first with the unknown-outcome text, then with an empty text once
    // the repeat is answered.
    QCOMPARE(reset.first().first().toString(), UnknownOutcomeText);
    QCOMPARE(reset.last().first().toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(seen_.size(), 3, Wait);
    QCOMPARE(seen_.mid(1), (QStringList{UnknownOutcomeText, QStringLiteral("重置密码成功！")}));
}

// A list's batch command (PagedListTab): the row without an answer is listed as such and leaves
// the list once the repeat is answered.
void TestKitWritesE2e::listBatchDelete()
{
    TFrm_Clt_CompanyList list;
    QVERIFY(showLoaded(list, &ListWindow::RowsLoadFinished));
    {
        TFrm_Clt_CompanyEdit1 editor(0, &list.Sink(), &list);
        QVERIFY(showLoaded(editor, &RecordEditor::RecordLoaded));
        editor.Edit1->setText(QStringLiteral("停顿客户"));
        QSignalSpy saved(&editor, &RecordEditor::SaveFinished);
        child<QPushButton>(&editor, "BitBtn2")->click();
        QVERIFY(saved.wait(Wait) && saved.first().at(0).toBool());
    }
    QVERIFY(list.Rows().locate(u"name", QStringLiteral("停顿客户")));
    QCOMPARE(serverCount(QStringLiteral("aa_company"), QStringLiteral("name='停顿客户'")), 1);
    const int row = list.Rows().recNo();
    list.Grid()->selectAllRows(false);
    QTableView *view = list.Grid()->view();
    view->selectionModel()->select(view->model()->index(list.Grid()->viewRowOf(row), 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy known(&list, &PagedListTab::BatchOutcomeKnown);
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->expect([this](TFrm_Clt_ShowBillInfo *box) {
        seen_ << box->failureText();
        box->close();
    });
    // The number is the row's number as the grid shows it. It is read before the delete, because
    // the expected box text names that number.
    const int number = list.Grid()->rowNumber(list.Grid()->viewRowOf(row));
    sendWhileStopped([&] { list.DeleteSelectedCompanies(); }, [&] { return seen_.size() == 2; });
    QCOMPARE(seen_.last().trimmed(), unknownOutcomeBoxText(number));
    // BatchOutcomeKnown fires once the repeat has been answered. Only then does the row leave the
    // list.
    QVERIFY(known.wait(Wait));
    QTRY_VERIFY_WITH_TIMEOUT(!list.Rows().locate(u"name", QStringLiteral("停顿客户")), Wait);
    QCOMPARE(serverCount(QStringLiteral("aa_company"), QStringLiteral("name='停顿客户'")), 0);
    QCOMPARE(seen_.size(), 2);
}

// A new sample, in one "AA_EditMulit/": one sample, in the list once.
void TestKitWritesE2e::sample()
{
    TFrm_AA_GoodsList list;
    QVERIFY(showLoaded(list, &ListWindow::RowsLoadFinished));
    TFrm_AA_GoodsEdit1 editor(0, &list.Sink(), &list);
    QSignalSpy materials(&editor, &TFrm_AA_GoodsEdit1::MaterialsLoaded);
    QVERIFY(showLoaded(editor, &RecordEditor::RecordLoaded));
    // The materials may already be loaded during show(), so the count is checked before waiting.
    QVERIFY(materials.count() > 0 || materials.wait(Wait));
    editor.Edit(1)->setText(QStringLiteral("停顿样品编辑"));
    editor.Edit(3)->setText(QStringLiteral("TDYP01"));
    saveWhileStopped(editor);
    QCOMPARE(serverCount(QStringLiteral("aa_goods"), QStringLiteral("tablecode='TDYP01'")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(list.Rows().locate(u"tablecode", QStringLiteral("TDYP01")), Wait);
}

// The sample list's batch update (PagedListTab): the row without an answer is listed as such
// and changed in place once the repeat is answered.
void TestKitWritesE2e::sampleBatchUpdate()
{
    TFrm_AA_GoodsList list;
    QVERIFY(showLoaded(list, &ListWindow::RowsLoadFinished));
    QVERIFY(list.Rows().rowCount() > 0);
    const qint64 id = list.Rows().value(0, u"goodsid").toLongLong();
    const bool second = list.Rows().value(0, u"unitid").toInt() != 2;   // the demo's units: 2 套, 3 米
    // The new unit is always different from the row's current one, so the update really changes
    // the row. A unit other than 2 becomes 2, and a unit of 2 becomes 3.
    const int unit = second ? 2 : 3;
    const QString unitName = second ? QStringLiteral("套") : QStringLiteral("米");
    GridView *grid = list.Grid();
    grid->selectAllRows(false);
    grid->setSelectedRows({0});
    QSignalSpy known(&list, &PagedListTab::BatchOutcomeKnown);
    driver_->expect([this](TFrm_Clt_ShowBillInfo *box) {
        seen_ << box->failureText();
        box->close();
    });
    const int number = grid->rowNumber(grid->viewRowOf(0));
    sendWhileStopped([&] { list.StartBatchUpdate({QStringLiteral("unitid"), unit, QStringLiteral("by_goodsunit"), unitName}); },
                     [&] { return seen_.size() == 1; });
    QCOMPARE(seen_.last().trimmed(), unknownOutcomeBoxText(number, BatchKind::Update));
    QVERIFY(known.wait(Wait));
    QVERIFY(list.Rows().locate(u"goodsid", id));
    // After the repeat, the row is changed in place in the list: the unit's display field shows
    // the new name, and the server holds the new unitid.
    QCOMPARE(list.Rows().fieldValue(u"by_goodsunit").toString(), unitName);
    QCOMPARE(serverCount(QStringLiteral("aa_goods"),
                         QStringLiteral("goodsid=%1 and unitid=%2").arg(id).arg(unit)), 1);
    QCOMPARE(seen_.size(), 1);
}

// The server is stopped once the staff are picked: the picker reads them while it waits.
void TestKitWritesE2e::columnCopy()
{
    TFrm_Clt_GridCfg dialog;
    dialog.SetGridName(QStringLiteral("样品目录明细1"));
    QVERIFY(showLoaded(dialog, &TFrm_Clt_GridCfg::LoadFinished));
    QSignalSpy finished(&dialog, &TFrm_Clt_GridCfg::CommandFinished);
    // The "是" answers the question shown before the picker, and seen_.mid(1) skips its text later.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->expect([this](TFrm_Clt_StaffSelect1 *picker) {
        // Handed over as it shows, before its reads have ended.
        QSignalSpy rowsLoaded(picker, &TFrm_Clt_StaffSelect1::RowsLoaded);
        auto *list = child<QTreeWidget>(picker, "ListView1");
        if (rowsLoaded.wait(Wait) && list->topLevelItemCount() > 0)
            list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        server_.pause();
        child<QAbstractButton>(picker, "ToolButton1")->click();
    });
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    child<QAbstractButton>(&dialog, "SpeedButton6")->click();
    // The server was paused inside the picker handler, so this test waits and resumes itself
    // instead of using sendWhileStopped. resume() still runs before the verify.
    const bool told = QTest::qWaitFor([&] { return unknownTipSeen(); }, Wait);
    server_.resume();
    QVERIFY(told);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Wait);
    QCOMPARE(seen_.mid(1), (QStringList{UnknownOutcomeText, QStringLiteral("复制成功！")}));
}

// A new attachment of a sample: one row on the server, the editor's row sent.
void TestKitWritesE2e::upload()
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString path = files_.filePath(QStringLiteral("停顿附件.png"));
    QVERIFY(picture.save(path));
    TFrm_Clt_PicFile3 editor;
    editor.ReferBillType = 0;
    editor.ReferMasterId = 5;
    editor.ReferDetailId = 5;
    editor.RowCondition = QStringLiteral("picfileid<0");
    editor.show();
    QSignalSpy added(&editor, &TFrm_Clt_PicFile3::AddingFinished);
    editor.AddAttachmentFiles({path});
    // The files must have been added before the upload starts. Otherwise BitBtn4Click has no row
    // to send.
    QVERIFY(added.wait(Wait));
    QSignalSpy known(&editor, &TFrm_Clt_PicFile3::UploadOutcomeKnown);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { editor.BitBtn4Click(); }, [&] { return unknownTipSeen(); });
    QVERIFY(known.wait(Wait));
    QCOMPARE(editor.Rows().size(), 1);
    QCOMPARE(editor.Rows()[0].upStatus, 1);
    QVERIFY(editor.Saved);
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
    // The server row is found by the file's name, and exactly one row means the repeat made no
    // second attachment.
    QCOMPARE(serverCount(QStringLiteral("aa_picfile a"), QStringLiteral("username='停顿附件.png'")), 1);
}

// The row without an answer is listed apart, then as imported once the repeat is answered.
void TestKitWritesE2e::sheetImport()
{
    const QString path = files_.filePath(QStringLiteral("停顿.xlsx"));
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "导入");
    // A header row followed by one data row. The wizard reports that data row as "行(2)".
    const QList<QStringList> cells = {{"样品编号", "样品名称", "单位"}, {"TD0001", "停顿导入", "件"}};
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[r][c].toUtf8().constData(), nullptr);
    // Closing the workbook writes the file. Only after this does the wizard read it.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    TFrm_Clt_InputData1 wizard(nullptr, 0);
    wizard.show();
    wizard.ListSheetNames(path);
    // The first BitBtn2Click moves the wizard to page 1, and the one inside the trigger starts the
    // import.
    wizard.BitBtn2Click();
    QCOMPARE(wizard.PageControl1->currentIndex(), 1);
    sendWhileStopped([&] { wizard.BitBtn2Click(); },
                     [&] { return wizard.UnknownLines() == QStringList{QStringLiteral("行(2)")}; });
    QTRY_COMPARE_WITH_TIMEOUT(wizard.SuccessLines(), QStringList{QStringLiteral("导入成功！行(2)")}, Wait);
    // Once the repeat is answered, the row moves from the unknown lines to the success lines, with
    // no failure lines at all.
    QCOMPARE(wizard.UnknownLines(), QStringList());
    QCOMPARE(wizard.FailureLines(), QStringList());
    QCOMPARE(serverCount(QStringLiteral("aa_goods"), QStringLiteral("tablecode='TD0001'")), 1);
}

// A refresh job of the server: the repeat's answer is told as the first answer would be.
void TestKitWritesE2e::refresh()
{
    QWidget form;
    form.show();
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { StartRefresh(&form, RefreshNameCodes); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(seen_.size(), 2, Wait);
    QCOMPARE(seen_, (QStringList{UnknownOutcomeText, QStringLiteral("刷新成功！")}));
}

// The server's backup: the repeat's answer names the backup that the first run made, and no
// second one is made.
void TestKitWritesE2e::backup()
{
    // Backups are looked for in a "backup" folder next to the server's database file.
    const QDir backups(QFileInfo(server_.databasePath()).absoluteDir().filePath(QStringLiteral("backup")));
    const auto backupFiles = [&] { return backups.entryList(QDir::Files); };
    const QStringList before = backupFiles();
    QWidget form;
    form.show();
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    driver_->answerMessage(QStringLiteral("否"), &seen_);   // the administrator's download
    sendWhileStopped([&] { StartBackup(&form); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(seen_.size(), 2, Wait);
    QCOMPARE(seen_.first(), UnknownOutcomeText);
    const QStringList made = backupFiles();
    // Exactly one new file means the repeat's answer reused the first run's backup and made no
    // second one.
    QCOMPARE(made.size(), before.size() + 1);
    QString name;
    for (const QString &file : made)
        if (!before.contains(file))
            name = file;
    // The success text must name the one file that appeared. The failure message prints that text.
    QVERIFY2(seen_.last().startsWith(QStringLiteral("备份成功！已备份到服务器电脑上：")) && seen_.last().contains(name),
             qPrintable(seen_.last()));
}

// Opening a notice counts one reading, also when the count got no answer at first. The server
// stops once the notice is shown, just before the count goes out.
void TestKitWritesE2e::noticeReadCount()
{
    const int before = FirstNoticeReadCount();
    QVERIFY(before >= 0);
    TFrm_Clt_CallboardQuery1 viewer;
    viewer.CallboardId = 1;
    QSignalSpy counted(&viewer, &TFrm_Clt_CallboardQuery1::ReadCountRaised);
    // The pause is tied to CallboardLoaded, so the notice's read goes through and only the read
    // count meets the stopped server.
    connect(&viewer, &TFrm_Clt_CallboardQuery1::CallboardLoaded, this, [this] { server_.pause(); });
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    viewer.show();
    const bool told = QTest::qWaitFor([&] { return unknownTipSeen(); }, Wait);
    server_.resume();
    QVERIFY(told);
    // ReadCountRaised fires twice: first with the unknown-outcome text, then with an empty text
    // after the repeat.
    QTRY_COMPARE_WITH_TIMEOUT(counted.size(), 2, Wait);
    QCOMPARE(counted.first().first().toString(), UnknownOutcomeText);
    QCOMPARE(counted.last().first().toString(), QString());
    QCOMPARE(FirstNoticeReadCount(), before + 1);
}

// The viewer holds nothing of the user's: Esc closes it at once while its read count waits for
// the server, and the count still lands, once.
void TestKitWritesE2e::noticeViewerClosesWhileItsCountWaits()
{
    const int before = FirstNoticeReadCount();
    QVERIFY(before >= 0);
    auto viewer = std::make_unique<TFrm_Clt_CallboardQuery1>();
    viewer->CallboardId = 1;
    bool loaded = false;
    connect(viewer.get(), &TFrm_Clt_CallboardQuery1::CallboardLoaded, this, [&] {
        server_.pause();
        loaded = true;
    });
    viewer->show();
    QTRY_VERIFY_WITH_TIMEOUT(loaded, Wait);
    QVERIFY(viewer->isEnabled());
    QTest::keyClick(viewer.get(), Qt::Key_Escape);
    // Visibility is read right after Esc and before the viewer is deleted. It shows that the
    // viewer closed without waiting for the count.
    const bool closed = !viewer->isVisible();
    viewer.reset();
    server_.resume();
    QVERIFY(closed);
    // The count's repeat goes out only after resume(), and the viewer is already gone by then. The
    // bound is doubled to allow for that longer path.
    QTRY_COMPARE_WITH_TIMEOUT(FirstNoticeReadCount(), before + 1, 2 * Wait);
    // No answer was registered with the driver, so any box the viewer showed would be listed in
    // unexpected.
    QVERIFY(driver_->unexpected.isEmpty());
}

// The changed password is not refused as a wrong old one; the dialog closes as a change does.
void TestKitWritesE2e::passwordChange()
{
    TFrm_Clt_UserChangePWD dialog;
    dialog.show();
    // The old password must be the logged-in user's current one for the change to be accepted. The
    // passwordChangeClosed case passes a wrong one to get a refusal.
    dialog.MaskEdit1->setText(QStringLiteral("demo"));
    dialog.MaskEdit2->setText(QStringLiteral("demo2"));
    dialog.MaskEdit3->setText(QStringLiteral("demo2"));
    QSignalSpy saved(&dialog, &TFrm_Clt_UserChangePWD::PasswordSaved);
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    sendWhileStopped([&] { dialog.ChangePassword(); }, [&] { return unknownTipSeen(); });
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, Wait);
    QCOMPARE(saved.first().first().toString(), UnknownOutcomeText);
    QCOMPARE(saved.last().first().toString(), QString());
    // The dialog is accepted only after the repeat's answer, as it would be after a change
    // answered the first time.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(seen_, QStringList{UnknownOutcomeText});
}

// QTEST_MAIN runs the private slots in their declared order, calling init() before and cleanup()
// after each one.
QTEST_MAIN(TestKitWritesE2e)
#include "tst_kit_writes_e2e.moc"
