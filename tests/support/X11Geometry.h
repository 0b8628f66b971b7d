#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

// What the X server itself says of a window, read with xwininfo and xprop: for checks that must
// not rest on what the toolkit believes.

// The window's inside in root coordinates, in device pixels; null when it cannot be read.
QRect X11AbsoluteGeometry(WId window);
// The same in the widget's own logical coordinates (device pixels divided by its pixel ratio).
QRect X11LogicalGeometry(const QWidget *window);
// X11LogicalGeometry once the window is viewable and the window manager has stopped moving it
// (read twice alike); null when that does not happen within 10 s.
QRect X11SettledGeometry(const QWidget *window);
// The window's outermost frame in root coordinates, in device pixels: the window manager's frame
// around it, or the window itself without one; null when it cannot be read.
QRect X11FrameGeometry(WId window);
// The window's _NET_WM_NAME as the window manager shows it.
QString X11WindowName(WId window);
// The window's property name as xprop prints it (without its type); empty when it has none.
QString X11Property(WId window, const char *name);
// Of minimise, maximise and resize, what the window manager offers for window once it manages
// it (it then offers closing); "unmanaged" when that does not happen within 10 s.
QStringList X11ActionsOffered(const QWidget *window);
