/*
 * Runs one repeating QTimer whose first wait may span several intervals.
 */
#include "platform/toolkit/timer.h"

#include <algorithm>

namespace platform {

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::Fire);
}

void TTimer::SetInterval(int ms)
{
    m_interval = ms;
    m_firstAfter = 1;
    m_timer.setInterval(ms);
    if (m_enabled)
        m_timer.start();
}

void TTimer::SetEnabled(bool on)
{
    if (on) {
        EnableAfter(1);
        return;
    }
    if (!m_enabled)
        return;
    m_enabled = false;
    m_firstAfter = 1;
    m_timer.stop();
}

void TTimer::EnableAfter(int intervals)
{
    if (m_enabled)
        return;
    m_enabled = true;
    m_firstAfter = std::max(1, intervals);
    // With an interval of 1000 and 3 intervals, the first tick comes after 3000 ms.
    m_timer.start(m_interval * m_firstAfter);
}

void TTimer::Fire()
{
    // This comes before the handler, which may itself switch the timer off and on with another
    // first wait that must not be overwritten.
    if (m_firstAfter != 1) {
        // The ticks after the first come one interval apart.
        m_firstAfter = 1;
        m_timer.setInterval(m_interval);
    }
    if (m_enabled && OnTimer)
        OnTimer();
}

} // namespace platform
