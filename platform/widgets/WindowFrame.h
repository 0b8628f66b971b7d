#pragma once

class QWidget;

// Asks the window manager to frame window, a dialog, without minimise and maximise: a close box
// alone for one of fixed size, the resizing frame kept for one that can be resized. The
// dialog's flags and fixed size tell most window managers so through the Motif and size hints;
// openbox heeds neither for its title bar's buttons and offers minimise and maximise on every
// dialog, but not on a toolbar window, so under openbox the window is typed a toolbar
// (then a dialog, for a window manager that knows no toolbars). Call it when the window exists
// and before it is mapped (on its show event); nothing off X11 or without openbox.
void FrameWithCloseBoxOnly(QWidget *window);
