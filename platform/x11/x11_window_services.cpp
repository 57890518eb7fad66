/*
 * Changes how a window stands on an X11 desktop: kept on top, framed or bare, left out of the
 * taskbar, or moved by the window manager. Flags go through Qt, while properties and messages go
 * out on Qt's own connection and so stay in order with Qt's requests; without that connection
 * these steps do nothing or give false. Once property notifications are stopped, a change of flags
 * made here has to stop them again. The frame margins recorded when the frame is hidden are what a
 * later call needs to show it in the same place.
 */
#include "platform/window_services.h"

#include "platform/x11/xcb_reply.h"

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

// Values for the client messages below, as the EWMH hints define them. The source goes in field 3
// of a _NET_WM_STATE message but in field 4 of a _NET_WM_MOVERESIZE one.
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kNetWmMoveResizeMove = 8;

// Qt's own connection, where the window has a native window on X11; null otherwise.
xcb_connection_t* qt_connection(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && window.windowHandle() != nullptr ? x11->connection() : nullptr;
}

class X11WindowServices final : public WindowServices {
public:
    void set_topmost(QWidget& window, bool on) override
    {
        // The flags are touched only when the hint really changes, which spares Qt selecting its
        // events anew; raising and activating happen on every call.
        Qt::WindowFlags flags = window.windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        if (flags != window.windowFlags()) {
            set_live_flags(window, flags);
            keep_property_notifications_stopped(window);
        }
        window.raise();
        window.activateWindow();
    }

    void set_border(QWidget& window, bool shown) override
    {
        // The outer rectangle and the margins must be read before the flags change, since they
        // describe the frame as it is now. When the frame returns, its size is not known yet, so
        // the margins kept from hiding it are used. With an outer rectangle of 800x600 at
        // (100,100) and margins of 24 on top and 4 elsewhere, hiding gives a client area of
        // 800x600 and showing gives 792x572 at (104,124).
        const QRect outer = window.frameGeometry();
        if (!shown) {
            m_frame_margins = frame_margins(window);
        }
        set_frame_flags(window, shown);
        keep_property_notifications_stopped(window);
        // The outer rectangle stays where it was, so the client area takes or gives back the
        // room of the frame.
        window.setGeometry(shown ? outer.marginsRemoved(m_frame_margins) : outer);
    }

    void set_tool_window(QWidget& window) override
    {
        xcb_connection_t* connection = qt_connection(window);
        if (connection == nullptr) {
            return;
        }
        // Qt keeps a window type it finds on the window when it later sets its own.
        const xcb_atom_t types[] = {intern_atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                    intern_atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
        // The list is in order of preference: a window manager that does not know the utility type
        // falls back to the normal one.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                            intern_atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
        // XCB buffers requests, so without the flush the change could wait until something else
        // writes to the connection.
        xcb_flush(connection);
    }

    void skip_taskbar(QWidget& window) override
    {
        xcb_connection_t* connection = qt_connection(window);
        if (connection == nullptr) {
            return;
        }
        const auto id = static_cast<xcb_window_t>(window.winId());
        const xcb_atom_t state = intern_atom(connection, "_NET_WM_STATE");
        const xcb_atom_t skip = intern_atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
        // The map state decides how the request is made, and the geometry reply names the root
        // window of the screen this window is on, where a message has to go.
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
        const XcbPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
        if (!attributes || !geometry || state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
            return;
        }
        if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
            // The window manager reads the state when it takes the window on.
            if (!has_atom(connection, id, state, skip)) {
                // Appending keeps the states already listed, and the check before it keeps this
                // one from being listed twice.
                xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
            }
        } else {
            // Once the window is mapped its state is the window manager's to change, so it is
            // asked by message. Field 2, which could name a second state, stays zero.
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

    void stop_property_notifications(QWidget& window) override
    {
        // The wish is kept for the whole object, and no method here takes it back. Without a
        // native window only the flag is set, and the next change of flags applies it.
        m_property_notifications_stopped = true;
        keep_property_notifications_stopped(window);
    }

    bool start_system_move(QWidget& window) override
    {
        xcb_connection_t* connection = qt_connection(window);
        if (connection == nullptr) {
            return false;
        }
        // Qt's own move takes the pointer position from the last press on the top-level window,
        // which never sees one when the press lands on the view's own window; so the move is
        // asked for here, from where the pointer really is.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The root window's _NET_SUPPORTED lists the hints the window manager takes. This check
        // and the pointer query come before the ungrab, so a false return leaves any pointer grab
        // as it was.
        const xcb_atom_t move_resize = intern_atom(connection, "_NET_WM_MOVERESIZE");
        if (move_resize == XCB_ATOM_NONE ||
            !has_atom(connection, root, intern_atom(connection, "_NET_SUPPORTED"), move_resize)) {
            return false;
        }
        const XcbPtr<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
        if (!pointer) {
            return false;
        }
        // The window manager needs the pointer for itself.
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        // The server takes one connection's requests in order, so the ungrab above has been
        // handled before the window manager gets this message.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window.winId());
        message.type = move_resize;
        message.data.data32[0] = static_cast<std::uint32_t>(pointer->root_x);
        message.data.data32[1] = static_cast<std::uint32_t>(pointer->root_y);
        message.data.data32[2] = kNetWmMoveResizeMove;
        message.data.data32[3] = XCB_BUTTON_INDEX_1;
        message.data.data32[4] = kSourceApplication;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        return true;
    }

    [[nodiscard]] bool native_windows_on_x11() const override
    {
        return qGuiApp->nativeInterface<QNativeInterface::QX11Application>() != nullptr;
    }

private:
    // Qt selects the events of its windows anew whenever their flags change.
    void keep_property_notifications_stopped(QWidget& window) const
    {
        xcb_connection_t* connection = qt_connection(window);
        if (!m_property_notifications_stopped || connection == nullptr) {
            return;
        }
        const auto id = static_cast<xcb_window_t>(window.winId());
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
        if (!attributes || (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
            return;
        }
        // Setting the mask replaces this client's whole selection, so the new one starts from the
        // current one and drops a single bit: 0x420000 (structure and property changes) becomes
        // 0x20000. What other clients selected on the window is separate and stays.
        const std::uint32_t events =
            attributes->your_event_mask & ~std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &events);
        // A round trip, so that the server has applied the new selection before anyone (another
        // client included) changes a property after this returns.
        const XcbPtr<xcb_get_input_focus_reply_t> synced(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // A property that is not set comes back with format 0 and counts as not holding the atom, as
    // does a failed request. The value length is in bytes, so 12 bytes make 3 atoms. The span
    // points into the reply, which must outlive it.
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
    bool m_property_notifications_stopped = false;
};

}  // namespace

std::unique_ptr<WindowServices> make_window_services()
{
    return std::make_unique<X11WindowServices>();
}

}  // namespace vistrel::platform
