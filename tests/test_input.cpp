// The player's input and the bombs: aiming, the cursor, throwing, re-arming,
// the fall and the hit test of the bomb pass.
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"

#include <QtTest>

using platform::Tick;

namespace {

// Makes the shown target picture pure red except for one opaque block
// (sprite coordinates, right and bottom exclusive).
void PaintTarget(platform::TBitmap& target, QRect block)
{
    target.FillRect(0, 0, target.Width(), target.Height(), platform::clRed);
    target.FillRect(block.left(), block.top(), block.left() + block.width(), block.top() + block.height(),
        platform::RGBColor(10, 20, 30));
}

// Puts the target still, at a known place, walking left (TargetLeftBitmap).
void PlaceTarget(PelmarProbe& p, int x, int y)
{
    p.TargetX() = x;
    p.TargetY() = y;
    p.TargetSpeed() = -1;
}

// One bomb pass on a fresh frame, as inside RenderFrame.
void Pass(PelmarProbe& p) { p.BombPass(); }

} // namespace

class TestInput : public QObject {
    Q_OBJECT
private slots:
    void aimAndCursor_data()
    {
        QTest::addColumn<int>("mouseX");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("step");
        // The thrower stands at 400, facing left.
        QTest::newRow("far left") << 10 << 1 << -1 << 10;
        QTest::newRow("6 left") << 394 << 1 << -1 << 10;
        QTest::newRow("5 left: dead zone") << 395 << 1 << -1 << 0;
        QTest::newRow("centre: dead zone, cursor right") << 400 << 2 << -1 << 0;
        QTest::newRow("5 right: dead zone") << 405 << 2 << -1 << 0;
        QTest::newRow("6 right") << 406 << 2 << 1 << 10;
        QTest::newRow("far right") << 770 << 2 << 1 << 10;
    }
    void aimAndCursor()
    {
        QFETCH(int, mouseX);
        QFETCH(int, cursor);
        QFETCH(int, dir);
        QFETCH(int, step);
        TestForm tf;
        PelmarProbe p{*tf.form};
        p.ThrowerX() = 400;
        p.ThrowerDir() = -1;
        p.ThrowerStep() = 10;
        tf.form->DisplayMouseMove(mouseX, 50);
        QCOMPARE(p.AimX(), mouseX);
        QCOMPARE(tf.form->Display->cursor().pixmap().toImage(), platform::ScreenCursor(cursor).pixmap().toImage());
        QCOMPARE(p.ThrowerDir(), dir);
        QCOMPARE(p.ThrowerStep(), step);
    }

    // The two arrows, drawn for the window's scale (this test also runs with
    // QT_SCALE_FACTOR=2: test_input_scale2).
    void cursorsAreTheTwoArrows()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        p.ThrowerX() = 400;
        tf.form->DisplayMouseMove(100, 200); // left of him
        const qreal scale = tf.form->devicePixelRatioF();
        const int side = scale > 1.5 ? 64 : scale > 1 ? 48 : 32;
        const QCursor left = platform::ScreenCursor(1), right = platform::ScreenCursor(2);
        QCOMPARE(left.pixmap().size(), QSize(side, side));
        QCOMPARE(right.pixmap().size(), QSize(side, side));
        QCOMPARE(left.pixmap().deviceIndependentSize(), QSizeF(32, 32));
        QCOMPARE(left.hotSpot(), QPoint(16, 16));
        QCOMPARE(right.hotSpot(), QPoint(16, 16));
        QVERIFY(left.pixmap().toImage() != right.pixmap().toImage());
        QCOMPARE(tf.form->Display->cursor().pixmap().toImage(), left.pixmap().toImage());
    }

    void pressReleasesABombOnlyWhenArmed()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        p.ThrowerX() = 333;
        tf.ticks.Advance(40);
        p.RenderFrame(); // re-arms: 540 ms since the (set-back) last throw
        QVERIFY(p.Armed());
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        const tConBom& b = p.Bombs().front();
        QCOMPARE(b.X, 333);
        QCOMPARE(b.Y, 160);
        QCOMPARE(b.Frame, 0);
        QVERIFY(!b.Done);
        QVERIFY(!p.Armed());
        QCOMPARE(p.LastThrowTick(), tf.ticks.now);

        // Empty hands: the press does nothing and is not remembered.
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
    }

    void rearmAfterMoreThanHalfASecond_data()
    {
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("armed");
        QTest::newRow("499") << 499 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("501") << 501 << true;
    }
    void rearmAfterMoreThanHalfASecond()
    {
        QFETCH(int, after);
        QFETCH(bool, armed);
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(40);
        p.RenderFrame();
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tf.ticks.Advance(Tick(after));
        p.RenderFrame();
        QCOMPARE(p.Armed(), armed);
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(armed ? 2 : 1));
    }

    void twoQuickPressesReleaseOneBomb()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        int released = 0;
        // Press every 300 ms over three seconds of frames every 40 ms.
        for (int ms = 40; ms <= 3000; ms += 40) {
            tf.ticks.Advance(40);
            tf.form->GameTimerTimer();
            if (ms % 280 == 0) {
                const std::size_t before = p.Bombs().size();
                tf.form->DisplayMouseDown();
                released += int(p.Bombs().size() > before);
            }
        }
        // Presses at 280, 560, 840, ...: each throw empties the hands for more
        // than 500 ms, so only every second press throws (280, 840, ... 2520).
        QCOMPARE(released, 5);
    }

    void bombFallsAndLeavesAfterTheBottom()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        PlaceTarget(p, -1000, 400); // out of the way
        tf.ticks.Advance(40);
        p.RenderFrame();
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tConBom* bomb = &p.Bombs().front();
        int passes = 0;
        while (!bomb->Done) {
            Pass(p);
            ++passes;
            QCOMPARE(bomb->Y, 160 + 8 * passes);
            QCOMPARE(bomb->Frame, passes);
        }
        QCOMPARE(passes, 45);
        QCOMPARE(bomb->Y, 520);
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        Pass(p);
        QCOMPARE(p.Bombs().size(), std::size_t(0));
        QCOMPARE(p.HitCount(), 0);
    }

    void bombHitsAnOpaquePixel()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        // Target box: left 300, top 400 - 160 = 240.
        PlaceTarget(p, 375, 400);
        PaintTarget(*p.TargetLeftBitmap(), QRect(60, 100, 20, 20));
        p.ThrowerX() = 370; // sprite x = 70
        tf.ticks.Advance(40);
        p.RenderFrame();
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tConBom* bomb = &p.Bombs().front();
        // Sprite row of the bomb: Y - 240; it enters the block at row 100
        // (Y 340) on the pass that brings it to 344.
        while (!bomb->Done)
            Pass(p);
        QCOMPARE(bomb->Y, 344);
        QCOMPARE(p.HitCount(), 1);
        QVERIFY(p.ScoreValue() >= 1);
        // Drawn in the frame of its hit, gone in the next.
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        Pass(p);
        QVERIFY(p.Bombs().empty());
        QCOMPARE(p.HitCount(), 1);
    }

    void bombPassesThroughARedGap()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        PlaceTarget(p, 375, 400);
        // An arm above (rows 10-30) except at columns 68-72, a body lower down.
        auto& t = *p.TargetLeftBitmap();
        PaintTarget(t, QRect(0, 120, 150, 20));
        t.FillRect(0, 10, 68, 30, platform::RGBColor(1, 2, 3));
        t.FillRect(73, 10, 150, 30, platform::RGBColor(1, 2, 3));
        p.ThrowerX() = 370;
        tf.ticks.Advance(40);
        p.RenderFrame();
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tConBom* bomb = &p.Bombs().front();
        while (!bomb->Done)
            Pass(p);
        QCOMPARE(p.HitCount(), 1);
        QVERIFY(bomb->Y - 240 >= 120 && bomb->Y - 240 < 128);
    }

    void shownPictureFollowsTheDirection()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        PlaceTarget(p, 375, 400);
        // Walking right shows TargetRightBitmap: an opaque left picture must
        // not be hit then.
        p.TargetSpeed() = 3;
        PaintTarget(*p.TargetRightBitmap(), QRect(0, 0, 0, 0));
        p.TargetLeftBitmap()->FillRect(0, 0, 150, 160, platform::RGBColor(5, 5, 5));
        p.ThrowerX() = 370;
        tf.ticks.Advance(40);
        p.RenderFrame();
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tConBom* bomb = &p.Bombs().front();
        while (!bomb->Done)
            Pass(p);
        QCOMPARE(p.HitCount(), 0);
        QCOMPARE(bomb->Y, 520);
    }

    void bombsOutliveAStoppedGame()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        tf.form->DisplayMouseDown();
        for (int i = 0; i < 3; ++i) {
            tf.ticks.Advance(40);
            tf.form->GameTimerTimer();
        }
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        const tConBom* bomb = &p.Bombs().front();
        QCOMPARE(bomb->Y, 184);
        // Stop: the bomb stays, neither moved nor drawn.
        tf.form->PlayButMouseUp();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        QCOMPARE(bomb->Y, 184);
        // The next game's first frame carries on from there.
        tf.ticks.Advance(5000);
        tf.form->PlayButMouseUp();
        QCOMPARE(bomb->Y, 184);
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        QCOMPARE(bomb->Y, 192);
        QCOMPARE(bomb->Frame, 4);
    }

    void pressWhileIdleReleasesOneBombThatWaits()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        // The first frame at start-up armed the thrower.
        QVERIFY(p.Armed());
        tf.form->DisplayMouseDown();
        tf.form->DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        QCOMPARE(p.Bombs().front().Y, 160);
        tf.ticks.Advance(2000);
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        QCOMPARE(p.Bombs().front().Y, 168);
    }

    void doneBombsOfAnEndedGameGoAtTheNextFirstFrame()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        tConBom done;
        done.Done = true;
        done.Y = 300;
        p.Bombs().push_back(done);
        tf.form->PlayButMouseUp(); // stop
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tf.form->PlayButMouseUp(); // start again
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        QVERIFY(p.Bombs().empty());
    }

    void anyButtonThrows()
    {
        TestForm tf(20000);
        PelmarProbe p{*tf.form};
        tf.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(tf.form.get()));
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(40);
        p.RenderFrame();
        QTest::mousePress(tf.form->Pb, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        QTest::mouseMove(tf.form->Pb, QPoint(20, 30));
        QCOMPARE(p.AimX(), 20);
    }
};

QTEST_MAIN(TestInput)
#include "test_input.moc"
