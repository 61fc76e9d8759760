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
// A 24-bit bitmap (SetSize24) is Format_BGR888: three bytes a pixel, blue,
// green, red in memory, like a 24-bit device-independent bitmap.
//
// The canvas operations below are our own rasterisers, so that every byte
// they write is known: no antialiasing, no filtering, no colour conversion.
// Colour bytes are written as given; on a 32-bit bitmap the fourth byte of
// every pixel they draw becomes 0xFF.
//
// Colours are TColor values laid out $00BBGGRR (red in the low byte).
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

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
    TBitmap(int width, int height);          // 32 bits per pixel, black, the fourth bytes 255
    explicit TBitmap(const QImage& picture); // a copy, in the picture's format

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    bool Empty() const { return m_image.isNull(); }

    // Creates a 32-bit bitmap of the given size: black, every fourth byte 255.
    void SetSize32(int width, int height);
    // `count` such bitmaps of one size, side by side in one block of memory
    // that the system may back with large pages (2 MB, where it offers them
    // to a program that asks): pictures the size of the display, which every
    // frame works on in narrow boxes, a row a page apart, then cost the
    // processor far fewer walks of its page tables. The block takes no more
    // memory than the bitmaps would one by one.
    static std::vector<TBitmap> SideBySide32(int count, int width, int height);
    // Creates a 24-bit bitmap (blue, green, red) of the given size; all bytes 0.
    void SetSize24(int width, int height);
    // Converts the picture to 32 bits per pixel (what lands in the fourth byte
    // is not relied on).
    void SetPixelFormat32();
    bool Is32() const { return m_image.format() == QImage::Format_RGB32; }
    // 4 for a 32-bit bitmap, 3 for a 24-bit one.
    int BytesPerPixel() const { return m_image.depth() / 8; }

    // Row access, row 0 at the top.
    std::uint8_t* ScanLine(int row) { return m_image.scanLine(row); }
    const std::uint8_t* ScanLine(int row) const { return m_image.constScanLine(row); }

    QImage& Image() { return m_image; }
    const QImage& Image() const { return m_image; }

    // The colour of one pixel ($00BBGGRR; the fourth byte is not part of it),
    // or 0 outside the bitmap.
    TColor Pixel(int x, int y) const;
    // The fourth byte of one pixel of a 32-bit bitmap, or 0 outside.
    std::uint8_t FourthByte(int x, int y) const;

    // --- canvas -----------------------------------------------------------
    // Fill (Left, Top, Right, Bottom), right and bottom exclusive, clipped.
    void FillRect(int left, int top, int right, int bottom, TColor brush);
    // A solid line one pixel wide from (x0, y0) towards (x1, y1); the end
    // point itself is not drawn, so a line to its own start draws nothing.
    // Clipped to the bitmap.
    void Line(int x0, int y0, int x1, int y1, TColor pen);
    // A filled ellipse inside the bounding box (Left, Top, Right, Bottom),
    // right and bottom exclusive: a pixel belongs to it when its centre lies
    // inside or on the ellipse that touches the box's edges. Its outermost
    // pixels (those with a 4-neighbour outside) take the pen colour, the rest
    // the brush. Clipped to the bitmap.
    void Ellipse(int left, int top, int right, int bottom, TColor brush, TColor pen);
    // Opaque copy of the whole of `src` at (x, y), clipped; all bytes of each
    // pixel, unchanged.
    void Draw(int x, int y, const TBitmap& src);
    // As Draw, but every copied pixel of a 32-bit bitmap gets 0xFF as its
    // fourth byte: the copy is a picture fit to be shown, whatever the source
    // kept there.
    void DrawOpaque(int x, int y, const TBitmap& src);
    // Copy of the same rectangle from `src` (equal sizes, plain copy of all
    // bytes).
    void CopySameRect(const QRect& rect, const TBitmap& src);
    // As CopySameRect, but with DrawOpaque's fourth bytes.
    void CopySameRectOpaque(const QRect& rect, const TBitmap& src);
    // Mirror image of `src` left to right: column x of this bitmap receives
    // column (Width - 1 - x) of `src`, all bytes unchanged; rows as far as
    // both bitmaps reach. `src` must have this bitmap's width.
    void CopyMirrored(const TBitmap& src);

private:
    void PutPixel(int x, int y, TColor colour);
    void FillSpan(int y, int x0, int x1, TColor colour); // x1 exclusive

    QImage m_image;
};

} // namespace platform
