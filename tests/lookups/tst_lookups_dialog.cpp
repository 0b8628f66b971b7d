// The grid configuration against a real "appserver --demo": the loaders, the dialog's save,
// reset and copy, the staff picker and what the server refuses.
#include "CaptureServer.h"
#include "HttpClient.h"
#include "Clt_GridCfg.h"
#include "Clt_StaffSelect1.h"
#include "DemoServer.h"
#include "GridCfgRequests.h"
#include "GridColumnConfig.h"
#include "GridView.h"
#include "LabelCaptions.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "ModalDriver.h"
#include "Requests.h"
#include "TextHelpers.h"
#include "TestWrites.h"
#include "Worker.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>

namespace {

// The exact refusal the server returns and the request helpers pass on. The dialog's own refusal
// adds an advice line after it.
const QString NoRight = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！");

// One logged-in session: its operator id, the login guid, and the right texts from the login
// reply.
struct Operator {
    int opId = 0;
    QString guid;
    QString rightName;
    QString rightDetail;
};

void use(const Operator &op)
{
    // The account is always 1. use() writes the session into the globals, and stored() swaps them
    // around its admin read and then restores them.
    AccountId = 1;
    OpId = op.opId;
    LoginGuid = op.guid;
    RightName = op.rightName;
    RightDetail = op.rightDetail;
}

std::optional<Operator> logIn(int opId)
{
    // Each login uses a fresh guid and the demo password.
    Operator op{opId, NewGuidText(), {}, {}};
    JsonObject body;
    body.add("loginflag", "0").add("accountid", 1).add("loginguid", op.guid).add("loginstatus", "1")
        .add("oldopid", opId).add("newopid", opId).add("pwd", "demo").add("loginclt", "127.0.0.1")
        .add("loginmachine", "test");
    HttpClient client;
    // The guid is set globally before the post and stays set afterwards, which is why init
    // switches back to the admin before every test.
    LoginGuid = op.guid;
    const std::optional<JsonFields> reply = PostJson(client, "XT_LoginUser/", body);
    // A missing myresult defaults to "9", so a reply without one counts as a failed login, as does
    // no reply at all.
    if (!reply || reply->text(u"myresult").value_or("9") != QLatin1String("0"))
        return std::nullopt;
    op.rightName = reply->text(u"rightname").value_or(QString());
    op.rightDetail = reply->text(u"rightdetail").value_or(QString());
    return op;
}

QStringList captionsOf(const GridColumnConfigs &rows)
{
    QStringList captions;
    for (const GridColumnConfig &r : rows)
        captions << r.m_colcaption;
    return captions;
}

QStringList fieldsOf(const GridColumnConfigs &rows)
{
    QStringList fields;
    for (const GridColumnConfig &r : rows)
        fields << r.s_truecolname;
    return fields;
}

// Linear search by system caption. It returns the first matching row, or -1 when the caption is
// absent.
int tableRowOf(const MemTable &rows, const QString &systemCaption)
{
    for (int row = 0; row < rows.rowCount(); ++row)
        if (rows.value(row, u"d_colcaption").toString() == systemCaption)
            return row;
    return -1;
}

// The staff picker is handed over as it shows, before its reads have ended: true once its rows
// are in.
bool staffRowsIn(QWidget *modal)
{
    auto *picker = qobject_cast<TFrm_Clt_StaffSelect1 *>(modal);
    // Any other modal gives false, and the callers close it.
    if (!picker)
        return false;
    QSignalSpy rowsLoaded(picker, &TFrm_Clt_StaffSelect1::RowsLoaded);
    return rowsLoaded.wait(10000);
}

// Columns of the dialog's grid.
enum { SystemCaption, Caption, Width, Order, Shown };

} // namespace

class TestLookupsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadersPreferTheServerRows();
    void factoryColumnsAreFieldsOfTheirViews_data();
    void factoryColumnsAreFieldsOfTheirViews();
    void saveStoresTheEditedColumns();
    void resetShowsTheDefaults();
    void copyReplacesTheTickedStaffsColumns();
    void copyWithNoStaffTickedSendsNothing();
    void operatorWithoutTheRightIsRefused_data();
    void operatorWithoutTheRightIsRefused();
    void serverRefusesRowsItMustNotStore_data();
    void serverRefusesRowsItMustNotStore();
    void staffPickerListsSearchesAndSorts();
    void staffPickerTellsOnlyTheRefusedList_data();
    void staffPickerTellsOnlyTheRefusedList();
    void staffPickerWaitsOffTheUiThread();

private:
    // The rows the server holds for staffId, read as the administrator.
    std::unique_ptr<MemTable> stored(int staffId, const QString &grid);
    std::unique_ptr<TFrm_Clt_GridCfg> openDialog(const QString &grid);
    bool edit(TFrm_Clt_GridCfg &dialog, const QString &systemCaption, int column, const QVariant &value,
              int role = Qt::EditRole);
    bool runCommand(TFrm_Clt_GridCfg &dialog, const char *button);

    // Started in initTestCase. Its port goes into BaseUrl, and staffPickerWaitsOffTheUiThread
    // pauses and resumes it.
    DemoServer server_;
    ProgramFolder folder_{{"cltgridcfg.mdb"}};
    HttpClient client_;
    Operator admin_;
    Operator salesman_;   // "002", without the right of the grid configuration
    // Recreated in init for each test. cleanup fails the test if a modal showed that no
    // expectation matched, or if an expected one never showed.
    std::unique_ptr<ModalDriver> driver_;
    // The texts of the messages the driver answered, in the order they showed.
    QStringList seen_;
};

void TestLookupsDialog::initTestCase()
{
    InitStartValues();
    InitGlobalTexts();
    QVERIFY(folder_.isValid());
    LocalStore::setFolder(folder_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    // Every request of both test files' dialog code goes to the local demo server through this
    // URL.
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server_.port());
    std::optional<Operator> admin = logIn(1);
    std::optional<Operator> salesman = logIn(2);
    QVERIFY(admin && salesman);
    admin_ = *admin;
    salesman_ = *salesman;
    // The refusal tests rely on the salesman's right detail lacking this entry.
    QVERIFY(!salesman_.rightDetail.contains(QLatin1String("0102403")));
}

void TestLookupsDialog::init()
{
    use(admin_);
    seen_.clear();
    driver_ = std::make_unique<ModalDriver>();
}

void TestLookupsDialog::cleanup()
{
    QCOMPARE(driver_->unexpected, QStringList());
    QCOMPARE(driver_->pending(), 0);
    driver_.reset();
    // Switches back to the admin in case a test left the salesman in use.
    use(admin_);
}

std::unique_ptr<MemTable> TestLookupsDialog::stored(int staffId, const QString &grid)
{
    // Keeps the current session so the read can run as the admin and the caller's session is
    // restored afterwards.
    const Operator current{OpId, LoginGuid, RightName, RightDetail};
    use(admin_);
    auto rows = std::make_unique<MemTable>();
    // Reads the staff member's stored rows for the grid, ordered by m_colno.
    PostGetPackData(*rows, client_, 0, "aa_stafflvcfg", "*", "m_colno asc", 1,
                    QStringLiteral("staffid=%1 and gridname='%2'").arg(staffId).arg(grid));
    use(current);
    return rows;
}

std::unique_ptr<TFrm_Clt_GridCfg> TestLookupsDialog::openDialog(const QString &grid)
{
    auto dialog = std::make_unique<TFrm_Clt_GridCfg>();
    dialog->SetGridName(grid);
    // The spy is made before show(), so a load that finishes while the dialog is showing is still
    // caught.
    QSignalSpy loaded(dialog.get(), &TFrm_Clt_GridCfg::LoadFinished);
    dialog->show();
    // Gives nullptr if no LoadFinished arrives within 10 s, which the tests check before going on.
    return loaded.wait(10000) ? std::move(dialog) : nullptr;
}

bool TestLookupsDialog::edit(TFrm_Clt_GridCfg &dialog, const QString &systemCaption, int column, const QVariant &value,
                             int role)
{
    MemTableModel *model = dialog.Grid()->model();
    // Maps the table row to the model's row, since the dialog's model may order or group rows
    // differently. A negative row means the caption was not found, and edit() then gives false.
    const int row = model->rowOf(tableRowOf(dialog.Rows(), systemCaption));
    return row >= 0 && model->setData(model->index(row, column), value, role);
}

bool TestLookupsDialog::runCommand(TFrm_Clt_GridCfg &dialog, const char *button)
{
    QSignalSpy finished(&dialog, &TFrm_Clt_GridCfg::CommandFinished);
    child<QPushButton>(&dialog, button)->click();
    // The command can finish during click() itself, so the spy is checked before waiting on it.
    return !finished.isEmpty() || finished.wait(10000);
}

// The operator's own rows serve while he has any, the local defaults after a reset; all rows
// come shown first from the server and hidden first from the local file.
void TestLookupsDialog::loadersPreferTheServerRows()
{
    const QString grid = QStringLiteral("样品目录明细1");
    MemTable table;
    // The admin already has server rows for this grid, so the table comes from the server.
    QCOMPARE(LoadGridCfgTable(table, client_, grid, false), GridCfgSource::Server);
    const int quantity = tableRowOf(table, QStringLiteral("数量"));
    QVERIFY(quantity >= 0);
    table.setRecNo(quantity);
    table.edit();
    table.setFieldValue(u"m_colcaption", QStringLiteral("用量"));
    table.post();
    const TestWriteScope write;
    // An empty message means the save of the edited table as the current operator succeeded.
    QCOMPARE(SaveGridColumns(client_, grid, GridColumnsSaveOf(table, OpId, grid)), QString());

    const GridColumnConfigs shown = LoadGridCfg(client_, grid, true);
    QVERIFY(captionsOf(shown).contains(QStringLiteral("用量")));
    // Every shown row now carries a server key, which shows the rows came from the server.
    QVERIFY(std::all_of(shown.begin(), shown.end(), [](const GridColumnConfig &r) { return r.m_showflag && r.stafflvcfgid > 0; }));
    const GridColumnConfigs all = LoadGridCfg(client_, grid, false);
    // The server lists hidden rows after the shown ones, the reverse of the local file.
    QCOMPARE(fieldsOf(all), fieldsOf(shown) + QStringList({"by_op", "opdate"}));
    const std::optional<GridColumnConfigs> labels = LoadLabelCfg(client_, grid);
    QVERIFY(labels);
    // Labels from the server follow the shown rows only.
    QCOMPARE(fieldsOf(*labels), fieldsOf(shown));

    QCOMPARE(ResetGridColumns(client_, grid), QString());
    // The reset deleted the operator's rows, so the loader falls back to the local file.
    QCOMPARE(LoadGridCfgTable(table, client_, grid, false), GridCfgSource::Local);
    QCOMPARE(fieldsOf(GridColumnConfigsOf(table)), QStringList({"by_op", "opdate"}) + fieldsOf(shown));
    QVERIFY(!captionsOf(LoadGridCfg(client_, grid, true)).contains(QStringLiteral("用量")));
    // Compared with all.size() from the server read, so the local label list must hold the hidden
    // rows as well.
    QCOMPARE(LoadLabelCfg(client_, grid)->size(), all.size());   // the local defaults keep their hidden rows
}

void TestLookupsDialog::factoryColumnsAreFieldsOfTheirViews_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("keys");
    QTest::newRow("sample list") << "样品目录主项" << "v_aa_goodslist a" << "goodsid";
    QTest::newRow("raw materials") << "样品目录明细1" << "v_aa_goodsmaterialslist a" << "goodsid,goodsmaterialsid";
    QTest::newRow("staff list") << "员工目录主项" << "v_aa_stafflist a" << "staffid";
    QTest::newRow("customer list") << "客户目录主项" << "v_aa_companylist a" << "companyid";
    QTest::newRow("stock query") << "库存查询主项" << "v_aa_goodslist a" << "goodsid";
    QTest::newRow("stock movements") << "出入库明细表1" << "w_r_st_inoutdetail a" << "goodsid,by_mid,billtype";
}

// Every field of the defaults, hidden ones included, can be read from the view of its list.
void TestLookupsDialog::factoryColumnsAreFieldsOfTheirViews()
{
    QFETCH(QString, grid);
    QFETCH(QString, view);
    QFETCH(QString, keys);
    // The key text may hold several comma-separated keys. The join and split at the end turn it
    // into separate field names.
    QStringList fields = {keys};
    for (const GridColumnConfig &r : LoadLocalGridCfg(grid, false)) {
        fields << r.s_truecolname;
        if (!r.s_bycolname.isEmpty())
            fields << r.s_bycolname;
    }
    MemTable rows;
    // Sorted by the first key ascending. The failure message shows the whole field list if the
    // view refused the read.
    PostGetPackData(rows, client_, 1, view, fields.join(u','), keys.section(u',', 0, 0) + QStringLiteral(" asc"), 1,
                    QStringLiteral("1=1"));
    QVERIFY2(rows.isOpen(), qPrintable(fields.join(u',')));
    for (const QString &f : fields.join(u',').split(u','))
        QVERIFY2(rows.hasField(f), qPrintable(f));
}

// A caption with an apostrophe, a width left empty and a hidden column are stored; the labels
// follow on the next label load, and again after the next change.
void TestLookupsDialog::saveStoresTheEditedColumns()
{
    const QString grid = QStringLiteral("客户目录主项");
    std::unique_ptr<TFrm_Clt_GridCfg> dialog = openDialog(grid);
    QVERIFY(dialog);
    // The dialog shows exactly the rows the admin has stored.
    QCOMPARE(dialog->Rows().rowCount(), stored(1, grid)->rowCount());
    QVERIFY(dialog->Rows().value(0, u"m_showflag").toBool());   // the server lists shown rows first
    QVERIFY(!dialog->Rows().value(dialog->Rows().rowCount() - 1, u"m_showflag").toBool());
    QVERIFY(edit(*dialog, QStringLiteral("客户编号"), Caption, QStringLiteral("客户'号")));
    // An empty width is taken and stored as null.
    QVERIFY(edit(*dialog, QStringLiteral("客户编号"), Width, QString()));
    // Refused, so 客户名称 keeps its stored width of 180, as checked below.
    QVERIFY(!edit(*dialog, QStringLiteral("客户名称"), Width, QStringLiteral("12abc")));
    // Order 99 moves name to the end of the shown rows.
    QVERIFY(edit(*dialog, QStringLiteral("客户名称"), Order, QStringLiteral("99")));
    // Unticking hides namecode, which drops it from the shown rows and blanks its label.
    QVERIFY(edit(*dialog, QStringLiteral("助记码"), Shown, Qt::Unchecked, Qt::CheckStateRole));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(runCommand(*dialog, "BitBtn1"));
    QCOMPARE(seen_, QStringList{QStringLiteral("保存成功！")});
    // Changed() is true after a save.
    QVERIFY(dialog->Changed());

    std::unique_ptr<MemTable> rows = stored(1, grid);
    const int code = tableRowOf(*rows, QStringLiteral("客户编号"));
    QVERIFY(code >= 0);
    QCOMPARE(rows->value(code, u"m_colcaption").toString(), QStringLiteral("客户'号"));
    // The empty width was stored as null, not as 0.
    QVERIFY(rows->isNull(code, rows->fieldIndex(u"m_colwidth")));
    QCOMPARE(rows->value(tableRowOf(*rows, QStringLiteral("客户名称")), u"m_colwidth").toInt(), 180);
    const GridColumnConfigs shown = LoadGridCfg(client_, grid, true);
    QCOMPARE(shown.back().s_truecolname, QStringLiteral("name"));   // its order is now 99
    QVERIFY(!fieldsOf(shown).contains(QStringLiteral("namecode")));
    QCOMPARE(shown.front().m_colwidth, 100);   // an empty width reads as the default

    QWidget panel;
    auto *codeLabel = new QLabel(QStringLiteral("客户编号："), &panel);
    auto *mnemonicLabel = new QLabel(QStringLiteral("助记码："), &panel);
    // Plain labels on a panel. The renamed label keeps the apostrophe and gains the full-width
    // colon.
    ApplyLabelCaptions(panel, LoadLabelCfg(client_, grid));
    QCOMPARE(codeLabel->text(), QStringLiteral("客户'号："));
    QCOMPARE(mnemonicLabel->text(), QString());

    // The code label now reads 客户'号：, yet the next pass still finds it by its designed caption.
    // Ticking 助记码 again brings its label back.
    QVERIFY(edit(*dialog, QStringLiteral("客户编号"), Caption, QStringLiteral("编号")));
    QVERIFY(edit(*dialog, QStringLiteral("助记码"), Shown, Qt::Checked, Qt::CheckStateRole));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(runCommand(*dialog, "BitBtn1"));
    ApplyLabelCaptions(panel, LoadLabelCfg(client_, grid));
    QCOMPARE(codeLabel->text(), QStringLiteral("编号："));
    QCOMPARE(mnemonicLabel->text(), QStringLiteral("助记码："));
}

void TestLookupsDialog::resetShowsTheDefaults()
{
    const QString grid = QStringLiteral("员工目录主项");
    std::unique_ptr<TFrm_Clt_GridCfg> dialog = openDialog(grid);
    QVERIFY(dialog);
    QVERIFY(stored(1, grid)->rowCount() > 0);
    // Answers the reset's confirmation with yes.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    // The spy is made before the command, because the reload may finish inside it.
    QSignalSpy loaded(dialog.get(), &TFrm_Clt_GridCfg::LoadFinished);
    QVERIFY(runCommand(*dialog, "SpeedButton7"));
    QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
    QCOMPARE(seen_, QStringList{QStringLiteral("是否确定恢复默认列配置？")});
    QVERIFY(dialog->Changed());
    // The reset deleted every row the admin had stored for this grid.
    QCOMPARE(stored(1, grid)->rowCount(), 0);
    QCOMPARE(fieldsOf(GridColumnConfigsOf(dialog->Rows())), fieldsOf(LoadLocalGridCfg(grid, false)));
    // The dialog now shows the local rows in local order; a recid above 0 marks a local row.
    QVERIFY(dialog->Rows().value(0, u"recid").toInt() > 0);   // the local rows

    // With the defaults in use already there is nothing to delete: a success all the same.
    seen_.clear();
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    QSignalSpy again(dialog.get(), &TFrm_Clt_GridCfg::LoadFinished);
    QVERIFY(runCommand(*dialog, "SpeedButton7"));
    QVERIFY(!again.isEmpty() || again.wait(10000));
    // Only the confirmation showed, so a reset with nothing to delete displays no other message.
    QCOMPARE(seen_, QStringList{QStringLiteral("是否确定恢复默认列配置？")});
    QCOMPARE(fieldsOf(GridColumnConfigsOf(dialog->Rows())), fieldsOf(LoadLocalGridCfg(grid, false)));
}

void TestLookupsDialog::copyReplacesTheTickedStaffsColumns()
{
    const QString grid = QStringLiteral("库存查询主项");
    std::unique_ptr<TFrm_Clt_GridCfg> dialog = openDialog(grid);
    QVERIFY(dialog);
    QVERIFY(edit(*dialog, QStringLiteral("库存"), Caption, QStringLiteral("现存量")));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    // Saving first stores 现存量, so the copy has something to carry over.
    QVERIFY(runCommand(*dialog, "BitBtn1"));
    QVERIFY(edit(*dialog, QStringLiteral("库存"), Caption, QStringLiteral("未保存的名称")));   // not sent by a copy
    // Staff 3's captions before the copy, kept to show that the copy leaves an unticked staff
    // member alone.
    const QStringList untouched = captionsOf(GridColumnConfigsOf(*stored(3, grid)));

    QStringList listed;
    // Answers are registered in the order the modals are expected: yes to the warning, then the
    // picker, then OK to the success message.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->expect([&listed](QWidget *modal) {
        if (!staffRowsIn(modal)) {
            modal->close();
            return;
        }
        auto *list = child<QTreeWidget>(modal, "ListView1");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            listed << item->text(0);
            // Ticks only the staff member whose id is 2.
            if (item->data(0, Qt::UserRole).toString() == QLatin1String("2"))
                item->setCheckState(0, Qt::Checked);
        }
        // Confirms the picker with the ticked rows.
        child<QAbstractButton>(modal, "ToolButton1")->click();
    });
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(runCommand(*dialog, "SpeedButton6"));
    // The first seen message is the earlier save's success, so it is skipped.
    QCOMPARE(seen_.mid(1), (QStringList{QStringLiteral("复制操作员列配置将删除原有操作员的列配置，是否继续？"),
                                        QStringLiteral("复制成功！")}));
    QCOMPARE(listed, (QStringList{"002", "003"}));   // not the operator himself

    const QStringList copied = captionsOf(GridColumnConfigsOf(*stored(2, grid)));
    QVERIFY(copied.contains(QStringLiteral("现存量")));
    // Staff 2 now holds the same captions as the admin's stored rows.
    QCOMPARE(copied, captionsOf(GridColumnConfigsOf(*stored(1, grid))));
    QCOMPARE(captionsOf(GridColumnConfigsOf(*stored(3, grid))), untouched);
}

void TestLookupsDialog::copyWithNoStaffTickedSendsNothing()
{
    const QString grid = QStringLiteral("出入库明细表1");
    std::unique_ptr<TFrm_Clt_GridCfg> dialog = openDialog(grid);
    QVERIFY(dialog);
    QVERIFY(edit(*dialog, QStringLiteral("金额"), Caption, QStringLiteral("金额一")));
    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    QVERIFY(runCommand(*dialog, "BitBtn1"));
    // Only the warning and the picker are answered. A success message would show as unexpected and
    // fail cleanup.
    driver_->answerMessage(QStringLiteral("是"), &seen_);
    driver_->expect([](QWidget *modal) {
        if (!staffRowsIn(modal)) {
            modal->close();
            return;
        }
        child<QAbstractButton>(modal, "ToolButton1")->click();
    });
    QSignalSpy finished(dialog.get(), &TFrm_Clt_GridCfg::CommandFinished);
    // Clicked directly, since runCommand would wait ten seconds for a finish that must not come.
    child<QPushButton>(dialog.get(), "SpeedButton6")->click();
    // No CommandFinished within 500 ms, and staff 2's stored rows lack the saved caption, so
    // nothing was sent.
    QVERIFY(!finished.wait(500));
    QVERIFY(!captionsOf(GridColumnConfigsOf(*stored(2, grid))).contains(QStringLiteral("金额一")));
}

void TestLookupsDialog::operatorWithoutTheRightIsRefused_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("save") << "save";
    QTest::newRow("copy to another operator") << "copy";
    QTest::newRow("reset") << "reset";
}

void TestLookupsDialog::operatorWithoutTheRightIsRefused()
{
    QFETCH(QString, request);
    const QString grid = QStringLiteral("样品目录主项");
    // stored() reads as the admin and then restores whichever session is in use. The salesman is
    // staff 2, so these are his own rows.
    const QStringList before = captionsOf(GridColumnConfigsOf(*stored(2, grid)));
    const QStringList others = captionsOf(GridColumnConfigsOf(*stored(3, grid)));
    use(salesman_);
    MemTable own;
    // The salesman can read his own rows from the server even without the right.
    QCOMPARE(LoadGridCfgTable(own, client_, grid, false), GridCfgSource::Server);   // he reads his own rows
    QString msg;
    const TestWriteScope write;
    // Each request is sent in turn: a save of his own rows, a copy to staff 3, and a reset.
    if (request == QLatin1String("save"))
        msg = SaveGridColumns(client_, grid, GridColumnsSaveOf(own, OpId, grid));
    else if (request == QLatin1String("copy"))
        msg = CopyGridColumns(client_, grid, {QStringLiteral("3")});
    else
        msg = ResetGridColumns(client_, grid);
    // The server refuses with NoRight, and neither staff member's stored rows change.
    QCOMPARE(msg, NoRight);
    QCOMPARE(captionsOf(GridColumnConfigsOf(*stored(2, grid))), before);
    QCOMPARE(captionsOf(GridColumnConfigsOf(*stored(3, grid))), others);

    driver_->answerMessage(QStringLiteral("确定"), &seen_);
    // Opening the dialog gives 0 and shows the refusal with an advice line, and no dialog is
    // shown.
    QCOMPARE(OpenGridCfgDialog(nullptr, grid), 0);
    QCOMPARE(seen_, QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                                               "表格列配置中添加【新增】权限！")});
}

void TestLookupsDialog::serverRefusesRowsItMustNotStore_data()
{
    QTest::addColumn<QString>("fldname");
    QTest::addColumn<QString>("row");
    const QString fields = QStringLiteral("staffid,gridname,d_colcaption,m_colwidth");
    // Each row is a save of the admin's rows that the server must turn down. Here the staffid is
    // another operator's.
    QTest::newRow("another operator's row") << fields << "2,'报价查询明细1','数量',80";
    // A gridname that differs from the grid the request names.
    QTest::newRow("another grid's row") << fields << "1,'报价查询主项','数量',80";
    // An empty value between two commas.
    QTest::newRow("nothing between two commas") << fields << "1,'报价查询明细1',,80";
    // Extra text after the width.
    QTest::newRow("text as a width") << fields << "1,'报价查询明细1','数量',80);delete from aa_staff;--";
    // A field list that does not start with staffid.
    QTest::newRow("fields without the owner first") << "gridname,staffid,d_colcaption,m_colwidth"
                                                     << "'报价查询明细1',1,'数量',80";
    // A row that writes the key field.
    QTest::newRow("the key") << "staffid,gridname,stafflvcfgid" << "1,'报价查询明细1',5";
}

void TestLookupsDialog::serverRefusesRowsItMustNotStore()
{
    QFETCH(QString, fldname);
    QFETCH(QString, row);
    const QString grid = QStringLiteral("报价查询明细1");
    const int before = stored(1, grid)->rowCount();
    const TestWriteScope write;
    const QString msg = SaveGridColumns(client_, grid, GridColumnsSave{fldname, {row}});
    QVERIFY2(!IsSuccessMessage(msg), qPrintable(msg));
    QCOMPARE(stored(1, grid)->rowCount(), before);
    // Checked after the count comparison, so the comparison means something only if the admin had
    // stored rows.
    QVERIFY(before > 0);
}

void TestLookupsDialog::staffPickerListsSearchesAndSorts()
{
    TFrm_Clt_StaffSelect1 picker;
    // Runs the picker in mode 2.
    picker.SetMode(2);
    QSignalSpy treeLoaded(&picker, &TFrm_Clt_StaffSelect1::TreeLoaded);
    QSignalSpy rowsLoaded(&picker, &TFrm_Clt_StaffSelect1::RowsLoaded);
    auto rowsIn = [&rowsLoaded] {
        const bool in = rowsLoaded.wait(10000);
        // Cleared after each wait, so the next wait sees only a new load.
        rowsLoaded.clear();
        return in;
    };
    picker.show();
    QVERIFY(rowsIn());
    QCOMPARE(treeLoaded.size(), 1);
    QVERIFY(picker.isEnabled());
    auto *list = child<QTreeWidget>(&picker, "ListView1");
    auto *edit = child<QLineEdit>(&picker, "Edit3");
    auto names = [list] {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            n << list->topLevelItem(i)->text(1);
        return n;
    };
    // The picker lists two staff members and starts with the first row current and the focus in
    // the search box.
    QCOMPARE(names(), (QStringList{"张业务", "李仓管"}));
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(picker.focusWidget(), edit);

    // The search also matches department names.
    edit->setText(QStringLiteral("仓储"));   // a department name
    child<QAbstractButton>(&picker, "SpeedButton3")->click();
    QVERIFY(rowsIn());
    QCOMPARE(names(), QStringList{"李仓管"});
    // A keyword with an apostrophe finds nobody. Focus stays in the search box with the cursor at
    // the end of the text.
    edit->setText(QStringLiteral("张'"));
    child<QAbstractButton>(&picker, "SpeedButton3")->click();
    QVERIFY(rowsIn());
    QCOMPARE(names(), QStringList());
    QCOMPARE(picker.focusWidget(), edit);
    QCOMPARE(edit->cursorPosition(), edit->text().size());

    auto *tree = child<QTreeWidget>(&picker, "TreeView1");
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("全部"));
    QTreeWidgetItem *sales = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QStringLiteral("业务部"))
            sales = root->child(i);
    QVERIFY(sales);
    tree->setCurrentItem(sales);
    // Clicking a department shows only its staff. Clicking the root then reloads everyone.
    emit tree->itemClicked(sales, 0);   // drops the keyword
    QVERIFY(rowsIn());
    QCOMPARE(names(), QStringList{"张业务"});
    tree->setCurrentItem(root);
    emit tree->itemClicked(root, 0);
    QVERIFY(rowsIn());

    QHeaderView *header = list->header();
    // Sorting happens at once, with no load to wait for.
    emit header->sectionClicked(0);
    QCOMPARE(names(), (QStringList{"李仓管", "张业务"}));   // first click: numbers descending
    emit header->sectionClicked(0);
    QCOMPARE(names(), (QStringList{"张业务", "李仓管"}));

    // After the ascending sort the second row is the staff member whose id is "3".
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QCOMPARE(picker.PickedStaffIds(), QStringList{"3"});
    child<QAbstractButton>(&picker, "ToolButton4")->click();
    // ToolButton4 closes the picker without a pick.
    QVERIFY(!picker.Picked());
}

void TestLookupsDialog::staffPickerTellsOnlyTheRefusedList_data()
{
    // A non-empty answer is given to every request. An empty one points the picker at a closed
    // port instead.
    QTest::addColumn<QByteArray>("answer");   // empty: nothing listens
    QTest::addColumn<QStringList>("told");
    QTest::newRow("both reads refused") << QByteArray(R"({"result":[{"msg":"操作被阻止！\r\n原因：您没有此项权限！"}]})")
                                        << QStringList{NoRight};
    QTest::newRow("no server") << QByteArray() << QStringList{TransportFaultText(TransportFault::Refused)};
}

// Only the staff read's failure is told (its refusal, or why it could not be read); the tree
// keeps "全部" alone and the list stays empty.
void TestLookupsDialog::staffPickerTellsOnlyTheRefusedList()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, told);
    CaptureServer server;
    if (!answer.isEmpty())
        server.answerAll(answer);
    const quint16 port = answer.isEmpty() ? CaptureServer::closedPort() : server.port();
    const QString demoUrl = BaseUrl;
    // The guard restores the demo URL even when a check fails partway through.
    const auto restore = qScopeGuard([&] { BaseUrl = demoUrl; });
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(port);
    // The OK answer is registered only when a message is expected.
    if (!told.isEmpty())
        driver_->answerMessage(QStringLiteral("确定"), &seen_);
    TFrm_Clt_StaffSelect1 picker;
    QSignalSpy treeLoaded(&picker, &TFrm_Clt_StaffSelect1::TreeLoaded);
    QSignalSpy rowsLoaded(&picker, &TFrm_Clt_StaffSelect1::RowsLoaded);
    picker.show();
    // RowsLoaded is emitted even when the read failed.
    QVERIFY(rowsLoaded.wait(10000));
    QCOMPARE(treeLoaded.size(), 1);
    QCOMPARE(seen_, told);
    QCOMPARE(child<QTreeWidget>(&picker, "ListView1")->topLevelItemCount(), 0);
    QCOMPARE(child<QTreeWidget>(&picker, "TreeView1")->topLevelItem(0)->childCount(), 0);
    // The picker is enabled again after the failure.
    QVERIFY(picker.isEnabled());
}

// While the server does not answer the picker waits disabled and the UI thread goes on; closed
// meanwhile, the answers that come later find no window to fill.
void TestLookupsDialog::staffPickerWaitsOffTheUiThread()
{
    auto picker = std::make_unique<TFrm_Clt_StaffSelect1>();
    QPointer<TFrm_Clt_StaffSelect1> watched(picker.get());
    QSignalSpy rowsLoaded(picker.get(), &TFrm_Clt_StaffSelect1::RowsLoaded);
    // Paused so the picker's reads hang.
    server_.pause();
    picker->show();
    QTimer tick;
    tick.setSingleShot(true);
    QSignalSpy ticked(&tick, &QTimer::timeout);
    // A zero-time timer that fires shows the event loop kept running while the reads waited.
    tick.start(0);
    const bool uiRan = ticked.wait(5000);
    // The picker's state is sampled before it is destroyed.
    const bool disabled = !picker->isEnabled();
    const int rows = child<QTreeWidget>(picker.get(), "ListView1")->topLevelItemCount();
    const int departments = child<QTreeWidget>(picker.get(), "TreeView1")->topLevelItem(0)->childCount();
    // Destroys the window while its reads are still waiting.
    picker.reset();
    // Resumed, and the workers drained, before any check, so a failing check cannot return early
    // and leave the server paused.
    server_.resume();
    QVERIFY(WaitForWorkers(std::chrono::seconds(10)));
    QVERIFY(uiRan);
    QVERIFY(disabled);
    QCOMPARE(rows, 0);
    QCOMPARE(departments, 0);
    // The QPointer is null, confirming the picker was deleted, and the late answers emitted no
    // RowsLoaded.
    QVERIFY(!watched);
    QCOMPARE(rowsLoaded.size(), 0);
}

QTEST_MAIN(TestLookupsDialog)
#include "tst_lookups_dialog.moc"
