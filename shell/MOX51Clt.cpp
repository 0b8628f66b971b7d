// The client: start-up sequence, then the main window until it ends.
#include "About.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_UpdateLog.h"
#include "Main.h"
#include "PC_UpdateVer.h"
#include "ServerTools.h"
#include "Startup.h"
#include "XT_Welcome.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The shell's own windows behind the main window's commands; the other subsystems register
// theirs here as they arrive.
void RegisterWindows()
{
    TFrm_Main::RegisterHomePage([](QWidget *owner) { return new TFrm_XT_Welcome(owner); });
    RegisterServerTools();
    RegisterOnlineUpdate();
    RegisterUpdateLog();
    RegisterCallboardViewer();
    TFrm_Main::RegisterModalWindow("B_M_AboutClick", [](QWidget *owner) {
        TFrm_About about(owner);
        about.exec();
        return 0;
    });
}

// Qt's own dialogs (file dialog, colour picker, context menus) speak Chinese like the rest.
void InstallQtTranslation(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        qWarning("Qt's Chinese translation (qt6-translations-l10n) is not installed");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallQtTranslation(app);
    RegisterWindows();
    return RunClient(QApplication::arguments());
}
