#pragma once

#include <xcb/xcb.h>

// What the suites that speak to the X server themselves share.

// The program's connection to the X server; null off X11.
xcb_connection_t *X11Connection();
// The atom of name on connection; XCB_ATOM_NONE when the server gives none.
xcb_atom_t X11AtomNamed(xcb_connection_t *connection, const char *name);
