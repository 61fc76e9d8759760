#include "platform/desktop/modal.h"

#include "platform/desktop/titlebar.h"
#include "platform/desktop/titlebar_x11.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// How often a window has been put up again (ShowAgain), kept on it: a
// bring-back decided before the last time is stale.
constexpr char ShownAgainProperty[] = "platform_shownAgain";

int TimesShownAgain(const QWidget* window) { return window->property(ShownAgainProperty).toInt(); }

// A child of a window put up again (ShowAgain), which ends itself when the
// window is activated or hidden (AwaitsActivation).
class AwaitingActivation : public QObject {
public:
    static constexpr char Name[] = "platform_awaitingActivation";
    explicit AwaitingActivation(QWidget* window) : QObject(window)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (watched == parent()
            && ((e->type() == QEvent::ActivationChange && window->isActiveWindow())
                || (e->type() == QEvent::Hide && !e->spontaneous()))) {
            window->removeEventFilter(this);
            setParent(nullptr);
            deleteLater();
        }
        return false;
    }
};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The player minimised the whole game: the main window `dialog` belongs to
// is minimised, as the toolkit or the window manager knows it (the window
// manager may minimise it a moment after the dialog, KWin does). The dialog
// then comes back with its main window.
bool GameMinimised(QWidget* dialog)
{
    QWidget* main = MainWindowOf(dialog);
    return main != dialog && (main->isMinimized() || WindowManagerIconic(main));
}

} // namespace

QWidget* OpenModalWindow() { return QApplication::activeModalWidget(); }

bool AwaitsActivation(const QWidget* window)
{
    return window->findChild<QObject*>(QLatin1String(AwaitingActivation::Name), Qt::FindDirectChildrenOnly) != nullptr;
}

void BringBack(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    if (OnWayland() && window->windowHandle() && QGuiApplication::focusWindow() != window->windowHandle())
        ShowAgain(window);
}

void ShowAgain(QWidget* window)
{
    QWindow* native = window ? window->windowHandle() : nullptr;
    if (!native || !window->isVisible())
        return;
    window->setProperty(ShownAgainProperty, TimesShownAgain(window) + 1);
    // Through the native window. Where the toolkit hides and shows the
    // widget with it (Qt 6.8 does), a QDialog's own exec() ends: the game's
    // dialogs run a loop of their own that only their end ends (TDialog).
    qDeleteAll(window->findChildren<QObject*>(QLatin1String(AwaitingActivation::Name), Qt::FindDirectChildrenOnly));
    native->setVisible(false);
    native->setVisible(true);
    new AwaitingActivation(window);
}

void KeepFromMinimised(QWidget* dialog)
{
    if (!dialog || !dialog->isMinimized() || !dialog->isModal())
        return;
    QTimer::singleShot(0, dialog, [w = QPointer<QWidget>(dialog)] {
        if (w && w->isMinimized() && !GameMinimised(w))
            BringBack(w);
    });
}

void KeepModalInFront(QWidget* window, const QEvent* e)
{
    if (!window || e->type() != QEvent::ActivationChange || !window->isActiveWindow())
        return;
    QWidget* modal = OpenModalWindow();
    if (!modal || modal == window || !modal->windowHandle())
        return;
    // Put up again and not active yet: the compositor is about to hand it
    // the focus (taking the old one down gave it to this window).
    if (AwaitsActivation(modal))
        return;
    QTimer::singleShot(0, modal, [modal = QPointer<QWidget>(modal), shown = TimesShownAgain(modal)] {
        if (modal && TimesShownAgain(modal) == shown && !GameMinimised(modal))
            BringBack(modal);
    });
}

} // namespace platform
