#pragma once
// A timer with a millisecond interval, an integer Tag and one handler, that
// can be switched on and off. Switching it on starts a fresh interval;
// switching on a timer that is already on changes nothing (its interval runs
// on). Setting the interval of a running timer restarts it. The handler is
// not called while the timer is off, not even for a tick already due.
// EnableAfter(n) switches it on with its first tick n intervals away, for a
// handler that knows the ticks before would find nothing to do: the process
// is not woken for them. The ticks after it come one interval apart.
#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr);

    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    void EnableAfter(int intervals);

    int Tag = 0;
    std::function<void()> OnTimer;

private:
    void Fire();
    // A child, the one QTimer of this object: while on, its interval is
    // the wait to the next tick (m_firstAfter intervals, then one).
    QTimer m_timer{this};
    int m_interval = 1000; // ms
    bool m_enabled = false;
    int m_firstAfter = 1; // intervals to the first tick since switched on; 1 once it has come
};

} // namespace platform
