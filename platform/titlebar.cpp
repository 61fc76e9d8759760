// The portable part of the title bars and placement: the Qt window flags,
// the hints kept on the window, and centring with the frame.
#include "platform/titlebar.h"
#include "platform/titlebar_x11.h"

#include "platform/modal.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

QWidget* MainWindowOf(QWidget* dialog, QWidget* owner)
{
    QWidget* w = owner ? owner->window() : nullptr;
    while (w && w->parentWidget())
        w = w->parentWidget()->window();
    if (!w) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != dialog && top->isVisible() && top->windowType() == Qt::Window) {
                w = top;
                break;
            }
        }
    }
    return w ? w : dialog;
}

namespace {

// Writes the hints again whenever the toolkit may have written its own: when
// the native window is created, when it is shown (just before it is mapped),
// and once more right after that.
class TitleBarKeeper final : public QObject {
public:
    TitleBarKeeper(QWidget* window, TitleBar kind, QWidget* owner)
        : QObject(window), m_window(window), m_kind(kind), m_owner(owner)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window && e->type() == QEvent::Show) {
            Watch(m_window->windowHandle());
            Write();
            QTimer::singleShot(0, this, [this] { Write(); });
        } else if (watched == m_window && e->type() == QEvent::WinIdChange) {
            // A new native window: the toolkit has just written its hints.
            Watch(m_window->windowHandle());
            Write();
        } else if (watched == m_native && e->type() == QEvent::Show) {
            Write();
        }
        return false;
    }

private:
    void Watch(QWindow* native)
    {
        if (!native || native == m_native)
            return;
        if (m_native)
            m_native->removeEventFilter(this);
        m_native = native;
        m_native->installEventFilter(this);
    }

    void Write()
    {
        if (!m_window)
            return;
        if (m_kind != TitleBar::MainWindow) {
            // The toolkit's own idea of whom the dialog belongs to.
            QWidget* main = MainWindowOf(m_window, m_owner);
            if (main != m_window && m_window->windowHandle() && main->windowHandle()
                && m_window->windowHandle()->transientParent() != main->windowHandle())
                m_window->windowHandle()->setTransientParent(main->windowHandle());
        }
        WriteTitleBarHints(m_window, m_kind, m_owner);
    }

    QPointer<QWidget> m_window;
    TitleBar m_kind;
    QPointer<QWidget> m_owner;
    QPointer<QWindow> m_native;
};

} // namespace

void SetTitleBar(QWidget* window, TitleBar kind, QWidget* owner)
{
    if (!window)
        return;
    Qt::WindowFlags flags;
    switch (kind) {
    case TitleBar::MainWindow:
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    case TitleBar::CloseOnly:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
        break;
    case TitleBar::TitleOnly:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    }
    window->setWindowFlags(flags);
    new TitleBarKeeper(window, kind, owner);
    WriteTitleBarHints(window, kind, owner); // if the native window exists already
}

void PlaceCentred(QWidget* window, const QRect& area)
{
    if (!window || area.isEmpty())
        return;
    QMargins frame;
    if (window->testAttribute(Qt::WA_Mapped)) {
        // On screen: the frame is known.
        const QRect outer = FrameGeometry(window), inner = window->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom());
    } else {
        // Before the first showing: the native window is made now, and the
        // window manager asked what frame it will get. This waits on the
        // user-interface thread, once per window, before it is first mapped:
        // a window manager answers within a round trip to the X server, and
        // the main window asked as it was created (AskFrameExtents), so the
        // answer is normally there at once. Only a window manager that claims
        // to answer and does not costs the full 200 ms, and then just before
        // a window appears, when no frame is due (the game is stopped while
        // a dialog opens) and the sound ring holds more than that queued.
        window->winId();
        frame = RequestFrameExtents(window);
        if (frame.isNull() && window->windowHandle())
            frame = window->windowHandle()->frameMargins();
    }
    QRect outer(QPoint(0, 0), window->size().grownBy(frame));
    outer.moveCenter(area.center());
    // The client area goes inside the frame; the frame goes around it.
    window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
}

void PlaceCentredOver(QWidget* window, const QWidget* over)
{
    PlaceCentred(window, over ? FrameGeometry(over->window()) : DesktopArea(window));
}

QRect FrameGeometry(const QWidget* window)
{
    if (!window)
        return {};
    QMargins frame;
    if (KnownFrameExtents(window, &frame))
        return window->geometry().marginsAdded(frame);
    return window->frameGeometry();
}

QRect DesktopArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace platform
