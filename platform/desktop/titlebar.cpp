// The portable part of the title bars and placement: the Qt window flags,
// the hints kept on the window, and centring with the frame.
#include "platform/desktop/titlebar.h"
#include "platform/desktop/titlebar_x11.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtMath>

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
    case TitleBar::TitleOnly: flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    }
    window->setWindowFlags(flags);
    new TitleBarKeeper(window, kind, owner);
    WriteTitleBarHints(window, kind, owner); // if the native window exists already
}

namespace {

// The window manager tells a frame in the screen's pixels; the toolkit
// places windows in units of devicePixelRatio pixels (2 at a scale of 2).
QMarginsF InUnits(const QWidget* window, const QMargins& pixels)
{
    const qreal ratio = window->devicePixelRatioF();
    return ratio > 0 ? QMarginsF(pixels) / ratio : QMarginsF(pixels);
}

} // namespace

QRectF FrameGeometry(const QWidget* window)
{
    if (!window)
        return {};
    QMargins frame;
    if (KnownFrameExtents(window, &frame))
        return QRectF(window->geometry()).marginsAdded(InUnits(window, frame));
    return QRectF(window->frameGeometry());
}

namespace {

// Where `window`'s client area goes so that it, with `frame`, is centred on
// `area`, to the nearest unit; an exact half goes up and left, as
// QRect::center() has it (a pixel at most at a scale of 2).
QPoint CentredPosition(const QWidget* window, const QMarginsF& frame, const QRectF& area)
{
    const qreal w = window->width() + frame.left() + frame.right();
    const qreal h = window->height() + frame.top() + frame.bottom();
    const auto nearest = [](qreal v) { return qCeil(v - 0.5 - 1e-6); };
    return QPoint(nearest(area.x() + (area.width() - w) / 2 + frame.left()),
        nearest(area.y() + (area.height() - h) / 2 + frame.top()));
}

// Set on a window while it waits for its frame to be placed again.
constexpr char FramePendingProperty[] = "platform_framePending";

// A window placed before the window manager told its frame (KWin on X11
// does not answer the request for it): once the frame is known, after the
// window is mapped, it is placed again, once. Gives up two seconds after the
// window has shown.
class FrameWatcher final : public QObject {
public:
    // Centred on `area`, or over `over` as it stands then (it may be moved
    // itself when its frame comes).
    FrameWatcher(QWidget* window, const QRectF& area, const QWidget* over)
        : QObject(window), m_window(window), m_area(area), m_over(over)
    {
        window->setProperty(FramePendingProperty, true);
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &FrameWatcher::Look);
        window->installEventFilter(this);
        if (window->isVisible())
            Start();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window && e->type() == QEvent::Show)
            Start();
        return false;
    }

private:
    void Start()
    {
        m_shownAt.start();
        m_poll.start();
    }

    void Look()
    {
        QMargins pixels;
        if (!m_window || !m_window->isVisible() || m_shownAt.elapsed() > 2000) {
            Done();
            return;
        }
        if (!m_window->testAttribute(Qt::WA_Mapped) || !KnownFrameExtents(m_window, &pixels))
            return;
        if (m_over && m_over->property(FramePendingProperty).toBool())
            return; // the window below has yet to take its place
        if (m_over)
            m_area = FrameGeometry(m_over);
        if (!pixels.isNull())
            m_window->setGeometry(
                QRect(CentredPosition(m_window, InUnits(m_window, pixels), m_area), m_window->size()));
        Done();
    }

    void Done()
    {
        m_poll.stop();
        if (m_window)
            m_window->setProperty(FramePendingProperty, false);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QRectF m_area;
    QPointer<const QWidget> m_over;
    QTimer m_poll;
    QElapsedTimer m_shownAt;
};

void PlaceCentredOn(QWidget* window, const QRectF& area, const QWidget* over = nullptr)
{
    if (!window || area.isEmpty())
        return;
    QMarginsF frame;
    bool frameKnown = true;
    if (window->testAttribute(Qt::WA_Mapped)) {
        // On screen: the frame is known.
        const QRectF outer = FrameGeometry(window);
        const QRectF inner(window->geometry());
        frame = QMarginsF(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom());
    } else {
        // Before the first showing: the native window is made now, and the
        // window manager asked what frame it will get. This waits on the
        // user-interface thread, once per window, before it is first mapped:
        // a window manager answers within a round trip to the X server, and
        // the main window asked as it was created (AskFrameExtents), so the
        // answer is normally there at once. Only a window manager that claims
        // to answer and does not (KWin) costs the full 200 ms, for the first
        // window only (later ones are not asked), and then just before
        // a window appears, when no frame is due (the game is stopped while
        // a dialog opens) and the sound ring holds more than that queued.
        window->winId();
        const QMargins asked = RequestFrameExtents(window);
        if (!asked.isNull())
            frame = InUnits(window, asked);
        else if (window->windowHandle() && !window->windowHandle()->frameMargins().isNull())
            frame = QMarginsF(window->windowHandle()->frameMargins());
        else
            frameKnown = false;
    }
    // The client area goes inside the frame; the frame goes around it.
    window->setGeometry(QRect(CentredPosition(window, frame, area), window->size()));
    if (!frameKnown && WindowManagerFramesLater(window))
        new FrameWatcher(window, area, over);
}

} // namespace

void PlaceCentred(QWidget* window, const QRect& area) { PlaceCentredOn(window, QRectF(area)); }

void PlaceCentredOver(QWidget* window, const QWidget* over)
{
    if (over)
        PlaceCentredOn(window, FrameGeometry(over->window()), over->window());
    else
        PlaceCentred(window, DesktopArea(window));
}

QRect DesktopArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace platform
