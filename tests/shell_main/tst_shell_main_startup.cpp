// Start-up of the client: the local files, the single instance, a server of another build,
// and the whole way from the stored server settings and a remembered login to the main window
// and back out.
#include "CaptureServer.h"
#include "Clt_DM2.h"
#include "Clt_LoginUser.h"
#include "DemoServer.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "LunarCalendar.h"
#include "Main.h"
#include "MainLogic.h"
#include "ModalDriver.h"
#include "RememberedLogin.h"
#include "SingleInstance.h"
#include "Startup.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

QString RuntimeFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

QString ClientProgram()
{
    return QStringLiteral(TEST_BINARY_DIR "/bin/MOX51Clt");
}

bool LockHeldByAnother()
{
    SingleInstance probe(ApplicationTitle(), RuntimeFolder());
    return !probe.tryLock();
}

void WriteFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

class TestShellMainStartup : public QObject {
    Q_OBJECT
private slots:
    void missingLocalFile_data();
    void missingLocalFile();
    void secondInstanceEndsSilently();
    void serverOfAnotherBuildGetsNoLogin_data();
    void serverOfAnotherBuildGetsNoLogin();
    void startUpToMainWindowAndOut();
};

void TestShellMainStartup::missingLocalFile_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("message");
    QTest::newRow("connection file") << QStringList{"cltgridcfg.mdb", "cltprintcfg.mdb"} << "客户端连接配置文件丢失！";
    QTest::newRow("grid file") << QStringList{"cltconcfg.mdb", "cltprintcfg.mdb"} << "客户端表格配置文件丢失！";
    QTest::newRow("print file") << QStringList{"cltconcfg.mdb", "cltgridcfg.mdb"} << "客户端打印配置文件丢失！";
    QTest::newRow("all three") << QStringList{} << "客户端连接配置文件丢失！";
}

void TestShellMainStartup::missingLocalFile()
{
    QFETCH(QStringList, present);
    QFETCH(QString, message);
    ProgramFolder folder(present);
    QVERIFY(folder.isValid());
    QStringList seen;
    ModalDriver driver;
    driver.answerMessage("确定", &seen);
    QCOMPARE(RunClient({ClientProgram(), "--exe-dir", folder.path()}), 0);
    QCOMPARE(seen, QStringList{message});
    QVERIFY(driver.unexpected.isEmpty());
    QCOMPARE(ExeDir, folder.path());
    QVERIFY(!Clt_DM1);
    QVERIFY(!Frm_Main);
}

// The first client waits on its message about a missing file while holding the lock; a second
// start ends at once without a window, and once the first has gone the next start runs again.
void TestShellMainStartup::secondInstanceEndsSilently()
{
    ProgramFolder folder({"cltconcfg.mdb", "cltprintcfg.mdb"});
    QVERIFY(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", RuntimeFolder());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QStringList arguments = {"--exe-dir", folder.path()};
    const auto startClient = [&](QProcess &process) {
        process.setProcessEnvironment(environment);
        process.start(ClientProgram(), arguments);
        QVERIFY(process.waitForStarted(5000));
    };

    QProcess first;
    startClient(first);
    QTRY_VERIFY_WITH_TIMEOUT(LockHeldByAnother(), 10000);

    QProcess second;
    startClient(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    QVERIFY(first.waitForFinished(5000));
    QProcess third;
    startClient(third);
    QTRY_VERIFY_WITH_TIMEOUT(LockHeldByAnother(), 10000);
    third.kill();
    QVERIFY(third.waitForFinished(5000));
}

void TestShellMainStartup::serverOfAnotherBuildGetsNoLogin_data()
{
    QTest::addColumn<QByteArray>("serverBuild");
    QTest::addColumn<QString>("message");
    QTest::newRow("newer server") << QByteArray("2022031402")
                                  << "服务器版本高于您当前使用的客户端版本，请升级客户端后再登陆！";
    QTest::newRow("older server") << QByteArray("2022031312") << ClientNewerText();
}

// The stored server passes the connection test with another build: its message, then the end,
// without a login dialog and without any request after the test.
void TestShellMainStartup::serverOfAnotherBuildGetsNoLogin()
{
    QFETCH(QByteArray, serverBuild);
    QFETCH(QString, message);
    const QByteArray reply = R"({"result":[{"linkstatus":"ok","srv_status":"1","srv_pwd":"1","srv_version":")"
        + serverBuild + R"(","srv_sys_dbver":"7","srv_act_dbver":"13"}]})";
    CaptureServer server;
    // A slow answer keeps the connection dialog up long enough for the driver to see it.
    server.setResponder([reply](const CapturedRequest &) -> std::optional<QByteArray> {
        QThread::msleep(300);
        return CaptureServer::httpResponse(200, reply);
    });
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    LocalStore::setFolder(folder.path());
    QCOMPARE(LocalStore::saveServerConfig({0, "127.0.0.1", int(server.port()), QString()}), QString());
    LocalStore::closeThreadConnections();

    QStringList seen;
    ModalDriver driver;
    driver.expect([&](QWidget *modal) { seen << modal->metaObject()->className(); });   // tests by itself
    driver.answerMessage("确定", &seen);
    QCOMPARE(RunClient({ClientProgram(), "--exe-dir", folder.path()}), 0);
    QCOMPARE(seen, (QStringList{"TFrm_Clt_ConCfg", message}));
    QVERIFY(driver.unexpected.isEmpty());
    QCOMPARE(SrvBuild, serverBuild.toInt());
    QCOMPARE(server.requests().size(), size_t(1));
    QVERIFY(server.requests().front().target.endsWith("/AA_LinkSrv/"));
    QVERIFY(!Frm_Main);
    // The next case starts from a program folder of its own.
    delete Clt_DM1;
    Clt_DM1 = nullptr;
}

// Stored server settings and a remembered login: the connection test passes by itself, the
// login goes through, the main window starts with its status bar and home tab, and closing it
// logs out and removes the temporary folders.
void TestShellMainStartup::startUpToMainWindowAndOut()
{
    DemoServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    LocalStore::setFolder(folder.path());
    QCOMPARE(LocalStore::saveServerConfig({0, "127.0.0.1", int(server.port()), QString()}), QString());
    LocalStore::closeThreadConnections();
    QCOMPARE(writeRememberedLogin(folder.filePath("config.ini"), {1, "演示账套", 1, "管理员", "demo"}), QString());
    QVERIFY(QDir(folder.path()).mkpath("Tmp/sub"));
    WriteFile(folder.filePath("Tmp/sub/a.txt"));
    QVERIFY(QDir(folder.path()).mkpath("PrintPic"));
    WriteFile(folder.filePath("MoxUpgrader.exe"));

    QStringList seen;
    ModalDriver driver;
    // The connection dialog tests by itself and may have closed before the driver looks.
    const auto answer = [&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == "是")
                    button->click();
            return;
        }
        seen << modal->metaObject()->className();
        if (qobject_cast<TFrm_Clt_LoginUser *>(modal))
            modal->findChild<QPushButton *>("BitBtn1")->click();
    };
    for (int i = 0; i < 3; ++i)
        driver.expect(answer);

    QString status, caption;
    QStringList tabs;
    // The start worker has ended once the home tab is there and the wait box has let go.
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, [&] {
        if (!Frm_Main || Frm_Main->TabCaptions().isEmpty() || !Frm_Main->isEnabled())
            return;
        watch.stop();
        status = Frm_Main->StatusText(2) + "|" + Frm_Main->StatusText(3) + "|" + Frm_Main->StatusText(4);
        caption = Frm_Main->windowTitle();
        tabs = Frm_Main->TabCaptions();
        Frm_Main->close();
    });
    watch.start();
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });   // never hang the suite

    QCOMPARE(RunClient({ClientProgram(), "--exe-dir", folder.path()}), 0);
    if (seen.value(0) == "TFrm_Clt_ConCfg")
        seen.removeFirst();
    QCOMPARE(seen, (QStringList{"TFrm_Clt_LoginUser", "是否确定退出系统？"}));
    QVERIFY(driver.unexpected.isEmpty());
    QCOMPARE(status, TodayStatusText(QDate::currentDate()) + "|演示账套|管理员(" + RightName + ")");
    QCOMPARE(caption, QString("星禾样品管理软件客户端5.1"));
    QCOMPARE(tabs, QStringList{"导航窗口"});
    QVERIFY(ClientIp.endsWith(":" + QString::number(server.port())));
    QVERIFY(ClientMachine.startsWith("PC"));
    QVERIFY(!QFile::exists(folder.filePath("Tmp")));
    QVERIFY(!QFile::exists(folder.filePath("PrintPic")));
    QVERIFY(!QFile::exists(folder.filePath("MoxUpgrader.exe")));
    QVERIFY(!Frm_Main);
}

int main(int argc, char *argv[])
{
    // The single-instance lock lives in the runtime folder: a private one keeps this suite apart
    // from a client the developer runs and from other suites.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestShellMainStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_main_startup.moc"
