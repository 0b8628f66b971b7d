#pragma once

class QMenu;
class QWidget;

// Sizes and pop-ups that every form uses the same way. On the UI thread only.

// Grows form to at least 835 x 500; a larger form keeps its size.
void EnsureMinFormSize(QWidget *form);
// Sizes form to three quarters of the main window's client area (MainClientWidth,
// MainClientHeight), each side first divided by 4, then centres it again (CentreWindow).
void FitFormToMainWindow(QWidget *form);
// Centres a top-level window, frame included, over its owner's window, or on the screen's
// available area when it has none, and keeps it inside that area. The position is set
// explicitly, so the window manager and the toolkit agree on it: pop-ups and tips placed
// from it land where the window is. Call it after the window has its size.
void CentreWindow(QWidget *window);
// Opens menu at the bottom-left corner of control.
void PopupBelow(QWidget *control, QMenu *menu);
