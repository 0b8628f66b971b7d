/*
 * Builds a window-manager-like frame around a top-level widget for runs with no manager, talking
 * to the X server directly through XCB. The constructor creates a frame window on the root and
 * maps it. It moves the widget's X window into the frame's corner, then sends the window a
 * synthetic ConfigureNotify so the toolkit learns its new place on the screen. announce later
 * writes the frame sides onto the widget's own window. The destructor puts the window back on the
 * root and destroys the frame. A frame id of zero means no frame was built, and announce and the
 * destructor then do nothing.
 */
#include "X11FakeFrame.h"
#include "X11Atoms.h"

#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

// Asks the server for the window's tree and keeps only its root; a failed query gives
// XCB_WINDOW_NONE. XCB allocates the reply with malloc, so it is released with std::free, which
// also accepts null.
xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return root;
}

} // namespace

X11FakeFrame::X11FakeFrame(QWidget *window, const QMargins &sides) : window_(window), sides_(sides)
{
    connection_ = X11Connection();
    if (!connection_ || !window->windowHandle())
        return;
    const auto inside = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(connection_, inside);
    if (root == XCB_WINDOW_NONE)
        return;
    // Qt geometry is logical while X works in device pixels, so every position and size is scaled
    // by the ratio. Example: geometry (100,100) 200x150, ratio 2 and 4-pixel sides give at =
    // (260,280) 400x300 and a frame of 416x316.
    const qreal ratio = window->devicePixelRatio();
    // Where the manager puts the frame by its own rule, a step from where the window asked to be.
    const QRect at((window->geometry().topLeft() + QPoint(30, 40)) * ratio, window->geometry().size() * ratio);
    frame_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame_, root, int16_t(at.x()), int16_t(at.y()),
                      uint16_t(at.width() + (sides.left() + sides.right()) * ratio),
                      uint16_t(at.height() + (sides.top() + sides.bottom()) * ratio), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection_, frame_);
    // The window goes in at (0,0), so its root position equals the frame's position at, which is
    // what the notify below reports.
    xcb_reparent_window(connection_, inside, frame_, 0, 0);
    // Where the window now is on the screen, as a manager tells a window it has moved.
    xcb_configure_notify_event_t moved;
    std::memset(&moved, 0, sizeof moved);
    moved.response_type = XCB_CONFIGURE_NOTIFY;
    moved.event = inside;
    moved.window = inside;
    moved.x = int16_t(at.x());
    moved.y = int16_t(at.y());
    moved.width = uint16_t(at.width());
    moved.height = uint16_t(at.height());
    xcb_send_event(connection_, 0, inside, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&moved));
    // Flushed so the server has done all of this before the test goes on.
    xcb_flush(connection_);
}

X11FakeFrame::~X11FakeFrame()
{
    if (!frame_)
        return;
    // The window is moved back to the root before the frame goes, because destroying a window also
    // destroys the windows inside it.
    const auto inside = xcb_window_t(window_->winId());
    xcb_reparent_window(connection_, inside, rootOf(connection_, inside), 0, 0);
    xcb_destroy_window(connection_, frame_);
    xcb_flush(connection_);
}

void X11FakeFrame::announce()
{
    if (!frame_)
        return;
    // Sides are written in device pixels in EWMH order: left, right, top, bottom. Example: sides
    // of 4 at ratio 2 are announced as 8, 8, 8, 8.
    const QMargins device = sides_ * window_->devicePixelRatio();
    const uint32_t extents[4] = {uint32_t(device.left()), uint32_t(device.right()), uint32_t(device.top()),
                                 uint32_t(device.bottom())};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, xcb_window_t(window_->winId()),
                        X11AtomNamed(connection_, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, extents);
    xcb_flush(connection_);
}
