#include "platform/x11/x11_tick_connection.h"

#include "platform/display.h"
#include "platform/x11/xcb_reply.h"

#include <xcb/damage.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace vistrel::platform {
namespace {

using Packet = X11RawConnection::Packet;
using Wait = X11RawConnection::Wait;

// A pointer moved without an input event (the server keeping it inside a window that moved under
// a grab) is not recorded: a query asks when the last answer is this old. Such a move comes with
// drawing (the window moved), which wakes a tick that sleeps until something changes.
constexpr auto kLongestUnasked = std::chrono::seconds(1);
// How many answers in a row must find the pointer where it was before the recording resumes.
constexpr int kStillAnswersBeforeRecording = 3;

constexpr std::string_view kRecord = "RECORD";

}  // namespace

X11TickConnection::X11TickConnection(const char* display_name, xcb_window_t root,
                                     std::span<const xcb_window_t> roots)
    : m_root(root), m_roots(roots.begin(), roots.end()), m_root_sizes(roots.size())
{
    X11RawConnection::Xcb connection(xcb_connect(display_name, nullptr), xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) != 0) {
        throw DisplayError("cannot open a second connection to the X display");
    }
    // What the raw requests need is asked through XCB first: the extensions' numbers and atoms.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage != nullptr && damage->present != 0 &&
        take_reply(xcb_damage_query_version_reply, c,
                   xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION))) {
        m_damage_opcode = damage->major_opcode;
        m_damage_event = damage->first_event;
        m_damage = xcb_generate_id(c);
    }
    const auto record =
        take_reply(xcb_query_extension_reply, c, xcb_query_extension(c, kRecord.size(), kRecord.data()));
    const std::uint8_t record_opcode = record && record->present != 0 ? record->major_opcode : 0;
    const std::uint32_t record_context = record_opcode != 0 ? xcb_generate_id(c) : 0;
    const std::uint32_t own_ids = xcb_get_setup(c)->resource_id_base;
    m_relayed_atoms = {intern_atom(c, "WM_STATE"), intern_atom(c, "_NET_WM_STATE"),
                       intern_atom(c, "_NET_FRAME_EXTENTS")};
    m_wire = std::make_unique<X11RawConnection>(std::move(connection));

    // Root windows grow and shrink with the monitors (RandR).
    for (const xcb_window_t each : m_roots) {
        select_events(each, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    if (m_damage != 0) {
        xcb_damage_create_request_t create{};
        create.major_opcode = m_damage_opcode;
        create.minor_opcode = XCB_DAMAGE_CREATE;
        create.length = sizeof create / 4;
        create.damage = m_damage;
        create.drawable = m_root;
        create.level = XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX;
        m_damage_create_sequence = m_wire->write(&create, sizeof create);
        // A new record starts with the whole screen drawn; nothing has been captured yet, so it
        // starts empty instead.
        clear_drawn_record();
    }
    if (record_context != 0) {
        // Naming this connection, by the base of its resource ids.
        m_record_create_sequence =
            X11MotionRecording::create_context(*m_wire, record_opcode, record_context, own_ids);
    }
    if (!round_trip()) {
        throw DisplayError("the X display stopped answering");
    }
    m_damage_create_sequence.reset();
    m_record_create_sequence.reset();
    m_drawn = {};
    if (record_context != 0 && !m_record_refused) {
        start_recording(display_name, record_opcode, record_context);
    }
}

X11TickConnection::~X11TickConnection() = default;

void X11TickConnection::start_recording(const char* display_name, std::uint8_t record_opcode,
                                        std::uint32_t context)
{
    try {
        m_recording = std::make_unique<X11MotionRecording>(display_name, *m_wire, record_opcode, context);
    } catch (const DisplayError&) {
        // Then every tick asks; the context is gone already.
    }
}

bool X11TickConnection::watches_drawing() const
{
    return m_damage != 0 && !m_wire->lost();
}

std::optional<X11TickConnection::Pointer> X11TickConnection::query_pointer()
{
    const auto taken = m_recording ? m_recording->take() : X11MotionRecording::Taken{};
    if (m_recording && !m_recording->alive()) {
        // Given up: from now on every tick asks.
        m_recording.reset();
    }
    if (taken.started) {
        // A move just before the recording started is in no record.
        m_must_ask = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_pointer && !m_must_ask && m_recording && m_recording->recording() && !m_wire->lost() &&
        now - m_last_asked < kLongestUnasked) {
        take_arrived();
        if (taken.last_move && !m_pointer->is(*taken.last_move)) {
            m_pointer = Pointer{taken.last_move->at, taken.last_move->root};
            // The pointer moves: until it stays, each tick asks.
            m_recording->pause();
        }
        return m_pointer;
    }
    // Records that came in before the answer are older than it.
    const auto previous = m_pointer;
    m_pointer = round_trip();
    m_last_asked = now;
    m_must_ask = false;
    if (m_recording) {
        // A move recorded before the answer, to somewhere else: the pointer moves.
        if (taken.last_move && m_pointer && !m_pointer->is(*taken.last_move)) {
            m_recording->pause();
        }
        const bool stayed = m_pointer && previous && m_pointer->is(*previous);
        m_still_answers = stayed ? m_still_answers + 1 : 0;
        if (m_still_answers >= kStillAnswersBeforeRecording) {
            m_recording->resume();
        }
    }
    return m_pointer;
}

std::vector<int> X11TickConnection::descriptors() const
{
    std::vector<int> descriptors;
    if (!m_wire->lost()) {
        descriptors.push_back(m_wire->descriptor());
    }
    if (m_recording && m_recording->alive()) {
        descriptors.push_back(m_recording->descriptor());
    }
    return descriptors;
}

bool X11TickConnection::tells_changes() const
{
    return m_pointer && !m_must_ask && m_recording && m_recording->recording() && watches_drawing();
}

void X11TickConnection::warp_pointer(xcb_window_t root, core::Point at)
{
    xcb_warp_pointer_request_t warp{};
    warp.major_opcode = XCB_WARP_POINTER;
    warp.length = sizeof warp / 4;
    warp.dst_window = root;
    warp.dst_x = static_cast<std::int16_t>(at.x);
    warp.dst_y = static_cast<std::int16_t>(at.y);
    m_wire->write(&warp, sizeof warp);
    m_wire->flush();
    // Its record may come in after the next tick: that one asks, after the move.
    m_must_ask = true;
}

void X11TickConnection::take_arrived()
{
    while (const auto packet = m_wire->next_packet(Wait::no)) {
        handle(*packet);
    }
    m_wire->flush();
}

core::ScreenArea X11TickConnection::take_drawn()
{
    const core::ScreenArea drawn = std::exchange(m_drawn, {});
    if (m_damage != 0 && !drawn.empty()) {
        clear_drawn_record();
        m_wire->flush();
    }
    return drawn;
}

std::optional<core::Size> X11TickConnection::take_root_size(std::size_t screen)
{
    return std::exchange(m_root_sizes.at(screen), std::nullopt);
}

bool X11TickConnection::relay_window_changes(xcb_window_t window)
{
    if (m_relayed != XCB_WINDOW_NONE && m_relayed != window) {
        select_events(m_relayed, 0);
    }
    // Set first: changes made right after the server took the selection come before the answer.
    m_relayed = window;
    m_relay_refused = false;
    m_relay_sequence = select_events(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    const bool answered = round_trip().has_value();
    m_relay_sequence.reset();
    if (!answered || m_relay_refused) {
        m_relayed = XCB_WINDOW_NONE;
        return false;
    }
    return true;
}

void X11TickConnection::clear_drawn_record()
{
    xcb_damage_subtract_request_t subtract{};
    subtract.major_opcode = m_damage_opcode;
    subtract.minor_opcode = XCB_DAMAGE_SUBTRACT;
    subtract.length = sizeof subtract / 4;
    subtract.damage = m_damage;
    m_wire->write(&subtract, sizeof subtract);
}

std::uint16_t X11TickConnection::select_events(xcb_window_t window, std::uint32_t events)
{
    struct {
        xcb_change_window_attributes_request_t header;
        std::uint32_t event_mask;
    } request{};
    static_assert(sizeof request == 16);
    request.header.major_opcode = XCB_CHANGE_WINDOW_ATTRIBUTES;
    request.header.length = sizeof request / 4;
    request.header.window = window;
    request.header.value_mask = XCB_CW_EVENT_MASK;
    request.event_mask = events;
    return m_wire->write(&request, sizeof request);
}

std::optional<X11TickConnection::Pointer> X11TickConnection::round_trip()
{
    xcb_query_pointer_request_t query{};
    query.major_opcode = XCB_QUERY_POINTER;
    query.length = sizeof query / 4;
    query.window = m_root;
    const std::uint16_t sequence = m_wire->write(&query, sizeof query);
    if (!m_wire->flush()) {
        return std::nullopt;
    }
    while (const auto packet = m_wire->next_packet(Wait::yes)) {
        if (packet->kind() != X11RawConnection::kReply) {
            handle(*packet);
            continue;
        }
        if (packet->sequence() != sequence) {
            // Only this query has a reply: another one means the count of requests went wrong,
            // and waiting on would wait for ever.
            m_wire->give_up();
            return std::nullopt;
        }
        const auto reply = packet->at<xcb_query_pointer_reply_t>(0);
        // What came in behind the answer is handled too, so that nothing waits unseen by whoever
        // watches the socket; relayed events handled on the way go out with it.
        take_arrived();
        // The answer names the root window of the screen the pointer is on, which need not be
        // the one asked about.
        return Pointer{{reply.root_x, reply.root_y}, reply.root};
    }
    return std::nullopt;
}

void X11TickConnection::handle(const Packet& packet)
{
    if (packet.kind() == X11RawConnection::kError) {
        const std::uint16_t sequence = packet.sequence();
        if (m_damage_create_sequence == sequence) {
            m_damage = 0;
        }
        if (m_record_create_sequence == sequence) {
            m_record_refused = true;
        }
        if (m_relay_sequence == sequence) {
            m_relay_refused = true;
        }
        return;
    }
    const std::uint8_t type = packet.kind() & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
        const auto configure = packet.at<xcb_configure_notify_event_t>(0);
        if (const auto root = std::ranges::find(m_roots, configure.window); root != m_roots.end()) {
            m_root_sizes[static_cast<std::size_t>(root - m_roots.begin())] =
                core::Size{configure.width, configure.height};
            // A root that shrank may have taken the pointer in with it, unrecorded.
            m_must_ask = true;
        }
    } else if (m_damage != 0 && type == m_damage_event + XCB_DAMAGE_NOTIFY) {
        const auto notify = packet.at<xcb_damage_notify_event_t>(0);
        m_drawn =
            m_drawn.bounding({notify.area.x, notify.area.y, std::int64_t{notify.area.x} + notify.area.width,
                              std::int64_t{notify.area.y} + notify.area.height});
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto property = packet.at<xcb_property_notify_event_t>(0);
        if (property.window == m_relayed &&
            std::ranges::find(m_relayed_atoms, property.atom) != m_relayed_atoms.end()) {
            // With no event mask the server delivers the event to the client that made the window.
            xcb_send_event_request_t send{};
            send.major_opcode = XCB_SEND_EVENT;
            send.length = sizeof send / 4;
            send.destination = property.window;
            send.event_mask = XCB_EVENT_MASK_NO_EVENT;
            std::memcpy(send.event, packet.bytes, sizeof send.event);
            m_wire->write(&send, sizeof send);
        }
    }
}

}  // namespace vistrel::platform
