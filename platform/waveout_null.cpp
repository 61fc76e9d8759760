#include "platform/waveout.h"

namespace platform {

namespace {
// A device that never opens: the game runs silent.
class NullWaveOut final : public WaveOutDevice {
public:
    int Open(const WaveFormatEx&, QObject*) override { return 1; }
    int PrepareHeader(WaveHeader*) override { return 1; }
    int Write(WaveHeader*) override { return 1; }
    int Reset() override { return 0; }
    int UnprepareHeader(WaveHeader*) override { return 0; }
    int Close() override { return 0; }
};
} // namespace

std::unique_ptr<WaveOutDevice> CreateNullWaveOut() { return std::make_unique<NullWaveOut>(); }

} // namespace platform
