// Frame composition: the gallery bands, the thrower with or without his
// hands, the target behind the next seat row, the bombs while a game runs,
// the "GAME OVER" caption while none runs, and the finished frame that a
// paint shows.
#include "support/fakes.h"
#include "support/pixels.h"
#include "support/probe.h"

#include <QtTest>
#include <array>

using platform::TBitmap;
using platform::TColor;

namespace {

bool SameColour(const TBitmap& a, int ax, int ay, const TBitmap& b, int bx, int by)
{
    return std::memcmp(a.ScanLine(ay) + ax * 4, b.ScanLine(by) + bx * 4, 3) == 0;
}

// Colour bytes of `colour` ($00BBGGRR) in memory order, with the blend at
// opacity 255 applied ((c * 255) >> 8 = c - 1 for c >= 1).
TColor Blitted(TColor colour)
{
    const auto down = [](int c) { return (c * 255) >> 8; };
    return platform::RGBColor(down(platform::GetRValue(colour)), down(platform::GetGValue(colour)),
        down(platform::GetBValue(colour)));
}

const TColor TargetColour = platform::RGBColor(30, 60, 90);
const TColor OtherTargetColour = platform::RGBColor(200, 100, 10);

// A game frame with a known scene: thrower at the left facing left and
// armed, target far from him walking left, both target pictures one solid
// colour, no bombs.
struct Scene {
    TestForm tf;
    PelmarProbe p{*tf.form};
    Scene()
    {
        p.Playing() = true;
        p.ThrowerX() = 100;
        p.ThrowerDir() = -1;
        p.LastThrowTick() = tf.ticks.now - 1000;
        p.TargetX() = 600;
        p.TargetY() = 400;
        p.TargetSpeed() = -3;
        p.TargetLeftBitmap()->FillRect(0, 0, 150, 160, TargetColour);
        p.TargetRightBitmap()->FillRect(0, 0, 150, 160, OtherTargetColour);
    }
    // The finished frame: the one a paint shows.
    const TBitmap& Frame() { return *p.ViewBitmap(); }
    const TBitmap& Gallery() { return *p.GalleryBitmap(); }
};

int CountColour(const TBitmap& b, TColor colour, QRect* box = nullptr)
{
    int n = 0;
    QRect r;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) == colour) {
                ++n;
                r = r.united(QRect(x, y, 1, 1));
            }
    if (box)
        *box = r;
    return n;
}

} // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    // --- the target behind the next seat row ------------------------------------------------------
    void targetLayering_data()
    {
        QTest::addColumn<int>("targetY");
        QTest::addColumn<int>("firstHidden"); // first row of the figure covered by a later band; -1: none
        // The figure is drawn after the first band from the third on whose
        // bottom + 84 reaches TargetY; the next band covers its lower rows.
        QTest::newRow("342: after band 3, band 4 covers from 258") << 342 << 258;
        QTest::newRow("343: after band 4, nothing covered") << 343 << -1;
        QTest::newRow("345: after band 4, lowest row under band 5") << 345 << 344;
        QTest::newRow("376: row 0 of the walk, after band 4") << 376 << 344;
        QTest::newRow("556: lowest wobble, after band 6, cut by the edge") << 556 << -1;
        QTest::newRow("100: high up, still not before band 3") << 100 << -1;
    }
    void targetLayering()
    {
        QFETCH(int, targetY);
        QFETCH(int, firstHidden);
        Scene s;
        s.p.TargetY() = targetY;
        s.p.RenderFrame();
        const int top = targetY - 160;
        for (int y = std::max(0, top - 1); y < std::min(516, targetY + 1); ++y) {
            const bool figure = y >= top && y < targetY && (firstHidden < 0 || y < firstHidden);
            for (int x : {525, 600, 674}) {
                if (figure)
                    QCOMPARE(s.Frame().Pixel(x, y), Blitted(TargetColour));
                else
                    QVERIFY2(SameColour(s.Frame(), x, y, s.Gallery(), x, y), qPrintable(QString::number(y)));
            }
        }
        // Its side edges: columns 524 and 675 are gallery.
        const int y = std::clamp(targetY - 10, 0, 515);
        QVERIFY(SameColour(s.Frame(), 524, y, s.Gallery(), 524, y));
        QVERIFY(SameColour(s.Frame(), 675, y, s.Gallery(), 675, y));
    }

    void targetBelowTheLastBandIsNotDrawn()
    {
        // 516 + 84 = 600 is the last reach: a target with its feet lower is never drawn.
        Scene s;
        s.p.TargetY() = 601;
        s.p.RenderFrame();
        QVERIFY(SameColour(s.Frame(), 600, 500, s.Gallery(), 600, 500));
        s.p.TargetY() = 600;
        s.p.RenderFrame();
        QCOMPARE(s.Frame().Pixel(600, 500), Blitted(TargetColour));
    }

    void targetPictureFollowsItsDirection_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<TColor>("colour");
        QTest::newRow("walking right: right picture") << 3 << OtherTargetColour;
        QTest::newRow("standing: left picture") << 0 << TargetColour;
        QTest::newRow("walking left: left picture") << -1 << TargetColour;
    }
    void targetPictureFollowsItsDirection()
    {
        QFETCH(int, speed);
        QFETCH(TColor, colour);
        Scene s;
        s.p.TargetSpeed() = speed;
        s.p.RenderFrame();
        QCOMPARE(s.Frame().Pixel(600, 300), Blitted(colour));
    }

    void targetLiesOverTheThrowerInTheSameBand()
    {
        Scene s;
        s.p.TargetX() = 100; // right over the thrower
        s.p.TargetY() = 200; // drawn after band 3, like the thrower
        s.p.RenderFrame();
        for (int y = 40; y < 200; y += 7)
            QCOMPARE(s.Frame().Pixel(100, y), Blitted(TargetColour));
    }

    // --- the thrower and his hands ---------------------------------------------------------------
    void throwerAndHands_data()
    {
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("sinceThrow");
        QTest::addColumn<bool>("armed");
        QTest::newRow("facing left, armed: hands at +47") << -1 << 501 << true;
        QTest::newRow("facing right, armed: hands at +50") << 1 << 501 << true;
        QTest::newRow("facing left, 500 ms: no hands") << -1 << 500 << false;
        QTest::newRow("facing right, just thrown: no hands") << 1 << 0 << false;
    }
    void throwerAndHands()
    {
        QFETCH(int, dir);
        QFETCH(int, sinceThrow);
        QFETCH(bool, armed);
        Scene s;
        s.p.ThrowerX() = 300;
        s.p.ThrowerDir() = dir;
        s.p.LastThrowTick() = s.tf.ticks.now - platform::Tick(sinceThrow);
        s.p.RenderFrame();
        QCOMPARE(s.p.Armed(), armed);

        // What the thrower alone gives over the gallery.
        const TBitmap& figure = dir > 0 ? *s.p.ThrowerMirrorBitmap() : s.tf.form->SnelkImg->Picture;
        const TBitmap& hands = dir > 0 ? *s.p.HandsMirrorBitmap() : s.tf.form->ConHands->Picture;
        const int offset = dir > 0 ? 50 : 47;
        TBitmap expected = s.Gallery();
        s.p.BlitKeyed(figure, expected, 300 - 75, 0, 255, platform::clRed);
        if (armed)
            expected.Draw(300 - 75 + offset, 154, hands);

        for (int y = 0; y < 183; ++y)
            for (int x = 300 - 75 - 1; x <= 300 + 75; ++x)
                QVERIFY2(SameColour(s.Frame(), x, y, expected, x, y),
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        if (armed) {
            for (int y = 0; y < hands.Height(); ++y)
                for (int x = 0; x < hands.Width(); ++x)
                    QVERIFY(SameColour(s.Frame(), 225 + offset + x, 154 + y, hands, x, y));
        }
    }

    void figuresClippedOrOutside()
    {
        Scene s;
        s.p.ThrowerX() = 0; // half outside on the left
        s.p.TargetX() = 780;
        s.p.TargetY() = 556;
        s.p.RenderFrame();
        QCOMPARE(s.Frame().Pixel(779, 500), Blitted(TargetColour));
        TBitmap expected = s.Gallery();
        s.p.BlitKeyed(s.tf.form->SnelkImg->Picture, expected, -75, 0, 255, platform::clRed);
        expected.Draw(-75 + 47, 154, s.tf.form->ConHands->Picture);
        for (int y = 0; y < 183; ++y)
            for (int x = 0; x < 80; ++x)
                QVERIFY(SameColour(s.Frame(), x, y, expected, x, y));

        // Wholly outside: nothing but the gallery.
        s.p.ThrowerX() = -1000;
        s.p.TargetX() = 5000;
        s.p.RenderFrame();
        for (int y = 0; y < 516; ++y)
            for (int x = 0; x < 780; ++x)
                QVERIFY(SameColour(s.Frame(), x, y, s.Gallery(), x, y));
    }

    // --- bands ------------------------------------------------------------------------------------
    void bandsAreTheGalleryShownOpaque()
    {
        // The gallery's fourth byte is a mask, 0 under the last silhouette;
        // the bands take its colours and leave the mask behind.
        Scene s;
        s.p.ThrowerX() = -1000;
        s.p.TargetX() = 5000;
        TBitmap& g = *s.p.GalleryBitmap();
        for (int y = 0; y < 516; ++y)
            for (int x = 0; x < 780; ++x)
                g.ScanLine(y)[x * 4 + 3] = std::uint8_t((x + y) & 1 ? 0 : 77);
        s.p.RenderFrame();
        for (int y = 0; y < 516; ++y)
            for (int x = 0; x < 780; ++x) {
                QVERIFY(SameColour(s.Frame(), x, y, g, x, y));
                QCOMPARE(s.Frame().FourthByte(x, y), std::uint8_t(255));
            }
    }

    // --- no game: no figures, the caption ------------------------------------------------------------
    void noFiguresAndNoBombsWhileNoGameRuns()
    {
        Scene s;
        s.p.Playing() = false;
        tConBom bomb;
        bomb.X = 400;
        bomb.Y = 300;
        s.p.Bombs().push_back(bomb);
        s.p.RenderFrame();
        QCOMPARE(s.p.Bombs().front().Y, 300); // the bomb pass did not run
        // Away from the caption the frame is the gallery, thrower and target
        // places included.
        for (int y = 0; y < 516; ++y) {
            if (y >= 95 && y < 270)
                continue;
            for (int x = 0; x < 780; ++x)
                QVERIFY2(SameColour(s.Frame(), x, y, s.Gallery(), x, y),
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        // During a game the pass runs.
        s.p.Playing() = true;
        s.p.RenderFrame();
        QCOMPARE(s.p.Bombs().front().Y, 308);
    }

    void gameOverCaption()
    {
        Scene s;
        s.p.Playing() = false;
        s.p.RenderFrame();
        const TColor blue = platform::clBlue, navy = platform::clNavy;
        QRect blueBox, navyBox;
        const int blues = CountColour(s.Frame(), blue, &blueBox);
        const int navies = CountColour(s.Frame(), navy, &navyBox);
        QVERIFY2(blues > 3000, qPrintable(QString::number(blues)));
        QVERIFY2(navies > 300, qPrintable(QString::number(navies)));
        // Blue from its box's top-left at (70, 100); navy 4 pixels right and
        // down, showing past the blue's right and lower edges.
        QVERIFY(blueBox.left() >= 70 && blueBox.left() < 90);
        QVERIFY(blueBox.top() >= 100 && blueBox.top() < 150);
        QVERIFY(blueBox.right() < 779);
        QVERIFY(navyBox.left() >= blueBox.left() + 4);
        QVERIFY(navyBox.top() >= blueBox.top() + 4);
        QVERIFY(navyBox.right() > blueBox.right());
        QVERIFY(navyBox.bottom() > blueBox.bottom());
        // And the shown picture has it too.
        QCOMPARE(CountColour(*s.p.ViewBitmap(), blue), blues);

        // A game frame has no caption.
        s.p.Playing() = true;
        s.p.RenderFrame();
        QCOMPARE(CountColour(s.Frame(), blue), CountColour(s.Gallery(), blue));
    }

    void startUpShowsTheIdleFrame()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        QVERIFY(!p.Playing());
        QVERIFY(CountColour(*p.ViewBitmap(), platform::clBlue) > 3000);
        QVERIFY(p.Armed()); // LastThrowTick 0: the whole tick count has passed
    }

    // --- what is shown ------------------------------------------------------------------------------------
    // Whatever a frame shows, it is opaque: its fourth bytes are all 0xFF,
    // whatever the gallery's mask, the hands' picture or anything drawn on
    // the bitmap it was built in held there (a surface with an alpha channel
    // shows the picture as it is).
    void theFinishedFrameIsOpaque_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("dir");
        QTest::newRow("game, facing left") << true << -1;
        QTest::newRow("game, facing right") << true << 1;
        QTest::newRow("no game, the caption") << false << 1;
    }

    void theFinishedFrameIsOpaque()
    {
        QFETCH(bool, playing);
        QFETCH(int, dir);
        Scene s;
        s.p.Playing() = playing;
        s.p.ThrowerDir() = dir;
        s.p.TargetX() = 140;
        s.p.TargetY() = 300;
        for (TBitmap* b : {s.p.GalleryBitmap().get(), s.p.HandsMirrorBitmap().get(), &s.tf.form->ConHands->Picture,
                 s.p.FrameBitmap().get(), s.p.ViewBitmap().get()})
            for (int y = 0; y < b->Height() && b->Is32(); ++y)
                for (int x = 0; x < b->Width(); ++x)
                    b->ScanLine(y)[x * 4 + 3] = std::uint8_t(x & 3 ? 0 : 9);
        for (int frame = 0; frame < 3; ++frame) {
            s.p.Bombs().push_back(tConBom{100 + 40 * frame, 160, 0, false});
            s.p.ThrowerX() += 20;
            s.p.RenderFrame();
            QVERIFY(s.p.Armed());
            for (int y = 0; y < 516; ++y)
                for (int x = 0; x < 780; ++x)
                    QVERIFY2(s.Frame().FourthByte(x, y) == 255,
                        qPrintable(QStringLiteral("frame %1 at %2,%3").arg(frame).arg(x).arg(y)));
        }
    }

    // A frame is built on the one before last, moving only what changed. Two
    // windows play the same scenes side by side; the second has both its
    // frame bitmaps scribbled over before every frame, so it must build each
    // one whole. Both must show the same, byte for byte, fourth bytes
    // included: figures walking, turning and jumping, the target behind each
    // row of seats, hands coming and going, sacks falling and hitting (which
    // stamps the gallery), idle frames with the caption, fresh scenes.
    void framesBuiltOnTheLastAreWholeFrames()
    {
        Scene a, b;
        a.p.m_random().Randomize(99);
        b.p.m_random().Randomize(99);
        std::uint32_t seed = 2024;
        const auto next = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % std::uint32_t(n));
        };
        const int rowFeet[] = {342, 343, 345, 364, 450, 536, 200, 600, 601};
        int hits = 0, idle = 0;
        for (int step = 0; step < 300; ++step) {
            const int change = next(20);
            const int throwerStep = change == 1 ? next(900) - 450 : (next(2) ? 10 : -10);
            const int targetStep = change == 5 ? next(900) - 450 : next(23) - 11;
            const bool newRow = change == 6 || step % 40 == 0;
            const int feet = newRow ? rowFeet[std::size_t(next(int(std::size(rowFeet))))] : next(7) - 3;
            const int aim = next(61) - 30; // where a sack is let go, from the target's centre
            for (Scene* s : {&a, &b}) {
                PelmarProbe& p = s->p;
                p.Playing() = change != 0;
                p.ThrowerX() += throwerStep;
                if (change == 2)
                    p.ThrowerDir() = -p.ThrowerDir();
                p.LastThrowTick() = s->tf.ticks.now - (change == 3 || change == 4 ? 0 : 1000);
                p.TargetX() += targetStep;
                p.TargetY() = newRow ? feet : p.TargetY() + feet;
                if (change == 7)
                    p.TargetSpeed() = -p.TargetSpeed();
                if (change == 8 || change == 9)
                    p.Bombs().push_back(tConBom{p.TargetX() + aim, 160, 0, false});
                if (change == 10)
                    p.ResetScene();
            }

            // The second window's frame and view, scribbled over.
            b.p.FrameBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(step & 0xFF, 7, 200));
            b.p.ViewBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(1, step & 0xFF, 9));
            const int hitsBefore = a.p.HitCount();
            a.p.RenderFrame();
            b.p.RenderFrame();
            hits += a.p.HitCount() > hitsBefore;
            idle += change == 0;
            QCOMPARE(a.p.HitCount(), b.p.HitCount());
            for (int y = 0; y < 516; ++y)
                QVERIFY2(std::memcmp(a.Frame().ScanLine(y), b.Frame().ScanLine(y), 780 * 4) == 0,
                    qPrintable(QStringLiteral("step %1, row %2").arg(step).arg(y)));
        }
        QVERIFY2(hits > 3, qPrintable(QString::number(hits)));
        QVERIFY(idle > 3);
    }

    // Two sacks hit in one frame: the frames after it, built on the ones
    // before, take the gallery again under both splats, not only the
    // second's. With the game's stamps the glow's box holds every splat's,
    // so here the glow is a small one that changes nothing: each splat is
    // then taken again in its own box. As above, the second window has its
    // frames scribbled over, so it builds each one whole.
    void twoHitsInOneFrameAreBothTakenAgain()
    {
        Scene a, b;
        for (Scene* s : {&a, &b}) {
            s->p.GlowBitmap()->SetSize32(4, 4); // black: the key of the glow, drawn nowhere
            s->p.m_random().Randomize(4242);
        }
        // The target's picture lies at (525, 240)-(675, 400). The sacks land
        // after their fall of 8 at its corners (10, 10) and (140, 150).
        const QRect target(525, 240, 150, 160);
        const tConBom first{target.x() + 10, target.y() + 10 - 8, 0, false};
        const tConBom second{target.x() + 140, target.y() + 150 - 8, 0, false};
        const QImage before = a.Gallery().Image().copy(); // a copy of its own: no write to the gallery moves it
        const auto frame = [&](int n) {
            b.p.FrameBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(n, 7, 200));
            b.p.ViewBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(1, n, 9));
            a.p.RenderFrame();
            b.p.RenderFrame();
            for (int y = 0; y < 516; ++y)
                QVERIFY2(std::memcmp(a.Frame().ScanLine(y), b.Frame().ScanLine(y), 780 * 4) == 0,
                    qPrintable(QStringLiteral("frame %1, row %2").arg(n).arg(y)));
        };
        frame(0);
        frame(1);
        for (Scene* s : {&a, &b})
            s->p.Bombs() = {first, second};
        frame(2);
        QCOMPARE(a.p.HitCount(), 2);
        // The first splat changed the gallery where the second's box does not reach.
        const QRect secondSplat(second.X - 84, second.Y + 8 - 85, 168, 170);
        int firstOnly = 0;
        for (int y = 0; y < 516; ++y)
            for (int x = 0; x < 780; ++x)
                if (!secondSplat.contains(x, y)
                    && std::memcmp(a.Gallery().ScanLine(y) + x * 4, before.constScanLine(y) + x * 4, 3) != 0)
                    ++firstOnly;
        QVERIFY2(firstOnly > 100, qPrintable(QString::number(firstOnly)));
        for (int n = 3; n < 6; ++n)
            frame(n);
    }

    // What reaches the window is each frame: the paint after a frame shows
    // only what changed, and together with what was on screen before it is
    // the view, pixel for pixel.
    void theWindowShowsEveryFrame()
    {
        Scene s;
        QWidget& window = *s.tf.form;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto shown = [&] {
            const QImage shot =
                window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QRect display = s.tf.form->Display->geometry();
            const QImage& view = s.p.ViewBitmap()->Image();
            for (int y = 0; y < display.height(); ++y)
                for (int x = 0; x < display.width(); ++x)
                    if ((shot.pixel(display.x() + x, display.y() + y) ^ view.pixel(x, y)) & 0xFFFFFF)
                        return false;
            return true;
        };
        QTRY_VERIFY(shown());
        for (int frame = 0; frame < 12; ++frame) {
            s.p.ThrowerX() += 37;
            s.p.ThrowerDir() = frame % 3 == 0 ? 1 : -1;
            s.p.LastThrowTick() = s.tf.ticks.now - (frame % 2 ? 0 : 1000);
            s.p.TargetX() -= 29;
            s.p.TargetY() = frame % 4 == 0 ? 450 : 364;
            s.p.Bombs().push_back(tConBom{50 * frame + 20, 160, 0, false});
            s.p.Playing() = frame != 6; // one idle frame, with the caption
            s.p.RenderFrame();
            QTRY_VERIFY2(shown(), qPrintable(QStringLiteral("frame %1").arg(frame)));
        }
    }

    void repaintShowsTheLastFrameUnchanged()
    {
        Scene s;
        s.p.RenderFrame();
        TBitmap view = *s.p.ViewBitmap();
        const auto paint = [&] {
            QImage shot(780, 516, QImage::Format_RGB32);
            shot.fill(Qt::white);
            s.tf.form->Pb->render(&shot);
            return shot;
        };
        const QImage first = paint();
        for (int y = 0; y < 516; y += 3)
            for (int x = 0; x < 780; x += 3)
                QCOMPARE(first.pixel(x, y) & 0xFFFFFF, view.Image().pixel(x, y) & 0xFFFFFF);

        // Pictures change between frames (a stamp, a half-built frame): a
        // paint without a new frame still shows the last one.
        s.p.GalleryBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(1, 2, 3));
        s.p.FrameBitmap()->FillRect(0, 0, 780, 516, platform::RGBColor(4, 5, 6));
        s.tf.form->FormPaint();
        QCOMPARE(paint(), first);
        for (int y = 0; y < 516; ++y)
            QCOMPARE(std::memcmp(s.p.ViewBitmap()->ScanLine(y), view.ScanLine(y), 780 * 4), 0);
    }
};

QTEST_MAIN(TestFrame)
#include "test_frame.moc"
