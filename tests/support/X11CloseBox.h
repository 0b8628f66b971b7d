#pragma once

class QWidget;

// What a click on the close box of window sends: the window manager asks the window to close
// itself (WM_DELETE_WINDOW). Without a window manager the test sends the same message. False
// off X11 or before the window exists there.
bool X11PressCloseBox(const QWidget *window);
