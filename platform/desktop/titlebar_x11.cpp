// The X11 part of the title bars: the hints written on the native window,
// and the frame asked of the window manager. Off the xcb platform every
// function here returns at once.
#include "platform/desktop/titlebar_x11.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace platform {

namespace {

Display* X11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The native window of `w`, if it has one; never creates it.
Window NativeWindow(const QWidget* w)
{
    if (!w || !w->testAttribute(Qt::WA_WState_Created) || !w->internalWinId())
        return 0;
    return Window(w->internalWinId());
}

// The window manager names `atom` among what it supports (_NET_SUPPORTED).
bool WindowManagerSupports(Display* d, Atom atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
            &data)
        != Success)
        return false;
    bool found = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == atom;
    }
    if (data)
        XFree(data);
    return found;
}

// _NET_FRAME_EXTENTS of `win` (left, right, top, bottom), if it has them.
bool ReadFrameExtents(Display* d, Window win, QMargins* margins)
{
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int ok = XGetWindowProperty(d, win, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    const bool found = ok == Success && data && type == XA_CARDINAL && format == 32 && count == 4;
    if (found) {
        const auto* v = reinterpret_cast<const long*>(data);
        *margins = QMargins{int(v[0]), int(v[2]), int(v[1]), int(v[3])};
    }
    if (data)
        XFree(data);
    return found;
}

} // namespace

MotifWmHints MotifHintsFor(TitleBar kind)
{
    using namespace mwm;
    MotifWmHints h;
    h.flags = HintsFunctions | HintsDecorations;
    switch (kind) {
    case TitleBar::MainWindow:
        // No resize handles, but resizing allowed: window managers that
        // tie maximising to resizing (openbox) would otherwise take the
        // maximise button away. The window keeps its minimum size and
        // centres the display whatever its size.
        h.functions = FuncMove | FuncResize | FuncMinimize | FuncMaximize | FuncClose;
        h.decorations = DecorBorder | DecorTitle | DecorMenu | DecorMinimize | DecorMaximize;
        break;
    case TitleBar::CloseOnly:
        // The close button comes with the window menu.
        h.functions = FuncMove | FuncClose;
        h.decorations = DecorBorder | DecorTitle | DecorMenu;
        break;
    case TitleBar::TitleOnly:
        h.functions = FuncMove;
        h.decorations = DecorBorder | DecorTitle;
        break;
    }
    return h;
}

void WriteTitleBarHints(QWidget* window, TitleBar kind, QWidget* owner)
{
    Display* d = X11Display();
    const Window win = NativeWindow(window);
    if (!d || !win)
        return;

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    const MotifWmHints h = MotifHintsFor(kind);
    long motif[5] = {long(h.flags), long(h.functions), long(h.decorations), 0, 0};
    const Atom motifAtom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, win, motifAtom, motifAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);

    const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom windowType = XInternAtom(d,
        kind == TitleBar::MainWindow ? "_NET_WM_WINDOW_TYPE_NORMAL" : "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, win, typeAtom, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&windowType),
        1);

    if (kind != TitleBar::MainWindow) {
        const Window main = NativeWindow(MainWindowOf(window, owner));
        if (main && main != win)
            XSetTransientForHint(d, win, main);
    }
    XFlush(d);
}

namespace {

// Where the window remembers that its frame has been asked for.
constexpr char FrameAskedProperty[] = "platform_frameExtentsAsked";

// The window manager names the request but left it unanswered once (KWin):
// it will not answer later ones either.
bool g_requestUnanswered = false;

// Sends _NET_REQUEST_FRAME_EXTENTS for `window` unless it has the frame or
// has asked already; returns its native window, or 0 when there is nothing
// to wait for (off X11, no window manager or one that cannot tell).
Window SendFrameExtentsRequest(Display* d, QWidget* window)
{
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    if (g_requestUnanswered || !WindowManagerSupports(d, request))
        return 0;                               // no window manager, or one that cannot tell
    const Window win = Window(window->winId()); // the native window, with its hints
    if (!win || window->property(FrameAskedProperty).toBool())
        return win;
    window->setProperty(FrameAskedProperty, true);
    QMargins margins;
    if (ReadFrameExtents(d, win, &margins))
        return win; // managed already

    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = request;
    ev.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
    return win;
}

} // namespace

void AskFrameExtents(QWidget* window)
{
    Display* d = X11Display();
    if (d && window && !window->testAttribute(Qt::WA_Mapped))
        SendFrameExtentsRequest(d, window);
}

QMargins RequestFrameExtents(QWidget* window)
{
    Display* d = X11Display();
    if (!d || !window)
        return {};
    const Window win = SendFrameExtentsRequest(d, window);
    if (!win)
        return {};

    // The answer is the property _NET_FRAME_EXTENTS on the window: left,
    // right, top, bottom. A window manager answers at once; give it 200 ms.
    QMargins margins;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (ReadFrameExtents(d, win, &margins))
            return margins;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_requestUnanswered = true;
    return {};
}

bool WindowManagerFramesLater(const QWidget* window)
{
    Display* d = X11Display();
    if (!d || !window)
        return false;
    // A window manager runs: it names the frame's property among what it
    // supports.
    return WindowManagerSupports(d, XInternAtom(d, "_NET_FRAME_EXTENTS", False));
}

bool WindowManagerIconic(const QWidget* window)
{
    Display* d = X11Display();
    const Window win = NativeWindow(window);
    if (!d || !win)
        return false;
    // WM_STATE: the state (IconicState is 3) and an icon window.
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int ok = XGetWindowProperty(d, win, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data);
    const bool iconic = ok == Success && data && format == 32 && count >= 1
        && reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data)
        XFree(data);
    return iconic;
}

bool KnownFrameExtents(const QWidget* window, QMargins* margins)
{
    Display* d = X11Display();
    const Window win = NativeWindow(window);
    return d && win && ReadFrameExtents(d, win, margins);
}

} // namespace platform
