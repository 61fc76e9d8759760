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

// The opener used by the program; tests may install their own (nullptr
// restores the desktop's).
ShellOpener& Shell();
void SetShell(ShellOpener* opener);

} // namespace platform
