// Pixel operations on 32-bit bitmaps: keyed sprites with a uniform opacity,
// the falling bomb, and the four operations of the flour effect, which blend
// stamps carrying their own alpha onto the target's pictures and onto the
// gallery backdrop.
//
// Every pixel is four bytes: blue, green, red and a fourth byte (the alpha of
// a stamp, the mask of the gallery, unused elsewhere). A key colour ($00BBGGRR)
// matches a pixel when blue, green and red are equal; the fourth byte is never
// compared. A blend writes (s * a + d * (255 - a)) >> 8 into each colour byte:
// a shift, not a division by 255, so a blended byte is at most 254 and a
// blended pixel can never turn into the pure-red key.
#include "main/QuandelMain.h"

#include <algorithm>

using namespace platform;

namespace {

// A source rectangle cut to its source bitmap and its image cut to the
// destination, keeping the mapping source (Left + i, Top + j) to destination
// (DstX + i, DstY + j). 64-bit so that no placement, however far off, can
// overflow.
struct TClip {
    std::int64_t Left, Top, Right, Bottom, DstX, DstY, W, H;

    TClip(const QRect& r, std::int32_t dstX, std::int32_t dstY)
        : Left(r.left()), Top(r.top()), Right(std::int64_t(r.left()) + r.width()),
          Bottom(std::int64_t(r.top()) + r.height()), DstX(dstX), DstY(dstY), W(0), H(0)
    {
    }

    // Cuts the source rectangle to the source bitmap and moves the
    // destination point along; false when nothing is left.
    bool CutSource(const TBitmap& src)
    {
        if (Left < 0) {
            DstX -= Left;
            Left = 0;
        }
        if (Top < 0) {
            DstY -= Top;
            Top = 0;
        }
        Right = std::min<std::int64_t>(Right, src.Width());
        Bottom = std::min<std::int64_t>(Bottom, src.Height());
        if (DstX < 0) {
            Left -= DstX;
            DstX = 0;
        }
        if (DstY < 0) {
            Top -= DstY;
            DstY = 0;
        }
        W = Right - Left;
        H = Bottom - Top;
        return W >= 1 && H >= 1;
    }

    // Cuts what is left to the destination; false when nothing lands inside.
    bool CutDestination(const TBitmap& dst)
    {
        if (DstX + W > dst.Width())
            W = dst.Width() - DstX;
        if (DstY + H > dst.Height())
            H = dst.Height() - DstY;
        return W >= 1 && H >= 1;
    }

    const std::uint8_t* SourceRow(const TBitmap& src, std::int64_t j) const
    {
        return src.ScanLine(int(Top + j)) + Left * 4;
    }
    std::uint8_t* DestinationRow(TBitmap& dst, std::int64_t j) const { return dst.ScanLine(int(DstY + j)) + DstX * 4; }
};

// The key's bytes in memory order.
struct TKey {
    std::uint8_t B, G, R;
    explicit TKey(TColor k)
        : B(std::uint8_t(GetBValue(k))), G(std::uint8_t(GetGValue(k))), R(std::uint8_t(GetRValue(k)))
    {
    }
    // One test of all three bytes, one branch.
    bool Matches(const std::uint8_t* p) const { return ((p[0] ^ B) | (p[1] ^ G) | (p[2] ^ R)) == 0; }
    // The three bytes as the low 24 bits of a pixel word.
    std::uint32_t Word() const { return std::uint32_t(B) | (std::uint32_t(G) << 8) | (std::uint32_t(R) << 16); }
};

// A pixel's four bytes as one word, blue in the low byte (memory order on a
// little-endian machine), and back.
inline std::uint32_t Load(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void Store(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

inline std::uint8_t Blend(unsigned s, unsigned d, unsigned a) { return std::uint8_t((s * a + d * (255u - a)) >> 8); }

} // namespace

void TPelmarForm::BlitKeyed(const TBitmap& Src, TBitmap& Dst, std::int32_t DstX, std::int32_t DstY,
    std::uint8_t Opacity, TColor Key)
{
    BlitKeyedRect(Src, Dst, QRect(0, 0, Src.Width(), Src.Height()), DstX, DstY, Opacity, Key);
}

void TPelmarForm::BlitKeyedRect(const TBitmap& Src, TBitmap& Dst, QRect SrcRect, std::int32_t DstX, std::int32_t DstY,
    std::uint8_t Opacity, TColor Key)
{
    if (Opacity == 0)
        return;
    TClip c(SrcRect, DstX, DstY);
    if (!c.CutSource(Src) || !c.CutDestination(Dst))
        return;
    // This runs for every figure and bomb of every frame, so a pixel is taken
    // as one 32-bit word (blue in the low byte) and blue and red are blended
    // side by side in two 16-bit lanes: each lane's s * a + d * (255 - a) is
    // at most 255 * 255 and never carries into the next. The same bytes come
    // out as with one byte at a time.
    const std::uint32_t key = TKey(Key).Word();
    const std::uint32_t a = Opacity, na = 255u - a;
    constexpr std::uint32_t BlueRed = 0x00FF00FFu, Green = 0x0000FF00u, Fourth = 0xFF000000u;
    for (std::int64_t j = 0; j < c.H; ++j) {
        const std::uint8_t* s = c.SourceRow(Src, j);
        std::uint8_t* d = c.DestinationRow(Dst, j);
        if (a == 255) {
            // The figures: d * 0 drops out, so only the fourth byte is kept from d.
            for (std::int64_t i = 0; i < c.W; ++i, s += 4, d += 4) {
                const std::uint32_t sp = Load(s);
                if ((sp & 0x00FFFFFFu) == key)
                    continue;
                const std::uint32_t br = (((sp & BlueRed) * 255u) >> 8) & BlueRed;
                const std::uint32_t g = (((sp & Green) * 255u) >> 8) & Green;
                Store(d, br | g | (Load(d) & Fourth));
            }
            continue;
        }
        for (std::int64_t i = 0; i < c.W; ++i, s += 4, d += 4) {
            const std::uint32_t sp = Load(s);
            if ((sp & 0x00FFFFFFu) == key)
                continue;
            const std::uint32_t dp = Load(d);
            const std::uint32_t br = (((sp & BlueRed) * a + (dp & BlueRed) * na) >> 8) & BlueRed;
            const std::uint32_t g = (((sp & Green) * a + (dp & Green) * na) >> 8) & Green;
            Store(d, br | g | (dp & Fourth));
        }
    }
}

void TPelmarForm::DrawBomb(TBitmap& Dst, std::int32_t X, std::int32_t Y, std::int32_t Frame)
{
    // Eight cells side by side; a negative frame gives a negative cell, whose
    // rectangle lies left of the picture and draws nothing.
    const TBitmap& strip = ConAnim->Picture;
    const std::int32_t cw = strip.Width() / 8;
    const std::int32_t n = Frame % 8;
    const std::int32_t h = strip.Height();
    BlitKeyedRect(strip, Dst, QRect(n * cw, 0, cw, h), X - (cw >> 1), Y - (h >> 1), 190, clRed);
}

void TPelmarForm::BlendAlphaOntoOpaque(const TBitmap& Src, TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
    std::int32_t DstY, TColor Key)
{
    TClip c(SrcRect, DstX, DstY);
    if (!c.CutSource(Src) || !c.CutDestination(Dst))
        return;
    const TKey key(Key);
    for (std::int64_t j = 0; j < c.H; ++j) {
        const std::uint8_t* s = c.SourceRow(Src, j);
        std::uint8_t* d = c.DestinationRow(Dst, j);
        for (std::int64_t i = 0; i < c.W; ++i, s += 4, d += 4) {
            const unsigned a = s[3];
            if (a == 0 || key.Matches(d))
                continue;
            d[0] = Blend(s[0], d[0], a);
            d[1] = Blend(s[1], d[1], a);
            d[2] = Blend(s[2], d[2], a);
        }
    }
}

void TPelmarForm::MaskOpaque(const TBitmap& Src, TBitmap& Dst, QRect SrcRect, std::int32_t DstX, std::int32_t DstY,
    TColor Key)
{
    TClip c(SrcRect, DstX, DstY);
    if (!c.CutSource(Src))
        return;
    // A rectangle that survives the source cut resets the backdrop's mask,
    // even when it then lies wholly outside the destination.
    ResetMask(*GalleryBitmap);
    if (!c.CutDestination(Dst))
        return;
    const TKey key(Key);
    for (std::int64_t j = 0; j < c.H; ++j) {
        const std::uint8_t* s = c.SourceRow(Src, j);
        std::uint8_t* d = c.DestinationRow(Dst, j);
        for (std::int64_t i = 0; i < c.W; ++i, s += 4, d += 4) {
            if (!key.Matches(s))
                d[3] = 0;
        }
    }
}

void TPelmarForm::ResetMask(TBitmap& Bitmap)
{
    const int w = Bitmap.Width();
    for (int y = 0; y < Bitmap.Height(); ++y) {
        std::uint8_t* p = Bitmap.ScanLine(y) + 3;
        for (int x = 0; x < w; ++x, p += 4)
            *p = 255;
    }
}

void TPelmarForm::BlendAlphaMasked(const TBitmap& Src, TBitmap& Dst, QRect SrcRect, std::int32_t DstX,
    std::int32_t DstY, TColor Key)
{
    TClip c(SrcRect, DstX, DstY);
    if (!c.CutSource(Src) || !c.CutDestination(Dst))
        return;
    const TKey key(Key);
    for (std::int64_t j = 0; j < c.H; ++j) {
        const std::uint8_t* s = c.SourceRow(Src, j);
        std::uint8_t* d = c.DestinationRow(Dst, j);
        for (std::int64_t i = 0; i < c.W; ++i, s += 4, d += 4) {
            const unsigned a = s[3];
            if (a == 0 || d[3] == 0 || key.Matches(s))
                continue;
            d[0] = Blend(s[0], d[0], a);
            d[1] = Blend(s[1], d[1], a);
            d[2] = Blend(s[2], d[2], a);
        }
    }
}
