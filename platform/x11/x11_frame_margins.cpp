#include "platform/window_services.h"

#include "platform/x11/xcb_reply.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace vistrel::platform {
namespace {

// The frame's margins in X's pixels, as the window manager last set them on the window; none where
// it sets none or the window has no X window.
std::optional<QMarginsF> native_frame_extents(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t extents = intern_atom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto reply = take_reply(xcb_get_property_reply, connection,
                                  xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()),
                                                   extents, XCB_ATOM_CARDINAL, 0, 4));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || reply->value_len != 4) {
        return std::nullopt;
    }
    // Left, right, top, bottom.
    const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QMarginsF(sides[0], sides[2], sides[1], sides[3]);
}

}  // namespace

QMargins frame_margins(const QWidget& window)
{
    // The native window's margins follow the screen the window is on at once; the widget keeps
    // the margins of the screen where it was first framed, which in Qt's pixels differ on a
    // screen of another scale.
    if (const QWindow* handle = window.windowHandle()) {
        // Qt converts the native margins with the scale of the screen it last placed the window
        // on, which can still be the one the window came from; the window's own geometry already
        // tells where it is now. Qt's margins there are rounded to its pixels on the old screen
        // (a 1-pixel side is 0.5 at scale 2), so they are taken from X, as Qt takes them, before
        // the new screen's scale applies.
        const QScreen* now_on = QGuiApplication::screenAt(window.geometry().center());
        if (now_on == nullptr || now_on == handle->screen()) {
            return handle->frameMargins();
        }
        const QMarginsF native = native_frame_extents(window).value_or(QMarginsF(handle->frameMargins()) *
                                                                       handle->devicePixelRatio());
        return (native / now_on->devicePixelRatio()).toMargins();
    }
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

}  // namespace vistrel::platform
