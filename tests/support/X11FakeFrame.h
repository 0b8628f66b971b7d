#pragma once

#include <QMargins>

#include <cstdint>

class QWidget;
struct xcb_connection_t;

// A frame put around a top-level window as a window manager puts one, for suites run without
// a manager: the window is taken into a larger window of the frame's size, placed a step from
// where the window stood, and held at its corner, where a manager holds it before it fits it in, and the frame's sides are announced
// (_NET_FRAME_EXTENTS) only when asked. The window goes back to the root when this goes, and
// must outlive it.
class X11FakeFrame {
public:
    X11FakeFrame(QWidget *window, const QMargins &sides);
    ~X11FakeFrame();
    X11FakeFrame(const X11FakeFrame &) = delete;
    X11FakeFrame &operator=(const X11FakeFrame &) = delete;

    // False off X11 or before the window exists there.
    bool isValid() const { return frame_ != 0; }
    // Tells the sides, as a manager does once the window sits in its frame.
    void announce();

private:
    QWidget *window_;
    QMargins sides_;
    xcb_connection_t *connection_ = nullptr;
    uint32_t frame_ = 0;
};
