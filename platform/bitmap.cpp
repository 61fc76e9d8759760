/*
 * Creates, fills and copies pixel blocks straight in QImage memory, without a QPainter. The
 * drawing methods clip first and then work row by row at four bytes per pixel, so a bitmap made
 * from a picture must go through SetPixelFormat32 before them. Copies carry the fourth byte along.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>

namespace platform {

TBitmap::TBitmap(int width, int height) { SetSize32(width, height); }

TBitmap::TBitmap(const QImage& picture) : m_image(picture.copy()) {}

void TBitmap::SetSize32(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB32);
    if (!m_image.isNull())
        m_image.fill(0u);
}

void TBitmap::SetPixelFormat32()
{
    if (!m_image.isNull() && m_image.format() != QImage::Format_RGB32)
        m_image = m_image.convertToFormat(QImage::Format_RGB32);
}

void TBitmap::FillRect(int left, int top, int right, int bottom, TColor brush)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width());
    bottom = std::min(bottom, Height());
    if (right <= left || bottom <= top)
        return;
    // Swaps red and blue from TColor order and sets the fourth byte to 0xFF: clRed, 0x0000FF,
    // becomes 0xFFFF0000.
    const std::uint32_t px = 0xFF000000u | (std::uint32_t(GetRValue(brush)) << 16)
        | (std::uint32_t(GetGValue(brush)) << 8) | std::uint32_t(GetBValue(brush));
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(ScanLine(y));
        std::fill(row + left, row + right, px);
    }
}

void TBitmap::Draw(int x, int y, const TBitmap& src)
{
    // A negative position skips source pixels instead: x = -3 gives sx = 3 and dx = 0, so column 3
    // lands at the left edge.
    const int sx = std::max(0, -x), sy = std::max(0, -y);
    const int dx = std::max(0, x), dy = std::max(0, y);
    const int w = std::min(src.Width() - sx, Width() - dx);
    const int h = std::min(src.Height() - sy, Height() - dy);
    if (w <= 0 || h <= 0)
        return;
    for (int j = 0; j < h; ++j)
        std::memcpy(ScanLine(dy + j) + dx * 4, src.ScanLine(sy + j) + sx * 4, std::size_t(w) * 4);
}

void TBitmap::CopySameRect(const QRect& rect, const TBitmap& src)
{
    const QRect r = rect.intersected(QRect(0, 0, Width(), Height())).intersected(QRect(0, 0, src.Width(), src.Height()));
    if (r.isEmpty())
        return;
    // QRect::bottom() is the last row inside the rectangle, hence <=.
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(ScanLine(y) + r.left() * 4, src.ScanLine(y) + r.left() * 4, std::size_t(r.width()) * 4);
}

} // namespace platform
