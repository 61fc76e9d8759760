#pragma once
// Before the toolkit starts: can the program show its windows at all?
#include <string>

namespace platform {

// Empty when the program can go on: the X display it is about to use opens,
// or the toolkit will use another platform (QT_QPA_PLATFORM names one that is
// not xcb, or a Wayland session is running). Otherwise the one line, without
// its line end, that tells the player why the game cannot start.
std::string DisplayProblem(const std::string& programName);

} // namespace platform
