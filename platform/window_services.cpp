/*
 * Changes a shown window's flags on the widget and its QWindow together, and adds frame margins to
 * client geometry.
 */
#include "platform/window_services.h"

#include <QWidget>
#include <QWindow>

namespace vistrel::platform {

void set_live_flags(QWidget& window, Qt::WindowFlags flags)
{
    window.overrideWindowFlags(flags);
    // Null until the widget has a native window; then the widget alone holds the flags.
    if (QWindow* handle = window.windowHandle()) {
        handle->setFlags(flags);
    }
}

void set_frame_flags(QWidget& window, bool shown)
{
    constexpr Qt::WindowFlags kFrameFlags =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    // Clearing both sets first keeps unrelated flags, such as stay-on-top.
    Qt::WindowFlags flags = window.windowFlags() & ~(kFrameFlags | Qt::FramelessWindowHint);
    flags |= shown ? kFrameFlags : Qt::FramelessWindowHint;
    set_live_flags(window, flags);
}

QRect frame_geometry(const QWidget& window)
{
    return window.geometry().marginsAdded(frame_margins(window));
}

}  // namespace vistrel::platform
