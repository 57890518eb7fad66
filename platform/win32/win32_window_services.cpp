#include "platform/window_services.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <memory>

namespace vistrel::platform {
namespace {

HWND handle_of(QWidget& window)
{
    return reinterpret_cast<HWND>(window.winId());
}

// A tool window has a small title bar with only a close button, and never a taskbar button.
void make_tool_window(HWND window)
{
    const LONG_PTR styles = GetWindowLongPtrW(window, GWL_EXSTYLE);
    const LONG_PTR wanted = (styles | WS_EX_TOOLWINDOW) & ~LONG_PTR{WS_EX_APPWINDOW};
    if (wanted != styles) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

class Win32WindowServices final : public WindowServices {
public:
    void set_topmost(QWidget& window, bool on) override
    {
        // Only the z-order changes; Qt's flag follows so that a later change of flags keeps it.
        Qt::WindowFlags flags = window.windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        window.overrideWindowFlags(flags);
        SetWindowPos(handle_of(window), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        window.activateWindow();
    }

    void set_border(QWidget& window, bool shown) override
    {
        const QRect outer = frame_geometry(window);
        if (!shown) {
            m_frame_margins = frame_margins(window);
        }
        set_frame_flags(window, shown);
        make_tool_window(handle_of(window));
        // The outer rectangle stays where it was, so the client area takes or gives back the room of
        // the frame.
        window.setGeometry(shown ? outer.marginsRemoved(m_frame_margins) : outer);
    }

    void set_tool_window(QWidget& window) override { make_tool_window(handle_of(window)); }

    void skip_taskbar(QWidget& window) override { make_tool_window(handle_of(window)); }

    bool start_system_move(QWidget& window) override
    {
        // Qt releases the mouse capture and hands the window to the system's move loop.
        QWindow* handle = window.windowHandle();
        return handle != nullptr && handle->startSystemMove();
    }

private:
    QMargins m_frame_margins;
};

}  // namespace

std::unique_ptr<WindowServices> make_window_services()
{
    return std::make_unique<Win32WindowServices>();
}

}  // namespace vistrel::platform
