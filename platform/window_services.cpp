#include "platform/window_services.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vistrel::platform {

void set_live_flags(QWidget& window, Qt::WindowFlags flags)
{
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle()) {
        handle->setFlags(flags);
    }
}

void set_frame_flags(QWidget& window, bool shown)
{
    constexpr Qt::WindowFlags kFrameFlags =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    Qt::WindowFlags flags = window.windowFlags() & ~(kFrameFlags | Qt::FramelessWindowHint);
    flags |= shown ? kFrameFlags : Qt::FramelessWindowHint;
    set_live_flags(window, flags);
}

QMargins frame_margins(const QWidget& window)
{
    // The native window's margins follow the screen the window is on at once; the widget keeps
    // the margins of the screen where it was first framed, which in Qt's pixels differ on a
    // screen of another scale.
    if (const QWindow* handle = window.windowHandle()) {
        // Qt converts the native margins with the scale of the screen it last placed the window
        // on, which can still be the one the window came from; the window's own geometry already
        // tells where it is now.
        const QScreen* now_on = QGuiApplication::screenAt(window.geometry().center());
        if (now_on == nullptr || now_on == handle->screen()) {
            return handle->frameMargins();
        }
        const QMarginsF native = QMarginsF(handle->frameMargins()) * handle->devicePixelRatio();
        return (native / now_on->devicePixelRatio()).toMargins();
    }
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QRect frame_geometry(const QWidget& window)
{
    return window.geometry().marginsAdded(frame_margins(window));
}

}  // namespace vistrel::platform
