// Frame composition. A frame is built back to front in FrameBitmap: the
// gallery band by band, the thrower after the third band, the target just
// before the seat row that hides its feet, then the bombs (while a game runs)
// or the "GAME OVER" caption (while none runs). The finished frame then
// becomes ViewBitmap, which is all that a paint of the display ever shows,
// and the frame shown until then becomes FrameBitmap, to build the next one
// on: the two trade places, and no frame is copied whole.
//
// A frame is opaque: the gallery's fourth bytes (its mask) stay behind, the
// bands carry 0xFF there, and nothing drawn over them changes it. So the
// view is a picture any surface can show as it is.
//
// Most of a frame is the gallery as it was in the frame before, so a frame
// moves only what changed: from the gallery, the parts that the frame now in
// FrameBitmap (the one before last) drew over (figures, hands, sacks,
// caption); onto the screen, those that the last frame or this one drew. The
// bytes come out as if every band were copied whole. When the gallery, the
// frame or the view has been changed since by anything else (a fresh scene, a
// new bitmap), the whole of it is taken again: the bitmaps' cache keys, which
// change with any write, tell. A hit's flour, which the bomb pass stamps on
// the gallery, is taken again where it fell (m_galleryStamped).
#include "main/QuandelMain.h"

#include "widgets/fonts.h"

#include <QFont>
#include <QPainter>
#include <utility>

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
void TextOut(QPainter& painter, int x, int y, const QString& text)
{
    painter.drawText(QRect(x, y, 1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, text);
}

} // namespace

void TPelmarForm::RenderFrame()
{
    bool throwerPending = Playing;
    bool targetPending = Playing;

    Armed = Elapsed(GetTickCount(), LastThrowTick) > ArmDelayMs;

    const int displayWidth = Display->width();
    const int displayHeight = Display->height();
    const QRect display(0, 0, displayWidth, displayHeight);
    const int bandHeight = SeatRowBitmap->Height();

    // Where FrameBitmap may differ from the gallery: where the frame it holds
    // drew, or everywhere when it or the gallery has been changed since.
    const bool beforeLastStands = FrameBitmap->Image().cacheKey() == m_beforeLast.BitmapKey
        && GalleryBitmap->Image().cacheKey() == m_beforeLast.GalleryKey;
    const QRegion fromGallery = beforeLastStands ? m_beforeLast.Drawn : QRegion(display);
    QRegion drawn;                 // what this frame draws over the gallery
    QRegion restore = fromGallery; // and with what it has drawn so far
    const auto drew = [&drawn, &restore](const QRect& box) {
        drawn += box;
        restore += box;
    };

    int y = 0;
    for (int k = 1; bandHeight > 0; ++k) {
        // The band: the gallery's colours, opaque. It covers what the frame
        // before drew and what this one has drawn so far (the target's feet
        // behind the next row of seats).
        for (const QRect& part : restore.intersected(QRect(0, y, displayWidth, bandHeight)))
            FrameBitmap->CopySameRectOpaque(part, *GalleryBitmap);
        y += bandHeight;

        if (k >= FirstFigureBand && throwerPending) {
            throwerPending = false;
            const TBitmap& thrower = (ThrowerDir > 0) ? *ThrowerMirrorBitmap : SnelkImg->Picture;
            const std::int32_t tx = ThrowerX - (SnelkImg->Picture.Width() >> 1);
            drew(BlitKeyed(thrower, *FrameBitmap, tx, 0, FigureOpacity, clRed));
            if (Armed) {
                const TBitmap& hands = (ThrowerDir > 0) ? *HandsMirrorBitmap : ConHands->Picture;
                const std::int32_t hx = tx + ((ThrowerDir > 0) ? HandsOffsetMirrored : HandsOffsetStored);
                FrameBitmap->DrawOpaque(hx, HandsRow, hands);
                drew(QRect(hx, HandsRow, hands.Width(), hands.Height()));
            }
        }

        if (y + TargetBandReach >= TargetY && targetPending && k >= FirstFigureBand) {
            targetPending = false;
            const TBitmap& sprite = (TargetSpeed > 0) ? *TargetRightBitmap : *TargetLeftBitmap;
            drew(BlitKeyed(sprite, *FrameBitmap, TargetX - (QuandelIm->Picture.Width() >> 1),
                TargetY - QuandelIm->Picture.Height(), FigureOpacity, clRed));
        }

        if (y >= displayHeight)
            break;
    }
    // A hit in the bomb pass stamps the gallery after its bands were taken.
    const qint64 galleryOfBands = GalleryBitmap->Image().cacheKey();
    m_galleryStamped = QRegion();

    if (Playing) {
        drawn += BombPass();
    } else {
        QPainter painter(&FrameBitmap->Image());
        painter.setFont(DesignFont(QStringLiteral("Comic Sans MS"), CaptionPixels, true));
        painter.setPen(CaptionFace);
        painter.setBackgroundMode(Qt::TransparentMode);
        const QString caption = QStringLiteral("GAME OVER");
        painter.setPen(CaptionShadow);
        TextOut(painter, CaptionShadowAt.x(), CaptionShadowAt.y(), caption);
        painter.setPen(CaptionFace);
        TextOut(painter, CaptionFaceAt.x(), CaptionFaceAt.y(), caption);
        drawn = display; // the text's reach is the font's: all of it, in the rare idle frame
    }
    drawn &= display;

    // On screen is ViewBitmap. Where it and this frame are both the same
    // gallery, they differ only where either drew; else, or when the view
    // has been written since, all of it changes.
    const bool viewStands = ViewBitmap->Image().cacheKey() == m_shown.BitmapKey && m_shown.GalleryKey == galleryOfBands;
    const QRegion changed = viewStands ? m_shown.Drawn.united(drawn) : QRegion(display);
    std::swap(FrameBitmap, ViewBitmap);
    TComposed beforeLast = std::exchange(m_shown, TComposed{ViewBitmap->Image().cacheKey(), galleryOfBands, drawn});
    // Stamped by the hits of the bomb pass, the gallery now differs from
    // both frames, which were built on it as it was, under the stamps.
    const qint64 galleryNow = GalleryBitmap->Image().cacheKey();
    if (galleryNow != galleryOfBands) {
        const QRegion stamped = m_galleryStamped & display;
        m_shown.GalleryKey = galleryNow;
        m_shown.Drawn += stamped;
        if (beforeLast.GalleryKey == galleryOfBands) {
            beforeLast.GalleryKey = galleryNow;
            beforeLast.Drawn += stamped;
        }
    }
    m_beforeLast = std::move(beforeLast);
    RequestPaint(changed);
}

// Only asks for a repaint; the copy onto the screen happens when Pb paints.
void TPelmarForm::FormPaint() { Pb->update(); }

void TPelmarForm::RequestPaint(const QRegion& changed) { Pb->update(changed); }

void TPelmarForm::PaintView(QPainter& canvas, const QRegion& area)
{
    if (!ViewBitmap)
        return;
    // A rectangle at a time: clipped to one rectangle, a picture in the
    // surface's own format is copied row by row as it is.
    for (const QRect& part : area) {
        canvas.setClipRect(part);
        canvas.drawImage(part.topLeft(), ViewBitmap->Image(), part);
    }
}
