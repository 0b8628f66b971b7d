// The online update against a fake maker's web service (good and bad signatures, an error
// page), and the computer clock against a loopback SNTP responder with the clock setter
// replaced.
#include "Clt_DM2.h"
#include "FakeMakerService.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "ModalDriver.h"
#include "PC_UpdateVer.h"
#include "ServerTools.h"
#include "Sntp.h"
#include "SntpResponder.h"
#include "ui_PC_UpdateVer.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A program that leaves a mark when it runs.
QByteArray MarkingProgram(const QString &markPath)
{
    // A shell script that writes to markPath when run. The tests learn whether the downloaded
    // program was started by checking whether that file exists.
    return "#!/bin/sh\necho started > '" + markPath.toUtf8() + "'\n";
}

} // namespace

// init() and cleanup() run around every test, so each test gets a fresh fake service, temporary
// folder, key pair and global settings.
class TestHomeNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void signedUpdaterIsSavedAndStarted();
    void badSignatureSavesNothing();
    void errorPageIsNeverSaved();
    void missingUpdaterIsReported();
    void changedUpdaterIsNotStarted();
    void cancelledDownloadLeavesNothing();
    void startupModeDownloadsAndHandsOver();
    void startupModeWithBadSignatureReportsAndStays();
    void upToDateManifestDisablesUpgrade();

    void clockIsSetFromTheTimeServer();
    void refusedClockChangeFails();
    void silentOrInvalidTimeServerGivesNoTime();

private:
    void serveUpdate(const QByteArray &program, const QByteArray &signature, const char *version = "3");

    std::unique_ptr<FakeMakerService> maker_;
    std::unique_ptr<QTemporaryDir> folder_;
    FakeMakerService::KeyPair keys_;
    QString mark_;
};

void TestHomeNetwork::init()
{
    // Points the global update settings at this run's service and folder. The trusted key is this
    // run's fresh public key in Base64.
    InitGlobalTexts();
    maker_ = std::make_unique<FakeMakerService>();
    QVERIFY(maker_->isListening());
    folder_ = std::make_unique<QTemporaryDir>();
    ExeDir = folder_->path();
    keys_ = FakeMakerService::newKeyPair();
    UpdatePublicKey = QString::fromLatin1(keys_.publicKey.toBase64());
    const QString prefix = maker_->url() + FakeMakerService::updateFolder("5.1");
    UpdateManifestUrl = prefix + "clt.ini";
    UpdaterUrl = prefix + "cltupdate.exe";
    UpgraderPath = ExeDir + "/MoxUpgrader.exe";
    // A served manifest version of 3 counts as newer than this local number, and version 2 as
    // current.
    LocalUpdateNo = 2;
    // UpdateCancelled starts true. Tests that expect RunUpgrader to start the program set it false
    // first.
    UpdateCancelled = true;
    mark_ = ExeDir + "/started.txt";
}

void TestHomeNetwork::cleanup()
{
    // Resets the cancel flag, then stops the service and deletes the temporary folder with
    // everything the test saved.
    UpdateCancelled = true;
    maker_.reset();
    folder_.reset();
}

void TestHomeNetwork::serveUpdate(const QByteArray &program, const QByteArray &signature, const char *version)
{
    // The manifest is JSON with version, title (the new build number) and content. The updater and
    // its detached signature are served separately.
    maker_->setManifest("5.1", QByteArray("{\"version\":\"") + version
                                   + "\",\"title\":\"2022052001\",\"content\":\"增加：\\n1、新功能\"}");
    maker_->setUpdater("5.1", program, signature);
}

void TestHomeNetwork::signedUpdaterIsSavedAndStarted()
{
    const QByteArray program = MarkingProgram(mark_);
    serveUpdate(program, FakeMakerService::sign(program, keys_.secretKey));
    // An older file already at the target path must be replaced by the download.
    QFile::copy(QStringLiteral(TEST_SOURCE_DIR "/README.md"), UpgraderPath);   // an older download

    HttpClient client;
    UpdateCancelled = false;   // as the dialog does when the download starts
    qint64 lastReceived = 0;
    // The download returns an empty string on success. The last progress call reports the full
    // program size, and returning true lets the transfer go on.
    QCOMPARE(DownloadUpdater(client, UpdaterUrl, UpgraderPath, UpdatePublicKey,
                             [&](qint64 received, qint64) { lastReceived = received; return true; }),
             QString());
    QCOMPARE(lastReceived, qint64(program.size()));
    QFile saved(UpgraderPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), program);

    UpdateCancelled = false;
    // RunUpgrader also returns an empty string on success. The program runs on its own, so the
    // mark is awaited.
    QCOMPARE(RunUpgrader(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark_), 5000);
}

void TestHomeNetwork::badSignatureSavesNothing()
{
    const QByteArray program = MarkingProgram(mark_);
    const FakeMakerService::KeyPair stranger = FakeMakerService::newKeyPair();
    // Signed with a stranger's key, the download is refused with a message about the signature.
    serveUpdate(program, FakeMakerService::sign(program, stranger.secretKey));
    QFile::copy(QStringLiteral(TEST_SOURCE_DIR "/README.md"), UpgraderPath);

    HttpClient client;
    const QString message = DownloadUpdater(client, UpdaterUrl, UpgraderPath, UpdatePublicKey, {});
    QVERIFY(message.contains(QStringLiteral("签名")));
    QVERIFY(!QFile::exists(UpgraderPath));   // the old file is gone too
    UpdateCancelled = false;
    QVERIFY(!RunUpgrader().isEmpty());
    // Waits long enough for a wrongly started program to have left its mark.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(mark_));
}

void TestHomeNetwork::errorPageIsNeverSaved()
{
    maker_->setUpdaterErrorPage("5.1");
    HttpClient client;
    const QString message = DownloadUpdater(client, UpdaterUrl, UpgraderPath, UpdatePublicKey, {});
    QVERIFY(!message.isEmpty());
    QVERIFY(!QFile::exists(UpgraderPath));
    // The service answered with an error page. The request log shows the signature was fetched
    // from the updater URL plus .sig.
    QVERIFY(maker_->requestedPaths().contains(FakeMakerService::updateFolder("5.1") + "cltupdate.exe.sig"));
}

void TestHomeNetwork::missingUpdaterIsReported()
{
    HttpClient client;   // nothing served: the service answers 404
    const QString message = DownloadUpdater(client, UpdaterUrl, UpgraderPath, UpdatePublicKey, {});
    // A 404 reply gives the network-error text followed by the status code.
    QVERIFY(message.startsWith(QStringLiteral("网络错误或更新文件不存在！")));
    QVERIFY(message.contains(QStringLiteral("404")));
    QVERIFY(!QFile::exists(UpgraderPath));
}

void TestHomeNetwork::changedUpdaterIsNotStarted()
{
    const QByteArray program = MarkingProgram(mark_);
    serveUpdate(program, FakeMakerService::sign(program, keys_.secretKey));
    HttpClient client;
    UpdateCancelled = false;
    QCOMPARE(DownloadUpdater(client, UpdaterUrl, UpgraderPath, UpdatePublicKey, {}), QString());
    QVERIFY(QFile::exists(UpgraderPath));
    QFile changed(UpgraderPath);
    // Changing the file after a verified download makes RunUpgrader refuse it, so the file is
    // checked again before it is started.
    QVERIFY(changed.open(QIODevice::Append));
    changed.write("echo more\n");
    changed.close();
    UpdateCancelled = false;
    QVERIFY(!RunUpgrader().isEmpty());
    QTest::qWait(200);
    QVERIFY(!QFile::exists(mark_));
}

void TestHomeNetwork::cancelledDownloadLeavesNothing()
{
    const QByteArray program = MarkingProgram(mark_) + QByteArray(512 * 1024, '#');
    serveUpdate(program, FakeMakerService::sign(program, keys_.secretKey));
    HttpClient client;
    UpdateCancelled = false;
    // The callback cancels as soon as data arrives and returns false, which stops the transfer.
    // Nothing is kept, and RunUpgrader then refuses.
    DownloadUpdater(client, UpdaterUrl, UpgraderPath, UpdatePublicKey, [](qint64 received, qint64) {
        if (received > 0)
            UpdateCancelled = true;   // "取消(&C)" while the file arrives
        return !UpdateCancelled;
    });
    QVERIFY(!QFile::exists(UpgraderPath));
    QVERIFY(!RunUpgrader().isEmpty());
}

void TestHomeNetwork::startupModeDownloadsAndHandsOver()
{
    const QByteArray program = MarkingProgram(mark_);
    serveUpdate(program, FakeMakerService::sign(program, keys_.secretKey));
    // Mode 2 checks, downloads and hands over as soon as the dialog is shown. DownloadFinished
    // carries an empty error, and the dialog hides before the program runs.
    UpdateFormMode = 2;
    TFrm_PC_UpdateVer dialog;
    QSignalSpy finished(&dialog, &TFrm_PC_UpdateVer::DownloadFinished);
    dialog.show();
    QVERIFY(finished.wait(10000));   // started without a click
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(dialog.Form()->LB_Msg->text(), QStringLiteral("    发现新版本，请您及时升级......"));
    QVERIFY(!dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark_), 5000);
}

void TestHomeNetwork::startupModeWithBadSignatureReportsAndStays()
{
    const QByteArray program = MarkingProgram(mark_);
    // Sixty-four 'x' bytes have a signature's length but cannot verify.
    serveUpdate(program, QByteArray(64, 'x'));
    UpdateFormMode = 2;
    // ModalDriver answers each message box with 确定 and records its text, and it collects any
    // dialog it did not expect in unexpected.
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    TFrm_PC_UpdateVer dialog;
    QSignalSpy finished(&dialog, &TFrm_PC_UpdateVer::DownloadFinished);
    dialog.show();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE(seen.size(), 1);
    // The single message names the signature. The dialog stays open with the upgrade button
    // disabled and the cancel flag set, and its other button closes it.
    QVERIFY(seen.first().contains(QStringLiteral("签名")));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Form()->BitBtn1->isEnabled());
    QVERIFY(!QFile::exists(UpgraderPath));
    QVERIFY(UpdateCancelled);   // nothing waits to be started at exit
    dialog.Form()->BitBtn2->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(driver.unexpected.isEmpty());
    QVERIFY(!QFile::exists(mark_));
}

void TestHomeNetwork::upToDateManifestDisablesUpgrade()
{
    serveUpdate("x", "y", "2");
    // Mode 1 only checks. CheckFinished carries 1 for up to date, the upgrade button is disabled
    // and the updater is never requested.
    UpdateFormMode = 1;
    TFrm_PC_UpdateVer dialog;
    QSignalSpy checked(&dialog, &TFrm_PC_UpdateVer::CheckFinished);
    dialog.show();
    QVERIFY(checked.wait(10000));
    QCOMPARE(checked.first().first().toInt(), 1);
    QCOMPARE(dialog.Form()->LB_Msg->text(), QStringLiteral("    当前已经是最新版本！"));
    QVERIFY(!dialog.Form()->BitBtn1->isEnabled());
    QVERIFY(!maker_->requestedPaths().contains(FakeMakerService::updateFolder("5.1") + "cltupdate.exe"));
    // A click on the footer shows the long copyright text.
    ModalDriver driver;
    QStringList seen;
    driver.answerMessage(QStringLiteral("确定"), &seen);
    QTest::mouseClick(dialog.Form()->LB_CopyRight_S, Qt::LeftButton);
    QCOMPARE(seen, QStringList{FooterLongText});
    dialog.reject();
}

void TestHomeNetwork::clockIsSetFromTheTimeServer()
{
    SntpResponder responder;
    QVERIFY(responder.isListening());
    // The responder runs an hour ahead. The clock setter is replaced so the test captures the time
    // instead of changing the system clock, with 2 s allowed for the exchange.
    const QDateTime serverTime = QDateTime::currentDateTimeUtc().addSecs(3600);
    responder.setServerTime(serverTime);
    TimeServerHost = QStringLiteral("127.0.0.1");
    TimeServerPort = responder.port();
    QDateTime setTo;
    SetComputerClock = [&](const QDateTime &utc, QString *) {
        setTo = utc;
        return true;
    };
    HttpClient unused;
    QCOMPARE(RequestRefresh(unused, RefreshClock), QStringLiteral("刷新成功！"));
    QVERIFY2(qAbs(setTo.msecsTo(serverTime)) < 2000, qPrintable(setTo.toString(Qt::ISODateWithMs)));
}

void TestHomeNetwork::refusedClockChangeFails()
{
    SntpResponder responder;
    TimeServerHost = QStringLiteral("127.0.0.1");
    TimeServerPort = responder.port();
    SetComputerClock = [](const QDateTime &, QString *error) {
        *error = QStringLiteral("Operation not permitted");
        return false;
    };
    // A setter that fails gives the failure text, after exactly one request to the time server.
    QCOMPARE(SyncClockWithTimeServer(), QStringLiteral("刷新失败！"));
    QCOMPARE(responder.requestsSeen(), 1);
}

void TestHomeNetwork::silentOrInvalidTimeServerGivesNoTime()
{
    SntpResponder responder;
    responder.setBehaviour(SntpResponder::Behaviour::Silent);
    // A silent responder, a kiss-of-death reply and a host that cannot be resolved each give no
    // time within the 300 ms limit. A normal answer within 2 s succeeds.
    QVERIFY(!querySntp(QStringLiteral("127.0.0.1"), responder.port(), 300).ok);
    responder.setBehaviour(SntpResponder::Behaviour::KissOfDeath);
    QVERIFY(!querySntp(QStringLiteral("127.0.0.1"), responder.port(), 300).ok);
    QVERIFY(!querySntp(QStringLiteral("no-such-host.invalid"), 123, 300).ok);
    responder.setBehaviour(SntpResponder::Behaviour::Answer);
    QVERIFY(querySntp(QStringLiteral("127.0.0.1"), responder.port(), 2000).ok);
}

QTEST_MAIN(TestHomeNetwork)
#include "tst_home_network.moc"
