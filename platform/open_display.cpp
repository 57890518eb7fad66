#include "platform/display.h"
#include "platform/screencast/screencast_display.h"
#include "platform/x11/x11_display.h"

#include <cstdlib>

namespace vistrel::platform {

std::unique_ptr<Display> open_display(DisplayOptions options)
{
    // An empty name is $DISPLAY.
    auto x11 = std::make_unique<X11Display>(std::string{});
    if (x11->screen_access() != ScreenAccess::own_windows_only) {
        return x11;
    }
    // XWayland: the window stays an X11 window, the screen comes from the desktop's portal. Qt
    // would open a native Wayland window here, which can neither stay above the others nor place
    // itself; a platform the user chose is kept. (Read when the application object is made.)
    ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    return std::make_unique<ScreenCastDisplay>(std::move(x11), std::move(options));
}

}  // namespace vistrel::platform
