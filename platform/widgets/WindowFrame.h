#pragma once

class QMargins;
class QWidget;

// Asks the window manager to frame window, a dialog, without minimise and maximise: a close box
// alone for one of fixed size, the resizing frame kept for one that can be resized. The
// dialog's flags and fixed size tell most window managers so through the Motif and size hints;
// openbox heeds neither for its title bar's buttons and offers minimise and maximise on every
// dialog, but not on a toolbar window, so under openbox the window is typed a toolbar
// (then a dialog, for a window manager that knows no toolbars). Call it when the window exists
// and before it is mapped (on its show event); nothing off X11 or without openbox.
void FrameWithCloseBoxOnly(QWidget *window);
// The frame the window manager has put around window, as it tells the X server, in the window's
// logical pixels: known from before the window is first exposed, when the toolkit may still take
// it for none. Empty off X11, without a window manager or before it frames window.
QMargins FrameExtents(QWidget *window);
