#pragma once
// Before the toolkit starts: can the program show its windows at all?
#include <string>

namespace platform {

// Checks the X display the toolkit is about to use, and keeps its connection
// open until Release(): an X server whose only client this program is resets
// the moment that client's last connection closes, and refuses the toolkit's
// own connection while it does.
class DisplayCheck {
public:
    explicit DisplayCheck(const std::string& programName);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Empty when the program can go on: the X display it is about to use
    // opens, or the toolkit will use another platform (QT_QPA_PLATFORM names
    // one that is not xcb, or a Wayland session is running). Otherwise the
    // one line, without its line end, that tells the player why the game
    // cannot start.
    const std::string& Problem() const { return m_problem; }

    // Closes the connection; call once the toolkit holds its own.
    void Release();

private:
    std::string m_problem;
    void* m_connection = nullptr; // xcb_connection_t
};

} // namespace platform
