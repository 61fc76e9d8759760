// The SDL audio device, on SDL's file-writing driver: what the game mixes
// ends up in the file byte for byte, finished buffers come back one by one in
// order, nothing is reported after closing, and a missing driver leaves the
// game silent. Which driver is tried when, and that a machine with no sound
// at all says so in one line and lets no library write to stderr.
//
// The disk driver plays in real time (it writes one device buffer, then waits
// as long as that buffer would sound), so the waits here are bounded and
// generous. What the device promises about time is shown on an SDL of the
// test's own, whose audio thread is the test pulling samples on a clock of
// samples.
#include "platform/audio/waveout_sdl.h"
#include "support/allocations.h"
#include "support/fakes.h"
#include "support/probe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An SDL whose audio thread is the test: the device opens on it, and the
// test calls the device's callback (Pull) as SDL's thread would, as often as
// it likes; the clock is the samples pulled.
struct TestSdl {
    SDL_AudioCallback callback = nullptr;
    void* userdata = nullptr;
    int samples = 0; // a pull, as the device asked for it
    bool playing = false;

    void Pull(std::vector<Uint8>& stream) const
    {
        stream.resize(std::size_t(samples));
        callback(userdata, stream.data(), samples);
    }
};
TestSdl g_testSdl;

std::optional<platform::SdlAudioFunctions> LoadTestSdl()
{
    platform::SdlAudioFunctions f;
    f.SetHint = [](const char*, const char*) { return SDL_TRUE; };
    f.SetHintWithPriority = [](const char*, const char*, SDL_HintPriority) { return SDL_TRUE; };
    f.ResetHint = [](const char*) { return SDL_TRUE; };
    f.InitSubSystem = [](Uint32) { return 0; };
    f.QuitSubSystem = [](Uint32) {};
    f.OpenAudioDevice = [](const char*, int, const SDL_AudioSpec* want, SDL_AudioSpec* have, int) -> SDL_AudioDeviceID {
        *have = *want;
        g_testSdl = TestSdl{want->callback, want->userdata, want->samples, false};
        return 1;
    };
    f.PauseAudioDevice = [](SDL_AudioDeviceID, int pause) { g_testSdl.playing = pause == 0; };
    f.CloseAudioDevice = [](SDL_AudioDeviceID) { g_testSdl = TestSdl{}; };
    f.GetNumAudioDrivers = [] { return 1; };
    f.GetAudioDriver = [](int) { return "pulseaudio"; };
    f.GetError = [] { return ""; };
    return f;
}

constexpr int Rate = 11025;

// Resources with sound 103 (bank index 2) a known pattern, all other sounds
// missing: the program's own music cannot get in the way.
class KnownSound final : public platform::ResourceStore {
public:
    std::optional<QByteArray> FindResource(const QString& type, int id) const override
    {
        if (type == QLatin1String("SFX") && id == 103)
            return sample;
        return std::nullopt;
    }
    QImage LoadPicture(const QString& name) const override { return real.LoadPicture(name); }
    QByteArray sample;
    platform::EmbeddedResources real;
};

// A window stand-in that counts the buffer-done events it gets and checks,
// at each, that the finished buffers are the oldest ones written.
class DoneCounter : public QObject {
public:
    std::vector<platform::WaveHeader>* headers = nullptr;
    int count = 0;
    bool inOrder = true;
    std::function<void()> onDone; // after each event, when set

    bool event(QEvent* e) override
    {
        if (e->type() != platform::WaveOutDoneEventType)
            return QObject::event(e);
        ++count;
        // Done ones first, then only ones still queued; at least `count` done.
        int done = 0;
        bool seenQueued = false;
        for (const platform::WaveHeader& h : *headers) {
            if (h.dwFlags & platform::WHDR_DONE) {
                ++done;
                if (seenQueued)
                    inOrder = false;
            } else {
                seenQueued = true;
            }
        }
        if (done < count)
            inOrder = false;
        if (onDone)
            onDone();
        return true;
    }
};

platform::WaveFormatEx U8Mono11025()
{
    platform::WaveFormatEx f;
    f.wFormatTag = platform::WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = Rate;
    f.nAvgBytesPerSec = Rate;
    f.nBlockAlign = 1;
    f.wBitsPerSample = 8;
    return f;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the process writes to stderr (file descriptor 2, where libraries
// write on their own) while it lives; Qt Test's messages go elsewhere.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(2);
        m_file = std::fopen(QFile::encodeName(path).constData(), "w");
        if (m_file)
            dup2(fileno(m_file), 2);
    }
    ~StderrCapture() { Stop(); }
    QByteArray Stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
        }
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        return ReadAll(m_path);
    }

private:
    QString m_path;
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

// Index of the first byte in [from, to) that is not `value`, or -1.
qsizetype FirstOther(const QByteArray& bytes, qsizetype from, qsizetype to, char value)
{
    for (qsizetype i = from; i < to; ++i)
        if (bytes[i] != value)
            return i;
    return -1;
}

} // namespace

class TestSdlAudio : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // Sends SDL's output to a new file; returns its path.
    QString UseDiskDriver()
    {
        const QString path = m_dir.filePath(QStringLiteral("out%1.raw").arg(++m_files));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path));
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void soundIsHeardAtAQuarterOfItsSwing()
    {
        const QString path = UseDiskDriver();
        KnownSound store;
        // A ramp over the whole range, 2000 samples long.
        for (int i = 0; i < 2000; ++i)
            store.sample.append(char((i * 4 + i / 64) & 0xFF));
        QByteArray expected;
        for (char v : store.sample)
            expected.append(char((std::uint8_t(v) + 3 * 128) >> 2));

        const auto device = platform::CreateSystemWaveOut();
        TestForm t(100000, device.get(), &store);
        PelmarProbe probe{*t.form};
        QVERIFY(probe.SoundReady());
        QVERIFY(t.form->SFX->isEnabled());

        // The ring goes round: more than its seven buffers have been played,
        // and then as much again with the window refilling it as it goes, so
        // that whatever piled up while the window was being built is gone.
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(path).size() >= 4 * 1024, 15000);
        const qsizetype settled = ReadAll(path).size() + 4 * 1024;
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(path).size() >= settled, 15000);

        const qsizetype playedBefore = ReadAll(path).size();
        probe.PlaySound(2, 3);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QByteArray out = ReadAll(path);
                const qsizetype at = out.indexOf(expected);
                return at >= 0 && out.size() >= at + expected.size() + 2048;
            }(),
            20000);
        QCOMPARE(probe.Channels()[3], nullptr); // the effect has ended

        // Silence, the sound at a quarter of its swing, silence again.
        const QByteArray out = ReadAll(path);
        const qsizetype at = out.indexOf(expected);
        QVERIFY(at >= playedBefore);
        QCOMPARE(FirstOther(out, 0, at, char(128)), qsizetype(-1));
        QCOMPARE(FirstOther(out, at + expected.size(), out.size(), char(128)), qsizetype(-1));

        qInfo("from PlaySound to the file: %.0f ms (%lld samples)", double(at - playedBefore) * 1000.0 / Rate,
            static_cast<long long>(at - playedBefore));
    }

    void buffersPlayInOrderThenSilence()
    {
        const QString path = UseDiskDriver();
        const auto device = platform::CreateSystemWaveOut();
        DoneCounter window;
        std::vector<platform::WaveHeader> headers(3);
        std::vector<std::vector<std::uint8_t>> blocks{std::vector<std::uint8_t>(300, 10),
            std::vector<std::uint8_t>(300, 20), std::vector<std::uint8_t>(300, 30)};
        window.headers = &headers;
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = blocks[i].data();
            headers[i].dwBufferLength = 300;
        }

        QCOMPARE(device->Open(U8Mono11025(), &window), 0);
        for (auto& h : headers)
            QCOMPARE(device->PrepareHeader(&h), 0);
        // Not yet prepared headers are refused.
        platform::WaveHeader loose;
        loose.lpData = blocks[0].data();
        loose.dwBufferLength = 300;
        QVERIFY(device->Write(&loose) != 0);
        for (auto& h : headers)
            QCOMPARE(device->Write(&h), 0);

        QTRY_COMPARE_WITH_TIMEOUT(window.count, 3, 10000);
        QVERIFY(window.inOrder);
        for (const auto& h : headers) {
            QVERIFY(h.dwFlags & platform::WHDR_DONE);
            QVERIFY(!(h.dwFlags & platform::WHDR_INQUEUE));
        }
        // With nothing queued the device plays silence, and reports nothing.
        const qsizetype after = ReadAll(path).size();
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(path).size() >= after + 2048, 10000);
        QCOMPARE(window.count, 3);

        for (auto& h : headers)
            QCOMPARE(device->UnprepareHeader(&h), 0);
        QCOMPARE(device->Close(), 0);

        // Silence, the three buffers in the order written, silence.
        const QByteArray out = ReadAll(path);
        QByteArray written = QByteArray(300, char(10)) + QByteArray(300, char(20)) + QByteArray(300, char(30));
        const qsizetype at = out.indexOf(written);
        QVERIFY(at >= 0);
        QCOMPARE(FirstOther(out, 0, at, char(128)), qsizetype(-1));
        QCOMPARE(FirstOther(out, at + written.size(), out.size(), char(128)), qsizetype(-1));
    }

    // A loop with nothing else to do sleeps until something wakes it: the
    // device wakes it for reports that would wait, in order, each once. And
    // reports go on while a modal window's loop runs inside the first.
    void reportsReachASleepingLoop()
    {
        UseDiskDriver();
        const auto device = platform::CreateSystemWaveOut();
        DoneCounter window;
        std::vector<platform::WaveHeader> headers(6);
        std::vector<std::uint8_t> block(300, 60);
        window.headers = &headers;
        QCOMPARE(device->Open(U8Mono11025(), &window), 0);
        for (auto& h : headers) {
            h.lpData = block.data();
            h.dwBufferLength = 300;
            QCOMPARE(device->PrepareHeader(&h), 0);
            QCOMPARE(device->Write(&h), 0);
        }

        QEventLoop outer, modal;
        bool tooLong = false;
        QTimer::singleShot(10000, &outer, [&] {
            tooLong = true;
            modal.quit();
            outer.quit();
        });
        int inModal = 0; // reports handled while the modal loop ran
        bool modalRunning = false;
        window.onDone = [&] {
            if (modalRunning) {
                if (++inModal == 2) // (more may come in the same pass)
                    modal.quit();
            } else if (window.count == 2) {
                modalRunning = true; // the next two reports come inside the modal loop
                modal.exec();
                modalRunning = false;
            }
            if (window.count == 6)
                outer.quit();
        };
        outer.exec();
        window.onDone = nullptr;
        QVERIFY(!tooLong);
        QVERIFY(inModal >= 2);
        QCOMPARE(window.count, 6);
        QVERIFY(window.inOrder);
        for (auto& h : headers)
            QCOMPARE(device->UnprepareHeader(&h), 0);
        QCOMPARE(device->Close(), 0);
    }

    // The window's thread sleeps in its event loop with nothing else to do.
    // However seldom it would wake, each buffer the device has played is
    // reported to it before the stream has gone on by one buffer's length
    // (440 samples, 40 ms): the ring of the mixer counts on that much. And
    // no report comes before its buffer has been played.
    void reportWaitsAtMostABuffer()
    {
        constexpr int Buffers = 7;
        constexpr qint64 Length = 440;
        QThread windowThread;
        QObject window;
        std::atomic<int> reported{0};
        QSemaphore eachReport;
        struct Counter : QObject {
            std::atomic<int>* reported = nullptr;
            QSemaphore* eachReport = nullptr;
            bool event(QEvent* e) override
            {
                if (e->type() != platform::WaveOutDoneEventType)
                    return QObject::event(e);
                ++*reported;
                eachReport->release();
                return true;
            }
        } counter;
        counter.reported = &reported;
        counter.eachReport = &eachReport;
        counter.moveToThread(&windowThread);
        windowThread.start();

        const auto device = platform::CreateSdlWaveOut(&LoadTestSdl);
        std::vector<platform::WaveHeader> headers(Buffers);
        std::vector<std::uint8_t> block(Length, 90);
        // Opened and closed on the window's thread, as the window does.
        const auto onWindowThread = [&](const std::function<void()>& f) {
            QMetaObject::invokeMethod(&counter, f, Qt::BlockingQueuedConnection);
        };
        int opened = -1;
        onWindowThread([&] {
            opened = device->Open(U8Mono11025(), &counter);
            for (auto& h : headers) {
                h.lpData = block.data();
                h.dwBufferLength = std::uint32_t(Length);
                device->PrepareHeader(&h);
                device->Write(&h);
            }
        });
        // Closed and the thread ended however the test ends.
        const auto cleanUp = qScopeGuard([&] {
            onWindowThread([&] {
                device->Reset();
                for (auto& h : headers)
                    device->UnprepareHeader(&h);
                device->Close();
            });
            windowThread.quit();
            windowThread.wait();
        });
        QCOMPARE(opened, 0);
        QVERIFY(g_testSdl.playing);
        QVERIFY(g_testSdl.samples > 0);

        std::vector<Uint8> stream;
        qint64 clock = 0; // samples pulled
        while (clock < Buffers * Length + 4 * g_testSdl.samples) {
            const qint64 next = clock + g_testSdl.samples;
            // The buffers whose report must have come before the stream
            // reaches `next`: those played out more than a buffer before it.
            int due = 0;
            while (due < Buffers && (due + 1) * Length + Length < next)
                ++due;
            // Only the device can wake the window's thread; the wait's limit
            // is for a device that never does.
            while (reported.load() < due)
                QVERIFY2(eachReport.tryAcquire(1, 30000),
                    qPrintable(QStringLiteral("buffer %1 was not reported %2 samples after it was played")
                            .arg(reported.load() + 1)
                            .arg(next - (reported.load() + 1) * Length)));
            QVERIFY(reported.load() <= std::min<qint64>(Buffers, clock / Length));
            g_testSdl.Pull(stream);
            clock = next;
        }
        QCOMPARE(reported.load(), Buffers);
        QCOMPARE(stream, std::vector<Uint8>(std::size_t(g_testSdl.samples), 128)); // then silence
    }

    // SDL's audio thread must not wait for the allocator (nor for any lock
    // the user-interface thread could hold for long): its pulls, reports of
    // used-up buffers included, allocate nothing.
    void pullsAllocateNothing()
    {
        const auto device = platform::CreateSdlWaveOut(&LoadTestSdl);
        DoneCounter window;
        std::vector<platform::WaveHeader> headers(7);
        std::vector<std::uint8_t> block(440, 70);
        window.headers = &headers;
        QCOMPARE(device->Open(U8Mono11025(), &window), 0);
        for (auto& h : headers) {
            h.lpData = block.data();
            h.dwBufferLength = 440;
            device->PrepareHeader(&h);
            device->Write(&h);
        }
        std::vector<Uint8> stream(std::size_t(g_testSdl.samples));
        int allocations = -1;
        {
            const AllocationCount count;
            // The whole ring and then silence, the window not reporting meanwhile.
            for (int pull = 0; pull * g_testSdl.samples < 8 * 440; ++pull)
                g_testSdl.callback(g_testSdl.userdata, stream.data(), g_testSdl.samples);
            allocations = count.Made();
        }
        QCOMPARE(allocations, 0);
        QTRY_COMPARE_WITH_TIMEOUT(window.count, 7, 10000);
        QVERIFY(window.inOrder);
        for (auto& h : headers)
            device->UnprepareHeader(&h);
        QCOMPARE(device->Close(), 0);
    }

    // Reset gives the queued buffers back unreported, and after Close nothing
    // is reported, not even a buffer the audio thread had counted and the
    // window's loop had not yet seen.
    void resetAndCloseReportNothingMore()
    {
        const auto device = platform::CreateSdlWaveOut(&LoadTestSdl);
        DoneCounter window;
        std::vector<platform::WaveHeader> headers(7);
        std::vector<std::uint8_t> block(440, 128);
        window.headers = &headers;
        QCOMPARE(device->Open(U8Mono11025(), &window), 0);
        for (auto& h : headers) {
            h.lpData = block.data();
            h.dwBufferLength = 440;
            QCOMPARE(device->PrepareHeader(&h), 0);
            QCOMPARE(device->Write(&h), 0);
        }
        std::vector<Uint8> stream;
        qint64 pulled = 0;
        const auto pullUntil = [&](qint64 samples) {
            for (; pulled < samples; pulled += g_testSdl.samples)
                g_testSdl.Pull(stream);
        };
        pullUntil(3 * 440); // three buffers played, part of the fourth
        QCoreApplication::processEvents();
        QCOMPARE(window.count, int(pulled / 440));
        const int played = window.count;
        QVERIFY(window.inOrder);

        QCOMPARE(device->Reset(), 0);
        for (const auto& h : headers) {
            QVERIFY(!(h.dwFlags & platform::WHDR_INQUEUE));
            QVERIFY(h.dwFlags & platform::WHDR_DONE);
        }
        pullUntil(pulled + 4 * 440);
        QCoreApplication::processEvents();
        QCOMPARE(window.count, played);

        // One buffer written again and played; closed before the loop looks.
        QCOMPARE(device->Write(&headers[0]), 0);
        pullUntil(pulled + 2 * 440);
        QVERIFY(headers[0].dwFlags & platform::WHDR_DONE);
        for (auto& h : headers)
            QCOMPARE(device->UnprepareHeader(&h), 0);
        QCOMPARE(device->Close(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(window.count, played);
        QVERIFY(device->Write(&headers[0]) != 0); // closed
    }

    // Opened and closed again and again while SDL's own audio thread runs:
    // nothing comes after Close. (How many buffers were played before the
    // Reset depends on how fast the machine lets this thread get there; the
    // test SDL above shows what Reset gives back.)
    void nothingIsReportedAfterClose()
    {
        UseDiskDriver();
        const auto device = platform::CreateSystemWaveOut();
        DoneCounter window;
        std::vector<platform::WaveHeader> headers(7);
        std::vector<std::uint8_t> block(440, 128);
        window.headers = &headers;

        // Open and close again and again while the audio thread runs.
        for (int round = 0; round < 5; ++round) {
            window.count = 0;
            QCOMPARE(device->Open(U8Mono11025(), &window), 0);
            QVERIFY(device->Open(U8Mono11025(), &window) != 0); // already open
            for (auto& h : headers) {
                h = platform::WaveHeader{};
                h.lpData = block.data();
                h.dwBufferLength = 440;
                device->PrepareHeader(&h);
                device->Write(&h);
            }
            QTRY_VERIFY_WITH_TIMEOUT(window.count >= 1, 10000);
            QCOMPARE(device->Reset(), 0);
            for (auto& h : headers) {
                QVERIFY(!(h.dwFlags & platform::WHDR_INQUEUE)); // all given back
                QCOMPARE(device->UnprepareHeader(&h), 0);
            }
            QCOMPARE(device->Close(), 0);
            const int atClose = window.count;
            QTest::qWait(150); // several device buffers' time
            QCOMPARE(window.count, atClose);
            QVERIFY(device->Write(&headers[0]) != 0); // closed
        }
    }

    void driverOrder_data()
    {
        QTest::addColumn<QByteArray>("player"); // SDL_AUDIODRIVER; "-" for unset
        QTest::addColumn<QString>("available"); // SDL's drivers, in SDL's order
        QTest::addColumn<QString>("tried");
        const QString debian = QStringLiteral("pulseaudio alsa sndio pipewire dsp disk dummy");
        QTest::newRow("no choice: servers first") << QByteArray("-") << debian << "pulseaudio pipewire alsa dsp";
        QTest::newRow("empty choice is no choice") << QByteArray("") << debian << "pulseaudio pipewire alsa dsp";
        QTest::newRow("player's driver") << QByteArray("disk") << debian << "(SDL's)";
        QTest::newRow("player's list") << QByteArray("alsa,pipewire") << debian << "(SDL's)";
        QTest::newRow("SDL without PipeWire") << QByteArray("-") << "pulseaudio alsa disk dummy"
                                              << "pulseaudio alsa";
        QTest::newRow("SDL with PipeWire first") << QByteArray("-") << "pipewire pulseaudio alsa"
                                                 << "pulseaudio pipewire alsa";
        QTest::newRow("SDL with no output") << QByteArray("-") << "disk dummy"
                                            << "";
    }

    void driverOrder()
    {
        QFETCH(QByteArray, player);
        QFETCH(QString, available);
        QFETCH(QString, tried);
        std::vector<std::string> drivers;
        for (const QString& name : available.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            drivers.push_back(name.toStdString());
        const auto order = platform::AudioDriverOrder(player == "-" ? nullptr : player.constData(), drivers);
        QStringList names;
        for (const std::string& name : order)
            names << (name.empty() ? QStringLiteral("(SDL's)") : QString::fromStdString(name));
        QCOMPARE(names.join(QLatin1Char(' ')), tried);
    }

    // No sound server and an ALSA that finds no device: the game is silent,
    // its one line says so, and nothing else reaches stderr.
    void noSoundAtAllIsOneLine()
    {
        // No server in an empty runtime folder; an ALSA whose default device
        // needs a plugin that is not there (its library complains on stderr).
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        const QString alsaConf = m_dir.filePath(QStringLiteral("asound.conf"));
        {
            QFile f(alsaConf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("pcm.!default { type nosuchplugin }\n");
        }
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("SDL_AUDIODRIVER");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("PULSE_SERVER", QFile::encodeName(runtime + QStringLiteral("/pulse/native")));
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsaConf));

        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^No sound: no sound server or device answered \\(tried "
                                              "pulseaudio, pipewire, alsa(, [a-z]+)*\\); the game plays silent\\.$")));
        StderrCapture stderrText(m_dir.filePath(QStringLiteral("stderr.txt")));
        {
            const auto device = platform::CreateSystemWaveOut();
            DoneCounter window;
            const int result = device->Open(U8Mono11025(), &window);
            QVERIFY(result != 0);
        }
        const QByteArray written = stderrText.Stop();

        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qunsetenv("PULSE_SERVER");
        qunsetenv("ALSA_CONFIG_PATH");
        QCOMPARE(written, QByteArray());
    }

    void noDriverMeansNoSound()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        const auto device = platform::CreateSystemWaveOut();
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^No sound: SDL_AUDIODRIVER=no-such-driver gave no output .*")));
        TestForm t(100000, device.get());
        PelmarProbe probe{*t.form};
        QVERIFY(!probe.SoundReady());
        QCOMPARE(probe.WaveOut(), nullptr);
        QVERIFY(!t.form->BGS->isEnabled());
        QVERIFY(!t.form->SFX->isEnabled());
        probe.PlaySound(3, 0); // the channel table still works
        QCOMPARE(probe.Channels()[0], &probe.Sounds()[3]);
    }

    // The stream's icon reaches the sound libraries through the environment
    // while the device opens, and only then: afterwards the programs the
    // game starts (the website's browser) inherit nothing of it, whether
    // the device opened or not. A player's own values stay as they were.
    void streamIconOnlyWhileOpening_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("device opens") << true;
        QTest::newRow("no device") << false;
    }
    void streamIconOnlyWhileOpening()
    {
        QFETCH(bool, opens);
        if (opens)
            UseDiskDriver();
        else
            qputenv("SDL_AUDIODRIVER", "no-such-driver");
        qunsetenv("PULSE_PROP_application.icon_name");
        qputenv("PIPEWIRE_PROPS", "{ media.role = Music }"); // the player's own
        platform::NameSoundStream("pelmar-test-icon");
        QCOMPARE(qgetenv("PULSE_PROP_application.icon_name"), QByteArray("pelmar-test-icon"));
        QCOMPARE(qgetenv("PIPEWIRE_PROPS"), QByteArray("{ media.role = Music }"));
        const auto device = platform::CreateSystemWaveOut();
        DoneCounter window;
        if (!opens)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No sound: .*")));
        QCOMPARE(device->Open(U8Mono11025(), &window) == 0, opens);
        QVERIFY(!qEnvironmentVariableIsSet("PULSE_PROP_application.icon_name"));
        QCOMPARE(qgetenv("PIPEWIRE_PROPS"), QByteArray("{ media.role = Music }"));
        if (opens)
            QCOMPARE(device->Close(), 0);
        qunsetenv("PIPEWIRE_PROPS");
    }

    void unsupportedFormatIsRefused()
    {
        UseDiskDriver();
        const auto device = platform::CreateSystemWaveOut();
        DoneCounter window;
        platform::WaveFormatEx f = U8Mono11025();
        f.wBitsPerSample = 12;
        QVERIFY(device->Open(f, &window) != 0);
        f = U8Mono11025();
        f.wFormatTag = 3;
        QVERIFY(device->Open(f, &window) != 0);
        QVERIFY(device->Close() != 0); // never opened
    }
};

QTEST_MAIN(TestSdlAudio)
#include "test_sdl_audio.moc"
