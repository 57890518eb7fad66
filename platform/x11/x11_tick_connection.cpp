#include "platform/x11/x11_tick_connection.h"

#include "platform/display.h"
#include "platform/x11/xcb_reply.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <xcb/damage.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vistrel::platform {
namespace {

constexpr std::uint8_t kError = 0;
constexpr std::uint8_t kReply = 1;

template <typename T> T read_as(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint16_t sequence_of(const std::uint8_t* packet)
{
    return read_as<std::uint16_t>(packet + 2);
}

// XCB asks for the socket back only to send a request of its own, and after the setup nothing
// but the disconnect uses XCB on this connection.
void never_returned(void* /*closure*/) {}

}  // namespace

X11TickConnection::X11TickConnection(const char* display_name, xcb_window_t root,
                                     std::span<const xcb_window_t> roots)
    : m_connection(xcb_connect(display_name, nullptr), xcb_disconnect), m_root(root),
      m_roots(roots.begin(), roots.end()), m_root_sizes(roots.size())
{
    xcb_connection_t* c = m_connection.get();
    if (xcb_connection_has_error(c) != 0) {
        throw DisplayError("cannot open a second connection to the X display");
    }
    // What the raw requests need is asked through XCB first: the extension's numbers and atoms.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage != nullptr && damage->present != 0 &&
        take_reply(xcb_damage_query_version_reply, c,
                   xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION))) {
        m_damage_opcode = damage->major_opcode;
        m_damage_event = damage->first_event;
        m_damage = xcb_generate_id(c);
    }
    m_relayed_atoms = {intern_atom(c, "WM_STATE"), intern_atom(c, "_NET_WM_STATE"),
                       intern_atom(c, "_NET_FRAME_EXTENTS")};

    std::uint64_t sent = 0;
    if (xcb_take_socket(c, never_returned, nullptr, 0, &sent) == 0) {
        throw DisplayError("cannot take over the second connection to the X display");
    }
    m_sequence = static_cast<std::uint16_t>(sent);
    m_socket = xcb_get_file_descriptor(c);
    // Each tick waits for its answer anyway; a blocking socket waits in one call.
    const int flags = fcntl(m_socket, F_GETFL);
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        throw DisplayError("cannot set up the second connection to the X display");
    }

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
        write(&create, sizeof create);
        m_damage_create_sequence = next_sequence();
        // A new record starts with the whole screen drawn; nothing has been captured yet, so it
        // starts empty instead.
        clear_drawn_record();
    }
    if (!round_trip()) {
        throw DisplayError("the X display stopped answering");
    }
    m_damage_create_sequence.reset();
    m_drawn = {};
}

X11TickConnection::~X11TickConnection() = default;

bool X11TickConnection::watches_drawing() const
{
    return m_damage != 0 && !m_lost;
}

std::optional<X11TickConnection::Pointer> X11TickConnection::query_pointer()
{
    return round_trip();
}

void X11TickConnection::warp_pointer(xcb_window_t root, core::Point at)
{
    xcb_warp_pointer_request_t warp{};
    warp.major_opcode = XCB_WARP_POINTER;
    warp.length = sizeof warp / 4;
    warp.dst_window = root;
    warp.dst_x = static_cast<std::int16_t>(at.x);
    warp.dst_y = static_cast<std::int16_t>(at.y);
    write(&warp, sizeof warp);
    next_sequence();
    flush();
}

void X11TickConnection::take_arrived()
{
    while (const auto packet = next_packet(Wait::no)) {
        handle(*packet);
    }
    flush();
}

core::ScreenArea X11TickConnection::take_drawn()
{
    const core::ScreenArea drawn = std::exchange(m_drawn, {});
    if (m_damage != 0 && !drawn.empty()) {
        clear_drawn_record();
        flush();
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
    select_events(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_relay_sequence = m_sequence;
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
    write(&subtract, sizeof subtract);
    next_sequence();
}

void X11TickConnection::select_events(xcb_window_t window, std::uint32_t events)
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
    write(&request, sizeof request);
    next_sequence();
}

std::optional<X11TickConnection::Pointer> X11TickConnection::round_trip()
{
    xcb_query_pointer_request_t query{};
    query.major_opcode = XCB_QUERY_POINTER;
    query.length = sizeof query / 4;
    query.window = m_root;
    write(&query, sizeof query);
    const std::uint16_t sequence = next_sequence();
    if (!flush()) {
        return std::nullopt;
    }
    while (const auto packet = next_packet(Wait::yes)) {
        if (packet->bytes[0] != kReply) {
            handle(*packet);
            continue;
        }
        if (sequence_of(packet->bytes) != sequence) {
            // Only this query has a reply: another one means the count of requests went wrong,
            // and waiting on would wait for ever.
            m_lost = true;
            return std::nullopt;
        }
        const auto reply = read_as<xcb_query_pointer_reply_t>(packet->bytes);
        // Relayed events handled on the way go out now.
        flush();
        // The answer names the root window of the screen the pointer is on, which need not be
        // the one asked about.
        return Pointer{{reply.root_x, reply.root_y}, reply.root};
    }
    return std::nullopt;
}

void X11TickConnection::handle(const Packet& packet)
{
    const std::uint8_t* bytes = packet.bytes;
    if (bytes[0] == kError) {
        const std::uint16_t sequence = sequence_of(bytes);
        if (m_damage_create_sequence == sequence) {
            m_damage = 0;
        }
        if (m_relay_sequence == sequence) {
            m_relay_refused = true;
        }
        return;
    }
    const std::uint8_t type = bytes[0] & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
        const auto configure = read_as<xcb_configure_notify_event_t>(bytes);
        if (const auto root = std::ranges::find(m_roots, configure.window); root != m_roots.end()) {
            m_root_sizes[static_cast<std::size_t>(root - m_roots.begin())] =
                core::Size{configure.width, configure.height};
        }
    } else if (m_damage != 0 && type == m_damage_event + XCB_DAMAGE_NOTIFY) {
        const auto notify = read_as<xcb_damage_notify_event_t>(bytes);
        m_drawn =
            m_drawn.bounding({notify.area.x, notify.area.y, std::int64_t{notify.area.x} + notify.area.width,
                              std::int64_t{notify.area.y} + notify.area.height});
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto property = read_as<xcb_property_notify_event_t>(bytes);
        if (property.window == m_relayed &&
            std::ranges::find(m_relayed_atoms, property.atom) != m_relayed_atoms.end()) {
            // With no event mask the server delivers the event to the client that made the window.
            xcb_send_event_request_t send{};
            send.major_opcode = XCB_SEND_EVENT;
            send.length = sizeof send / 4;
            send.destination = property.window;
            send.event_mask = XCB_EVENT_MASK_NO_EVENT;
            std::memcpy(send.event, bytes, sizeof send.event);
            write(&send, sizeof send);
            next_sequence();
        }
    }
}

void X11TickConnection::write(const void* request, std::size_t size)
{
    if (m_out_size + size > m_out.size()) {
        flush();
    }
    std::memcpy(m_out.data() + m_out_size, request, size);
    m_out_size += size;
}

bool X11TickConnection::flush()
{
    std::size_t written = 0;
    while (!m_lost && written < m_out_size) {
        // No SIGPIPE when the server has gone: the program learns of it from the result.
        const ssize_t sent = send(m_socket, m_out.data() + written, m_out_size - written, MSG_NOSIGNAL);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno != EINTR) {
            m_lost = true;
        }
    }
    m_out_size = 0;
    return !m_lost;
}

std::optional<X11TickConnection::Packet> X11TickConnection::next_packet(Wait wait)
{
    const auto available = [this] { return m_in_end - m_in_begin; };
    while (available() < kPacket) {
        if (!read_more(wait)) {
            return std::nullopt;
        }
    }
    // Replies and generic events say how many 4-byte units follow the first 32 bytes.
    std::size_t size = kPacket;
    const std::uint8_t first = m_in[m_in_begin];
    if (first == kReply || (first & 0x7F) == XCB_GE_GENERIC) {
        size += std::size_t{4} * read_as<std::uint32_t>(m_in.data() + m_in_begin + 4);
    }
    if (size > m_in.size()) {
        // Nothing asked for on this connection comes in so large.
        m_lost = true;
        return std::nullopt;
    }
    while (available() < size) {
        if (!read_more(wait)) {
            return std::nullopt;
        }
    }
    const Packet packet{m_in.data() + m_in_begin};
    m_in_begin += size;
    return packet;
}

bool X11TickConnection::read_more(Wait wait)
{
    if (m_lost) {
        return false;
    }
    std::memmove(m_in.data(), m_in.data() + m_in_begin, m_in_end - m_in_begin);
    m_in_end -= m_in_begin;
    m_in_begin = 0;
    for (;;) {
        const ssize_t got = recv(m_socket, m_in.data() + m_in_end, m_in.size() - m_in_end,
                                 wait == Wait::yes ? 0 : MSG_DONTWAIT);
        if (got > 0) {
            m_in_end += static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && wait == Wait::no && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        m_lost = true;
        return false;
    }
}

}  // namespace vistrel::platform
