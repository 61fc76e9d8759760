/*
 * Acts out playback by moving flag bits in the caller's headers and keeping pointers to them in
 * queued. Each call is logged before its checks, so refused calls show up in the log too. Write
 * puts a header in the queue; Complete or Reset takes it out and marks it done, but only Complete
 * tells the window. Headers must stay alive while queued, since both write to their flags.
 */
#include "support/fake_waveout.h"

#include <QCoreApplication>
#include <QEvent>

using namespace platform;

int FakeWaveOut::Open(const WaveFormatEx& f, QObject* w)
{
    calls << QStringLiteral("Open");
    if (failOpen || open)
        return MMSYSERR_BADDEVICEID;
    format = f;
    window = w;
    open = true;
    return MMSYSERR_NOERROR;
}

int FakeWaveOut::PrepareHeader(WaveHeader* header)
{
    calls << QStringLiteral("Prepare");
    if (!open || !header)
        return MMSYSERR_INVALHANDLE;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

int FakeWaveOut::Write(WaveHeader* header)
{
    calls << QStringLiteral("Write");
    if (!open || !header || !(header->dwFlags & WHDR_PREPARED))
        return MMSYSERR_INVALHANDLE;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // The bytes are copied now, so refilling the buffer later leaves this record as it was.
    written.emplace_back(header->lpData, header->lpData + header->dwBufferLength);
    writtenHeaders.push_back(header);
    queued.push_back(header);
    return MMSYSERR_NOERROR;
}

int FakeWaveOut::Reset()
{
    calls << QStringLiteral("Reset");
    if (!open)
        return MMSYSERR_INVALHANDLE;
    for (WaveHeader* header : queued)
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queued.clear();
    return MMSYSERR_NOERROR;
}

int FakeWaveOut::UnprepareHeader(WaveHeader* header)
{
    calls << QStringLiteral("Unprepare");
    if (!open || !header)
        return MMSYSERR_INVALHANDLE;
    // A queued header has to be finished by Complete or Reset before it can be unprepared.
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

int FakeWaveOut::Close()
{
    calls << QStringLiteral("Close");
    if (!open)
        return MMSYSERR_INVALHANDLE;
    open = false;
    window = nullptr;
    return MMSYSERR_NOERROR;
}

int FakeWaveOut::Complete(int n, Delivery how)
{
    int finished = 0;
    // The window and the queue are checked again each round, because a handler run by sendEvent
    // may close the device or write more. With n = 3, two queued and no new writes, the result is
    // 2.
    while (finished < n && !queued.empty() && window) {
        WaveHeader* header = queued.front();
        // Taken off and marked done before the event goes out, so the handler finds the header
        // ready for another Write.
        queued.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        ++finished;
        if (how == Delivery::Send) {
            QEvent done(WaveOutDoneEventType);
            QCoreApplication::sendEvent(window, &done);
        } else {
            // postEvent takes ownership and deletes the event later, so it must be on the heap,
            // unlike the one sent above.
            QCoreApplication::postEvent(window, new QEvent(WaveOutDoneEventType));
        }
    }
    return finished;
}

std::vector<std::uint8_t> FakeWaveOut::Stream() const
{
    std::vector<std::uint8_t> all;
    for (const auto& buffer : written)
        all.insert(all.end(), buffer.begin(), buffer.end());
    return all;
}
