#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace vistrel::platform {

// When to start a screen cast again after it ended, and when to tell the user. A cast that ended
// because the monitors changed or PipeWire went away is started again once the monitors have been
// still for a moment, and then, while the attempts fail, after ever longer pauses; if that has not
// worked after a few seconds, the user is told once, and the message is withdrawn when it works.
// The attempts are bounded: after kMaxAttempts failures, kMaxRecovery, or kMaxStartsPerHour starts
// within an hour, it stops and says so. A cast that ended with no such cause was stopped by the
// user, and the user's No in the desktop's dialog is final too: either stays stopped until
// share_again(). Pure logic: the caller tells it what happened and when, and asks what to do now.
class CastRecovery final {
public:
    using Clock = std::chrono::steady_clock;

    // How long around the end of a cast a change of the monitors counts as its cause.
    static constexpr Clock::duration kDisplayChangeWindow = std::chrono::seconds(2);
    // How long the monitors must have been still before a start: a desktop still rearranging them
    // ends a new cast again, or hands a permission that does not restore.
    static constexpr Clock::duration kMonitorsQuiet = std::chrono::seconds(1);
    // How long the cast started again must deliver pictures before the recovery is over: an end
    // before then counts against the same recovery's bounds, so a cast that keeps ending just
    // after its first pictures is bounded too.
    static constexpr Clock::duration kSteady = std::chrono::seconds(4);
    // How long after the end of a cast the user hears nothing of an attempt to start it again: a
    // busy machine may take several seconds, and a message then would only be in the way.
    static constexpr Clock::duration kQuietRecovery = std::chrono::seconds(10);
    // The pause after the first failed attempt, doubled after each until the longest.
    static constexpr Clock::duration kFirstPause = std::chrono::milliseconds(250);
    static constexpr Clock::duration kLongestPause = std::chrono::seconds(2);
    // The bounds of one recovery, from the end of the cast: failed attempts, and time.
    static constexpr int kMaxAttempts = 10;
    static constexpr Clock::duration kMaxRecovery = std::chrono::minutes(2);
    // The bound over all recoveries: each start is a session of the portal, which the desktop's
    // sharing indicator shows; a desktop that keeps ending the cast must not make it flash.
    static constexpr int kMaxStartsPerHour = 30;

    enum class State {
        // The cast runs, or is being started for the first time.
        running,
        // The cast ended without a known cause: a change of the monitors may still be heard of.
        deciding,
        // Starting again: an attempt is under way or waits for its time.
        recovering,
        // The user stopped the sharing or said no, or the recovery gave up.
        stopped,
    };

    // How a cast ended.
    enum class End {
        // The desktop closed the session: its stop, or a change of its monitors.
        closed,
        // The streams ended or failed without the session closing.
        streams_ended,
        // The connection to PipeWire broke.
        pipewire_lost,
    };

    // What the caller should do now.
    struct Actions {
        bool start_again = false;
        // Tell the user, once, that the screen cannot be read for a while.
        bool report_interrupted = false;
        // That message is no longer true: the cast delivers again.
        bool report_resumed = false;
        // Tell the user that the sharing was stopped.
        bool report_stopped = false;
        // Tell the user that starting it again did not work and was given up.
        bool report_gave_up = false;
    };

    [[nodiscard]] State state() const { return m_state; }

    // The desktop changed its monitors (or it reported so, around the end of a cast).
    void monitors_changed(Clock::time_point now);
    // The cast ended.
    void cast_ended(Clock::time_point now, End end);
    // A start asked the portal for a new session.
    void attempt_started(Clock::time_point now);
    // A start failed: the portal failed or did not answer, or the streams could not start. While
    // recovering that is one more failed attempt; a first start stays stopped.
    void attempt_failed(Clock::time_point now);
    // The user said no in the desktop's dialog.
    void refused();
    // PipeWire is not there at the time of an attempt, which then waits for its next time.
    void pipewire_absent(Clock::time_point now);
    // The cast delivers pictures; called on each look while it does.
    void delivering(Clock::time_point now);
    // The user asked to share the screen again after it stopped.
    void share_again();

    // What to do at `now`; each action is given once.
    [[nodiscard]] Actions poll(Clock::time_point now);

private:
    [[nodiscard]] bool change_caused(Clock::time_point now, End end) const;
    void recover(Clock::time_point now);
    void wait_before_next(Clock::time_point now);
    void stop();

    State m_state = State::running;
    // The last change of the monitors that the cast has not yet outlived.
    std::optional<Clock::time_point> m_monitors_changed;
    Clock::time_point m_ended;
    // A recovery is under way from m_recovery_began until the cast has delivered for kSteady.
    bool m_in_recovery = false;
    Clock::time_point m_recovery_began;
    int m_failed_attempts = 0;
    std::optional<Clock::time_point> m_delivering_since;
    // The cast started last has delivered a picture.
    bool m_delivered = false;
    // When the next attempt may start; none while one is under way.
    std::optional<Clock::time_point> m_next_attempt;
    Clock::duration m_pause = kFirstPause;
    // The starts of the last hour, oldest first.
    std::deque<Clock::time_point> m_starts;
    bool m_reported = false;
    bool m_report_resumed = false;
    bool m_report_stopped = false;
    bool m_report_gave_up = false;
};

}  // namespace vistrel::platform
