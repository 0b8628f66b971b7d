#pragma once

#include <QList>
#include <QPointer>
#include <Qt>

class QDialog;
class QMenu;
class QWidget;

// Sizes and pop-ups that every form uses the same way. On the UI thread only.

// Grows form to at least 835 x 500; a larger form keeps its size.
void EnsureMinFormSize(QWidget *form);
// Maximises window; without a window manager to do that, it still covers the available area
// of its screen. Before its first show.
void MaximiseWindow(QWidget *window);
// Makes dialog, one with an owner, cover the available area of its screen, its frame included,
// without maximising it: a window manager may minimise any window it maximises, and a modal
// dialog minimised takes its owners with it. Resizable; before its first show.
void FillAvailableArea(QDialog *dialog);
// Sizes form to three quarters of the main window's client area (MainClientWidth,
// MainClientHeight), each side first divided by 4, then centres it again (CentreWindow).
void FitFormToMainWindow(QWidget *form);
// Centres a top-level window, frame included, over its owner's window (the nearest shown window
// above it that is no drop-down), or on the screen's available area when it has none, and keeps
// it inside that area. The position is set
// explicitly, so the window manager and the toolkit agree on it: pop-ups and tips placed
// from it land where the window is. Call it after the window has its size.
void CentreWindow(QWidget *window);
// A dialog with a close box and no maximise or minimise button: set before its first show, with
// setFixedSize once it has its size, for the dialogs of fixed size.
inline constexpr Qt::WindowFlags FixedDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint
    | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// Every dialog with an owner is centred over it when it is shown and once more when the window
// system has mapped it: a window manager may have placed it elsewhere meanwhile, and the
// toolkit may have centred it from a stale idea of where the owner is. One of fixed size and
// every modal one get no minimise or maximise button (FrameWithCloseBoxOnly), except a work window
// that asks for maximise (Qt::WindowMaximizeButtonHint), which keeps it; one that covers
// the available area (FillAvailableArea) is sized to it again once framed.
// Once, at start-up.
void KeepDialogsOverOwners();
// Opens menu at the bottom-left corner of control.
void PopupBelow(QWidget *control, QMenu *menu);

// While it lives, every window of the client shown when it was made, dialogs and the main window
// alike, shows a plain surface over its content (the idle lock: nothing on the screen can be
// read). The windows themselves stay as they are, open, with what was typed in them, and show
// it again when it goes. Windows opened later stay uncovered.
class WindowCovers {
public:
    WindowCovers();
    ~WindowCovers();
    WindowCovers(const WindowCovers &) = delete;
    WindowCovers &operator=(const WindowCovers &) = delete;
    // The covers stay until their windows close (the client is ending).
    void Keep() { covers_.clear(); }

private:
    QList<QPointer<QWidget>> covers_;
};
