#pragma once
// The windows ask for their fonts by the names they were designed with
// ("MS Sans Serif", "Arial", "Comic Sans MS"); the desktop's font
// configuration picks what stands in for them. "MS Sans Serif" is narrow, so
// its stand-in is a face with Arial's widths where one is installed: the
// designed labels then hold their texts.
namespace platform {
void InstallFontSubstitutes();
}
