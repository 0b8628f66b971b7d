/*
 * Asks a window to close as a window manager's close box would, by sending it a WM_PROTOCOLS
 * client message naming WM_DELETE_WINDOW. The result is false off X11 or when the widget has no
 * native window.
 */
#include "X11CloseBox.h"
#include "X11Atoms.h"

#include <QWidget>

#include <cstring>

bool X11PressCloseBox(const QWidget *window)
{
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window->windowHandle())
        return false;
    xcb_client_message_event_t message;
    // Zeroing leaves the unused fields and data words at 0.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = X11AtomNamed(connection, "WM_PROTOCOLS");
    message.data.data32[0] = X11AtomNamed(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask, the X server delivers the event to the client that created the window,
    // here this program.
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    // XCB buffers requests, so the flush sends the message now; true means it was sent, not that
    // the window closed.
    xcb_flush(connection);
    return true;
}
