// The pixel operations: keyed sprites with an opacity, the bomb cells, and
// the four operations of the flour effect (blend onto a sprite, mask, reset
// the mask, masked blend). Clipping, the exact blend, key matching, and what
// each leaves alone.
#include "support/fakes.h"
#include "support/pixels.h"
#include "support/probe.h"

#include <QtTest>
#include <array>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::TBitmap;
using platform::TColor;

namespace {

// Run in a child process: the three pictures of the display made side by
// side with the address space held to a little more than the process has,
// room for them one by one but not for the block with its room to start on
// a large page. 0 when they come back whole, black, apart and each its own.
int SideBySideWithoutRoomForTheBlock()
{
    constexpr int W = 780, H = 516;
    constexpr std::size_t One = std::size_t(W) * H * 4; // 1.6 MB; the block wants 3 of them and 2 MB
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
        return 10;
    std::fclose(statm);
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 3 * One + One * 2 / 3;
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 11;
    std::vector<TBitmap> pictures = TBitmap::SideBySide32(3, W, H);
    if (pictures.size() != 3)
        return 12;
    for (const TBitmap& b : pictures) {
        if (b.Width() != W || b.Height() != H || !b.Is32() || b.Image().bytesPerLine() != W * 4)
            return 13;
        for (int y : {0, H - 1})
            for (int x : {0, W - 1})
                if (b.Pixel(x, y) != TColor(0) || b.FourthByte(x, y) != 255)
                    return 14;
    }
    if (pictures[1].ScanLine(0) == pictures[0].ScanLine(0) + One)
        return 15; // side by side after all: the limit left room for the block
    pictures[1].FillRect(0, 0, W, H, platform::RGBColor(1, 2, 3));
    if (pictures[0].Pixel(W - 1, H - 1) != TColor(0) || pictures[2].Pixel(0, 0) != TColor(0))
        return 16;
    return 0;
}

void Put(TBitmap& b, int x, int y, Px v)
{
    std::uint8_t* p = b.ScanLine(y) + x * 4;
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v[std::size_t(i)]);
}

TBitmap Filled(int w, int h, Px v)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(b, x, y, v);
    return b;
}

bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 4) != 0)
            return false;
    return true;
}

// A source whose pixel (x, y) has blue x + 1, green y + 1 and red 1: never
// the key, and after a blit with opacity 255 onto black the destination's
// blue and green name the source pixel exactly ((s * 255) >> 8 = s - 1).
TBitmap Numbered(int w, int h)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(b, x, y, {x + 1, y + 1, 1, 0x5A});
    return b;
}

enum class Op { BlitKeyedRect, BlendAlphaOntoOpaque, MaskOpaque, BlendAlphaMasked };

} // namespace

Q_DECLARE_METATYPE(Px)
Q_DECLARE_METATYPE(Op)

class TestPixelOps : public QObject {
    Q_OBJECT
private slots:
    // --- the blend ----------------------------------------------------------------
    void blitBlendIsExact_data()
    {
        QTest::addColumn<Px>("src");
        QTest::addColumn<Px>("dst");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<Px>("expected");
        // (s * a + d * (255 - a)) >> 8 per colour byte; the fourth byte stays.
        QTest::newRow("white at 255 gives 254")
            << Px{255, 255, 255, 0} << Px{0, 0, 0, 0x37} << 255 << Px{254, 254, 254, 0x37};
        QTest::newRow("s at 255 gives s - 1") << Px{1, 100, 200, 9} << Px{77, 77, 77, 0} << 255 << Px{0, 99, 199, 0};
        QTest::newRow("black stays black") << Px{0, 0, 0, 0} << Px{0, 0, 0, 0xAB} << 255 << Px{0, 0, 0, 0xAB};
        // 200*190 + 100*65 = 44500 -> 173 (a division by 255 would give 174).
        QTest::newRow("bomb opacity 190") << Px{200, 0, 10, 0} << Px{100, 255, 250, 3} << 190 << Px{173, 64, 70, 3};
        QTest::newRow("opacity 1") << Px{255, 255, 255, 0} << Px{255, 0, 128, 0xFF} << 1 << Px{254, 0, 127, 0xFF};
        QTest::newRow("opacity 128") << Px{255, 0, 0, 0} << Px{0, 255, 0, 0} << 128 << Px{127, 126, 0, 0};
    }
    void blitBlendIsExact()
    {
        QFETCH(Px, src);
        QFETCH(Px, dst);
        QFETCH(int, opacity);
        QFETCH(Px, expected);
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap s = Filled(3, 2, src), d = Filled(3, 2, dst);
        p.BlitKeyed(s, d, 0, 0, std::uint8_t(opacity), platform::clRed);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                QCOMPARE(At(d, x, y), expected);
    }

    // Whole rows, several pixels wide, as the figures and the bombs are drawn:
    // every byte value, keys among them (and pixels one byte off the key),
    // placed so that the rows start anywhere and end with a remainder. Each
    // pixel must follow the rule byte for byte.
    void blitFollowsTheRuleOnWideRows_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("width");
        QTest::newRow("figures, 255, 37 wide") << 255 << 37;
        QTest::newRow("figures, 255, 4 wide") << 255 << 4;
        QTest::newRow("bombs, 190, 37 wide") << 190 << 37;
        QTest::newRow("bombs, 190, 7 wide") << 190 << 7;
        QTest::newRow("128, 64 wide") << 128 << 64;
        QTest::newRow("254, 33 wide") << 254 << 33;
        QTest::newRow("1, 18 wide") << 1 << 18;
    }
    void blitFollowsTheRuleOnWideRows()
    {
        QFETCH(int, opacity);
        QFETCH(int, width);
        TestForm tf;
        PelmarProbe p{*tf.form};
        std::uint32_t seed = 12345u + std::uint32_t(opacity * 100 + width);
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return int(seed >> 16) & 0xFF;
        };
        const int h = 9;
        TBitmap s(width, h), d(width + 11, h + 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < width; ++x) {
                Px v{next(), next(), next(), next()};
                switch (next() % 8) {
                case 0: v = {0, 0, 255, next()}; break; // the key, whatever its fourth byte
                case 1: v = {0, 0, 254, 0}; break;      // one byte off the key: drawn
                case 2: v = {1, 0, 255, 0}; break;
                case 3: v = {0, 1, 255, 255}; break;
                case 4: v[0] = (x * 7 + y * 13) & 0xFF; break; // every value in turn
                default: break;
                }
                Put(s, x, y, v);
            }
        for (int y = 0; y < d.Height(); ++y)
            for (int x = 0; x < d.Width(); ++x)
                Put(d, x, y, {next(), next(), next(), next()});
        const TBitmap before = d;
        const int dx = 3, dy = 2;
        const QRect box = p.BlitKeyed(s, d, dx, dy, std::uint8_t(opacity), platform::clRed);
        QRect drawn; // what the blit says it drew: the box of every pixel not the key
        for (int y = 0; y < d.Height(); ++y)
            for (int x = 0; x < d.Width(); ++x) {
                Px expected = At(before, x, y);
                const bool inside = x >= dx && x < dx + width && y >= dy && y < dy + h;
                if (inside) {
                    const Px sp = At(s, x - dx, y - dy);
                    if (!(sp[0] == 0 && sp[1] == 0 && sp[2] == 255)) {
                        drawn |= QRect(x, y, 1, 1);
                        for (int c = 0; c < 3; ++c)
                            expected[std::size_t(c)] = (sp[std::size_t(c)] * opacity
                                                           + expected[std::size_t(c)] * (255 - opacity))
                                >> 8;
                    }
                }
                QVERIFY2(At(d, x, y) == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        QCOMPARE(box, drawn);
    }

    // The box a blit says it drew: that of the pixels it drew, clipped to the
    // destination; empty when it drew none.
    void blitTellsTheBoxItDrew_data()
    {
        QTest::addColumn<QRect>("opaque"); // of the 12 x 10 source; the rest is the key
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<QRect>("box");
        QTest::newRow("inside") << QRect(3, 2, 5, 4) << QPoint(10, 20) << 255 << QRect(13, 22, 5, 4);
        QTest::newRow("one pixel, at the edge of a group of four")
            << QRect(7, 9, 1, 1) << QPoint(0, 0) << 190 << QRect(7, 9, 1, 1);
        QTest::newRow("cut by the left edge") << QRect(0, 0, 12, 10) << QPoint(-5, 3) << 255 << QRect(0, 3, 7, 10);
        QTest::newRow("cut by the right and bottom edges")
            << QRect(2, 2, 10, 8) << QPoint(35, 25) << 255 << QRect(37, 27, 3, 3);
        QTest::newRow("wholly outside") << QRect(0, 0, 12, 10) << QPoint(40, 0) << 255 << QRect();
        QTest::newRow("all key") << QRect() << QPoint(4, 4) << 255 << QRect();
        QTest::newRow("opacity 0 draws nothing") << QRect(0, 0, 12, 10) << QPoint(4, 4) << 0 << QRect();
    }
    void blitTellsTheBoxItDrew()
    {
        QFETCH(QRect, opaque);
        QFETCH(QPoint, at);
        QFETCH(int, opacity);
        QFETCH(QRect, box);
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap s = Filled(12, 10, {0, 0, 255, 0}), d(40, 30);
        for (int y = opaque.top(); y <= opaque.bottom(); ++y)
            for (int x = opaque.left(); x <= opaque.right(); ++x)
                Put(s, x, y, {9, 9, 9, 0});
        QCOMPARE(p.BlitKeyed(s, d, at.x(), at.y(), std::uint8_t(opacity), platform::clRed), box);
        QCOMPARE(p.BlitKeyedRect(s, d, QRect(0, 0, 12, 10), at.x(), at.y(), std::uint8_t(opacity), platform::clRed),
            box);
    }

    void alphaBlendsUseTheStampsAlpha_data()
    {
        QTest::addColumn<Op>("op");
        QTest::newRow("onto opaque") << Op::BlendAlphaOntoOpaque;
        QTest::newRow("masked") << Op::BlendAlphaMasked;
    }
    void alphaBlendsUseTheStampsAlpha()
    {
        QFETCH(Op, op);
        TestForm tf;
        PelmarProbe p{*tf.form};
        // Stamp alpha per column: 255, 62, 1, 0. The destination's fourth byte
        // (a mask of 9) is kept.
        TBitmap s(4, 1), d = Filled(4, 1, {10, 20, 30, 9});
        const int alpha[] = {255, 62, 1, 0};
        for (int x = 0; x < 4; ++x)
            Put(s, x, 0, {124, 0, 249, alpha[x]});
        const QRect all(0, 0, 4, 1);
        if (op == Op::BlendAlphaOntoOpaque)
            p.BlendAlphaOntoOpaque(s, d, all, 0, 0, platform::clRed);
        else
            p.BlendAlphaMasked(s, d, all, 0, 0, platform::clBlack);
        QCOMPARE(At(d, 0, 0), (Px{123, 0, 248, 9})); // (124*255 + 10*0) >> 8 = 123
        QCOMPARE(At(d, 1, 0), (Px{37, 15, 82, 9}));  // (124*62 + 10*193) >> 8 = 37
        QCOMPARE(At(d, 2, 0), (Px{10, 19, 30, 9}));  // (124 + 10*254) >> 8 = 10
        QCOMPARE(At(d, 3, 0), (Px{10, 20, 30, 9}));  // alpha 0: untouched
    }

    // --- key matching ----------------------------------------------------------------
    void keyIsComparedOnColourBytesOnly_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<Px>("probe"); // the pixel tested against the key
        QTest::addColumn<bool>("drawn");
        const struct {
            const char* name;
            Op op;
        } ops[] = {{"blit", Op::BlitKeyedRect}, {"onto opaque", Op::BlendAlphaOntoOpaque}, {"mask", Op::MaskOpaque},
            {"masked", Op::BlendAlphaMasked}};
        for (const auto& o : ops) {
            const QByteArray n(o.name);
            QTest::newRow(n + ": the key, fourth byte 255") << o.op << Px{0, 0, 255, 255} << false;
            QTest::newRow(n + ": the key, fourth byte 0") << o.op << Px{0, 0, 255, 0} << false;
            QTest::newRow(n + ": the key, fourth byte 77") << o.op << Px{0, 0, 255, 77} << false;
            QTest::newRow(n + ": blue differs") << o.op << Px{1, 0, 255, 200} << true;
            QTest::newRow(n + ": green differs") << o.op << Px{0, 1, 255, 200} << true;
            QTest::newRow(n + ": red differs") << o.op << Px{0, 0, 254, 200} << true;
        }
    }
    void keyIsComparedOnColourBytesOnly()
    {
        QFETCH(Op, op);
        QFETCH(Px, probe);
        QFETCH(bool, drawn);
        TestForm tf;
        PelmarProbe p{*tf.form};
        const QRect one(0, 0, 1, 1);
        TBitmap& gallery = *p.GalleryBitmap();
        switch (op) {
        case Op::BlitKeyedRect: {
            TBitmap s = Filled(1, 1, probe), d = Filled(1, 1, {50, 50, 50, 50});
            p.BlitKeyedRect(s, d, one, 0, 0, 255, platform::clRed);
            QCOMPARE(At(d, 0, 0) != (Px{50, 50, 50, 50}), drawn);
            break;
        }
        case Op::BlendAlphaOntoOpaque: {
            // Here the key is looked for in the destination.
            TBitmap s = Filled(1, 1, {40, 40, 40, 200}), d = Filled(1, 1, probe);
            p.BlendAlphaOntoOpaque(s, d, one, 0, 0, platform::clRed);
            QCOMPARE(At(d, 0, 0) != probe, drawn);
            break;
        }
        case Op::MaskOpaque: {
            TBitmap s = Filled(1, 1, probe);
            p.MaskOpaque(s, gallery, one, 5, 5, platform::clRed);
            QCOMPARE(At(gallery, 5, 5)[3] == 0, drawn);
            break;
        }
        case Op::BlendAlphaMasked: {
            TBitmap s = Filled(1, 1, probe), d = Filled(1, 1, {50, 50, 50, 255});
            p.BlendAlphaMasked(s, d, one, 0, 0, platform::clRed);
            QCOMPARE(At(d, 0, 0) != (Px{50, 50, 50, 255}), drawn);
            break;
        }
        }
    }

    void blendOntoSpriteKeepsItsRedAndMakesNoNewRed()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        // An opaque, pure-red-coloured stamp over a sprite: the key pixels stay,
        // and a pixel one step from the key does not become it.
        TBitmap s = Filled(3, 1, {0, 0, 255, 255});
        TBitmap d(3, 1);
        Put(d, 0, 0, {0, 0, 255, 0}); // the key
        Put(d, 1, 0, {0, 1, 255, 0}); // almost the key
        Put(d, 2, 0, {200, 0, 0, 0}); // blue
        p.BlendAlphaOntoOpaque(s, d, QRect(0, 0, 3, 1), 0, 0, platform::clRed);
        QCOMPARE(At(d, 0, 0), (Px{0, 0, 255, 0}));
        QCOMPARE(At(d, 1, 0), (Px{0, 0, 254, 0}));
        QCOMPARE(At(d, 2, 0), (Px{0, 0, 254, 0}));
    }

    void opacityZeroChangesNothing()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap s = Filled(10, 10, {255, 255, 255, 255}), d = Filled(20, 20, {1, 2, 3, 4});
        const TBitmap before = d;
        p.BlitKeyedRect(s, d, QRect(0, 0, 10, 10), 5, 5, 0, platform::clRed);
        p.BlitKeyed(s, d, 5, 5, 0, platform::clRed);
        QVERIFY(SameBytes(d, before));
    }

    // --- clipping ------------------------------------------------------------------------
    void clipping_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("dstX");
        QTest::addColumn<int>("dstY");
        QTest::addColumn<int>("drawn");       // pixels drawn
        QTest::addColumn<QPoint>("firstDst"); // top-left pixel drawn, or (-1, -1)
        QTest::addColumn<QPoint>("firstSrc"); // the source pixel found there
        // Source 30 x 20, destination 50 x 40.
        const QRect whole(0, 0, 30, 20);
        QTest::newRow("inside") << whole << 5 << 6 << 600 << QPoint(5, 6) << QPoint(0, 0);
        QTest::newRow("DstX -10: columns 10 up from column 0")
            << whole << -10 << 0 << 400 << QPoint(0, 0) << QPoint(10, 0);
        QTest::newRow("DstY -5") << whole << 0 << -5 << 450 << QPoint(0, 0) << QPoint(0, 5);
        QTest::newRow("overhangs right and bottom") << whole << 40 << 30 << 100 << QPoint(40, 30) << QPoint(0, 0);
        QTest::newRow("wholly right") << whole << 50 << 0 << 0 << QPoint(-1, -1) << QPoint();
        QTest::newRow("wholly below") << whole << 0 << 40 << 0 << QPoint(-1, -1) << QPoint();
        QTest::newRow("wholly left") << whole << -30 << 0 << 0 << QPoint(-1, -1) << QPoint();
        QTest::newRow("wholly above") << whole << 0 << -20 << 0 << QPoint(-1, -1) << QPoint();
        QTest::newRow("far away") << whole << 1 << -2000000000 << 0 << QPoint(-1, -1) << QPoint();
        QTest::newRow("Left -10, DstX 5: column 0 at 15")
            << QRect(-10, 0, 40, 20) << 5 << 0 << 600 << QPoint(15, 0) << QPoint(0, 0);
        QTest::newRow("Top -3, DstY 2") << QRect(0, -3, 30, 23) << 0 << 2 << 600 << QPoint(0, 5) << QPoint(0, 0);
        QTest::newRow("rect past the source")
            << QRect(20, 10, 30, 30) << 0 << 0 << 100 << QPoint(0, 0) << QPoint(20, 10);
        QTest::newRow("inner rect") << QRect(3, 4, 5, 6) << 10 << 10 << 30 << QPoint(10, 10) << QPoint(3, 4);
        QTest::newRow("empty rect") << QRect(3, 4, 0, 6) << 10 << 10 << 0 << QPoint(-1, -1) << QPoint();
        QTest::newRow("rect left of the source") << QRect(-20, 0, 10, 20) << 30 << 0 << 0 << QPoint(-1, -1) << QPoint();
    }
    void clipping()
    {
        QFETCH(QRect, rect);
        QFETCH(int, dstX);
        QFETCH(int, dstY);
        QFETCH(int, drawn);
        QFETCH(QPoint, firstDst);
        QFETCH(QPoint, firstSrc);
        TestForm tf;
        PelmarProbe p{*tf.form};
        const TBitmap src = Numbered(30, 20);
        TBitmap dst = Filled(50, 40, {0, 0, 200, 0x11}); // red 200 marks "not drawn"
        p.BlitKeyedRect(src, dst, rect, dstX, dstY, 255, platform::clRed);

        // Every destination pixel against the mapping source (Left + i, Top + j)
        // -> destination (DstX + i, DstY + j), cut to both bitmaps and the rect.
        int count = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 50; ++x) {
                const qint64 sx = qint64(x) - dstX + rect.left(), sy = qint64(y) - dstY + rect.top();
                const bool mapped = sx >= 0 && sy >= 0 && sx < 30 && sy < 20 && sx >= rect.left()
                    && sx < qint64(rect.left()) + rect.width() && sy >= rect.top()
                    && sy < qint64(rect.top()) + rect.height();
                const Px got = At(dst, x, y);
                if (mapped) {
                    QCOMPARE(got, (Px{int(sx), int(sy), 0, 0x11}));
                    if (count++ == 0)
                        first = QPoint(x, y);
                } else {
                    QCOMPARE(got, (Px{0, 0, 200, 0x11}));
                }
            }
        }
        QCOMPARE(count, drawn);
        QCOMPARE(first, firstDst);
        if (drawn > 0)
            QCOMPARE((QPoint{At(dst, first.x(), first.y())[0], At(dst, first.x(), first.y())[1]}), firstSrc);
    }

    void alphaOperationsClipAlike()
    {
        // The same source -> destination mapping in the two alpha blends.
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap src(30, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                Put(src, x, y, {x + 1, y + 1, 1, 255});
        TBitmap a = Filled(50, 40, {0, 0, 200, 255}), b = a;
        p.BlendAlphaOntoOpaque(src, a, QRect(-10, -4, 40, 24), 35, -1, platform::clRed);
        p.BlendAlphaMasked(src, b, QRect(-10, -4, 40, 24), 35, -1, platform::clRed);
        QVERIFY(SameBytes(a, b));
        QCOMPARE(At(a, 45, 3), (Px{0, 0, 0, 255}));    // source (0, 0)
        QCOMPARE(At(a, 49, 10), (Px{4, 7, 0, 255}));   // source (4, 7)
        QCOMPARE(At(a, 44, 10), (Px{0, 0, 200, 255})); // left of the source
        QCOMPARE(At(a, 45, 2), (Px{0, 0, 200, 255}));  // above it
    }

    // --- the bomb --------------------------------------------------------------------------
    void drawBombCell_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("cell"); // -1: nothing
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("8") << 8 << 0;
        QTest::newRow("16") << 16 << 0;
        QTest::newRow("9") << 9 << 1;
        QTest::newRow("7") << 7 << 7;
        QTest::newRow("-1") << -1 << -1;
        QTest::newRow("-7") << -7 << -1;
        QTest::newRow("-9") << -9 << -1;
        QTest::newRow("-8") << -8 << 0;
    }
    void drawBombCell()
    {
        QFETCH(int, frame);
        QFETCH(int, cell);
        TestForm tf;
        PelmarProbe p{*tf.form};
        const TBitmap& strip = tf.form->ConAnim->Picture;
        QCOMPARE(strip.Width(), 416);
        QCOMPARE(strip.Height(), 23);
        const Px back{90, 80, 70, 0x22};
        TBitmap d = Filled(200, 100, back);
        const int X = 100, Y = 50; // the cell's top-left lands at (74, 39)
        p.DrawBomb(d, X, Y, frame);

        int changed = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                const Px got = At(d, x, y);
                const bool inCell = cell >= 0 && x >= 74 && x < 74 + 52 && y >= 39 && y < 39 + 23;
                if (!inCell) {
                    QCOMPARE(got, back);
                    continue;
                }
                const Px s = At(strip, cell * 52 + (x - 74), y - 39);
                if (s[0] == 0 && s[1] == 0 && s[2] == 255) {
                    QCOMPARE(got, back);
                    continue;
                }
                Px want = back;
                for (int c = 0; c < 3; ++c)
                    want[std::size_t(c)] = (s[std::size_t(c)] * 190 + back[std::size_t(c)] * 65) >> 8;
                QCOMPARE(got, want);
                ++changed;
            }
        }
        if (cell >= 0)
            QVERIFY(changed > 0); // the cell holds a bomb, not only background
    }

    void bombCellsComeFromTheirOwnColumns()
    {
        // A strip whose cell n is filled with blue 10 * n + 1 (the stored
        // picture's cells may look alike): frame 9 takes columns 52 to 103.
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap strip(416, 23);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 416; ++x)
                Put(strip, x, y, {10 * (x / 52) + 1, 0, 0, 0});
        Put(strip, 52 + 7, 5, {0, 0, 255, 0}); // a key pixel in cell 1
        tf.form->ConAnim->Picture = strip;
        const struct {
            int frame, blue;
        } cases[] = {{9, (11 * 190) >> 8}, {0, (1 * 190) >> 8}, {15, (71 * 190) >> 8}, {-16, (1 * 190) >> 8}};
        for (const auto& c : cases) {
            TBitmap d = Filled(100, 40, {0, 0, 0, 0});
            p.DrawBomb(d, 50, 20, c.frame); // cell at (24, 9) to (75, 31)
            QCOMPARE(At(d, 24, 9)[0], c.blue);
            QCOMPARE(At(d, 75, 31)[0], c.blue);
            QCOMPARE(At(d, 23, 9)[0], 0);
            QCOMPARE(At(d, 76, 31)[0], 0);
            QCOMPARE(At(d, 24 + 7, 9 + 5)[0], c.frame == 9 ? 0 : c.blue);
        }
    }

    void bombPartlyOutside()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap d = Filled(60, 30, {0, 0, 0, 0});
        p.DrawBomb(d, 0, 29, 3);      // centre on the corner: a quarter inside
        p.DrawBomb(d, -100, -100, 3); // wholly outside
        p.DrawBomb(d, 500, 500, 3);
        QCOMPARE(At(d, 59, 0), (Px{0, 0, 0, 0}));
    }

    // --- the mask -----------------------------------------------------------------------
    // New bitmaps are black with every fourth byte 255, small or as large as
    // the display's frames, alone or side by side in one block, and a copy is
    // a bitmap of its own. Side by side, a write stays in its own bitmap, and
    // a copy outlives the bitmaps it came from.
    void newBitmapsAreBlackAndCopiesAreTheirOwn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("sideBySide"); // 0: alone
        QTest::newRow("a bomb cell") << QSize(52, 23) << 0;
        QTest::newRow("a frame of the display") << QSize(780, 516) << 0;
        QTest::newRow("a large window's frame") << QSize(1920, 1080) << 0;
        QTest::newRow("three frames of the display side by side") << QSize(780, 516) << 3;
        QTest::newRow("two bomb cells side by side") << QSize(52, 23) << 2;
        QTest::newRow("none side by side") << QSize(780, 516) << -1;
        // Wider than a block may be laid out: each made on its own.
        QTest::newRow("three too wide to lie side by side") << QSize(0x8000, 8) << 3;
    }
    void newBitmapsAreBlackAndCopiesAreTheirOwn()
    {
        QFETCH(QSize, size);
        QFETCH(int, sideBySide);
        const auto black = [](const TBitmap& b) {
            for (int y = 0; y < b.Height(); ++y) {
                const std::uint8_t* row = b.ScanLine(y);
                for (int i = 0; i < b.Width() * 4; ++i)
                    if (row[i] != (i % 4 == 3 ? 255 : 0))
                        return QStringLiteral("byte %1 of row %2 is %3").arg(i).arg(y).arg(row[i]);
            }
            return QString();
        };
        std::vector<TBitmap> all = sideBySide == 0 ? std::vector<TBitmap>{TBitmap(size.width(), size.height())}
                                                   : TBitmap::SideBySide32(sideBySide, size.width(), size.height());
        QCOMPARE(int(all.size()), sideBySide == 0 ? 1 : std::max(0, sideBySide));
        if (all.empty())
            return;
        for (const TBitmap& b : all) {
            QCOMPARE(b.Width(), size.width());
            QCOMPARE(b.Height(), size.height());
            QVERIFY(b.Is32());
            QCOMPARE(b.Image().bytesPerLine(), size.width() * 4);
            QCOMPARE(black(b), QString());
        }
        TBitmap& b = all[all.size() / 2];
        b.FillRect(0, 0, size.width(), size.height(), platform::RGBColor(1, 2, 3));
        for (const TBitmap& other : all)
            if (&other != &b)
                QCOMPARE(black(other), QString());
        TBitmap copy = b;
        copy.FillRect(0, 0, 10, 10, platform::RGBColor(200, 100, 50));
        QCOMPARE(b.Pixel(5, 5), platform::RGBColor(1, 2, 3));
        QCOMPARE(copy.Pixel(5, 5), platform::RGBColor(200, 100, 50));
        TBitmap kept = b; // never written: it shares the pixels
        // Made again at another size, it is black again.
        b.SetSize32(size.height(), size.width());
        QCOMPARE(b.Pixel(5, 5), TColor(0));
        QCOMPARE(b.FourthByte(5, 5), 255);
        QCOMPARE(b.Width(), size.height());
        all.clear();
        QCOMPARE(kept.Pixel(size.width() - 1, size.height() - 1), platform::RGBColor(1, 2, 3));
        QCOMPARE(kept.FourthByte(size.width() - 1, size.height() - 1), 255);
    }

    // When the one block for the three pictures of the display cannot be
    // mapped, each gets a bitmap of its own: whole, black and apart.
    void displayPicturesFallBackWhenTheBlockCannotBeMapped()
    {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0)
            _exit(SideBySideWithoutRoomForTheBlock());
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), qPrintable(QString::number(status)));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void resetMaskKeepsColours()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap b(7, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                Put(b, x, y, {x, y, x + y, (x * 37) & 0xFF});
        p.ResetMask(b);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                QCOMPARE(At(b, x, y), (Px{x, y, x + y, 255}));
    }

    void maskOpaqueWritesTheSilhouette()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap& g = *p.GalleryBitmap();
        for (int y = 0; y < g.Height(); ++y)
            for (int x = 0; x < g.Width(); ++x)
                g.ScanLine(y)[x * 4 + 3] = 7;
        const TBitmap colours = g;
        // A 4 x 3 source: the key everywhere but a diagonal.
        TBitmap s = Filled(4, 3, {0, 0, 255, 0});
        Put(s, 0, 0, {1, 2, 3, 0});
        Put(s, 1, 1, {0, 0, 254, 255});
        Put(s, 2, 2, {9, 9, 9, 9});
        p.MaskOpaque(s, g, QRect(0, 0, 4, 3), 100, 200, platform::clRed);
        for (int y = 0; y < g.Height(); ++y) {
            for (int x = 0; x < g.Width(); ++x) {
                const bool under = (x == 100 && y == 200) || (x == 101 && y == 201) || (x == 102 && y == 202);
                QCOMPARE(int(g.ScanLine(y)[x * 4 + 3]), under ? 0 : 255);
                QCOMPARE(std::memcmp(g.ScanLine(y) + x * 4, colours.ScanLine(y) + x * 4, 3), 0);
            }
        }
    }

    void maskOpaqueOutside_data()
    {
        QTest::addColumn<int>("dstX");
        QTest::addColumn<int>("dstY");
        QTest::addColumn<bool>("reset");
        QTest::newRow("beyond the right edge") << 780 << 100 << true;
        QTest::newRow("beyond the bottom edge") << 100 << 516 << true;
        QTest::newRow("far right") << 5000 << 5000 << true;
        QTest::newRow("beyond the left edge") << -4 << 100 << false;
        QTest::newRow("beyond the top edge") << 100 << -3 << false;
    }
    void maskOpaqueOutside()
    {
        QFETCH(int, dstX);
        QFETCH(int, dstY);
        QFETCH(bool, reset);
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap& g = *p.GalleryBitmap();
        for (int y = 0; y < g.Height(); ++y)
            for (int x = 0; x < g.Width(); ++x)
                g.ScanLine(y)[x * 4 + 3] = std::uint8_t(x & 1 ? 0 : 3);
        const TBitmap before = g;
        const TBitmap s = Filled(4, 3, {1, 1, 1, 1}); // no key pixel at all
        p.MaskOpaque(s, g, QRect(0, 0, 4, 3), dstX, dstY, platform::clRed);
        if (!reset) {
            QVERIFY(SameBytes(g, before));
            return;
        }
        for (int y = 0; y < g.Height(); ++y)
            for (int x = 0; x < g.Width(); ++x) {
                QCOMPARE(int(g.ScanLine(y)[x * 4 + 3]), 255);
                QCOMPARE(std::memcmp(g.ScanLine(y) + x * 4, before.ScanLine(y) + x * 4, 3), 0);
            }
    }

    void maskOpaqueResetsTheGalleryWhateverItsDestination()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap& g = *p.GalleryBitmap();
        g.ScanLine(10)[10 * 4 + 3] = 0;
        TBitmap other = Filled(5, 5, {1, 1, 1, 9});
        p.MaskOpaque(Filled(2, 2, {0, 0, 0, 0}), other, QRect(0, 0, 2, 2), 1, 1, platform::clRed);
        QCOMPARE(int(g.ScanLine(10)[10 * 4 + 3]), 255);
        QCOMPARE(At(other, 1, 1), (Px{1, 1, 1, 0}));
        QCOMPARE(At(other, 3, 3), (Px{1, 1, 1, 9}));
    }

    void blendAlphaMaskedLeavesMaskedAndTransparentPixels()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        // 8 x 8 destination, mask 0 on the left half; stamp alpha 0 on its top half.
        TBitmap d(8, 8), s(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                Put(d, x, y, {100, 100, 100, x < 4 ? 0 : 255});
                Put(s, x, y, {200, 50, 250, y < 4 ? 0 : 128});
            }
        const TBitmap before = d;
        p.BlendAlphaMasked(s, d, QRect(0, 0, 8, 8), 0, 0, platform::clRed);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                if (x < 4 || y < 4)
                    QCOMPARE(At(d, x, y), At(before, x, y));
                else
                    QCOMPARE(At(d, x, y),
                        (Px{(200 * 128 + 100 * 127) >> 8, (50 * 128 + 100 * 127) >> 8, (250 * 128 + 100 * 127) >> 8,
                            255}));
            }
    }

    void glowKeyBlackIsSkipped()
    {
        // The glow is blended with key black: its empty rim draws nothing even
        // where a fourth byte would let it.
        TestForm tf;
        PelmarProbe p{*tf.form};
        TBitmap s = Filled(2, 1, {0, 0, 0, 200});
        Put(s, 1, 0, {0, 0, 1, 200});
        TBitmap d = Filled(2, 1, {60, 60, 60, 255});
        p.BlendAlphaMasked(s, d, QRect(0, 0, 2, 1), 0, 0, platform::clBlack);
        QCOMPARE(At(d, 0, 0), (Px{60, 60, 60, 255}));
        QCOMPARE(At(d, 1, 0), (Px{(60 * 55) >> 8, (60 * 55) >> 8, (200 + 60 * 55) >> 8, 255}));
    }
};

QTEST_MAIN(TestPixelOps)
#include "test_pixelops.moc"
