// Drives the real pointer and keyboard of a headless KWin session for the KDE tests, as a user's
// mouse would: xdotool reaches only XWayland's own idea of the pointer, so the moves go through
// KWin's fake-input protocol (org_kde_kwin_fake_input) instead, which a test's KWin offers to every
// program (session.sh).
//
// Speaks the Wayland wire protocol itself: the few requests it sends need no generated code.
// Says "ready" once KWin has taken its authentication, then reads commands on stdin and answers
// "ok" to each once KWin has handled it:
//   X Y          move the pointer there, in the desktop's logical pixels
//   click        press and release the left button where the pointer is
//   key CODE[+CODE…]   press and release keys, by their Linux input codes, as a combination:
//                Alt+F4 is "key 56+62"
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Object 1 is the display on every Wayland connection, so it needs no request to create it.
// Requests and events count their opcodes separately, which is how sync and error can both be 0.
constexpr std::uint32_t kDisplay = 1;
constexpr std::uint16_t kDisplaySync = 0;
constexpr std::uint16_t kDisplayGetRegistry = 1;
constexpr std::uint16_t kDisplayError = 0;
constexpr std::uint16_t kRegistryBind = 0;
constexpr std::uint16_t kRegistryGlobal = 0;
constexpr std::uint16_t kCallbackDone = 0;

// Compared with the names the registry announces, and sent back in the bind request.
const std::string kFakeInput = "org_kde_kwin_fake_input";
// Version 4 brings absolute motion (3) and keys (4).
constexpr std::uint32_t kFakeInputVersion = 4;
constexpr std::uint16_t kAuthenticate = 0;
constexpr std::uint16_t kButton = 2;
constexpr std::uint16_t kPointerMotionAbsolute = 9;
constexpr std::uint16_t kKeyboardKey = 10;
constexpr std::uint32_t kLeftButton = 0x110;
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kReleased = 0;

// Wayland's fixed-point number has 8 fractional bits, so a pixel counts 256: 100 becomes 25600 and
// -1 becomes 0xffffff00. Values from -8388608 to 8388607 fit.
std::uint32_t fixed(int value)
{
    return static_cast<std::uint32_t>(value * 256);
}

// Builds one request as 32-bit words in the machine's byte order. Word 0 is the object, word 1 the
// opcode with the size above it, and the arguments follow. Nothing checks them, so the calls must
// be chained in the order and with the types the protocol gives the request.
class Message {
public:
    Message(std::uint32_t object, std::uint16_t opcode) : m_words{object, opcode} {}

    Message& uint(std::uint32_t value)
    {
        m_words.push_back(value);
        return *this;
    }

    // A string travels as its length with the terminating zero, then its bytes, filled up with
    // zeros to a whole word. "fake_pointer" has 12 characters, so the length is 13 and (13 + 3) /
    // 4 = 4 words follow, the last 3 bytes being filling.
    Message& string(const std::string& text)
    {
        const std::size_t bytes = text.size() + 1;
        m_words.push_back(static_cast<std::uint32_t>(bytes));
        std::vector<std::uint32_t> padded((bytes + 3) / 4, 0);
        std::memcpy(padded.data(), text.c_str(), bytes);
        m_words.insert(m_words.end(), padded.begin(), padded.end());
        return *this;
    }

    // The size is known only once all arguments are in, so it is set here, on a copy that leaves
    // the message as it was. It counts the header too: a sync with its one argument is 3 words, so
    // word 1 becomes 12 << 16 | 0.
    [[nodiscard]] std::vector<std::uint32_t> words() const
    {
        std::vector<std::uint32_t> words = m_words;
        words[1] |= static_cast<std::uint32_t>(words.size() * 4) << 16;
        return words;
    }

private:
    std::vector<std::uint32_t> m_words;
};

// A message from the compositor, split up; arguments begins after the two header words, so index 0
// is the first argument.
struct Event {
    std::uint32_t object;
    std::uint16_t opcode;
    std::vector<std::uint32_t> arguments;

    // The string argument that starts at word INDEX.
    [[nodiscard]] std::string string(std::size_t index) const
    {
        // The length includes the terminating zero. Zero itself means a null string and would make
        // bytes - 1 below wrap around; a length that runs past the arguments would read beyond the
        // vector.
        const std::uint32_t bytes = arguments.at(index);
        if (bytes == 0 || (index + 1) * 4 + bytes > arguments.size() * 4) {
            throw std::runtime_error("a malformed string from the compositor");
        }
        return {reinterpret_cast<const char*>(arguments.data() + index + 1), bytes - 1};
    }
};

// Owns the socket and with it the object ids and the bytes received but not yet used. Requests are
// only written by send; a refusal shows up in the next roundTrip.
class Connection {
public:
    Connection()
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (display == nullptr) {
            throw std::runtime_error("WAYLAND_DISPLAY is not set");
        }
        // An absolute WAYLAND_DISPLAY is the path itself; otherwise it is a name below the runtime
        // directory: wayland-0 with /run/user/1000 gives /run/user/1000/wayland-0.
        std::string path = display;
        if (path.front() != '/') {
            if (runtime == nullptr) {
                throw std::runtime_error("XDG_RUNTIME_DIR is not set");
            }
            path = std::string(runtime) + '/' + path;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Equal length is refused too, as the terminating zero copied below needs a byte.
        if (path.size() >= sizeof address.sun_path) {
            throw std::runtime_error("the Wayland socket's path is too long");
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0 || connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno));
        }
    }
    // A copy would close the same descriptor a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (m_socket >= 0) {
            close(m_socket);
        }
    }

    // Ids are never reused, and callers send each one in a request before taking the next, because
    // the compositor expects new ids without gaps.
    [[nodiscard]] std::uint32_t newId() { return m_nextId++; }

    void send(const Message& message)
    {
        const std::vector<std::uint32_t> words = message.words();
        const auto* bytes = reinterpret_cast<const char*>(words.data());
        std::size_t left = words.size() * 4;
        // A stream socket may take only part of the message, so the rest is sent again from where
        // it stopped. MSG_NOSIGNAL turns a closed connection into an error here instead of a
        // signal that ends the process.
        while (left > 0) {
            const ssize_t sent = ::send(m_socket, bytes, left, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                throw std::runtime_error(std::string("the compositor went away: ") + std::strerror(errno));
            }
            bytes += sent;
            left -= static_cast<std::size_t>(sent);
        }
    }

    // Sends a sync and returns every event that comes before its answer: the compositor has then
    // handled every request sent before.
    std::vector<Event> roundTrip()
    {
        const std::uint32_t callback = newId();
        send(Message(kDisplay, kDisplaySync).uint(callback));
        std::vector<Event> events;
        for (;;) {
            Event event = next();
            // The error event carries the object, a code and then the text, hence index 2.
            if (event.object == kDisplay && event.opcode == kDisplayError) {
                throw std::runtime_error("the compositor refused a request: " + event.string(2));
            }
            // The id tells this answer from any other callback's. Whatever arrives after it stays
            // in m_buffer for the next round trip.
            if (event.object == callback && event.opcode == kCallbackDone) {
                return events;
            }
            events.push_back(std::move(event));
        }
    }

private:
    Event next()
    {
        // The order of the tests matters: messageSize reads bytes 4 to 7 and may be called only
        // once 8 are there. One recv can bring part of a message or several at once.
        while (m_buffer.size() < 8 || m_buffer.size() < messageSize()) {
            char chunk[4096];
            const ssize_t got = recv(m_socket, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                throw std::runtime_error("the compositor closed the connection");
            }
            m_buffer.insert(m_buffer.end(), chunk, chunk + got);
        }
        const std::size_t size = messageSize();
        // A size below 8 would leave no header to skip, and one such as 10 would copy 10 bytes
        // into 2 words.
        if (size < 8 || size % 4 != 0) {
            throw std::runtime_error("a malformed message from the compositor");
        }
        std::vector<std::uint32_t> words(size / 4);
        std::memcpy(words.data(), m_buffer.data(), size);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(size));
        return Event{
            words[0], static_cast<std::uint16_t>(words[1] & 0xffff), {words.begin() + 2, words.end()}};
    }

    [[nodiscard]] std::size_t messageSize() const
    {
        std::uint32_t header = 0;
        // Copied out rather than read through a cast pointer, as the char buffer promises no
        // alignment for a word.
        std::memcpy(&header, m_buffer.data() + 4, sizeof header);
        return header >> 16;
    }

    int m_socket = -1;
    // Starts after the display's own id.
    std::uint32_t m_nextId = 2;
    std::vector<char> m_buffer;
};

// Binds the fake-input protocol, if the compositor offers it to this program.
std::optional<std::uint32_t> bindFakeInput(Connection& connection)
{
    const std::uint32_t registry = connection.newId();
    connection.send(Message(kDisplay, kDisplayGetRegistry).uint(registry));
    for (const Event& event : connection.roundTrip()) {
        // A global event holds a number, the interface name and the version. The name's length
        // varies, so the version is taken from the end.
        if (event.object != registry || event.opcode != kRegistryGlobal || event.string(1) != kFakeInput) {
            continue;
        }
        const std::uint32_t offered = event.arguments.back();
        if (offered < kFakeInputVersion) {
            throw std::runtime_error("the compositor offers " + kFakeInput + " version " +
                                     std::to_string(offered));
        }
        const std::uint32_t fakeInput = connection.newId();
        // Bind names the interface and version before the new id, since the registry cannot know
        // the type otherwise. The compositor's verdict is not awaited here; it comes with the
        // caller's next round trip.
        connection.send(Message(registry, kRegistryBind)
                            .uint(event.arguments[0])
                            .string(kFakeInput)
                            .uint(kFakeInputVersion)
                            .uint(fakeInput));
        return fakeInput;
    }
    return std::nullopt;
}

// Runs one command; false when it is not one.
bool run(Connection& connection, std::uint32_t fakeInput, const std::string& line)
{
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "click") {
        connection.send(Message(fakeInput, kButton).uint(kLeftButton).uint(kPressed));
        connection.send(Message(fakeInput, kButton).uint(kLeftButton).uint(kReleased));
    } else if (first == "key") {
        std::string combination;
        words >> combination;
        std::vector<std::uint32_t> codes;
        std::istringstream parts(combination);
        for (std::string part; std::getline(parts, part, '+');) {
            codes.push_back(static_cast<std::uint32_t>(std::stoul(part)));
        }
        // "key" without codes leaves the list empty, and nothing has been sent by then.
        if (codes.empty()) {
            return false;
        }
        // Pressed in the order written and released in reverse: for 56+62, Alt goes down before F4
        // and comes up after it, so F4 is never seen without it.
        for (const std::uint32_t code : codes) {
            connection.send(Message(fakeInput, kKeyboardKey).uint(code).uint(kPressed));
        }
        std::for_each(codes.rbegin(), codes.rend(), [&](std::uint32_t code) {
            connection.send(Message(fakeInput, kKeyboardKey).uint(code).uint(kReleased));
        });
    } else {
        int x = 0;
        int y = 0;
        // Parsed afresh from the whole line, because the first word, here the X, has already been
        // taken from the other stream.
        std::istringstream position(line);
        if (!(position >> x >> y)) {
            return false;
        }
        connection.send(Message(fakeInput, kPointerMotionAbsolute).uint(fixed(x)).uint(fixed(y)));
    }
    // Waits until the compositor has handled the input, so the "ok" that follows is true.
    connection.roundTrip();
    return true;
}

}  // namespace

// Binds, authenticates, and only then takes commands. Returns 0 at the end of input, 2 for a line
// that is no command, and 1 for failures of the connection or protocol.
int main()
{
    try {
        Connection connection;
        const std::optional<std::uint32_t> fakeInput = bindFakeInput(connection);
        if (!fakeInput) {
            std::cerr << "fake_pointer: the compositor does not offer " << kFakeInput << " to this program\n";
            return 1;
        }
        connection.send(Message(*fakeInput, kAuthenticate).string("fake_pointer").string("end-to-end tests"));
        connection.roundTrip();
        // std::endl flushes, which matters because a test waits for this word, and for each "ok",
        // at the other end of a pipe.
        std::cout << "ready" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            if (!run(connection, *fakeInput, line)) {
                std::cerr << "fake_pointer: not a command: " << line << '\n';
                return 2;
            }
            std::cout << "ok" << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "fake_pointer: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
