// The client: every subsystem registered, then the start-up sequence and the main window
// until it ends.
#include "Registrations.h"
#include "Startup.h"
#include "Worker.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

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
    RegisterSubsystems();
    const int code = RunClient(QApplication::arguments());
    WaitForWorkers(WorkerExitLimit);
    return code;
}
