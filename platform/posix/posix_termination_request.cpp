#include "platform/termination_request.h"

#include "platform/file_descriptor.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vistrel::platform {

namespace {

// Where the SIGTERM handler reports the signal. A signal handler gets no context, so these
// values have to live outside any object; being lock-free, they are safe to use there.
std::atomic<int> termination_fd{-1};
std::atomic<bool> watchdog_armed{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// How long the event loop has to answer SIGTERM before the process ends without it.
constexpr unsigned kWatchdogSeconds = 5;

void on_termination(int)
{
    const int saved_errno = errno;
    const char byte = 0;
    // When the socket is full a report is already waiting, so a lost byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(termination_fd.load(), &byte, 1);
    // A main thread stuck outside the event loop never reads the report; the watchdog then ends
    // the process, so SIGTERM always ends it. Armed once: more signals must not push it back.
    if (!watchdog_armed.exchange(true)) {
        ::alarm(kWatchdogSeconds);
    }
    errno = saved_errno;
}

// The event loop did not end the program in time: SIGTERM is delivered again with its default
// action, which ends the process as if the program had never handled it.
void on_watchdog(int)
{
    ::signal(SIGTERM, SIG_DFL);
    ::kill(::getpid(), SIGTERM);
}

// SIGTERM, carried from its handler to the event loop through a socket pair.
class SignalTermination final : public TerminationRequest {
public:
    SignalTermination(int read_end, int write_end, const std::function<void()>& on_signal)
        : m_read_end(read_end), m_write_end(write_end), m_notifier(read_end, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this, on_signal] {
            char bytes[64];
            while (::read(m_read_end.get(), bytes, sizeof bytes) > 0) {
            }
            on_signal();
        });
        termination_fd.store(m_write_end.get());
        struct sigaction watchdog {};
        watchdog.sa_handler = &on_watchdog;
        sigemptyset(&watchdog.sa_mask);
        watchdog.sa_flags = SA_RESTART;
        ::sigaction(SIGALRM, &watchdog, &m_previous_alarm);
        struct sigaction action {};
        action.sa_handler = &on_termination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &m_previous);
    }
    ~SignalTermination() override
    {
        ::sigaction(SIGTERM, &m_previous, nullptr);
        // The loop has run its course; a process that goes on (a test) must not be ended later.
        ::alarm(0);
        watchdog_armed.store(false);
        ::sigaction(SIGALRM, &m_previous_alarm, nullptr);
        termination_fd.store(-1);
    }

private:
    FileDescriptor m_read_end;
    FileDescriptor m_write_end;
    QSocketNotifier m_notifier;
    struct sigaction m_previous {};
    struct sigaction m_previous_alarm {};
};

}  // namespace

std::unique_ptr<TerminationRequest> watch_termination_request(const std::function<void()>& on_request)
{
    // Without a socket pair SIGTERM ends the program as it always would.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        return nullptr;
    }
    return std::make_unique<SignalTermination>(fds[0], fds[1], on_request);
}

}  // namespace vistrel::platform
