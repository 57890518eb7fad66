#include "platform/x11/x11_motion_recording.h"

#include "platform/display.h"

#include <array>

namespace vistrel::platform {
namespace {

constexpr std::uint8_t kCreateContext = 1;
constexpr std::uint8_t kEnableContext = 5;
constexpr std::uint8_t kDisableContext = 6;
constexpr std::uint8_t kFreeContext = 7;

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

// A context that records one kind of event from the server's input, for one client.
struct CreateContextRequest {
    ContextRequest header;
    std::uint8_t element_header;
    std::array<std::uint8_t, 3> pad;
    std::uint32_t client_count;
    std::uint32_t range_count;
    std::uint32_t client;
    // A range: core requests, replies, extension requests, replies, delivered events, device
    // events, errors, client started, client died.
    std::array<std::uint8_t, 24> range;
};
static_assert(sizeof(CreateContextRequest) == 48);
constexpr std::size_t kDeviceEventsInRange = 18;

// A record reply: this header, then `length` 4-byte units of what was recorded, here the core
// events of pointer motion, 32 bytes each.
constexpr std::size_t kReplyHeader = 32;
constexpr std::size_t kEvent = 32;
// Where a motion event keeps its root window and the pointer's place on it.
constexpr std::size_t kEventRoot = 8;
constexpr std::size_t kEventRootX = 20;
constexpr std::size_t kEventRootY = 22;

}  // namespace

std::uint16_t X11MotionRecording::create_context(X11RawConnection& control, std::uint8_t major_opcode,
                                                 std::uint32_t context, std::uint32_t client)
{
    CreateContextRequest create{};
    create.header = {major_opcode, kCreateContext, sizeof create / 4, context};
    create.client_count = 1;
    create.range_count = 1;
    // Device events belong to no client, but the context must name one.
    create.client = client;
    create.range[kDeviceEventsInRange] = XCB_MOTION_NOTIFY;
    create.range[kDeviceEventsInRange + 1] = XCB_MOTION_NOTIFY;
    return control.write(&create, sizeof create);
}

X11MotionRecording::X11MotionRecording(const char* display_name, X11RawConnection& control,
                                       std::uint8_t major_opcode, std::uint32_t context)
    : m_control(control), m_major_opcode(major_opcode), m_context(context)
{
    try {
        m_wire = std::make_unique<X11RawConnection>(
            X11RawConnection::Xcb(xcb_connect(display_name, nullptr), xcb_disconnect));
    } catch (const DisplayError&) {
        give_up();
        throw;
    }
    enable();
    if (!started()) {
        give_up();
        throw DisplayError("the X display does not record pointer motion");
    }
    m_state = State::recording;
}

X11MotionRecording::~X11MotionRecording()
{
    give_up();
}

void X11MotionRecording::enable()
{
    // The connection that enables a context gets nothing but its records until it is disabled.
    const ContextRequest enable{m_major_opcode, kEnableContext, sizeof enable / 4, m_context};
    m_wire->write(&enable, sizeof enable);
    m_wire->flush();
    m_state = State::starting;
}

bool X11MotionRecording::started()
{
    while (const auto packet = m_wire->next_packet(X11RawConnection::Wait::yes)) {
        if (packet->kind() == X11RawConnection::kReply) {
            return packet->bytes[1] == kStartOfData;
        }
        if (packet->kind() == X11RawConnection::kError) {
            return false;
        }
    }
    return false;
}

void X11MotionRecording::give_up()
{
    if (!m_wire) {
        return;
    }
    m_wire.reset();
    // Nothing may stay enabled: the server would go on recording for a reader that is gone.
    const ContextRequest disable{m_major_opcode, kDisableContext, sizeof disable / 4, m_context};
    const ContextRequest free{m_major_opcode, kFreeContext, sizeof free / 4, m_context};
    m_control.write(&disable, sizeof disable);
    m_control.write(&free, sizeof free);
    m_control.flush();
}

X11MotionRecording::Taken X11MotionRecording::take()
{
    Taken taken;
    if (!m_wire) {
        return taken;
    }
    bool refused = false;
    while (const auto packet = m_wire->next_packet(X11RawConnection::Wait::no)) {
        if (packet->kind() == X11RawConnection::kError) {
            refused = true;
            break;
        }
        if (packet->kind() != X11RawConnection::kReply) {
            // An event the server sends every client, asked for or not (MappingNotify).
            continue;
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
    if (refused || m_wire->lost()) {
        give_up();
    }
    return taken;
}

void X11MotionRecording::pause()
{
    if (m_state != State::recording || !m_wire) {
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
    if (m_state == State::paused && m_wire) {
        enable();
    }
}

}  // namespace vistrel::platform
