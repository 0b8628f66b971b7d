/*
 * Runs the login dialog. The user picks an account set and an operator from two popup grid pickers
 * and types a password. XT_LoginUser is then posted on a worker thread, and on success the global
 * login state and the remembered login are written. Each picker fills its own table from
 * AA_GetLoginData on a worker. Results come back through Synchronize, which is handed a QPointer
 * to the dialog. LoginMode, set by the opener, changes the flow. Mode 1 shows the server-settings
 * button and the remembered login. Mode 2 keeps the current account. Mode 3 locks everything but
 * the password and never rewrites the remembered login. Cancelling in modes 3 and 4 quits the
 * client.
 */
#include "Clt_LoginUser.h"

#include "About.h"
#include "Clt_ConCfg.h"
#include "DataSetStream.h"
#include "EnterChain.h"
#include "GridStyles.h"
#include "GridView.h"
#include "LoginState.h"
#include "MainLogic.h"
#include "MemTable.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "RememberedLogin.h"
#include "Requests.h"
#include "Services.h"
#include "TextHelpers.h"
#include "ActivityIndicator.h"
#include "WaitLoading1.h"
#include "Worker.h"
#include "ui_Clt_LoginUser.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

// Read at each non-spontaneous show and at each login post, so the opener sets it before showing
// the dialog.
int LoginMode = 1;

namespace {

const QString LoginWaitText = QStringLiteral("正在登陆系统，请稍候......");
const QString LoginFailedText = QStringLiteral("登陆错误！");
const QString ChooseAccountFirstText = QStringLiteral("请先选择账套！");

// All seven fields are required. If any is missing, or the numbers are not read by ReplyDecimal,
// the whole result is nullopt instead of a partial set.
std::optional<OperatorValues> readOperatorValues(const JsonFields &reply)
{
    const std::optional<QString> rightName = reply.text(u"rightname");
    const std::optional<QString> rightDetail = reply.text(u"rightdetail");
    const std::optional<int> leaveMin = ReplyDecimal(reply.text(u"leavemin"));
    const std::optional<int> departmentId = ReplyDecimal(reply.text(u"departmentid"));
    const std::optional<QString> departmentName = reply.text(u"departmentname");
    const std::optional<int> printWayId = ReplyDecimal(reply.text(u"printwayid"));
    const std::optional<QString> printWayName = reply.text(u"printwayname");
    if (!rightName || !rightDetail || !leaveMin || !departmentId || !departmentName || !printWayId || !printWayName)
        return std::nullopt;
    return OperatorValues{*rightName, *rightDetail, *leaveMin, *departmentId, *departmentName, *printWayId, *printWayName};
}

GridColumn textColumn(const QString &field, const QString &caption, int width)
{
    GridColumn column;
    column.field = field;
    column.caption = caption;
    column.width = width;
    column.kind = ColumnKind::Text;
    return column;
}

// The field names must match the columns of the table AA_GetLoginData returns. Account sets get
// one wide column; operators get four.
QList<GridColumn> pickerColumns(PickerKind kind)
{
    if (kind == PickerKind::AccountSets)
        return {textColumn(QStringLiteral("accountname"), QStringLiteral("账套名称"), 500)};
    return {textColumn(QStringLiteral("tablecode"), QStringLiteral("员工编号"), 100),
            textColumn(QStringLiteral("name"), QStringLiteral("员工姓名"), 100),
            textColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 100),
            textColumn(QStringLiteral("by_department"), QStringLiteral("业务部门"), 100)};
}

// A key that is empty or not a number gives 0, which the rest of the dialog treats as "nothing
// picked" (accountChosen tests > 0).
int idOf(const PopupEdit *box)
{
    return box->key().toInt();
}

QToolButton *pickerButton(QWidget *panel, const char *name, const QString &text, const QString &hint = QString())
{
    auto *button = new QToolButton(panel);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

QString serverNewerText()
{
    return QStringLiteral("服务器版本高于客户端版本，请重新启动客户端进行在线升级！");
}

} // namespace

// Empty text gives " 1=1", so the condition is always a valid SQL expression. The text is quoted
// before it is embedded. For example, account sets with "ab" give " a.accountname like '%ab%'",
// while operators match the code, the name, the mnemonic or the department name b.name.
QString LoginSearchPart(PickerKind kind, const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral(" 1=1");
    const QString x = QuoteSqlText(text);
    if (kind == PickerKind::AccountSets)
        return QStringLiteral(" a.accountname like '%") + x + QStringLiteral("%'");
    return QStringLiteral(" (a.tablecode like '%") + x + QStringLiteral("%' or ") + QStringLiteral(" (a.name like '%") + x
        + QStringLiteral("%' or a.namecode like '%") + x + QStringLiteral("%') or") + QStringLiteral(" b.name like '%") + x
        + QStringLiteral("%')");
}

// LoginSearchPart never returns an empty string, so pickers always get the joined form. For
// example, " 1=1" for account sets becomes "a.useflag=0 and  1=1".
QString LoginDataCondition(PickerKind kind, const QString &searchPart)
{
    const QString base = kind == PickerKind::AccountSets ? QStringLiteral("a.useflag=0") : QStringLiteral("a.loginflag_p=1");
    return searchPart.isEmpty() ? base : base + QStringLiteral(" and ") + searchPart;
}

JsonObject GetLoginDataBody(int accountId, int opId, PickerKind kind, const QString &searchPart)
{
    JsonObject body;
    body.add("loginflag", "0")
        .add("accountid", accountId)
        .add("opid", opId)
        .add("loadflag", int(kind))
        .add("condition", LoginDataCondition(kind, searchPart));
    return body;
}

// On success this returns the server's msg; finishLoad accepts only "ok" as success and shows any
// other text. The table is closed first, so a failed or throwing request leaves it closed rather
// than holding the previous rows. Every exception is caught and turned into the kind's failure
// text.
QString PostGetLoginData(MemTable &target, HttpClient &client, int accountId, int opId, PickerKind kind,
                         const QString &searchPart)
{
    const QString failed = kind == PickerKind::Operators ? QStringLiteral("登陆账套失败！") : QStringLiteral("加载账套失败！");
    try {
        target.close();
        const std::optional<JsonFields> reply =
            PostJson(client, QStringLiteral("AA_GetLoginData/"), GetLoginDataBody(accountId, opId, kind, searchPart));
        const std::optional<QByteArrayView> content = reply ? reply->jsonText(u"datacontent") : std::nullopt;
        const std::optional<QString> msg = reply ? reply->text(u"msg") : std::nullopt;
        if (!content || !msg)
            return failed;
        LoadDataContent(*content, target);
        return *msg;
    } catch (...) {
        target.close();
        return failed;
    }
}

// Mode 4 is sent as login status 1. Only mode 2 sends the current OpId as oldopid. For example,
// mode 2 with OpId 7 and picked operator 9 sends oldopid 7 and newopid 9, while the other modes
// send 9 for both.
JsonObject LoginUserBody(int mode, int accountId, int pickedOpId, const QString &password)
{
    JsonObject body;
    body.add("loginflag", "0")
        .add("accountid", accountId)
        .add("loginguid", LoginGuid)
        .add("loginstatus", mode == 4 ? 1 : mode)
        .add("oldopid", mode == 2 ? OpId : pickedOpId)
        .add("newopid", pickedOpId)
        .add("pwd", password)
        .add("loginclt", ClientIp)
        .add("loginmachine", ClientMachine);
    return body;
}

// The message defaults to the failure text and is replaced by any non-empty server msg. A missing
// myresult, or one of 2 or more, fails. A result of 0 or less, or a change of operator, also needs
// all operator values. For example, myresult 1 for the same operator with no values still logs in,
// and the globals keep their old values. On success the message is msg itself, so an empty msg
// shows no tip.
LoginOutcome ReadLoginReply(const std::optional<JsonFields> &reply, bool sameOperator)
{
    LoginOutcome outcome;
    outcome.message = LoginFailedText;
    if (!reply)
        return outcome;
    const QString msg = reply->text(u"msg").value_or(QString());
    if (!msg.isEmpty())
        outcome.message = msg;
    const std::optional<int> result = ReplyDecimal(reply->text(u"myresult"));
    if (!result || *result >= 2)
        return outcome;
    outcome.values = readOperatorValues(*reply);
    const bool valuesNeeded = *result <= 0 || !sameOperator;
    if (valuesNeeded && !outcome.values)
        return outcome;
    outcome.loggedIn = true;
    outcome.message = msg;
    return outcome;
}

// Called only when the reply carried all seven values; otherwise the previous globals stay.
void ApplyOperatorValues(const OperatorValues &values)
{
    RightName = values.rightName;
    RightDetail = values.rightDetail;
    LeaveMin = values.leaveMin;
    DepartmentId = values.departmentId;
    DepartmentName = values.departmentName;
    PrintWayId = values.printWayId;
    PrintWayName = values.printWayName;
}

TFrm_Clt_LoginUser::TFrm_Clt_LoginUser(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::Frm_Clt_LoginUser>())
{
    // The window is borderless and its size is fixed.
    ui->setupUi(this);
    setFixedSize(680, 518);
    LoggedIn = false;
    // LoginWindowFrame and EnterChain are created here and not kept in a member. Enter moves from
    // account to operator to password, and then starts the login.
    new LoginWindowFrame(this, {ui->Image1, ui->GridPanel1, ui->Image2, ui->Label4, ui->Label1, ui->Label2},
                         ui->LB_CopyRight_S, ui->LB_OfficialURL);
    setupPicker(accountPicker, PickerKind::AccountSets, ui->Box_LoginAct);
    setupPicker(operatorPicker, PickerKind::Operators, ui->Box_LoginUser);
    new EnterChain({ui->Box_LoginAct, ui->Box_LoginUser, ui->MaskEdit1}, [this] { BitBtn1Click(); });
    // Lets eventFilter show the version text as a tip when the label is clicked.
    ui->LB_Ver->installEventFilter(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::BitBtn2Click);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_LoginUser::SpeedButton1Click);
}

TFrm_Clt_LoginUser::~TFrm_Clt_LoginUser() = default;

// Each picker owns its table through a shared pointer, so a worker still filling it keeps it
// alive. The handlers capture the kind, not the Picker reference, and look the picker up through
// pickerOf each time.
void TFrm_Clt_LoginUser::setupPicker(Picker &picker, PickerKind kind, PopupEdit *box)
{
    picker.kind = kind;
    picker.box = box;
    picker.table = std::make_shared<MemTable>();
    picker.panel = new GridPicker;
    picker.panel->setObjectName(kind == PickerKind::AccountSets ? QStringLiteral("PL_LoginAct") : QStringLiteral("PL_LoginUser"));

    GridView *grid = picker.panel->grid();
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setTable(picker.table.get());
    grid->setColumns(pickerColumns(kind));
    grid->setHeaderVisible(false);
    grid->setAutoFitColumns(true);
    grid->setIndicatorWidth(35);
    grid->setStyles(sharedGridStyles());
    grid->setToolTip(QStringLiteral("双击选择数据......"));

    QLineEdit *search = picker.panel->searchEdit();
    search->setObjectName(QStringLiteral("Edit1"));
    search->setToolTip(QStringLiteral("按回车(Enter)查询，按Ctrl+回车(Enter)选择数据......"));
    search->setPlaceholderText(QStringLiteral("请输入查询内容"));
    search->installEventFilter(this);

    QToolButton *refresh = pickerButton(picker.panel, "SpBtRefresh", QStringLiteral("刷新"));
    QToolButton *close = pickerButton(picker.panel, "SpBtClose", QStringLiteral("退出"));
    QToolButton *find = pickerButton(picker.panel, "SpBtSearch", QStringLiteral("查询"));
    QToolButton *clear = pickerButton(picker.panel, "SpBtClear", QStringLiteral("清空数据"), QStringLiteral("清空已选数据"));
    picker.panel->topBar()->insertWidget(0, refresh);
    picker.panel->topBar()->insertWidget(1, close);
    picker.panel->searchBar()->addWidget(find);
    picker.panel->searchBar()->addWidget(clear);
    box->setPopupWidget(picker.panel);
    box->setPopupSize(QSize(520, 300));

    // While a load runs, a search is ignored entirely. This keeps searchPart equal to the
    // condition of the rows being loaded; loadPicker alone would only skip the request.
    auto search_ = [this, kind](const QString &text) {
        Picker &p = pickerOf(kind);
        if (p.loading)
            return;
        p.searchPart = LoginSearchPart(kind, text);
        loadPicker(p);
    };
    connect(box, &PopupEdit::popupRequested, this, [this, kind] { openPicker(pickerOf(kind)); });
    connect(picker.panel, &GridPicker::searchRequested, this, search_);
    connect(find, &QToolButton::clicked, this, [search_, search] { search_(search->text()); });
    connect(picker.panel, &GridPicker::rowPicked, this, [this, kind](int row) { PickLoginRow(pickerOf(kind), row); });
    connect(refresh, &QToolButton::clicked, this, [this, kind] { refreshPicker(pickerOf(kind)); });
    connect(close, &QToolButton::clicked, box, &PopupEdit::hidePopup);
    // Clearing always empties the operator, and empties the account only for the account picker.
    connect(clear, &QToolButton::clicked, this, [this, kind] {
        clearPicked(pickerOf(kind));
        pickerOf(kind).box->hidePopup();
    });
}

TFrm_Clt_LoginUser::Picker &TFrm_Clt_LoginUser::pickerOf(PickerKind kind)
{
    return kind == PickerKind::AccountSets ? accountPicker : operatorPicker;
}

bool TFrm_Clt_LoginUser::accountChosen() const
{
    return idOf(ui->Box_LoginAct) > 0;
}

void TFrm_Clt_LoginUser::openPicker(Picker &picker)
{
    // The operator query is filtered by account id, so it cannot run before an account is picked.
    if (picker.kind == PickerKind::Operators && !accountChosen()) {
        ui->Box_LoginAct->setFocus();
        ShowTip(ChooseAccountFirstText, this);
        return;
    }
    // Each opening starts unfiltered and clears the search text. The popup is shown before
    // loading, so the activity indicator is visible while rows arrive.
    picker.searchPart = LoginSearchPart(picker.kind, QString());
    picker.panel->searchEdit()->clear();
    picker.box->showPopup();
    loadPicker(picker);
}

// Reloads with the current searchPart, keeping the last search.
void TFrm_Clt_LoginUser::refreshPicker(Picker &picker)
{
    if (picker.kind == PickerKind::Operators && !accountChosen()) {
        ShowTip(ChooseAccountFirstText, this);
        return;
    }
    loadPicker(picker);
}

void TFrm_Clt_LoginUser::loadPicker(Picker &picker)
{
    // The loading flag blocks overlapping loads of the same picker. beginUpdate, the activity
    // indicator and the read-only search field are all undone in finishLoad.
    if (picker.loading)
        return;
    picker.loading = true;
    picker.panel->grid()->beginUpdate();
    picker.panel->activity()->setActive(true);
    picker.panel->searchEdit()->setReadOnly(true);

    QPointer<TFrm_Clt_LoginUser> form(this);
    // The client, ids and search condition are copied into the worker, so edits made on the UI
    // thread meanwhile do not affect this request.
    StartWorker([form, table = picker.table, client = NHP_Pop, kind = picker.kind, accountId = idOf(ui->Box_LoginAct),
                 opId = idOf(ui->Box_LoginUser), searchPart = picker.searchPart]() mutable {
        const QString result = PostGetLoginData(*table, client, accountId, opId, kind, searchPart);
        Synchronize(form, [&](TFrm_Clt_LoginUser *f) { f->finishLoad(kind, result); });
    });
}

void TFrm_Clt_LoginUser::finishLoad(PickerKind kind, const QString &result)
{
    Picker &picker = pickerOf(kind);
    picker.loading = false;
    picker.panel->grid()->endUpdate();
    picker.panel->activity()->setActive(false);
    picker.panel->searchEdit()->setReadOnly(false);
    if (result != QLatin1String("ok"))
        ShowTip(result, this);
}

// A closed or empty table clears the picks. Picking an account also clears the operator, since
// operators are loaded for one account. A negative row only hides the popup.
void TFrm_Clt_LoginUser::PickLoginRow(Picker &picker, int tableRow)
{
    const MemTable &table = *picker.table;
    if (!table.isOpen() || table.isEmpty()) {
        clearPicked(picker);
    } else if (tableRow >= 0 && picker.kind == PickerKind::Operators) {
        ui->Box_LoginUser->setValue(table.value(tableRow, u"staffid"), table.value(tableRow, u"name").toString());
    } else if (tableRow >= 0) {
        ui->Box_LoginAct->setValue(table.value(tableRow, u"sysinfoid"), table.value(tableRow, u"accountname").toString());
        ui->Box_LoginUser->clearValue();
    }
    picker.box->hidePopup();
}

void TFrm_Clt_LoginUser::clearPicked(Picker &picker)
{
    ui->Box_LoginUser->clearValue();
    if (picker.kind == PickerKind::AccountSets)
        ui->Box_LoginAct->clearValue();
}

void TFrm_Clt_LoginUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring the window, are skipped, so the fields are not reset
    // while the user is typing.
    if (event->spontaneous())
        return;
    ui->SpeedButton1->setVisible(LoginMode == 1);
    ui->LB_Ver->setText(ClientVersionText());
    // In the lock mode only the password can be entered: the current account and operator are
    // filled in and locked, and remembering is disabled.
    if (LoginMode == 3) {
        setWindowTitle(QStringLiteral("离开锁定"));
        ui->Image2->setText(windowTitle());   // the borderless window shows its caption here
        ui->Box_LoginAct->setValue(AccountId, AccountName);
        ui->Box_LoginUser->setValue(OpId, OpName);
        ui->Box_LoginAct->setEnabled(false);
        ui->Box_LoginUser->setEnabled(false);
        ui->MaskEdit1->clear();
        ui->CheckBox1->setEnabled(false);
        ui->MaskEdit1->setFocus();
        return;
    }
    fillFromRememberedLogin();
}

void TFrm_Clt_LoginUser::fillFromRememberedLogin()
{
    ui->Box_LoginAct->clearValue();
    ui->Box_LoginUser->clearValue();
    ui->MaskEdit1->clear();
    const RememberedLoginRead remembered = readRememberedLogin(ExeDir + QStringLiteral("/config.ini"));
    const RememberedLogin &login = remembered.login;
    // Mode 2 keeps the current account and asks for a new operator. Mode 1 fills the remembered
    // account when its id is above 0. A remembered operator id of 1 or more also fills the
    // password, ticks remembering and focuses the login button.
    if (LoginMode == 2) {
        ui->Box_LoginAct->setValue(AccountId, AccountName);
        ui->Box_LoginUser->setFocus();
    } else if (LoginMode == 1 && login.dbid > 0) {
        ui->Box_LoginAct->setValue(login.dbid, login.dbname);
        if (login.myid >= 1) {
            ui->Box_LoginUser->setValue(login.myid, login.myname);
            ui->MaskEdit1->setText(login.mypwd);
            ui->CheckBox1->setChecked(true);
            ui->BitBtn1->setFocus();
        } else {
            ui->Box_LoginUser->setFocus();
        }
    } else {
        ui->Box_LoginAct->setFocus();
    }
    // The read warning is shown after the fields are set, so whatever could be read is still
    // filled in.
    if (!remembered.warning.isEmpty())
        ShowTip(QStringLiteral("读取登陆信息失败：") + remembered.warning, this);
}

void TFrm_Clt_LoginUser::done(int result)
{
    // Cleared on every way the dialog ends, because all of them pass through done.
    LoginFormTopLevel = false;
    QDialog::done(result);
}

void TFrm_Clt_LoginUser::reject()
{
    // Closing the window goes through the same confirmation as the cancel button. BitBtn2Click
    // calls done directly, so this does not recurse.
    BitBtn2Click();
}

void TFrm_Clt_LoginUser::keyPressEvent(QKeyEvent *event)
{
    // No shortcut closes the dialog: the idle lock must not give way to Esc.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrm_Clt_LoginUser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == accountPicker.panel->searchEdit() || watched == operatorPicker.panel->searchEdit())) {
        // A double-click in either picker's search field clears it and the click goes no further.
        static_cast<QLineEdit *>(watched)->clear();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease && watched == ui->LB_Ver) {
        ShowTip(ui->LB_Ver->text(), this);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_Clt_LoginUser::BitBtn1Click()
{
    // Tests the shown texts, not the ids; PostLoginUser sends the ids.
    if (ui->Box_LoginAct->text().isEmpty()) {
        ShowTip(QStringLiteral("账套不能为空，请重新选择！"), this);
        return;
    }
    if (ui->Box_LoginUser->text().isEmpty()) {
        ShowTip(QStringLiteral("操作员不能为空，请重新选择！"), this);
        return;
    }
    PostLoginUser();
}

void TFrm_Clt_LoginUser::BitBtn2Click()
{
    const QString question = LoginMode == 2 ? QStringLiteral("是否确定取消更换操作员？") : QStringLiteral("是否确定退出系统？");
    if (!AskQuestion(question, this))
        return;
    done(QDialog::Rejected);
    // Runs after the dialog has ended. In the lock and mode 4 there is nothing to go back to, so
    // the client quits when a quit handler is set.
    if ((LoginMode == 3 || LoginMode == 4) && Services().shell.QuitClient)
        Services().shell.QuitClient();
}

void TFrm_Clt_LoginUser::SpeedButton1Click()
{
    BeforeMainForm = true;
    // Reset so that afterwards SrvConnected shows whether the settings dialog passed a new test.
    SrvConnected = false;
    const int build = SrvBuild, sysDbVer = SrvSysDbVer, actDbVer = SrvActDbVer;
    {
        // Must be set before the dialog is built, because the mode is read by that next dialog.
        ConCfgMode = 2;
        TFrm_Clt_ConCfg dialog(this);
        // It covers this dialog exactly instead of hiding it: a hidden modal dialog has ended.
        dialog.move(pos());
        dialog.exec();
    }
    const bool changed = SrvConnected;
    // Forced back to true either way: either the old server remains, or a new one has just been
    // tested.
    SrvConnected = true;
    if (!changed) {
        // The previous server stays: so do its versions.
        SrvBuild = build;
        SrvSysDbVer = sysDbVer;
        SrvActDbVer = actDbVer;
        return;
    }
    ui->LB_Ver->setText(ClientVersionText());
    // Nobody logs in to a server of another build: start-up compares again at the next start.
    switch (CompareBuilds(ClientBuild, SrvBuild)) {
    case BuildOrder::Equal:
        return;
    case BuildOrder::ClientNewer:
        ShowTip(ClientNewerText(), this);
        break;
    case BuildOrder::ServerNewer:
        ShowTip(serverNewerText(), this);
        break;
    }
    // The login dialog closes rejected only when the builds differ.
    done(QDialog::Rejected);
}

void TFrm_Clt_LoginUser::PostLoginUser()
{
    const int accountId = idOf(ui->Box_LoginAct);
    const int opId = idOf(ui->Box_LoginUser);
    // The body is built on the UI thread from the fields as they are now; the worker gets its own
    // copy.
    const JsonObject body = LoginUserBody(LoginMode, accountId, opId, ui->MaskEdit1->text());
    // True in the lock mode, where the boxes are filled from AccountId and OpId. This lets
    // ReadLoginReply accept a result of 1 without operator values.
    const bool sameOperator = accountId == AccountId && opId == OpId;
    QPointer<TFrm_Clt_LoginUser> form(this);
    StartWorker([form, body, sameOperator, client = NHP_User]() mutable {
        // If the dialog is already gone, nothing is posted.
        if (!Synchronize(form, [](TFrm_Clt_LoginUser *f) { ShowStartupWait(f, true, LoginWaitText); }))
            return;
        const LoginOutcome outcome = ReadLoginReply(PostJson(client, QStringLiteral("XT_LoginUser/"), body), sameOperator);
        Synchronize(form, [](TFrm_Clt_LoginUser *f) { ShowStartupWait(f, false, QString()); });
        Synchronize(form, [&](TFrm_Clt_LoginUser *f) { f->finishLogin(outcome); });
    });
}

void TFrm_Clt_LoginUser::finishLogin(const LoginOutcome &outcome)
{
    if (!outcome.loggedIn) {
        ShowTip(outcome.message, this);
        // What is typed next is the password again, not a key for the button that sent it.
        ui->MaskEdit1->setFocus();
        ui->MaskEdit1->selectAll();
        return;
    }
    if (!outcome.message.isEmpty())
        ShowTip(outcome.message, this);
    if (outcome.values)
        ApplyOperatorValues(*outcome.values);
    // The globals are taken from the boxes only after a successful login, so a failed attempt
    // leaves the logged-in account and operator unchanged.
    AccountName = ui->Box_LoginAct->text();
    AccountId = idOf(ui->Box_LoginAct);
    OpName = ui->Box_LoginUser->text();
    OpId = idOf(ui->Box_LoginUser);
    LoggedIn = true;
    // The lock mode does not rewrite the remembered login.
    if (LoginMode != 3)
        rememberLogin();
    done(QDialog::Accepted);
}

void TFrm_Clt_LoginUser::rememberLogin()
{
    RememberedLogin login;
    // When remembering is off, a default-constructed RememberedLogin is written in place of the
    // stored one.
    if (ui->CheckBox1->isChecked())
        login = {AccountId, AccountName, OpId, OpName, ui->MaskEdit1->text()};
    const QString error = writeRememberedLogin(ExeDir + QStringLiteral("/config.ini"), login);
    if (!error.isEmpty())
        ShowTip(QStringLiteral("保存登陆信息失败：") + error, this);
}
