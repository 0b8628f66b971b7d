// The notice list, the notebook, the settings dialog and my settings against a real appserver:
// what each operator may change and delete, what each sees, the example of a posted rule, and
// the idle minutes and print way that reach the server and the login state.

#include "CaptureServer.h"
#include "Clt_CallboardList.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_MyCfg.h"
#include "Clt_NoteList.h"
#include "Clt_ShowBillInfo.h"
#include "Clt_SysCfg.h"
#include "Clt_SysLog.h"
#include "GridView.h"
#include "JsonReply.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "RunningServer.h"
#include "TestWrites.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QAction>
#include <QHeaderView>
#include <QtTest>

namespace {

// Milliseconds that each QSignalSpy::wait allows for a round trip to the server before the test
// fails.
constexpr int Wait = 15000;

// Selects exactly the given MemTable rows as whole rows in the grid. Each table row is turned into
// its view row through viewRowOf first, so the selection lands on the same records in whatever
// order the view shows them.
void tick(GridView &grid, const QList<int> &tableRows)
{
    // Clearing first keeps rows ticked by an earlier step out of the set that a later batch action
    // works on.
    grid.selectAllRows(false);
    for (int row : tableRows)
        grid.view()->selectionModel()->select(grid.view()->model()->index(grid.viewRowOf(row), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Scans the table from the top and returns the first row whose key column, read as a 64-bit
// integer, equals id, or -1 when none does. For example, rowOf(rows, "callboardid", 1) gives the
// row of notice 1.
int rowOf(const MemTable &rows, const char *key, qint64 id)
{
    for (int row = 0; row < rows.rowCount(); ++row)
        if (rows.value(row, QString::fromLatin1(key)).toLongLong() == id)
            return row;
    return -1;
}

}  // namespace

// Every slot logs the one shared client in again with startWith, against a server started once for
// the whole run; the modal driver is rebuilt for each test.
class TestAdminWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noticeOfAnotherCannotBeEdited();
    void batchDeleteSkipsAnothersNotices();
    void notebookShowsOwnAndSharedNotes();
    void postedRuleGetsTodaysExample();
    void mySettingsReachServerAndLoginState();
    void systemLogOpensOnTodayAndPrunes();
    void readCountRequest();
    void readerLoadRequest();

private:
    // Inserts straight through the server's own connection pool, with no client involved, and
    // returns the new row's id.
    qint64 addRow(const QString &sql, const QVariantList &params);

    // Lives for the whole run, so rows that one test inserts stay visible to later tests; nothing
    // here deletes them.
    std::unique_ptr<RunningServer> server_;
    LoggedInClient client_;
    // Answers modal windows that a test has announced and records any window that nobody expected.
    std::unique_ptr<ModalDriver> driver_;
};

void TestAdminWindows::initTestCase()
{
    server_ = std::make_unique<RunningServer>(20);
    QVERIFY(server_->isListening());
}

void TestAdminWindows::init()
{
    driver_ = std::make_unique<ModalDriver>();
}

void TestAdminWindows::cleanup()
{
    // Checked before the driver is reset, so a message box or window that no test prepared for
    // fails the test that raised it.
    QCOMPARE(driver_->unexpected, QStringList());
    driver_.reset();
}

qint64 TestAdminWindows::addRow(const QString &sql, const QVariantList &params)
{
    auto db = server_->app().pool().acquire();
    db->run(sql, params);
    // lastInsertId is read on the same connection that ran the insert, which is still held by db.
    return db->lastInsertId();
}

void TestAdminWindows::noticeOfAnotherCannotBeEdited()
{
    // The salesman owns staff row 2 (see mySettingsReachServerAndLoginState), so notice 1 is not
    // his, as the expected message says.
    QVERIFY2(client_.startWith(quint16(server_->port()), DemoSalesman), qPrintable(client_.error()));
    TFrm_Clt_CallboardList list;
    // The spy exists before show() so that a load finishing during show is not missed.
    QSignalSpy loaded(&list, &AuthoredRecordList::RowsLoadFinished);
    list.show();
    QVERIFY(loaded.wait(Wait));
    const int adminsNotice = rowOf(list.Rows(), "callboardid", 1);
    QVERIFY(adminsNotice >= 0);
    // Making the row current fills the preview; a non-empty preview shows that the row's content
    // loaded before edit is tried.
    list.Grid()->setCurrentRow(adminsNotice);
    QVERIFY(!list.PreviewText().isEmpty());
    QStringList seen;
    // The answer is registered before the click because the message box is modal and would block
    // the test.
    driver_->answerMessage(QStringLiteral("确定"), &seen);
    // The edit is refused with a message only; an editor window opening here would end up in
    // driver_->unexpected.
    list.SpBtEditClick();
    QCOMPARE(seen, QStringList{QStringLiteral("该公告信息不是由您所新增，不能修改！")});
}

void TestAdminWindows::batchDeleteSkipsAnothersNotices()
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // opid 2 is the salesman's staff id and opid 1 is taken as the administrator's, so one notice
    // belongs to someone else and one is the operator's own.
    const qint64 salesmans = addRow(QStringLiteral("INSERT INTO oa_callboard (title, content, startdate, enddate, opdate, opid) "
                                                   "VALUES ('业务员的公告','内容',?,?,?,2)"),
                                    {now, now, now});
    const qint64 own = addRow(QStringLiteral("INSERT INTO oa_callboard (title, content, startdate, enddate, opdate, opid) "
                                             "VALUES ('管理员的公告','内容',?,?,?,1)"),
                              {now, now, now});
    QVERIFY2(client_.startWith(quint16(server_->port()), DemoAdministrator), qPrintable(client_.error()));
    TFrm_Clt_CallboardList list;
    QSignalSpy loaded(&list, &AuthoredRecordList::RowsLoadFinished);
    list.show();
    QVERIFY(loaded.wait(Wait));
    const int otherRow = rowOf(list.Rows(), "callboardid", salesmans);
    const int ownRow = rowOf(list.Rows(), "callboardid", own);
    QVERIFY(otherRow >= 0 && ownRow >= 0);
    // Read before the delete, because the failure text names a notice by the number its row shows
    // in the grid.
    const int otherNumber = list.Grid()->rowNumber(list.Grid()->viewRowOf(otherRow));
    tick(*list.Grid(), {otherRow, ownRow});
    QStringList seen;
    QString failures;
    // Two modal steps are answered: the confirmation gets "是", then the ShowBillInfo window that
    // lists per-row failures has its text captured and is closed.
    driver_->answerMessage(QStringLiteral("是"), &seen);
    driver_->expect([&](TFrm_Clt_ShowBillInfo *info) {
        failures = info->failureText();
        info->close();
    });
    QSignalSpy finished(&list, &AuthoredRecordList::DeleteFinished);
    list.SpBtDeleteClick();
    QVERIFY(finished.wait(Wait));
    QCOMPARE(seen, QStringList{QStringLiteral("是否确定删除？")});
    // Only the other operator's notice fails. For example, if its grid number is 3, the text reads
    // "序号3：该公告信息不是由您所新增，不能删除！".
    QCOMPARE(failures.trimmed(), QStringLiteral("序号") + QString::number(otherNumber) + QStringLiteral("：该公告信息不是由您所新增，不能删除！"));
    // The operator's own notice leaves the list, and the other notice stays in it.
    QCOMPARE(rowOf(list.Rows(), "callboardid", own), -1);
    QVERIFY(rowOf(list.Rows(), "callboardid", salesmans) >= 0);
    auto db = server_->app().pool().acquire();
    // Of the two ids only one row is left in the database, the salesman's, so the refusal also
    // held on the server.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM oa_callboard WHERE callboardid IN (?,?)"), {own, salesmans})
                 .toInt(),
             1);
}

void TestAdminWindows::notebookShowsOwnAndSharedNotes()
{
    // Both notes have flag 1 and titles marking them private. One is written by opid 1 and one by
    // opid 3, the store keeper the test logs in as.
    const qint64 secret = addRow(QStringLiteral("INSERT INTO oa_note (title, content, flag, opid) VALUES ('管理员私有','x',1,1)"), {});
    const qint64 mine = addRow(QStringLiteral("INSERT INTO oa_note (title, content, flag, opid) VALUES ('仓管私有','x',1,3)"), {});
    QVERIFY2(client_.startWith(quint16(server_->port()), DemoStoreKeeper), qPrintable(client_.error()));
    TFrm_Clt_NoteList list;
    QSignalSpy loaded(&list, &AuthoredRecordList::RowsLoadFinished);
    list.show();
    QVERIFY(loaded.wait(Wait));
    // Another operator's private note is hidden, while the store keeper's own private note is
    // listed.
    QCOMPARE(rowOf(list.Rows(), "noteid", secret), -1);
    QVERIFY(rowOf(list.Rows(), "noteid", mine) >= 0);
    // The demo's shared notes of every operator.
    QVERIFY(list.Rows().locate(u"opid", 1));
    QVERIFY(list.Rows().locate(u"opid", 2));
}

void TestAdminWindows::postedRuleGetsTodaysExample()
{
    QVERIFY2(client_.startWith(quint16(server_->port()), DemoAdministrator), qPrintable(client_.error()));
    TFrm_Clt_SysCfg dialog;
    // Today is pinned so that a date-based example is fixed: "年月日" gives RK + 20220314 + 0001.
    dialog.Today = [] { return QDate(2022, 3, 14); };
    QSignalSpy settings(&dialog, &TFrm_Clt_SysCfg::SettingsLoaded);
    QSignalSpy rules(&dialog, &TFrm_Clt_SysCfg::RulesLoaded);
    dialog.show();
    // Either signal may already have been emitted during show(); count() covers that case, which
    // wait() alone would sit out until the timeout.
    QVERIFY(settings.count() > 0 || settings.wait(Wait));
    QVERIFY(rules.count() > 0 || rules.wait(Wait));
    MemTable &table = dialog.FDM_Master2();
    const int stockIn = rowOf(table, "billid", 4);
    const int stockOut = rowOf(table, "billid", 5);
    QVERIFY(stockIn >= 0 && stockOut >= 0);
    const QString serverExample = table.value(stockOut, u"example").toString();
    // The demo's rules come with their examples, as a posted rule has one.
    QVERIFY2(serverExample.startsWith(u"CK") && serverExample.endsWith(u"0001") && serverExample.size() == 14,
             qPrintable(serverExample));
    // The codetype cell typed as an unknown text, through the grid as the operator does.
    QAbstractItemModel *model = dialog.Grid2()->view()->model();
    // Column 2 of the grid is the codetype cell. An unknown text is stored as "自定义", and the
    // example falls back to prefix plus sequence, RK0001.
    QVERIFY(model->setData(model->index(dialog.Grid2()->viewRowOf(stockIn), 2), QStringLiteral("季度"), Qt::EditRole));
    QCOMPARE(table.value(stockIn, u"codetype").toString(), QStringLiteral("自定义"));
    QCOMPARE(table.value(stockIn, u"example").toString(), QStringLiteral("RK0001"));
    // Switching to "年月日" recomputes the example from the pinned date.
    QVERIFY(model->setData(model->index(dialog.Grid2()->viewRowOf(stockIn), 2), QStringLiteral("年月日"), Qt::EditRole));
    QCOMPARE(table.value(stockIn, u"example").toString(), QStringLiteral("RK202203140001"));
    // Editing the stock-in rule leaves the stock-out rule's example untouched.
    QCOMPARE(table.value(stockOut, u"example").toString(), serverExample);

    QSignalSpy saved(&dialog, &TFrm_Clt_SysCfg::SaveFinished);
    dialog.BitBtn4Click();
    QVERIFY(saved.wait(Wait));
    // SaveFinished carries an error text, which is empty on success.
    QCOMPARE(saved.first().first().toString(), QString());
    QVERIFY(dialog.Saved);
    auto db = server_->app().pool().acquire();
    // The example that was computed in the dialog is the one stored for billid 4.
    QCOMPARE(db->scalar(QStringLiteral("SELECT example FROM xt_billconfig WHERE billid=4")).toString(),
             QStringLiteral("RK202203140001"));
}

void TestAdminWindows::mySettingsReachServerAndLoginState()
{
    QVERIFY2(client_.startWith(quint16(server_->port()), DemoSalesman), qPrintable(client_.error()));
    TFrm_Clt_MyCfg dialog;
    QSignalSpy loaded(&dialog, &TFrm_Clt_MyCfg::PrintWaysLoaded);
    dialog.show();
    QVERIFY(loaded.wait(Wait));
    // The combo opens on the print way held in the global login state.
    QCOMPARE(dialog.ComboBox1->currentData().toInt(), PrintWayId);
    QSignalSpy saved(&dialog, &TFrm_Clt_MyCfg::SaveFinished);
    // A save from inside the field with an unreadable number: a word, the field, nothing sent.
    for (const char *typed : {"1O", "-5", ""}) {
        dialog.activateWindow();   // after the message box, which the offscreen platform does not give back
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QStringList seen;
        driver_->answerMessage(QStringLiteral("确定"), &seen);
        dialog.Edit1->setFocus();
        dialog.Edit1->setText(QString::fromLatin1(typed));
        // Alt+S saves while focus is still in the field, so the correction made on leaving the
        // field has not run yet.
        QTest::keyClick(dialog.Edit1, Qt::Key_S, Qt::AltModifier);
        // Polled, because the message box is raised and answered through the event loop.
        QTRY_COMPARE(seen, QStringList{QStringLiteral("离开锁定时间必须是不小于0的整数！")});
        // After the message, focus is back in the field with the whole typed text selected, ready
        // to be retyped.
        QCOMPARE(dialog.focusWidget(), dialog.Edit1);
        QCOMPARE(dialog.Edit1->text(), QString::fromLatin1(typed));
        QCOMPARE(dialog.Edit1->selectedText(), QString::fromLatin1(typed));
    }
    // None of the refused saves reached the server.
    QCOMPARE(saved.count(), 0);
    QVERIFY(dialog.isVisible());
    // Leaving the field still puts "0" in place of what cannot be read.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Leaving the field turns "abc" and "-5" into "0" and keeps "7" as typed.
    for (const auto &[typed, kept] : {std::pair{"abc", "0"}, {"-5", "0"}, {"7", "7"}}) {
        dialog.Edit1->setFocus();
        dialog.Edit1->setText(QString::fromLatin1(typed));
        dialog.ComboBox1->setFocus();
        QCOMPARE(dialog.Edit1->text(), QString::fromLatin1(kept));
    }
    // Index 0 stands for no print way. The save then clears the id to 0 and the name to empty, and
    // stores NULL on the server.
    dialog.ComboBox1->setCurrentIndex(0);
    dialog.BitBtn1Click();
    QVERIFY(saved.wait(Wait));
    QCOMPARE(saved.first().first().toString(), QString());
    // After a successful save the global login state holds the new idle minutes and print way.
    QCOMPARE(LeaveMin, 7);
    QCOMPARE(PrintWayId, 0);
    QCOMPARE(PrintWayName, QString());
    auto db = server_->app().pool().acquire();
    // Staff row 2 is the salesman's. Its idle minutes are 7 and its print way is NULL.
    Statement row = db->query(QStringLiteral("SELECT idlemin, printwayid FROM aa_staff WHERE staffid=2"));
    QVERIFY(row.step());
    QCOMPARE(row.integer(0), 7);
    QVERIFY(row.isNull(1));
}

void TestAdminWindows::systemLogOpensOnTodayAndPrunes()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString insert = QStringLiteral("INSERT INTO xt_log (logflag, billid, loginflag, opid, opdate, billcode, opcontent) "
                                          "VALUES (0,0,1,2,?,?,'窗口测试')");
    // One entry is dated now and one two days earlier, so a today-only period shows only the
    // first.
    const qint64 today = addRow(insert, {now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("W1")});
    const qint64 earlier = addRow(insert, {now.addDays(-2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("W2")});
    QVERIFY2(client_.startWith(quint16(server_->port()), DemoAdministrator), qPrintable(client_.error()));
    TFrm_Clt_SysLog log;
    QSignalSpy loaded(&log, &ListWindow::RowsLoadFinished);
    log.show();
    QVERIFY(loaded.wait(Wait));
    // The tree opens on its "今日" node, and the rows loaded match that period (see the checks on
    // today and earlier below).
    QCOMPARE(log.TreeView1()->currentItem()->text(0), QStringLiteral("今日"));
    // Its columns are its own: nothing for "表格列配置" to configure.
    QVERIFY(!log.findChild<QAction *>(QStringLiteral("GridCfg1"))->isVisible());
    // The event log's columns with their pictures, sharing the grid's width.
    const QList<GridColumn> &columns = log.Grid()->columns();
    // Five columns. The first holds two items, the second of which shows image 1, and the last
    // shows opcontent.
    QCOMPARE(columns.size(), 5);
    QCOMPARE(columns[0].items.size(), 2);
    QCOMPARE(columns[0].items[1].imageIndex, 1);
    QCOMPARE(columns[4].field, QStringLiteral("opcontent"));
    QHeaderView *header = log.Grid()->view()->horizontalHeader();
    // The header fills exactly the viewport's width, and the content column is given more of it
    // than the fourth.
    QCOMPARE(header->length(), log.Grid()->view()->viewport()->width());
    QVERIFY(header->sectionSize(4) > header->sectionSize(3));
    QVERIFY(rowOf(log.Rows(), "logid", today) >= 0);
    QCOMPARE(rowOf(log.Rows(), "logid", earlier), -1);

    // A search drops the period; the tree keeps its node.
    log.Edit1()->setText(QStringLiteral("窗口测试"));
    // A search with text ignores the period, so the two-day-old entry appears while the tree still
    // shows "今日" as current.
    log.Search();
    QVERIFY(loaded.wait(Wait));
    QVERIFY(rowOf(log.Rows(), "logid", earlier) >= 0);
    QCOMPARE(log.TreeView1()->currentItem()->text(0), QStringLiteral("今日"));

    tick(*log.Grid(), {rowOf(log.Rows(), "logid", earlier)});
    QStringList seen;
    driver_->answerMessage(QStringLiteral("是"), &seen);
    QSignalSpy deleted(&log, &TFrm_Clt_SysLog::DeleteFinished);
    // The delete is confirmed with "是". DeleteFinished then carries an empty error, and the entry
    // goes from both the list and xt_log while today's entry stays.
    log.SpBtDelClick();
    QVERIFY(deleted.wait(Wait));
    QCOMPARE(deleted.first().first().toString(), QString());
    QCOMPARE(rowOf(log.Rows(), "logid", earlier), -1);
    QVERIFY(rowOf(log.Rows(), "logid", today) >= 0);
    auto db = server_->app().pool().acquire();
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM xt_log WHERE logid=?"), {earlier}).toInt(), 0);
}

void TestAdminWindows::readCountRequest()
{
    CaptureServer capture;
    // Every request is answered with a result holding an empty msg, which the client reads as
    // success.
    capture.answerAll(R"({"result":[{"msg":""}]})");
    // BaseUrl is global. It is pointed at the capture server and put back before the request
    // checks, which return from the test on failure.
    const QString savedUrl = BaseUrl;
    BaseUrl = capture.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    // Global login values that are sent as accountid and opid.
    AccountId = 1;
    OpId = 3;
    HttpClient client;
    const TestWriteScope write;
    // CountNoticeView returns an empty string when the server reports no error.
    QCOMPARE(CountNoticeView(client, QStringLiteral("callboardid=12")), QString());
    BaseUrl = savedUrl;
    const std::vector<CapturedRequest> requests = capture.requests();
    QCOMPARE(int(requests.size()), 1);
    QVERIFY(requests[0].target.endsWith("/AA_Update1/"));
    const std::optional<JsonFields> body = readJsonObject(requests[0].body);
    QVERIFY(body);
    QList<std::pair<QString, QString>> sent;
    // The members are collected in the body's order, so the comparison checks both the fields and
    // their order.
    for (const auto &[key, value] : body->members())
        sent.append({key, value});
    const QList<std::pair<QString, QString>> expected = {
        {"loginflag", "0"}, {"accountid", "1"}, {"opid", "3"}, {"tbname", "oa_callboard"},
        {"fldcontent", "viewcnt=viewcnt+1"}, {"checkid", "callboardid=12"}, {"checkfld", "callboardid=0"},
        {"condition", "callboardid=12"}};
    QCOMPARE(sent, expected);
}

// The reader reads the whole notice row, newest first, as the list does.
void TestAdminWindows::readerLoadRequest()
{
    CaptureServer capture;
    capture.answerAll(R"({"result":[{"msg":""}]})");
    const QString savedUrl = BaseUrl;
    BaseUrl = capture.url() + QStringLiteral("/ROVAro/5.1/TServerMethods1/");
    TFrm_Clt_CallboardQuery1 reader;
    // The id becomes the request's condition, callboardid=12.
    reader.CallboardId = 12;
    QSignalSpy loaded(&reader, &TFrm_Clt_CallboardQuery1::CallboardLoaded);
    reader.show();
    // The result is kept and BaseUrl restored before QVERIFY, which returns from the test when it
    // fails.
    const bool arrived = loaded.wait(Wait);
    BaseUrl = savedUrl;
    QVERIFY(arrived);
    const std::vector<CapturedRequest> requests = capture.requests();
    QVERIFY(!requests.empty());
    QVERIFY(requests[0].target.endsWith("/AA_GetPackData/"));
    const std::optional<JsonFields> body = readJsonObject(requests[0].body);
    QVERIFY(body);
    const auto sent = [&](const char16_t *key) { return body->text(key).value_or(QStringLiteral("<none>")); };
    QCOMPARE(sent(u"tablename"), QStringLiteral("v_oa_callboard"));
    QCOMPARE(sent(u"fldname"), QStringLiteral("*"));
    QCOMPARE(sent(u"sort"), QStringLiteral("callboardid desc"));
    QCOMPARE(sent(u"condition"), QStringLiteral("callboardid=12"));
}

QTEST_MAIN(TestAdminWindows)
#include "tst_admin_windows.moc"
