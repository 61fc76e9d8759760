#pragma once
// The rules every window of the game keeps with its modal windows, on any
// platform (X11, XWayland or Wayland itself):
// - the program never outlives its main window: the main window's close is
//   refused while a modal window is open, and ends the program otherwise;
// - a modal window is never lost, and the keyboard goes where the eye goes:
//   one that gets minimised on its own comes back, unless the whole game
//   was minimised with it; and whenever a window it blocks becomes the
//   active one (clicked, chosen in the window switcher, handed the focus by
//   the compositor, or refused its close) the open modal window is brought
//   back and made active. A Wayland client is never told that its window
//   was minimised, so there that activation is the way.
class QEvent;
class QWidget;

namespace platform {

// The modal window open now, if any (the innermost one).
QWidget* OpenModalWindow();

// Shows `window` again if it is minimised, raises it and asks for it to be
// activated. On Wayland, where a program can neither unminimise its window
// nor, with the serial the toolkit hands the compositor after a click,
// activate it on every compositor (mutter refuses), its native window is
// also taken down and put up again (ShowAgain), unless it is the active
// window already.
void BringBack(QWidget* window);

// Takes `window`'s native window down and puts it up again, which a
// compositor shows as a new window: in front, not minimised, and active as
// the dialog of the window that has the focus. The window stays open and
// modal, and a TDialog's event loop (exec) goes on; the toolkit may hide and
// show the widget with its native window (Qt 6.8 does), which ends a plain
// QDialog's exec.
void ShowAgain(QWidget* window);

// Whether `window` has been put up again (ShowAgain) and has not been
// activated nor hidden since: the compositor is about to hand it the focus.
// Told by the window's own events, never by whether it counts as exposed: a
// Wayland window does not whenever the compositor holds back its frame
// callbacks, as it does for a minimised window and, on a loaded machine,
// for any window for a while.
bool AwaitsActivation(const QWidget* window);

// For a modal window's changeEvent: when it has been minimised while its
// main window is not (the player minimised the dialog, not the game), it
// comes back. Judged once the window manager has finished minimising, and
// on X11 by what the window manager says of the main window, which it may
// minimise a moment after the dialog (KWin).
void KeepFromMinimised(QWidget* dialog);

// For every window's changeEvent: when `window` has become the active window
// while a modal window it cannot reach past is open, that modal window is
// brought back (BringBack), once the compositor has finished handing the
// focus on. A modal window that awaits its activation (AwaitsActivation) is
// left to come: the compositor gave the focus to `window` when the modal
// window's old native window went down.
void KeepModalInFront(QWidget* window, const QEvent* e);

} // namespace platform
