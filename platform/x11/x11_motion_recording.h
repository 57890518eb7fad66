#pragma once

#include "core/geometry.h"
#include "platform/x11/x11_raw_connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace vistrel::platform {

// The server's record of the pointer's moves, as the X RECORD extension gives it: each move the
// server makes through its input queue (a mouse, a touchpad, a warp, a synthetic move) comes in on
// a connection of its own as it happens. While the recording runs and nothing comes, the pointer
// is where it was, and no tick needs to ask the server; asking costs a wake-up of the server and
// of the program. While the pointer moves, a fast mouse makes hundreds of moves a second, each one
// recorded and written at the server's cost: the recording is paused then, and resumed once the
// pointer stays.
class X11MotionRecording final {
public:
    struct Move {
        core::Point at;
        xcb_window_t root = XCB_WINDOW_NONE;
    };

    // What came in since the last look.
    struct Taken {
        // The last move recorded.
        std::optional<Move> last_move;
        // The recording (re)started: moves from now on are recorded, one made just before is not.
        bool started = false;
    };

    // Writes on `control` the request that makes `context`, a record context of the extension
    // `major_opcode` for the pointer's motion; `client`, a resource id of the connection's own,
    // names the client the context must name. Gives the request's sequence number: an error for it
    // means the server will not record.
    static std::uint16_t create_context(X11RawConnection& control, std::uint8_t major_opcode,
                                        std::uint32_t context, std::uint32_t client);

    // Starts recording with `context`, made by create_context() on `control`, another connection
    // to `display_name`, once the server has taken it. `control` pauses the recording and must outlive it.
    // Throws DisplayError when the server will not record, with the context discarded.
    X11MotionRecording(const char* display_name, X11RawConnection& control, std::uint8_t major_opcode,
                       std::uint32_t context);
    X11MotionRecording(const X11MotionRecording&) = delete;
    X11MotionRecording& operator=(const X11MotionRecording&) = delete;
    // Discards the context: the server records nothing more for a reader that is gone.
    ~X11MotionRecording();

    // Takes what has come in, without waiting. Events the server sends every client (a changed
    // keyboard or pointer map) are passed over; an error means the server will record no more,
    // and the recording is given up.
    [[nodiscard]] Taken take();

    // True from the start of the recording until it is paused or given up.
    [[nodiscard]] bool recording() const { return m_wire && m_state == State::recording; }
    // False once the recording was given up (refused, or its connection lost): its context is
    // discarded and its connection closed.
    [[nodiscard]] bool alive() const { return m_wire != nullptr; }
    // The socket on which records come in; -1 once given up.
    [[nodiscard]] int descriptor() const { return m_wire ? m_wire->descriptor() : -1; }

    // Stops the recording for now, when it runs.
    void pause();
    // Starts it again, when it was paused and the server has said so; take() tells when it runs.
    void resume();

private:
    enum class State { starting, recording, pausing, paused };

    void enable();
    // Waits for the server's first answer to enable(): true when it records.
    bool started();
    // Disables and frees the context and closes the connection at once.
    void give_up();

    std::unique_ptr<X11RawConnection> m_wire;
    X11RawConnection& m_control;
    std::uint8_t m_major_opcode;
    std::uint32_t m_context;
    State m_state = State::starting;
};

}  // namespace vistrel::platform
