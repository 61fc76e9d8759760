#pragma once
// The rules every window of the game keeps with its modal windows, on any
// platform (X11, XWayland or Wayland itself):
// - the program never outlives its main window: the main window's close is
//   refused while a modal window is open, and ends the program otherwise;
// - a modal window is never lost: one that gets minimised on its own comes
//   back, and the main window brings it back when it is clicked (activated)
//   while the modal window is open. A Wayland client is never told that its
//   window was minimised, so there the main window's activation is the way.
class QWidget;

namespace platform {

// The modal window open now, if any (the innermost one).
QWidget* OpenModalWindow();

// Shows `window` again if it is minimised, raises it and asks for it to be
// activated (on Wayland through the compositor's activation protocol, which
// also brings back a minimised window).
void BringBack(QWidget* window);

// For a modal window's changeEvent: when it has just been minimised while
// its main window is not (the player minimised the dialog, not the game),
// it comes back at once.
void KeepFromMinimised(QWidget* dialog);

} // namespace platform
