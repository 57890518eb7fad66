#include "platform/file_descriptor.h"
#include "platform/screencast/cast_recovery.h"
#include "platform/screencast/pipewire_streams.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vistrel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = CastRecovery::Clock;
using State = CastRecovery::State;

const Clock::time_point t0{std::chrono::hours(1)};

struct Given {
    const char* name;
    // When the monitors changed, relative to the end of the cast; none: they did not.
    std::optional<Clock::duration> monitors_changed;
    bool pipewire_lost;
    State after;
};

// The cause decides: a change of the monitors shortly before or after the end, or PipeWire gone,
// starts the cast again; a plain end, or a change long before it, is the user's stop.
TEST(CastRecovery, StartsAgainOnlyWhenTheMonitorsChangedOrPipeWireWentAway)
{
    const Given table[] = {
        {"user stopped", std::nullopt, false, State::stopped},
        {"monitors changed just before", -500ms, false, State::recovering},
        {"monitors changed just after", 800ms, false, State::recovering},
        {"monitors changed long before", -10s, false, State::stopped},
        {"monitors changed long after", 5s, false, State::stopped},
        {"PipeWire went away", std::nullopt, true, State::recovering},
    };
    for (const Given& given : table) {
        SCOPED_TRACE(given.name);
        CastRecovery recovery;
        if (given.monitors_changed && *given.monitors_changed < 0s) {
            recovery.monitors_changed(t0 + *given.monitors_changed);
        }
        recovery.cast_ended(t0, given.pipewire_lost);
        bool started = false;
        bool stopped_reported = false;
        for (auto at = t0; at <= t0 + 6s; at += 100ms) {
            if (given.monitors_changed && *given.monitors_changed >= 0s &&
                at == t0 + *given.monitors_changed) {
                recovery.monitors_changed(at);
            }
            const auto actions = recovery.poll(at);
            started = started || actions.start_again;
            stopped_reported = stopped_reported || actions.report_stopped;
            if (actions.start_again) {
                recovery.recovered();
            }
        }
        EXPECT_EQ(started, given.after == State::recovering);
        EXPECT_EQ(stopped_reported, given.after == State::stopped);
        EXPECT_EQ(recovery.state(), given.after == State::recovering ? State::running : State::stopped);
    }
}

// While the attempts fail (PipeWire is still away), they come ever further apart up to a few
// seconds, never in a busy loop; the user hears of it once, only after a few quiet seconds; and
// once the cast delivers again, the next end starts afresh.
TEST(CastRecovery, RetriesWithGrowingPausesAndTellsOnceAfterAQuietWhile)
{
    CastRecovery recovery;
    recovery.cast_ended(t0, true);
    std::vector<Clock::duration> attempts;
    int reports = 0;
    for (auto at = t0; at <= t0 + 15s; at += 10ms) {
        const auto actions = recovery.poll(at);
        if (actions.start_again) {
            attempts.push_back(at - t0);
            recovery.attempt_failed(at + 50ms, attempts.size() % 2 == 0);
        }
        if (actions.report_interrupted) {
            ++reports;
            EXPECT_GE(at - t0, CastRecovery::kQuietRecovery);
        }
        EXPECT_FALSE(actions.report_stopped);
    }
    ASSERT_GE(attempts.size(), 6u);
    EXPECT_EQ(attempts[0], 0s);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        const auto pause = attempts[i] - attempts[i - 1];
        EXPECT_GE(pause, CastRecovery::kFirstPause);
        EXPECT_LE(pause, CastRecovery::kLongestPause + 100ms);
        if (i >= 2) {
            EXPECT_GE(pause, attempts[i - 1] - attempts[i - 2]);
        }
    }
    EXPECT_EQ(reports, 1);

    recovery.recovered();
    EXPECT_EQ(recovery.state(), State::running);
    const auto later = t0 + 1h;
    recovery.cast_ended(later, true);
    EXPECT_TRUE(recovery.poll(later).start_again);
    EXPECT_FALSE(recovery.poll(later + CastRecovery::kQuietRecovery - 1s).report_interrupted);
    EXPECT_TRUE(recovery.poll(later + CastRecovery::kQuietRecovery).report_interrupted);
}

// The desktop may end the cast started again too while its monitors settle: that end is still the
// change's, not the user's stop.
TEST(CastRecovery, ACastEndedAgainJustAfterRecoveringStartsAgain)
{
    CastRecovery recovery;
    recovery.monitors_changed(t0);
    recovery.cast_ended(t0 + 100ms, false);
    ASSERT_TRUE(recovery.poll(t0 + 100ms).start_again);
    recovery.recovered();
    recovery.cast_ended(t0 + 1500ms, false);
    EXPECT_EQ(recovery.state(), State::recovering);
    EXPECT_TRUE(recovery.poll(t0 + 1500ms).start_again);
    EXPECT_FALSE(recovery.poll(t0 + 5s).report_stopped);
}

// A restarted cast that ends again before it delivers counts as a failed attempt, not as the
// user's stop; a refusal once PipeWire had time to settle is the user's answer and stops it.
TEST(CastRecovery, AnEndWhileRecoveringRetriesAndALateRefusalStops)
{
    CastRecovery recovery;
    recovery.monitors_changed(t0);
    recovery.cast_ended(t0, false);
    ASSERT_TRUE(recovery.poll(t0).start_again);
    recovery.cast_ended(t0 + 1s, false);
    EXPECT_EQ(recovery.state(), State::recovering);
    EXPECT_FALSE(recovery.poll(t0 + 1s).start_again);
    EXPECT_TRUE(recovery.poll(t0 + 1s + CastRecovery::kFirstPause).start_again);

    // PipeWire away for long: a refusal just after it came back is still its settling.
    recovery.pipewire_absent(t0 + 30s);
    EXPECT_TRUE(recovery.poll(t0 + 31s).start_again);
    recovery.attempt_failed(t0 + 31s, true);
    EXPECT_EQ(recovery.state(), State::recovering);
    EXPECT_TRUE(recovery.poll(t0 + 35s).start_again);
    recovery.attempt_failed(t0 + 30s + CastRecovery::kSettling + 1s, true);
    EXPECT_EQ(recovery.state(), State::stopped);
    EXPECT_TRUE(recovery.poll(t0 + 60s).report_stopped);
    EXPECT_FALSE(recovery.poll(t0 + 61s).report_stopped);

    recovery.share_again();
    EXPECT_EQ(recovery.state(), State::running);
    recovery.cast_ended(t0 + 1h, false);
    EXPECT_FALSE(recovery.poll(t0 + 1h).start_again);
    EXPECT_TRUE(recovery.poll(t0 + 1h + 3s).report_stopped);
}

// PipeWire counts as away only while nothing listens on its socket: no socket, or one left
// behind by a PipeWire that ended; the attempts then wait for it.
TEST(CastRecovery, PipeWireIsAwayOnlyWhileNothingListensOnItsSocket)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vistrel-pipewire-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "pipewire-0").string();
    ::setenv("PIPEWIRE_REMOTE", path.c_str(), 1);
    EXPECT_FALSE(pipewire_running()) << "no socket";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    {
        const FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(listening.get(), 1), 0);
        EXPECT_TRUE(pipewire_running()) << "listening";
    }
    EXPECT_FALSE(pipewire_running()) << "socket left behind";
    ::unsetenv("PIPEWIRE_REMOTE");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vistrel::platform
