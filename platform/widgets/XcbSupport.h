#pragma once

#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// What the widgets that ask the X server themselves share. Inside platform/widgets only.

struct FreeXcbReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeXcbReply>;

// The connection to the X server, when window is a top-level widget that exists there; null off
// X11 (other platforms, offscreen among them, know their windows themselves) or before then.
xcb_connection_t *XcbConnectionOf(const QWidget *window);
