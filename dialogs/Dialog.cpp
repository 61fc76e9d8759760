#include "dialogs/Dialog.h"

#include "platform/desktop/modal.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

TDialog::TDialog(QWidget* owner, platform::TitleBar kind, Placement placement)
    : QDialog(owner), m_owner(owner), m_kind(kind), m_placement(placement)
{
    platform::SetTitleBar(this, kind, owner);
}

int TDialog::exec()
{
    // As QDialog::exec, with a loop of its own that finished() ends.
    const bool wasModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    setResult(0);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    const QPointer<TDialog> alive(this);
    loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return Rejected;
    setAttribute(Qt::WA_ShowModal, wasModal);
    return result();
}

void TDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    // Placed before it is mapped, with the frame the window manager adds.
    QWidget* main = platform::MainWindowOf(this, m_owner);
    if (m_placement == Placement::OverMainWindow)
        platform::PlaceCentredOver(this, main != this ? main : nullptr);
    else
        platform::PlaceCentred(this, platform::DesktopArea(main));
}

void TDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TDialog::closeEvent(QCloseEvent* e)
{
    if (m_kind == platform::TitleBar::TitleOnly)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        platform::KeepFromMinimised(this);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !focusWidget()) {
        // Activated again with no control in focus (brought back after a
        // refused close, or clicked): the default button takes it, so that
        // Return presses it as it did before, not the first button in the
        // focus order, which the toolkit would focus.
        const QList<QPushButton*> buttons = findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->isDefault() && b->isVisible() && b->isEnabled())
                b->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    platform::KeepModalInFront(this, e);
}
