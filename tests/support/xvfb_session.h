#pragma once

#include <string>
#include <sys/types.h>

namespace vistrel::test {

// A private X server for one test program: Xvfb on a free display number (-displayfd), started
// in the constructor and stopped in the destructor, optionally with the openbox window manager.
class XvfbSession final {
public:
    struct Options {
        int width = 1024;
        int height = 768;
        int depth = 24;
        bool shm = true;             // false starts the server without MIT-SHM
        bool window_manager = false; // start openbox and wait until it manages the screen
    };

    explicit XvfbSession(Options options);
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;
    ~XvfbSession();

    // ":N", also exported as $DISPLAY while the session lives.
    [[nodiscard]] const std::string& display_name() const { return m_display; }

private:
    std::string m_display;
    pid_t m_server = -1;
    pid_t m_window_manager = -1;
};

}  // namespace vistrel::test
