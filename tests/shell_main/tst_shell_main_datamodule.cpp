// The shared data module: what it does to the program folder and the application at start.
#include "Clt_DM2.h"
#include "DemoServer.h"
#include "LoginState.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

// Each test builds a TClt_DM1 on a new program folder and checks what its construction and
// destruction leave in files, globals and the application's translations.
class TestShellMainDataModule : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsOnTheProgramFolder();
    void translationFileAppliedWhenPresent();
    void reportPrintsTheDataSetsWithTheMoneyFunctions();
};

void TestShellMainDataModule::init()
{
    // Runs before each test, so every module below is built after both calls.
    InitStartValues();
    InitGlobalTexts();
}

void TestShellMainDataModule::startsOnTheProgramFolder()
{
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    ExeDir = folder.path();
    // These empty upgrader files stand in for old ones; the module's constructor must delete both
    // and set UpdateCancelled.
    for (const char *name : {"MoxUpgrader.exe", "MoxUpgrader.exe.sig"}) {
        QFile stale(folder.filePath(name));
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    UpdateCancelled = false;
    TClt_DM1 module;
    QVERIFY(!QFile::exists(folder.filePath("MoxUpgrader.exe")));
    QVERIFY(!QFile::exists(folder.filePath("MoxUpgrader.exe.sig")));
    QVERIFY(UpdateCancelled);
    QCOMPARE(UpgraderPath, folder.filePath("MoxUpgrader.exe"));
    // The constructor sets the local update number to 2, builds the updater and manifest addresses
    // from MakerWebUrl, and builds the upgrader path from ExeDir.
    QCOMPARE(LocalUpdateNo, 2);
    QCOMPARE(UpdaterUrl, MakerWebUrl + "/down/upload/soft/x86/5.1/c/cltupdate.exe");
    QCOMPARE(UpdateManifestUrl, MakerWebUrl + "/down/upload/soft/x86/5.1/c/clt.ini");
    QVERIFY(module.Con_Print.isOpen());
    // The print connection is open and already holds a printcfg table.
    QVERIFY(module.Query_Print->exec("SELECT count(*) FROM printcfg"));
    QCOMPARE(module.cxImgs_PrintStatus.size(), 2);
    QCOMPARE(module.cxImgs_BillSource.size(), 2);
    QCOMPARE(module.cxImgs_BillStatus.size(), 1);
    QCOMPARE(module.cxImgs_BillSource.first().size(), QSize(24, 24));
    // Without Res_DevChs.ini, no translation file is recorded and standard texts stay
    // untranslated.
    QVERIFY(module.LocalizerFile.isEmpty());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    // CloseLocalConnections closes the print connection while the module still exists.
    module.CloseLocalConnections();
    QVERIFY(!module.Con_Print.isOpen());
}

void TestShellMainDataModule::translationFileAppliedWhenPresent()
{
    ProgramFolder folder;
    ExeDir = folder.path();
    QFile ini(folder.filePath("Res_DevChs.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Each section names a translation context, and each key=value pair maps a source text to its
    // translation.
    ini.write("[QPlatformTheme]\nCancel=取消\n");
    ini.close();
    {
        TClt_DM1 module;
        QCOMPARE(module.LocalizerFile, ini.fileName());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
        // Texts missing from the file fall back to the source text.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QString("OK"));
    }
    // The inner scope is needed: the translation lasts only while the module exists and is gone
    // once the module is destroyed.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}


// A template reaches the shared print tables by their report names and may call the money
// functions, whatever case it writes their names in.
void TestShellMainDataModule::reportPrintsTheDataSetsWithTheMoneyFunctions()
{
    ProgramFolder folder;
    ExeDir = folder.path();
    TClt_DM1 module;
    // The field is declared before open and the row is appended after it. The template reaches
    // this data set as frxDBDataset2.
    module.FDM_Print2.addField({QStringLiteral("totalamt"), FieldType::Double});
    module.FDM_Print2.open();
    module.FDM_Print2.appendLoadedRow({QVariant(1234.5)});
    const QByteArray page = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxReportTitle Name="ReportTitle1" Height="60" Top="0">
<TfrxMemoView Name="Amount" Left="0" Top="0" Width="600" Height="20" Text="[amttocn(&#60;frxDBDataset2.&#34;totalamt&#34;&#62;)]"/>
<TfrxMemoView Name="Digit" Left="0" Top="30" Width="600" Height="20" Text="[AmtToNum(3,&#60;frxDBDataset2.&#34;totalamt&#34;&#62;)]|[NumToCN('12')]"/>
</TfrxReportTitle></TfrxReportPage></TfrxReport>)";
    QVERIFY2(module.frxReport1.loadFromBytes(page), qPrintable(module.frxReport1.lastError()));
    const PreparedReport &prepared = module.frxReport1.prepare();
    QCOMPARE(int(prepared.pages.size()), 1);
    QStringList texts;
    for (const PlacedItem &item : prepared.pages[0].items)
        texts << item.text;
    // The expected texts are computed with AmountToCapital, AmountDigitAt and CapitalDigit rather
    // than written out. The second memo joins its two expressions with a literal bar.
    QVERIFY2(texts.contains(AmountToCapital(1234.5)), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(AmountDigitAt(3, 1234.5) + "|" + CapitalDigit("12")), qPrintable(texts.join('|')));
}

QTEST_MAIN(TestShellMainDataModule)
#include "tst_shell_main_datamodule.moc"
