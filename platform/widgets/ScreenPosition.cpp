#include "ScreenPosition.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};

// The inside's top-left corner in device pixels as the X server has it; none off X11 or
// before the window exists there.
std::optional<QPoint> X11InsideCorner(const QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;   // other platforms (offscreen among them) know their windows' places
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return std::nullopt;
    const std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> corner(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!corner)
        return std::nullopt;
    return QPoint(corner->dst_x, corner->dst_y);
}

} // namespace

QRect WindowOnScreen(const QWidget *window)
{
    const QRect believed(window->mapToGlobal(QPoint(0, 0)), window->size());
    const std::optional<QPoint> device = X11InsideCorner(window);
    if (!device)
        return believed;
    const qreal ratio = window->devicePixelRatioF();
    return QRect(QPoint(qRound(device->x() / ratio), qRound(device->y() / ratio)), window->size());
}

QPoint ScreenPositionOf(const QWidget *widget, const QPoint &local)
{
    const QWidget *window = widget->window();
    return WindowOnScreen(window).topLeft() + widget->mapTo(window, local);
}
