// Replay: one whole game, played through the window's own handlers from a
// fixed seed and a fixed sequence of ticks, mouse moves and presses, with a
// player that follows the target and throws when he holds a sack. The game
// is fingerprinted: the frame shown after every tick that composed one (the
// idle frames before and after the game included; the last frame of the game
// is replaced by the idle frame within its own tick, and what it did to score,
// hits and bombs is in the state), every buffer the mixer writes to the
// device, the state of the figures, bombs, header and channels after those
// ticks, and the bytes of the score file at the end. The fingerprint is compared
// with the one committed in tests/replay.fingerprint, so any change to what
// the player sees, hears or keeps shows up here, down to the order in which
// the game draws from its generator.
//
// The script is checked to cover what a player meets: hits with the target
// walking each way and on each row, turns, speed-ups, a return on another
// row, a sack thrown before the game that waits for it, presses while the
// hands are empty, timer ticks that come too early for a frame, the
// countdown with its warnings and blinking, bombs still in flight at the end,
// the game-over window, and a name entered onto the score board.
//
// A change of behaviour that is meant re-records the fingerprint:
//   PELMAR_REPLAY_RECORD=1 build/tests/test_replay
// and the new file is committed with the change, saying which streams moved.
#include "dialogs/Gameend.h"
#include "dialogs/Getname.h"
#include "dialogs/Hs.h"
#include "support/board.h"
#include "support/fake_waveout.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"
#include "support/workdir.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <set>

#ifndef PELMAR_REPLAY_FINGERPRINT
#error "the build names the committed fingerprint file (tests/CMakeLists.txt)"
#endif

using platform::Tick;

namespace {

constexpr std::uint32_t Seed = 20261216;
constexpr Tick StartTick = 4000000;
// The gaps between timer ticks, in turn: most a frame apart, some too early
// for a frame (the frame gate lets a tick through only 40 ms after the last
// frame), some late.
constexpr Tick Steps[] = {40, 40, 10, 30, 40, 55, 40, 25, 20, 40, 41, 80, 40, 15, 40};
constexpr int SamplesPerSecond = 11025;
constexpr int BufferSamples = 440;
constexpr int BuffersAfterGame = 30; // some of the game-over tune
const QString PlayerName = QStringLiteral("Replay Player");

// One stream of the fingerprint: a hash over everything added, and a count.
struct Stream {
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 count = 0;
    void Add(QByteArrayView bytes)
    {
        hash.addData(bytes);
        ++count;
    }
    QByteArray Hex() { return hash.result().toHex(); }
};

// What the script met, counted from the game's own state.
struct Coverage {
    int hitsWalkingRight = 0;
    int hitsWalkingLeft = 0;
    std::set<int> hitRows;
    int turns = 0;
    int speedUps = 0;
    int returnsOnAnotherRow = 0;
    int earlyTicks = 0;
    int ignoredPresses = 0;
    int throws = 0;
    int warnings = 0;
    int blinkingTicks = 0;
    bool waitingBombFell = false;
    int bombsInFlightAtEnd = 0;
    int gameOvers = 0;
    bool nameEntered = false;
    QStringList boardRows;
};

QByteArray StateLine(PelmarProbe& p, TPelmarForm& f, Tick now)
{
    QByteArray line = QByteArray::number(now);
    for (std::int32_t v : {p.TargetX(), p.TargetY(), p.TargetSpeed(), p.TargetRow(), p.ThrowerX(), p.ThrowerDir(),
             p.ThrowerStep(), p.AimX(), std::int32_t(p.Armed()), std::int32_t(p.Playing()), p.ScoreValue(),
             p.HitCount(), std::int32_t(p.HitAlternate())})
        line += ' ' + QByteArray::number(v);
    line += ' ' + f.Score->text().toLatin1() + ' ' + f.Hits->text().toLatin1() + ' ' + f.Time->text().toLatin1();
    for (const auto& b : p.Bombs())
        line += QByteArray(" [") + QByteArray::number(b.X) + ',' + QByteArray::number(b.Y) + ','
            + QByteArray::number(b.Frame) + ',' + QByteArray::number(int(b.Done)) + ']';
    // Which sound each channel carries, and where it stands.
    for (TMemoryStream* c : p.Channels()) {
        int index = -1;
        for (std::size_t i = 0; i < p.Sounds().size(); ++i)
            if (&p.Sounds()[i] == c)
                index = int(i);
        line += " c" + QByteArray::number(index) + '@' + QByteArray::number(c ? c->Position : -1);
    }
    return line + '\n';
}

QByteArray Pixels(const platform::TBitmap& b)
{
    const QImage& image = b.Image();
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
}

QMap<QString, QString> ReadFingerprint(const QString& path)
{
    QMap<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype space = line.indexOf(u' ');
        out.insert(line.left(space), line.mid(space + 1));
    }
    return out;
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT
private slots:
    void scriptedGameMatchesItsFingerprint()
    {
        const TempWorkingDir dir; // the score file goes here
        QVERIFY(dir.IsValid());

        FakeWaveOut device;
        TestForm tf(StartTick, &device);
        TPelmarForm& form = *tf.form;
        PelmarProbe p{form};
        QVERIFY(p.SoundReady());
        p.m_random().Randomize(Seed);

        Stream frames, audio, state, scores;
        Coverage seen;
        std::size_t buffersHashed = 0;
        const auto hashAudio = [&] {
            for (; buffersHashed < device.written.size(); ++buffersHashed) {
                const auto& b = device.written[buffersHashed];
                audio.Add(QByteArrayView(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
            }
        };
        // The device asks for a buffer every 440 samples of time passed.
        qint64 samplesOwed = 0;
        const auto playFor = [&](Tick ms) {
            samplesOwed += qint64(ms) * SamplesPerSecond;
            const int buffers = int(samplesOwed / (qint64(BufferSamples) * 1000));
            samplesOwed -= qint64(buffers) * BufferSamples * 1000;
            device.Complete(buffers);
            hashAudio();
        };
        const auto record = [&] {
            frames.Add(Pixels(*p.ViewBitmap()));
            state.Add(StateLine(p, form, tf.ticks.now));
        };

        // The game-over window: wait for the buttons, add the score, give a
        // name, look at the board, and close.
        int step = 0;
        QPointer<QWidget> last;
        ModalCloser answers([&](QWidget* w) {
            if (w == last.data())
                return;
            const auto press = [](QAbstractButton* b) { QTimer::singleShot(0, b, [b] { b->click(); }); };
            if (step == 0 && w->objectName() == QLatin1String("EndOfGame")) {
                ++seen.gameOvers;
                for (const auto& b : p.Bombs())
                    seen.bombsInFlightAtEnd += !b.Done;
                auto* over = static_cast<TEndOfGame*>(w);
                over->Timer1Timer();
                press(over->Button1);
            } else if (step == 1 && w->objectName() == QLatin1String("Leader")) {
                auto* leader = static_cast<TLeader*>(w);
                leader->Name->setText(PlayerName);
                seen.nameEntered = true;
                press(leader->Button1);
            } else if (step == 2 && w->objectName() == QLatin1String("scores")) {
                auto* board = static_cast<Tscores*>(w);
                for (const TScoreRow& r : ShownRows(*board))
                    seen.boardRows << r.Score + '|' + r.Name + '|' + r.Rank;
                press(board->Button1);
            } else if (step == 3 && w->objectName() == QLatin1String("EndOfGame")) {
                press(static_cast<TEndOfGame*>(w)->Button2);
            } else {
                return;
            }
            last = w;
            ++step;
        });

        // Before the game: the idle frame, and a press on the display. The
        // thrower was armed at the last frame, so a sack is let go; it waits,
        // unseen, for the game to start.
        record();
        form.DisplayMouseMove(400, 200);
        form.DisplayMouseDown();
        QCOMPARE(p.Bombs().size(), std::size_t(1));
        tf.ticks.Advance(700);
        playFor(700);

        form.PlayButMouseUp();
        QVERIFY(p.Playing());
        record();

        int tick = 0;
        while (p.Playing()) {
            const Tick gap = Steps[std::size_t(tick) % std::size(Steps)];
            ++tick;
            QVERIFY2(tick < 2000, "a game that does not end");
            tf.ticks.Advance(gap);

            // The player aims where the target will be when a sack dropped
            // now reaches his middle, and throws when the thrower is close.
            const int fallFrames = std::max(0, (p.TargetY() - 80 - 160) / 8);
            const int aim = std::clamp(p.TargetX() + p.TargetSpeed() * fallFrames, -50, 830);
            form.DisplayMouseMove(aim, 250);
            if (p.Armed() && std::abs(p.ThrowerX() - aim) <= 40) {
                form.DisplayMouseDown();
                ++seen.throws;
            } else if (!p.Armed() && tick % 7 == 0) {
                const std::size_t before = p.Bombs().size();
                form.DisplayMouseDown(); // the hands are empty: nothing happens
                QCOMPARE(p.Bombs().size(), before);
                ++seen.ignoredPresses;
            }

            const Tick frameBefore = p.LastFrameTick();
            const std::int32_t speedBefore = p.TargetSpeed(), rowBefore = p.TargetRow();
            const std::int32_t hitsBefore = p.HitCount();
            const QString timeBefore = form.Time->text();
            // The sack let go before the game starts falling at its first frame.
            const bool waitingBefore = tick == 1 && !p.Bombs().empty() && p.Bombs()[0].Y == 160;

            form.GameTimerTimer();
            playFor(gap);

            if (p.LastFrameTick() == frameBefore) {
                ++seen.earlyTicks;
                continue; // no frame: nothing changed
            }
            if (waitingBefore && p.Bombs()[0].Y == 168 && p.Bombs()[0].X == 0)
                seen.waitingBombFell = true;
            if (!p.Playing())
                break; // the game ended in this tick; the answers above saw its end
            record();

            // What the target did in this frame.
            const std::int32_t speed = p.TargetSpeed();
            if (p.TargetRow() != rowBefore) {
                ++seen.returnsOnAnotherRow;
            } else {
                if ((speed > 0) != (speedBefore > 0))
                    ++seen.turns;
                if (std::abs(speed) == std::abs(speedBefore) + 1)
                    ++seen.speedUps;
            }
            if (p.HitCount() > hitsBefore) {
                (speed > 0 ? seen.hitsWalkingRight : seen.hitsWalkingLeft) += p.HitCount() - hitsBefore;
                seen.hitRows.insert(p.TargetRow());
            }
            // The countdown: a warning at each change of the last seconds,
            // the time display blinking.
            if (form.Time->text() != timeBefore && form.Time->text().toInt() <= 5) {
                QCOMPARE(p.Channels()[ChannelLoop], &p.Sounds()[SoundWarning]);
                ++seen.warnings;
            }
            if (form.TimeFlash->Tag == 1)
                ++seen.blinkingTicks;
        }

        // After the game: the idle frame, and the game-over tune heard out.
        record();
        QCOMPARE(step, 4);
        tf.ticks.Advance(Tick(BuffersAfterGame) * 40);
        device.Complete(BuffersAfterGame);
        hashAudio();

        QFile file(QDir(dir.Path()).filePath(ScoreFileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray fileBytes = file.readAll();
        scores.Add(fileBytes);

        // The script met what a player meets.
        qInfo("%d ticks, %lld frames, %lld buffers; %d throws, %d hits (%d walking right, %d left), score %d; "
              "%d turns, %d speed-ups, %d returns; rows hit %d%d%d",
            tick, frames.count, audio.count, seen.throws, p.HitCount(), seen.hitsWalkingRight, seen.hitsWalkingLeft,
            p.ScoreValue(), seen.turns, seen.speedUps, seen.returnsOnAnotherRow, int(seen.hitRows.count(0)),
            int(seen.hitRows.count(1)), int(seen.hitRows.count(2)));
        QVERIFY(seen.hitsWalkingRight > 0);
        QVERIFY(seen.hitsWalkingLeft > 0);
        QCOMPARE(seen.hitRows, (std::set<int>{0, 1, 2}));
        QVERIFY(seen.turns > 0);
        QVERIFY(seen.speedUps > 0);
        QVERIFY(seen.returnsOnAnotherRow > 0);
        QVERIFY(seen.earlyTicks > 0);
        QVERIFY(seen.ignoredPresses > 0);
        QVERIFY(seen.waitingBombFell);
        QCOMPARE(seen.warnings, 5); // "05" to "01"; the one at "00" is cut off by the end
        QVERIFY(seen.blinkingTicks > 0);
        QVERIFY(seen.bombsInFlightAtEnd > 0);
        QCOMPARE(seen.gameOvers, 1);
        QVERIFY(seen.nameEntered);
        const QString entered = QString::number(p.ScoreValue()) + '|' + PlayerName + "|1st";
        QCOMPARE(seen.boardRows, QStringList{entered});
        QVERIFY(fileBytes.contains(PlayerName.toUtf8()));

        // The fingerprint: each stream with its count, and one hash over all.
        QMap<QString, QString> actual;
        actual.insert(QStringLiteral("frames"), QStringLiteral("%1 %2").arg(frames.count).arg(frames.Hex()));
        actual.insert(QStringLiteral("audio"), QStringLiteral("%1 %2").arg(audio.count).arg(audio.Hex()));
        actual.insert(QStringLiteral("state"), QStringLiteral("%1 %2").arg(state.count).arg(state.Hex()));
        actual.insert(QStringLiteral("scores"), QStringLiteral("%1 %2").arg(fileBytes.size()).arg(scores.Hex()));
        QCryptographicHash all(QCryptographicHash::Sha256);
        for (const QString& name : {"frames", "audio", "state", "scores"})
            all.addData((name + ' ' + actual[name] + '\n').toUtf8());
        actual.insert(QStringLiteral("all"), QString::fromLatin1(all.result().toHex()));

        const QString path = QStringLiteral(PELMAR_REPLAY_FINGERPRINT);
        if (qEnvironmentVariableIsSet("PELMAR_REPLAY_RECORD")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
            out.write("# The fingerprint of the scripted game of tests/test_replay.cpp: for each\n"
                      "# stream the number of items and the SHA-256 over them; \"all\" hashes the\n"
                      "# four lines. Re-record only for a change of behaviour that is meant:\n"
                      "#   PELMAR_REPLAY_RECORD=1 build/tests/test_replay\n");
            for (const QString& name : {"frames", "audio", "state", "scores", "all"})
                out.write((name + ' ' + actual[name] + '\n').toUtf8());
            QSKIP("fingerprint recorded, not compared");
        }
        const QMap<QString, QString> expected = ReadFingerprint(path);
        QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no fingerprint in ") + path));
        // Stream by stream first, so a failure says what changed.
        for (const QString& name : {"frames", "audio", "state", "scores", "all"})
            QVERIFY2(actual[name] == expected.value(name),
                qPrintable(QStringLiteral("%1 changed: was \"%2\", now \"%3\"")
                        .arg(name, expected.value(name), actual[name])));
    }
};

QTEST_MAIN(TestReplay)
#include "test_replay.moc"
