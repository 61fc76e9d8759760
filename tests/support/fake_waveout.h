#pragma once
// A wave-out device for tests: it plays nothing, keeps a copy of every buffer
// written to it, counts every call, can be told to refuse to open, and
// reports finished buffers only when the test says so.
#include "platform/audio/waveout.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <vector>

class FakeWaveOut final : public platform::WaveOutDevice {
public:
    int Open(const platform::WaveFormatEx& format, QObject* window) override;
    int PrepareHeader(platform::WaveHeader* header) override;
    int Write(platform::WaveHeader* header) override;
    int Reset() override;
    int UnprepareHeader(platform::WaveHeader* header) override;
    int Close() override;

    // How a finished buffer is reported to the window.
    enum class Delivery {
        Send, // at once, through the window's event(), as the device would be waited on
        Post, // into the window's event queue, handled when the loop runs
    };

    // Finishes the `n` oldest queued buffers, one notification each, in the
    // order written. Returns how many were finished (fewer when fewer were
    // queued). With Send, a buffer the window writes again while handling a
    // notification joins the back of the queue and may be finished by this
    // same call.
    int Complete(int n, Delivery how = Delivery::Send);

    // Every call in order: "Open", "Prepare", "Write", "Reset", "Unprepare", "Close".
    QStringList calls;
    int deviceCalls() const { return int(calls.size()); }
    int count(const QString& call) const { return int(calls.count(call)); }

    // Copies of the buffers written, in order, with the header each came in.
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<platform::WaveHeader*> writtenHeaders;
    // All the written samples, one after another.
    std::vector<std::uint8_t> Stream() const;

    bool failOpen = false; // Open returns non-zero
    bool open = false;
    platform::WaveFormatEx format{};
    QObject* window = nullptr;
    std::deque<platform::WaveHeader*> queued; // written, not yet finished
};
