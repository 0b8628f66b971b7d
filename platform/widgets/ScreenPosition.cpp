/*
 * Works out window positions from the X server rather than from the toolkit. X11InsideCorner asks
 * for the window's geometry to learn its root, then translates the window's origin into root
 * coordinates. WindowOnScreen converts that corner from device to logical pixels and falls back to
 * mapToGlobal when the server gives no answer. ScreenPositionOf adds a widget's offset inside its
 * window to that corner.
 */
#include "ScreenPosition.h"
#include "XcbSupport.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

// The inside's top-left corner in device pixels as the X server has it; none off X11 or
// before the window exists there.
std::optional<QPoint> X11InsideCorner(const QWidget *window)
{
    xcb_connection_t *connection = XcbConnectionOf(window);
    if (!connection)
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    // A blocking round trip, used only to learn the root window; a failed request yields a null
    // reply.
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return std::nullopt;
    // Translating the point (0, 0) into root coordinates gives the inside corner whatever frame
    // surrounds the window.
    const XcbReply<xcb_translate_coordinates_reply_t> corner(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!corner)
        return std::nullopt;
    return QPoint(corner->dst_x, corner->dst_y);
}

} // namespace

xcb_connection_t *XcbConnectionOf(const QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // These checks make X11InsideCorner fall back whenever the window has no native handle yet.
    if (!connection || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return nullptr;
    return connection;
}

QRect WindowOnScreen(const QWidget *window)
{
    const QRect believed(window->mapToGlobal(QPoint(0, 0)), window->size());
    const std::optional<QPoint> device = X11InsideCorner(window);
    if (!device)
        return believed;
    const qreal ratio = window->devicePixelRatioF();
    // The device corner is divided by the ratio: (300, 150) at a ratio of 1.5 gives (200, 100).
    // The size comes from the toolkit, which is already logical.
    return QRect(QPoint(qRound(device->x() / ratio), qRound(device->y() / ratio)), window->size());
}

QPoint ScreenPositionOf(const QWidget *widget, const QPoint &local)
{
    const QWidget *window = widget->window();
    // mapTo gives the offset inside the window, which does not depend on the window's global
    // position.
    return WindowOnScreen(window).topLeft() + widget->mapTo(window, local);
}
