/*
 * Refuses every open, prepare and write with MMSYSERR_ERROR, holds no state and never sends a
 * buffer-done event.
 */
#include "platform/audio/waveout.h"

namespace platform {

namespace {
// A device that never opens: the game runs silent.
class NullWaveOut final : public WaveOutDevice {
public:
    // On this result OpenWaveOutDevice leaves WaveOut null, so the mixer's ring never starts.
    int Open(const WaveFormatEx&, QObject*) override { return MMSYSERR_ERROR; }
    int PrepareHeader(WaveHeader*) override { return MMSYSERR_ERROR; }
    int Write(WaveHeader*) override { return MMSYSERR_ERROR; }
    // No write is ever accepted, so there is no buffer to give back.
    int Reset() override { return MMSYSERR_NOERROR; }
    int UnprepareHeader(WaveHeader*) override { return MMSYSERR_NOERROR; }
    int Close() override { return MMSYSERR_NOERROR; }
};
} // namespace

std::unique_ptr<WaveOutDevice> CreateNullWaveOut() { return std::make_unique<NullWaveOut>(); }

} // namespace platform
