// Long play: a thousand games in one window, played through the window's own
// handlers with random mouse moves and presses, some stopped half-way with
// the play button or the menu, some running over the wrap of the 32-bit
// tick counter. Nothing may crash or leak, the heap stays flat from the
// first game after game 100 by which every path has run to game 1000, the bomb
// list stays bounded, and score and hits stay sane.
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"

#include <QLabel>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PELMAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELMAR_ASAN 1
#endif
#endif
#ifdef PELMAR_ASAN
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else // GCC ships the function in its runtime but not the header
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

using platform::Tick;

namespace {

// Bytes the program holds on the heap right now. The sanitizer's allocator
// counts exactly what is allocated. glibc's count also takes in the freed
// blocks that each thread keeps for reuse (up to seven of each small size,
// some 240 KiB that come and go with the order of the frees, far more than a
// small leak): this program runs with those caches off (see initMain).
std::size_t HeapInUse()
{
#ifdef PELMAR_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // small blocks, and the big ones mapped on their own
#endif
}

#ifndef PELMAR_ASAN
// Starts this program again with glibc's per-thread caches of freed blocks
// off, unless they are off already.
void RunWithoutThreadCaches()
{
    static const char NoThreadCache[] = "glibc.malloc.tcache_count=0";
    const std::string tunables = qEnvironmentVariable("GLIBC_TUNABLES").toStdString();
    if (tunables.find(NoThreadCache) != std::string::npos)
        return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::setenv("GLIBC_TUNABLES", (tunables.empty() ? NoThreadCache : tunables + ":" + NoThreadCache).c_str(), 1);
    ::execv("/proc/self/exe", argv.data());
    std::perror("test_long_play: cannot start again without glibc's thread caches");
    std::_Exit(1);
}
#endif

constexpr int Games = 1000;
constexpr Tick GameMs = 30000;
constexpr Tick LongestStep = 1500;
// A throw needs more than 500 ms since the last one, so a 30-second game
// throws at most 60 bombs; and a bomb is gone 46 frames after its release.
constexpr std::size_t MostBombs = 60;
// What the heap may still grow by over the games measured (some 900): a
// cache that fills up slowly, nothing that grows with every game. Both counts
// are exact and come out flat within a hundred bytes or so; a leak of 8 bytes
// a game adds over 7 KiB.
constexpr std::size_t HeapSlack = 4 * 1024;

// Answers every window that opens over the game (the game-over window, the
// menu, and anything else modal or a popup) the moment it shows: it closes at
// the first turn of its own event loop, before anything of it is painted, as
// the queued close runs before the paint the platform puts off for a few
// milliseconds. A closer that polled the clock every few milliseconds would
// race that paint, and a window painted once keeps its pixels and the glyphs
// of its text for the next time it shows (some 107 KB for the menu): the heap
// would then grow or not with the machine's speed, not with the games played.
class WindowAnswer : public QObject {
public:
    WindowAnswer() { qApp->installEventFilter(this); }
    ~WindowAnswer() override { qApp->removeEventFilter(this); }
    int gameOvers = 0;
    int modalGameOvers = 0; // shown modally, blocking the main window
    int menus = 0;
    QStringList others; // objectName of any other window answered

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow())
            return false;
        const QString name = w->objectName();
        if (name == QLatin1String("EndOfGame")) {
            ++gameOvers;
            if (w->isModal())
                ++modalGameOvers;
        } else if (name == QLatin1String("Options")) {
            ++menus;
        } else if (w->isModal() || w->windowType() == Qt::Popup) {
            others << name;
        } else {
            return false;
        }
        QMetaObject::invokeMethod(w, [w] { Dismiss(w); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

class TestLongPlay : public QObject {
    Q_OBJECT
public:
    // Before the application is made.
    static void initMain()
    {
#ifndef PELMAR_ASAN
        RunWithoutThreadCaches();
#endif
    }

private slots:
    void thousandGames()
    {
        // The game-over window and the menu are answered as they show.
        WindowAnswer windows;
        const int& gameOvers = windows.gameOvers;
        const int& menus = windows.menus;
        TestForm tf(123456);
        PelmarProbe p{*tf.form};
        QRandomGenerator random(77);
        p.m_random().Randomize(4242);

        const auto checkState = [&] {
            QVERIFY(p.Bombs().size() <= MostBombs);
            QVERIFY(p.HitCount() >= 0);
            // Every hit is worth 1 to 200 points.
            QVERIFY(p.ScoreValue() >= p.HitCount());
            QVERIFY(std::int64_t(p.ScoreValue()) <= 200 * std::int64_t(p.HitCount()));
        };
        const auto randomMouse = [&] {
            // Moves may come from outside the display while a button is held.
            for (int i = int(random.bounded(4)); i > 0; --i)
                tf.form->DisplayMouseMove(int(random.bounded(-100, 880)), int(random.bounded(-50, 600)));
            if (random.bounded(2) == 0)
                tf.form->DisplayMouseDown();
        };

        int finished = 0, stopped = 0, wrapped = 0, totalFrames = 0, totalHits = 0;
        std::size_t mostBombs = 0, heapAtStart = 0, heapAtEnd = 0;
        int startGame = 0; // the game after which the heap is first measured
        for (int game = 1; game <= Games; ++game) {
            // Time between games; now and then the counter is about to wrap.
            if (game % 50 == 7)
                tf.ticks.now = 0xFFFFFFFFu - Tick(random.bounded(int(GameMs)));
            else
                tf.ticks.Advance(Tick(random.bounded(60000)));
            randomMouse(); // may release a bomb that waits for the game

            const int menusBefore = menus, overBefore = gameOvers;
            tf.form->PlayButMouseUp();
            QVERIFY(p.Playing());
            QCOMPARE(tf.form->Time->text(), QStringLiteral("30"));
            const Tick start = tf.ticks.now;
            const int stopAt = random.bounded(10) == 0 ? int(random.bounded(1, 40)) : -1;
            int frames = 0;
            bool stoppedHalfWay = false;
            while (p.Playing()) {
                tf.ticks.Advance(Tick(random.bounded(40, int(LongestStep) + 1)));
                randomMouse();
                tf.form->GameTimerTimer();
                ++frames;
                checkState();
                mostBombs = std::max(mostBombs, p.Bombs().size());
                if (frames == stopAt && p.Playing()) {
                    if (random.bounded(2) == 0)
                        tf.form->PlayButMouseUp();
                    else
                        tf.form->ButMouseDown(); // the menu stops the game, and is answered
                    QVERIFY(!p.Playing());
                    stoppedHalfWay = true;
                }
                QVERIFY2(frames <= int(GameMs / 40) + 1, "a game that does not end");
            }
            totalFrames += frames;
            totalHits += p.HitCount();
            const Tick length = tf.ticks.now - start; // modulo 2^32
            if (stoppedHalfWay) {
                ++stopped;
                QCOMPARE(gameOvers, overBefore); // no game-over window for a stopped game
            } else {
                ++finished;
                // The game ended at the first frame 30 s after its start, and
                // the game-over window opened, once.
                QVERIFY(length >= GameMs && length < GameMs + LongestStep);
                QCOMPARE(gameOvers, overBefore + 1);
                QCOMPARE(menus, menusBefore);
                if (start > tf.ticks.now)
                    ++wrapped;
            }

            // The heap is first measured after game 100 once every path of a
            // game has run at least once (a game played to its end, one
            // stopped with the play button, one with the menu, one over the
            // wrap), so that what a path keeps for its next run (the caches
            // it fills) is in it; then after the last game.
            const bool everyPath = finished > 0 && menus > 0 && stopped > menus && wrapped > 0;
            if ((startGame == 0 && game >= 100 && everyPath) || game == Games) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                (startGame == 0 ? heapAtStart : heapAtEnd) = HeapInUse();
                if (startGame == 0)
                    startGame = game;
            }
        }

        qInfo("%d games (%d played to the end, %d stopped, %d over the tick wrap), %d frames, %d hits, "
              "at most %zu bombs in flight",
            Games, finished, stopped, wrapped, totalFrames, totalHits, mostBombs);
        qInfo("heap in use: %zu bytes after game %d, %zu after game %d (%+lld)", heapAtStart, startGame, heapAtEnd,
            Games, static_cast<long long>(heapAtEnd) - static_cast<long long>(heapAtStart));
        QVERIFY2(startGame > 0 && startGame <= Games / 4, "not every path ran in the first quarter of the games");
        QCOMPARE(windows.others, QStringList());
        QCOMPARE(windows.modalGameOvers, finished);
        QVERIFY(finished > Games / 2);
        QVERIFY(stopped > 0);
        QVERIFY(menus > 0);
        QVERIFY(wrapped > 0);
        QVERIFY(totalHits > 0);
        QVERIFY2(heapAtEnd <= heapAtStart + HeapSlack, "the heap grows with the games played");
    }
};

QTEST_MAIN(TestLongPlay)
#include "test_long_play.moc"
