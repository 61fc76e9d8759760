// The header's pictures (menu and play buttons, the grey ramp), the two
// arrow cursors, and a preview of the scene as the game composes it.
#include "art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace art {
namespace {

// Each function outside the unnamed namespaces returns a new image, and no state outlives a call.
// A header button is built by ButtonHalf from ButtonFace and Lettering, once per state, and Stack
// puts the two halves one above the other. Cursor works out its pixels by arithmetic instead of
// painting them, which keeps its edges hard. ScenePreview lays seats into rows and rows into a
// gallery, then copies the gallery band by band, keying the figures in between so that later bands
// cover their lower parts.
const QColor kYellow(255, 255, 0);

// One half of a header button: a purple face with a two-pixel bevel, raised
// or pressed in; a pressed face is darker and its content sits one pixel
// lower and to the right.
void ButtonFace(QPainter& p, int w, int h, bool sunken)
{
    QLinearGradient face(0, 0, 0, h);
    face.setColorAt(0.0, sunken ? QColor(104, 22, 140) : QColor(160, 52, 204));
    face.setColorAt(0.5, sunken ? QColor(86, 14, 118) : QColor(126, 30, 168));
    face.setColorAt(1.0, sunken ? QColor(72, 8, 100) : QColor(96, 18, 132));
    p.fillRect(0, 0, w, h, face);

    const QColor outerLight(226, 170, 246), innerLight(188, 110, 226);
    const QColor outerDark(34, 0, 50), innerDark(70, 8, 98);
    // Raised, the top and left edges are light and the others dark; sunken swaps the pairs.
    const QColor tl0 = sunken ? outerDark : outerLight, tl1 = sunken ? innerDark : innerLight;
    const QColor br0 = sunken ? outerLight : outerDark, br1 = sunken ? innerLight : innerDark;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(tl0);
    // Ends one pixel short, because the corner belongs to the opposite edge's colour.
    p.drawLine(0, 0, w - 2, 0);
    p.drawLine(0, 0, 0, h - 2);
    p.setPen(tl1);
    p.drawLine(1, 1, w - 3, 1);
    p.drawLine(1, 1, 1, h - 3);
    p.setPen(br0);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.setPen(br1);
    p.drawLine(1, h - 2, w - 2, h - 2);
    p.drawLine(w - 2, 1, w - 2, h - 2);
}

// Draws the text twice, the dark copy first so that the yellow one lies over its own shadow.
// Switches antialiasing back on after ButtonFace and leaves it on.
void Lettering(QPainter& p, const QRectF& box, const QString& text, int pixelSize)
{
    QFont font(QStringLiteral("Comic Neue"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(QColor(40, 0, 58));
    p.drawText(box.translated(1.5, 1.5), Qt::AlignCenter, text);
    p.setPen(kYellow);
    p.drawText(box, Qt::AlignCenter, text);
}

QImage ButtonHalf(int w, int h, const QString& text, bool sunken, bool triangle)
{
    // The new image holds undefined pixels until ButtonFace fills all of it, so that call comes
    // first.
    QImage im(w, h, QImage::Format_RGB32);
    QPainter p(&im);
    ButtonFace(p, w, h, sunken);
    const qreal d = sunken ? 1 : 0;
    if (triangle) {
        // The text box ends at x = 61, just left of the triangle at 65. These positions are fixed
        // and suit the 83 by 36 half that MenuButton asks for.
        Lettering(p, QRectF(3 + d, 1 + d, 58, h - 4), text, 20);
        QPainterPath tri;
        tri.moveTo(65 + d, 11 + d);
        tri.lineTo(76 + d, 18 + d);
        tri.lineTo(65 + d, 25 + d);
        tri.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(40, 0, 58), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(tri);
    } else {
        Lettering(p, QRectF(2 + d, 1 + d, w - 4, h - 4), text, 20);
    }
    p.end();
    return im;
}

// The halves must be equally wide: the width comes from the upper one, and a narrower lower half
// would leave pixels undefined.
QImage Stack(const QImage& upper, const QImage& lower)
{
    QImage im(upper.width(), upper.height() + lower.height(), QImage::Format_RGB32);
    QPainter p(&im);
    p.drawImage(0, 0, upper);
    p.drawImage(0, upper.height(), lower);
    p.end();
    return Opaque(im);
}

} // namespace

QImage MenuButton()
{
    return Stack(ButtonHalf(83, 36, QStringLiteral("Menu"), false, true),
        ButtonHalf(83, 36, QStringLiteral("Menu"), true, true));
}

QImage PlayButton()
{
    // Both halves are raised; here the caption tells the states apart, not the bevel.
    return Stack(ButtonHalf(65, 36, QStringLiteral("Play!"), false, false),
        ButtonHalf(65, 36, QStringLiteral("Stop"), false, false));
}

QImage HeaderRamp()
{
    QImage im(10, 40, QImage::Format_RGB888);
    for (int y = 0; y < 40; ++y) {
        // Dividing by 39, the last row's index, makes the ramp hit both ends exactly: row 0 gives
        // 208, row 13 gives 139, row 39 gives 0.
        const int v = static_cast<int>(std::lround(208.0 * (39 - y) / 39.0));
        for (int x = 0; x < 10; ++x)
            im.setPixel(x, y, qRgb(v, v, v));
    }
    return im;
}

QImage Cursor(bool pointsLeft, int size)
{
    // A chunky arrow centred on the hot spot (16, 16 at 32 x 32): black,
    // ringed in white, transparent elsewhere; no pixel in between. The larger
    // sizes are the same arrow drawn for a screen of that scale (48 for 1.5,
    // 64 for 2), with a ring as thick as one pixel of the 32 x 32 one,
    // rounded.
    const double s = size / 32.0;
    const int ring = std::max(1, static_cast<int>(std::lround(s)));
    // The whole shape is worked out first, since the ring test below looks at neighbours on all
    // sides.
    std::vector<bool> arrow(size_t(size) * size);
    const auto at = [size](int x, int y) { return size_t(y) * size + x; };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pointing left: tip at x = 3, head to x = 14, shaft to x = 28.
            const double u = x / s, dv = std::abs(y / s - 16);
            // At size 32 the head is one pixel high at x = 3 and spans rows 5 to 27 at x = 14.
            const bool head = u >= 3 && u <= 14 && dv <= (u - 3);
            const bool shaft = u > 14 && u <= 28 && dv <= 4;
            arrow[at(x, y)] = head || shaft;
        }
    QImage im(size, size, QImage::Format_ARGB32);
    im.fill(Qt::transparent);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pointing right reads the same mask backwards: at size 32, x = 28 reads column 3, the
            // tip.
            const int sx = pointsLeft ? x : size - 1 - x;
            bool edge = false;
            for (int j = -ring; j <= ring; ++j)
                for (int i = -ring; i <= ring; ++i) {
                    const int ax = sx + i, ay = y + j;
                    if (ax >= 0 && ax < size && ay >= 0 && ay < size && arrow[at(ax, ay)])
                        edge = true;
                }
            // The arrow is tested first, because its own pixels also count as edge.
            if (arrow[at(sx, y)])
                im.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (edge)
                im.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return im;
}

// ---- preview ----------------------------------------------------------------

namespace {

// The game's keyed blend: (s * a + d * (255 - a)) >> 8 over non-key pixels.
void BlitKeyed(const QImage& src, QImage& dst, int dx, int dy, int opacity, QRect rect = {})
{
    // A null rect, the default, means the whole source.
    if (rect.isNull())
        rect = src.rect();
    for (int j = 0; j < rect.height(); ++j)
        for (int i = 0; i < rect.width(); ++i) {
            const int x = dx + i, y = dy + j;
            if (x < 0 || y < 0 || x >= dst.width() || y >= dst.height())
                continue;
            const QRgb s = src.pixel(rect.left() + i, rect.top() + j);
            // Pure red is the key; the mask ignores alpha.
            if ((s & 0xFFFFFF) == 0xFF0000)
                continue;
            const QRgb d = dst.pixel(x, y);
            // The weights add up to 255 but the shift divides by 256, so even at opacity 255 a
            // channel of 200 comes out as 199.
            auto mix = [&](int sc, int dc) { return (sc * opacity + dc * (255 - opacity)) >> 8; };
            dst.setPixel(x, y, qRgb(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d))));
        }
}

} // namespace

QImage ScenePreview()
{
    const QImage seat = Seat(), target = Quandel(), thrower = Snelk(), hands = ConHands(), bomb = ConAnim();
    const QImage targetLeft = target.mirrored(true, false), throwerRight = thrower.mirrored(true, false),
                 handsRight = hands.mirrored(true, false);
    // Wider than the gallery by one seat, so a row shifted 30 to the left still reaches the right
    // edge.
    QImage row(840, 86, QImage::Format_RGB32);
    {
        QPainter p(&row);
        for (int x = 0; x < 840; x += 60)
            p.drawImage(x, 0, seat);
    }
    QImage gallery(780, 516, QImage::Format_RGB32);
    {
        QPainter p(&gallery);
        for (int k = 1, y = 0; y < 516; ++k, y += 86)
            p.drawImage((k % 2) ? -30 : 0, y, row);
    }
    struct Target {
        int x, y;
        bool right;
    };
    const Target targets[] = {{200, 364 + 14, true}, {560, 450 - 12, false}, {720, 536, false}};
    QImage frame(780, 516, QImage::Format_RGB32);
    QPainter p(&frame);
    bool throwerDone = false;
    bool targetDone[3] = {};
    // From here y is the lower edge of the band just copied, once 86 has been added.
    for (int k = 1, y = 0; y < 516; ++k) {
        p.drawImage(QPoint(0, y), gallery, QRect(0, y, 780, 86));
        y += 86;
        if (k >= 3 && !throwerDone) {
            throwerDone = true;
            // BlitKeyed writes to the frame directly and an image takes one painter at a time, so
            // p is closed here and begun again afterwards.
            p.end();
            BlitKeyed(thrower, frame, 330 - 75, 0, 255);
            {
                QPainter q(&frame);
                q.drawImage(330 - 75 + 47, 154, hands);
            }
            BlitKeyed(throwerRight, frame, 560 - 75, 0, 255);
            {
                QPainter q(&frame);
                q.drawImage(560 - 75 + 50, 154, handsRight);
            }
            BlitKeyed(thrower, frame, 80 - 75, 0, 255); // unarmed
            p.begin(&frame);
        }
        // A target goes in after the first band whose lower edge plus 84 reaches its y: 378 waits
        // for band 4 (344 + 84 = 428), 438 for band 5 and 536 for band 6.
        for (int t = 0; t < 3; ++t)
            if (!targetDone[t] && k >= 3 && y + 84 >= targets[t].y) {
                targetDone[t] = true;
                p.end();
                BlitKeyed(targets[t].right ? target : targetLeft, frame, targets[t].x - 75, targets[t].y - 160, 255);
                p.begin(&frame);
            }
    }
    p.end();
    // Drawn last, in front of all rows. Frame f is cut from x = f * 52 and centred near its point:
    // f = 5 lands at 184, 349.
    for (int f = 0; f < 8; ++f)
        BlitKeyed(bomb, frame, 200 - 26 + (f % 4) * 10, 160 + f * 40 - 11, 190, QRect(f * 52, 0, 52, 23));
    return frame;
}

} // namespace art
