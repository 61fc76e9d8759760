#pragma once
// Before the toolkit starts: can the program show its windows at all, and
// on which of the desktop's displays?
#include <string>

namespace platform {

// Checks the displays the toolkit can use and picks one (HACKING.md, "X11
// first, Wayland when there is no X"):
// - the player's QT_QPA_PLATFORM always wins: "xcb" checks only the X
//   display, "wayland..." only the Wayland display, anything else is left
//   to the toolkit;
// - else the X display (DISPLAY; on a Wayland desktop that is XWayland),
//   where the windows' title bars and placement can be asked for;
// - else the Wayland display (WAYLAND_DISPLAY), if it answers and the
//   toolkit's Wayland plugin is installed.
// An X connection is kept open until Release(): an X server whose only
// client this program is resets the moment that client's last connection
// closes, and refuses the toolkit's own connection while it does.
class DisplayCheck {
public:
    // `waylandAnswerMs`: how long a Wayland display may take to answer.
    explicit DisplayCheck(const std::string& programName, int waylandAnswerMs = 3000);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Empty when the program can go on. Otherwise the one line, without
    // its line end, that tells the player why the game cannot start; it
    // names every display that was tried.
    const std::string& Problem() const { return m_problem; }

    // The toolkit platform picked ("xcb" or "wayland"); empty when the
    // player named one, or when the game cannot start.
    const std::string& Platform() const { return m_platform; }

    // Closes the X connection; call once the toolkit holds its own.
    void Release();

private:
    bool TryX(std::string* tried);
    bool TryWayland(std::string* tried, int answerMs, bool needPlugin);

    std::string m_problem;
    std::string m_platform;
    void* m_connection = nullptr; // xcb_connection_t
};

// Whether the Wayland compositor at `socketPath` answers a round trip
// (wl_display.sync) within `ms`.
bool WaylandAnswers(const std::string& socketPath, int ms);

// Whether the toolkit's Wayland platform plugin is installed.
bool WaylandPluginInstalled();

} // namespace platform
