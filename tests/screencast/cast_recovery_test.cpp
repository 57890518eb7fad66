/*
 * Checks how CastRecovery decides, after a screen cast ends, whether to start it again, and how
 * PipeWire is found to be running. The recovery takes its times as arguments, so an hour of
 * desktop behaviour passes without waiting. The table test hands each Row to run(), which feeds
 * events and answers into the recovery, polls it once a tick, acts on the returned actions and
 * gives back an Outcome to compare with the row. Two more tests call the recovery directly, for
 * the pauses between attempts and for sharing again after a stop. The last one uses a real Unix
 * socket.
 */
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
#include <optional>
#include <string>
#include <vector>

namespace vistrel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = CastRecovery::Clock;
using State = CastRecovery::State;
using End = CastRecovery::End;

// A fixed instant keeps the runs repeatable. It lies an hour past the clock's epoch, so a
// default-constructed time point is earlier than any time the tests pass in.
const Clock::time_point t0{std::chrono::hours(1)};

// What happens on the desktop, scripted: the monitors change, the cast ends, PipeWire goes and
// comes back.
enum class Event { monitors_changed, closed, streams_ended, pipewire_lost, pipewire_back };

// How the desktop answers each start, 300 ms after it.
enum class Answer {
    // The cast delivers pictures until a scripted end.
    delivers,
    // The user says no in the desktop's dialog (the portal's code 1).
    cancel,
    // The portal fails (code 2) or does not answer.
    portal_fails,
    // The streams end before the first picture.
    ends_before_pictures,
    // The cast delivers for 5 s, then the desktop changes its monitors and ends it.
    delivers_then_changes,
};

// One scripted case and its expected result. Events must be sorted by time, because run() takes
// them from the front and stops at the first that is not yet due. Answers must not be empty if the
// case leads to a start.
struct Row {
    const char* name;
    // The first cast delivers from t0 on.
    std::vector<std::pair<Clock::duration, Event>> events;
    // The answers to the starts in turn; the last one for the rest.
    std::vector<Answer> answers;
    // Measured from t0 with both ends included: 10 s at 50 ms a tick makes 201 ticks.
    Clock::duration run_for;
    // Both bounds are inclusive; equal values, as in the rows below, demand an exact count.
    int fewest_starts;
    int most_starts;
    State after;
    // These flags are expectations both ways: true demands exactly one report over the whole run,
    // false demands none. A row that leaves one out therefore still checks that the user is not
    // told.
    bool stopped_reported = false;
    bool gave_up_reported = false;
    bool interrupted_reported = false;
    bool resumed_reported = false;
    // The first start comes no earlier.
    Clock::duration first_start_not_before = 0s;
};

// Reports are counted, not just noted, so that a message repeated on a later tick fails the
// comparison.
struct Outcome {
    int starts = 0;
    // Offset from t0; stays empty when nothing was started, and the check for the earliest start
    // is then skipped.
    std::optional<Clock::duration> first_start;
    int stopped_reports = 0;
    int gave_up_reports = 0;
    int interrupted_reports = 0;
    int resumed_reports = 0;
};

// Drives the recovery alone with a fake clock, ticking every 50 ms as the program does, and
// plays the desktop's part.
Outcome run(const Row& row, CastRecovery& recovery)
{
    // The desktop's side of the cast, kept apart from the recovery's own state so that the two can
    // disagree, as when the recovery is waiting and there is no cast.
    enum class Cast { none, starting, delivering };
    Cast cast = Cast::delivering;
    bool pipewire = true;
    // Read only while the cast is starting, and set together with that state.
    Clock::time_point answer_at;
    // None due: the end of time.
    Clock::time_point change_and_end_at = Clock::time_point::max();
    std::size_t next_event = 0;
    Outcome outcome;
    // The order within a tick matters: scripted events, then a due answer, then the change that
    // follows a delivery, then the sign of delivery, and the poll last, so that its decision takes
    // in everything that happened up to this instant.
    for (auto at = t0; at <= t0 + row.run_for; at += 50ms) {
        // A loop, not a single test, so that events due at the same tick all arrive before the
        // poll.
        while (next_event < row.events.size() && t0 + row.events[next_event].first <= at) {
            // The index moves on here, which is why the shared case below looks back at next_event
            // - 1 to tell the two ends apart.
            switch (row.events[next_event++].second) {
            case Event::monitors_changed:
                recovery.monitors_changed(at);
                break;
            case Event::closed:
            case Event::streams_ended:
                // An end is passed on only if there is a cast to end. One that is still starting
                // counts, and its pending answer is then dropped because the state is no longer
                // starting.
                if (cast != Cast::none) {
                    recovery.cast_ended(at, row.events[next_event - 1].second == Event::closed
                                                ? End::closed
                                                : End::streams_ended);
                    cast = Cast::none;
                }
                break;
            case Event::pipewire_lost:
                // Cleared even without a cast, so that later requests to start meet an absent
                // PipeWire.
                pipewire = false;
                if (cast != Cast::none) {
                    recovery.cast_ended(at, End::pipewire_lost);
                    cast = Cast::none;
                }
                break;
            case Event::pipewire_back:
                // The recovery is not told; it finds out when it next asks for a start and the
                // attempt goes through.
                pipewire = true;
                break;
            }
        }
        if (cast == Cast::starting && at >= answer_at) {
            // At least one start has been counted here, so the index cannot go below zero. With
            // four answers, start 1 takes index 0, and start 5 takes min(5, 4) - 1 = 3, the last
            // one again.
            const Answer answer = row.answers[std::min<std::size_t>(outcome.starts, row.answers.size()) - 1];
            // Refusals and failures leave no cast; the delivering answers overwrite this.
            cast = Cast::none;
            switch (answer) {
            case Answer::delivers:
                cast = Cast::delivering;
                break;
            case Answer::cancel:
                recovery.refused();
                break;
            case Answer::portal_fails:
                recovery.attempt_failed(at);
                break;
            case Answer::ends_before_pictures:
                // Reported as an ended cast, not as a failed attempt, and without any call of
                // delivering() for this start.
                recovery.cast_ended(at, End::streams_ended);
                break;
            case Answer::delivers_then_changes:
                cast = Cast::delivering;
                change_and_end_at = at + 5s;
                break;
            }
        }
        // Disarmed first so that it fires once per delivery. The change is reported before the end
        // at the same instant, so the end has a change to be attributed to.
        if (at >= change_and_end_at) {
            change_and_end_at = Clock::time_point::max();
            recovery.monitors_changed(at);
            recovery.cast_ended(at, End::closed);
            cast = Cast::none;
        }
        // Repeated at each tick while pictures flow, starting with the tick of the answer; a tick
        // on which the cast ended gets no such call.
        if (cast == Cast::delivering) {
            recovery.delivering(at);
        }
        const CastRecovery::Actions actions = recovery.poll(at);
        if (actions.start_again) {
            // An attempt without PipeWire is reported as absent and not counted as a start, which
            // is why the row where it never returns expects zero starts and yet a report of giving
            // up.
            if (!pipewire) {
                recovery.pipewire_absent(at);
            } else {
                recovery.attempt_started(at);
                ++outcome.starts;
                // Keeps the first value once there is one.
                outcome.first_start = outcome.first_start.value_or(at - t0);
                cast = Cast::starting;
                answer_at = at + 300ms;
            }
        }
        outcome.stopped_reports += actions.report_stopped ? 1 : 0;
        outcome.gave_up_reports += actions.report_gave_up ? 1 : 0;
        outcome.interrupted_reports += actions.report_interrupted ? 1 : 0;
        outcome.resumed_reports += actions.report_resumed ? 1 : 0;
    }
    return outcome;
}

// What the desktop and the user do, and what the recovery makes of it: the user's No and stop are
// final, a change of the monitors or PipeWire going away is recovered from once the monitors are
// still, and the attempts are bounded in number, in time and per hour.
TEST(CastRecovery, FollowsTheDesktopAndTheUser)
{
    using enum Event;
    using enum Answer;
    // Several rows differ mainly in timing and so mark the limits. A close 500 ms after a monitor
    // change is recovered from, one 10 s after it is the user's stop. A recovered cast closed at
    // 1900 ms is started again, at 3500 ms it is not. PipeWire away for 3 s passes without a
    // message, while 12 s brings one interruption and one resumption. A cancelled dialog stops
    // without any report, since the user already knows.
    const Row table[] = {
        {.name = "user stopped, no change around it",
         .events = {{1s, closed}},
         .answers = {delivers},
         .run_for = 10s,
         .fewest_starts = 0,
         .most_starts = 0,
         .after = State::stopped,
         .stopped_reported = true},
        {.name = "monitors changed just before the end",
         .events = {{500ms, monitors_changed}, {1s, closed}},
         .answers = {delivers},
         .run_for = 10s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::running},
        {.name = "monitors changed just after the end",
         .events = {{1s, closed}, {1800ms, monitors_changed}},
         .answers = {delivers},
         .run_for = 10s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::running},
        {.name = "monitors changed long before the end",
         .events = {{0s, monitors_changed}, {10s, closed}},
         .answers = {delivers},
         .run_for = 20s,
         .fewest_starts = 0,
         .most_starts = 0,
         .after = State::stopped,
         .stopped_reported = true},
        {.name = "PipeWire went away and came back",
         .events = {{1s, pipewire_lost}, {4s, pipewire_back}},
         .answers = {delivers},
         .run_for = 10s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::running},
        {.name = "the restart waits until the monitors are still",
         .events = {{0s, monitors_changed},
                    {100ms, closed},
                    {400ms, monitors_changed},
                    {800ms, monitors_changed},
                    {1200ms, monitors_changed}},
         .answers = {delivers},
         .run_for = 10s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::running,
         .first_start_not_before = 1200ms + CastRecovery::kMonitorsQuiet},
        {.name = "cancel in the dialog while recovering ends it at once",
         .events = {{0s, monitors_changed}, {100ms, closed}},
         .answers = {cancel},
         .run_for = 60s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::stopped},
        {.name = "the portal failing while the desktop settles is tried again",
         .events = {{0s, monitors_changed}, {100ms, closed}},
         .answers = {portal_fails, portal_fails, portal_fails, delivers},
         .run_for = 20s,
         .fewest_starts = 4,
         .most_starts = 4,
         .after = State::running},
        {.name = "the desktop's stop while recovering is final",
         .events = {{0s, monitors_changed}, {100ms, closed}, {6100ms, closed}},
         .answers = {portal_fails, portal_fails, portal_fails, portal_fails, delivers},
         .run_for = 30s,
         .fewest_starts = 5,
         .most_starts = 5,
         .after = State::stopped,
         .stopped_reported = true},
        {.name = "the desktop's stop right after recovering is final",
         .events = {{0s, monitors_changed}, {100ms, closed}, {3500ms, closed}},
         .answers = {delivers},
         .run_for = 30s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::stopped,
         .stopped_reported = true},
        {.name = "the streams ending after the recovered cast delivered is the user's stop",
         .events = {{0s, monitors_changed}, {100ms, closed}, {3500ms, streams_ended}},
         .answers = {delivers},
         .run_for = 30s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::stopped,
         .stopped_reported = true},
        {.name = "an end just after recovering is still the change's",
         .events = {{0s, monitors_changed}, {100ms, closed}, {1900ms, closed}},
         .answers = {delivers},
         .run_for = 30s,
         .fewest_starts = 2,
         .most_starts = 2,
         .after = State::running},
        {.name = "every restarted cast ends before its first picture: bounded",
         .events = {{0s, monitors_changed}, {100ms, closed}},
         .answers = {ends_before_pictures},
         .run_for = 1h,
         .fewest_starts = CastRecovery::kMaxAttempts,
         .most_starts = CastRecovery::kMaxAttempts,
         .after = State::stopped,
         .gave_up_reported = true,
         .interrupted_reported = true},
        {.name = "PipeWire away for longer than the recovery's time: bounded",
         .events = {{1s, pipewire_lost}},
         .answers = {delivers},
         .run_for = 1h,
         .fewest_starts = 0,
         .most_starts = 0,
         .after = State::stopped,
         .gave_up_reported = true,
         .interrupted_reported = true},
        {.name = "a desktop that keeps changing its monitors: bounded per hour",
         .events = {{0s, monitors_changed}, {100ms, closed}},
         .answers = {delivers_then_changes},
         .run_for = 1h,
         .fewest_starts = CastRecovery::kMaxStartsPerHour,
         .most_starts = CastRecovery::kMaxStartsPerHour,
         .after = State::stopped,
         .gave_up_reported = true},
        {.name = "the message goes once the cast delivers again",
         .events = {{1s, pipewire_lost}, {13s, pipewire_back}},
         .answers = {delivers},
         .run_for = 30s,
         .fewest_starts = 1,
         .most_starts = 1,
         .after = State::running,
         .interrupted_reported = true,
         .resumed_reported = true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Fresh for each row, so that attempts and hourly starts counted in one case do not use up
        // the bounds of the next.
        CastRecovery recovery;
        const Outcome outcome = run(row, recovery);
        EXPECT_GE(outcome.starts, row.fewest_starts);
        EXPECT_LE(outcome.starts, row.most_starts);
        EXPECT_EQ(recovery.state(), row.after);
        EXPECT_EQ(outcome.stopped_reports, row.stopped_reported ? 1 : 0);
        EXPECT_EQ(outcome.gave_up_reports, row.gave_up_reported ? 1 : 0);
        EXPECT_EQ(outcome.interrupted_reports, row.interrupted_reported ? 1 : 0);
        EXPECT_EQ(outcome.resumed_reports, row.resumed_reported ? 1 : 0);
        if (outcome.first_start) {
            EXPECT_GE(*outcome.first_start, row.first_start_not_before);
        }
    }
}

// While the attempts fail (the portal fails as PipeWire settles), they come ever further apart up
// to a few seconds, never in a busy loop; the user hears of it once, only after a few quiet
// seconds.
TEST(CastRecovery, RetriesWithGrowingPausesAndTellsOnceAfterAQuietWhile)
{
    CastRecovery recovery;
    recovery.cast_ended(t0, End::pipewire_lost);
    std::vector<Clock::duration> attempts;
    int reports = 0;
    // Finer steps than the program's 50 ms, so that the measured pauses are rounded by 10 ms at
    // most.
    for (auto at = t0; at <= t0 + 15s; at += 10ms) {
        const auto actions = recovery.poll(at);
        if (actions.start_again) {
            attempts.push_back(at - t0);
            recovery.attempt_started(at);
            // The failure is dated 50 ms after the start. Pauses are measured from start to start
            // and so include this time; the 100 ms allowed above the longest pause covers it and
            // the rounding to a tick.
            recovery.attempt_failed(at + 50ms);
        }
        if (actions.report_interrupted) {
            ++reports;
            EXPECT_GE(at - t0, CastRecovery::kQuietRecovery);
        }
        EXPECT_FALSE(actions.report_stopped);
    }
    // Fatal on failure, because the checks below index into the list.
    ASSERT_GE(attempts.size(), 6u);
    EXPECT_EQ(attempts[0], 0s);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        const auto pause = attempts[i] - attempts[i - 1];
        EXPECT_GE(pause, CastRecovery::kFirstPause);
        EXPECT_LE(pause, CastRecovery::kLongestPause + 100ms);
        // Comparing two pauses takes three attempts. Equal pauses pass, as they must once the
        // longest pause is reached.
        if (i >= 2) {
            EXPECT_GE(pause, attempts[i - 1] - attempts[i - 2]);
        }
    }
    EXPECT_EQ(reports, 1);
}

// A refusal or a failure at the first start stops, and sharing again starts afresh: the next end
// is judged on its own, with the bounds reset.
TEST(CastRecovery, AFirstStartThatFailsStopsUntilSharedAgain)
{
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "portal failed");
        CastRecovery recovery;
        if (cancelled) {
            recovery.refused();
        } else {
            recovery.attempt_failed(t0);
        }
        EXPECT_EQ(recovery.state(), State::stopped);
        // A stopped recovery must not start by itself, even when polled later.
        EXPECT_FALSE(recovery.poll(t0 + 1s).start_again);
        recovery.share_again();
        EXPECT_EQ(recovery.state(), State::running);
        recovery.delivering(t0 + 2s);
        recovery.cast_ended(t0 + 3s, End::pipewire_lost);
        // Losing PipeWire asks for a start at the same instant, with no monitor change needed;
        // this shows that the earlier stop no longer holds.
        EXPECT_TRUE(recovery.poll(t0 + 3s).start_again);
    }
}

// PipeWire counts as away only while nothing listens on its socket: no socket, or one left
// behind by a PipeWire that ended; the attempts then wait for it.
TEST(CastRecovery, PipeWireIsAwayOnlyWhileNothingListensOnItsSocket)
{
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vistrel-pipewire-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Passed on through PIPEWIRE_REMOTE, so that the result does not depend on whether the session
    // running the test has a PipeWire of its own.
    const std::string path = (folder / "pipewire-0").string();
    ::setenv("PIPEWIRE_REMOTE", path.c_str(), 1);
    EXPECT_FALSE(pipewire_running()) << "no socket";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    {
        // The block limits the life of the listening socket. Closing a Unix socket does not remove
        // its file, which sets up the last case.
        const FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        // Nothing ever accepts a connection; listening alone must be enough to count as running.
        ASSERT_EQ(::listen(listening.get(), 1), 0);
        EXPECT_TRUE(pipewire_running()) << "listening";
    }
    // The file still exists here, so a check for its mere presence would wrongly report PipeWire
    // as running.
    EXPECT_FALSE(pipewire_running()) << "socket left behind";
    ::unsetenv("PIPEWIRE_REMOTE");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vistrel::platform
