#pragma once

#include "core/geometry.h"
#include "core/screen_area.h"
#include "platform/x11/x11_motion_recording.h"
#include "platform/x11/x11_raw_connection.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vistrel::platform {

// The connection on which refresh ticks learn where the pointer is. It also carries what the
// server tells us unasked: the root window's new size, reports of drawing on the screen (DAMAGE,
// where the server has it) and the property changes of a window we relay. Where the server
// records pointer motion (RECORD), a tick with the pointer at rest asks only now and then;
// otherwise, and while the pointer moves, every tick asks.
//
// No request on it makes the server draw or fetch pixels, so no report of drawing can land inside
// a reply, as one can on a connection that reads the screen while the server hides and shows a
// software cursor.
class X11TickConnection final {
public:
    // Connects to `display_name` (nullptr: $DISPLAY) for the screen of `root`, whose drawing it
    // watches; the sizes of `roots`, every screen's root window, it follows. Throws DisplayError
    // when it cannot.
    X11TickConnection(const char* display_name, xcb_window_t root, std::span<const xcb_window_t> roots);
    X11TickConnection(const X11TickConnection&) = delete;
    X11TickConnection& operator=(const X11TickConnection&) = delete;
    ~X11TickConnection();

    // Whether the server reports drawing; false also once the connection is lost.
    [[nodiscard]] bool watches_drawing() const;

    // The pointer's position on the root window of the screen it is on.
    struct Pointer {
        core::Point at;
        xcb_window_t root = XCB_WINDOW_NONE;

        template <typename Place> [[nodiscard]] bool is(const Place& other) const
        {
            return at == other.at && root == other.root;
        }
    };

    // Where the pointer is. Asked of the server, once it has taken every request written here and
    // every event it sent before the answer has been handled: while the pointer moves, where the
    // server records no motion, after a move made here or a root window's change, and every so many
    // calls. Otherwise where the server's record of motion puts it, with the events that have come
    // in handled; what is still on its way is handled by a later call. Empty once the connection
    // is lost.
    [[nodiscard]] std::optional<Pointer> query_pointer();

    // The sockets on which the server's reports and records come in.
    [[nodiscard]] std::vector<int> descriptors() const;
    // True while every move of the pointer and every drawing on the watched screen comes in on
    // descriptors(), and no query is due to ask: until one of them is readable, a query would
    // find the pointer where the last one did, and nothing new drawn.
    [[nodiscard]] bool tells_changes() const;

    // Moves the pointer to `at` on `root`, a screen's root window; later queries find it there.
    void warp_pointer(xcb_window_t root, core::Point at);

    // Handles the events that have come in so far, without waiting for more.
    void take_arrived();

    // The bounding box of what was reported drawn since the last call, empty if nothing; when
    // something was, the server's record is cleared, so that drawing from then on is reported
    // afresh. Drawing inside the box between the report and the clearing is not reported again.
    [[nodiscard]] core::ScreenArea take_drawn();

    // The size of `roots[screen]` (as given at the start), when it has changed since the last call.
    [[nodiscard]] std::optional<core::Size> take_root_size(std::size_t screen);

    // Watches the properties of `window`, a top-level window another client made, and passes the
    // changes of its state and frame (WM_STATE, _NET_WM_STATE, _NET_FRAME_EXTENTS) on to that
    // client as it takes its events: then that client need not be told of the others, such as a
    // caption that changes on every tick. A window relayed before is relayed no more. False when the
    // server refused or the connection is lost.
    [[nodiscard]] bool relay_window_changes(xcb_window_t window);

private:
    void handle(const X11RawConnection::Packet& packet);
    // Sends a query and handles everything up to its answer; empty when the connection is lost.
    std::optional<Pointer> round_trip();
    // Gives the request's sequence number.
    std::uint16_t select_events(xcb_window_t window, std::uint32_t events);
    void clear_drawn_record();
    void start_recording(const char* display_name, std::uint8_t record_opcode, std::uint32_t context);

    std::unique_ptr<X11RawConnection> m_wire;
    xcb_window_t m_root = XCB_WINDOW_NONE;

    std::unique_ptr<X11MotionRecording> m_recording;
    std::optional<std::uint16_t> m_record_create_sequence;
    bool m_record_refused = false;
    // The pointer as last asked for or recorded; a tick asks again when it may have moved unrecorded.
    std::optional<Pointer> m_pointer;
    bool m_must_ask = true;
    std::chrono::steady_clock::time_point m_last_asked;
    int m_still_answers = 0;

    std::uint8_t m_damage_opcode = 0;
    std::uint8_t m_damage_event = 0;
    std::uint32_t m_damage = 0;
    std::optional<std::uint16_t> m_damage_create_sequence;
    core::ScreenArea m_drawn;

    // Every screen's root window, and its new size when it has changed.
    std::vector<xcb_window_t> m_roots;
    std::vector<std::optional<core::Size>> m_root_sizes;

    xcb_window_t m_relayed = XCB_WINDOW_NONE;
    std::optional<std::uint16_t> m_relay_sequence;
    bool m_relay_refused = false;
    std::array<xcb_atom_t, 3> m_relayed_atoms{};
};

}  // namespace vistrel::platform
