#pragma once

#include <QMargins>
#include <QRect>
#include <Qt>

#include <memory>

class QWidget;

namespace vistrel::platform {

// What the main window needs from the window system beyond Qt's own widgets.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // Puts the window above the normal windows or back among them, keeping its bounds,
    // without re-creating it, and activates it.
    virtual void set_topmost(QWidget& window, bool on) = 0;

    // Shows or hides the window's frame (a sizable frame whose title bar has only a close
    // button, or none) without re-creating the window and keeping its outer rectangle.
    virtual void set_border(QWidget& window, bool shown) = 0;

    // Makes the window a utility window before it is first shown: a small title bar with only a
    // close button, where the window manager honours it.
    virtual void set_tool_window(QWidget& window) = 0;

    // Keeps the window off the taskbar; called after every show.
    virtual void skip_taskbar(QWidget& window) = 0;

    // Starts the window system's interactive move of the window, with the left button held.
    // False where the window system has no such move (no window manager); the caller then
    // moves the window itself.
    [[nodiscard]] virtual bool start_system_move(QWidget& window) = 0;

    // Stops the window's toolkit from being told of changes to the window's properties, also after
    // later changes of its flags. Only for a window whose display relays the changes of its state
    // and frame (Display::relay_window_changes): the display sets the caption on every tick, and
    // each change would otherwise wake the program more than once.
    virtual void stop_property_notifications(QWidget& /*window*/) {}

    // Whether a widget's native window is a window of the X server the display reads, so that the
    // display may show pixels in it itself.
    [[nodiscard]] virtual bool native_windows_on_x11() const { return false; }
};

// The services of the window system the program is built for (X11). Without a window manager, or
// on Qt's "offscreen" platform, they change Qt's flags and leave out what only a window manager does.
[[nodiscard]] std::unique_ptr<WindowServices> make_window_services();

// Changes the flags of the live window in place: QWidget::setWindowFlags would hide and re-create
// it, and the window manager would then forget its outer size and its place among the others.
void set_live_flags(QWidget& window, Qt::WindowFlags flags);

// Gives the live window the frame flags of a sizable window whose title bar has only a close
// button, or no frame at all.
void set_frame_flags(QWidget& window, bool shown);

// The room the window's frame takes on each side of its client area, in Qt's pixels of the screen
// the window is on; zero until the window manager has framed the window.
[[nodiscard]] QMargins frame_margins(const QWidget& window);

// The window's outer rectangle, frame included, in Qt's pixels of the screen the window is on.
[[nodiscard]] QRect frame_geometry(const QWidget& window);

}  // namespace vistrel::platform
