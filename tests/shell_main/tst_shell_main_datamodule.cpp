// The shared data module: what it does to the program folder and the application at start.
#include "Clt_DM2.h"
#include "DemoServer.h"
#include "LoginState.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsOnTheProgramFolder();
    void translationFileAppliedWhenPresent();
};

void TestDataModule::init()
{
    InitStartValues();
    InitGlobalTexts();
}

void TestDataModule::startsOnTheProgramFolder()
{
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    ExeDir = folder.path();
    QFile stale(folder.filePath("MoxUpgrader.exe"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    UpdateCancelled = false;
    TClt_DM1 module;
    QVERIFY(!QFile::exists(folder.filePath("MoxUpgrader.exe")));
    QVERIFY(UpdateCancelled);
    QCOMPARE(UpgraderPath, folder.filePath("MoxUpgrader.exe"));
    QCOMPARE(LocalUpdateNo, 2);
    QCOMPARE(UpdaterUrl, MakerWebUrl + "/down/upload/soft/x86/5.1/c/cltupdate.exe");
    QCOMPARE(UpdateManifestUrl, MakerWebUrl + "/down/upload/soft/x86/5.1/c/clt.ini");
    QVERIFY(module.Con_Print.isOpen());
    QVERIFY(module.Query_Print->exec("SELECT count(*) FROM printcfg"));
    QCOMPARE(module.cxImgs_PrintStatus.size(), 2);
    QCOMPARE(module.cxImgs_BillSource.size(), 2);
    QCOMPARE(module.cxImgs_BillSource.first().size(), QSize(24, 24));
    QVERIFY(module.LocalizerFile.isEmpty());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    module.CloseLocalConnections();
    QVERIFY(!module.Con_Print.isOpen());
}

void TestDataModule::translationFileAppliedWhenPresent()
{
    ProgramFolder folder;
    ExeDir = folder.path();
    QFile ini(folder.filePath("Res_DevChs.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[QPlatformTheme]\nCancel=取消\n");
    ini.close();
    {
        TClt_DM1 module;
        QCOMPARE(module.LocalizerFile, ini.fileName());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QString("OK"));
    }
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}

QTEST_MAIN(TestDataModule)
#include "tst_shell_main_datamodule.moc"
