/*
 * Sets a window's place on the desktop through Qt where Qt offers a way, and by X11 properties and
 * messages where it does not. Topmost and border changes alter the flags of the live window, so it
 * is not created anew. The window type and taskbar state go out on Qt's connection, and both calls
 * return without effect when there is no X11 or no native window yet. Hiding the border records
 * the margins that showing it later takes off the outer rectangle.
 */
#include "platform/window_services.h"

#include "platform/xcb_reply.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

namespace vistrel::platform {
namespace {

// Handled as one group, so that hiding the frame leaves none of these hints behind.
// Qt::CustomizeWindowHint turns off Qt's default title bar hints, which leaves just the title and
// close button named here.
constexpr Qt::WindowFlags kFrameFlags =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

// Waits for the server's answer on each call. The 0 asks for the atom to be made if it does not
// exist, so XCB_ATOM_NONE means that no reply came.
xcb_atom_t intern(xcb_connection_t* connection, std::string_view name)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Changes the flags of the live window in place: QWidget::setWindowFlags would hide and re-create
// it, and the window manager would then forget its outer size.
void set_live_flags(QWidget& window, Qt::WindowFlags flags)
{
    // This only records the flags in the widget, so that windowFlags() gives them back; the native
    // window has to be told through its QWindow. Without a QWindow yet, the recorded flags are
    // there for when one is made.
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle()) {
        handle->setFlags(flags);
    }
}

class X11WindowServices final : public WindowServices {
public:
    void set_topmost(QWidget& window, bool on) override
    {
        Qt::WindowFlags flags = window.windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        if (flags != window.windowFlags()) {
            set_live_flags(window, flags);
        }
        window.raise();
        window.activateWindow();
    }

    void set_border(QWidget& window, bool shown) override
    {
        // Read before the flags change, while the frame is still there to be measured; the margins
        // below are taken first for the same reason.
        const QRect outer = window.frameGeometry();
        if (!shown) {
            m_frame_margins = frame_margins(window);
        }
        // Both sets of frame flags are cleared before one is put back, so framed and frameless
        // hints never mix, and unrelated flags such as Qt::WindowStaysOnTopHint survive.
        Qt::WindowFlags flags = window.windowFlags() & ~(kFrameFlags | Qt::FramelessWindowHint);
        flags |= shown ? kFrameFlags : Qt::FramelessWindowHint;
        set_live_flags(window, flags);
        // The outer rectangle stays where it was, so the client area takes or gives back the
        // room of the frame.
        window.setGeometry(shown ? outer.marginsRemoved(m_frame_margins) : outer);
    }

    void set_tool_window(QWidget& window) override
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || window.windowHandle() == nullptr) {
            return;
        }
        // Qt keeps a window type it finds on the window when it later sets its own.
        xcb_connection_t* connection = x11->connection();
        const xcb_atom_t types[] = {intern(connection, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                    intern(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
        // The first type the window manager knows counts, so the order of the two matters.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                            intern(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
        xcb_flush(connection);
    }

    void skip_taskbar(QWidget& window) override
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || window.windowHandle() == nullptr) {
            return;
        }
        xcb_connection_t* connection = x11->connection();
        const auto id = static_cast<xcb_window_t>(window.winId());
        const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
        const xcb_atom_t skip = intern(connection, "_NET_WM_STATE_SKIP_TASKBAR");
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
        const XcbPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
        // Without the map state there is no telling which way to ask, without the geometry no root
        // window to send to, and an atom of XCB_ATOM_NONE would name nothing.
        if (!attributes || !geometry || state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
            return;
        }
        if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
            // The window manager reads the state when it takes the window on.
            if (!has_atom(connection, id, state, skip)) {
                // Other states set before the window is shown must survive, hence append and not
                // replace.
                xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
            }
        } else {
            // The window manager listens on the root window with these two event masks, and it
            // updates the property of a mapped window itself.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id;
            message.type = state;
            message.data.data32[0] = kNetWmStateAdd;
            message.data.data32[1] = skip;
            message.data.data32[3] = kSourceApplication;
            xcb_send_event(connection, 0, geometry->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        }
        xcb_flush(connection);
    }

    // Gives false when there is no native window or when Qt's platform cannot start such a move,
    // so the caller knows that none has begun.
    bool start_system_move(QWidget& window) override
    {
        QWindow* handle = window.windowHandle();
        return handle != nullptr && handle->startSystemMove();
    }

private:
    // Only 32-bit items are read as atoms; a missing property has format 0 and ends in false. The
    // byte length is divided by 4 to count them, so 8 bytes are 2 atoms.
    static bool has_atom(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t atom)
    {
        const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (!reply || reply->format != 32) {
            return false;
        }
        const std::span atoms(static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())),
                              static_cast<std::size_t>(xcb_get_property_value_length(reply.get()) / 4));
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    }

    QMargins m_frame_margins;
};

}  // namespace

std::unique_ptr<WindowServices> make_window_services()
{
    return std::make_unique<X11WindowServices>();
}

}  // namespace vistrel::platform
