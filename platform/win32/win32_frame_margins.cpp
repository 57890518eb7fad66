#include "platform/window_services.h"

#include <QWidget>
#include <QWindow>

#include <windows.h>

namespace vistrel::platform {

QMargins frame_margins(const QWidget& window)
{
    // The window's rectangle, as Windows and the settings file know it, includes the sizing frame.
    // Qt leaves that frame out of its own frame margins, taking it for the invisible border of
    // Windows 10, so the margins come from the native window itself.
    const QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->handle() == nullptr) {
        return {};
    }
    const auto native = reinterpret_cast<HWND>(handle->winId());
    RECT outer;
    RECT client;
    if (!GetWindowRect(native, &outer) || !GetClientRect(native, &client)) {
        return {};
    }
    MapWindowPoints(native, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    const QMarginsF device_margins(client.left - outer.left, client.top - outer.top,
                                   outer.right - client.right, outer.bottom - client.bottom);
    return (device_margins / handle->devicePixelRatio()).toMargins();
}

}  // namespace vistrel::platform
