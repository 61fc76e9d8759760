#pragma once
// Modal windows and popup menus run their own event loop; a test that calls
// a handler which opens one answers it from a timer.
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <functional>

// Calls `answer` with every modal window or popup that shows up while the
// closer lives (default: close it), polling every few milliseconds.
class ModalCloser : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;
    explicit ModalCloser(Answer answer = {}) : m_answer(std::move(answer))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(5);
    }
    int seen = 0;
    QStringList names; // objectName of everything answered, in order

private:
    void Poll()
    {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w)
            return;
        ++seen;
        names << w->objectName();
        if (m_answer)
            m_answer(w);
        else
            w->close();
    }
    Answer m_answer;
    QTimer m_timer;
};
