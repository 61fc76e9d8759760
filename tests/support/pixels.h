#pragma once
// Reading one pixel of a 32-bit bitmap as its four bytes, for comparisons.
#include "platform/toolkit/bitmap.h"

#include <array>

using Px = std::array<int, 4>; // blue, green, red, fourth byte

inline Px At(const platform::TBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.ScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}
