#include "platform/x11/x11_motion_recording.h"

#include "platform/display.h"

namespace vistrel::platform {
namespace {

constexpr std::uint8_t kEnableContext = 5;

// What a record reply holds (its "category").
constexpr std::uint8_t kFromServer = 0;
constexpr std::uint8_t kStartOfData = 4;

struct EnableContextRequest {
    std::uint8_t major_opcode;
    std::uint8_t minor_opcode;
    std::uint16_t length;
    std::uint32_t context;
};
static_assert(sizeof(EnableContextRequest) == 8);

// A record reply: this header, then `length` 4-byte units of what was recorded, here the core
// events of pointer motion, 32 bytes each.
constexpr std::size_t kReplyHeader = 32;
constexpr std::size_t kEvent = 32;
// Where a motion event keeps its root window and the pointer's place on it.
constexpr std::size_t kEventRoot = 8;
constexpr std::size_t kEventRootX = 20;
constexpr std::size_t kEventRootY = 22;

}  // namespace

X11MotionRecording::X11MotionRecording(const char* display_name, std::uint8_t major_opcode,
                                       std::uint32_t context)
    : m_wire(X11RawConnection::Xcb(xcb_connect(display_name, nullptr), xcb_disconnect))
{
    // The connection that enables a context gets nothing but its records from then on.
    const EnableContextRequest enable{major_opcode, kEnableContext, sizeof enable / 4, context};
    const std::uint16_t sequence = m_wire.write(&enable, sizeof enable);
    const auto first = m_wire.flush() ? m_wire.next_packet(X11RawConnection::Wait::yes) : std::nullopt;
    if (!first || first->kind() != X11RawConnection::kReply || first->sequence() != sequence ||
        first->bytes[1] != kStartOfData) {
        throw DisplayError("the X display does not record pointer motion");
    }
}

std::optional<X11MotionRecording::Move> X11MotionRecording::take_last_move()
{
    std::optional<Move> last;
    while (const auto packet = m_wire.next_packet(X11RawConnection::Wait::no)) {
        if (packet->kind() != X11RawConnection::kReply || packet->bytes[1] != kFromServer) {
            continue;
        }
        const std::size_t size = kReplyHeader + std::size_t{4} * packet->at<std::uint32_t>(4);
        for (std::size_t event = kReplyHeader; event + kEvent <= size; event += kEvent) {
            if ((packet->bytes[event] & 0x7F) == XCB_MOTION_NOTIFY) {
                last = Move{{packet->at<std::int16_t>(event + kEventRootX),
                             packet->at<std::int16_t>(event + kEventRootY)},
                            packet->at<std::uint32_t>(event + kEventRoot)};
            }
        }
    }
    return last;
}

}  // namespace vistrel::platform
