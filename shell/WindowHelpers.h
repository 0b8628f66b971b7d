#pragma once

class QMenu;
class QWidget;

// Sizes and pop-ups that every form uses the same way. On the UI thread only.

// Grows form to at least 835 x 500; a larger form keeps its size.
void EnsureMinFormSize(QWidget *form);
// Sizes form to three quarters of the main window's client area (MainClientWidth,
// MainClientHeight), each side first divided by 4.
void FitFormToMainWindow(QWidget *form);
// Opens menu at the bottom-left corner of control.
void PopupBelow(QWidget *control, QMenu *menu);
