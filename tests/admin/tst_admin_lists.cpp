// The organisation's lists against a real "appserver --demo": the staff list's state,
// department and search filters and its password reset, the customer list's category and
// state filters and its batch category change, the department list's batch delete.
#include "AA_StaffList.h"
#include "Clt_CompanyEdit1.h"
#include "Clt_CompanyList.h"
#include "Clt_DepartmentList.h"
#include "GridView.h"
#include "LoggedInClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "Services.h"
#include "TestWrites.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

namespace {

// Collects each row's "name" and sorts the result, so the checks below compare against a fixed
// order whatever order the server sent the rows in; an empty table gives an empty list.
QStringList names(const MemTable &rows)
{
    QStringList out;
    for (int row = 0; row < rows.rowCount(); ++row)
        out << rows.value(row, u"name").toString();
    out.sort();
    return out;
}

// Runs step and waits for the rows read it starts.
bool reload(ListWindow &list, const std::function<void()> &step)
{
    // The spy is attached before step runs, so the finish of the read that step starts is counted;
    // the wait gives up after ten seconds and then returns false, which the callers turn into a
    // failed QVERIFY.
    QSignalSpy loaded(&list, &ListWindow::RowsLoadFinished);
    step();
    return loaded.wait(10000);
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &caption)
{
    // MatchRecursive searches the sub-nodes as well as the top level; when several nodes share the
    // caption the first one found is used, and an unknown caption gives nullptr.
    const QList<QTreeWidgetItem *> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void clickNode(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // Setting the current item does not emit itemClicked, so the click signal is emitted by hand
    // for column 0, as a real click would.
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}

// Posts an update while a test write scope is held and returns PostUpdate1's message; the callers
// expect an empty one.
QString update(const QString &table, const QString &assignments, const QString &condition)
{
    HttpClient client;
    MemTable unused;
    const TestWriteScope write;
    // mid(3) drops the first three characters of the table name, so for "aa_staff" the check
    // condition is "staffid<0".
    return PostUpdate1(0, unused, client, table, assignments, condition, table.mid(3) + QStringLiteral("id<0"), condition,
                       QString(), QString());
}

template <class List>
bool showLoaded(List &list)
{
    // Both spies exist before show, so neither load can finish unseen.
    QSignalSpy rows(&list, &ListWindow::RowsLoadFinished);
    QSignalSpy tree(&list, &List::TreeLoaded);
    list.show();
    // The tree may already have finished while the rows were awaited, so its count is checked
    // first and only waited on when still zero; each wait is bounded by ten seconds.
    return rows.wait(10000) && (tree.count() > 0 || tree.wait(10000));
}

} // namespace

class TestAdminLists : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void staffListFilters();
    void customerListCategoriesAndBatchChange();
    void customerCountFollowsInsertsAndDeletes();
    void departmentBatchDeleteListsTheFailures();
    void staffPasswordResetAsksFirst();

private:
    // Started once in initTestCase and logged in again as the administrator before every test,
    // since staffPasswordResetAsksFirst switches it to another operator.
    LoggedInClient client_;
    // Made anew in init and checked in cleanup, so answers queued by one test cannot reach the
    // next.
    std::unique_ptr<ModalDriver> driver_;
    // Collects the texts of the messages answered through answerMessage, in the order they came,
    // plus anything a test adds by hand.
    QStringList seen_;
};

void TestAdminLists::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY2(client_.start(), qPrintable(client_.error()));
}

void TestAdminLists::init()
{
    QVERIFY(client_.logIn(DemoAdministrator));
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
}

void TestAdminLists::cleanup()
{
    // Modals the driver listed as unexpected fail the test, their entries joined by "|".
    QVERIFY2(driver_->unexpected.isEmpty(), qPrintable(driver_->unexpected.join(u'|')));
    driver_.reset();
}

void TestAdminLists::staffListFilters()
{
    // Staff 3, whom the reset test below names 李仓管, is taken out of use here and put back at the
    // end; the list therefore starts with only the two others, and state button 2 lists him alone.
    QCOMPARE(update(QStringLiteral("aa_staff"), QStringLiteral("useflag=1"), QStringLiteral("staffid=3")), QString());
    TFrm_AA_StaffList list;
    QVERIFY(showLoaded(list));
    QVERIFY(list.TreeView1()->isVisible());   // moved onto the page with the state buttons
    // In service only at the start, every department.
    QCOMPARE(names(list.Rows()), (QStringList{"张业务", "管理员"}));
    QVERIFY(reload(list, [&] { list.RadioButton(2)->click(); }));
    QCOMPARE(names(list.Rows()), QStringList{"李仓管"});
    // Button 2 and department 业务部 together give no one.
    QVERIFY(reload(list, [&] { clickNode(list.TreeView1(), node(list.TreeView1(), "业务部")); }));
    QCOMPARE(names(list.Rows()), QStringList{});
    for (QTreeWidgetItemIterator it(list.TreeView1()); *it; ++it)
        QVERIFY(!(*it)->icon(0).isNull());   // the root and each department a folder
    // Changing the state keeps the department picked in the tree, so button 0 with 业务部 gives 张业务
    // alone.
    QVERIFY(reload(list, [&] { list.RadioButton(0)->click(); }));
    QCOMPARE(names(list.Rows()), QStringList{"张业务"});
    // Button 0 with the root node 全部 lists all three demo staff, 李仓管 included.
    QVERIFY(reload(list, [&] { clickNode(list.TreeView1(), node(list.TreeView1(), "全部")); }));
    QCOMPARE(names(list.Rows()).size(), 3);
    // A search keeps the state filter; an apostrophe is sent doubled.
    list.ComboBox1()->setCurrentIndex(0);
    list.Edit1()->setText(QStringLiteral("业'务"));
    QVERIFY(reload(list, [&] { list.Search(); }));
    // The read still succeeds and opens with no rows, so the apostrophe reached the server doubled
    // instead of ending the quoted text.
    QVERIFY(list.Rows().isOpen());
    QCOMPARE(list.Rows().rowCount(), 0);
    list.Edit1()->setText(QStringLiteral("1380000"));   // the demo staff's phone numbers
    QVERIFY(reload(list, [&] { list.Search(); }));
    // Under search mode 0 the phone digits match all three staff.
    QCOMPARE(names(list.Rows()).size(), 3);
    list.ComboBox1()->setCurrentIndex(2);   // 按员工姓名查询
    // Under search mode 2 the text "zy" picks out 张业务 alone.
    list.Edit1()->setText(QStringLiteral("zy"));
    QVERIFY(reload(list, [&] { list.Search(); }));
    QCOMPARE(names(list.Rows()), QStringList{"张业务"});
    // Puts staff 3 back in use for the tests that follow.
    QCOMPARE(update(QStringLiteral("aa_staff"), QStringLiteral("useflag=0"), QStringLiteral("staffid=3")), QString());
}

void TestAdminLists::customerListCategoriesAndBatchChange()
{
    TFrm_Clt_CompanyList list;
    QVERIFY(showLoaded(list));
    // Ten customers in the demo data at the start, with no category picked.
    QCOMPARE(list.Rows().rowCount(), 10);
    // A category lists its sub-categories' customers too.
    QVERIFY(reload(list, [&] { clickNode(list.TreeView1(), node(list.TreeView1(), "客户")); }));
    // 客户 counts its sub-categories' customers: seven here, against three under 华东客户 alone.
    QCOMPARE(list.Rows().rowCount(), 7);
    QVERIFY(reload(list, [&] { clickNode(list.TreeView1(), node(list.TreeView1(), "华东客户")); }));
    QCOMPARE(list.Rows().rowCount(), 3);

    // The root or no pick changes nothing; a category moves the ticked rows.
    std::optional<CategoryPick> pick;
    // The stub answers only for the customer category table and returns whatever pick holds at
    // call time, since pick is captured by reference; any other table gets no pick.
    Services().lookups.PickCategory.set([&](QWidget *, const QString &table) {
        return table == QLatin1String("aa_companytype") ? pick : std::nullopt;
    });
    QSignalSpy batch(&list, &PagedListTab::BatchFinished);
    // Ticks every loaded row, here the three of 华东客户 after the last click.
    list.Grid()->selectAllRows(true);
    // First with no pick, then with the root id -1: neither starts a batch, as the zero count
    // after both shows.
    list.ChangeCompanyType();
    pick = CategoryPick{-1, QStringLiteral("全部")};
    list.ChangeCompanyType();
    QCOMPARE(batch.count(), 0);
    // A real category, id 4, starts the batch; BatchFinished's first argument is its failure text,
    // empty when every row moved.
    pick = CategoryPick{4, QStringLiteral("供应商")};
    list.ChangeCompanyType();
    QVERIFY(batch.wait(10000));
    QCOMPARE(batch.first().at(0).toString(), QString());
    // The grid's rows show the new category without a reload.
    for (int row = 0; row < list.Rows().rowCount(); ++row)
        QCOMPARE(list.Rows().value(row, u"by_companytype").toString(), QStringLiteral("供应商"));
    QVERIFY(reload(list, [&] { clickNode(list.TreeView1(), node(list.TreeView1(), "供应商")); }));
    // 供应商 now lists six customers, the three just moved among them.
    QCOMPARE(list.Rows().rowCount(), 6);
    // 停用 lists only the customers out of use.
    QVERIFY(reload(list, [&] { list.RadioButton(2)->click(); }));
    // None of the demo customers is out of use.
    QCOMPARE(list.Rows().rowCount(), 0);
}

void TestAdminLists::customerCountFollowsInsertsAndDeletes()
{
    TFrm_Clt_CompanyList list;
    QVERIFY(showLoaded(list));
    const int before = list.Rows().rowCount();
    // Status pane 0 shows "总记录：" with the row count, e.g. "总记录：10" for ten rows.
    QCOMPARE(list.StatusText(0), QStringLiteral("总记录：%1").arg(before));
    {
        // Id 0 opens the editor for a new customer; the list's sink is handed in so the saved row
        // reaches the list. The editor lives only in this block and is gone before the count is
        // checked.
        TFrm_Clt_CompanyEdit1 editor(0, &list.Sink(), &list);
        QSignalSpy loaded(&editor, &RecordEditor::RecordLoaded);
        editor.show();
        QVERIFY(loaded.wait(10000));
        editor.Edit1->setText(QStringLiteral("第十一个客户"));
        QSignalSpy saved(&editor, &RecordEditor::SaveFinished);
        // BitBtn2 is found by object name; SaveFinished's first argument is true on success.
        editor.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        QVERIFY(saved.wait(10000) && saved.first().at(0).toBool());
    }
    // The count rose by one without a reload.
    QCOMPARE(list.StatusText(0), QStringLiteral("总记录：%1").arg(before + 1));

    // Unticks every row, so only the new customer is picked for the delete.
    list.Grid()->selectAllRows(false);
    QVERIFY(list.Rows().locate(u"name", QStringLiteral("第十一个客户")));
    // locate makes the found row current, so recNo gives its row in the table.
    const int added = list.Rows().recNo();
    QTableView *view = list.Grid()->view();
    // viewRowOf turns the table row into the view's row, which can differ from it; the whole row
    // is selected.
    view->selectionModel()->select(view->model()->index(list.Grid()->viewRowOf(added), 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(list.Grid()->selectedRows(), QList<int>{added});
    // Queues "是" for the delete confirmation; its text is added to seen_.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    QSignalSpy deleted(&list, &PagedListTab::BatchFinished);
    list.DeleteSelectedCompanies();
    QVERIFY(deleted.wait(10000));
    QCOMPARE(deleted.first().at(0).toString(), QString());
    // The count is back where it started.
    QCOMPARE(list.StatusText(0), QStringLiteral("总记录：%1").arg(before));
}

// Rows deleted before a failure leave the grid; the failure names the row by its number.
void TestAdminLists::departmentBatchDeleteListsTheFailures()
{
    // The spare department is inserted through the request layer, under a test write scope, before
    // the list opens, so the list loads it with the three demo departments.
    HttpClient client;
    MemTable unused;
    const TestWriteScope write;
    QCOMPARE(PostInsert1(0, unused, client, QStringLiteral("aa_department"), QStringLiteral("name"),
                         QStringLiteral("'丙闲置'"), QStringLiteral("name='丙闲置'"), QStringLiteral("名称"),
                         QStringLiteral("departmentid"), 0, 0, 0, QString()),
             QString());
    TFrm_Clt_DepartmentList list;
    QSignalSpy loaded(&list, &TFrm_Clt_DepartmentList::RowsLoaded);
    list.show();
    QVERIFY(loaded.wait(10000));
    // Four: the three demo departments and 丙闲置.
    QCOMPARE(list.Rows().rowCount(), 4);
    list.Grid()->selectAllRows(true);
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    // The failure box comes after the confirmation; its class name is recorded and it is closed so
    // the delete can finish.
    driver_->expect([&](QWidget *modal) {   // the failure box
        seen_ << QString::fromLatin1(modal->metaObject()->className());
        modal->close();
    });
    QSignalSpy deleted(&list, &TFrm_Clt_DepartmentList::DeleteFinished);
    list.DeleteSelectedDepartments();
    QVERIFY(deleted.wait(10000));
    const QString failures = deleted.first().at(0).toString();
    QCOMPARE(failures.count(QStringLiteral("序号")), 3);   // the three departments staff belong to
    // The confirmation's text comes first, then the failure box's class.
    QCOMPARE(seen_, (QStringList{"是否确定删除？", "TFrm_Clt_ShowBillInfo"}));
    // Only the spare department, which no staff belong to, left the grid.
    QCOMPARE(list.Rows().rowCount(), 3);
    QVERIFY(!list.Rows().locate(u"name", QStringLiteral("丙闲置")));
}

// Last: it empties a demo operator's password.
void TestAdminLists::staffPasswordResetAsksFirst()
{
    TFrm_AA_StaffList list;
    QVERIFY(showLoaded(list));
    // Staff 3 is the operator logged in as DemoStoreKeeper below.
    QVERIFY(list.Rows().locate(u"staffid", 3));
    // The reset acts on the grid's current row, so the row found in the table is made current.
    list.Grid()->setCurrentRow(list.Rows().recNo());
    driver_->answerMessage(QStringLiteral("否"), &seen_);
    QSignalSpy reset(&list, &TFrm_AA_StaffList::PasswordReset);
    list.ResetStaffPassword();   // the question is modal: "否" has been answered when it returns
    // No answer is left queued: the question was shown and answered.
    QCOMPARE(driver_->pending(), 0);
    QVERIFY(list.isEnabled());    // no wait box: nothing was sent
    // Declining sends nothing, so PasswordReset never fires.
    QCOMPARE(reset.count(), 0);
    QVERIFY(client_.logIn(DemoStoreKeeper));   // the password is still "demo"
    // Back to the administrator for the second round.
    QVERIFY(client_.logIn(DemoAdministrator));

    driver_->answerMessage(QStringLiteral("是"), &seen_);
    // Two answers in order: "是" to the question, then "确定" to the message that follows.
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    list.ResetStaffPassword();
    QVERIFY(reset.wait(10000));
    QCOMPARE(reset.first().at(0).toString(), QString());
    // The last message may come after PasswordReset, so the count of recorded texts is polled
    // until it is three; only the first and third are checked.
    QTRY_COMPARE(seen_.size(), 3);
    QCOMPARE(seen_.at(0), QStringLiteral("是否确定重置员工【李仓管】的登陆密码为空？"));
    QCOMPARE(seen_.at(2), QStringLiteral("重置密码成功！"));
    // The password is empty now, so logging in with the demo password fails.
    QVERIFY(!client_.logIn(DemoStoreKeeper));
}

QTEST_MAIN(TestAdminLists)
#include "tst_admin_lists.moc"
