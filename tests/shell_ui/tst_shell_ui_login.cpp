// The login dialog: against a real appserver --demo, and its wire form against a capturing server.
#include "CaptureServer.h"
#include "ClientFolder.h"
#include "Clt_ConCfg.h"
#include "Clt_LoginUser.h"
#include "DemoServer.h"
#include "GridView.h"
#include "IniFile.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "Services.h"
#include "PopupEdit.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// A fixed login GUID used by every test, so login bodies and the LoginGuid request header can be
// compared byte for byte.
const QString Guid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Finds the dialog's account-set picker box by object name; the operator box is found the same way
// under "Box_LoginUser".
PopupEdit *accountBox(QWidget *dialog) { return child<PopupEdit>(dialog, "Box_LoginAct"); }
PopupEdit *operatorBox(QWidget *dialog) { return child<PopupEdit>(dialog, "Box_LoginUser"); }
// Relies on each picker box's popup widget being a GridPicker, which gives the tests its search
// edit and its grid.
GridPicker *pickerOf(PopupEdit *box) { return static_cast<GridPicker *>(box->popupWidget()); }

void pointAt(quint16 port)
{
    // Every request URL is BaseUrl plus a method name and a slash, so repointing it sends the
    // dialog to another server; for example, loginWireForm expects the target
    // "/ROVAro/5.1/TServerMethods1/XT_LoginUser/".
    BaseUrl = QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(port);
}

// Puts the shared globals back to a logged-out state, so each test starts with no account set, no
// operator and no operator values.
void resetLoginState()
{
    InitStartValues();
    InitGlobalTexts();
    AccountId = 0;
    AccountName.clear();
    OpId = 0;
    OpName.clear();
    // An empty set of operator values clears the rights, which is why a failed login in
    // loginWithPassword still finds RightName empty.
    ApplyOperatorValues({});
    LoginGuid = Guid;
    // The client address and machine string are fixed because they are copied verbatim into every
    // login body that the tests compare.
    ClientIp = QStringLiteral("192.168.1.9[203.0.113.7]:6051");
    ClientMachine = QStringLiteral("PC@host@00-1A-2B-3C-4D-5E@Linux@1.0.0.0000(Build2022031401)");
    // Drops any quit handler, such as the one in cancelQuestions that captures a local flag, so a
    // later test never calls it.
    Services().shell.QuitClient.set(nullptr);
}

// Sets each box's key and text directly, skipping the pickers, so the login request is sent with
// exactly these ids and names.
void fillLogin(QWidget *dialog, int accountId, const QString &account, int opId, const QString &op, const QString &pwd)
{
    accountBox(dialog)->setValue(accountId, account);
    operatorBox(dialog)->setValue(opId, op);
    child<QLineEdit>(dialog, "MaskEdit1")->setText(pwd);
}

void clickLogin(QWidget *dialog)
{
    // BitBtn1 is the login button; BitBtn2 is the cancel button, as cancelQuestions shows.
    child<QPushButton>(dialog, "BitBtn1")->click();
}

QByteArray loginReply(const QByteArray &myresult, bool withValues, const QByteArray &msg = "")
{
    QByteArray members = R"("myresult":")" + myresult + R"(","msg":")" + msg + "\"";
    if (withValues)
        members += R"(,"rightname":"\u666E\u901A\u6743\u9650","rightdetail":"0101602,0101702","leavemin":"5",)"
                   R"("departmentid":"3","departmentname":"\u4ED3\u50A8\u90E8","printwayid":"1","printwayname":"A4")";
    return "{\"result\":[{" + members + "}]}";
}

// A logged-in administrator whose rights must not survive a change of operator.
void loginAsAdministratorState()
{
    AccountId = 1;
    AccountName = QStringLiteral("演示账套");
    OpId = 1;
    OpName = QStringLiteral("管理员");
    ApplyOperatorValues({QStringLiteral("管理员权限"), QString(), 30, 1, QStringLiteral("总经办"), 1, QStringLiteral("A4")});
}

} // namespace

// Runs the login dialog against a demo server that is started once for the whole suite. Each test
// also gets a fresh client folder, where the dialog keeps its ini file.
class TestShellUiLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void searchParts_data();
    void searchParts();
    void loginBodies_data();
    void loginBodies();
    void loginReplies_data();
    void loginReplies();

    void loginWireForm();
    void pickerWireForm();

    void loginWithPassword_data();
    void loginWithPassword();
    void refusedPasswordKeepsTheKeyboard_data();
    void refusedPasswordKeepsTheKeyboard();
    void reloginAsAnotherOperatorTakesItsRights();
    void resultOneForAnotherOperatorKeepsNoOldRights();
    void pickersLoadAndPick();
    void operatorPickerNeedsAccountSet();
    void rememberedLogin();
    void lockModeAsksOnlyThePassword();
    void cancelQuestions_data();
    void cancelQuestions();
    void serverChangeToAnotherBuildEndsTheLogin();
    void serverChangeCancelledKeepsTheServer();

private:
    // Started once in initTestCase and shared by every test; each test points BaseUrl back at it
    // in init.
    DemoServer server;
    // Replaced in every init, so the previous folder and its ini file are released before the next
    // test. rememberedLogin and lockModeAsksOnlyThePassword both rely on this.
    std::unique_ptr<ClientFolder> folder;
};

void TestShellUiLogin::initTestCase()
{
    // A failure here stops the whole suite and reports the server's own error text.
    QVERIFY2(server.start(), qPrintable(server.error()));
}

void TestShellUiLogin::init()
{
    // The folder is created before the globals are reset. pointAt runs last, so each test begins
    // pointed at the demo server unless it repoints to a capture server itself.
    folder = std::make_unique<ClientFolder>();
    QVERIFY(folder->isReady());
    resetLoginState();
    pointAt(server.port());
}

void TestShellUiLogin::searchParts_data()
{
    // kind is cast to PickerKind: 0 for account sets, 1 for operators. Each kind has a fixed
    // filter ahead of the search part, and empty text gives "1=1". An apostrophe is doubled inside
    // the like pattern, so O'K becomes '%O''K%'.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("condition");
    QTest::newRow("accounts, no text") << 0 << QString() << QStringLiteral("a.useflag=0 and  1=1");
    QTest::newRow("operators, no text") << 1 << QString() << QStringLiteral("a.loginflag_p=1 and  1=1");
    QTest::newRow("accounts, apostrophe") << 0 << QStringLiteral("O'K")
                                          << QStringLiteral("a.useflag=0 and  a.accountname like '%O''K%'");
    QTest::newRow("operators, apostrophe")
        << 1 << QStringLiteral("李'")
        << QStringLiteral("a.loginflag_p=1 and  (a.tablecode like '%李''%' or  (a.name like '%李''%' or "
                          "a.namecode like '%李''%') or b.name like '%李''%')");
}

void TestShellUiLogin::searchParts()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, condition);
    // LoginSearchPart turns the typed text into the search clause, and LoginDataCondition prefixes
    // it with the filter for that kind.
    QCOMPARE(LoginDataCondition(PickerKind(kind), LoginSearchPart(PickerKind(kind), text)), condition);
}

void TestShellUiLogin::loginBodies_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("oldOpId");
    // In start-up mode the status is "1" and oldopid repeats the new operator 3. Only a change of
    // operator (mode 2) sends the current OpId 7 as oldopid. Mode 4 also sends status "1".
    QTest::newRow("start-up") << 1 << QByteArray("1") << QByteArray("3");
    QTest::newRow("change of operator names the replaced one") << 2 << QByteArray("2") << QByteArray("7");
    QTest::newRow("idle lock") << 3 << QByteArray("3") << QByteArray("3");
    QTest::newRow("change of account set logs in as 1") << 4 << QByteArray("1") << QByteArray("3");
}

void TestShellUiLogin::loginBodies()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, oldOpId);
    // OpId is set to 7, which differs from the new operator 3, so each row shows which id ends up
    // in oldopid.
    OpId = 7;
    const QByteArray expected = R"({"loginflag":"0","accountid":"1","loginguid":")" + Guid.toLatin1()
        + R"(","loginstatus":")" + status + R"(","oldopid":")" + oldOpId
        + R"(","newopid":"3","pwd":"x","loginclt":"192.168.1.9[203.0.113.7]:6051",)"
          "\"loginmachine\":\"PC@host@00-1A-2B-3C-4D-5E@Linux@1.0.0.0000(Build2022031401)\"}";
    // The compact JSON has a fixed key order and string values only, so the whole body can be
    // compared as bytes.
    QCOMPARE(LoginUserBody(mode, 1, 3, QStringLiteral("x")).toJson(), expected);
}

void TestShellUiLogin::loginReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("sameOperator");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("values");
    QTest::addColumn<QString>("message");

    // Accepting myresult 0 needs the operator values in the reply. Without them, the login fails
    // with the default message "登陆错误！".
    QTest::newRow("0 with rights") << loginReply("0", true) << false << true << true << QString();
    QTest::newRow("0 without rights fails") << loginReply("0", false) << false << false << false
                                            << QStringLiteral("登陆错误！");
    // myresult 1 without values is accepted only when the same operator logs in again, and the
    // reply's msg becomes the message. For another operator, result 1 needs values, just like
    // result 0.
    QTest::newRow("1, same operator keeps its rights") << loginReply("1", false, "note") << true << true << false
                                                       << QStringLiteral("note");
    QTest::newRow("1, another operator without rights fails") << loginReply("1", false) << false << false << false
                                                              << QStringLiteral("登陆错误！");
    QTest::newRow("1, another operator with rights") << loginReply("1", true) << false << true << true << QString();
    // A refusal uses the server's msg when there is one, and the default message otherwise.
    QTest::newRow("2 refused") << loginReply("2", false, "\\u5BC6\\u7801\\u9519\\u8BEF") << false << false << false
                               << QStringLiteral("密码错误");
    QTest::newRow("2 refused without a reason") << loginReply("2", false) << false << false << false
                                                << QStringLiteral("登陆错误！");
    // A non-numeric result fails even though the values are present, and an unparsable page fails
    // the same way.
    QTest::newRow("result not a number") << loginReply("x", true) << false << false << true
                                         << QStringLiteral("登陆错误！");
    QTest::newRow("error page") << QByteArray("<html>") << false << false << false << QStringLiteral("登陆错误！");
}

void TestShellUiLogin::loginReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, sameOperator);
    QFETCH(bool, loggedIn);
    QFETCH(bool, values);
    QFETCH(QString, message);
    const LoginOutcome outcome = ReadLoginReply(readReplyObject(reply), sameOperator);
    QCOMPARE(outcome.loggedIn, loggedIn);
    QCOMPARE(outcome.message, message);
    // The values column is checked only for rows that log in; failed rows may carry values or not.
    if (loggedIn)
        QCOMPARE(bool(outcome.values), values);
    // Whenever values are present, they must be the ones loginReply adds, decoded from their
    // escapes. leavemin "5", for example, becomes the int 5.
    if (outcome.values) {
        QCOMPARE(outcome.values->rightName, QStringLiteral("普通权限"));
        QCOMPARE(outcome.values->rightDetail, QStringLiteral("0101602,0101702"));
        QCOMPARE(outcome.values->leaveMin, 5);
        QCOMPARE(outcome.values->departmentId, 3);
        QCOMPARE(outcome.values->departmentName, QStringLiteral("仓储部"));
    }
}

void TestShellUiLogin::loginWireForm()
{
    CaptureServer capture;
    // Every request to this server gets the same reply, so the capture records what the dialog
    // sent without changing its course.
    capture.answerAll(loginReply("0", true));
    pointAt(capture.port());
    // The driver is created before the dialog so it can handle any modal window the dialog opens.
    // Anything it was not told to expect is recorded in unexpected, which is checked at the end.
    ModalDriver driver;
    LoginMode = 1;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    // The password mixes Chinese text and a slash, which shows how the body escapes non-ASCII
    // characters and '/'.
    fillLogin(&dialog, 1, QStringLiteral("演示账套"), 3, QStringLiteral("李仓管"), QStringLiteral("密码/1"));
    clickLogin(&dialog);
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(LoggedIn);

    const auto requests = capture.requests();
    // A start-up login with the boxes already filled sends exactly one request.
    QCOMPARE(requests.size(), size_t(1));
    const QByteArray body = R"({"loginflag":"0","accountid":"1","loginguid":")" + Guid.toLatin1()
        + R"(","loginstatus":"1","oldopid":"3","newopid":"3","pwd":"\u5BC6\u7801\/1",)"
          R"("loginclt":"192.168.1.9[203.0.113.7]:6051",)"
          "\"loginmachine\":\"PC@host@00-1A-2B-3C-4D-5E@Linux@1.0.0.0000(Build2022031401)\"}";
    // Every header, its order and its exact spelling are part of the wire form. Content-Length is
    // taken from the body's byte count, so each escape counts as its six ASCII bytes.
    const QByteArray expected = "POST /ROVAro/5.1/TServerMethods1/XT_LoginUser/ HTTP/1.1\r\n"
        "Host: 127.0.0.1:" + QByteArray::number(capture.port()) + "\r\n"
        "Accept: application/json;\r\n"
        "Accept-Charset: UTF-8\r\n"
        "Accept-Encoding: UTF-8\r\n"
        "Accept-Language: zh-CN\r\n"
        "Content-Type: application/json;UTF-8;\r\n"
        "User-Agent: Embarcadero URI Client/1.0\r\n"
        "LoginGuid: " + Guid.toLatin1() + "\r\n"
        "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        "\r\n" + body;
    QCOMPARE(requests[0].raw, expected);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::pickerWireForm()
{
    CaptureServer capture;
    // An empty datacontent gives the picker no rows, which is enough here because only the
    // requests are checked.
    capture.answerAll(R"({"result":[{"datacontent":"","msg":"ok"}]})");
    pointAt(capture.port());
    LoginMode = 4;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    accountBox(&dialog)->setValue(1, QStringLiteral("演示账套"));
    // Down opens the operator popup, which starts loading. The search edit is read-only until the
    // load finishes, so the test waits for it to become editable.
    QTest::keyClick(operatorBox(&dialog), Qt::Key_Down);
    QLineEdit *search = pickerOf(operatorBox(&dialog))->searchEdit();
    QTRY_VERIFY(!search->isReadOnly());
    search->setText(QStringLiteral("O'K"));
    QTest::keyClick(search, Qt::Key_Return);
    // Two requests are expected: the first load with no text, then the search for O'K.
    QTRY_COMPARE(capture.requests().size(), size_t(2));
    // Waits for the search load to finish, so the capture is complete and the dialog is not
    // waiting on a reply when it is destroyed.
    QTRY_VERIFY(!search->isReadOnly());
    const auto requests = capture.requests();
    QCOMPARE(requests[0].target, QByteArray("/ROVAro/5.1/TServerMethods1/AA_GetLoginData/"));
    // opid is "0" because resetLoginState cleared OpId. The condition is the no-text operator
    // condition from searchParts.
    QCOMPARE(requests[0].body,
             QByteArray(R"({"loginflag":"0","accountid":"1","opid":"0","loadflag":"1","condition":"a.loginflag_p=1 and  1=1"})"));
    // The same condition as the apostrophe row in searchParts, here shown inside the JSON body.
    QCOMPARE(requests[1].body,
             QByteArray(R"({"loginflag":"0","accountid":"1","opid":"0","loadflag":"1","condition":"a.loginflag_p=1 and  )"
                        "(a.tablecode like '%O''K%' or  (a.name like '%O''K%' or a.namecode like '%O''K%') or "
                        "b.name like '%O''K%')\"}"));
}

void TestShellUiLogin::loginWithPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QStringList>("messages");
    // These rows run against the demo server, where "demo" is the password that logs the operator
    // in.
    QTest::newRow("right password") << QStringLiteral("demo") << true << QStringList();
    QTest::newRow("wrong password") << QStringLiteral("wrong") << false
                                    << QStringList{QStringLiteral("操作员或密码错误，请重新输入！")};
}

void TestShellUiLogin::loginWithPassword()
{
    QFETCH(QString, password);
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, messages);
    ModalDriver driver;
    QStringList seen;
    // Queues one answer for each expected message box; with none queued, any box that appears
    // counts as unexpected.
    for (int i = 0; i < messages.size(); ++i)
        driver.answerMessage(QStringLiteral("确定"), &seen);
    LoginMode = 1;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    fillLogin(&dialog, 1, QStringLiteral("演示账套"), 2, QStringLiteral("张业务"), password);
    clickLogin(&dialog);
    if (loggedIn)
        QTRY_VERIFY(!dialog.isVisible());
    else
        QTRY_COMPARE(seen, messages);
    // Whatever the outcome, the wait form must be gone before the state is checked.
    QTRY_VERIFY(StartupWaitForm.isNull());
    QCOMPARE(LoggedIn, loggedIn);
    QCOMPARE(dialog.isVisible(), !loggedIn);
    // The dialog must be enabled again after the request, whether the login succeeded or failed.
    QVERIFY(dialog.isEnabled());
    if (loggedIn) {
        QCOMPARE(AccountId, 1);
        QCOMPARE(OpId, 2);
        QCOMPARE(OpName, QStringLiteral("张业务"));
        QCOMPARE(RightName, QStringLiteral("普通权限"));
        QVERIFY(RightDetail.contains(QStringLiteral("0100902")));
        QCOMPARE(DepartmentId, 2);
    } else {
        // A refused login leaves the reset state in place: no operator id and no rights.
        QCOMPARE(OpId, 0);
        QCOMPARE(RightName, QString());
    }
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::reloginAsAnotherOperatorTakesItsRights()
{
    ModalDriver driver;
    LoginMode = 1;
    {
        // Scoped so this dialog is destroyed before the change-of-operator dialog is created.
        TFrm_Clt_LoginUser dialog;
        dialog.show();
        fillLogin(&dialog, 1, QStringLiteral("演示账套"), 1, QStringLiteral("管理员"), QStringLiteral("demo"));
        clickLogin(&dialog);
        QTRY_VERIFY(!dialog.isVisible());
    }
    QCOMPARE(RightName, QStringLiteral("管理员权限"));

    // Change of operator: the account set is preset, the operator picked from the server's list.
    LoginMode = 2;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    // In mode 2, the account set is preset from the globals left by the first login, while the
    // operator box starts empty.
    QCOMPARE(accountBox(&dialog)->text(), QStringLiteral("演示账套"));
    QCOMPARE(operatorBox(&dialog)->text(), QString());
    QTest::keyClick(operatorBox(&dialog), Qt::Key_Down);
    GridPicker *picker = pickerOf(operatorBox(&dialog));
    // Waits for the first load of the operator list before searching it.
    QTRY_VERIFY(!picker->searchEdit()->isReadOnly());
    picker->searchEdit()->setText(QStringLiteral("李"));
    QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
    QTRY_VERIFY(!picker->searchEdit()->isReadOnly());
    // In the demo data, exactly one operator matches "李".
    QTRY_COMPARE(picker->grid()->rowCount(), 1);
    // Ctrl+Return picks the current row and fills the box's text and key.
    QTest::keyClick(picker->searchEdit(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(operatorBox(&dialog)->text(), QStringLiteral("李仓管"));
    QCOMPARE(operatorBox(&dialog)->key().toInt(), 3);
    child<QLineEdit>(&dialog, "MaskEdit1")->setText(QStringLiteral("demo"));
    // Return in the password box sends the login, just like the login button.
    QTest::keyClick(child<QLineEdit>(&dialog, "MaskEdit1"), Qt::Key_Return);
    QTRY_VERIFY(!dialog.isVisible());

    QVERIFY(LoggedIn);
    QCOMPARE(OpId, 3);
    QCOMPARE(OpName, QStringLiteral("李仓管"));
    QCOMPARE(RightName, QStringLiteral("普通权限"));
    // The new operator's rights replace the old ones rather than adding to them, so a code found
    // only in the administrator's rights must not remain.
    QVERIFY(RightDetail.contains(QStringLiteral("0101606")));
    QVERIFY(!RightDetail.contains(QStringLiteral("0100103")));
    QCOMPARE(DepartmentId, 3);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::resultOneForAnotherOperatorKeepsNoOldRights()
{
    CaptureServer capture;
    // Result 1 with no values, for an operator other than the one logged in, must be refused.
    capture.answerAll(loginReply("1", false));
    pointAt(capture.port());
    // With the administrator (OpId 1) logged in and operator 3 picked, the reply counts as coming
    // for another operator.
    loginAsAdministratorState();
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    LoginMode = 2;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    fillLogin(&dialog, 1, QStringLiteral("演示账套"), 3, QStringLiteral("李仓管"), QStringLiteral("pw"));
    clickLogin(&dialog);
    QTRY_COMPARE(seen, QStringList{QStringLiteral("登陆错误！")});
    QVERIFY(!LoggedIn);
    // The refused change leaves the logged-in operator's id in place.
    QCOMPARE(OpId, 1);

    // With the operator's values the same answer logs the new operator in with them.
    capture.answerAll(loginReply("1", true));
    // The same dialog stays open after the refusal, so clicking again sends a new request that now
    // gets the reply with values.
    clickLogin(&dialog);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(OpId, 3);
    QCOMPARE(RightName, QStringLiteral("普通权限"));
    QCOMPARE(RightDetail, QStringLiteral("0101602,0101702"));
    // The reply's leavemin string "5" is applied as the number 5.
    QCOMPARE(LeaveMin, 5);
    QCOMPARE(DepartmentName, QStringLiteral("仓储部"));
}

void TestShellUiLogin::pickersLoadAndPick()
{
    ModalDriver driver;
    LoginMode = 4;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    // An operator is preset so the test can show that picking an account set clears it.
    operatorBox(&dialog)->setValue(9, QStringLiteral("旧操作员"));
    QTest::keyClick(accountBox(&dialog), Qt::Key_Down);
    GridPicker *picker = pickerOf(accountBox(&dialog));
    QVERIFY(accountBox(&dialog)->isPopupVisible());
    QTRY_VERIFY(!picker->searchEdit()->isReadOnly());
    // The demo server offers one account set.
    QCOMPARE(picker->grid()->rowCount(), 1);
    QTest::keyClick(picker->searchEdit(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!accountBox(&dialog)->isPopupVisible());
    QCOMPARE(accountBox(&dialog)->text(), QStringLiteral("演示账套"));
    QCOMPARE(accountBox(&dialog)->key().toInt(), 1);
    QCOMPARE(operatorBox(&dialog)->text(), QString());   // another account set: pick the operator again

    QTest::keyClick(operatorBox(&dialog), Qt::Key_Down);
    picker = pickerOf(operatorBox(&dialog));
    QTRY_VERIFY(!picker->searchEdit()->isReadOnly());
    // The demo account set lists three operators.
    QCOMPARE(picker->grid()->rowCount(), 3);
    // The clear button empties only the operator box's key and leaves the account set alone.
    child<QToolButton>(picker, "SpBtClear")->click();
    QCOMPARE(accountBox(&dialog)->text(), QStringLiteral("演示账套"));
    QCOMPARE(operatorBox(&dialog)->key(), QVariant());
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::operatorPickerNeedsAccountSet()
{
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    LoginMode = 4;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    // Opening the operator picker with no account set shows a message box and leaves the popup
    // closed. Focus then goes to the account-set box.
    QTest::keyClick(operatorBox(&dialog), Qt::Key_Down);
    QCOMPARE(seen, QStringList{QStringLiteral("请先选择账套！")});
    QVERIFY(!operatorBox(&dialog)->isPopupVisible());
    QCOMPARE(dialog.focusWidget(), accountBox(&dialog));
}

void TestShellUiLogin::rememberedLogin()
{
    ModalDriver driver;
    LoginMode = 1;
    {
        TFrm_Clt_LoginUser dialog;
        dialog.show();
        fillLogin(&dialog, 1, QStringLiteral("演示账套"), 2, QStringLiteral("张业务"), QStringLiteral("demo"));
        // CheckBox1 asks the dialog to remember the login in the folder's ini file.
        child<QCheckBox>(&dialog, "CheckBox1")->setChecked(true);
        clickLogin(&dialog);
        QTRY_VERIFY(!dialog.isVisible());
    }
    // Read after the first dialog is destroyed, so whatever the dialog writes to the ini file has
    // been written.
    IniFile ini;
    QVERIFY(ini.load(folder->iniPath()));
    QCOMPARE(ini.value("Other", "dbid"), QStringLiteral("1"));
    QCOMPARE(ini.value("Other", "dbname"), QStringLiteral("演示账套"));
    QCOMPARE(ini.value("Other", "myid"), QStringLiteral("2"));
    QCOMPARE(ini.value("Other", "myname"), QStringLiteral("张业务"));
    // The password is stored with an "enc1:" prefix and never as the plain text.
    QVERIFY(ini.value("Other", "mypwd").startsWith(QLatin1String("enc1:")));
    QVERIFY(!ini.value("Other", "mypwd").contains(QLatin1String("demo")));

    // The next start offers the remembered login; Enter on the focused button logs in.
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    QCOMPARE(accountBox(&dialog)->key().toInt(), 1);
    QCOMPARE(operatorBox(&dialog)->text(), QStringLiteral("张业务"));
    // The stored password is read back into the password box.
    QCOMPARE(child<QLineEdit>(&dialog, "MaskEdit1")->text(), QStringLiteral("demo"));
    QVERIFY(child<QCheckBox>(&dialog, "CheckBox1")->isChecked());
    // With a remembered login, the login button gets the focus, so Enter alone logs in.
    QCOMPARE(dialog.focusWidget(), child<QPushButton>(&dialog, "BitBtn1"));
    // Unchecking before logging in makes the dialog erase the remembered values: the ids become
    // "0" and the texts become empty.
    child<QCheckBox>(&dialog, "CheckBox1")->setChecked(false);
    QTest::keyClick(child<QPushButton>(&dialog, "BitBtn1"), Qt::Key_Return);
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(ini.load(folder->iniPath()));
    for (const char *key : {"dbid", "myid"})
        QCOMPARE(ini.value("Other", key), QStringLiteral("0"));
    for (const char *key : {"dbname", "myname", "mypwd"})
        QCOMPARE(ini.value("Other", key), QString());
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::refusedPasswordKeepsTheKeyboard_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("login") << 1;
    QTest::newRow("idle lock") << 3;
}

// After a refused password the password box has the focus with its text selected: what is
// typed next replaces it, and Enter does not send the old password again.
void TestShellUiLogin::refusedPasswordKeepsTheKeyboard()
{
    QFETCH(int, mode);
    // The globals are set because the lock mode takes the account set and operator from them; for
    // mode 1, fillLogin sets the same values.
    AccountId = 1;
    AccountName = QStringLiteral("演示账套");
    OpId = 2;
    OpName = QStringLiteral("张业务");
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    LoginMode = mode;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    // Waits until the window is active; otherwise the focus checks after the message box would be
    // meaningless.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    fillLogin(&dialog, 1, QStringLiteral("演示账套"), 2, QStringLiteral("张业务"), QStringLiteral("wrong"));
    clickLogin(&dialog);
    QTRY_COMPARE(seen, QStringList{QStringLiteral("操作员或密码错误，请重新输入！")});
    QTRY_VERIFY(StartupWaitForm.isNull());
    auto *password = child<QLineEdit>(&dialog, "MaskEdit1");
    // Focus comes back only after the message box closes, so the test waits for it.
    QTRY_COMPARE(dialog.focusWidget(), password);
    QCOMPARE(password->selectedText(), QStringLiteral("wrong"));
    // Because the old text is selected, typing replaces it rather than adding to it.
    QTest::keyClicks(password, QStringLiteral("demo"));
    QCOMPARE(password->text(), QStringLiteral("demo"));
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(LoggedIn);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::lockModeAsksOnlyThePassword()
{
    AccountId = 1;
    AccountName = QStringLiteral("演示账套");
    OpId = 2;
    OpName = QStringLiteral("张业务");
    // The current operator already has values, as it would while the client is running before a
    // lock.
    ApplyOperatorValues({QStringLiteral("普通权限"), QStringLiteral("0100902"), 5, 2, QStringLiteral("业务部"), 1, QStringLiteral("A4")});
    ModalDriver driver;
    LoginMode = 3;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("离开锁定"));
    // The label repeats the window title inside the dialog.
    QCOMPARE(child<QLabel>(&dialog, "Image2")->text(), QStringLiteral("离开锁定"));   // no title bar shows it
    QVERIFY(!LoggedIn);
    QVERIFY(!accountBox(&dialog)->isEnabled());
    QVERIFY(!operatorBox(&dialog)->isEnabled());
    QCOMPARE(operatorBox(&dialog)->text(), QStringLiteral("张业务"));
    QVERIFY(!child<QCheckBox>(&dialog, "CheckBox1")->isEnabled());
    QCOMPARE(dialog.focusWidget(), child<QLineEdit>(&dialog, "MaskEdit1"));
    // The server-settings button, which the serverChange tests click, is hidden while locked.
    QVERIFY(!child<QToolButton>(&dialog, "SpeedButton1")->isVisible());
    // Escape does not close the lock.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());

    child<QLineEdit>(&dialog, "MaskEdit1")->setText(QStringLiteral("demo"));
    clickLogin(&dialog);
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(LoggedIn);
    QCOMPARE(OpId, 2);
    QVERIFY(!QFile::exists(folder->iniPath()));   // the lock remembers nothing
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::cancelQuestions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("quit");
    // Only the change of operator asks its own question; every other mode asks whether to leave
    // the system.
    const QString leave = QStringLiteral("是否确定退出系统？");
    QTest::newRow("start-up, yes") << 1 << QStringLiteral("是") << leave << true << false;
    QTest::newRow("start-up, no") << 1 << QStringLiteral("否") << leave << false << false;
    QTest::newRow("change of operator") << 2 << QStringLiteral("是") << QStringLiteral("是否确定取消更换操作员？") << true << false;
    // In modes 3 and 4, answering yes also calls the client's quit hook.
    QTest::newRow("idle lock ends the client") << 3 << QStringLiteral("是") << leave << true << true;
    QTest::newRow("idle lock, no") << 3 << QStringLiteral("否") << leave << false << false;
    QTest::newRow("change of account set ends the client") << 4 << QStringLiteral("是") << leave << true << true;
}

void TestShellUiLogin::cancelQuestions()
{
    QFETCH(int, mode);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, closed);
    QFETCH(bool, quit);
    bool quitCalled = false;
    // The lambda captures a local, and init clears the hook again before the next test.
    Services().shell.QuitClient.set([&] { quitCalled = true; });
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(answer, &seen);
    LoginMode = mode;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    // The question is answered before click() returns, so the checks that follow need no waiting.
    child<QPushButton>(&dialog, "BitBtn2")->click();
    QCOMPARE(seen, QStringList{question});
    // "Closed" means the dialog is hidden.
    QCOMPARE(!dialog.isVisible(), closed);
    QCOMPARE(quitCalled, quit);
    QVERIFY(!LoggedIn);
}

void TestShellUiLogin::serverChangeToAnotherBuildEndsTheLogin()
{
    CaptureServer newer;
    // The reply to the new server's connection check reports a build that differs from the
    // client's.
    newer.answerAll(R"({"result":[{"linkstatus":"ok","srv_version":"2023010101","srv_sys_dbver":"8",)"
                    R"("srv_act_dbver":"14","srv_status":"1","srv_pwd":"1"}]})");
    SrvConnected = true;
    // The previous server matched the client build, so any difference comes from the new server.
    SrvBuild = ClientBuild;
    ModalDriver driver;
    // Runs when the settings dialog opens, fills in the new server and confirms; ConCfgMode 2 is
    // the mode the login dialog opens it in.
    driver.expect([&](TFrm_Clt_ConCfg *settings) {
        QCOMPARE(ConCfgMode, 2);
        child<QComboBox>(settings, "ComboBox1")->setCurrentIndex(0);
        child<QLineEdit>(settings, "Edit1")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(settings, "Edit2")->setText(QString::number(newer.port()));
        child<QPushButton>(settings, "BitBtn1")->click();
    });
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    LoginMode = 1;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    QVERIFY(child<QToolButton>(&dialog, "SpeedButton1")->isVisible());
    child<QToolButton>(&dialog, "SpeedButton1")->click();
    // The message tells the user to restart the client for an online upgrade. The login dialog
    // then closes without logging in, and the new server's build is kept in SrvBuild.
    QCOMPARE(seen, QStringList{QStringLiteral("服务器版本高于客户端版本，请重新启动客户端进行在线升级！")});
    QVERIFY(!dialog.isVisible());
    QVERIFY(!LoggedIn);
    QCOMPARE(SrvBuild, 2023010101);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiLogin::serverChangeCancelledKeepsTheServer()
{
    CaptureServer other;
    other.answerAll(R"({"result":[{"linkstatus":"ok","srv_version":"2023010101","srv_sys_dbver":"8",)"
                    R"("srv_act_dbver":"14","srv_status":"1","srv_pwd":"0"}]})");
    // Kept so the test can show that cancelling leaves the server address unchanged.
    const QString previous = BaseUrl;
    SrvConnected = true;
    SrvBuild = ClientBuild;
    // Differs from the reply's srv_sys_dbver of 8, so an overwrite would show.
    SrvSysDbVer = 7;
    ModalDriver driver;
    QStringList seen;
    driver.expect([&](TFrm_Clt_ConCfg *settings) {
        child<QLineEdit>(settings, "Edit1")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(settings, "Edit2")->setText(QString::number(other.port()));
        // The wrong code is refused; then the user gives up.
        QTimer::singleShot(0, settings, [settings] { child<QPushButton>(settings, "BitBtn1")->click(); });
        // Two seconds later, cancel is clicked, after the refusal message has been answered. With
        // settings as the context, neither timer fires once that dialog is gone.
        QTimer::singleShot(2000, settings, [settings] { child<QPushButton>(settings, "BitBtn2")->click(); });
    });
    driver.answerMessage(QStringLiteral("确定"), &seen);
    LoginMode = 1;
    TFrm_Clt_LoginUser dialog;
    dialog.show();
    child<QToolButton>(&dialog, "SpeedButton1")->click();
    // After the refusal and the cancel, every server global is as it was, and the login dialog
    // stays open.
    QCOMPARE(seen, QStringList{QStringLiteral("您填写的验证码不正确，请重新输入！")});
    QVERIFY(dialog.isVisible());
    QVERIFY(SrvConnected);
    QCOMPARE(BaseUrl, previous);
    QCOMPARE(SrvBuild, ClientBuild);
    QCOMPARE(SrvSysDbVer, 7);
}

// QTEST_MAIN creates the application object that the widgets need before the slots run.
QTEST_MAIN(TestShellUiLogin)
#include "tst_shell_ui_login.moc"
