#include "platform/display.h"

#include <xcb/xcb.h>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

DisplayCheck::DisplayCheck(const std::string& programName)
{
    // The platform the toolkit will pick: the first one named, else X11
    // unless a Wayland session offers itself.
    const std::string asked = Env("QT_QPA_PLATFORM");
    if (!asked.empty()) {
        const std::string first = asked.substr(0, asked.find_first_of(";:"));
        if (first != "xcb")
            return;
    } else if (Env("XDG_SESSION_TYPE") == "wayland" && !Env("WAYLAND_DISPLAY").empty()) {
        return;
    }

    const std::string display = Env("DISPLAY");
    const std::string head = programName + ": needs a graphical desktop, but could not open the X display";
    if (display.empty()) {
        m_problem = head + " (DISPLAY is not set)";
        return;
    }
    // A server that has just lost its last client resets and refuses
    // connections for a moment: try a few times before giving up. (A bare
    // connection, without what Xlib sets up on one: the toolkit makes its
    // own right after.)
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c) == 0) {
            m_connection = c;
            return;
        }
        xcb_disconnect(c);
        if (attempt == 4) {
            m_problem = head + " \"" + display + "\" (DISPLAY)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

DisplayCheck::~DisplayCheck() { Release(); }

void DisplayCheck::Release()
{
    if (m_connection)
        xcb_disconnect(static_cast<xcb_connection_t*>(m_connection));
    m_connection = nullptr;
}

} // namespace platform
