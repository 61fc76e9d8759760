// Frame composition. (Provisional: being written.)
#include "main/QuandelMain.h"

#include <QPainter>

using namespace platform;

void TPelmarForm::RenderFrame()
{
    Armed = Elapsed(GetTickCount(), LastThrowTick) > 500;
    FrameBitmap->Draw(0, 0, *GalleryBitmap);
    if (Playing)
        BombPass();
    ViewBitmap->Draw(0, 0, *FrameBitmap);
    FormPaint();
}

void TPelmarForm::FormPaint() { Pb->update(); }

void TPelmarForm::PaintView(QPainter& canvas)
{
    if (ViewBitmap)
        canvas.drawImage(0, 0, ViewBitmap->Image());
}
