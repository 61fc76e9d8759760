// The game goes on whatever the sound device does: no device at start, a
// device that cannot prepare its buffers, stops taking them, vanishes in the
// middle of a game, reports a burst of buffers at once or buffers it never
// played, or reports after it was closed. Each time the game plays on (to
// its game-over window), silent where the sound is gone, without a hang or
// a crash, and closes the device cleanly.
#include "support/fakes.h"
#include "support/faulty_waveout.h"
#include "support/modal.h"
#include "support/probe.h"

#include <QAction>
#include <QLabel>
#include <QRandomGenerator>
#include <QtTest>

using platform::Tick;

namespace {

constexpr int RingBuffers = 7;

// A window on a faulty device, and a game played on it frame by frame. Between
// frames the device plays what the time allows (a buffer is 40 ms) and the
// window handles the notifications, as its event loop would.
struct Rig {
    FaultyWaveOut device;
    std::unique_ptr<TestForm> t;
    std::unique_ptr<PelmarProbe> probe;
    QRandomGenerator random{99};
    int gameOvers = 0;
    ModalCloser closer{[this](QWidget* w) {
        if (w->objectName() == QLatin1String("EndOfGame"))
            ++gameOvers;
        Dismiss(w);
    }};

    void Create()
    {
        t = std::make_unique<TestForm>(100000, &device);
        probe = std::make_unique<PelmarProbe>(PelmarProbe{*t->form});
    }

    // One frame: time passes, the device plays, the window catches up.
    void Frame()
    {
        const Tick step = Tick(random.bounded(40, 200));
        device.Play(int(step / 40));
        QCoreApplication::processEvents();
        t->ticks.Advance(step);
        t->form->DisplayMouseMove(int(random.bounded(0, 780)), 300);
        t->form->DisplayMouseDown();
        t->form->GameTimerTimer();
    }

    // Plays a whole game; `during(frame)` runs before every frame. True when
    // the game came to its end and showed its game-over window, once.
    bool PlayGame(const std::function<void(int)>& during = {})
    {
        const int before = gameOvers;
        t->form->PlayButMouseUp();
        int frames = 0;
        while (probe->Playing() && frames < 2000) {
            if (during)
                during(frames);
            Frame();
            ++frames;
        }
        return !probe->Playing() && gameOvers == before + 1;
    }

    // Destroys the window, as the program's end does.
    void Destroy()
    {
        probe.reset();
        t.reset();
        QCoreApplication::sendPostedEvents(); // whatever was still posted to it
    }
};

} // namespace

class TestAudioFaults : public QObject {
    Q_OBJECT
private slots:
    void noDeviceAtStart()
    {
        Rig r;
        r.device.failOpen = true;
        r.Create();
        QVERIFY(!r.probe->SoundReady());
        QCOMPARE(r.probe->WaveOut(), nullptr);
        // Both switches greyed, and still checked.
        QVERIFY(!r.t->form->BGS->isEnabled());
        QVERIFY(!r.t->form->SFX->isEnabled());
        QVERIFY(r.t->form->BGS->isChecked());
        QVERIFY(r.t->form->SFX->isChecked());

        // Two games with throws and sounds started all along: nothing reaches
        // the device, nothing breaks.
        QVERIFY(r.PlayGame());
        QVERIFY(r.probe->Channels()[0] == nullptr); // the game's end stopped all sound
        QVERIFY(r.PlayGame());
        // The window's end makes no call on a device that never opened.
        r.Destroy();
        QCOMPARE(r.device.callsWhileClosed, 0);
        QCOMPARE(r.device.writesTaken, 0);
        QCOMPARE(r.device.notificationsPosted, 0);
    }

    void faultWhilePlaying_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("atFrame"); // -1: from the start
        QTest::newRow("headers cannot be prepared") << QStringLiteral("prepare") << -1;
        QTest::newRow("writes refused from the start") << QStringLiteral("refuse") << -1;
        QTest::newRow("writes refused in the middle of a game") << QStringLiteral("refuse") << 60;
        QTest::newRow("device vanishes in the middle of a game") << QStringLiteral("lost") << 60;
    }
    void faultWhilePlaying()
    {
        QFETCH(QString, fault);
        QFETCH(int, atFrame);
        Rig r;
        const auto breakDevice = [&] {
            if (fault == QLatin1String("prepare"))
                r.device.failPrepare = true;
            else if (fault == QLatin1String("refuse"))
                r.device.refuseWrites = true;
            else
                r.device.lost = true;
        };
        if (atFrame < 0)
            breakDevice();
        r.Create();
        QVERIFY(r.probe->SoundReady()); // the device opened: the game cannot tell
        int takenAtFault = r.device.writesTaken, postedAtFault = r.device.notificationsPosted;

        const bool ended = r.PlayGame([&](int frame) {
            if (frame == atFrame) {
                QVERIFY(r.device.writesTaken > RingBuffers); // the sound did flow until now
                breakDevice();
                takenAtFault = r.device.writesTaken;
                postedAtFault = r.device.notificationsPosted;
            }
        });
        QVERIFY(ended);
        // The device took nothing more once it broke; at most the buffers it
        // still held were reported, and then nothing: the game went on silent.
        QCOMPARE(r.device.writesTaken, takenAtFault);
        QVERIFY(r.device.notificationsPosted <= postedAtFault + RingBuffers);
        if (fault != QLatin1String("lost"))
            QCOMPARE(r.device.Queued(), std::size_t(0));
        const int posted = r.device.notificationsPosted;
        QVERIFY(r.PlayGame()); // and a second game, as silent
        QCOMPARE(r.device.notificationsPosted, posted);
        QCOMPARE(r.device.overwrittenWhileQueued, 0);
        QVERIFY(r.device.mostQueued <= std::size_t(RingBuffers));
        r.Destroy();
        QCOMPARE(r.device.callsWhileClosed, 0);
        QVERIFY(!r.device.open);
    }

    void burstOfNotifications()
    {
        // The window was busy for longer than the ring lasts: the device has
        // played every buffer, and all seven notifications wait at once.
        Rig r;
        r.Create();
        const bool ended = r.PlayGame([&](int frame) {
            if (frame % 25 == 3) {
                QCOMPARE(r.device.Play(RingBuffers), RingBuffers);
                QCOMPARE(r.device.Queued(), std::size_t(0));
                QCoreApplication::processEvents();
                QCOMPARE(r.device.Queued(), std::size_t(RingBuffers)); // all refilled and queued again
            }
        });
        QVERIFY(ended);
        QCOMPARE(r.device.writesOfQueued, 0);
        QCOMPARE(r.device.overwrittenWhileQueued, 0);
        QCOMPARE(r.device.writesRefused, 0);

        // A driver gone wrong reports buffers it never played, a burst of
        // them. The mixer goes by the order of the reports alone, so it
        // refills buffers the device still holds (their writes are refused)
        // and the ring shrinks to the buffers that happen to match; the game
        // plays on.
        r.device.PostSpurious(30);
        QCoreApplication::processEvents();
        QVERIFY(r.PlayGame());
        QVERIFY(r.device.writesOfQueued > 0);
        QVERIFY(r.device.mostQueued <= std::size_t(RingBuffers)); // never more than the ring
        qInfo("after 30 spurious reports: %d writes refused, %d buffers changed while queued, %zu still circulate",
            r.device.writesRefused, r.device.overwrittenWhileQueued, r.device.Queued());
        r.Destroy();
        QCOMPARE(r.device.callsWhileClosed, 0);
    }

    void notificationsAfterCloseAreDropped()
    {
        Rig r;
        r.Create();
        r.t->form->PlayButMouseUp();
        for (int i = 0; i < 20; ++i)
            r.Frame();
        r.t->form->PlayButMouseUp(); // stopped, as the program's end stops it
        // Buffers played just before the close: their notifications are still
        // in the queue when the device closes, and more come late.
        QCOMPARE(r.device.Play(3), 3);
        r.probe->CloseAudio();
        QVERIFY(!r.device.open);
        QCOMPARE(r.probe->WaveOut(), nullptr);
        r.device.PostLate(5);
        const int taken = r.device.writesTaken;
        QCoreApplication::processEvents(); // eight notifications: all dropped
        QCOMPARE(r.device.writesTaken, taken);
        QCOMPARE(r.device.callsWhileClosed, 0);

        // More still, posted just before the window goes away.
        r.device.PostLate(4);
        r.Destroy();
        QCOMPARE(r.device.callsWhileClosed, 0);
    }
};

QTEST_MAIN(TestAudioFaults)
#include "test_audio_faults.moc"
