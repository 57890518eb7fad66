#include "platform/session_end.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace vistrel::platform {
namespace {

// The main thread waits where no event loop runs, as in a read that never returns, for at most
// `bound`; signal handlers interrupt the wait but do not end it.
void wait_outside_the_event_loop(std::chrono::seconds bound)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd never_ready{.fd = fds[0], .events = POLLIN, .revents = 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&never_ready, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
            break;
        }
    }
}

// The child process runs only the statement, in a fresh copy of this program with its own
// application object. Without the watchdog it would outlive the bound and exit with 0.
TEST(SessionEndDeathTest, TerminationEndsTheProcessEvenWhenTheEventLoopNeverAnswers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ended = false;
            const SessionEnd session_end({.query = [] {}, .end = [&ended] { ended = true; }});
            std::raise(SIGTERM);
            wait_outside_the_event_loop(std::chrono::seconds(60));
            std::_Exit(ended ? 2 : 0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace vistrel::platform
