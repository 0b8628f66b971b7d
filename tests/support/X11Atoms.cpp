/*
 * Looks up the Qt application's XCB connection and interns atoms by name on it.
 */
#include "X11Atoms.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

xcb_connection_t *X11Connection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t X11AtomNamed(xcb_connection_t *connection, const char *name)
{
    // With only_if_exists 0 the server creates a missing atom; a failed request yields a null
    // reply, so XCB_ATOM_NONE is returned, and freeing null is harmless.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
