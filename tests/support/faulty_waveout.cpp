/*
 * Passes buffers through a queue from Write to Play, Reset or Close, counting refusals and misuse
 * on the way. Each queue entry pairs the caller's header with a copy of its samples, and the
 * header's flags tell the caller where the buffer stands. Only Play reports buffers it finishes;
 * Reset and Close hand them back without a notification. Notifications are posted, so the window
 * handles them after these methods have returned.
 */
#include "support/faulty_waveout.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

using namespace platform;

int FaultyWaveOut::Open(const WaveFormatEx&, QObject* w)
{
    if (failOpen || lost || open)
        return MMSYSERR_BADDEVICEID;
    open = true;
    window = w;
    lastWindow = w;
    return MMSYSERR_NOERROR;
}

int FaultyWaveOut::PrepareHeader(WaveHeader* header)
{
    if (!open) {
        ++callsWhileClosed;
        return MMSYSERR_INVALHANDLE;
    }
    if (lost || failPrepare)
        return MMSYSERR_NOMEM;
    if (!header || !header->lpData)
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

int FaultyWaveOut::Write(WaveHeader* header)
{
    if (!open) {
        ++callsWhileClosed;
        ++writesRefused;
        return MMSYSERR_INVALHANDLE;
    }
    if (!header)
        return MMSYSERR_INVALPARAM;
    if (lost || refuseWrites) {
        ++writesRefused;
        return MMSYSERR_NOMEM;
    }
    if (!(header->dwFlags & WHDR_PREPARED)) {
        ++writesRefused;
        return WAVERR_UNPREPARED;
    }
    // A queued header is still prepared and so passes the check above. It is counted twice, as a
    // refusal and as a rewrite of a queued buffer.
    if (header->dwFlags & WHDR_INQUEUE) {
        ++writesRefused;
        ++writesOfQueued;
        return WAVERR_STILLPLAYING;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    queued.push_back({header, std::vector<std::uint8_t>(header->lpData, header->lpData + header->dwBufferLength)});
    // Measured after the push, so the new buffer is included.
    mostQueued = std::max(mostQueued, queued.size());
    ++writesTaken;
    return MMSYSERR_NOERROR;
}

int FaultyWaveOut::Reset()
{
    if (!open) {
        ++callsWhileClosed;
        return MMSYSERR_INVALHANDLE;
    }
    // Even a vanished device gives its buffers back: the driver drops them.
    for (Held& held : queued)
        held.header->dwFlags = (held.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queued.clear();
    return lost ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
}

int FaultyWaveOut::UnprepareHeader(WaveHeader* header)
{
    if (!open) {
        ++callsWhileClosed;
        return MMSYSERR_INVALHANDLE;
    }
    if (!header)
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // The flag is cleared even when the device is lost; only the return value tells of the loss.
    header->dwFlags &= ~WHDR_PREPARED;
    return lost ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
}

int FaultyWaveOut::Close()
{
    if (!open) {
        ++callsWhileClosed;
        return MMSYSERR_INVALHANDLE;
    }
    // Closing without a Reset must not leave headers marked as queued, or Write would refuse them
    // after the next Open.
    for (Held& held : queued)
        held.header->dwFlags = (held.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queued.clear();
    open = false;
    window = nullptr;
    return MMSYSERR_NOERROR;
}

int FaultyWaveOut::Play(int n)
{
    if (!open || lost)
        return 0;
    int played = 0;
    while (played < n && !queued.empty()) {
        // Moved out first, because pop_front destroys the entry.
        Held held = std::move(queued.front());
        queued.pop_front();
        WaveHeader* header = held.header;
        // Compares the samples as written with what the buffer holds now, so the caller's memory
        // must still exist. A buffer counts once, however many bytes differ.
        if (!std::equal(held.samples.begin(), held.samples.end(), header->lpData))
            ++overwrittenWhileQueued;
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        ++played;
    }
    // Posted after the loop, so no handler can refill the queue during it: with three queued,
    // Play(5) plays and returns 3.
    Post(played);
    return played;
}

void FaultyWaveOut::PostSpurious(int n)
{
    if (open)
        Post(n);
}

void FaultyWaveOut::PostLate(int n)
{
    // lastWindow turns null when the window is destroyed, and then nothing is posted.
    for (int i = 0; i < n && lastWindow; ++i) {
        QCoreApplication::postEvent(lastWindow, new QEvent(WaveOutDoneEventType));
        ++notificationsPosted;
    }
}

void FaultyWaveOut::Post(int n)
{
    for (int i = 0; i < n && window; ++i) {
        QCoreApplication::postEvent(window, new QEvent(WaveOutDoneEventType));
        ++notificationsPosted;
    }
}
