// The software mixer on a recording device: the ring of seven buffers, the
// mix of the four channels, the audio switches, and opening and closing.
#include "support/allocations.h"
#include "support/fake_waveout.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"

#include <QAction>
#include <QtTest>

namespace {

constexpr int BufferSamples = 440;
// The refills with nothing to play that the ring makes before it rests (a
// second's worth).
constexpr int QuietRefills = 25;

// The channel that carries each sound in the game; the tests keep to it.
constexpr int SoundOnChannel[4] = {3, 0, 7, 2}; // channel c plays sound SoundOnChannel[c]

// A window on the recording device, with helpers to fill its sounds and to
// have the device finish buffers.
struct MixerFixture {
    FakeWaveOut device;
    TestForm t{100000, &device};
    PelmarProbe probe{*t.form};

    TMemoryStream& Sound(int index) { return probe.Sounds()[std::size_t(index)]; }

    // Gives sound `index` the samples `data` and puts it on `channel`.
    void Play(int index, std::uint8_t channel, std::vector<std::uint8_t> data)
    {
        Sound(index).Data = std::move(data);
        probe.PlaySound(index, channel);
    }

    // Finishes `buffers` buffers and returns what the mixer wrote for them.
    std::vector<std::uint8_t> Mix(int buffers)
    {
        const std::size_t before = device.written.size();
        const int finished = device.Complete(buffers);
        if (finished != buffers)
            qWarning("only %d of %d buffers finished", finished, buffers);
        std::vector<std::uint8_t> out;
        for (std::size_t i = before; i < device.written.size(); ++i)
            out.insert(out.end(), device.written[i].begin(), device.written[i].end());
        return out;
    }
};

// A window as the program makes it: the device opens once the window is on
// screen. Its start-up and blink timers are stopped, as in TestForm.
struct LateOpenFixture {
    FakeWaveOut device;
    TestForm tf;
    std::unique_ptr<TPelmarForm>& form = tf.form;
    std::unique_ptr<PelmarProbe> probe;

    explicit LateOpenFixture(bool failOpen = false)
        : tf([this, failOpen] {
              device.failOpen = failOpen;
              return TestFormSetup{.device = &device, .finishStartup = false};
          }())
    {
        probe = std::make_unique<PelmarProbe>(*form);
    }

    // Shows the window and lets its first paint through.
    bool ShowAndPaint()
    {
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return false;
        return QTest::qWaitFor([this] { return device.count("Open") > 0; }, 5000);
    }
};

std::vector<std::uint8_t> Constant(std::size_t n, std::uint8_t v) { return std::vector<std::uint8_t>(n, v); }

// Sample i is 4 * (i mod 64): a quarter of it survives the mix unchanged.
std::vector<std::uint8_t> Ramp(std::size_t n, std::size_t phase = 0)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(4 * ((i + phase) % 64));
    return v;
}

// What one sound alone with three silent channels gives.
std::uint8_t Alone(std::uint8_t v) { return std::uint8_t((v + 3 * 128) >> 2); }

} // namespace

class TestMixer : public QObject {
    Q_OBJECT
private slots:
    void openingQueuesSevenSilentBuffers()
    {
        MixerFixture m;
        auto& ring = m.probe.WaveBuffers();
        QVERIFY(m.probe.SoundReady());
        QCOMPARE(m.probe.WaveOut(), &m.device);
        QCOMPARE(m.device.window, static_cast<QObject*>(m.t.form.get()));
        QCOMPARE(m.probe.NextBuffer(), 1);
        QVERIFY(m.t.form->BGS->isEnabled());
        QVERIFY(m.t.form->SFX->isEnabled());

        // Unsigned 8-bit mono at 11025 samples per second.
        const platform::WaveFormatEx& f = m.device.format;
        QCOMPARE(f.wFormatTag, platform::WAVE_FORMAT_PCM);
        QCOMPARE(f.nChannels, 1);
        QCOMPARE(f.nSamplesPerSec, 11025u);
        QCOMPARE(f.nAvgBytesPerSec, 11025u);
        QCOMPARE(f.nBlockAlign, 1);
        QCOMPARE(f.wBitsPerSample, 8);
        QCOMPARE(f.cbSize, 0);

        // Opened, all seven headers prepared, then all seven written, 1 to 7.
        QStringList expected{QStringLiteral("Open")};
        for (int i = 0; i < 7; ++i)
            expected << QStringLiteral("Prepare");
        for (int i = 0; i < 7; ++i)
            expected << QStringLiteral("Write");
        QCOMPARE(m.device.calls, expected);
        QCOMPARE(int(m.device.written.size()), 7);
        for (int i = 1; i <= 7; ++i) {
            const TWaveSlot& slot = ring[std::size_t(i)];
            QCOMPARE(m.device.writtenHeaders[std::size_t(i - 1)], &slot.WaveHeader);
            QCOMPARE(slot.WaveHeader.lpData, slot.SampleBlock.data());
            QCOMPARE(slot.WaveHeader.dwBufferLength, 440u);
            QCOMPARE(m.device.written[std::size_t(i - 1)], Constant(BufferSamples, 128));
        }
        QCOMPARE(ring[0].WaveHeader.lpData, nullptr); // slot 0 is not used
    }

    void ringRefillsSlotsOneToSevenThenOneAgain()
    {
        MixerFixture m;
        auto& ring = m.probe.WaveBuffers();
        std::array<std::uint8_t*, 8> blocks{};
        for (int i = 1; i <= 7; ++i)
            blocks[std::size_t(i)] = ring[std::size_t(i)].SampleBlock.data();

        // Three full turns of the ring: slot 1, 2, ..., 7, 1, ...
        for (int n = 1; n <= 21; ++n) {
            QCOMPARE(m.device.Complete(1), 1);
            const int slot = (n - 1) % 7 + 1;
            QCOMPARE(m.device.writtenHeaders.back(), &ring[std::size_t(slot)].WaveHeader);
            QCOMPARE(m.probe.NextBuffer(), slot % 7 + 1);
            QCOMPARE(int(m.device.queued.size()), 7); // every refilled buffer goes back at once
        }
        // The blocks never move.
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(ring[std::size_t(i)].WaveHeader.lpData, blocks[std::size_t(i)]);

        // Notifications that wait in the window's queue are handled by the
        // window's own event handling, one buffer each.
        QCOMPARE(m.device.Complete(2, FakeWaveOut::Delivery::Post), 2);
        QTRY_COMPARE_WITH_TIMEOUT(int(m.device.written.size()), 7 + 21 + 2, 5000);
        QCOMPARE(m.device.writtenHeaders.back(), &ring[2].WaveHeader);
        QCOMPARE(m.probe.NextBuffer(), 3);
    }

    void mixIsTheQuarterOfTheSum_data()
    {
        // -1: the channel carries nothing.
        QTest::addColumn<int>("c0");
        QTest::addColumn<int>("c1");
        QTest::addColumn<int>("c2");
        QTest::addColumn<int>("c3");
        QTest::addColumn<int>("expected");
        QTest::newRow("four silent channels") << -1 << -1 << -1 << -1 << 128;
        QTest::newRow("200 and three silent") << 200 << -1 << -1 << -1 << 146;
        QTest::newRow("200 on an effect channel") << -1 << -1 << 200 << -1 << 146;
        QTest::newRow("four at 255") << 255 << 255 << 255 << 255 << 255;
        QTest::newRow("four at 0") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("three at 0, one none") << -1 << 0 << 0 << 0 << 32;
        QTest::newRow("rounds down") << 129 << 128 << 128 << 128 << 128;
        QTest::newRow("no clipping") << 255 << 255 << 255 << 0 << 191;
        QTest::newRow("all differ") << 10 << 20 << 30 << 41 << 25;
    }
    void mixIsTheQuarterOfTheSum()
    {
        QFETCH(int, c0);
        QFETCH(int, c1);
        QFETCH(int, c2);
        QFETCH(int, c3);
        QFETCH(int, expected);
        MixerFixture m;
        const int values[4] = {c0, c1, c2, c3};
        for (int c = 0; c < 4; ++c)
            if (values[c] >= 0)
                m.Play(SoundOnChannel[c], std::uint8_t(c), Constant(5000, std::uint8_t(values[c])));
        const auto out = m.Mix(3);
        QCOMPARE(out, Constant(3 * BufferSamples, std::uint8_t(expected)));
    }

    void effectEndsAfterItsLastSample_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("channel");
        QTest::newRow("the hit sound, 3407, channel 3") << 3407 << 3;
        QTest::newRow("exactly one buffer, channel 1") << BufferSamples << 1;
        QTest::newRow("one sample, channel 2") << 1 << 2;
    }
    void effectEndsAfterItsLastSample()
    {
        QFETCH(int, length);
        QFETCH(int, channel);
        MixerFixture m;
        const auto data = Ramp(std::size_t(length), 5);
        const int index = SoundOnChannel[channel];
        m.Play(index, std::uint8_t(channel), data);
        TMemoryStream* sound = &m.Sound(index);

        // Whole buffers that hold nothing but the sound: the channel is still
        // on, at the end of what has been mixed.
        const int fullBuffers = length / BufferSamples;
        auto out = m.Mix(fullBuffers);
        QCOMPARE(m.probe.Channels()[std::size_t(channel)], sound);
        QCOMPARE(sound->Position, std::int64_t(fullBuffers * BufferSamples));

        // Then the rest of the sound, and silence from the very next sample:
        // the channel is none.
        const auto more = m.Mix(2);
        out.insert(out.end(), more.begin(), more.end());
        QCOMPARE(m.probe.Channels()[std::size_t(channel)], nullptr);
        QCOMPARE(sound->Position, std::int64_t(length)); // where it ended
        for (int k = 0; k < int(out.size()); ++k) {
            const std::uint8_t want = k < length ? Alone(data[std::size_t(k)]) : 128;
            if (out[std::size_t(k)] != want)
                QFAIL(
                    qPrintable(QStringLiteral("sample %1: %2, expected %3").arg(k).arg(out[std::size_t(k)]).arg(want)));
        }
    }

    void backgroundLoopsWithoutAGap()
    {
        MixerFixture m;
        const std::size_t length = 1001; // does not divide the buffer
        const auto data = Ramp(length, 17);
        m.Play(3, 0, data);
        const auto out = m.Mix(6); // 2640 samples: the loop turns twice
        for (std::size_t k = 0; k < out.size(); ++k)
            QCOMPARE(out[k], Alone(data[k % length]));
        QCOMPARE(m.probe.Channels()[0], &m.Sound(3)); // channel 0 never ends by itself
        QCOMPARE(m.Sound(3).Position, std::int64_t(2640 % length));
    }

    void emptySounds()
    {
        // A missing sound: on an effect channel it ends at once, on the
        // background channel it is silence that goes on.
        MixerFixture m;
        m.Play(3, 0, {});
        m.Play(2, 3, {});
        m.Play(0, 1, Constant(5000, 200));
        const auto out = m.Mix(2);
        QCOMPARE(out, Constant(2 * BufferSamples, Alone(200)));
        QCOMPARE(m.probe.Channels()[3], nullptr);
        QCOMPARE(m.probe.Channels()[0], &m.Sound(3));
    }

    void playSoundIsHeardFromTheNextBufferFromItsStart()
    {
        MixerFixture m;
        const auto data = Ramp(3000);
        m.Play(0, 1, data);
        m.Mix(1);
        m.probe.PlaySound(0, 1); // again: from sample 0
        const auto out = m.Mix(1);
        for (std::size_t k = 0; k < out.size(); ++k)
            QCOMPARE(out[k], Alone(data[k]));
    }

    void effectsSwitchPausesChannelsOneToThree()
    {
        MixerFixture m;
        const auto bg = Constant(20000, 60);
        const auto e1 = Ramp(20000, 0), e2 = Ramp(20000, 21), e3 = Ramp(500, 42);
        m.Play(3, 0, bg);
        m.Play(0, 1, e1);
        m.Play(7, 2, e2);
        m.Play(2, 3, e3);
        const auto mixOf = [&](std::size_t p1, std::size_t p2, std::size_t p3, std::size_t k) {
            const unsigned v3 = p3 + k < e3.size() ? e3[p3 + k] : 128;
            return std::uint8_t((60u + e1[p1 + k] + e2[p2 + k] + v3) >> 2);
        };
        auto out = m.Mix(1);
        for (std::size_t k = 0; k < out.size(); ++k)
            QCOMPARE(out[k], mixOf(0, 0, 0, k));

        // Effects off: only the background is heard, the effects stand
        // still, and the short one on channel 3 does not run out meanwhile.
        m.t.form->SFX->setChecked(false);
        out = m.Mix(3);
        QCOMPARE(out, Constant(3 * BufferSamples, std::uint8_t((60 + 3 * 128) >> 2)));
        QCOMPARE(m.Sound(0).Position, std::int64_t(440));
        QCOMPARE(m.Sound(7).Position, std::int64_t(440));
        QCOMPARE(m.Sound(2).Position, std::int64_t(440));
        QCOMPARE(m.probe.Channels()[3], &m.Sound(2));
        QCOMPARE(m.Sound(3).Position, std::int64_t(4 * 440));

        // On again: each effect goes on where it stopped; channel 3 has 60
        // samples left, then ends.
        m.t.form->SFX->setChecked(true);
        out = m.Mix(1);
        for (std::size_t k = 0; k < out.size(); ++k)
            QCOMPARE(out[k], mixOf(440, 440, 440, k));
        QCOMPARE(m.probe.Channels()[3], nullptr);
        QCOMPARE(m.Sound(0).Position, std::int64_t(880));
    }

    void backgroundSwitchPausesOnlyChannelZero()
    {
        MixerFixture m;
        const auto bg = Ramp(20000, 3), e1 = Constant(20000, 0);
        m.Play(3, 0, bg);
        m.Play(0, 1, e1);
        m.t.form->BGS->setChecked(false);
        auto out = m.Mix(2);
        QCOMPARE(out, Constant(2 * BufferSamples, std::uint8_t((128 + 0 + 128 + 128) >> 2)));
        QCOMPARE(m.Sound(3).Position, std::int64_t(0));
        QCOMPARE(m.Sound(0).Position, std::int64_t(880));

        m.t.form->BGS->setChecked(true);
        out = m.Mix(1);
        for (std::size_t k = 0; k < out.size(); ++k)
            QCOMPARE(out[k], std::uint8_t((bg[k] + 0u + 128u + 128u) >> 2));
    }

    void mixerAllocatesNothing()
    {
        // A device that keeps no copies, so that only the mixer is measured.
        struct QuietDevice final : platform::WaveOutDevice {
            int Open(const platform::WaveFormatEx&, QObject*) override { return 0; }
            int PrepareHeader(platform::WaveHeader*) override { return 0; }
            int Write(platform::WaveHeader*) override
            {
                ++writes;
                return 0;
            }
            int Reset() override { return 0; }
            int UnprepareHeader(platform::WaveHeader*) override { return 0; }
            int Close() override { return 0; }
            int writes = 0;
        } device;
        TestForm t(100000, &device);
        PelmarProbe probe{*t.form};
        for (int c = 0; c < 4; ++c) {
            probe.Sounds()[std::size_t(SoundOnChannel[c])].Data = Ramp(1000, std::size_t(c));
            probe.PlaySound(SoundOnChannel[c], std::uint8_t(c));
        }
        int allocations = -1;
        {
            const AllocationCount count;
            for (int i = 0; i < 20; ++i) // the effects end on the way, the loop turns
                t.form->WaveOutDone();
            allocations = count.Made();
        }
        QCOMPARE(allocations, 0);
        QCOMPARE(device.writes, 7 + 20);
    }

    // With nothing to play the ring goes on for a second, then rests: the
    // device gives the buffers back and the window keeps them, so nothing
    // is queued, nothing reported, and the window's thread sleeps.
    void ringRestsAfterASecondOfNothingToPlay()
    {
        MixerFixture m;
        m.Play(0, 1, Constant(440, 200)); // one buffer of sound, then nothing
        QCOMPARE(m.Mix(1), Constant(440, Alone(200)));
        QCOMPARE(m.device.Complete(1), 1); // the effect ends
        const std::size_t written = m.device.written.size();
        QCOMPARE(m.device.Complete(1000), QuietRefills + 7);
        QCOMPARE(m.device.written.size(), written + QuietRefills);
        QVERIFY(m.device.queued.empty());
        for (std::size_t i = written; i < m.device.written.size(); ++i)
            QCOMPARE(m.device.written[i], Constant(440, 128));
        QCoreApplication::processEvents();
        QCOMPARE(m.device.written.size(), written + QuietRefills);

        // Switched off, a sound does not wake it either.
        m.t.form->BGS->setChecked(false);
        m.Play(3, 0, Constant(4000, 60));
        QCoreApplication::processEvents();
        QCOMPARE(m.device.written.size(), written + QuietRefills);
        QVERIFY(m.device.queued.empty());
    }

    // A sound wakes a resting ring, however far it has run out: from then on
    // the ring turns as one that never rested, the sound from its first
    // sample with the ring's six buffers (240 ms) queued ahead of it, or, as
    // always, the one still playing besides, and the same samples follow.
    void soundWakesARestingRing_data()
    {
        QTest::addColumn<int>("kept"); // buffers the window keeps when the sound comes
        for (int kept : {1, 3, 6, 7})
            QTest::addRow("%d kept", kept) << kept;
    }
    void soundWakesARestingRing()
    {
        QFETCH(int, kept);
        MixerFixture m;
        QCOMPARE(m.device.Complete(QuietRefills + kept), QuietRefills + kept);
        QCOMPARE(int(m.device.queued.size()), 7 - kept);

        // A game's start: two sounds in one event, mixed into the same buffer.
        const auto fanfare = Ramp(3000, 5), loop = Constant(1000, 40);
        m.Play(7, 2, fanfare);
        m.Play(3, 0, loop);
        QCoreApplication::processEvents();
        QCOMPARE(int(m.device.queued.size()), 7);

        // Each refill is of the buffer just given back (the ring's order), and
        // the sound goes into a buffer with six queued ahead of it.
        std::vector<std::uint8_t> heard; // from the first buffer queued now on
        for (platform::WaveHeader* h : m.device.queued)
            heard.insert(heard.end(), h->lpData, h->lpData + h->dwBufferLength);
        std::size_t soundAt = 0;
        for (; soundAt < heard.size() && heard[soundAt] == 128; ++soundAt) {
        }
        if (soundAt == heard.size()) {
            platform::WaveHeader* next = m.device.queued.front();
            QCOMPARE(m.device.Complete(1), 1);
            QCOMPARE(m.device.writtenHeaders.back(), next);
            soundAt = 6 * BufferSamples;
            heard.erase(heard.begin(), heard.begin() + BufferSamples);
            heard.insert(heard.end(), m.device.written.back().begin(), m.device.written.back().end());
        }
        QCOMPARE(soundAt, std::size_t(6 * BufferSamples));
        for (int i = 0; i < 14; ++i) {
            platform::WaveHeader* next = m.device.queued.front();
            QCOMPARE(m.device.Complete(1), 1);
            QCOMPARE(m.device.writtenHeaders.back(), next);
            heard.insert(heard.end(), m.device.written.back().begin(), m.device.written.back().end());
        }
        // The fanfare to its end and beyond it, the loop round again.
        for (std::size_t k = 0; k < 8 * BufferSamples; ++k) {
            const unsigned f = k < fanfare.size() ? fanfare[k] : 128u;
            QCOMPARE(heard[soundAt + k], std::uint8_t((loop[k % loop.size()] + 128u + f + 128u) >> 2));
        }
    }

    // A switch turned on under a sound wakes the resting ring; the sound goes
    // on where it stopped.
    void switchOnWakesARestingRing()
    {
        MixerFixture m;
        const auto tune = Ramp(20000, 9);
        m.Play(0, 1, tune);
        m.Mix(1);
        m.t.form->SFX->setChecked(false);
        QCOMPARE(m.device.Complete(1000), QuietRefills + 7);
        QCOMPARE(m.Sound(0).Position, std::int64_t(440));

        m.t.form->SFX->setChecked(true);
        QCoreApplication::processEvents();
        QCOMPARE(int(m.device.queued.size()), 7);
        const std::vector<std::uint8_t>& refilled = m.device.written.back();
        for (std::size_t k = 0; k < refilled.size(); ++k)
            QCOMPARE(refilled[k], Alone(tune[440 + k]));
    }

    void closingGivesBackTheRingAndTheBank()
    {
        MixerFixture m;
        m.Mix(3);
        m.device.calls.clear();
        m.probe.PlaySound(3, 0);
        m.probe.CloseAudio();

        QStringList expected{QStringLiteral("Reset")};
        for (int i = 0; i < 7; ++i)
            expected << QStringLiteral("Unprepare");
        expected << QStringLiteral("Close");
        QCOMPARE(m.device.calls, expected);
        QCOMPARE(m.probe.WaveOut(), nullptr);
        for (const TWaveSlot& slot : m.probe.WaveBuffers()) {
            QCOMPARE(slot.WaveHeader.lpData, nullptr);
            QCOMPARE(slot.WaveHeader.dwBufferLength, 0u);
        }
        for (TMemoryStream* channel : m.probe.Channels())
            QCOMPARE(channel, nullptr);
        QVERIFY(m.probe.Sounds().empty());
    }

    void notificationAfterCloseIsDropped()
    {
        MixerFixture m;
        // Three notifications wait in the window's queue when the sound closes.
        QCOMPARE(m.device.Complete(3, FakeWaveOut::Delivery::Post), 3);
        m.probe.CloseAudio();
        const auto calls = m.device.calls;
        const auto next = m.probe.NextBuffer();
        // A late one straight to the window as well.
        QEvent late(platform::WaveOutDoneEventType);
        QCoreApplication::sendEvent(m.t.form.get(), &late);
        QCoreApplication::sendPostedEvents(m.t.form.get(), platform::WaveOutDoneEventType);
        QCoreApplication::processEvents();
        QCOMPARE(m.device.calls, calls);
        QCOMPARE(int(m.device.written.size()), 7);
        QCOMPARE(m.probe.NextBuffer(), next);
    }

    void failedOpenLeavesTheGameSilent()
    {
        FakeWaveOut device;
        device.failOpen = true;
        TestForm t(100000, &device);
        PelmarProbe probe{*t.form};

        QVERIFY(!probe.SoundReady());
        QCOMPARE(probe.WaveOut(), nullptr);
        QCOMPARE(device.calls, QStringList{QStringLiteral("Open")});
        QVERIFY(device.written.empty());
        // Both switches greyed, still checked.
        QVERIFY(!t.form->BGS->isEnabled());
        QVERIFY(!t.form->SFX->isEnabled());
        QVERIFY(t.form->BGS->isChecked());
        QVERIFY(t.form->SFX->isChecked());

        // The bank is there and the channel table works, unheard.
        QCOMPARE(int(probe.Sounds().size()), 8);
        probe.PlaySound(3, 0);
        probe.PlaySound(2, 3);
        QCOMPARE(probe.Channels()[0], &probe.Sounds()[3]);
        QCOMPARE(probe.Channels()[3], &probe.Sounds()[2]);
        QEvent stray(platform::WaveOutDoneEventType);
        QCoreApplication::sendEvent(t.form.get(), &stray);
        QCOMPARE(probe.Sounds()[3].Position, std::int64_t(0));
        probe.StopChannel(3);
        QCOMPARE(probe.Channels()[3], nullptr);

        // Closing makes no device call, and releases the ring and the bank.
        probe.CloseAudio();
        QCOMPARE(device.calls, QStringList{QStringLiteral("Open")});
        QVERIFY(probe.Sounds().empty());
        for (const TWaveSlot& slot : probe.WaveBuffers())
            QCOMPARE(slot.WaveHeader.lpData, nullptr);
    }

    // The program's window opens the device only once it is on screen: after
    // its first paint, also when the start-up timer (the about window and its
    // tune) comes first: the about window then waits for that paint. Until
    // then everything but the device is ready.
    void deviceOpensOnceTheWindowIsOnScreen_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("failOpen");
        QTest::newRow("first paint") << "paint" << false;
        QTest::newRow("first paint, no device") << "paint" << true;
        QTest::newRow("start-up timer first") << "startup" << false;
        QTest::newRow("start-up timer first, no device") << "startup" << true;
    }
    void deviceOpensOnceTheWindowIsOnScreen()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, failOpen);
        LateOpenFixture m(failOpen);
        TPelmarForm& f = *m.form;
        QVERIFY(m.device.calls.isEmpty());
        QVERIFY(!m.probe->SoundReady());
        QVERIFY(!f.BGS->isEnabled());
        QVERIFY(!f.SFX->isEnabled());
        QVERIFY(m.probe->Sounds().empty()); // the bank comes with the device
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(m.probe->WaveBuffers()[std::size_t(i)].WaveHeader.lpData,
                m.probe->WaveBuffers()[std::size_t(i)].SampleBlock.data());

        if (trigger == "paint") {
            QVERIFY(m.ShowAndPaint());
        } else {
            ModalCloser closer([&](QWidget* w) {
                // Opened before the tune was put on its channel.
                QCOMPARE(m.device.count("Open"), 1);
                QCOMPARE(m.probe->Channels()[1], &m.probe->Sounds()[0]);
                Dismiss(w);
            });
            f.StartupTimer(); // as the timer does, 50 ms after start-up
            QCoreApplication::processEvents();
            QVERIFY(closer.names.isEmpty()); // no about window before the first paint
            QVERIFY(m.device.calls.isEmpty());
            QVERIFY(!f.Startup->Enabled());
            QVERIFY(m.ShowAndPaint());
            QTRY_COMPARE(closer.names, QStringList{QStringLiteral("About")});
        }
        QCOMPARE(m.device.count("Open"), 1);
        QCOMPARE(int(m.probe->Sounds().size()), 8); // with or without a device
        QCOMPARE(m.probe->SoundReady(), !failOpen);
        QCOMPARE(f.BGS->isEnabled(), !failOpen);
        QCOMPARE(f.SFX->isEnabled(), !failOpen);
        if (failOpen) {
            QCOMPARE(m.device.deviceCalls(), 1);
        } else {
            QCOMPARE(m.probe->WaveOut(), static_cast<platform::WaveOutDevice*>(&m.device));
            QCOMPARE(m.device.count("Prepare"), 7);
            QCOMPARE(m.device.count("Write"), 7);
            QCOMPARE(m.probe->NextBuffer(), 1);
        }

        // Later paints and start-up timers open nothing more.
        f.update();
        QTest::qWait(20);
        ModalCloser closer;
        f.StartupTimer();
        QCOMPARE(m.device.count("Open"), 1);
    }

    void windowClosedBeforeItShowsNeverOpensTheDevice()
    {
        LateOpenFixture m;
        m.form.reset(); // closes the sound, never opened
        QTest::qWait(20);
        QVERIFY(m.device.calls.isEmpty());
    }

    // Sounds started before the device opens come out as sounds started
    // right after an open: from the first buffer refilled, sample for sample.
    void soundsStartedBeforeTheOpenPlayAsAfterIt()
    {
        MixerFixture early;
        early.Play(3, 0, Ramp(3000));
        early.Play(7, 2, Constant(500, 200));
        const std::vector<std::uint8_t> expected = early.Mix(14);

        LateOpenFixture late;
        auto sound = [&late](int i) -> TMemoryStream& { return late.probe->Sounds()[std::size_t(i)]; };
        late.probe->PlaySound(3, 0); // the first sound played loads the bank
        QCOMPARE(int(late.probe->Sounds().size()), 8);
        sound(3).Data = Ramp(3000);
        late.probe->PlaySound(7, 2);
        sound(7).Data = Constant(500, 200);
        QVERIFY(late.ShowAndPaint());
        QCOMPARE(late.device.written.size(), std::size_t(7)); // the silent ring
        for (const auto& buffer : late.device.written)
            QCOMPARE(buffer, Constant(BufferSamples, 128));
        const std::size_t before = late.device.written.size();
        QCOMPARE(late.device.Complete(14), 14);
        std::vector<std::uint8_t> got;
        for (std::size_t i = before; i < late.device.written.size(); ++i)
            got.insert(got.end(), late.device.written[i].begin(), late.device.written[i].end());
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
        QCOMPARE(got.front(), std::uint8_t((0 + 128 + 200 + 128) >> 2)); // both sounds from the first sample
    }
};

QTEST_MAIN(TestMixer)
#include "test_mixer.moc"
