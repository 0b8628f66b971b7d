/*
 * Sets the display up as X11_TEST_WM asks. prepare() needs DISPLAY. With "none", it fails if a
 * manager already runs. With "openbox", it starts openbox and waits until WindowManagerOnScreen()
 * sees it. The destructor stops a process it started.
 */
#include "WindowManager.h"

#include <QTest>

namespace {

constexpr int StartTimeoutMs = 10000;

QString wantedManager()
{
    // An unset variable means running without a window manager.
    return qEnvironmentVariable("X11_TEST_WM", QStringLiteral("none"));
}

} // namespace

bool WindowManagerOnScreen()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!xprop.waitForFinished(5000))
        return false;
    // xprop prints "window id #" only when the root property names a check window; a timeout
    // counts as no manager.
    return xprop.readAllStandardOutput().contains("window id #");
}

WindowManager::~WindowManager()
{
    // Nothing was started for "none" or for an early failure, so there is nothing to stop.
    if (process_.state() == QProcess::NotRunning)
        return;
    // A polite terminate first; kill only after 5 s, then wait so the process is reaped.
    process_.terminate();
    if (!process_.waitForFinished(5000))
        process_.kill();
    process_.waitForFinished(5000);
}

bool WindowManager::prepare()
{
    const QString wanted = wantedManager();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        error_ = QStringLiteral("no X server: run under tools/xvfb-test.sh");
        return false;
    }
    if (wanted == QLatin1String("none")) {
        if (WindowManagerOnScreen()) {
            error_ = QStringLiteral("a window manager already runs on this display");
            return false;
        }
        return true;
    }
    if (wanted != QLatin1String("openbox")) {
        error_ = QStringLiteral("X11_TEST_WM names no known window manager: ") + wanted;
        return false;
    }
    // openbox's error output goes to the test's own stderr.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(StartTimeoutMs)) {
        error_ = QStringLiteral("openbox does not start: ") + process_.errorString();
        return false;
    }
    // qWaitFor keeps handling events while it polls.
    if (!QTest::qWaitFor([] { return WindowManagerOnScreen(); }, StartTimeoutMs)) {
        error_ = QStringLiteral("openbox did not take the screen within 10 s");
        return false;
    }
    return true;
}
