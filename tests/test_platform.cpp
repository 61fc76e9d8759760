// The stand-ins for the platform: the generator, the tick arithmetic, timers.
#include "platform/toolkit/random.h"
#include "platform/toolkit/ticks.h"
#include "platform/toolkit/timer.h"
#include "support/platform_state.h"

#include <QtTest>

// Checks a seeded random generator, a tick subtraction and a timer against fixed expected values.
// Each slot builds its own objects, so the tests share no state and can run in any order. The
// generator and tick tests are pure arithmetic, while the timer tests run the event loop and
// depend on real elapsed time.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void randomFromSeedZero()
    {
        platform::TRandom r;
        QCOMPARE(SeedOf(r), 0u);
        // SeedOf must not use up a draw, as these are the first values from seed 0. The seed steps
        // to 1, then to 134775814, and 100 * 134775814 / 2^32 is 3.1, hence the 3.
        QCOMPARE(r.Random(100), 0);
        QCOMPARE(r.Random(100), 3);
        QCOMPARE(r.Random(100), 86);
        QCOMPARE(r.Random(100), 20);
    }

    void randomStaysInRange_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("60") << 60;
        // The largest int, where an overflow while scaling would show as a negative or too large
        // result.
        QTest::newRow("large") << 0x7FFFFFFF;
    }
    void randomStaysInRange()
    {
        QFETCH(int, n);
        platform::TRandom r;
        r.Randomize(0xDEADBEEF);
        for (int i = 0; i < 10000; ++i) {
            const int v = r.Random(n);
            QVERIFY(v >= 0 && v < n);
        }
    }

    void randomSeedStep()
    {
        platform::TRandom r;
        r.Randomize(7);
        r.Random(10);
        // One draw moves the seed one step, here to 943430692, whatever range was asked for.
        QCOMPARE(SeedOf(r), 7u * 134775813u + 1u);
        // The seed read off the draws is the seed, at the ends of its range too.
        for (std::uint32_t seed : {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
            r.Randomize(seed);
            QCOMPARE(SeedOf(r), seed);
        }
    }

    void elapsedAcrossTheWrap_data()
    {
        QTest::addColumn<quint32>("since");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<quint32>("elapsed");
        QTest::newRow("plain") << 1000u << 1040u << 40u;
        // 16 ticks up to the wrap and 24 after it make 40; unsigned subtraction gives this without
        // a special case.
        QTest::newRow("wrap") << 0xFFFFFFF0u << 0x00000018u << 40u;
        QTest::newRow("same") << 5u << 5u << 0u;
    }
    void elapsedAcrossTheWrap()
    {
        QFETCH(quint32, since);
        QFETCH(quint32, now);
        QFETCH(quint32, elapsed);
        QCOMPARE(platform::Elapsed(now, since), elapsed);
    }

    void timerKeepsTagAndFiresOnlyWhenEnabled()
    {
        platform::TTimer t;
        t.Tag = 1;
        int fired = 0;
        t.OnTimer = [&] {
            ++fired;
            // Switching off inside the handler makes this a single shot, so the later wait of six
            // intervals must add nothing.
            t.SetEnabled(false);
        };
        t.SetInterval(5);
        QTest::qWait(30);
        QCOMPARE(fired, 0);
        t.SetEnabled(true);
        QTRY_COMPARE(fired, 1);
        QTest::qWait(30);
        QCOMPARE(fired, 1);
        QCOMPARE(t.Tag, 1);
    }

    // Switched on to tick first after several intervals: not before them,
    // then one interval apart; switched on again while on, nothing changes;
    // switched off and on, one interval again.
    void timerCanSkipItsFirstTicks()
    {
        platform::TTimer t;
        t.SetInterval(20);
        QElapsedTimer clock;
        std::vector<qint64> at;
        std::vector<int> waits;
        t.OnTimer = [&] {
            at.push_back(clock.elapsed());
            // Read during the tick, this shows that the long first wait is already spent and one
            // interval follows.
            waits.push_back(FirstTickAfter(t));
            if (at.size() == 3)
                t.SetEnabled(false);
        };
        clock.start();
        t.EnableAfter(5);
        QVERIFY(t.Enabled());
        QCOMPARE(FirstTickAfter(t), 5);
        t.EnableAfter(2);
        t.SetEnabled(true);
        QCOMPARE(FirstTickAfter(t), 5);
        QTRY_COMPARE(at.size(), std::size_t(3));
        // Five intervals are nominally 100 ms; the limit of 90 leaves room for a timer that fires
        // slightly early.
        QVERIFY2(at[0] >= 90, qPrintable(QString::number(at[0]))); // five intervals of 20 ms, not one
        QCOMPARE(waits, (std::vector<int>{1, 1, 1}));
        QVERIFY(!t.Enabled());
        t.SetEnabled(true);
        // The earlier wait of 5 is not remembered across off and on.
        QCOMPARE(FirstTickAfter(t), 1);
    }
};

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
