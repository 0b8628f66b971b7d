// The client's end: the exit's wait box while the log-out goes out, and a downloaded updater
// started exactly once on each way to it (start-up, change of server, change of account set,
// the menu's online update), against capturing servers and a fake maker's web service.
#include "ApplicationExit.h"
#include "CaptureServer.h"
#include "Clt_ConCfg.h"
#include "Clt_DM2.h"
#include "Clt_LoginUser.h"
#include "DemoServer.h"
#include "FakeMakerService.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "Main.h"
#include "ModalDriver.h"
#include "Services.h"
#include "PC_UpdateVer.h"
#include "Startup.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QByteArray SameBuild = "2022031401";
const QByteArray NewerBuild = "2022031402";

QByteArray LinkReply(const QByteArray &build)
{
    return R"({"result":[{"linkstatus":"ok","srv_status":"1","srv_pwd":"1","srv_version":")" + build
        + R"(","srv_sys_dbver":"7","srv_act_dbver":"13"}]})";
}

// A server of the given build that answers every other request with an empty record.
void ServeBuild(CaptureServer &server, const QByteArray &build)
{
    server.setResponder([build](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target.endsWith("/AA_LinkSrv/"))
            return CaptureServer::httpResponse(200, LinkReply(build));
        return CaptureServer::httpResponse(200, R"({"result":[{}]})");
    });
}

// Clicks a button once the handler that found it has returned (the click may open a modal).
void ClickLater(QWidget *form, const char *name)
{
    QTimer::singleShot(0, child<QPushButton>(form, name), &QPushButton::click);
}

} // namespace

class TestShellMainEnding : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void exitShowsItsWaitWhileLoggingOut();
    void updaterStartsOnceFromStartUp();
    void updaterStartsOnceAfterAChangeOfServer();
    void updaterStartsOnceAfterAChangeOfAccountSet();
    void updaterStartsOnceFromTheMenu();

private:
    // The fake updater: a signed program that adds a line to a file each time it runs.
    void offerUpdater();
    int updaterRuns() const;
    // No second run follows the first (the two were seen 90 ms apart).
    void verifySingleRun();
    // A downloaded updater waiting for the end of the client, as a finished download leaves it.
    void leaveUpdaterWaiting();
    // The logged-in main window against server, its start worker finished.
    TFrm_Main *openMainWindow(CaptureServer &server);

    std::unique_ptr<FakeMakerService> maker_;
    std::unique_ptr<ProgramFolder> folder_;
    FakeMakerService::KeyPair keys_;
    QByteArray updater_;
    QString runsPath_;
    std::unique_ptr<TFrm_Main> main_;
    std::unique_ptr<TFrm_WaitLoading1> wait_;
};

void TestShellMainEnding::init()
{
    maker_ = std::make_unique<FakeMakerService>();
    QVERIFY(maker_->isListening());
    qputenv("MOX_MAKER_URL", maker_->url().toUtf8());
    folder_ = std::make_unique<ProgramFolder>();
    QVERIFY(folder_->isValid());
    runsPath_ = QDir(folder_->path()).filePath("updater-runs.txt");
    keys_ = FakeMakerService::newKeyPair();
    UpdatePublicKey = QString::fromLatin1(keys_.publicKey.toBase64());
    InitStartValues();
    InitGlobalTexts();
    ExeDir = folder_->path();
    LoginGuid = NewGuidText();
    RegisterOnlineUpdate();
}

void TestShellMainEnding::cleanup()
{
    main_.reset();
    Frm_Main = nullptr;
    Frm_WaitLoading1 = nullptr;
    wait_.reset();
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    LocalStore::closeThreadConnections();
    ClearApplicationExit();
    folder_.reset();
    maker_.reset();
    qunsetenv("MOX_MAKER_URL");
}

void TestShellMainEnding::offerUpdater()
{
    updater_ = "#!/bin/sh\necho run >> '" + runsPath_.toUtf8() + "'\n";
    maker_->setManifest("5.1", R"({"version":"3","title":"2022031402","content":"增加：\n1、新功能"})");
    maker_->setUpdater("5.1", updater_, FakeMakerService::sign(updater_, keys_.secretKey));
}

int TestShellMainEnding::updaterRuns() const
{
    QFile runs(runsPath_);
    return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
}

void TestShellMainEnding::verifySingleRun()
{
    QTRY_COMPARE_WITH_TIMEOUT(updaterRuns(), 1, 10000);
    QVERIFY(!QTest::qWaitFor([this] { return updaterRuns() > 1; }, 500));
}

void TestShellMainEnding::leaveUpdaterWaiting()
{
    offerUpdater();
    QFile program(UpgraderPath);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write(updater_);
    program.close();
    QFile::setPermissions(UpgraderPath, QFile::permissions(UpgraderPath) | QFile::ExeOwner);
    QFile signature(UpgraderPath + ".sig");
    QVERIFY(signature.open(QIODevice::WriteOnly));
    signature.write(FakeMakerService::sign(updater_, keys_.secretKey));
    UpdateCancelled = false;
}

TFrm_Main *TestShellMainEnding::openMainWindow(CaptureServer &server)
{
    BaseUrl = server.url() + "/ROVAro/5.1/TServerMethods1/";
    SrvConnected = true;
    SrvBuild = ClientBuild;
    AccountId = 1;
    AccountName = "演示账套";
    OpId = 2;
    OpName = "张业务";
    LoggedIn = true;
    ClientIp = "127.0.0.1:" + QString::number(server.port());
    ClientMachine = "PC@test";
    Clt_DM1 = new TClt_DM1(qApp);
    wait_ = std::make_unique<TFrm_WaitLoading1>();
    Frm_WaitLoading1 = wait_.get();
    Services().shell.QuitClient.set([] {
        if (Frm_Main)
            Frm_Main->QuitClient();
    });
    main_ = std::make_unique<TFrm_Main>();
    Frm_Main = main_.get();
    QSignalSpy loaded(main_.get(), &TFrm_Main::MainLoadFinished);
    main_->show();
    if (!loaded.wait(30000))
        return nullptr;
    return main_.get();
}

// A slow log-out: the whole time it is on its way, the wait box says so over the disabled main
// window; then the client ends.
void TestShellMainEnding::exitShowsItsWaitWhileLoggingOut()
{
    CaptureServer server;
    TFrm_Main *main = openMainWindow(server);
    QVERIFY(main);
    QDir(ExeDir).mkpath("Tmp");
    std::atomic<bool> logoutArrived{false};
    // The log-out is answered once the test has seen the wait box (or given up on it).
    auto answerLogout = std::make_shared<QSemaphore>();
    server.setResponder([&, answerLogout](const CapturedRequest &request) -> std::optional<QByteArray> {
        if (request.target.endsWith("/XT_LoginUser/")) {
            logoutArrived = true;
            answerLogout->tryAcquire(1, 10000);
        }
        return CaptureServer::httpResponse(200, R"({"result":[{}]})");
    });
    QStringList seen;
    ModalDriver driver;
    driver.answerMessage("是", &seen);
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->close();
    const auto release = qScopeGuard([&] { answerLogout->release(); });
    QTRY_VERIFY_WITH_TIMEOUT(logoutArrived, 10000);
    QVERIFY(Frm_WaitLoading1->isVisible());
    QCOMPARE(Frm_WaitLoading1->message(), QString("正在退出系统，请稍候......"));
    QVERIFY(Frm_WaitLoading1->windowHandle() && Frm_WaitLoading1->windowHandle()->isExposed());
    QVERIFY(main->isVisible());
    QVERIFY(!main->isEnabled());
    QCOMPARE(ended.count(), 0);
    answerLogout->release();
    QVERIFY(ended.wait(10000));
    QCOMPARE(seen, QStringList{"是否确定退出系统？"});
    QVERIFY(!QDir(ExeDir).exists("Tmp"));
}

// A server of a newer build at start-up: the update dialog fetches the updater by itself and
// start-up ends with it running.
void TestShellMainEnding::updaterStartsOnceFromStartUp()
{
    offerUpdater();
    CaptureServer newer;
    ServeBuild(newer, NewerBuild);
    LocalStore::setFolder(folder_->path());
    QCOMPARE(LocalStore::saveServerConfig({0, "127.0.0.1", int(newer.port()), QString()}), QString());
    LocalStore::closeThreadConnections();
    QStringList seen;
    ModalDriver driver;
    for (int i = 0; i < 2; ++i)   // the connection dialog and the update dialog go by themselves
        driver.expect([&](QWidget *modal) { seen << modal->metaObject()->className(); });
    QCOMPARE(RunClient({QStringLiteral(TEST_BINARY_DIR "/bin/MOX51Clt"), "--exe-dir", folder_->path()}), 0);
    QVERIFY(driver.unexpected.isEmpty());
    QVERIFY(seen.contains("TFrm_PC_UpdateVer"));
    verifySingleRun();
}

// "服务器配置" to a server of a newer build: the update dialog, then the end of the client.
void TestShellMainEnding::updaterStartsOnceAfterAChangeOfServer()
{
    offerUpdater();
    CaptureServer server;
    TFrm_Main *main = openMainWindow(server);
    QVERIFY(main);
    CaptureServer newer;
    ServeBuild(newer, NewerBuild);
    QStringList seen;
    ModalDriver driver;
    driver.answerMessage("是", &seen);
    driver.expect([&](TFrm_Clt_ConCfg *modal) {
        child<QLineEdit>(modal, "Edit1")->setText("127.0.0.1");
        child<QLineEdit>(modal, "Edit2")->setText(QString::number(newer.port()));
        ClickLater(modal, "BitBtn1");
    });
    driver.expect([&](QWidget *modal) { seen << modal->metaObject()->className(); });
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->RunCommand("B_S_ConCfgClick");
    QVERIFY(ended.wait(30000));
    QCOMPARE(seen, (QStringList{"是否确定更改服务器配置？更换前将自动关闭当前账套！", "TFrm_PC_UpdateVer"}));
    QVERIFY(driver.unexpected.isEmpty());
    verifySingleRun();
}

// "更换账套" with a downloaded updater waiting, then leaving the login: the end starts it.
void TestShellMainEnding::updaterStartsOnceAfterAChangeOfAccountSet()
{
    CaptureServer server;
    ServeBuild(server, SameBuild);
    TFrm_Main *main = openMainWindow(server);
    QVERIFY(main);
    leaveUpdaterWaiting();
    QStringList seen;
    ModalDriver driver;
    driver.answerMessage("是", &seen);
    driver.expect([&](QWidget *modal) {
        seen << modal->metaObject()->className();
        ClickLater(modal, "BitBtn2");
    });
    driver.answerMessage("是", &seen);
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->RunCommand("B_S_ChangeActClick");
    QVERIFY(ended.wait(30000));
    QCOMPARE(seen, (QStringList{"是否确定更换账套？更换前将自动关闭当前账套！", "TFrm_Clt_LoginUser",
                                "是否确定退出系统？"}));
    verifySingleRun();
}

// "在线升级": the download closes the main window, which ends without a question and starts it.
void TestShellMainEnding::updaterStartsOnceFromTheMenu()
{
    offerUpdater();
    CaptureServer server;
    ServeBuild(server, SameBuild);
    TFrm_Main *main = openMainWindow(server);
    QVERIFY(main);
    QStringList seen;
    ModalDriver driver;
    driver.expect([&](TFrm_PC_UpdateVer *dialog) {
        seen << dialog->metaObject()->className();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->CheckResult(), 2, 10000);
        ClickLater(dialog, "BitBtn1");
    });
    QSignalSpy ended(main, &TFrm_Main::ClientEnded);
    main->RunCommand("B_M_UpdateClick");
    QVERIFY(ended.wait(30000));
    QCOMPARE(seen, QStringList{"TFrm_PC_UpdateVer"});
    QVERIFY(driver.unexpected.isEmpty());
    verifySingleRun();
}

int main(int argc, char *argv[])
{
    // The single-instance lock lives in the runtime folder: a private one keeps this suite apart.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestShellMainEnding test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_main_ending.moc"
