// The scene's pictures: the bench, the target, the thrower, his hands with a
// bomb, and the tumbling bomb. All drawn with QPainter on transparency and
// then put on the pure-red key (keying.cpp).
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QtMath>
#include <initializer_list>

namespace art {
namespace {

const QColor kInk(40, 24, 32);

QImage Canvas(int w, int h)
{
    QImage im(w, h, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    return im;
}

void Begin(QPainter& p) { p.setRenderHint(QPainter::Antialiasing, true); }

void Shape(QPainter& p, const QPainterPath& path, const QBrush& fill, qreal line = 1.4, const QColor& ink = kInk)
{
    if (line > 0)
        p.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

void Stroke(QPainter& p, const QPainterPath& path, const QColor& c, qreal w)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QPainterPath Ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

// A limb: a round-capped tube of `width` along the points.
QPainterPath Tube(std::initializer_list<QPointF> pts, qreal width)
{
    QPainterPath line;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            line.moveTo(pt);
        else
            line.lineTo(pt);
        first = false;
    }
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line).simplified();
}

QPainterPath Poly(std::initializer_list<QPointF> pts)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

QPainterPath Arc(QPointF a, QPointF c, QPointF b)
{
    QPainterPath path(a);
    path.quadTo(c, b);
    return path;
}

QBrush Radial(QPointF centre, qreal radius, const QColor& inner, const QColor& outer)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    return QBrush(g);
}

QBrush Linear(QPointF a, QPointF b, const QColor& c0, const QColor& c1)
{
    QLinearGradient g(a, b);
    g.setColorAt(0, c0);
    g.setColorAt(1, c1);
    return QBrush(g);
}

void Dot(QPainter& p, qreal x, qreal y, qreal r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), r, r);
}

// An eye: white, pupil looking along (lx, ly), a glint and an upper lid line.
void Eye(QPainter& p, qreal cx, qreal cy, qreal rx, qreal ry, qreal lx, qreal ly, qreal pupil)
{
    Shape(p, Ellipse(cx, cy, rx, ry), QColor(252, 252, 248), 1.1);
    Dot(p, cx + lx * rx * 0.45, cy + ly * ry * 0.35, pupil, QColor(24, 20, 30));
    Dot(p, cx + lx * rx * 0.45 + pupil * 0.35, cy + ly * ry * 0.35 - pupil * 0.4, pupil * 0.35, QColor(255, 255, 255));
}

// ---- the bench ----------------------------------------------------------

void SeatSection(QPainter& p, qreal ox)
{
    // Diamond tufting of the backrest: puffs between the buttons, creases
    // running from button to button, the buttons themselves.
    const QPointF buttons[] = {{15, 20}, {45, 20}, {0, 35}, {30, 35}, {60, 35}};
    const QPointF puffs[] = {{0, 20}, {30, 20}, {60, 20}, {15, 35}, {45, 35}, {15, 9}, {45, 9}};
    p.save();
    p.setClipRect(QRectF(ox, 9, 60, 38));
    for (const QPointF& c : puffs) {
        QRadialGradient g(QPointF(ox + c.x() + 2, c.y() - 3), 15);
        g.setColorAt(0, QColor(110, 185, 125, 150));
        g.setColorAt(0.55, QColor(70, 140, 90, 60));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(ox + c.x(), c.y()), 15, 9);
    }
    const QColor crease(14, 46, 26, 200), sheen(140, 205, 150, 110);
    const QPointF links[][2] = {{{15, 20}, {0, 35}}, {{15, 20}, {30, 35}}, {{45, 20}, {30, 35}}, {{45, 20}, {60, 35}},
        {{15, 20}, {0, 5}}, {{15, 20}, {30, 5}}, {{45, 20}, {30, 5}}, {{45, 20}, {60, 5}}, {{0, 35}, {-15, 50}},
        {{0, 35}, {15, 50}}, {{30, 35}, {15, 50}}, {{30, 35}, {45, 50}}, {{60, 35}, {45, 50}}, {{60, 35}, {75, 50}}};
    for (const auto& l : links) {
        QPainterPath path(QPointF(ox + l[0].x(), l[0].y()));
        path.lineTo(ox + l[1].x(), l[1].y());
        Stroke(p, path.translated(0, 1), sheen, 0.9);
        Stroke(p, path, crease, 1.1);
    }
    for (const QPointF& b : buttons) {
        Dot(p, ox + b.x(), b.y(), 2.0, QColor(10, 34, 18));
        Dot(p, ox + b.x() - 0.5, b.y() - 0.6, 0.8, QColor(120, 180, 130));
    }
    p.restore();

    // The cushion's seam between two seats, and the bench front's panel joint.
    QPainterPath seam(QPointF(ox + 0.5, 52));
    seam.lineTo(ox + 0.5, 64);
    Stroke(p, seam, QColor(20, 60, 34), 1.2);
    Stroke(p, seam.translated(1.2, 0), QColor(96, 170, 112, 160), 0.8);
    QPainterPath joint(QPointF(ox + 0.5, 73));
    joint.lineTo(ox + 0.5, 86);
    Stroke(p, joint, QColor(8, 6, 4), 1.2);
    Stroke(p, joint.translated(1.2, 0), QColor(92, 62, 40, 150), 0.8);
    // A brass stud on the rail above each seat.
    Dot(p, ox + 30, 4.5, 1.6, QColor(120, 90, 30));
    Dot(p, ox + 29.6, 4.0, 0.8, QColor(250, 226, 140));
}

} // namespace

QImage Seat()
{
    QImage im(60, 86, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::black);
    QPainter p(&im);
    Begin(p);
    p.setPen(Qt::NoPen);

    // Wooden back rail.
    QLinearGradient rail(0, 0, 0, 9);
    rail.setColorAt(0.0, QColor(96, 50, 26));
    rail.setColorAt(0.18, QColor(206, 140, 86));
    rail.setColorAt(0.45, QColor(150, 84, 44));
    rail.setColorAt(1.0, QColor(72, 36, 18));
    p.fillRect(QRectF(0, 0, 60, 9), rail);

    // Padded backrest of green leather.
    QLinearGradient back(0, 9, 0, 47);
    back.setColorAt(0.0, QColor(30, 78, 46));
    back.setColorAt(0.12, QColor(58, 130, 80));
    back.setColorAt(0.6, QColor(42, 104, 64));
    back.setColorAt(1.0, QColor(26, 74, 42));
    p.fillRect(QRectF(0, 9, 60, 38), back);

    // The fold where backrest meets seat.
    QLinearGradient fold(0, 46, 0, 52);
    fold.setColorAt(0.0, QColor(18, 52, 30));
    fold.setColorAt(1.0, QColor(8, 28, 16));
    p.fillRect(QRectF(0, 46, 60, 6), fold);

    // Seat cushion seen from a little above, and its piped front roll.
    QLinearGradient top(0, 52, 0, 65);
    top.setColorAt(0.0, QColor(44, 108, 64));
    top.setColorAt(1.0, QColor(72, 148, 92));
    p.fillRect(QRectF(0, 52, 60, 13), top);
    QLinearGradient roll(0, 65, 0, 73);
    roll.setColorAt(0.0, QColor(150, 210, 158));
    roll.setColorAt(0.2, QColor(84, 160, 102));
    roll.setColorAt(0.6, QColor(44, 106, 64));
    roll.setColorAt(1.0, QColor(18, 52, 30));
    p.fillRect(QRectF(0, 65, 60, 8), roll);

    // Bench front in the shadow of the seat, down to the next tier's rail.
    QLinearGradient front(0, 73, 0, 86);
    front.setColorAt(0.0, QColor(64, 40, 24));
    front.setColorAt(0.3, QColor(40, 25, 15));
    front.setColorAt(1.0, QColor(12, 8, 6));
    p.fillRect(QRectF(0, 73, 60, 13), front);

    // Everything that crosses the tile's edge is drawn at -60, 0 and +60 so
    // that copies side by side join without a seam.
    for (qreal ox : {-60.0, 0.0, 60.0})
        SeatSection(p, ox);
    p.end();
    return Opaque(im);
}

// ---- the target -----------------------------------------------------------

namespace {

const QColor kSkin(248, 204, 170), kSkinShade(226, 164, 132);
const QColor kSuit(50, 62, 112), kSuitDark(32, 40, 78), kSuitLight(84, 100, 156);

void QuandelHead(QPainter& p)
{
    // Ear at the back of the head.
    Shape(p, Ellipse(55, 47, 7, 10), Radial({57, 45}, 10, kSkin, kSkinShade));
    Stroke(p, Arc({57, 41}, {51, 47}, {57, 53}), QColor(176, 110, 90), 1.2);

    // Face with heavy jowls.
    QPainterPath face = Ellipse(82, 40, 30, 34).united(Ellipse(93, 60, 21, 15)).simplified();
    Shape(p, face, Radial({100, 36}, 50, kSkin, kSkinShade), 1.5);

    // Silver bouffant swept back.
    QPainterPath hair(QPointF(56, 50));
    hair.cubicTo(46, 30, 54, 6, 78, 3);
    hair.cubicTo(96, 0, 112, 6, 116, 17);
    hair.cubicTo(110, 15, 106, 17, 103, 21);
    hair.cubicTo(96, 15, 86, 17, 80, 22);
    hair.cubicTo(72, 20, 66, 26, 64, 33);
    hair.cubicTo(61, 38, 63, 46, 62, 54);
    hair.closeSubpath();
    Shape(p, hair, Linear({60, 4}, {90, 30}, QColor(236, 236, 244), QColor(156, 160, 178)), 1.5);
    const QColor wave(120, 124, 146);
    Stroke(p, Arc({62, 14}, {78, 6}, {100, 9}), wave, 1.2);
    Stroke(p, Arc({57, 24}, {66, 14}, {84, 14}), wave, 1.1);
    Stroke(p, Arc({56, 36}, {60, 26}, {70, 22}), wave, 1.0);
    Stroke(p, Arc({84, 8}, {98, 6}, {110, 13}), QColor(255, 255, 255, 200), 1.2);

    // Bushy brows, raised in delight.
    const QColor brow(96, 96, 110);
    Stroke(p, Arc({75, 27}, {84, 20}, {95, 25}), brow, 3.6);
    Stroke(p, Arc({99, 24}, {105, 20}, {112, 24}), brow, 3.2);

    Eye(p, 87, 35, 6.2, 7.2, 0.8, 0.1, 3.0);
    Eye(p, 104, 34, 4.4, 6.6, 0.7, 0.1, 2.5);

    // Rosy cheek.
    p.setPen(Qt::NoPen);
    QRadialGradient blush(QPointF(92, 51), 10);
    blush.setColorAt(0, QColor(236, 120, 120, 150));
    blush.setColorAt(1, QColor(236, 120, 120, 0));
    p.setBrush(blush);
    p.drawEllipse(QPointF(92, 51), 10, 7);

    // The great grin: teeth, dark mouth, tongue.
    QPainterPath mouth(QPointF(78, 56));
    mouth.cubicTo(88, 60, 104, 60, 117, 53);
    mouth.cubicTo(114, 68, 104, 76, 96, 75);
    mouth.cubicTo(88, 74, 81, 66, 78, 56);
    mouth.closeSubpath();
    Shape(p, mouth, QColor(100, 22, 36), 1.5);
    p.save();
    p.setClipPath(mouth, Qt::IntersectClip);
    QPainterPath teeth(QPointF(74, 52));
    teeth.cubicTo(88, 57, 104, 57, 120, 49);
    teeth.lineTo(120, 58);
    teeth.cubicTo(104, 66, 88, 66, 74, 61);
    teeth.closeSubpath();
    Shape(p, teeth, QColor(252, 250, 240), 0);
    for (qreal x : {85.0, 91.0, 97.0, 103.0, 109.0})
        Stroke(p, Arc({x, 56}, {x + 0.3, 60}, {x, 64}), QColor(190, 184, 176), 0.9);
    Shape(p, Ellipse(98, 75, 9, 5), QColor(222, 110, 128), 0);
    p.restore();
    Stroke(p, mouth, kInk, 1.5);
    // Smile creases and the chin's fold.
    Stroke(p, Arc({77, 51}, {74, 56}, {77, 61}), QColor(196, 128, 104), 1.2);
    Stroke(p, Arc({116, 48}, {121, 51}, {119, 56}), QColor(196, 128, 104), 1.2);
    Stroke(p, Arc({88, 76}, {96, 79}, {104, 75}), QColor(196, 128, 104), 1.1);

    // Bulbous nose.
    Shape(p, Ellipse(113, 44, 9, 8), Radial({114, 41}, 10, QColor(250, 188, 170), QColor(228, 146, 128)));
    Stroke(p, Arc({110, 49}, {113, 51}, {116, 49}), QColor(150, 80, 70), 1.1);
    Dot(p, 116, 41, 1.6, QColor(255, 240, 230));
}

} // namespace

namespace {

// The whole target, or for the icon only his head and shoulders.
void QuandelFigure(QPainter& p, bool portrait)
{
    if (!portrait) {
        // Back arm swinging behind him, hand open.
        Shape(p, Tube({{62, 89}, {47, 105}, {41, 116}}, 13), Linear({40, 90}, {60, 110}, kSuitDark, kSuit));
        Shape(p, Ellipse(38, 121, 6, 6.5), Radial({37, 119}, 8, kSkin, kSkinShade));
        Stroke(p, Arc({36, 115}, {40, 115}, {44, 117}), QColor(245, 245, 245), 2.0);

        // Legs in mid stride and polished shoes.
        Shape(p, Tube({{76, 122}, {69, 138}, {62, 150}}, 15), kSuitDark);
        Shape(p, Tube({{94, 122}, {103, 137}, {110, 150}}, 15), Linear({95, 120}, {110, 150}, kSuit, kSuitDark));
        QPainterPath shoe1(QPointF(52, 156));
        shoe1.cubicTo(52, 148, 64, 147, 70, 150);
        shoe1.cubicTo(74, 152, 76, 156, 74, 158);
        shoe1.lineTo(52, 158);
        shoe1.closeSubpath();
        Shape(p, shoe1, QColor(30, 26, 30));
        QPainterPath shoe2(QPointF(104, 157));
        shoe2.cubicTo(102, 149, 112, 146, 118, 149);
        shoe2.cubicTo(126, 152, 130, 155, 128, 158);
        shoe2.lineTo(104, 158);
        shoe2.closeSubpath();
        Shape(p, shoe2, QColor(34, 30, 34));
        Stroke(p, Arc({112, 150}, {118, 149}, {122, 151}), QColor(150, 150, 170), 1.0);
    }

    // Jacket with a generous front.
    QPainterPath jacket(QPointF(58, 84));
    jacket.cubicTo(62, 78, 68, 75, 74, 74);
    jacket.lineTo(100, 74);
    jacket.cubicTo(106, 76, 110, 80, 111, 88);
    jacket.cubicTo(119, 98, 122, 114, 114, 128);
    jacket.lineTo(62, 128);
    jacket.cubicTo(57, 116, 56, 96, 58, 84);
    jacket.closeSubpath();
    Shape(p, jacket, Linear({56, 80}, {118, 110}, kSuitDark, kSuitLight), 1.5);
    // Pinstripes.
    p.save();
    p.setClipPath(jacket, Qt::IntersectClip);
    for (qreal x = 60; x < 122; x += 6)
        Stroke(p, Arc({x, 74}, {x + 1, 100}, {x - 1, 130}), QColor(130, 146, 200, 90), 0.7);
    p.restore();
    // Shirt front, tie, lapels.
    Shape(p, Poly({{76, 74}, {99, 74}, {91, 106}}), QColor(246, 246, 250), 1.0);
    QPainterPath tie = Poly({{88, 84}, {93, 84}, {97, 106}, {91.5, 113}, {86, 106}});
    Shape(p, tie, Linear({86, 84}, {97, 110}, QColor(178, 34, 96), QColor(118, 18, 66)), 1.1);
    p.save();
    p.setClipPath(tie, Qt::IntersectClip);
    for (qreal y = 86; y < 116; y += 6)
        Stroke(p, Arc({84, y}, {91, y + 3}, {99, y + 6}), QColor(250, 206, 70), 1.5);
    p.restore();
    Shape(p, Poly({{87, 78}, {94, 78}, {94, 85}, {87, 85}}), QColor(160, 28, 86), 1.0);
    Shape(p, Poly({{76, 74}, {86, 77}, {81, 84}}), QColor(255, 255, 255), 1.0);
    Shape(p, Poly({{99, 74}, {95, 77}, {98, 84}}), QColor(255, 255, 255), 1.0);
    Stroke(p, Arc({74, 76}, {80, 92}, {90, 108}), kSuitDark, 1.6);
    Stroke(p, Arc({101, 76}, {99, 92}, {92, 108}), kSuitDark, 1.6);
    Shape(p, Ellipse(99, 120, 1.8, 1.8), QColor(220, 200, 120), 0.8);
    // A blue rosette on the lapel.
    Shape(p, Poly({{72, 95}, {69, 106}, {72, 104}, {74, 107}, {75, 96}}), QColor(40, 90, 200), 0.8);
    Shape(p, Ellipse(73, 93, 4.2, 4.2), QColor(52, 112, 226), 0.9);
    Dot(p, 73, 93, 1.6, QColor(255, 255, 255));

    QuandelHead(p);

    if (portrait)
        return;
    // Front arm raised, waving to the benches; a gap of red keeps it clear of
    // his face and his body.
    Shape(p, Tube({{104, 86}, {124, 88}, {133, 68}}, 13), Linear({104, 90}, {134, 66}, kSuit, kSuitLight), 1.5);
    Stroke(p, Arc({128, 66}, {133, 64}, {139, 67}), QColor(250, 250, 250), 2.2);
    QPainterPath hand = Ellipse(134, 56, 7, 7.5);
    for (int i = 0; i < 4; ++i) {
        const qreal fx = 128.5 + i * 3.7;
        hand = hand.united(Tube({{fx, 54}, {fx + (i - 1.5) * 0.8, 43.5 + (i == 0 || i == 3 ? 2.5 : 0)}}, 3.6));
    }
    hand = hand.united(Tube({{128, 58}, {124.5, 52}}, 3.8)).simplified();
    Shape(p, hand, Radial({134, 52}, 11, kSkin, kSkinShade), 1.3);
}

} // namespace

QImage Quandel()
{
    QImage im = Canvas(150, 160);
    QPainter p(&im);
    Begin(p);
    QuandelFigure(p, false);
    p.end();
    return KeyOnRed(im);
}

QImage Icon(int size)
{
    // Drawn 8 times larger and boxed down, so that even 16 x 16 is smooth.
    const int k = 8, big = size * k;
    QImage im = Canvas(big, big);
    QPainter p(&im);
    Begin(p);
    p.scale(big / 100.0, big / 100.0);
    QPainterPath disc = Ellipse(50, 50, 48.5, 48.5);
    Shape(p, disc, Radial({40, 30}, 70, QColor(176, 90, 220), QColor(70, 14, 110)), 3.0, QColor(250, 220, 40));
    p.setClipPath(disc);
    // The face, a little larger than life, centred in the disc.
    p.translate(50, 54);
    p.scale(1.12, 1.12);
    p.translate(-86, -46);
    QuandelFigure(p, true);
    p.end();

    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < k; ++j) {
                const QRgb* row = reinterpret_cast<const QRgb*>(im.constScanLine(y * k + j));
                for (int i = 0; i < k; ++i) {
                    const QRgb c = row[x * k + i];
                    a += qAlpha(c);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            const int n = k * k;
            out.setPixel(x, y, qRgba(r / n, g / n, b / n, a / n));
        }
    return out.convertToFormat(QImage::Format_ARGB32);
}

// ---- the thrower ----------------------------------------------------------

namespace {

const QColor kTee(250, 208, 52), kTeeShade(222, 160, 36);
const QColor kJeans(70, 104, 176), kJeansDark(46, 72, 134);
const QColor kSkin2(246, 198, 162), kSkin2Shade(222, 160, 126);
const QColor kLatex(186, 96, 214), kLatexDark(112, 40, 150);

// The bomb held in his hands: a knotted sack of purple flour.
void HeldSack(QPainter& p)
{
    QPainterPath sack = Ellipse(75.5, 166, 15, 8.2).united(Ellipse(76.5, 159, 3.2, 2.6)).simplified();
    Shape(p, sack, Radial({72, 163}, 17, QColor(214, 150, 236), kLatexDark), 1.3);
    Shape(p, Ellipse(76.5, 156.4, 4.0, 1.5), QColor(222, 170, 240), 1.0);
    Dot(p, 70, 162.5, 1.8, QColor(255, 240, 255, 220));
}

void Hand(QPainter& p, qreal cx, qreal cy, bool leftSide, bool gripping)
{
    const qreal s = leftSide ? 1 : -1;
    QPainterPath hand = Ellipse(cx, cy, 6, 6.8);
    if (!gripping) {
        // Empty hands: fingers hanging loose.
        for (int i = 0; i < 3; ++i)
            hand = hand.united(Tube({{cx - 2.8 + i * 2.8, cy + 3}, {cx - 3 + i * 3.0, cy + 9}}, 3.0));
    } else {
        // Fingers curled round the sack.
        hand = hand.united(Tube({{cx, cy}, {cx + s * 6, cy + 2}}, 5.0));
    }
    hand = hand.united(Tube({{cx + s * 2, cy - 1}, {cx + s * 6, cy - 3}}, 3.4)).simplified();
    Shape(p, hand, Radial({cx - 1, cy - 2}, 9, kSkin2, kSkin2Shade), 1.3);
    if (gripping)
        for (int i = 0; i < 3; ++i)
            Stroke(p,
                Arc({cx + s * 1, cy - 1 + i * 2.6}, {cx + s * 3.5, cy + i * 2.6}, {cx + s * 6, cy + 0.6 + i * 2.6}),
                QColor(176, 112, 90), 0.9);
}

void SnelkFigure(QPainter& p, bool armed)
{
    // Trainers.
    QPainterPath shoeL(QPointF(42, 181));
    shoeL.cubicTo(40, 174, 52, 171, 62, 172);
    shoeL.lineTo(74, 173);
    shoeL.lineTo(75, 181.5);
    shoeL.closeSubpath();
    Shape(p, shoeL, QColor(240, 240, 236), 1.4);
    QPainterPath shoeR(QPointF(77, 181.5));
    shoeR.lineTo(78, 173);
    shoeR.lineTo(98, 172);
    shoeR.cubicTo(104, 173, 108, 177, 108, 181.5);
    shoeR.closeSubpath();
    Shape(p, shoeR, QColor(236, 236, 232), 1.4);
    Stroke(p, Arc({43, 179.5}, {58, 179.5}, {74, 179.5}), QColor(60, 170, 200), 1.4);
    Stroke(p, Arc({78, 179.5}, {94, 179.5}, {107, 179.5}), QColor(60, 170, 200), 1.4);

    // Jeans.
    QPainterPath jeans(QPointF(45, 136));
    jeans.lineTo(105, 136);
    jeans.cubicTo(107, 150, 107, 164, 105, 176);
    jeans.lineTo(45, 176);
    jeans.cubicTo(43, 164, 43, 150, 45, 136);
    jeans.closeSubpath();
    Shape(p, jeans, Linear({44, 136}, {106, 176}, kJeans, kJeansDark), 1.4);
    Stroke(p, Arc({75, 150}, {75.5, 164}, {75, 176}), QColor(34, 54, 104), 1.3);
    Stroke(p, Arc({46, 142}, {75, 144}, {104, 142}), QColor(200, 150, 60), 0.8);

    // T-shirt with the purple splat on its chest.
    QPainterPath tee(QPointF(62, 68));
    tee.lineTo(90, 68);
    tee.cubicTo(100, 70, 108, 72, 112, 78);
    tee.cubicTo(110, 100, 108, 124, 107, 144);
    tee.cubicTo(86, 148, 64, 148, 43, 144);
    tee.cubicTo(42, 124, 40, 100, 38, 78);
    tee.cubicTo(44, 72, 52, 70, 62, 68);
    tee.closeSubpath();
    Shape(p, tee, Linear({40, 70}, {110, 140}, kTee, kTeeShade), 1.5);
    QPainterPath logo = Ellipse(76, 104, 10, 8);
    logo = logo.united(Ellipse(66, 98, 3, 3)).united(Ellipse(87, 97, 2.6, 2.6)).united(Ellipse(88, 110, 2.4, 2.4));
    logo = logo.united(Tube({{72, 108}, {71, 118}}, 3.2)).united(Tube({{80, 108}, {81, 114}}, 2.8)).simplified();
    Shape(p, logo, QColor(136, 52, 176), 0);
    // Neckline.
    Stroke(p, Arc({62, 69}, {76, 78}, {90, 69}), QColor(196, 140, 30), 1.6);

    // Arms hang at his sides, forearms turned in to the hands in front of him.
    Shape(p, Tube({{42, 86}, {33, 118}, {54, 158}}, 11.5), Radial({36, 116}, 40, kSkin2, kSkin2Shade), 1.4);
    Shape(p, Tube({{108, 86}, {117, 118}, {95, 158}}, 11.5), Radial({114, 116}, 40, kSkin2, kSkin2Shade), 1.4);
    // Short sleeves over the shoulders.
    QPainterPath sleeveL(QPointF(40, 76));
    sleeveL.cubicTo(32, 82, 28, 94, 27, 104);
    sleeveL.lineTo(43, 107);
    sleeveL.cubicTo(44, 96, 46, 88, 50, 80);
    sleeveL.closeSubpath();
    Shape(p, sleeveL, Linear({28, 80}, {48, 104}, kTee, kTeeShade), 1.4);
    QPainterPath sleeveR(QPointF(110, 76));
    sleeveR.cubicTo(118, 82, 122, 94, 123, 104);
    sleeveR.lineTo(107, 107);
    sleeveR.cubicTo(106, 96, 104, 88, 100, 80);
    sleeveR.closeSubpath();
    Shape(p, sleeveR, Linear({110, 80}, {120, 104}, kTee, kTeeShade), 1.4);

    if (armed)
        HeldSack(p);
    Hand(p, 57, 163, true, armed);
    Hand(p, 93, 163, false, armed);
}

void SnelkHead(QPainter& p)
{
    // Neck.
    Shape(p, Tube({{72, 60}, {74, 70}}, 16), kSkin2Shade, 1.2);
    // Ear on the far side, then the face, its round nose pointing left.
    Shape(p, Ellipse(103, 42, 6, 8.5), Radial({101, 40}, 10, kSkin2, kSkin2Shade), 1.3);
    Stroke(p, Arc({102, 37}, {107, 42}, {102, 47}), QColor(176, 110, 90), 1.1);
    QPainterPath face = Ellipse(76, 40, 28, 27).united(Ellipse(66, 52, 18, 14)).simplified();
    Shape(p, face, Radial({62, 36}, 48, kSkin2, kSkin2Shade), 1.5);

    // Ginger tufts escaping from the hat.
    const QColor ginger(212, 112, 44);
    QPainterPath tufts = Poly({{94, 26}, {108, 30}, {103, 33}, {109, 38}, {100, 38}, {98, 44}, {92, 36}});
    tufts = tufts.united(Poly({{50, 27}, {58, 27}, {62, 35}, {56, 32}, {52, 37}, {51, 31}, {45, 33}})).simplified();
    Shape(p, tufts, ginger, 1.2);

    // Striped woolly hat with a bobble.
    QPainterPath hat(QPointF(47, 29));
    hat.cubicTo(46, 10, 62, 4, 78, 4);
    hat.cubicTo(96, 4, 106, 14, 106, 28);
    hat.closeSubpath();
    Shape(p, hat, Linear({50, 6}, {100, 28}, QColor(60, 150, 220), QColor(30, 96, 170)), 1.4);
    p.save();
    p.setClipPath(hat, Qt::IntersectClip);
    for (qreal y : {12.0, 20.0})
        Stroke(p, Arc({40, y + 2}, {76, y - 3}, {112, y + 2}), QColor(240, 240, 246), 3.2);
    p.restore();
    QPainterPath brim(QPointF(45, 25));
    brim.cubicTo(60, 21, 92, 21, 108, 25);
    brim.lineTo(108, 32);
    brim.cubicTo(92, 28, 60, 28, 45, 32);
    brim.closeSubpath();
    Shape(p, brim, QColor(238, 238, 244), 1.3);
    Shape(p, Ellipse(80, 8, 5.8, 5.2), Radial({78, 6}, 8, QColor(255, 255, 255), QColor(200, 210, 226)), 1.3);

    // Eyes glancing down to the left, one brow cocked.
    Eye(p, 72, 40, 6, 7.2, -0.8, 0.45, 2.9);
    Eye(p, 55, 41, 4.3, 6.6, -0.8, 0.45, 2.4);
    Stroke(p, Arc({64, 30}, {72, 26}, {80, 31}), QColor(170, 84, 30), 2.8);
    Stroke(p, Arc({48, 34}, {53, 31}, {59, 33}), QColor(170, 84, 30), 2.4);

    // Freckles.
    for (const QPointF& f : {QPointF(80, 50), QPointF(84, 47), QPointF(86, 52), QPointF(58, 50), QPointF(62, 52)})
        Dot(p, f.x(), f.y(), 0.9, QColor(198, 122, 84));

    // A lopsided, scheming grin.
    QPainterPath mouth(QPointF(49, 56));
    mouth.cubicTo(57, 60, 68, 59, 79, 53);
    mouth.cubicTo(76, 63, 66, 68, 58, 66);
    mouth.cubicTo(53, 64, 50, 60, 49, 56);
    mouth.closeSubpath();
    Shape(p, mouth, QColor(104, 26, 38), 1.4);
    p.save();
    p.setClipPath(mouth, Qt::IntersectClip);
    QPainterPath teeth(QPointF(46, 54));
    teeth.cubicTo(58, 59, 70, 58, 82, 50);
    teeth.lineTo(82, 56);
    teeth.cubicTo(70, 63, 58, 64, 46, 59);
    teeth.closeSubpath();
    Shape(p, teeth, QColor(252, 250, 240), 0);
    p.restore();
    Stroke(p, mouth, kInk, 1.4);
    Stroke(p, Arc({80, 49}, {83, 53}, {81, 57}), QColor(196, 128, 104), 1.1);

    // Round nose.
    Shape(p, Ellipse(44, 44, 8, 7), Radial({42, 41}, 10, QColor(252, 190, 166), QColor(226, 148, 124)), 1.3);
    Dot(p, 41.5, 41.5, 1.5, QColor(255, 240, 230));
}

QImage DrawSnelk(bool armed)
{
    QImage im = Canvas(150, 183);
    QPainter p(&im);
    Begin(p);
    SnelkFigure(p, armed);
    SnelkHead(p);
    p.end();
    return im;
}

} // namespace

QImage Snelk() { return KeyOnRed(DrawSnelk(false)); }
QImage SnelkArmed() { return KeyOnRed(DrawSnelk(true)); }

QImage ConHands()
{
    // The hands are cut from the armed thrower, so they sit exactly on his
    // body; any pixel the figure does not cover takes the jeans' colour.
    QImage armed = DrawSnelk(true).convertToFormat(QImage::Format_ARGB32);
    QImage crop = armed.copy(47, 154, 53, 21);
    QImage out(crop.size(), QImage::Format_RGB888);
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x) {
            const QRgb c = crop.pixel(x, y);
            const int a = qAlpha(c);
            const QColor bg = kJeansDark;
            out.setPixel(x, y,
                qRgb((qRed(c) * a + bg.red() * (255 - a)) / 255, (qGreen(c) * a + bg.green() * (255 - a)) / 255,
                    (qBlue(c) * a + bg.blue() * (255 - a)) / 255));
        }
    return out;
}

// ---- the bomb ---------------------------------------------------------------

QImage ConAnim()
{
    QImage im = Canvas(416, 23);
    QPainter p(&im);
    Begin(p);
    for (int cell = 0; cell < 8; ++cell) {
        const qreal angle = cell * 45.0;
        p.save();
        // Tumbling end over end: the turn is seen a little from the side, so
        // the sack is foreshortened when it points up or down.
        p.translate(cell * 52 + 26, 11.5);
        p.scale(1.08, 1.08 * 0.56);
        p.rotate(angle);
        p.translate(-2.2, 0); // turn about the sack's middle, not the bulb's
        // In the sack's own frame: bulb round (-3, 0), knot and rim toward +x.
        QPainterPath sack = Ellipse(-3, 0, 13, 10.5).united(Tube({{6, 0}, {12.5, 0}}, 6.5)).simplified();
        // Light comes from the upper left of the screen whatever the turn.
        const qreal rad = qDegreesToRadians(angle);
        const qreal vx = -3, vy = -4; // toward the light, on screen
        const QPointF light(vx * qCos(rad) + vy * qSin(rad), -vx * qSin(rad) + vy * qCos(rad));
        Shape(p, sack, Radial(QPointF(-3, 0) + light, 18, QColor(244, 204, 252), QColor(128, 46, 170)), 1.7);
        // The knot and the rolled rim.
        Shape(p, Ellipse(14, 0, 2.8, 3.6), QColor(210, 150, 232), 1.3);
        Shape(p, Ellipse(17.6, 0, 2.1, 5.0), QColor(232, 186, 246), 1.3);
        Dot(p, -3 + light.x() * 0.8, light.y() * 0.8, 2.4, QColor(255, 244, 255, 230));
        p.restore();
    }
    p.end();
    return KeyOnRed(im);
}

} // namespace art
