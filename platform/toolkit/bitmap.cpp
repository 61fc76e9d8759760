#include "platform/toolkit/bitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// `src` in the format of `like`, without a copy when it already is.
QImage InFormatOf(const QImage& src, const QImage& like)
{
    if (src.format() == like.format())
        return src;
    return src.convertToFormat(like.format());
}

// Copies `pixels` 32-bit pixels with 0xFF as each one's fourth byte, in one
// pass: each pixel is read, its fourth byte set, and written, four pixels a
// step where the processor has 16-byte registers.
void CopyOpaque(std::uint8_t* to, const std::uint8_t* from, int pixels)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= pixels; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), _mm_or_si128(four, opaque));
    }
#endif
    for (; i < pixels; ++i) {
        std::uint32_t px;
        std::memcpy(&px, from + i * 4, 4);
        px |= 0xFF000000u;
        std::memcpy(to + i * 4, &px, 4);
    }
}

// Whole number square root, rounded down.
std::int64_t ISqrt(std::int64_t v)
{
    if (v <= 0)
        return 0;
    auto r = std::int64_t(std::sqrt(double(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// Where a picture of size `from` drawn with its top-left corner at (x, y)
// meets a picture of size `to`: the first pixel read (sx, sy), the first
// written (dx, dy), and the width and height in common (none when either
// is not above zero).
struct Overlap {
    int sx, sy, dx, dy, w, h;
};
Overlap OverlapAt(int x, int y, QSize from, QSize to)
{
    Overlap o{std::max(0, -x), std::max(0, -y), std::max(0, x), std::max(0, y), 0, 0};
    o.w = std::min(from.width() - o.sx, to.width() - o.dx);
    o.h = std::min(from.height() - o.sy, to.height() - o.dy);
    return o;
}

} // namespace

TBitmap::TBitmap(int width, int height) { SetSize32(width, height); }

TBitmap::TBitmap(const QImage& picture) : m_image(picture.copy()) {}

void TBitmap::SetSize32(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB32);
    if (!m_image.isNull())
        m_image.fill(0u);
}

std::vector<TBitmap> TBitmap::SideBySide32(int count, int width, int height)
{
    std::vector<TBitmap> bitmaps(std::size_t(std::max(0, count)));
    const std::size_t rowBytes = std::size_t(std::max(0, width)) * 4;
    const std::size_t bytes = rowBytes * std::size_t(std::max(0, height));
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    constexpr std::size_t Large = std::size_t(2) << 20;
    const std::size_t length = (bytes * bitmaps.size() + page - 1) / page * page;
    // Room to start the block on a large page's edge; what lies before and
    // after it goes back at once.
    void* raw = length > 0 && width <= 0x7FFF && height <= 0x7FFF
        ? mmap(nullptr, length + Large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
        : MAP_FAILED;
    if (raw == MAP_FAILED) {
        for (TBitmap& b : bitmaps)
            b.SetSize32(width, height);
        return bitmaps;
    }
    auto* start = static_cast<std::uint8_t*>(raw);
    auto* base = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + Large - 1) & ~(Large - 1));
    if (base > start)
        munmap(start, std::size_t(base - start));
    munmap(base + length, Large - std::size_t(base - start));
    madvise(base, length, MADV_HUGEPAGE); // a hint: no large pages, no harm

    // The block goes when the last bitmap made in it (or a copy of one that
    // was never written) goes.
    struct Block {
        void* base;
        std::size_t length;
        std::atomic<int> users;
    };
    auto* block = new Block{base, length, int(bitmaps.size())};
    const QImageCleanupFunction release = [](void* info) {
        auto* b = static_cast<Block*>(info);
        if (b->users.fetch_sub(1) == 1) {
            munmap(b->base, b->length);
            delete b;
        }
    };
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        bitmaps[i].m_image = QImage(base + i * bytes, width, height, qsizetype(rowBytes), QImage::Format_RGB32, release,
            block);
        bitmaps[i].m_image.fill(0u);
    }
    return bitmaps;
}

void TBitmap::SetSize24(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_BGR888);
    if (!m_image.isNull())
        std::memset(m_image.bits(), 0, std::size_t(m_image.sizeInBytes()));
}

void TBitmap::SetPixelFormat32()
{
    if (!m_image.isNull() && m_image.format() != QImage::Format_RGB32)
        m_image = m_image.convertToFormat(QImage::Format_RGB32);
}

TColor TBitmap::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0;
    const std::uint8_t* p = ScanLine(y) + x * BytesPerPixel();
    return RGBColor(p[2], p[1], p[0]);
}

std::uint8_t TBitmap::FourthByte(int x, int y) const
{
    if (!Is32() || x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0;
    return ScanLine(y)[x * 4 + 3];
}

void TBitmap::PutPixel(int x, int y, TColor colour)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return;
    const int bpp = BytesPerPixel();
    std::uint8_t* p = ScanLine(y) + x * bpp;
    p[0] = std::uint8_t(GetBValue(colour));
    p[1] = std::uint8_t(GetGValue(colour));
    p[2] = std::uint8_t(GetRValue(colour));
    if (bpp == 4)
        p[3] = 0xFF;
}

void TBitmap::FillSpan(int y, int x0, int x1, TColor colour)
{
    if (y < 0 || y >= Height())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, Width());
    const int bpp = BytesPerPixel();
    const auto b = std::uint8_t(GetBValue(colour)), g = std::uint8_t(GetGValue(colour)),
               r = std::uint8_t(GetRValue(colour));
    std::uint8_t* p = ScanLine(y) + x0 * bpp;
    for (int x = x0; x < x1; ++x, p += bpp) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
        if (bpp == 4)
            p[3] = 0xFF;
    }
}

void TBitmap::FillRect(int left, int top, int right, int bottom, TColor brush)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width());
    bottom = std::min(bottom, Height());
    if (right <= left || bottom <= top)
        return;
    for (int y = top; y < bottom; ++y)
        FillSpan(y, left, right, brush);
}

void TBitmap::Line(int x0, int y0, int x1, int y1, TColor pen)
{
    // Bresenham: one pixel per step along the longer axis, stopping before
    // the end point.
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        PutPixel(x, y, pen);
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void TBitmap::Ellipse(int left, int top, int right, int bottom, TColor brush, TColor pen)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const std::int64_t w = right - left, h = bottom - top;
    if (w < 1 || h < 1)
        return;

    // With doubled coordinates the pixel centre (x + 1/2, y + 1/2) lies at
    // px = 2x + 1 - (left + right), py = 2y + 1 - (top + bottom) from the
    // ellipse's centre, and it is inside when px^2 h^2 + py^2 w^2 <= w^2 h^2.
    // Each row is one span [first, last]; first > last for an empty row.
    const int rows = int(h);
    std::vector<int> first(static_cast<std::size_t>(rows)), last(static_cast<std::size_t>(rows));
    const std::int64_t w2 = w * w, h2 = h * h;
    for (int j = 0; j < rows; ++j) {
        const std::int64_t py = 2 * std::int64_t(top + j) + 1 - (std::int64_t(top) + bottom);
        const std::int64_t rest = w2 * h2 - py * py * w2;
        if (rest < 0) {
            first[std::size_t(j)] = 1;
            last[std::size_t(j)] = 0;
            continue;
        }
        const std::int64_t m = ISqrt(rest / h2); // largest |px| inside
        const std::int64_t sum = std::int64_t(left) + right - 1;
        // 2x = sum + px with px of the parity of sum + 0; the smallest x with
        // 2x - sum >= -m, and the largest with 2x - sum <= m.
        const std::int64_t lo = sum - m, hi = sum + m;
        first[std::size_t(j)] = int(lo >= 0 ? (lo + 1) / 2 : -((-lo) / 2));
        last[std::size_t(j)] = int(hi >= 0 ? hi / 2 : -((-hi + 1) / 2));
    }

    const auto inside = [&](int j, int x) {
        return j >= 0 && j < rows && x >= first[std::size_t(j)] && x <= last[std::size_t(j)];
    };
    for (int j = 0; j < rows; ++j) {
        const int y = top + j;
        const int a = first[std::size_t(j)], b = last[std::size_t(j)];
        if (a > b)
            continue;
        if (brush == pen) {
            FillSpan(y, a, b + 1, brush);
            continue;
        }
        for (int x = a; x <= b; ++x) {
            const bool edge = x == a || x == b || !inside(j - 1, x) || !inside(j + 1, x);
            PutPixel(x, y, edge ? pen : brush);
        }
    }
}

void TBitmap::Draw(int x, int y, const TBitmap& src)
{
    if (Empty() || src.Empty())
        return;
    const QImage s = InFormatOf(src.m_image, m_image);
    const int bpp = BytesPerPixel();
    const Overlap o = OverlapAt(x, y, s.size(), m_image.size());
    if (o.w <= 0 || o.h <= 0)
        return;
    for (int j = 0; j < o.h; ++j)
        std::memcpy(ScanLine(o.dy + j) + o.dx * bpp, s.constScanLine(o.sy + j) + o.sx * bpp,
            std::size_t(o.w) * std::size_t(bpp));
}

void TBitmap::DrawOpaque(int x, int y, const TBitmap& src)
{
    if (!Is32()) {
        Draw(x, y, src);
        return;
    }
    if (src.Empty())
        return;
    const QImage s = InFormatOf(src.m_image, m_image);
    const Overlap o = OverlapAt(x, y, s.size(), m_image.size());
    if (o.w <= 0 || o.h <= 0)
        return;
    for (int j = 0; j < o.h; ++j)
        CopyOpaque(ScanLine(o.dy + j) + o.dx * 4, s.constScanLine(o.sy + j) + o.sx * 4, o.w);
}

void TBitmap::CopySameRectOpaque(const QRect& rect, const TBitmap& src)
{
    if (!Is32()) {
        CopySameRect(rect, src);
        return;
    }
    if (Empty() || src.Empty())
        return;
    const QImage s = InFormatOf(src.m_image, m_image);
    const QRect r = rect.intersected(QRect(0, 0, Width(), Height())).intersected(QRect(0, 0, s.width(), s.height()));
    if (r.isEmpty())
        return;
    // The rows one stride apart, found once.
    std::uint8_t* to = ScanLine(r.top()) + r.left() * 4;
    const std::uint8_t* from = s.constScanLine(r.top()) + r.left() * 4;
    for (int y = r.top(); y <= r.bottom(); ++y, to += m_image.bytesPerLine(), from += s.bytesPerLine())
        CopyOpaque(to, from, r.width());
}

void TBitmap::CopySameRect(const QRect& rect, const TBitmap& src)
{
    if (Empty() || src.Empty())
        return;
    const QImage s = InFormatOf(src.m_image, m_image);
    const int bpp = BytesPerPixel();
    const QRect r = rect.intersected(QRect(0, 0, Width(), Height())).intersected(QRect(0, 0, s.width(), s.height()));
    if (r.isEmpty())
        return;
    std::uint8_t* to = ScanLine(r.top()) + r.left() * bpp;
    const std::uint8_t* from = s.constScanLine(r.top()) + r.left() * bpp;
    for (int y = r.top(); y <= r.bottom(); ++y, to += m_image.bytesPerLine(), from += s.bytesPerLine())
        std::memcpy(to, from, std::size_t(r.width()) * std::size_t(bpp));
}

void TBitmap::CopyMirrored(const TBitmap& src)
{
    if (Empty() || src.Empty())
        return;
    const QImage s = InFormatOf(src.m_image, m_image);
    const int bpp = BytesPerPixel();
    const int w = std::min(Width(), s.width());
    const int h = std::min(Height(), s.height());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = s.constScanLine(y) + (s.width() - 1) * bpp;
        std::uint8_t* to = ScanLine(y);
        for (int x = 0; x < w; ++x, from -= bpp, to += bpp)
            std::memcpy(to, from, std::size_t(bpp));
    }
}

} // namespace platform
