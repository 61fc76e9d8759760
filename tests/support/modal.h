#pragma once
// Modal windows and popup menus run their own event loop; a test that calls
// a handler which opens one answers it from a timer.
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <functional>

// Closes a popup or a modal window the way a player can: close(), and for a
// window that refuses that (no close in its title bar), its rejection.
inline void Dismiss(QWidget* w)
{
    w->close();
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
        dialog->reject();
}

// Calls `answer` with every modal window or popup that shows up while the
// closer lives (default: Dismiss it), polling every few milliseconds.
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
            Dismiss(w);
    }
    Answer m_answer;
    QTimer m_timer;
};
