#include "platform/desktop/display.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void AddTried(std::string* tried, const std::string& what)
{
    if (!tried->empty())
        *tried += " nor ";
    *tried += what;
}

} // namespace

bool WaylandAnswers(const std::string& socketPath, int ms)
{
    sockaddr_un addr{};
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        // wl_display (object 1) request 0, sync, with the new callback
        // object 2: the compositor answers with the callback's event 0,
        // done. Words in the machine's own byte order.
        const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
        if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) == ssize_t(sizeof sync)) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            unsigned char buf[4096];
            size_t have = 0;
            bool failed = false;
            while (!answered && !failed) {
                // The whole time given, rounded up: a poll that wakes a little
                // early waits again.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                                      .count();
                pollfd p{fd, POLLIN, 0};
                const int ready = left > 0 ? poll(&p, 1, int(left)) : -1;
                if (ready == 0 || (ready < 0 && left > 0 && errno == EINTR))
                    continue;
                if (ready < 0) {
                    failed = true;
                    break;
                }
                const ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
                if (n <= 0) {
                    failed = true;
                    break;
                }
                have += size_t(n);
                // Whole messages: object, size and opcode, arguments.
                size_t at = 0;
                while (have - at >= 8) {
                    uint32_t head[2];
                    std::memcpy(head, buf + at, sizeof head);
                    const size_t size = head[1] >> 16;
                    if (size < 8 || size > sizeof buf) {
                        failed = true;
                        break;
                    }
                    if (have - at < size)
                        break;
                    const unsigned opcode = head[1] & 0xffff;
                    if (head[0] == 2 && opcode == 0)
                        answered = true;
                    else if (head[0] == 1 && opcode == 0)
                        failed = true; // wl_display.error
                    at += size;
                }
                std::memmove(buf, buf + at, have - at);
                have -= at;
            }
        }
    }
    close(fd);
    return answered;
}

bool WaylandPluginInstalled()
{
    QStringList dirs;
    for (const QString& d : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d;
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& d : dirs) {
        const QDir platforms(d + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

std::vector<std::string> PlatformEntries(const std::string& list)
{
    std::vector<std::string> entries;
    std::string::size_type from = 0;
    while (from <= list.size()) {
        const std::string::size_type end = std::min(list.find(';', from), list.size());
        if (end > from)
            entries.push_back(list.substr(from, end - from));
        from = end + 1;
    }
    return entries;
}

std::string PlatformName(const std::string& entry)
{
    std::string name = entry.substr(0, entry.find(':'));
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

DisplayCheck::DisplayCheck(const std::string& programName, int waylandAnswerMs)
{
    const std::string head = programName + ": needs a graphical desktop, but could not open ";
    std::string tried;

    // The player's own list, entry by entry as the toolkit goes through it:
    // the first entry whose display works is the one handed to the
    // toolkit. Each display is tried once; from an entry that is not a
    // display we know on, the rest of the list is left to the toolkit.
    const std::string asked = Env("QT_QPA_PLATFORM");
    if (!asked.empty()) {
        const std::vector<std::string> entries = PlatformEntries(asked);
        bool xTried = false, waylandTried = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string name = PlatformName(entries[i]);
            bool works = false;
            if (name == "xcb") {
                works = !xTried && TryX(&tried);
                xTried = true;
            } else if (name.rfind("wayland", 0) == 0) {
                works = !waylandTried && TryWayland(&tried, waylandAnswerMs);
                waylandTried = true;
            } else {
                for (std::size_t j = i; j < entries.size(); ++j)
                    m_platform += (j > i ? ";" : "") + entries[j];
                return;
            }
            if (works) {
                m_platform = entries[i];
                return;
            }
        }
        // (A list of only empty entries names no platform: left to the
        // toolkit, which refuses it.)
        if (!tried.empty())
            m_problem = head + tried;
        return;
    }

    if (TryX(&tried))
        m_platform = "xcb";
    else if (TryWayland(&tried, waylandAnswerMs))
        m_platform = "wayland";
    else
        m_problem = head + tried;
}

bool DisplayCheck::TryX(std::string* tried)
{
    const std::string display = Env("DISPLAY");
    if (display.empty()) {
        AddTried(tried, "the X display (DISPLAY is not set)");
        return false;
    }
    // A server that has just lost its last client resets and refuses
    // connections for a moment: try a few times before giving up. (A bare
    // connection, without what Xlib sets up on one: the toolkit makes its
    // own right after.)
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c) == 0) {
            m_connection = c;
            return true;
        }
        xcb_disconnect(c);
        if (attempt == 4) {
            AddTried(tried, "the X display \"" + display + "\" (DISPLAY)");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool DisplayCheck::TryWayland(std::string* tried, int answerMs)
{
    const std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) {
        AddTried(tried, "a Wayland display (WAYLAND_DISPLAY is not set)");
        return false;
    }
    const std::string what = "the Wayland display \"" + name + "\" (WAYLAND_DISPLAY";
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            AddTried(tried, what + ", XDG_RUNTIME_DIR is not set)");
            return false;
        }
        path = runtime + "/" + name;
    }
    if (!WaylandAnswers(path, answerMs)) {
        AddTried(tried, what + ", no answer)");
        return false;
    }
    if (!WaylandPluginInstalled()) {
        AddTried(tried, what + ", no Wayland plugin: install qt6-wayland)");
        return false;
    }
    return true;
}

DisplayCheck::~DisplayCheck() { Release(); }

void DisplayCheck::Release()
{
    if (m_connection)
        xcb_disconnect(static_cast<xcb_connection_t*>(m_connection));
    m_connection = nullptr;
}

} // namespace platform
