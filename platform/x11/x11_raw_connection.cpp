#include "platform/x11/x11_raw_connection.h"

#include "platform/display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <utility>

namespace vistrel::platform {
namespace {

// XCB asks for the socket back only to send a request of its own, and after the setup nothing
// but the disconnect uses XCB on this connection.
void never_returned(void* /*closure*/) {}

}  // namespace

X11RawConnection::X11RawConnection(Xcb connection) : m_connection(std::move(connection))
{
    xcb_connection_t* c = m_connection.get();
    std::uint64_t sent = 0;
    if (xcb_connection_has_error(c) != 0 || xcb_take_socket(c, never_returned, nullptr, 0, &sent) == 0) {
        throw DisplayError("cannot take over a connection to the X display");
    }
    m_sequence = static_cast<std::uint16_t>(sent);
    m_socket = xcb_get_file_descriptor(c);
    // Whoever waits for an answer waits in one call on a blocking socket.
    const int flags = fcntl(m_socket, F_GETFL);
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        throw DisplayError("cannot set up a connection to the X display");
    }
}

X11RawConnection::~X11RawConnection() = default;

std::uint16_t X11RawConnection::write(const void* request, std::size_t size)
{
    if (m_out_size + size > m_out.size()) {
        flush();
    }
    std::memcpy(m_out.data() + m_out_size, request, size);
    m_out_size += size;
    return ++m_sequence;
}

bool X11RawConnection::flush()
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

std::optional<X11RawConnection::Packet> X11RawConnection::next_packet(Wait wait)
{
    constexpr std::size_t kPacket = 32;
    const auto available = [this] { return m_in_end - m_in_begin; };
    while (available() < kPacket) {
        if (!read_more(wait)) {
            return std::nullopt;
        }
    }
    // Replies and generic events say how many 4-byte units follow the first 32 bytes.
    const Packet head{m_in.data() + m_in_begin};
    std::size_t size = kPacket;
    if (head.kind() == kReply || (head.kind() & 0x7F) == XCB_GE_GENERIC) {
        size += std::size_t{4} * head.at<std::uint32_t>(4);
    }
    if (size > m_in.size()) {
        // Nothing asked for on these connections comes in so large.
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

bool X11RawConnection::read_more(Wait wait)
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
