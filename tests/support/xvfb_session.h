#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace vistrel::test {

// A private X server for one test program: Xvfb on a free display number (-displayfd), started
// in the constructor and stopped in the destructor. The server gets SIGTERM if the thread that started them
// dies, so a crashed test leaves none behind. Throws std::runtime_error, with what the server said, when it
// cannot start.
class XvfbSession final {
public:
    struct Screen {
        int width = 1024;
        int height = 768;
        int depth = 24;
    };

    struct Options {
        int width = 1024;
        int height = 768;
        int depth = 24;
        bool shm = true;                                     // false starts the server without MIT-SHM
        bool record = true;                                  // false: without RECORD (and XTEST with it)
        bool damage = true;                                  // false: without DAMAGE
        std::optional<Screen> second_screen = std::nullopt;  // a second X screen, number 1
    };

    explicit XvfbSession(Options options);
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;
    ~XvfbSession();

    // ":N", also exported as $DISPLAY while the session lives.
    [[nodiscard]] const std::string& display_name() const { return m_display; }

private:
    void start(const Options& options);
    void stop();

    std::string m_display;
    std::optional<std::string> m_previous_display;
    pid_t m_server = -1;
};

}  // namespace vistrel::test
