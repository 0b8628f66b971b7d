// Who the client says it is: the login record that start-up sends carries the machine's
// identity with the program's four-part file version, byte for byte.
#include "CaptureServer.h"
#include "DemoServer.h"
#include "FakeMakerService.h"
#include "JsonWriter.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MachineIdentity.h"
#include "MachineInfo.h"
#include "ModalDriver.h"
#include "RememberedLogin.h"
#include "Startup.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Clt_LoginUser.h"

namespace {

// A text as the request bodies write it: quoted and escaped.
QByteArray JsonText(const QString &text)
{
    const QByteArray object = JsonObject().add("v", text).toJson();   // {"v":"..."}
    return object.mid(5, object.size() - 6);
}

// Answers every modal window of a refused start-up login: the login is sent once, its refusal
// acknowledged, then the dialog is left and the end of the client confirmed.
void AnswerRefusedLogin(ModalDriver &driver, QStringList &seen)
{
    auto logins = std::make_shared<int>(0);
    const auto answer = [&seen, logins](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == "确定" || button->text() == "是")
                    button->click();
            return;
        }
        // Clicked after the handler has returned: leaving asks a question of its own.
        if (qobject_cast<TFrm_Clt_LoginUser *>(modal))
            QTimer::singleShot(0, child<QPushButton>(modal, ++*logins == 1 ? "BitBtn1" : "BitBtn2"),
                               &QPushButton::click);
    };
    for (int i = 0; i < 5; ++i)
        driver.expect(answer);
}

} // namespace

class TestShellMainIdentity : public QObject {
    Q_OBJECT
private slots:
    void startupLoginCarriesTheFileVersion();
};

void TestShellMainIdentity::startupLoginCarriesTheFileVersion()
{
    FakeMakerService maker;
    maker.setWanIpAnswer("ip:203.0.113.7");
    qputenv("MOX_MAKER_URL", maker.url().toUtf8());
    CaptureServer server;
    server.setResponder([](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target.endsWith("/AA_LinkSrv/"))
            return CaptureServer::httpResponse(200, R"({"result":[{"linkstatus":"ok","srv_status":"1","srv_pwd":"1",)"
                                                    R"("srv_version":"2022031401","srv_sys_dbver":"7","srv_act_dbver":"13"}]})");
        if (request.target.endsWith("/XT_LoginUser/"))
            return CaptureServer::httpResponse(200, R"({"result":[{"myresult":"2","msg":"密码错误"}]})");
        return CaptureServer::httpResponse(200, R"({"result":[{}]})");
    });
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    LocalStore::setFolder(folder.path());
    QCOMPARE(LocalStore::saveServerConfig({0, "127.0.0.1", int(server.port()), QString()}), QString());
    LocalStore::closeThreadConnections();
    QCOMPARE(writeRememberedLogin(folder.filePath("config.ini"), {1, "演示账套", 3, "李仓管", "x"}), QString());

    QStringList seen;
    ModalDriver driver;
    AnswerRefusedLogin(driver, seen);
    QCOMPARE(RunClient({QStringLiteral(TEST_BINARY_DIR "/bin/MOX51Clt"), "--exe-dir", folder.path()}), 0);
    QCOMPARE(seen, (QStringList{"密码错误", "是否确定退出系统？"}));

    std::vector<CapturedRequest> logins;
    for (const CapturedRequest &request : server.requests())
        if (request.target.endsWith("/XT_LoginUser/"))
            logins.push_back(request);
    QCOMPARE(logins.size(), size_t(1));
    const QString machine = "PC@" + HostNameText() + "@" + MacAddressText() + "@" + SystemDescription()
        + "@5.1.0.0002(Build2022031401)";
    const QByteArray expected = R"({"loginflag":"0","accountid":"1","loginguid":")" + LoginGuid.toLatin1()
        + R"(","loginstatus":"1","oldopid":"3","newopid":"3","pwd":"x","loginclt":)"
        + JsonText(LanIpText() + "[203.0.113.7]:" + QString::number(server.port())) + R"(,"loginmachine":)"
        + JsonText(machine) + "}";
    QCOMPARE(logins.front().body, expected);
    qunsetenv("MOX_MAKER_URL");
}

int main(int argc, char *argv[])
{
    // The single-instance lock lives in the runtime folder: a private one keeps this suite apart.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestShellMainIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_main_identity.moc"
