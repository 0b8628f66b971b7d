#include "ApplicationLook.h"

#include "ChineseFont.h"
#include "CommandIcons.h"
#include "LoginState.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt's own dialogs, buttons and calendars speak Chinese whatever the system's locale: its
// translation (qt6-translations-l10n) and the Chinese locale for names of months and days,
// dates and numbers. Once per program.
void SpeakChinese()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *translator = new QTranslator(qApp);
    if (translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        qWarning("Qt's Chinese translation (qt6-translations-l10n) is not installed");
}

} // namespace

void ApplyApplicationLook()
{
    QApplication::setApplicationName(ApplicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("MOX51Clt"));
    QApplication::setWindowIcon(ApplicationIcon());
    QApplication::setFont(ChineseFirst(QApplication::font()));
    SpeakChinese();
    KeepDialogsOverOwners();
}
