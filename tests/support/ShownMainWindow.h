#pragma once

#include "Main.h"
#include "WindowHelpers.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Opens the client's main window in main as the client shows it (maximised, or covering the
// desktop without a window manager) and makes it the one Frm_Main names; true once it is exposed
// and its start has finished.
inline bool ShowMainWindow(std::unique_ptr<TFrm_Main> &main)
{
    main = std::make_unique<TFrm_Main>();
    Frm_Main = main.get();
    QSignalSpy loaded(main.get(), &TFrm_Main::MainLoadFinished);
    MaximiseWindow(main.get());
    main->show();
    // The start may finish while the window is being exposed; wait() only sees a later signal.
    return QTest::qWaitForWindowExposed(main.get()) && (!loaded.isEmpty() || loaded.wait(30000));
}
