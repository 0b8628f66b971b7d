// Connection settings and the connection test, against capturing servers.
#include "CaptureServer.h"
#include "Clt_ConCfg.h"
#include "IniFile.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "ClientFolder.h"
#include "DemoServer.h"
#include "SecretBox.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Path of the link method on the server. The tests expect BaseUrl to be this path without its last
// segment.
const QByteArray LinkPath = "/ROVAro/5.1/TServerMethods1/AA_LinkSrv/";

// Builds the link method's JSON reply. The defaults make a passing test with system db 7 and
// account db 14. As replyOutcomes shows, srvStatus "0" means the service is not started and pwd
// "0" means a wrong code.
QByteArray linkReply(const QByteArray &status = "ok", const QByteArray &build = "2022031401",
                     const QByteArray &srvStatus = "1", const QByteArray &pwd = "1")
{
    return R"({"result":[{"linkstatus":")" + status + R"(","srv_version":")" + build
        + R"(","srv_sys_dbver":"7","srv_act_dbver":"14","srv_status":")" + srvStatus + R"(","srv_pwd":")" + pwd
        + R"("}]})";
}

// Answers every request after a pause, so that a test can look at the dialog meanwhile.
CaptureServer::Responder slowly(const QByteArray &body, int ms)
{
    // Each request waits ms milliseconds before the 200 reply with body, while the test keeps
    // polling the dialog.
    return [body, ms](const CapturedRequest &) -> std::optional<QByteArray> {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return CaptureServer::httpResponse(200, body);
    };
}

void typeFields(QWidget *form, int way, const QString &name, const QString &port, const QString &code)
{
    // way is the combo index and ends up as SrvFlag. Index 2 makes the name an account that is
    // looked up first.
    child<QComboBox>(form, "ComboBox1")->setCurrentIndex(way);
    child<QLineEdit>(form, "Edit1")->setText(name);
    child<QLineEdit>(form, "Edit2")->setText(port);
    child<QLineEdit>(form, "Edit3")->setText(code);
}

void resetConnectionState()
{
    // Resets every global that the dialog or the connection test sets, so no test sees another's
    // result.
    InitStartValues();
    InitGlobalTexts();
    BaseUrl.clear();
    SrvBuild = 0;
    SrvSysDbVer = 0;
    SrvAccountName.clear();
}

} // namespace

class TestShellUiConCfg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void againstAppServer_data();
    void againstAppServer();

    void wireForm_data();
    void wireForm();
    void replyOutcomes_data();
    void replyOutcomes();
    void serverDownFails();

    void passedTestSetsStateAndStoresCodeProtected();
    void failedTestShowsReasonAndKeepsState();
    void fieldChecks_data();
    void fieldChecks();
    void startupModeUsesDefaultsThenStoredRow();
    void waitBoxCoversTheTest();
    void dialogClosedDuringTestIsLeftAlone();
    void accountWayGoesToResolvedAddress();
    void unresolvedAccountFails();
    void tryOutServer();
    void escapeDoesNotClose();

private:
    DemoServer appServer;
    std::unique_ptr<ClientFolder> folder;
};

void TestShellUiConCfg::initTestCase()
{
    // One application server serves the whole run; QVERIFY2 stops the run with its error if the
    // server cannot start.
    QVERIFY2(appServer.start(), qPrintable(appServer.error()));
}

void TestShellUiConCfg::init()
{
    // A fresh folder per test gives each test an empty srvcfg table and no config.ini. The old
    // folder is destroyed only after the new one is set up, and its destructor closes the store's
    // connections.
    folder = std::make_unique<ClientFolder>();
    QVERIFY(folder->isReady());
    resetConnectionState();
}

void TestShellUiConCfg::againstAppServer_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("authUser");   // empty: the default setting
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("message");    // empty: passed
    // The code and the user fail differently: a wrong code gets its own message, while a rejected
    // DSAuthUser looks like any failed connection.
    QTest::newRow("passed") << QString() << QString() << false << QString();
    QTest::newRow("wrong access code") << QStringLiteral("guess") << QString() << false
                                       << QStringLiteral("您填写的验证码不正确，请重新输入！");
    QTest::newRow("wrong server-method user") << QString() << QStringLiteral("intruder") << false << ConnectFailedText();
    QTest::newRow("server down") << QString() << QString() << true << ConnectFailedText();
}

void TestShellUiConCfg::againstAppServer()
{
    QFETCH(QString, code);
    QFETCH(QString, authUser);
    QFETCH(bool, serverDown);
    QFETCH(QString, message);
    if (!authUser.isEmpty()) {
        IniFile ini;
        // Written before the dialog is made, so that its request carries this user from
        // config.ini.
        ini.setValue(QStringLiteral("Connection"), QStringLiteral("DSAuthUser"), authUser);
        QVERIFY(ini.save(folder->iniPath()));
    }
    // closedPort gives a port that nothing listens on, so the request cannot connect.
    const quint16 port = serverDown ? CaptureServer::closedPort() : appServer.port();
    ModalDriver driver;
    QStringList seen;
    // A message is answered only when a failure is expected; otherwise any box lands in
    // driver.unexpected.
    if (!message.isEmpty())
        driver.answerMessage(QStringLiteral("确定"), &seen);
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    typeFields(&dialog, 0, QStringLiteral("127.0.0.1"), QString::number(port), code);
    child<QPushButton>(&dialog, "BitBtn1")->click();
    if (message.isEmpty()) {
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY(SrvConnected);
        QCOMPARE(SrvBuild, ClientBuild);
        // BaseUrl is the link path up to TServerMethods1/, with host and port as typed.
        QCOMPARE(BaseUrl, QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(port));
        // A pass stores exactly one srvcfg row; a failure stores none.
        QCOMPARE(ClientFolder::storedServerRows().size(), 1);
    } else {
        QTRY_COMPARE(seen, QStringList{message});
        QVERIFY(dialog.isVisible());
        QVERIFY(!SrvConnected);
        QVERIFY(ClientFolder::storedServerRows().isEmpty());
    }
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiConCfg::wireForm_data()
{
    QTest::addColumn<QString>("iniUser");
    QTest::addColumn<QString>("iniPassword");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    // With no settings the request carries built-in header values. With settings, the password
    // kept protected in config.ini is sent in clear.
    QTest::newRow("defaults") << QString() << QString() << QByteArray("Hjnedj_Bihtr") << QByteArray("Kaz_Plume480");
    QTest::newRow("settings") << QStringLiteral("ops") << QStringLiteral("s3cret") << QByteArray("ops")
                              << QByteArray("s3cret");
}

void TestShellUiConCfg::wireForm()
{
    QFETCH(QString, iniUser);
    QFETCH(QString, iniPassword);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    if (!iniUser.isEmpty()) {
        IniFile ini;
        ini.setValue(QStringLiteral("Connection"), QStringLiteral("DSAuthUser"), iniUser);
        ini.setValue(QStringLiteral("Connection"), QStringLiteral("DSAuthPassword"),
                     SecretBox::protect(iniPassword).text);
        QVERIFY(ini.save(folder->iniPath()));
    }
    CaptureServer server;
    server.answerAll(linkReply());
    ModalDriver driver;
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    typeFields(&dialog, 0, QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("码/1\""));
    child<QPushButton>(&dialog, "BitBtn1")->click();
    QTRY_VERIFY(!dialog.isVisible());

    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(1));
    // Content-Length is taken from this body's byte count, so the expected request stays
    // consistent if the body changes.
    const QByteArray body = R"({"loginflag":"0","cltpwd":"\u7801\/1\""})";
    // The whole raw request is compared byte for byte, so header order, spelling and trailing
    // semicolons all matter.
    const QByteArray expected = "POST " + LinkPath + " HTTP/1.1\r\n"
        "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"
        "Accept: application/json;\r\n"
        "Accept-Charset: UTF-8\r\n"
        "Accept-Encoding: UTF-8\r\n"
        "Accept-Language: zh-CN\r\n"
        "Content-Type: application/json;UTF-8;\r\n"
        "User-Agent: Embarcadero URI Client/1.0\r\n"
        "DSAuthUser: " + user + "\r\n"
        "DSAuthPassword: " + password + "\r\n"
        "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        "\r\n" + body;
    QCOMPARE(requests[0].raw, expected);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiConCfg::replyOutcomes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("failure");
    // storedRows is 1 only for a pass. Failures that come after the versions were read still
    // report them.
    QTest::addColumn<int>("build");   // 0: no versions read
    QTest::addColumn<int>("storedRows");

    QTest::newRow("passed") << linkReply() << QString() << 2022031401 << 1;
    QTest::newRow("newer server build passes") << linkReply("ok", "2023010101") << QString() << 2023010101 << 1;
    // A wrong code and a stopped service still read the versions, so build stays 2022031401 even
    // though the test fails.
    QTest::newRow("wrong access code") << linkReply("ok", "2022031401", "1", "0")
                                       << QStringLiteral("您填写的验证码不正确，请重新输入！") << 2022031401 << 0;
    QTest::newRow("service not started") << linkReply("ok", "2022031401", "0", "1")
                                         << QStringLiteral("服务器还未开启服务，请先开启！") << 2022031401 << 0;
    QTest::newRow("not ok") << linkReply("fail") << ConnectFailedText() << 2022031401 << 0;
    // A non-numeric build fails before any version is kept, as do the error page and the other
    // shape.
    QTest::newRow("build not a number") << linkReply("ok", "abc") << ConnectFailedText() << 0 << 0;
    QTest::newRow("error page") << QByteArray("<html>502</html>") << ConnectFailedText() << 0 << 0;
    QTest::newRow("other shape") << QByteArray(R"({"result":{"linkstatus":"ok"}})") << ConnectFailedText() << 0 << 0;
    // With srv_pwd missing, the versions were read (build 1), but the test still fails.
    QTest::newRow("key missing") << QByteArray(R"({"result":[{"linkstatus":"ok","srv_version":"1",)"
                                               R"("srv_sys_dbver":"1","srv_act_dbver":"1","srv_status":"1"}]})")
                                 << ConnectFailedText() << 1 << 0;
}

void TestShellUiConCfg::replyOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);
    QFETCH(int, build);
    QFETCH(int, storedRows);
    CaptureServer server;
    server.answerAll(reply);
    const ConCfgFields fields{0, QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("pw")};
    // Called directly, without the dialog or a wait box, so only the outcome and the store are
    // checked.
    const ConnTestOutcome outcome = RunConnectionTest(fields, HttpClient(), [] { return QString(); });
    QCOMPARE(outcome.failure, failure);
    // versions is optional and absent when the reply never got that far; it is compared as 0 then.
    QCOMPARE(outcome.versions ? outcome.versions->build : 0, build);
    QCOMPARE(ClientFolder::storedServerRows().size(), storedRows);
    if (failure.isEmpty())
        QCOMPARE(outcome.baseUrl, QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server.port()));
}

void TestShellUiConCfg::serverDownFails()
{
    const ConCfgFields fields{0, QStringLiteral("127.0.0.1"), QString::number(CaptureServer::closedPort()), QString()};
    const ConnTestOutcome outcome = RunConnectionTest(fields, HttpClient(), [] { return QString(); });
    QCOMPARE(outcome.failure, ConnectFailedText());
    // A refused connection reads no versions and stores nothing.
    QVERIFY(!outcome.versions);
    QVERIFY(ClientFolder::storedServerRows().isEmpty());
}

void TestShellUiConCfg::passedTestSetsStateAndStoresCodeProtected()
{
    CaptureServer server;
    server.answerAll(linkReply());
    ModalDriver driver;
    ConCfgMode = 1;
    // Two passes with different codes: the second must update the stored row, not add one.
    for (const QString &code : {QStringLiteral("first"), QStringLiteral("第二")}) {
        TFrm_Clt_ConCfg dialog;
        dialog.show();
        typeFields(&dialog, 0, QStringLiteral("127.0.0.1"), QString::number(server.port()), code);
        child<QPushButton>(&dialog, "BitBtn1")->click();
        QTRY_VERIFY(!dialog.isVisible());
        // Both the Accepted result and isTested mark a passed test.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.isTested());
    }
    QVERIFY(SrvConnected);
    QCOMPARE(BaseUrl, QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server.port()));
    QCOMPARE(SrvName, QStringLiteral("127.0.0.1"));
    QCOMPARE(SrvPort, int(server.port()));
    QCOMPARE(SrvPwd, QStringLiteral("第二"));
    QCOMPARE(SrvBuild, 2022031401);
    QCOMPARE(SrvSysDbVer, 7);
    QCOMPARE(SrvActDbVer, 14);

    // The second pass edited the one row; its code is never in clear.
    const QStringList rows = ClientFolder::storedServerRows();
    QCOMPARE(rows.size(), 1);
    const QStringList row = rows[0].split('|');
    QCOMPARE(row.mid(0, 3), (QStringList{"0", "127.0.0.1", QString::number(server.port())}));
    // The stored code carries an enc1: prefix and never the clear text, while loadServerConfig
    // gives the clear code back.
    QVERIFY(row[3].startsWith(QLatin1String("enc1:")));
    QVERIFY(!row[3].contains(QStringLiteral("第二")));
    QCOMPARE(LocalStore::loadServerConfig().row->srvpwd, QStringLiteral("第二"));
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiConCfg::failedTestShowsReasonAndKeepsState()
{
    CaptureServer server;
    server.answerAll(linkReply("ok", "2022031401", "1", "0"));
    // A BaseUrl set beforehand must survive a failed test.
    BaseUrl = QStringLiteral("http://previous:1/ROVAro/5.1/TServerMethods1/");
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    ConCfgMode = 2;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    typeFields(&dialog, 0, QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("bad"));
    child<QPushButton>(&dialog, "BitBtn1")->click();
    QTRY_COMPARE(seen, QStringList{QStringLiteral("您填写的验证码不正确，请重新输入！")});
    // Once isEnabled turns true, the wait is over and the dialog is usable again.
    QTRY_VERIFY(dialog.isEnabled());
    QVERIFY(dialog.isVisible());
    QVERIFY(!SrvConnected);
    QCOMPARE(BaseUrl, QStringLiteral("http://previous:1/ROVAro/5.1/TServerMethods1/"));
    QCOMPARE(SrvPwd, QString());
    QCOMPARE(SrvBuild, 2022031401);   // the versions of the reply are kept
    // Focus returns to the address field after a failed test.
    QCOMPARE(dialog.focusWidget(), child<QLineEdit>(&dialog, "Edit1"));
    QVERIFY(ClientFolder::storedServerRows().isEmpty());
}

void TestShellUiConCfg::fieldChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    // Both checks run before any request: an empty address or a non-integer port shows its message
    // and focuses the field to fix.
    QTest::newRow("no address") << QString() << QStringLiteral("6051")
                                << QStringLiteral("请重新输入服务器IP/域名/帐号！") << QStringLiteral("Edit1");
    QTest::newRow("port not an integer") << QStringLiteral("127.0.0.1") << QStringLiteral("60a")
                                         << QStringLiteral("端口号应为整数！") << QStringLiteral("Edit2");
}

void TestShellUiConCfg::fieldChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    CaptureServer server;
    server.answerAll(linkReply());
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    typeFields(&dialog, 0, name, port, QString());
    child<QPushButton>(&dialog, "BitBtn1")->click();   // the tip is modal: click returns after it
    QCOMPARE(seen, QStringList{message});
    QCOMPARE(dialog.focusWidget()->objectName(), focused);
    // The pause gives any wait box or request a chance to start; none may appear.
    QTest::qWait(100);
    QVERIFY(StartupWaitForm.isNull());
    QVERIFY(server.requests().empty());
}

void TestShellUiConCfg::startupModeUsesDefaultsThenStoredRow()
{
    CaptureServer server;
    server.answerAll(linkReply());
    ModalDriver driver;
    ConCfgMode = 0;
    SrvPort = server.port();   // the start-up default, used while srvcfg is empty
    {
        TFrm_Clt_ConCfg dialog;
        dialog.show();
        // In start-up mode the test runs on show, with no click, and the dialog closes on a pass.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.fields().name, QStringLiteral("127.0.0.1"));
        QCOMPARE(dialog.fields().portText, QString::number(server.port()));
    }
    QVERIFY(SrvConnected);
    QCOMPARE(ClientFolder::storedServerRows().size(), 1);

    // Next start: the stored row wins over the defaults.
    SrvConnected = false;
    // Nothing listens on this port, so a pass proves the stored row was used instead of the
    // default.
    SrvPort = CaptureServer::closedPort();
    {
        TFrm_Clt_ConCfg dialog;
        dialog.show();
        QTRY_VERIFY(!dialog.isVisible());
    }
    QVERIFY(SrvConnected);
    QCOMPARE(SrvPort, int(server.port()));
    // One request per start gives two in all.
    QCOMPARE(server.requests().size(), size_t(2));
    QCOMPARE(ClientFolder::storedServerRows().size(), 1);
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiConCfg::waitBoxCoversTheTest()
{
    CaptureServer server;
    // A 600 ms reply leaves time to look at the wait box.
    server.setResponder(slowly(linkReply(), 600));
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    typeFields(&dialog, 0, QStringLiteral("127.0.0.1"), QString::number(server.port()), QString());
    child<QPushButton>(&dialog, "BitBtn1")->click();
    QTRY_VERIFY(!StartupWaitForm.isNull());
    QVERIFY(StartupWaitForm->isVisible());
    QCOMPARE(StartupWaitForm->message(), QStringLiteral("正在连接服务器，请稍候......"));
    QCOMPARE(StartupWaitForm->parentWidget(), &dialog);
    // While the test runs, the dialog is disabled under a private wait box that is parented to it.
    QVERIFY(!dialog.isEnabled());
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(StartupWaitForm.isNull());
    QVERIFY(dialog.isEnabled());
}

void TestShellUiConCfg::dialogClosedDuringTestIsLeftAlone()
{
    CaptureServer server;
    // Shared with the responder, which is copied into the server; atomic because the test polls it
    // while the responder sets it.
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    server.setResponder([arrived, slow = slowly(linkReply(), 400)](const CapturedRequest &request) {
        *arrived = true;
        return slow(request);
    });
    ConCfgMode = 1;
    // Made on the heap so it can be deleted while its test still waits for the reply.
    auto *dialog = new TFrm_Clt_ConCfg;
    dialog->show();
    typeFields(dialog, 0, QStringLiteral("127.0.0.1"), QString::number(server.port()), QString());
    child<QPushButton>(dialog, "BitBtn1")->click();
    QTRY_VERIFY(!StartupWaitForm.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(*arrived, 20000);   // closed while its test is at the server
    delete dialog;
    // Deleting the dialog mid-test also removes its wait box.
    QVERIFY(StartupWaitForm.isNull());
    QVERIFY(WaitForWorkers(WorkerExitLimit));   // the worker ends without touching the freed dialog
    // The capture server records a request once its connection has closed.
    QTRY_COMPARE(server.requests().size(), size_t(1));
    // The late pass is dropped, so the globals stay as they were.
    QVERIFY(!SrvConnected);
}

void TestShellUiConCfg::accountWayGoesToResolvedAddress()
{
    CaptureServer server;
    server.answerAll(linkReply());
    CaptureServer maker;
    maker.answerAll("ip:127.0.0.1", "text/html");
    MakerWebUrl = maker.url();
    ModalDriver driver;
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    // Way 2 takes the name as an account. It is kept as typed in SrvName, SrvAccountName and the
    // stored row, while BaseUrl uses the resolved address.
    typeFields(&dialog, 2, QStringLiteral("星禾 账号"), QString::number(server.port()), QString());
    child<QPushButton>(&dialog, "BitBtn1")->click();
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(SrvFlag, 2);
    QCOMPARE(SrvName, QStringLiteral("星禾 账号"));
    QCOMPARE(SrvAccountName, QStringLiteral("星禾 账号"));
    QCOMPARE(BaseUrl, QStringLiteral("http://127.0.0.1:%1/ROVAro/5.1/TServerMethods1/").arg(server.port()));
    QCOMPARE(LocalStore::loadServerConfig().row->srvname, QStringLiteral("星禾 账号"));
    const auto lookups = maker.requests();
    QCOMPARE(lookups.size(), size_t(1));
    // The account name reaches the lookup percent-encoded as UTF-8, with the space as %20.
    QVERIFY(lookups[0].target.endsWith("&accountname=%E6%98%9F%E7%A6%BE%20%E8%B4%A6%E5%8F%B7"));
    QVERIFY(driver.unexpected.isEmpty());
}

void TestShellUiConCfg::unresolvedAccountFails()
{
    CaptureServer server;
    server.answerAll(linkReply());
    CaptureServer maker;
    // A reply without the ip: form leaves the account unresolved.
    maker.answerAll("not found", "text/html");
    MakerWebUrl = maker.url();
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    typeFields(&dialog, 2, QStringLiteral("unknown"), QString::number(server.port()), QString());
    child<QPushButton>(&dialog, "BitBtn1")->click();
    QTRY_COMPARE(seen, QStringList{ConnectFailedText()});
    // Without a resolved address, the application server is never asked.
    QVERIFY(server.requests().empty());
    QVERIFY(!SrvConnected);
}

void TestShellUiConCfg::tryOutServer()
{
    CaptureServer server;
    server.answerAll(linkReply());
    CaptureServer maker;
    maker.answerAll("ip:127.0.0.1", "text/html");
    MakerWebUrl = maker.url();
    // The trial address comes from /testip.html, and the port from SrvPort, so the test reaches
    // the capture server.
    SrvPort = server.port();
    ModalDriver driver;
    QStringList seen;
    // The confirmation question is answered yes.
    driver.answerMessage(QStringLiteral("是"), &seen);
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    // Old values are typed in to show that the trial replaces them with way 0, the resolved
    // address and an empty code.
    typeFields(&dialog, 1, QStringLiteral("old.example"), QStringLiteral("1"), QStringLiteral("old"));
    child<QToolButton>(&dialog, "SpeedButton1")->click();
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(seen, QStringList{QStringLiteral("是否确定连接到官方试用服务器？")});
    // The trial lookup asks /testip.html on MakerWebUrl's host.
    QCOMPARE(maker.requests().at(0).target, QByteArray("/testip.html"));
    QCOMPARE(SrvFlag, 0);
    QCOMPARE(SrvName, QStringLiteral("127.0.0.1"));
    QCOMPARE(SrvPwd, QString());
    QVERIFY(SrvConnected);
}

void TestShellUiConCfg::escapeDoesNotClose()
{
    ConCfgMode = 1;
    TFrm_Clt_ConCfg dialog;
    dialog.show();
    // Escape must not close this dialog; BitBtn2 closes it without connecting.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    child<QPushButton>(&dialog, "BitBtn2")->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!SrvConnected);
}

QTEST_MAIN(TestShellUiConCfg)
#include "tst_shell_ui_concfg.moc"
