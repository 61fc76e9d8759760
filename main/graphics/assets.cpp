// Pictures built at start-up: the four splat stamps and the glow stamp of the
// flour effect, the stored pictures at 32 bits, the mirror images of the
// figures, the row of seats, the red gradient behind the display; and
// ResetScene, which gives the target fresh pictures and redraws the gallery.
//
// The splats are drawn from a generator of their own at seed 0, so they are
// the same at every start and take nothing from the game's generator.
// Everything random or drawn with floating point is made here, once; a game
// only copies, blits and stamps what is ready.
#include "main/QuandelMain.h"

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

constexpr int SplatRays = 577;           // j = 0 .. 576; the last points the way of the first
constexpr int RayStepsPerHalfTurn = 288; // theta = j * pi / 288
constexpr int GlowRings = 50;
constexpr int BlueFadeWidth = 10;
constexpr int BlueFadeHeight = 511;

// Turns a splat drawn in red (background), blue (rays) and green (specks)
// into the stamp: background keeps red with alpha 0; every other pixel gets
// red g, blue g / 2, green 0 and alpha g / 2, where g was its green.
void ColourSplat(TBitmap& splat)
{
    for (int y = 0; y < splat.Height(); ++y) {
        std::uint8_t* p = splat.ScanLine(y);
        for (int x = 0; x < splat.Width(); ++x, p += 4) {
            if (p[2] == 255) {
                p[3] = 0;
                continue;
            }
            const std::uint8_t g = p[1];
            p[3] = g >> 1;
            p[2] = g;
            p[0] = g >> 1;
            p[1] = 0;
        }
    }
}

} // namespace

void TPelmarForm::BuildSplatBitmaps(TRandom& random)
{
    const int qw = QuandelIm->Picture.Width(), qh = QuandelIm->Picture.Height();
    const int w = qw + (qw >> 3), h = qh + (qh >> 4);
    const int cx = w >> 1, cy = h >> 1;
    for (int i = 1; i <= 4; ++i) {
        auto splat = std::make_unique<TBitmap>(w, h);
        splat->FillRect(0, 0, w, h, clRed);

        // Rays from the centre, each with its own reach across and down.
        for (int j = 0; j < SplatRays; ++j) {
            const std::int32_t rx = random.Random(cx);
            const std::int32_t ry = random.Random(cy);
            const long double theta = static_cast<long double>(j) * std::numbers::pi_v<long double>
                / RayStepsPerHalfTurn;
            const auto ex = static_cast<int>(std::trunc(std::cos(theta) * rx));
            const auto ey = static_cast<int>(std::trunc(std::sin(theta) * ry));
            splat->Line(cx, cy, cx + ex, cy + ey, clBlue);
        }

        // Specks, likelier on a ray; each write is seen by the pixels after it.
        for (int y = 1; y <= h - 2; ++y) {
            std::uint8_t* above = splat->ScanLine(y - 1);
            std::uint8_t* row = splat->ScanLine(y);
            std::uint8_t* below = splat->ScanLine(y + 1);
            for (int x = 1; x <= w - 2; ++x) {
                std::uint8_t* p = row + x * 4;
                // 1 in 5 on a ray, else 1 in 80; the second number is drawn
                // only when the first chance fails.
                const bool speck = (random.Random(5) == 1 && p[0] == 255) || random.Random(80) == 1;
                if (!speck)
                    continue;
                const auto v = static_cast<std::uint8_t>(random.Random(128) + 127);
                std::uint8_t* left = p - 4;
                std::uint8_t* right = p + 4;
                std::uint8_t* up = above + x * 4;
                std::uint8_t* down = below + x * 4;
                p[1] = v;
                for (std::uint8_t* n : {left, right, up, down})
                    n[1] = v >> 2;
                for (std::uint8_t* n : {p, left, right, up, down})
                    n[2] = 0;
            }
        }

        ColourSplat(*splat);
        SplatBitmaps[std::size_t(i)] = std::move(splat);
    }
}

void TPelmarForm::BuildHitStamps()
{
    TRandom unseeded;
    BuildSplatBitmaps(unseeded);
    BuildGlowBitmap();
}

void TPelmarForm::BuildGlowBitmap()
{
    const int w = 2 * SplatBitmaps[1]->Width(), h = 2 * SplatBitmaps[1]->Height();
    GlowBitmap = std::make_unique<TBitmap>(w, h);
    GlowBitmap->FillRect(0, 0, w, h, clBlack);

    // Ever smaller, ever bluer ellipses; the first spans the whole stamp in black.
    for (int n = GlowRings; n >= 1; --n) {
        const TColor colour = TColor((GlowRings - n) * 255 / GlowRings) << 16;
        const int rx = (w >> 1) * n / GlowRings, ry = (h >> 1) * n / GlowRings;
        GlowBitmap->Ellipse((w >> 1) - rx, (h >> 1) - ry, (w >> 1) + rx, (h >> 1) + ry, colour, colour);
    }

    // Blue b becomes purple: red b, blue b / 2, alpha b / 4.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = GlowBitmap->ScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const std::uint8_t b = p[0];
            p[3] = b >> 2;
            p[2] = b;
            p[0] = b >> 1;
            p[1] = 0;
        }
    }
}

void TPelmarForm::ConvertPictures()
{
    for (TImage* img : {Seat, ConHands, QuandelIm, ConAnim, SnelkImg})
        img->Picture.SetPixelFormat32();
}

void TPelmarForm::BuildHandsMirror()
{
    const TBitmap& hands = ConHands->Picture;
    HandsMirrorBitmap = std::make_unique<TBitmap>(hands.Width(), hands.Height());
    HandsMirrorBitmap->CopyMirrored(hands);
}

void TPelmarForm::FillSeatRow()
{
    const TBitmap& seat = Seat->Picture;
    if (seat.Width() < 1)
        return;
    for (int x = 0; x < SeatRowBitmap->Width(); x += seat.Width())
        SeatRowBitmap->Draw(x, 0, seat);
}

void TPelmarForm::DrawBlueFade()
{
    // Black at the top, full red in the middle two rows, down to red 1.
    TBitmap& fade = BlueFade->Picture;
    fade.SetSize24(BlueFadeWidth, BlueFadeHeight);
    for (int v = 0; v <= 255; ++v) {
        const TColor pen = RGBColor(v, 0, 0);
        fade.Line(0, v, BlueFadeWidth, v, pen);
        fade.Line(0, BlueFadeHeight - v, BlueFadeWidth, BlueFadeHeight - v, pen); // v = 0: below the picture
    }
    BlueFade->PictureChanged();
}

void TPelmarForm::BuildThrowerMirror()
{
    const TBitmap& thrower = SnelkImg->Picture;
    ThrowerMirrorBitmap = std::make_unique<TBitmap>(thrower.Width(), thrower.Height());
    ThrowerMirrorBitmap->CopyMirrored(thrower);
}

void TPelmarForm::ResetScene()
{
    const TBitmap& target = QuandelIm->Picture;
    TargetLeftBitmap->CopyMirrored(target);
    TargetRightBitmap->CopySameRect(QRect(0, 0, target.Width(), target.Height()), target);

    // Six rows of seats; every other row half a seat to the left, so that the
    // seats of neighbouring rows are staggered.
    const int rowHeight = SeatRowBitmap->Height();
    if (rowHeight < 1)
        return;
    int y = 0;
    for (int k = 1; y < Display->height(); ++k) {
        const int x = (k % 2 == 1) ? -(Seat->Picture.Width() >> 1) : 0;
        GalleryBitmap->Draw(x, y, *SeatRowBitmap);
        y += rowHeight;
    }
}
