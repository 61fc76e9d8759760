#include "support/faulty_waveout.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

using namespace platform;

namespace {
// The codes of the Windows multimedia interface that the SDL backend returns.
constexpr int NoError = 0;
constexpr int BadDeviceId = 2;
constexpr int InvalidHandle = 5;
constexpr int NoMemory = 7;
constexpr int InvalidParam = 11;
constexpr int StillPlaying = 33;
constexpr int Unprepared = 34;
} // namespace

int FaultyWaveOut::Open(const WaveFormatEx&, QObject* w)
{
    if (failOpen || lost || open)
        return BadDeviceId;
    open = true;
    window = w;
    lastWindow = w;
    return NoError;
}

int FaultyWaveOut::PrepareHeader(WaveHeader* header)
{
    if (!open) {
        ++callsWhileClosed;
        return InvalidHandle;
    }
    if (lost || failPrepare)
        return NoMemory;
    if (!header || !header->lpData)
        return InvalidParam;
    header->dwFlags |= WHDR_PREPARED;
    return NoError;
}

int FaultyWaveOut::Write(WaveHeader* header)
{
    if (!open) {
        ++callsWhileClosed;
        ++writesRefused;
        return InvalidHandle;
    }
    if (!header)
        return InvalidParam;
    if (lost || refuseWrites) {
        ++writesRefused;
        return NoMemory;
    }
    if (!(header->dwFlags & WHDR_PREPARED)) {
        ++writesRefused;
        return Unprepared;
    }
    if (header->dwFlags & WHDR_INQUEUE) {
        ++writesRefused;
        ++writesOfQueued;
        return StillPlaying;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    queued.push_back({header, std::vector<std::uint8_t>(header->lpData, header->lpData + header->dwBufferLength)});
    mostQueued = std::max(mostQueued, queued.size());
    ++writesTaken;
    return NoError;
}

int FaultyWaveOut::Reset()
{
    if (!open) {
        ++callsWhileClosed;
        return InvalidHandle;
    }
    // Even a vanished device gives its buffers back: the driver drops them.
    for (Held& held : queued)
        held.header->dwFlags = (held.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queued.clear();
    return lost ? BadDeviceId : NoError;
}

int FaultyWaveOut::UnprepareHeader(WaveHeader* header)
{
    if (!open) {
        ++callsWhileClosed;
        return InvalidHandle;
    }
    if (!header)
        return InvalidParam;
    if (header->dwFlags & WHDR_INQUEUE)
        return StillPlaying;
    header->dwFlags &= ~WHDR_PREPARED;
    return lost ? BadDeviceId : NoError;
}

int FaultyWaveOut::Close()
{
    if (!open) {
        ++callsWhileClosed;
        return InvalidHandle;
    }
    for (Held& held : queued)
        held.header->dwFlags = (held.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queued.clear();
    open = false;
    window = nullptr;
    return NoError;
}

int FaultyWaveOut::Play(int n)
{
    if (!open || lost)
        return 0;
    int played = 0;
    while (played < n && !queued.empty()) {
        Held held = std::move(queued.front());
        queued.pop_front();
        WaveHeader* header = held.header;
        if (!std::equal(held.samples.begin(), held.samples.end(), header->lpData))
            ++overwrittenWhileQueued;
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        ++played;
    }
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
