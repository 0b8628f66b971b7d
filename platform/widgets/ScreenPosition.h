#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where a window really is on the screen. Under a reparenting window manager the toolkit's own
// idea of a window's position can be stale: it may read the position while the window manager
// is still placing its frame, and then believe the window at the screen's corner. Pop-ups and
// tips placed from that land far from their window, so they are placed from what the window
// system says, asked when they are needed. In the toolkit's logical coordinates.

// The inside of window (a top-level widget) on the screen.
QRect WindowOnScreen(const QWidget *window);
// The point local of widget on the screen.
QPoint ScreenPositionOf(const QWidget *widget, const QPoint &local);
