/*
 * Wraps a precise QTimer whose timeouts reach OnTimer only while enabled.
 */
#include "platform/timer.h"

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
    m_timer.setInterval(ms);
    // A running countdown starts over with the full new interval.
    if (m_enabled)
        m_timer.start();
}

void TTimer::SetEnabled(bool on)
{
    // Enabling it again while enabled must not restart the countdown.
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void TTimer::Fire()
{
    if (m_enabled && OnTimer)
        OnTimer();
}

} // namespace platform
