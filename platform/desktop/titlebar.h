#pragma once
// What a window's title bar offers, and where the window goes, told to the
// desktop's window manager.
//
// Qt has no portable way to say "no buttons in the title bar" or "not
// resizable, but maximisable": on X11 it writes its own _MOTIF_WM_HINTS from
// the window flags and always allows resizing. SetTitleBar sets the Qt flags
// as far as Qt allows and then, on X11 (the xcb platform), writes the hints
// window managers read: _MOTIF_WM_HINTS (decorations and functions),
// _NET_WM_WINDOW_TYPE, and WM_TRANSIENT_FOR the main window for a dialog.
// It writes them again each time the window is shown, after Qt's own, so
// they stay. On any other platform it sets the Qt flags and nothing else.
//
// Placement: a window is centred with the frame the window manager puts
// around it, as the player sees it. On X11 the frame's size is asked of the
// window manager before the window is first mapped (_NET_REQUEST_FRAME_EXTENTS);
// with no window manager there is no frame.
//
// The X11 details (the hints, the frame) are in titlebar_x11.h, beside
// titlebar_x11.cpp.
#include <QRect>

class QWidget;

namespace platform {

enum class TitleBar {
    MainWindow, // system menu, minimise, maximise, close; no resize handles
    CloseOnly,  // a dialog: only a close button
    TitleOnly,  // a dialog: a title and no buttons
};

// Sets `window`'s title bar. A dialog belongs to the main window, which
// keeps it above itself: the top-level window at the top of `owner`'s chain
// of parents, or with no owner the program's one visible top-level window
// that is not a dialog. Call once, before the window is first shown.
void SetTitleBar(QWidget* window, TitleBar kind, QWidget* owner = nullptr);

// The main window a dialog belongs to (see SetTitleBar); `dialog` itself
// when there is none.
QWidget* MainWindowOf(QWidget* dialog, QWidget* owner = nullptr);

// Asks the window manager what frame it will put around `window`, and
// returns without waiting for the answer, so that it is there when the
// window is placed. Makes the native window. Does nothing off X11, with no
// window manager, or once the window has been mapped.
void AskFrameExtents(QWidget* window);

// Moves `window` so that it, with its frame, is centred on `area` (a
// rectangle of the desktop in global coordinates, frames included). Where
// the window manager tells the frame only after mapping, the window is
// placed again, once, when it does.
void PlaceCentred(QWidget* window, const QRect& area);

// Moves `window` so that it, with its frame, is centred over `over`'s window
// with its frame; with no `over`, on the desktop.
void PlaceCentredOver(QWidget* window, const QWidget* over);

// The part of the desktop the main window is on (the first screen without one).
QRect DesktopArea(const QWidget* window);

} // namespace platform
