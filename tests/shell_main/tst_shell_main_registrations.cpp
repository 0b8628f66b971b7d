// After every subsystem's registration, nothing is left dead by mistake: each entry point of
// the services and each tab, modal and action command of the main window is filled or
// disabled on purpose, and no registration names a command that does not exist.
#include "Main.h"
#include "MainLogic.h"
#include "Registrations.h"
#include "Services.h"

#include <QApplication>
#include <QTest>

class TestShellMainRegistrations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyEntryPointIsBound();
    void everyCommandIsBound();
    void disabledCommandsAreDisabledOnTheRibbon();
    void aMistypedRegistrationIsFound();
};

void TestShellMainRegistrations::initTestCase()
{
    RegisterSubsystems();
}

void TestShellMainRegistrations::everyEntryPointIsBound()
{
    const QStringList unbound = UnboundServiceEntries();
    QVERIFY2(unbound.isEmpty(), qPrintable(unbound.join(", ")));
}

void TestShellMainRegistrations::everyCommandIsBound()
{
    const QStringList unbound = TFrm_Main::UnboundCommands();
    QVERIFY2(unbound.isEmpty(), qPrintable(unbound.join(", ")));
}

// A window registered under a wrong id leaves its command dead; the check names both.
void TestShellMainRegistrations::aMistypedRegistrationIsFound()
{
    TFrm_Main::RegisterModalWindow("B_M_AboutClik", [](QWidget *) { return 0; });
    QCOMPARE(TFrm_Main::UnboundCommands(), QStringList{"B_M_AboutClik"});
}

// A command disabled on purpose is disabled on the ribbon; a registered one is enabled.
void TestShellMainRegistrations::disabledCommandsAreDisabledOnTheRibbon()
{
    TFrm_Main main;
    QVERIFY(!main.CommandEnabled("B_S_InputDataClick"));
    QVERIFY(main.CommandEnabled("B_M_AboutClick"));
    QVERIFY(main.CommandEnabled("B_C_StockListClick"));
    QVERIFY(main.CommandEnabled("dxBarLargeButton18Click"));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestShellMainRegistrations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_main_registrations.moc"
