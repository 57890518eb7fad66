#include "platform/window_services.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vistrel::platform {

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

}  // namespace vistrel::platform
