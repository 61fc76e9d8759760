#pragma once
// The inner parts of the title bars (platform/desktop/titlebar.h): the X11
// hints each kind of title bar asks for, written by titlebar_x11.cpp, and the
// frame the window manager puts around a window. Only the platform layer
// and its tests include this header; the game calls titlebar.h.
#include "platform/desktop/titlebar.h"

#include <QMargins>
#include <QRect>
#include <QRectF>

class QWidget;

namespace platform {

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

// The hints written on X11. Does nothing off X11 or for a window with no
// native window yet.
void WriteTitleBarHints(QWidget* window, TitleBar kind, QWidget* owner);

// The frame the window manager puts around `window`, asked of it before the
// window is mapped (unless AskFrameExtents already did), waiting up to
// 200 ms for the answer, in the screen's pixels. Zero off X11, with no window
// manager, or when it does not answer; once it has not answered, later
// requests do not wait.
QMargins RequestFrameExtents(QWidget* window);

// On X11: the frame the window manager has put around `window`, in the
// screen's pixels (not the window's units at a scale above 1), if it has
// told (false off X11, before the window is managed, or with no window manager).
bool KnownFrameExtents(const QWidget* window, QMargins* margins);

// On X11 with a window manager that frames windows but may tell the frame
// only after `window` is mapped (KWin): true when one runs.
bool WindowManagerFramesLater(const QWidget* window);

// On X11: the window manager has minimised (iconified) `window`, as the X
// server knows it now, which may be before the toolkit has heard (false off
// X11, and for a window with no native window).
bool WindowManagerIconic(const QWidget* window);

// `window` with its frame, in global units (unrounded at a scale above 1),
// as the player sees it: what the placement centres.
QRectF FrameGeometry(const QWidget* window);

} // namespace platform
