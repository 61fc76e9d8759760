#include "platform/desktop/shell.h"

#include <QProcess>
#include <QStringList>

namespace platform {

DesktopShell::DesktopShell(QString program) : m_program(std::move(program)) {}

void DesktopShell::Open(const QString& target)
{
    // Whether the program could be started is not looked at: a desktop
    // without a browser simply opens nothing.
    QProcess::startDetached(m_program, QStringList{target});
}

namespace {

DesktopShell g_desktop;
ShellOpener* g_shell = &g_desktop;

} // namespace

ShellOpener& Shell() { return *g_shell; }

void SetShell(ShellOpener* opener) { g_shell = opener ? opener : &g_desktop; }

} // namespace platform
