#pragma once
// Bitmaps and their canvas.
//
// TBitmap holds a QImage. A 32-bit bitmap is Format_RGB32: each pixel is four
// bytes in memory, blue, green, red and a fourth byte that the game uses as
// it pleases (alpha of a stamp, mask of the gallery). Qt regards the fourth
// byte of Format_RGB32 as padding: it never premultiplies, and it writes 0xFF
// there only for pixels that a QPainter operation touches. The pixel
// operations of the game read and write the bytes through ScanLine().
//
// Colours are TColor values laid out $00BBGGRR (red in the low byte).
#include <QImage>
#include <QRect>
#include <cstdint>

namespace platform {

using TColor = std::uint32_t;

constexpr TColor RGBColor(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNavy = 0x800000;

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height); // 32 bits per pixel, all bytes 0
    explicit TBitmap(const QImage& picture); // a copy, in the picture's format

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    bool Empty() const { return m_image.isNull(); }

    // Creates a 32-bit bitmap of the given size; all bytes 0.
    void SetSize32(int width, int height);
    // Converts the picture to 32 bits per pixel (what lands in the fourth byte
    // is not relied on).
    void SetPixelFormat32();
    bool Is32() const { return m_image.format() == QImage::Format_RGB32; }

    // Row access, row 0 at the top.
    std::uint8_t* ScanLine(int row) { return m_image.scanLine(row); }
    const std::uint8_t* ScanLine(int row) const { return m_image.constScanLine(row); }

    QImage& Image() { return m_image; }
    const QImage& Image() const { return m_image; }

    // --- canvas -----------------------------------------------------------
    // Fill (Left, Top, Right, Bottom), right and bottom exclusive, clipped.
    void FillRect(int left, int top, int right, int bottom, TColor brush);
    // Opaque copy of the whole of `src` at (x, y), clipped; all four bytes.
    void Draw(int x, int y, const TBitmap& src);
    // Copy of the same rectangle from `src` (equal sizes, plain copy).
    void CopySameRect(const QRect& rect, const TBitmap& src);

private:
    QImage m_image;
};

} // namespace platform
