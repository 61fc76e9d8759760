#pragma once
// The desktop's "open" action: hands an address to the user's default
// handler for it (the web browser). Returns at once; failure is silent.
#include <QString>

namespace platform {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    virtual void Open(const QString& target) = 0;
};

// The desktop's opener: starts `program` (xdg-open unless told otherwise)
// with the address as its one argument, detached and with no shell in
// between, so nothing in the address is ever interpreted as a command.
class DesktopShell final : public ShellOpener {
public:
    explicit DesktopShell(QString program = QStringLiteral("xdg-open"));
    void Open(const QString& target) override;

private:
    QString m_program;
};

// The opener used by the program; tests may install their own (nullptr
// restores the desktop's).
ShellOpener& Shell();
void SetShell(ShellOpener* opener);

} // namespace platform
