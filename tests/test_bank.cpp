// The sound bank and the four channels, and which sounds the game puts on
// which channel at its events (start, countdown, game over, about window).
#include "support/fake_waveout.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {

const int BankIds[8] = {101, 102, 103, 104, 105, 105, 106, 107};

// Resources that remember every look-up and give each sound a pattern of its
// own, of its own length, so that a sound in the wrong place shows.
class RecordingResources final : public platform::ResourceStore {
public:
    std::optional<QByteArray> FindResource(const QString& type, int id) const override
    {
        lookups << qMakePair(type, id);
        if (type != QLatin1String("SFX") || id < 101 || id > 107 || missing.contains(id))
            return std::nullopt;
        return Pattern(id);
    }
    QImage LoadPicture(const QString& name) const override { return real.LoadPicture(name); }

    static QByteArray Pattern(int id)
    {
        QByteArray bytes(20 + (id - 100) * 7, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((id * 3 + i * 5) & 0xFF);
        return bytes;
    }

    mutable QList<QPair<QString, int>> lookups;
    QList<int> missing;
    platform::EmbeddedResources real;
};

std::vector<std::uint8_t> Bytes(const QByteArray& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }

// What each channel carries, as bank indices (-1: none).
QList<int> ChannelSounds(PelmarProbe& probe)
{
    QList<int> result;
    for (TMemoryStream* channel : probe.Channels()) {
        int index = -1;
        for (std::size_t i = 0; i < probe.Sounds().size(); ++i)
            if (&probe.Sounds()[i] == channel)
                index = int(i);
        result << index;
    }
    return result;
}

} // namespace

class TestBank : public QObject {
    Q_OBJECT
private slots:
    void bankHoldsEightSoundsInOrder_data()
    {
        QTest::addColumn<QList<int>>("missing");
        QTest::newRow("all there") << QList<int>{};
        QTest::newRow("103 missing") << QList<int>{103};
        QTest::newRow("105 missing, both copies") << QList<int>{105};
        QTest::newRow("first and last missing") << QList<int>{101, 107};
        QTest::newRow("none there") << QList<int>{101, 102, 103, 104, 105, 106, 107};
    }
    void bankHoldsEightSoundsInOrder()
    {
        QFETCH(QList<int>, missing);
        FilteredResources resources;
        resources.missingIds = missing;
        TestForm t(100000, nullptr, &resources);
        PelmarProbe probe{*t.form};

        QCOMPARE(int(probe.Sounds().size()), 8);
        const platform::EmbeddedResources embedded;
        for (int i = 0; i < 8; ++i) {
            const TMemoryStream& sound = probe.Sounds()[std::size_t(i)];
            QCOMPARE(sound.Position, std::int64_t(0));
            if (missing.contains(BankIds[i])) {
                QVERIFY2(sound.Data.empty(), qPrintable(QString::number(i)));
            } else {
                const auto stored = embedded.FindResource(QStringLiteral("SFX"), BankIds[i]);
                QVERIFY(stored && !stored->isEmpty());
                QVERIFY2(sound.Data == Bytes(*stored), qPrintable(QString::number(i)));
            }
        }
        // The two copies of 105 are two sounds, each with its own position.
        QVERIFY(&probe.Sounds()[4] != &probe.Sounds()[5]);
        for (TMemoryStream* channel : probe.Channels())
            QCOMPARE(channel, nullptr);
    }

    void bankLooksUpSfxByNumber()
    {
        RecordingResources resources;
        resources.missing = {104};
        TestForm t(100000, nullptr, &resources);
        PelmarProbe probe{*t.form};

        QList<QPair<QString, int>> expected;
        for (int id : BankIds)
            expected << qMakePair(QStringLiteral("SFX"), id);
        QCOMPARE(resources.lookups, expected);

        for (int i = 0; i < 8; ++i) {
            const auto& data = probe.Sounds()[std::size_t(i)].Data;
            if (BankIds[i] == 104)
                QVERIFY(data.empty());
            else
                QVERIFY2(data == Bytes(RecordingResources::Pattern(BankIds[i])), qPrintable(QString::number(i)));
        }

        // LoadSound adds exactly one entry, found or not.
        probe.LoadSound(999);
        QCOMPARE(int(probe.Sounds().size()), 9);
        QVERIFY(probe.Sounds().back().Data.empty());
        probe.LoadSound(106);
        QCOMPARE(int(probe.Sounds().size()), 10);
        QVERIFY(probe.Sounds().back().Data == Bytes(RecordingResources::Pattern(106)));
    }

    // The bank is loaded once: loading it again, or the first sound played
    // after FinishStartup, looks nothing up and leaves every sound, its
    // position and the channels on it as they were.
    void bankIsLoadedOnce()
    {
        RecordingResources resources;
        TestForm t(100000, nullptr, &resources);
        PelmarProbe probe{*t.form};
        QCOMPARE(resources.lookups.size(), 8);
        probe.PlaySound(SoundBackground, ChannelLoop);
        probe.Sounds()[SoundBackground].Position = 17;
        const TMemoryStream* first = probe.Sounds().data();

        probe.LoadSoundBank();
        probe.FinishStartup();
        probe.PlaySound(SoundSplat, ChannelSplat);

        QCOMPARE(resources.lookups.size(), 8);
        QCOMPARE(int(probe.Sounds().size()), 8);
        QCOMPARE(probe.Sounds().data(), first);
        QCOMPARE(probe.Sounds()[SoundBackground].Position, std::int64_t(17));
        QCOMPARE(ChannelSounds(probe), (QList<int>{SoundBackground, -1, -1, SoundSplat}));
        for (int i = 0; i < 8; ++i)
            QVERIFY(probe.Sounds()[std::size_t(i)].Data == Bytes(RecordingResources::Pattern(BankIds[i])));
    }

    void playSoundRewindsAndReplaces()
    {
        TestForm t;
        PelmarProbe probe{*t.form};
        auto& sounds = probe.Sounds();

        sounds[0].Position = 77;
        probe.PlaySound(0, 1);
        QCOMPARE(ChannelSounds(probe), (QList<int>{-1, 0, -1, -1}));
        QCOMPARE(sounds[0].Position, std::int64_t(0));

        // Another sound on the channel: the first is dropped where it stood.
        sounds[0].Position = 33;
        probe.PlaySound(5, 1);
        QCOMPARE(ChannelSounds(probe), (QList<int>{-1, 5, -1, -1}));
        QCOMPARE(sounds[0].Position, std::int64_t(33));

        // The same sound again starts from its beginning.
        sounds[5].Position = 500;
        probe.PlaySound(5, 1);
        QCOMPARE(sounds[5].Position, std::int64_t(0));

        // Two hits in a row: copy 5 on channel 1, copy 4 on channel 2, each
        // with its own position.
        sounds[5].Position = 10;
        probe.PlaySound(4, 2);
        QCOMPARE(ChannelSounds(probe), (QList<int>{-1, 5, 4, -1}));
        QCOMPARE(sounds[5].Position, std::int64_t(10));
        QCOMPARE(sounds[4].Position, std::int64_t(0));
    }

    void stoppingKeepsPositions()
    {
        TestForm t;
        PelmarProbe probe{*t.form};
        auto& sounds = probe.Sounds();
        probe.PlaySound(3, 0);
        probe.PlaySound(0, 1);
        probe.PlaySound(7, 2);
        probe.PlaySound(2, 3);
        sounds[3].Position = 11;
        sounds[0].Position = 22;
        sounds[7].Position = 33;
        sounds[2].Position = 44;

        probe.StopChannel(2);
        QCOMPARE(ChannelSounds(probe), (QList<int>{3, 0, -1, 2}));
        QCOMPARE(sounds[7].Position, std::int64_t(33));

        probe.StopAllChannels();
        QCOMPARE(ChannelSounds(probe), (QList<int>{-1, -1, -1, -1}));
        QCOMPARE(sounds[3].Position, std::int64_t(11));
        QCOMPARE(sounds[0].Position, std::int64_t(22));
        QCOMPARE(sounds[2].Position, std::int64_t(44));

        // The next PlaySound rewinds anyway.
        probe.PlaySound(3, 0);
        QCOMPARE(sounds[3].Position, std::int64_t(0));
    }

    void gameStartSounds()
    {
        FakeWaveOut device;
        TestForm t(100000, &device);
        PelmarProbe probe{*t.form};
        auto& sounds = probe.Sounds();

        // What the last game left: an effect, the about music, the
        // background loop stopped half-way, the hit sounds alternated.
        probe.PlaySound(0, 1);
        probe.PlaySound(2, 3);
        sounds[3].Position = 2000;
        probe.HitAlternate() = true;

        t.form->PlayButMouseUp(); // Play!
        QVERIFY(probe.Playing());
        QCOMPARE(ChannelSounds(probe), (QList<int>{3, -1, 7, -1}));
        QCOMPARE(sounds[3].Position, std::int64_t(0));
        QCOMPARE(sounds[7].Position, std::int64_t(0));
        QVERIFY(!probe.HitAlternate());

        // Heard together from the next buffer.
        QCOMPARE(device.Complete(1), 1);
        const auto& out = device.written.back();
        for (std::size_t k = 0; k < out.size(); ++k) {
            const unsigned bg = k < sounds[3].Data.size() ? sounds[3].Data[k] : 128;
            const unsigned fx = k < sounds[7].Data.size() ? sounds[7].Data[k] : 128;
            QCOMPARE(out[k], std::uint8_t((bg + 128 + fx + 128) >> 2));
        }

        t.form->PlayButMouseUp(); // Stop
        QVERIFY(!probe.Playing());
        QCOMPARE(ChannelSounds(probe), (QList<int>{-1, -1, -1, -1}));
    }

    void countdownSounds()
    {
        TestForm t;
        PelmarProbe probe{*t.form};
        auto& sounds = probe.Sounds();
        const platform::Tick start = t.ticks.now;
        t.form->PlayButMouseUp();

        // Second by second through the end of the game. The countdown sound
        // starts afresh at each change to 05, 04, ..., 00, and not again while
        // the display stays at 00.
        for (int s = 20; s <= 32; ++s) {
            t.ticks.now = start + platform::Tick(s) * 1000;
            sounds[6].Position = 123;
            probe.UpdateHeader();
            const int shown = std::max(0, 30 - s);
            QCOMPARE(t.form->Time->text(), QStringLiteral("%1").arg(shown, 2, 10, QLatin1Char('0')));
            if (shown > 5) {
                QCOMPARE(ChannelSounds(probe), (QList<int>{3, -1, 7, -1}));
            } else {
                QCOMPARE(ChannelSounds(probe), (QList<int>{6, -1, 7, -1}));
                const bool changed = s <= 30;
                QCOMPARE(sounds[6].Position, std::int64_t(changed ? 0 : 123));
            }
        }
        t.form->PlayButMouseUp();
    }

    void soundsOfTheModalWindows_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("sound");
        QTest::newRow("game over") << QStringLiteral("ShowGameOver") << 1;
        QTest::newRow("about window") << QStringLiteral("StartupTimer") << 0;
    }
    void soundsOfTheModalWindows()
    {
        // Everything is stopped, then the window's sound starts on channel 1
        // as the window opens; it is still playing while the window is open.
        QFETCH(QString, event);
        QFETCH(int, sound);
        TestForm t;
        PelmarProbe probe{*t.form};
        auto& sounds = probe.Sounds();
        probe.PlaySound(6, 0);
        probe.PlaySound(7, 2);
        probe.PlaySound(2, 3);
        sounds[std::size_t(sound)].Position = 900;

        // Whatever modal window the event opens is looked at and closed.
        bool sawWindow = false;
        QList<int> whileOpen;
        std::int64_t positionWhileOpen = -1;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                if (!sawWindow) {
                    sawWindow = true;
                    whileOpen = ChannelSounds(probe);
                    positionWhileOpen = sounds[std::size_t(sound)].Position;
                }
                Dismiss(w);
            }
        });
        closer.start();
        if (event == QLatin1String("ShowGameOver"))
            probe.ShowGameOver();
        else
            t.form->StartupTimer();
        closer.stop();

        const QList<int> expected{-1, sound, -1, -1};
        QVERIFY(sawWindow); // the window of the event was open
        {
            QCOMPARE(whileOpen, expected);
            QCOMPARE(positionWhileOpen, std::int64_t(0));
        }
        QCOMPARE(ChannelSounds(probe), expected);
        QCOMPARE(sounds[std::size_t(sound)].Position, std::int64_t(0));
    }
};

QTEST_MAIN(TestBank)
#include "test_bank.moc"
