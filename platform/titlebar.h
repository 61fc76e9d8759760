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
#include <QMargins>
#include <QRect>

class QWidget;

namespace platform {

enum class TitleBar {
    MainWindow, // system menu, minimise, maximise, close; no resize handles
    CloseOnly,  // a dialog: only a close button
    TitleOnly,  // a dialog: a title and no buttons
};

// The _MOTIF_WM_HINTS a kind of title bar asks for.
struct MotifWmHints {
    unsigned long flags = 0;
    unsigned long functions = 0;
    unsigned long decorations = 0;
};

namespace mwm {
constexpr unsigned long HintsFunctions = 1UL << 0;
constexpr unsigned long HintsDecorations = 1UL << 1;
constexpr unsigned long FuncResize = 1UL << 1;
constexpr unsigned long FuncMove = 1UL << 2;
constexpr unsigned long FuncMinimize = 1UL << 3;
constexpr unsigned long FuncMaximize = 1UL << 4;
constexpr unsigned long FuncClose = 1UL << 5;
constexpr unsigned long DecorBorder = 1UL << 1;
constexpr unsigned long DecorResizeH = 1UL << 2;
constexpr unsigned long DecorTitle = 1UL << 3;
constexpr unsigned long DecorMenu = 1UL << 4;
constexpr unsigned long DecorMinimize = 1UL << 5;
constexpr unsigned long DecorMaximize = 1UL << 6;
} // namespace mwm

MotifWmHints MotifHintsFor(TitleBar kind);

// Sets `window`'s title bar. A dialog belongs to the main window, which
// keeps it above itself: the top-level window at the top of `owner`'s chain
// of parents, or with no owner the program's one visible top-level window
// that is not a dialog. Call once, before the window is first shown.
void SetTitleBar(QWidget* window, TitleBar kind, QWidget* owner = nullptr);

// The main window a dialog belongs to (see SetTitleBar); `dialog` itself
// when there is none.
QWidget* MainWindowOf(QWidget* dialog, QWidget* owner = nullptr);

// The hints written on X11 (the X11 part, platform/titlebar_x11.cpp). Both do
// nothing off X11 or for a window with no native window yet.
void WriteTitleBarHints(QWidget* window, TitleBar kind, QWidget* owner);
// Asks the window manager what frame it will put around `window`, and
// returns without waiting for the answer; RequestFrameExtents then finds it
// there. Makes the native window. Does nothing off X11, with no window
// manager, or once the window has been mapped.
void AskFrameExtents(QWidget* window);
// The frame the window manager puts around `window`, asked of it before the
// window is mapped (unless AskFrameExtents already did), waiting for the
// answer, in the screen's pixels. Zero off X11, with no window manager, or
// when it does not answer; once it has not answered, later requests do not
// wait.
QMargins RequestFrameExtents(QWidget* window);

// On X11: the frame the window manager has put around `window`, in the
// screen's pixels (not the window's units at a scale above 1), if it has
// told (false off X11, before the window is managed, or with no window manager).
bool KnownFrameExtents(const QWidget* window, QMargins* margins);

// On X11 with a window manager that frames windows but did not tell the
// frame before `window` was mapped (KWin): it will tell it afterwards.
bool WindowManagerFramesLater(const QWidget* window);

// `window` with its frame, in global coordinates, as the player sees it.
QRect FrameGeometry(const QWidget* window);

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
