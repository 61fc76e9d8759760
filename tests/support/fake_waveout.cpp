#include "support/fake_waveout.h"

#include <QCoreApplication>
#include <QEvent>

using namespace platform;

int FakeWaveOut::Open(const WaveFormatEx& f, QObject* w)
{
    calls << QStringLiteral("Open");
    if (failOpen || open)
        return 2;
    format = f;
    window = w;
    open = true;
    return 0;
}

int FakeWaveOut::PrepareHeader(WaveHeader* header)
{
    calls << QStringLiteral("Prepare");
    if (!open || !header)
        return 5;
    header->dwFlags |= WHDR_PREPARED;
    return 0;
}

int FakeWaveOut::Write(WaveHeader* header)
{
    calls << QStringLiteral("Write");
    if (!open || !header || !(header->dwFlags & WHDR_PREPARED))
        return 5;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    written.emplace_back(header->lpData, header->lpData + header->dwBufferLength);
    writtenHeaders.push_back(header);
    queued.push_back(header);
    return 0;
}

int FakeWaveOut::Reset()
{
    calls << QStringLiteral("Reset");
    if (!open)
        return 5;
    for (WaveHeader* header : queued)
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queued.clear();
    return 0;
}

int FakeWaveOut::UnprepareHeader(WaveHeader* header)
{
    calls << QStringLiteral("Unprepare");
    if (!open || !header)
        return 5;
    if (header->dwFlags & WHDR_INQUEUE)
        return 33;
    header->dwFlags &= ~WHDR_PREPARED;
    return 0;
}

int FakeWaveOut::Close()
{
    calls << QStringLiteral("Close");
    if (!open)
        return 5;
    open = false;
    window = nullptr;
    return 0;
}

int FakeWaveOut::Complete(int n, Delivery how)
{
    int finished = 0;
    while (finished < n && !queued.empty() && window) {
        WaveHeader* header = queued.front();
        queued.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        ++finished;
        if (how == Delivery::Send) {
            QEvent done(WaveOutDoneEventType);
            QCoreApplication::sendEvent(window, &done);
        } else {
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
