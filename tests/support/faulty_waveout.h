#pragma once
// A wave-out device for tests that can go wrong in the ways a real one does:
// no device at all, headers that cannot be prepared, buffers it stops taking,
// a device that vanishes while the game runs (unplugged), notifications that
// come in a burst, that come for buffers it never played, or that arrive
// after the device was closed.
//
// Its rules are those of the SDL backend: a header must be prepared before it
// is written, a header still queued cannot be written again or unprepared,
// and every finished buffer is reported by posting one event to the window,
// handled whenever the window's event loop runs.
#include "platform/audio/waveout.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <vector>

class FaultyWaveOut final : public platform::WaveOutDevice {
public:
    int Open(const platform::WaveFormatEx& format, QObject* window) override;
    int PrepareHeader(platform::WaveHeader* header) override;
    int Write(platform::WaveHeader* header) override;
    int Reset() override;
    int UnprepareHeader(platform::WaveHeader* header) override;
    int Close() override;

    // --- faults, switched on and off by the test ------------------------------------
    bool failOpen = false;     // there is no device
    bool failPrepare = false;  // headers cannot be prepared
    bool refuseWrites = false; // Write fails and queues nothing
    bool lost = false;         // gone: every call fails, nothing more is played or reported

    // --- what the device does on its own -----------------------------------------------
    // Plays up to `n` of the queued buffers, oldest first, and posts one
    // notification for each. Returns how many it played.
    int Play(int n);
    // Posts `n` notifications for buffers it never played (a driver gone wrong).
    void PostSpurious(int n);
    // Posts `n` notifications to the window it was last opened with, whether
    // or not it is still open: notifications still on their way at Close.
    void PostLate(int n);

    // --- what the test looks at ------------------------------------------------------------
    bool open = false;
    int writesTaken = 0;
    int writesRefused = 0;    // refused for any reason
    int writesOfQueued = 0;   // a header written again while the device still held it
    int callsWhileClosed = 0; // calls other than Open made while no device was open
    int notificationsPosted = 0;
    std::size_t mostQueued = 0;
    // Buffers whose samples changed while the device held them: the mixer
    // wrote into a buffer that was being played.
    int overwrittenWhileQueued = 0;
    std::size_t Queued() const { return queued.size(); }

private:
    struct Held {
        platform::WaveHeader* header;
        std::vector<std::uint8_t> samples; // as written
    };
    void Post(int n);
    std::deque<Held> queued;
    QPointer<QObject> window;     // while open
    QPointer<QObject> lastWindow; // kept after Close
};
