#pragma once
// Before the toolkit starts: can the program show its windows at all, and
// on which of the desktop's displays?
#include <string>
#include <vector>

namespace platform {

// Checks the displays the toolkit can use and picks one (HACKING.md, "X11
// first, Wayland when there is no X"):
// - the player's QT_QPA_PLATFORM always wins, entry by entry as the toolkit
//   reads it ("wayland;xcb": entries split at ';', empty ones skipped, each
//   a name, in any case, and its arguments after ':'): "xcb" checks the X
//   display, "wayland..." the Wayland display, and the first that works is
//   picked; from any other entry on, the rest of the list is left to the
//   toolkit;
// - else the X display (DISPLAY; on a Wayland desktop that is XWayland),
//   where the windows' title bars and placement can be asked for;
// - else the Wayland display (WAYLAND_DISPLAY).
// A Wayland display counts if it answers and the toolkit's Wayland plugin is
// installed.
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

    // What to hand the toolkit as its platform: "xcb" or "wayland", the
    // entry of the player's list that works (with its arguments), or the
    // rest of that list from an entry the check cannot judge; empty when the
    // game cannot start, or the player's list names no platform at all.
    const std::string& Platform() const { return m_platform; }

    // Closes the X connection; call once the toolkit holds its own.
    void Release();

private:
    bool TryX(std::string* tried);
    bool TryWayland(std::string* tried, int answerMs);

    std::string m_problem;
    std::string m_platform;
    void* m_connection = nullptr; // xcb_connection_t
};

// The entries of a QT_QPA_PLATFORM list as the toolkit takes them: split at
// ';', empty entries left out, nothing trimmed (" xcb" names no plugin).
std::vector<std::string> PlatformEntries(const std::string& list);

// The platform an entry names: the part before ':', in lower case.
std::string PlatformName(const std::string& entry);

// Whether the Wayland compositor at `socketPath` answers a round trip
// (wl_display.sync) within `ms`.
bool WaylandAnswers(const std::string& socketPath, int ms);

// Whether the toolkit's Wayland platform plugin is installed.
bool WaylandPluginInstalled();

} // namespace platform
