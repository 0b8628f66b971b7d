#include "ApplicationLook.h"

#include "ChineseFont.h"
#include "CommandIcons.h"
#include "LoginState.h"

#include <QApplication>

void ApplyApplicationLook()
{
    QApplication::setApplicationName(ApplicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("MOX51Clt"));
    QApplication::setWindowIcon(ApplicationIcon());
    QApplication::setFont(ChineseFirst(QApplication::font()));
}
