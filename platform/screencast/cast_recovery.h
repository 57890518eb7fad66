#pragma once

#include <chrono>
#include <optional>

namespace vistrel::platform {

// When to start a screen cast again after it ended, and when to tell the user. A cast that ended
// because the monitors changed or PipeWire went away is started again, at once and then, while the
// attempts fail, after ever longer pauses; if that has not worked after a few seconds, the user is
// told once. A cast that ended with no such cause was stopped by the user: it stays stopped until
// share_again(). Pure logic: the caller tells it what happened and when, and asks what to do now.
class CastRecovery final {
public:
    using Clock = std::chrono::steady_clock;

    // How long around the end of a cast a change of the monitors counts as its cause.
    static constexpr Clock::duration kDisplayChangeWindow = std::chrono::seconds(2);
    // How long after the end of a cast the user hears nothing of an attempt to start it again: a
    // busy machine may take several seconds, and a message then would only be in the way.
    static constexpr Clock::duration kQuietRecovery = std::chrono::seconds(10);
    // The pause after the first failed attempt, doubled after each until the longest.
    static constexpr Clock::duration kFirstPause = std::chrono::milliseconds(250);
    static constexpr Clock::duration kLongestPause = std::chrono::seconds(2);
    // How long after the end, or after PipeWire was last found away, a refusal while starting
    // again still counts as PipeWire settling, not as the user's answer.
    static constexpr Clock::duration kSettling = std::chrono::seconds(20);

    enum class State {
        // The cast runs, or is being started for the first time.
        running,
        // The cast ended without a known cause: a change of the monitors may still be heard of.
        deciding,
        // Starting again: an attempt is under way or waits for its time.
        recovering,
        // The user stopped the sharing, or refused it again.
        stopped,
    };

    // What the caller should do now.
    struct Actions {
        bool start_again = false;
        // Tell the user, once, that the screen cannot be read for a while.
        bool report_interrupted = false;
        // Tell the user that the sharing was stopped.
        bool report_stopped = false;
    };

    [[nodiscard]] State state() const { return m_state; }

    // The desktop changed its monitors (or it reported so, around the end of a cast).
    void monitors_changed(Clock::time_point now);
    // The cast ended: its session closed or its streams went away; `pipewire_lost` when the
    // connection to PipeWire broke.
    void cast_ended(Clock::time_point now, bool pipewire_lost);
    // An attempt to start again failed; `refused` when the desktop said no to it.
    void attempt_failed(Clock::time_point now, bool refused);
    // PipeWire is not there at the time of an attempt, which then waits for its next time.
    void pipewire_absent(Clock::time_point now);
    // The cast delivers pictures again.
    void recovered();
    // The user asked to share the screen again after stopping it.
    void share_again();

    // What to do at `now`; each action is given once.
    [[nodiscard]] Actions poll(Clock::time_point now);

private:
    void recover(Clock::time_point now);

    State m_state = State::running;
    std::optional<Clock::time_point> m_monitors_changed;
    Clock::time_point m_ended;
    Clock::time_point m_settling_since;
    // When the next attempt may start; none while one is under way.
    std::optional<Clock::time_point> m_next_attempt;
    Clock::duration m_pause = kFirstPause;
    bool m_reported = false;
    bool m_report_stopped = false;
};

}  // namespace vistrel::platform
