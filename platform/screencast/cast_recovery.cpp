#include "platform/screencast/cast_recovery.h"

#include <algorithm>
#include <utility>

namespace vistrel::platform {

void CastRecovery::monitors_changed(Clock::time_point now)
{
    m_monitors_changed = now;
    if (m_state == State::deciding && now - m_ended <= kDisplayChangeWindow) {
        recover(m_ended);
    }
}

void CastRecovery::cast_ended(Clock::time_point now, bool pipewire_lost)
{
    if (m_state == State::stopped) {
        return;
    }
    if (m_state == State::recovering) {
        // The cast started again ended again before it delivered: one more failed attempt.
        attempt_failed(now, false);
        return;
    }
    m_ended = now;
    if (pipewire_lost || (m_monitors_changed && now - *m_monitors_changed <= kDisplayChangeWindow)) {
        recover(now);
    } else {
        m_state = State::deciding;
    }
}

void CastRecovery::attempt_failed(Clock::time_point now, bool refused)
{
    if (m_state != State::recovering) {
        return;
    }
    if (refused && now - m_settling_since > kSettling) {
        m_state = State::stopped;
        m_report_stopped = true;
        return;
    }
    m_next_attempt = now + m_pause;
    m_pause = std::min(m_pause * 2, kLongestPause);
}

void CastRecovery::pipewire_absent(Clock::time_point now)
{
    m_settling_since = now;
    attempt_failed(now, false);
}

void CastRecovery::recovered()
{
    // The change of the monitors is kept: the desktop may end the new cast too while it settles.
    m_state = State::running;
    m_next_attempt.reset();
}

void CastRecovery::share_again()
{
    m_state = State::running;
    m_next_attempt.reset();
    m_monitors_changed.reset();
    m_report_stopped = false;
}

CastRecovery::Actions CastRecovery::poll(Clock::time_point now)
{
    Actions actions;
    if (m_state == State::deciding && now - m_ended > kDisplayChangeWindow) {
        m_state = State::stopped;
        m_report_stopped = true;
    }
    if (m_state == State::recovering) {
        if (m_next_attempt && now >= *m_next_attempt) {
            m_next_attempt.reset();
            actions.start_again = true;
        }
        if (!m_reported && now - m_ended >= kQuietRecovery) {
            m_reported = true;
            actions.report_interrupted = true;
        }
    }
    actions.report_stopped = std::exchange(m_report_stopped, false);
    return actions;
}

void CastRecovery::recover(Clock::time_point ended)
{
    m_state = State::recovering;
    m_ended = ended;
    m_settling_since = ended;
    m_next_attempt = ended;
    m_pause = kFirstPause;
    m_reported = false;
}

}  // namespace vistrel::platform
