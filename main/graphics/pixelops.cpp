// Pixel operations on 32-bit bitmaps. (Provisional: being written.)
#include "main/QuandelMain.h"

using namespace platform;

void TPelmarForm::BlitKeyed(const TBitmap& Src, TBitmap& Dst, std::int32_t DstX, std::int32_t DstY,
    std::uint8_t Opacity, TColor Key)
{
    BlitKeyedRect(Src, Dst, QRect(0, 0, Src.Width(), Src.Height()), DstX, DstY, Opacity, Key);
}

void TPelmarForm::BlitKeyedRect(const TBitmap&, TBitmap&, QRect, std::int32_t, std::int32_t, std::uint8_t, TColor) {}
void TPelmarForm::DrawBomb(TBitmap&, std::int32_t, std::int32_t, std::int32_t) {}
void TPelmarForm::BlendAlphaOntoOpaque(const TBitmap&, TBitmap&, QRect, std::int32_t, std::int32_t, TColor) {}
void TPelmarForm::MaskOpaque(const TBitmap&, TBitmap&, QRect, std::int32_t, std::int32_t, TColor) {}
void TPelmarForm::ResetMask(TBitmap&) {}
void TPelmarForm::BlendAlphaMasked(const TBitmap&, TBitmap&, QRect, std::int32_t, std::int32_t, TColor) {}
