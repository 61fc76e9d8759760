// Pictures built at start-up, and ResetScene. (Provisional: being written.)
#include "main/QuandelMain.h"

using namespace platform;

void TPelmarForm::BuildSplatBitmaps()
{
    for (int i = 1; i <= 4; ++i)
        SplatBitmaps[i] = std::make_unique<TBitmap>(168, 170);
}
void TPelmarForm::BuildGlowBitmap() { GlowBitmap = std::make_unique<TBitmap>(336, 340); }
void TPelmarForm::ConvertPictures()
{
    for (TImage* img : {Seat, ConHands, QuandelIm, ConAnim, SnelkImg})
        img->Picture.SetPixelFormat32();
}
void TPelmarForm::BuildHandsMirror() { HandsMirrorBitmap = std::make_unique<TBitmap>(ConHands->Picture.Image().mirrored(true, false)); }
void TPelmarForm::FillSeatRow()
{
    for (int x = 0; x < SeatRowBitmap->Width(); x += Seat->Picture.Width())
        SeatRowBitmap->Draw(x, 0, Seat->Picture);
}
void TPelmarForm::DrawBlueFade() {}
void TPelmarForm::BuildThrowerMirror() { ThrowerMirrorBitmap = std::make_unique<TBitmap>(SnelkImg->Picture.Image().mirrored(true, false)); }
void TPelmarForm::ResetScene()
{
    *TargetLeftBitmap = TBitmap(QuandelIm->Picture.Image().mirrored(true, false));
    *TargetRightBitmap = TBitmap(QuandelIm->Picture.Image());
    int y = 0;
    for (int k = 1; y < Display->height(); ++k) {
        GalleryBitmap->Draw((k % 2) ? -(Seat->Picture.Width() >> 1) : 0, y, *SeatRowBitmap);
        y += SeatRowBitmap->Height();
    }
}
