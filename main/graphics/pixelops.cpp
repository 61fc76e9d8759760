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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// BlitKeyedRect's rule on one row of `w` pixels: each source pixel that is
// not `key` (its colour bytes as a word) is blended into the destination with
// weight `a`; the destination's fourth byte stays.
void BlendRow(const std::uint8_t* s, std::uint8_t* d, std::int64_t w, std::uint32_t key, std::uint32_t a)
{
    std::int64_t i = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i fourth = _mm_set1_epi32(int(0xFF000000u));
    const __m128i keys = _mm_set1_epi32(int(key));
    if (a == 255) {
        // (s * 255) >> 8 is s - 1 for s from 1 to 255 and 0 for 0: a
        // subtraction of 1 that stops at 0.
        const __m128i one = _mm_set1_epi32(0x00010101);
        for (; i + 4 <= w; i += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
            const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(sp, colour), keys);
            const __m128i keep = _mm_or_si128(keyed, fourth); // keyed pixels whole, the fourth byte of all
            const __m128i blended = _mm_subs_epu8(sp, one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4),
                _mm_or_si128(_mm_and_si128(keep, dp), _mm_andnot_si128(keep, blended)));
        }
    } else {
        // Each byte widened to 16 bits: s * a + d * (255 - a) is at most
        // 255 * 255, so it fits, and the shift brings it back to a byte.
        const __m128i zero = _mm_setzero_si128();
        const __m128i wa = _mm_set1_epi16(short(a)), wna = _mm_set1_epi16(short(255 - a));
        for (; i + 4 <= w; i += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sp, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(dp, zero), wna)),
                8);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sp, zero), wa),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(dp, zero), wna)),
                8);
            const __m128i blended = _mm_packus_epi16(lo, hi);
            const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(sp, colour), keys);
            const __m128i keep = _mm_or_si128(keyed, fourth);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4),
                _mm_or_si128(_mm_and_si128(keep, dp), _mm_andnot_si128(keep, blended)));
        }
    }
#endif
    // One pixel as one 32-bit word (blue in the low byte), blue and red
    // blended side by side in two 16-bit lanes: each lane's
    // s * a + d * (255 - a) is at most 255 * 255 and never carries into the
    // next.
    const std::uint32_t na = 255u - a;
    constexpr std::uint32_t BlueRed = 0x00FF00FFu, Green = 0x0000FF00u, Fourth = 0xFF000000u;
    for (s += i * 4, d += i * 4; i < w; ++i, s += 4, d += 4) {
        const std::uint32_t sp = Load(s);
        if ((sp & 0x00FFFFFFu) == key)
            continue;
        const std::uint32_t dp = Load(d);
        const std::uint32_t br = (((sp & BlueRed) * a + (dp & BlueRed) * na) >> 8) & BlueRed;
        const std::uint32_t g = (((sp & Green) * a + (dp & Green) * na) >> 8) & Green;
        Store(d, br | g | (dp & Fourth));
    }
}

} // namespace

QRect TPelmarForm::BlitKeyed(const TBitmap& Src, TBitmap& Dst, std::int32_t DstX, std::int32_t DstY,
    std::uint8_t Opacity, TColor Key)
{
    return BlitKeyedRect(Src, Dst, QRect(0, 0, Src.Width(), Src.Height()), DstX, DstY, Opacity, Key);
}

QRect TPelmarForm::BlitKeyedRect(const TBitmap& Src, TBitmap& Dst, QRect SrcRect, std::int32_t DstX, std::int32_t DstY,
    std::uint8_t Opacity, TColor Key)
{
    if (Opacity == 0)
        return {};
    TClip c(SrcRect, DstX, DstY);
    if (!c.CutSource(Src) || !c.CutDestination(Dst))
        return {};
    // This runs for every figure and bomb of every frame: of each row only the
    // columns between its first and last pixel that is not the key
    // (KeyedColumns), four pixels at a time in 16-byte registers where the
    // processor has them, the rest one 32-bit word at a time (BlendRow). The
    // same bytes come out as with one byte at a time.
    const std::vector<TColumns>& columns = KeyedColumns(Src, Key);
    const std::uint32_t key = TKey(Key).Word();
    const std::uint8_t* s = c.SourceRow(Src, 0);
    std::uint8_t* d = c.DestinationRow(Dst, 0);
    const std::ptrdiff_t sStride = Src.Image().bytesPerLine(), dStride = Dst.Image().bytesPerLine();
    std::int64_t left = c.W, right = -1, top = c.H, bottom = -1; // the box drawn, in the clipped rectangle
    for (std::int64_t j = 0; j < c.H; ++j, s += sStride, d += dStride) {
        const TColumns& row = columns[std::size_t(c.Top + j)];
        const std::int64_t first = std::max<std::int64_t>(row.First, c.Left) - c.Left;
        const std::int64_t last = std::min<std::int64_t>(row.Last, c.Left + c.W - 1) - c.Left;
        if (first > last)
            continue;
        BlendRow(s + first * 4, d + first * 4, last - first + 1, key, Opacity);
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, j);
        bottom = j;
    }
    if (right < left)
        return {};
    return QRect(int(c.DstX + left), int(c.DstY + top), int(right - left + 1), int(bottom - top + 1));
}

const std::vector<TPelmarForm::TColumns>& TPelmarForm::KeyedColumns(const TBitmap& Src, TColor Key)
{
    const qint64 picture = Src.Image().cacheKey();
    for (TKeyedColumns& known : m_keyedColumns)
        if (known.Picture == picture && known.Key == Key && known.Rows.size() == std::size_t(Src.Height()))
            return known.Rows;
    TKeyedColumns& made = m_keyedColumns[m_keyedColumnsNext];
    m_keyedColumnsNext = (m_keyedColumnsNext + 1) % m_keyedColumns.size();
    made.Picture = picture;
    made.Key = Key;
    made.Rows.assign(std::size_t(Src.Height()), TColumns{});
    const TKey key(Key);
    for (int y = 0; y < Src.Height(); ++y) {
        const std::uint8_t* row = Src.ScanLine(y);
        int first = 0, last = Src.Width() - 1;
        while (first <= last && key.Matches(row + first * 4))
            ++first;
        while (last > first && key.Matches(row + last * 4))
            --last;
        made.Rows[std::size_t(y)] = first <= last ? TColumns{first, last} : TColumns{};
    }
    return made.Rows;
}

QRect TPelmarForm::DrawBomb(TBitmap& Dst, std::int32_t X, std::int32_t Y, std::int32_t Frame)
{
    // Eight cells side by side; a negative frame gives a negative cell, whose
    // rectangle lies left of the picture and draws nothing.
    const TBitmap& strip = ConAnim->Picture;
    const std::int32_t cw = strip.Width() / 8;
    const std::int32_t n = Frame % 8;
    const std::int32_t h = strip.Height();
    return BlitKeyedRect(strip, Dst, QRect(n * cw, 0, cw, h), X - (cw >> 1), Y - (h >> 1), 190, clRed);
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
