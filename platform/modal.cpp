#include "platform/modal.h"

#include "platform/titlebar.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {

QWidget* OpenModalWindow() { return QApplication::activeModalWidget(); }

void BringBack(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void KeepFromMinimised(QWidget* dialog)
{
    if (!dialog || !dialog->isMinimized() || !dialog->isModal())
        return;
    QWidget* main = MainWindowOf(dialog);
    if (main != dialog && main->isMinimized())
        return; // the whole game was minimised: it comes back with its main window
    // After the window manager has finished minimising it.
    QTimer::singleShot(0, dialog, [w = QPointer<QWidget>(dialog)] {
        if (w && w->isMinimized())
            BringBack(w);
    });
}

} // namespace platform
