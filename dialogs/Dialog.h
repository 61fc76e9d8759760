#pragma once
// TDialog: what the game's small windows (about, game over, name entry,
// score board) have in common. Each names its kind of title bar and where it
// goes once, in its constructor; the base then
// - tells the window manager the title bar (platform::SetTitleBar),
// - centres the window, frame and all, each time it is shown: over the main
//   window it belongs to, or on the screen,
// - lets Escape close nothing (none of the windows binds it), and gives the
//   focus to its default button when it is activated with no control in
//   focus, so that Return presses that button then as before (the game-over
//   window's "&OK" once its buttons show, not the first button in the focus
//   order, which the toolkit would focus),
// - refuses the window manager's close when the title bar has no close
//   button: the window's own buttons end it with done(), which never comes
//   here. A window with a close button decides in its own closeEvent;
// - comes back when it is minimised on its own (platform/desktop/modal.h): the
//   main window under it takes no input while it is open; and, activated
//   while a dialog of its own is open (the name entry over the game-over
//   window), brings that one back;
// - runs, in exec(), a loop that only the window's end (done()) ends: the
//   toolkit's ends whenever the window is hidden, and on Wayland a window is
//   brought back by being taken down and put up again (ShowAgain), which
//   the toolkit (Qt 6.8) does through the widget; the dialog then stays
//   open, modal, and exec() returns what its end said.
#include "platform/desktop/titlebar.h"

#include <QDialog>

class TDialog : public QDialog {
    Q_OBJECT
public:
    enum class Placement {
        OverMainWindow, // centred over the main window it belongs to
        OnScreen,       // centred on the part of the desktop the main window is on
    };

    TDialog(QWidget* owner, platform::TitleBar kind, Placement placement);

public slots:
    int exec() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QWidget* m_owner;
    platform::TitleBar m_kind;
    Placement m_placement;
};
