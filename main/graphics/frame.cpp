// Frame composition. A frame is built back to front in FrameBitmap: the
// gallery band by band, the thrower after the third band, the target just
// before the seat row that hides its feet, then the bombs (while a game runs)
// or the "GAME OVER" caption (while none runs). The finished frame goes into
// ViewBitmap, which is all that a paint of the display ever shows.
#include "main/QuandelMain.h"

#include "widgets/fonts.h"

#include <QFont>
#include <QPainter>

using namespace platform;

namespace {

constexpr int FirstFigureBand = 3;          // no figure is drawn before the third band of seats
constexpr int TargetBandReach = 84;         // pixels: the target goes in once a band's bottom + 84 reaches his feet
constexpr int HandsRow = 154;               // display row of the top of the thrower's hands
constexpr int HandsOffsetStored = 47;       // pixels right of his left edge, with SnelkImg, facing left
constexpr int HandsOffsetMirrored = 50;     // the same with ThrowerMirrorBitmap, facing right
constexpr std::uint8_t FigureOpacity = 255; // the figures are drawn solid

// The "GAME OVER" caption of the idle frame: a blue face over a navy shadow.
constexpr int CaptionPixels = 105;     // character height: 79 points at 96 dots per inch
const QPoint CaptionFaceAt(70, 100);   // top-left corner of the text's box, display pixels
const QPoint CaptionShadowAt(74, 104); // 4 pixels right of and below the face
const QColor CaptionShadow(0, 0, 128); // navy $800000
const QColor CaptionFace(0, 0, 255);   // blue $FF0000

// Draws `text` with the top-left corner of its box at (x, y).
void TextOut(QPainter& canvas, int x, int y, const QString& text)
{
    canvas.drawText(QRect(x, y, 1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, text);
}

} // namespace

void TPelmarForm::RenderFrame()
{
    bool throwerPending = Playing;
    bool targetPending = Playing;

    Armed = Elapsed(GetTickCount(), LastThrowTick) > ArmDelayMs;

    const int displayWidth = Display->width();
    const int displayHeight = Display->height();
    const int bandHeight = SeatRowBitmap->Height();
    int y = 0;
    for (int k = 1; bandHeight > 0; ++k) {
        // The band, byte for byte: the gallery's fourth bytes (its mask) ride along.
        FrameBitmap->CopySameRect(QRect(0, y, displayWidth, bandHeight), *GalleryBitmap);
        y += bandHeight;

        if (k >= FirstFigureBand && throwerPending) {
            throwerPending = false;
            const std::int32_t tx = ThrowerX - (SnelkImg->Picture.Width() >> 1);
            if (ThrowerDir > 0) {
                BlitKeyed(*ThrowerMirrorBitmap, *FrameBitmap, tx, 0, FigureOpacity, clRed);
                if (Armed)
                    FrameBitmap->Draw(tx + HandsOffsetMirrored, HandsRow, *HandsMirrorBitmap);
            } else {
                BlitKeyed(SnelkImg->Picture, *FrameBitmap, tx, 0, FigureOpacity, clRed);
                if (Armed)
                    FrameBitmap->Draw(tx + HandsOffsetStored, HandsRow, ConHands->Picture);
            }
        }

        if (y + TargetBandReach >= TargetY && targetPending && k >= FirstFigureBand) {
            targetPending = false;
            const TBitmap& sprite = (TargetSpeed > 0) ? *TargetRightBitmap : *TargetLeftBitmap;
            BlitKeyed(sprite, *FrameBitmap, TargetX - (QuandelIm->Picture.Width() >> 1),
                TargetY - QuandelIm->Picture.Height(), FigureOpacity, clRed);
        }

        if (y >= displayHeight)
            break;
    }

    if (Playing) {
        BombPass();
    } else {
        QPainter canvas(&FrameBitmap->Image());
        canvas.setFont(DesignFont(QStringLiteral("Comic Sans MS"), CaptionPixels, true));
        canvas.setPen(CaptionFace);
        canvas.setBackgroundMode(Qt::TransparentMode);
        const QString caption = QStringLiteral("GAME OVER");
        canvas.setPen(CaptionShadow);
        TextOut(canvas, CaptionShadowAt.x(), CaptionShadowAt.y(), caption);
        canvas.setPen(CaptionFace);
        TextOut(canvas, CaptionFaceAt.x(), CaptionFaceAt.y(), caption);
    }

    // Opaque: what is shown carries no mask.
    ViewBitmap->DrawOpaque(0, 0, *FrameBitmap);
    FormPaint();
}

// Only asks for a repaint; the copy onto the screen happens when Pb paints.
void TPelmarForm::FormPaint() { Pb->update(); }

void TPelmarForm::PaintView(QPainter& canvas)
{
    if (ViewBitmap)
        canvas.drawImage(0, 0, ViewBitmap->Image());
}
