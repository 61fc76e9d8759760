// What a hit does: the splat sounds, the points, the hit count, and the
// purple flour on both pictures of the target and on the seats around him.
#include "main/QuandelMain.h"

#include <algorithm>
#include <cstdlib>

using namespace platform;

namespace {

QRect Whole(const TBitmap& b) { return QRect(0, 0, b.Width(), b.Height()); }

// Points rise one step for every 4 pixels of distance, across and down
// alike: ((dx / 4 + 1) x (dy / 4 + 1)) / 2 + 1, from 1 to 200.
constexpr int PointStepShift = 2; // 4 pixels a step

} // namespace

// (x, y): where the bomb landed, in the coordinates of the target picture shown.
void TPelmarForm::ResolveHit(std::int32_t x, std::int32_t y)
{
    // The splat is the hit's first draw from the generator.
    const int k = Random(4) + 1;

    // The splat, then the jeer on two channels in turn, so one hit's jeer
    // plays on through the next.
    PlaySound(SoundSplat, ChannelSplat);
    if (HitAlternate)
        PlaySound(SoundJeerEven, ChannelFanfare);
    else
        PlaySound(SoundJeerOdd, ChannelTune);
    HitAlternate = !HitAlternate;

    if (!GlowBitmap)
        BuildHitStamps(); // a hit before FinishStartup
    const TBitmap& glow = *GlowBitmap;
    const TBitmap& splat = *SplatBitmaps[std::size_t(k)];
    const std::int32_t glowW = glow.Width(), glowH = glow.Height();
    const std::int32_t splatW = splat.Width(), splatH = splat.Height();
    const std::int32_t w = QuandelIm->Picture.Width(), h = QuandelIm->Picture.Height();

    // Glow on the figure, centred on the hit; never on its red background.
    BlendAlphaOntoOpaque(glow, *TargetLeftBitmap, Whole(glow), x - (glowW >> 1), y - (glowH >> 1), clRed);
    BlendAlphaOntoOpaque(glow, *TargetRightBitmap, Whole(glow), x - (glowW >> 1), y - (glowH >> 1), clRed);

    // Points: more the further the hit lies from (75, 75) both across and down
    // (down is measured from half the picture's width, not its height).
    std::int32_t dx = std::abs((w >> 1) - x);
    std::int32_t dy = std::abs((w >> 1) - y);
    dx = std::min(dx, w >> 1);
    dy = std::min(dy, h >> 1);
    const std::int32_t points = ((((dx >> PointStepShift) + 1) * ((dy >> PointStepShift) + 1)) >> 1) + 1;
    ScoreValue = ScoreValue + points;
    HitCount = HitCount + 1;
    UpdateHeader();

    // The splat on the figure, centred on the hit. Both pictures get the marks
    // at the same x, so a turn shows them unmirrored.
    BlendAlphaOntoOpaque(splat, *TargetLeftBitmap, Whole(splat), x - (splatW >> 1), y - (splatH >> 1), clRed);
    BlendAlphaOntoOpaque(splat, *TargetRightBitmap, Whole(splat), x - (splatW >> 1), y - (splatH >> 1), clRed);

    // On the seats: one glow everywhere, centred on the figure's box; then,
    // with the figure's silhouette masked off, the splat and a second glow
    // only around him.
    const std::int32_t left = TargetX - (w >> 1), top = TargetY - h;
    const std::int32_t glowX = TargetX - (glowW >> 1), glowY = TargetY - (h >> 1) - (glowH >> 1);
    ResetMask(*GalleryBitmap);
    BlendAlphaMasked(glow, *GalleryBitmap, Whole(glow), glowX, glowY, clBlack);
    const TBitmap& shown = (TargetSpeed > 0) ? *TargetRightBitmap : *TargetLeftBitmap;
    MaskOpaque(shown, *GalleryBitmap, QRect(0, 0, w, h), left, top, clRed);
    const QPoint splatAt(left + x - (splatW >> 1), top + y - (splatH >> 1));
    BlendAlphaMasked(splat, *GalleryBitmap, Whole(splat), splatAt.x(), splatAt.y(), clRed);
    BlendAlphaMasked(glow, *GalleryBitmap, Whole(glow), glowX, glowY, clBlack);
    // The gallery's colours changed only under the two stamps (the mask is
    // never shown): the frames built on it before take just these again.
    m_galleryStamped += QRect(glowX, glowY, glowW, glowH).united(QRect(splatAt, QSize(splatW, splatH)));
}
