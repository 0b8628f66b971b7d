/*
 * Talks to the window manager through X properties. AtomNamed interns names, PropertyOf reads a
 * property of an expected type, and OpenboxManages follows the root's check window to read the
 * manager's name. FrameWithCloseBoxOnly rewrites the window type only after that check passes, and
 * FrameExtents reads the frame sizes and converts them to logical pixels. Each call makes blocking
 * round trips to the server.
 */
#include "WindowFrame.h"
#include "XcbSupport.h"

#include <QByteArray>
#include <QMargins>

#include <cstring>

namespace {

xcb_atom_t AtomNamed(xcb_connection_t *connection, const char *name)
{
    // With only_if_exists 0 the server creates the atom when it lacks one; XCB_ATOM_NONE comes
    // back only when the reply fails.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray PropertyOf(xcb_connection_t *connection, xcb_window_t window, const char *name, xcb_atom_t type)
{
    // Reads at most 256 32-bit units from offset 0. A missing property or one of another type
    // gives an empty array.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, AtomNamed(connection, name), type, 0, 256), nullptr));
    if (!reply || reply->type != type)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The window manager names itself on the check window the root window points to.
bool OpenboxManages(xcb_connection_t *connection, xcb_window_t window)
{
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const QByteArray check = PropertyOf(connection, tree->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    // The property must hold exactly one window id; anything else counts as no conforming manager.
    if (check.size() != sizeof(xcb_window_t))
        return false;
    xcb_window_t manager;
    memcpy(&manager, check.constData(), sizeof manager);
    // Compares the name bytes exactly.
    return PropertyOf(connection, manager, "_NET_WM_NAME", AtomNamed(connection, "UTF8_STRING")) == "Openbox";
}

} // namespace

void FrameWithCloseBoxOnly(QWidget *window)
{
    xcb_connection_t *connection = XcbConnectionOf(window);
    // winId is asked for only once a connection exists.
    const auto id = connection ? xcb_window_t(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    if (!connection || !OpenboxManages(connection, id))
        return;
    const xcb_atom_t types[] = {AtomNamed(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                AtomNamed(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
    // Replaces any earlier type with two 32-bit atoms, the toolbar type listed first.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, AtomNamed(connection, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 2, types);
    // No reply is awaited, so the flush sends the request now.
    xcb_flush(connection);
}

QMargins FrameExtents(QWidget *window)
{
    xcb_connection_t *connection = window->testAttribute(Qt::WA_WState_Created) ? XcbConnectionOf(window) : nullptr;
    if (!connection)
        return QMargins();
    const QByteArray extents = PropertyOf(connection, xcb_window_t(window->winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    uint32_t sides[4];   // left, right, top, bottom
    // Anything other than four 32-bit values gives empty margins.
    if (extents.size() != sizeof sides)
        return QMargins();
    memcpy(sides, extents.constData(), sizeof sides);
    const qreal ratio = window->devicePixelRatioF();
    // QMargins takes left, top, right, bottom, so the property's order is rearranged. For example,
    // {4, 4, 30, 4} at a ratio of 2 gives (2, 15, 2, 2).
    return QMargins(qRound(sides[0] / ratio), qRound(sides[2] / ratio), qRound(sides[1] / ratio), qRound(sides[3] / ratio));
}
