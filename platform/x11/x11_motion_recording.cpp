#include "platform/x11/x11_motion_recording.h"

#include "platform/display.h"

namespace vistrel::platform {
namespace {

constexpr std::uint8_t kEnableContext = 5;
constexpr std::uint8_t kDisableContext = 6;

// What a record reply holds (its "category").
constexpr std::uint8_t kFromServer = 0;
constexpr std::uint8_t kStartOfData = 4;
constexpr std::uint8_t kEndOfData = 5;

struct ContextRequest {
    std::uint8_t major_opcode;
    std::uint8_t minor_opcode;
    std::uint16_t length;
    std::uint32_t context;
};
static_assert(sizeof(ContextRequest) == 8);

// A record reply: this header, then `length` 4-byte units of what was recorded, here the core
// events of pointer motion, 32 bytes each.
constexpr std::size_t kReplyHeader = 32;
constexpr std::size_t kEvent = 32;
// Where a motion event keeps its root window and the pointer's place on it.
constexpr std::size_t kEventRoot = 8;
constexpr std::size_t kEventRootX = 20;
constexpr std::size_t kEventRootY = 22;

}  // namespace

X11MotionRecording::X11MotionRecording(const char* display_name, X11RawConnection& control,
                                       std::uint8_t major_opcode, std::uint32_t context)
    : m_wire(X11RawConnection::Xcb(xcb_connect(display_name, nullptr), xcb_disconnect)), m_control(control),
      m_major_opcode(major_opcode), m_context(context)
{
    enable();
    const auto first = m_wire.next_packet(X11RawConnection::Wait::yes);
    if (!first || first->kind() != X11RawConnection::kReply || first->bytes[1] != kStartOfData) {
        throw DisplayError("the X display does not record pointer motion");
    }
    m_state = State::recording;
}

void X11MotionRecording::enable()
{
    // The connection that enables a context gets nothing but its records until it is disabled.
    const ContextRequest enable{m_major_opcode, kEnableContext, sizeof enable / 4, m_context};
    m_wire.write(&enable, sizeof enable);
    m_wire.flush();
    m_state = State::starting;
}

X11MotionRecording::Taken X11MotionRecording::take()
{
    Taken taken;
    while (const auto packet = m_wire.next_packet(X11RawConnection::Wait::no)) {
        if (packet->kind() != X11RawConnection::kReply) {
            // Refused after all: the connection is of no more use.
            m_wire.give_up();
            break;
        }
        switch (packet->bytes[1]) {
        case kStartOfData:
            m_state = State::recording;
            taken.started = true;
            break;
        case kEndOfData:
            m_state = State::paused;
            break;
        case kFromServer: {
            const std::size_t size = kReplyHeader + std::size_t{4} * packet->at<std::uint32_t>(4);
            for (std::size_t event = kReplyHeader; event + kEvent <= size; event += kEvent) {
                if ((packet->bytes[event] & 0x7F) == XCB_MOTION_NOTIFY) {
                    taken.last_move = Move{{packet->at<std::int16_t>(event + kEventRootX),
                                            packet->at<std::int16_t>(event + kEventRootY)},
                                           packet->at<std::uint32_t>(event + kEventRoot)};
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return taken;
}

void X11MotionRecording::pause()
{
    if (m_state != State::recording) {
        return;
    }
    // The recording connection can send nothing while it records.
    const ContextRequest disable{m_major_opcode, kDisableContext, sizeof disable / 4, m_context};
    m_control.write(&disable, sizeof disable);
    m_control.flush();
    m_state = State::pausing;
}

void X11MotionRecording::resume()
{
    if (m_state == State::paused && !m_wire.lost()) {
        enable();
    }
}

}  // namespace vistrel::platform
