#pragma once

#include <QProcess>
#include <QString>

// The X11 suites run twice under Xvfb: with a reparenting window manager (openbox) and without
// one. X11_TEST_WM names which ("openbox" or "none"); the suite's initTestCase calls prepare().
class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Starts openbox when X11_TEST_WM asks for it and waits until it has taken the screen (the
    // root window names its check window). False with error() when it cannot.
    bool prepare();
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString error() const { return error_; }

private:
    QProcess process_;
    QString error_;
};

// True when a window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerOnScreen();
