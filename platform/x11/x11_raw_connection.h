#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace vistrel::platform {

// An X connection whose requests the program writes and whose replies and events it reads on the
// socket directly, into fixed buffers, once XCB has set it up: through XCB each request and each
// reply would cost allocations, and these run on every tick.
class X11RawConnection final {
public:
    using Xcb = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

    static constexpr std::uint8_t kError = 0;
    static constexpr std::uint8_t kReply = 1;

    // A reply, error or event as it came in; valid until the next read.
    struct Packet {
        const std::uint8_t* bytes;

        [[nodiscard]] std::uint8_t kind() const { return bytes[0]; }
        [[nodiscard]] std::uint16_t sequence() const { return at<std::uint16_t>(2); }
        template <typename T> [[nodiscard]] T at(std::size_t offset) const
        {
            T value;
            std::memcpy(&value, bytes + offset, sizeof value);
            return value;
        }
    };
    enum class Wait { yes, no };

    // Takes over the socket of `connection`, on which XCB must have nothing left to read. Throws
    // DisplayError when it cannot.
    explicit X11RawConnection(Xcb connection);
    X11RawConnection(const X11RawConnection&) = delete;
    X11RawConnection& operator=(const X11RawConnection&) = delete;
    ~X11RawConnection();

    // Queues `request` (a whole request, its length set) and gives its sequence number.
    std::uint16_t write(const void* request, std::size_t size);
    // Sends what is queued; false once the connection is lost.
    bool flush();
    // The next packet from the server, taken off the input; empty when none has come (Wait::no)
    // or the connection is lost.
    [[nodiscard]] std::optional<Packet> next_packet(Wait wait);

    [[nodiscard]] bool lost() const { return m_lost; }
    [[nodiscard]] int descriptor() const { return m_socket; }
    // For a connection on which the server answered what it cannot have.
    void give_up() { m_lost = true; }

private:
    bool read_more(Wait wait);

    Xcb m_connection;
    int m_socket = -1;
    std::uint16_t m_sequence = 0;
    bool m_lost = false;

    std::array<std::uint8_t, 4096> m_in{};
    std::size_t m_in_begin = 0;
    std::size_t m_in_end = 0;
    std::array<std::uint8_t, 512> m_out{};
    std::size_t m_out_size = 0;
};

}  // namespace vistrel::platform
