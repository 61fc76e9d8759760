// The clock of the game: play button, countdown, frame gate, the walks of the
// thrower and the target, and the end of a game. Driven through the window's
// own handlers with a fake tick counter.
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"

#include <QLabel>
#include <QtTest>
#include <cmath>

using platform::Tick;

namespace {

// Runs frames every 40 ms of fake time until `until` (absolute tick) has
// passed or the game is over. Returns the number of frames run.
int RunFrames(TestForm& tf, Tick until)
{
    PelmarProbe p{*tf.form};
    int frames = 0;
    while (p.Playing() && platform::Elapsed(until, tf.ticks.now) < 0x80000000u && tf.ticks.now != until) {
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        ++frames;
    }
    return frames;
}

} // namespace

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void firstHeaderBeforeAnyGame()
    {
        TestForm tf;
        QCOMPARE(tf.form->Score->text(), QStringLiteral("000000"));
        QCOMPARE(tf.form->Hits->text(), QStringLiteral("00"));
        QCOMPARE(tf.form->Time->text(), QStringLiteral("00"));
        QVERIFY(!tf.form->GameTimer->Enabled());
        QCOMPARE(tf.form->PlayBut->Top(), 0);
    }

    void playButtonStartsAGame()
    {
        TestForm tf(5000);
        PelmarProbe p{*tf.form};
        p.ScoreValue() = 77;
        tf.form->PlayButMouseUp();
        QVERIFY(p.Playing());
        QVERIFY(tf.form->GameTimer->Enabled());
        QCOMPARE(tf.form->PlayBut->Top(), -36);
        QCOMPARE(p.GameStartTick(), Tick(5000));
        QCOMPARE(p.ScoreValue(), 0);
        QCOMPARE(p.HitCount(), 0);
        QCOMPARE(tf.form->Score->text(), QStringLiteral("000000"));
        QCOMPARE(tf.form->Hits->text(), QStringLiteral("00"));
        QCOMPARE(tf.form->Time->text(), QStringLiteral("30"));
        QCOMPARE(p.ThrowerX(), 780 - 75);
        QCOMPARE(p.ThrowerDir(), -1);
        QCOMPARE(p.ThrowerStep(), 0);
        QCOMPARE(p.LastThrowTick(), Tick(5000 - 500));
        QVERIFY(!p.HitAlternate());
        // The target starts just outside one edge, walking in at 4 to 11.
        const int speed = p.TargetSpeed();
        if (speed > 0)
            QCOMPARE(p.TargetX(), -75);
        else
            QCOMPARE(p.TargetX(), 780 + 75);
        QVERIFY(std::abs(speed) >= 4 && std::abs(speed) <= 11);
        QVERIFY(p.TargetRow() >= 0 && p.TargetRow() <= 2);
    }

    void countdown_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << 0 << "30";
        QTest::newRow("T+999") << 999 << "30";
        QTest::newRow("T+1000") << 1000 << "29";
        QTest::newRow("T+24999") << 24999 << "06";
        QTest::newRow("T+25000") << 25000 << "05";
        QTest::newRow("T+29000") << 29000 << "01";
        QTest::newRow("T+29999") << 29999 << "01";
        QTest::newRow("T+30000") << 30000 << "00";
        QTest::newRow("long after") << 500000 << "00";
    }
    void countdown()
    {
        QFETCH(int, elapsed);
        QFETCH(QString, shown);
        TestForm tf(1000000);
        PelmarProbe p{*tf.form};
        p.StartGame();
        tf.ticks.Advance(Tick(elapsed));
        p.UpdateHeader();
        QCOMPARE(tf.form->Time->text(), shown);
    }

    void wholeGameGivesSixWarningsAndEndsAtZero()
    {
        ModalCloser closer;
        TestForm tf(2000000);
        PelmarProbe p{*tf.form};
        const Tick start = tf.ticks.now;
        tf.form->PlayButMouseUp();
        TMemoryStream* warning = &p.Sounds()[6];
        warning->Position = 999;
        int warnings = 0;
        QStringList changes;
        QString last = tf.form->Time->text();
        while (p.Playing()) {
            tf.ticks.Advance(40);
            tf.form->GameTimerTimer();
            if (warning->Position == 0) {
                ++warnings;
                warning->Position = 999;
            }
            if (tf.form->Time->text() != last) {
                last = tf.form->Time->text();
                changes << last;
            }
            QVERIFY(platform::Elapsed(tf.ticks.now, start) <= 30040);
        }
        QCOMPARE(warnings, 6);
        // The game ends in the first frame at or after T + 30000.
        QCOMPARE(platform::Elapsed(tf.ticks.now, start), Tick(30000));
        QCOMPARE(tf.form->Time->text(), QStringLiteral("00"));
        QCOMPARE(changes.size(), 30);
        // Game over: no game, play button back, timer off, the jingle on channel 1.
        QVERIFY(!tf.form->GameTimer->Enabled());
        QCOMPARE(tf.form->PlayBut->Top(), 0);
        QCOMPARE(p.Channels()[1], &p.Sounds()[1]);
        QCOMPARE(p.Channels()[0], nullptr);
        QCOMPARE(p.Channels()[2], nullptr);
        QCOMPARE(p.Channels()[3], nullptr);
        QCOMPARE(tf.form->Time->text(), QStringLiteral("00"));
        // Starting again shows a fresh header.
        tf.form->PlayButMouseUp();
        QCOMPARE(tf.form->Time->text(), QStringLiteral("30"));
        QCOMPARE(tf.form->Score->text(), QStringLiteral("000000"));
    }

    void blinkingInTheLastSeconds()
    {
        TestForm tf(50000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        QCOMPARE(tf.form->TimeFlash->Tag, 0);
        tf.ticks.Advance(25000);
        p.UpdateHeader();
        QCOMPARE(tf.form->Time->text(), QStringLiteral("05"));
        QCOMPARE(tf.form->TimeFlash->Tag, 1);
        QVERIFY(tf.form->TimeFlash->Enabled());

        const auto shown = [&] {
            return std::make_pair(tf.form->Label2->isVisibleTo(tf.form->Header),
                tf.form->Time->isVisibleTo(tf.form->Header));
        };
        tf.form->TimeFlashTimer();
        QCOMPARE(shown(), std::make_pair(false, false));
        QVERIFY(tf.form->TimeFlash->Enabled());
        tf.form->TimeFlashTimer();
        QCOMPARE(shown(), std::make_pair(true, true));
        tf.form->TimeFlashTimer();
        QCOMPARE(shown(), std::make_pair(false, false));

        // Stopping ends the blinking at the next tick, with both labels shown.
        tf.form->PlayButMouseUp();
        QCOMPARE(tf.form->TimeFlash->Tag, 0);
        tf.form->TimeFlashTimer();
        QCOMPARE(shown(), std::make_pair(true, true));
        QVERIFY(!tf.form->TimeFlash->Enabled());
    }

    void playButtonStopsAGame()
    {
        TestForm tf(70000);
        PelmarProbe p{*tf.form};
        const QImage freshGallery = p.GalleryBitmap()->Image().copy();
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        p.ScoreValue() = 321;
        p.HitCount() = 4;
        p.UpdateHeader();
        // Flour on the gallery, to see it go.
        p.GalleryBitmap()->FillRect(100, 100, 200, 200, platform::RGBColor(200, 0, 200));
        tf.ticks.Advance(3000);
        p.UpdateHeader();
        QCOMPARE(tf.form->Time->text(), QStringLiteral("27"));

        tf.form->PlayButMouseUp();
        QVERIFY(!p.Playing());
        QVERIFY(!tf.form->GameTimer->Enabled());
        QCOMPARE(tf.form->PlayBut->Top(), 0);
        QCOMPARE(tf.form->Score->text(), QStringLiteral("000321"));
        QCOMPARE(tf.form->Hits->text(), QStringLiteral("04"));
        QCOMPARE(tf.form->Time->text(), QStringLiteral("27"));
        for (int c = 0; c < 4; ++c)
            QCOMPARE(p.Channels()[c], nullptr);
        // The flour is gone: the gallery's colours are those of a fresh one.
        const QImage now = p.GalleryBitmap()->Image();
        for (int y = 0; y < now.height(); y += 7)
            for (int x = 0; x < now.width(); x += 5)
                QCOMPARE(now.pixel(x, y) & 0xFFFFFFu, freshGallery.pixel(x, y) & 0xFFFFFFu);
    }

    void menuStopsAGameAndResetsTheHeader()
    {
        TestForm tf(90000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(5000);
        tf.form->GameTimerTimer();
        p.ScoreValue() = 55;
        QVERIFY(p.Playing());

        QList<int> butTops;
        ModalCloser closer([&](QWidget* w) {
            butTops << tf.form->But->Top();
            w->close();
        });
        tf.form->ButMouseDown();
        QCOMPARE(closer.seen, 1);
        QCOMPARE(closer.names.first(), QStringLiteral("Options"));
        QCOMPARE(butTops.first(), -36); // the pressed half shows while the menu is open
        QCOMPARE(tf.form->But->Top(), 0);
        QVERIFY(!p.Playing());
        QCOMPARE(tf.form->PlayBut->Top(), 0);
        QCOMPARE(tf.form->Score->text(), QStringLiteral("000000"));
        QCOMPARE(tf.form->Hits->text(), QStringLiteral("00"));
        QCOMPARE(tf.form->Time->text(), QStringLiteral("30"));
        // The game-start sounds play although no game runs.
        QCOMPARE(p.Channels()[2], &p.Sounds()[7]);
        QCOMPARE(p.Channels()[0], &p.Sounds()[3]);
        // The game timer runs at most one more, idle frame and stays off.
        QVERIFY(tf.form->GameTimer->Enabled());
        tf.ticks.Advance(40);
        tf.form->GameTimerTimer();
        QVERIFY(!tf.form->GameTimer->Enabled());
        QCOMPARE(tf.form->Time->text(), QStringLiteral("30"));
    }

    void menuWhileIdleAlsoResetsTheHeader()
    {
        TestForm tf(90000);
        PelmarProbe p{*tf.form};
        ModalCloser closer;
        tf.form->ButMouseDown();
        QCOMPARE(closer.seen, 1);
        QVERIFY(!p.Playing());
        QCOMPARE(tf.form->Time->text(), QStringLiteral("30"));
        QCOMPARE(p.Channels()[0], &p.Sounds()[3]);
    }

    void menuCommandRunsAfterTheHandler()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        TestForm tf(90000);
        tf.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(tf.form.get()));
        bool wasVisible = true;
        ModalCloser closer([&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            QVERIFY(menu);
            menu->setActiveAction(tf.form->Quit1);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        tf.form->ButMouseDown();
        // Quit has not run yet inside the handler: the window is still open.
        wasVisible = tf.form->isVisible();
        QVERIFY(wasVisible);
        QTRY_VERIFY(!tf.form->isVisible());
    }

    void frameGate()
    {
        TestForm tf(10000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        p.LastFrameTick() = tf.ticks.now;
        tf.form->DisplayMouseMove(100, 10);
        const int x0 = p.ThrowerX();
        tf.ticks.Advance(39);
        tf.form->GameTimerTimer();
        QCOMPARE(p.ThrowerX(), x0);
        QCOMPARE(p.LastFrameTick(), Tick(10000));
        QVERIFY(tf.form->GameTimer->Enabled());
        tf.ticks.Advance(1);
        tf.form->GameTimerTimer();
        QCOMPARE(p.ThrowerX(), x0 - 10);
        QCOMPARE(p.LastFrameTick(), Tick(10040));
        QVERIFY(tf.form->GameTimer->Enabled());
    }

    // The game timer polls every 10 ms; a poll that the frame gate would
    // turn away does nothing, so the timer sleeps until the first poll that
    // can pass it: after a frame, the fourth; after a poll 15 ms on, the
    // third from there.
    void pollsTheGateWouldTurnAwayAreSkipped_data()
    {
        QTest::addColumn<int>("since");    // ms since the last frame, at the poll
        QTest::addColumn<bool>("frame");   // whether the poll runs a frame
        QTest::addColumn<int>("nextPoll"); // the timer's next tick, in intervals
        QTest::newRow("0: turned away, next at 40") << 0 << false << 4;
        QTest::newRow("1: next at 41") << 1 << false << 4;
        QTest::newRow("10: next at 40") << 10 << false << 3;
        QTest::newRow("15: next at 45") << 15 << false << 3;
        QTest::newRow("30: next at 40") << 30 << false << 1;
        QTest::newRow("39: next at 49") << 39 << false << 1;
        QTest::newRow("40: a frame, the next 40 on") << 40 << true << 4;
        QTest::newRow("95: a late frame, the next 40 on") << 95 << true << 4;
    }
    void pollsTheGateWouldTurnAwayAreSkipped()
    {
        QFETCH(int, since);
        QFETCH(bool, frame);
        QFETCH(int, nextPoll);
        TestForm tf(10000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        QCOMPARE(FirstTickAfter(*tf.form->GameTimer), 1); // a game's first poll: 10 ms after its start
        p.LastFrameTick() = tf.ticks.now;
        tf.ticks.Advance(Tick(since));
        const std::int32_t targetBefore = p.TargetX();
        tf.form->GameTimerTimer();
        QCOMPARE(p.TargetX() != targetBefore, frame); // a frame walks him
        QVERIFY(tf.form->GameTimer->Enabled());
        QCOMPARE(tf.form->GameTimer->Interval(), 10);
        QCOMPARE(FirstTickAfter(*tf.form->GameTimer), nextPoll);
    }

    // A whole game polled every 10 ms and the same game polled only where
    // the timer wakes: frames at the same ticks, with the same figures, in
    // about a quarter of the polls.
    void skippedPollsLeaveTheFramesAsTheyWere()
    {
        ModalCloser closer; // the game-over windows
        TestForm every(50000), skipping(50000);
        std::vector<QByteArray> frames[2];
        int polls[2] = {0, 0};
        int i = 0;
        for (TestForm* tf : {&every, &skipping}) {
            PelmarProbe p{*tf->form};
            p.m_random().Randomize(31337);
            tf->form->PlayButMouseUp();
            tf->form->DisplayMouseMove(200, 300);
            while (p.Playing() && polls[i] < 10000) {
                const int wait = tf == &every ? 1 : FirstTickAfter(*tf->form->GameTimer);
                tf->ticks.Advance(Tick(10 * wait));
                const Tick before = p.LastFrameTick();
                tf->form->GameTimerTimer();
                ++polls[i];
                if (p.LastFrameTick() != before)
                    frames[i].push_back(QByteArray::number(p.LastFrameTick()) + ' ' + QByteArray::number(p.ThrowerX())
                        + ' ' + QByteArray::number(p.TargetX()) + ' ' + QByteArray::number(p.TargetY()));
            }
            ++i;
        }
        QCOMPARE(closer.seen, 2);
        QVERIFY(frames[0].size() > 700);
        QVERIFY(frames[0] == frames[1]);
        // The window was made at the game's start tick: its first frame comes
        // 40 ms on, at the fourth poll; the timer that skips polls 10 ms after
        // the start, as ever, and then once a frame.
        QCOMPARE(polls[0], 4 * int(frames[0].size()));
        QCOMPARE(polls[1], int(frames[1].size()) + 1);
    }

    void gameAcrossTheTickWrap()
    {
        ModalCloser closer;
        const Tick start = 0xFFFFFFFFu - 12345u;
        TestForm tf(start);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        int frames = 0;
        QString lastShown = tf.form->Time->text();
        while (p.Playing()) {
            tf.ticks.Advance(40);
            tf.form->GameTimerTimer();
            ++frames;
            const int shown = tf.form->Time->text().toInt();
            const int expected = 30 - int(platform::Elapsed(tf.ticks.now, start) / 1000);
            QCOMPARE(shown, std::max(expected, 0));
            QVERIFY(frames <= 751);
        }
        QCOMPARE(frames, 750);
        QVERIFY(tf.ticks.now < start); // it really wrapped
    }

    void throwerClampsAndStops_data()
    {
        QTest::addColumn<int>("aim");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::addColumn<bool>("walking"); // still stepping at the end
        QTest::newRow("left edge") << 0 << 75 << 75 << true;
        // From 705 in steps of 10 the thrower gets to 75 without passing 80
        // before: it stops there, 5 pixels past the aim.
        QTest::newRow("just inside left") << 80 << 75 << 75 << false;
        QTest::newRow("middle") << 300 << 290 << 299 << false;
        QTest::newRow("right edge") << 779 << 705 << 705 << true;
    }
    void throwerClampsAndStops()
    {
        QFETCH(int, aim);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        QFETCH(bool, walking);
        TestForm tf(10000);
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        if (aim > 700) {
            // Walk left first, so that the way to the right edge is long.
            tf.form->DisplayMouseMove(0, 0);
            for (int i = 0; i < 80; ++i) {
                tf.ticks.Advance(40);
                tf.form->GameTimerTimer();
            }
        }
        tf.form->DisplayMouseMove(aim, 0);
        for (int i = 0; i < 100; ++i) {
            tf.ticks.Advance(40);
            tf.form->GameTimerTimer();
            QVERIFY(p.ThrowerX() >= 75 && p.ThrowerX() <= 705);
        }
        QVERIFY2(p.ThrowerX() >= lowest && p.ThrowerX() <= highest, qPrintable(QString::number(p.ThrowerX())));
        QCOMPARE(p.ThrowerStep() != 0, walking);
    }

    void throwerStopsOneToTenPastTheAim()
    {
        // Every aim inside the reach: the thrower ends 1 to 10 pixels past it.
        for (int aim = 100; aim < 700; aim += 37) {
            TestForm tf(10000);
            PelmarProbe p{*tf.form};
            tf.form->PlayButMouseUp();
            tf.form->DisplayMouseMove(aim, 0);
            const int dir = p.ThrowerDir();
            for (int i = 0; i < 80; ++i) {
                tf.ticks.Advance(40);
                tf.form->GameTimerTimer();
            }
            if (std::abs(aim - 705) <= 5)
                continue;
            QCOMPARE(p.ThrowerStep(), 0);
            const int past = dir < 0 ? aim - p.ThrowerX() : p.ThrowerX() - aim;
            QVERIFY2(past >= 1 && past <= 10, qPrintable(QStringLiteral("aim %1 at %2").arg(aim).arg(p.ThrowerX())));
        }
    }

    void targetWalksByTheRules()
    {
        // Many frames over several seeds: every change of the target follows
        // the rules, and every rule is seen at work.
        QSet<int> entrySpeeds;
        QSet<QPair<int, int>> rowChanges;
        int reversals = 0, growths = 0;
        for (std::uint64_t seed : {1ull, 2ull, 3ull, 99ull}) {
            ModalCloser closer;
            TestForm tf(10000);
            PelmarProbe p{*tf.form};
            p.m_random().Randomize(std::uint32_t(seed));
            for (int game = 0; game < 4; ++game) {
                tf.form->PlayButMouseUp();
                entrySpeeds << std::abs(p.TargetSpeed());
                while (p.Playing()) {
                    const int x0 = p.TargetX(), s0 = p.TargetSpeed(), r0 = p.TargetRow();
                    tf.ticks.Advance(40);
                    tf.form->GameTimerTimer();
                    if (!p.Playing())
                        break;
                    const int x1 = p.TargetX(), s1 = p.TargetSpeed(), r1 = p.TargetRow();
                    const bool cameBack = (x1 == -75 && s1 > 0 && x0 + s0 < -75)
                        || (x1 == 855 && s1 < 0 && x0 + s0 > 855);
                    if (cameBack) {
                        QVERIFY((s1 >= 4 && s1 <= 11) || (s1 <= -4 && s1 >= -11));
                        entrySpeeds << std::abs(s1);
                        if (r0 == 0 || r0 == 2)
                            QCOMPARE(r1, 1);
                        else
                            QVERIFY(r1 == 0 || r1 == 2);
                        rowChanges << qMakePair(r0, r1);
                        continue;
                    }
                    QCOMPARE(x1, x0 + s0);
                    QCOMPARE(r1, r0);
                    const bool reversed = (s1 > 0) != (s0 > 0);
                    if (reversed) {
                        ++reversals;
                        QVERIFY2(x1 > 150 && x1 < 630, qPrintable(QString::number(x1)));
                    }
                    const int grew = std::abs(s1) - std::abs(s0);
                    QVERIFY(grew == 0 || grew == 1);
                    growths += grew;
                    // The bob around the row's base line.
                    const int base = 86 * (r1 + 4) + 20;
                    QCOMPARE(p.TargetY(), base + int(std::trunc(20.0 * std::sin(double(tf.ticks.now) / 150.0))));
                }
            }
        }
        QCOMPARE(entrySpeeds, (QSet<int>{4, 5, 6, 7, 8, 9, 10, 11}));
        QVERIFY(rowChanges.contains(qMakePair(1, 0)));
        QVERIFY(rowChanges.contains(qMakePair(1, 2)));
        QVERIFY(rowChanges.contains(qMakePair(0, 1)));
        QVERIFY(rowChanges.contains(qMakePair(2, 1)));
        QVERIFY(reversals > 0);
        QVERIFY(growths > 0);
    }
};

QTEST_MAIN(TestClock)
#include "test_clock.moc"
