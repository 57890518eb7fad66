#pragma once

#include "core/geometry.h"
#include "platform/x11/x11_raw_connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace vistrel::platform {

// The server's record of every move of the pointer, as the X RECORD extension gives it: each move
// the server makes through its input queue (a mouse, a touchpad, a warp, a synthetic move) comes
// in on a connection of its own as it happens. While nothing comes, the pointer is where it was,
// and no tick needs to ask the server; asking costs a wake-up of the server and of the program.
class X11MotionRecording final {
public:
    struct Move {
        core::Point at;
        xcb_window_t root = XCB_WINDOW_NONE;
    };

    // Starts recording with `context`, a record context of the extension `major_opcode` made on
    // another connection to `display_name` to record pointer motion, which the server has taken.
    // Throws DisplayError when the server will not record.
    X11MotionRecording(const char* display_name, std::uint8_t major_opcode, std::uint32_t context);

    // The last move recorded since the last call, without waiting for one; empty when there was
    // none or the recording stopped.
    [[nodiscard]] std::optional<Move> take_last_move();

    // False once the recording stopped (the connection was lost): from then on, moves go
    // unrecorded.
    [[nodiscard]] bool working() const { return !m_wire.lost(); }

private:
    X11RawConnection m_wire;
};

}  // namespace vistrel::platform
