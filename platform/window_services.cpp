#include "platform/window_services.h"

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
        return handle->frameMargins();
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
