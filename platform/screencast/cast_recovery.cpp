/*
 * Reported events move a small state machine, and poll() turns its state into actions. The caller
 * has to keep polling, because the wait after an unexplained end runs out, and a waiting attempt
 * comes due, only there. One recovery can span several casts: m_in_recovery stays set while the
 * state is already running, until the pictures have been steady, so an early end put down to a
 * change adds to the same failures.
 */
#include "platform/screencast/cast_recovery.h"

#include <algorithm>
#include <utility>

namespace vistrel::platform {

void CastRecovery::monitors_changed(Clock::time_point now)
{
    m_monitors_changed = now;
    // The change may be heard of after the end it caused; the recovery is dated from that end.
    if (m_state == State::deciding && now - m_ended <= kDisplayChangeWindow) {
        recover(m_ended);
    }
}

void CastRecovery::cast_ended(Clock::time_point now, End end)
{
    if (m_state == State::stopped) {
        return;
    }
    m_delivering_since.reset();
    m_ended = now;
    if (change_caused(now, end)) {
        recover(now);
    } else {
        // Most likely the user's stop, unless the desktop tells of a change of its monitors soon.
        m_state = State::deciding;
        m_next_attempt.reset();
    }
}

bool CastRecovery::change_caused(Clock::time_point now, End end) const
{
    if (end == End::pipewire_lost) {
        return true;
    }
    if (m_monitors_changed && now - *m_monitors_changed <= kDisplayChangeWindow) {
        return true;
    }
    // A cast started again that ends before its first picture failed, as the change's too. One
    // that delivered, or a closed session, did not: with no change of the monitors around it,
    // that is the user's stop.
    return end == End::streams_ended && m_in_recovery && !m_delivered;
}

void CastRecovery::attempt_started(Clock::time_point now)
{
    m_starts.push_back(now);
    m_delivered = false;
}

void CastRecovery::attempt_failed(Clock::time_point now)
{
    if (m_state == State::recovering) {
        ++m_failed_attempts;
        wait_before_next(now);
    } else if (m_state == State::running) {
        stop();
    }
}

void CastRecovery::refused()
{
    stop();
}

void CastRecovery::pipewire_absent(Clock::time_point now)
{
    if (m_state == State::recovering) {
        // Not counted as a failed attempt, but the pause still grows and kMaxRecovery still bounds
        // the wait.
        wait_before_next(now);
    }
}

void CastRecovery::delivering(Clock::time_point now)
{
    if (m_state == State::recovering) {
        m_state = State::running;
        m_next_attempt.reset();
        m_report_resumed = std::exchange(m_reported, false);
    }
    // A late picture does not revive a cast that is deciding or stopped.
    if (m_state != State::running) {
        return;
    }
    m_delivered = true;
    if (!m_delivering_since) {
        m_delivering_since = now;
    }
    // A change during delivery restarts the wait: first picture at 10 s, change at 12 s, recovery
    // over at 16 s.
    const Clock::time_point steady_from =
        m_monitors_changed ? std::max(*m_delivering_since, *m_monitors_changed) : *m_delivering_since;
    if (now - steady_from >= kSteady) {
        m_monitors_changed.reset();
        m_in_recovery = false;
    }
}

void CastRecovery::share_again()
{
    // stop() drops what is left of the old recovery; clearing the starts gives the user's request
    // a fresh hourly allowance.
    stop();
    m_state = State::running;
    m_starts.clear();
    m_report_stopped = false;
    m_report_gave_up = false;
    m_report_resumed = false;
}

CastRecovery::Actions CastRecovery::poll(Clock::time_point now)
{
    if (m_state == State::deciding && now - m_ended > kDisplayChangeWindow) {
        stop();
        m_report_stopped = true;
    }
    Actions actions;
    if (m_state == State::recovering) {
        while (!m_starts.empty() && now - m_starts.front() >= std::chrono::hours(1)) {
            m_starts.pop_front();
        }
        // A change at 5 s holds an attempt due at 5.25 s back until 6 s.
        const Clock::time_point quiet_from =
            m_monitors_changed ? *m_monitors_changed + kMonitorsQuiet : Clock::time_point::min();
        const bool due = m_next_attempt && now >= std::max(*m_next_attempt, quiet_from);
        // The hourly bound counts only when an attempt is due, so the last allowed start can still
        // succeed.
        if (m_failed_attempts >= kMaxAttempts || now - m_recovery_began >= kMaxRecovery ||
            (due && std::ssize(m_starts) >= kMaxStartsPerHour)) {
            stop();
            m_report_gave_up = true;
        } else {
            if (due) {
                // Cleared so that the next poll does not start a second attempt beside this one.
                m_next_attempt.reset();
                actions.start_again = true;
            }
            if (!m_reported && now - m_recovery_began >= kQuietRecovery) {
                m_reported = true;
                actions.report_interrupted = true;
            }
        }
    }
    actions.report_resumed = std::exchange(m_report_resumed, false);
    actions.report_stopped = std::exchange(m_report_stopped, false);
    actions.report_gave_up = std::exchange(m_report_gave_up, false);
    return actions;
}

void CastRecovery::recover(Clock::time_point now)
{
    m_state = State::recovering;
    if (m_in_recovery) {
        // The cast started again ended before it settled: one more failed attempt.
        ++m_failed_attempts;
        wait_before_next(now);
        return;
    }
    m_in_recovery = true;
    m_recovery_began = now;
    m_failed_attempts = 0;
    m_pause = kFirstPause;
    m_next_attempt = now;
    m_reported = false;
}

void CastRecovery::wait_before_next(Clock::time_point now)
{
    // The pause is used before it is doubled: 250 ms, 500 ms, 1 s, then 2 s each time.
    m_next_attempt = now + m_pause;
    m_pause = std::min(m_pause * 2, kLongestPause);
}

void CastRecovery::stop()
{
    m_state = State::stopped;
    m_next_attempt.reset();
    m_monitors_changed.reset();
    m_delivering_since.reset();
    m_in_recovery = false;
    m_reported = false;
}

}  // namespace vistrel::platform
