#include "platform/shell.h"

#include <QProcess>
#include <QStringList>

namespace platform {

namespace {

// Starts xdg-open with the address as its one argument: no shell between.
class DesktopShell final : public ShellOpener {
public:
    void Open(const QString& target) override
    {
        QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{target});
    }
};

DesktopShell g_desktop;
ShellOpener* g_shell = &g_desktop;

} // namespace

ShellOpener& Shell() { return *g_shell; }

void SetShell(ShellOpener* opener) { g_shell = opener ? opener : &g_desktop; }

} // namespace platform
