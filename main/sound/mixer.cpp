// The software mixer on the wave-out device: OpenAudio, CloseAudio and
// WaveOutDone.
//
// A ring of seven buffers of 440 samples (40 ms each, 279 ms in all) stays
// queued on the device. Each time the device reports a buffer as played, the
// window refills that buffer from the four channels and writes it again, so a
// sound started now is heard some 240 to 280 ms later. All of it runs on the
// user-interface thread.
#include "main/QuandelMain.h"

#include <QAction>
#include <iterator>

using namespace platform;

namespace {

constexpr int RingSlots = 7;                // buffers queued on the device, slots 1 to 7
constexpr std::uint8_t Silence = 128;       // the unsigned 8-bit sample of silence
constexpr std::uint32_t SampleRate = 11025; // samples a second, mono

} // namespace

void TPelmarForm::OpenAudio()
{
    // An empty bank, silent channels, no device, an empty ring.
    Sounds.clear();
    Sounds.reserve(std::size(SoundResourceIds));
    for (int channel = 0; channel < ChannelCount; ++channel)
        StopChannel(channel);
    WaveOut = nullptr;
    NextBuffer = 1;
    SoundReady = false;

    // The ring, silent to begin with.
    for (int i = 1; i <= RingSlots; ++i) {
        TWaveSlot& slot = WaveBuffers[std::size_t(i)];
        slot.SampleBlock.fill(Silence);
        slot.WaveHeader = platform::WaveHeader{};
        slot.WaveHeader.lpData = slot.SampleBlock.data();
        slot.WaveHeader.dwBufferLength = WaveBufferSamples;
    }

    // Unsigned 8-bit mono at 11025 samples per second.
    WaveFormat = WaveFormatEx{};
    WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    WaveFormat.nChannels = 1;
    WaveFormat.nSamplesPerSec = SampleRate;
    WaveFormat.nAvgBytesPerSec = SampleRate;
    WaveFormat.nBlockAlign = 1;
    WaveFormat.wBitsPerSample = 8;
    WaveFormat.cbSize = 0;
    // The device opens in FinishStartup (OpenWaveOutDevice), once the window
    // is on screen, so that the window never waits for a sound server.
}

// Opens the device; its ring of silent buffers starts playing.
void TPelmarForm::OpenWaveOutDevice()
{
    // Open the device; its buffer-done notifications come to this window.
    const int result = m_device ? m_device->Open(WaveFormat, this) : MMSYSERR_BADDEVICEID;
    if (result == MMSYSERR_NOERROR) {
        WaveOut = m_device;
        for (int i = 1; i <= RingSlots; ++i)
            WaveOut->PrepareHeader(&WaveBuffers[std::size_t(i)].WaveHeader);
        for (int i = 1; i <= RingSlots; ++i)
            WaveOut->Write(&WaveBuffers[std::size_t(i)].WaveHeader);
    }
    SoundReady = result == MMSYSERR_NOERROR;
}

void TPelmarForm::CloseAudio()
{
    // Silence first.
    StopAllChannels();

    // Every queued buffer back, then the device closed.
    if (WaveOut) {
        WaveOut->Reset();
        for (int i = 1; i <= RingSlots; ++i)
            WaveOut->UnprepareHeader(&WaveBuffers[std::size_t(i)].WaveHeader);
        WaveOut->Close();
        WaveOut = nullptr;
    }

    // The ring cleared: silent blocks, empty headers.
    WaveBuffers.fill(TWaveSlot{});

    // The bank, with every sound.
    Sounds.clear();
    Sounds.shrink_to_fit();
}

// One buffer-done notification: refill the buffer the device has just given
// back (always slot NextBuffer, since the ring is written and returned in
// order 1..7) and write it again. Allocates nothing.
void TPelmarForm::WaveOutDone()
{
    // Closed, or never opened: a notification that was still on its way is
    // dropped.
    if (!WaveOut)
        return;

    // The switches cannot change while this handler runs (one thread), so
    // reading them once stands for reading them at every sample.
    const bool backgroundOn = BGS->isChecked();
    const bool effectsOn = SFX->isChecked();

    std::uint8_t* out = WaveBuffers[std::size_t(NextBuffer)].SampleBlock.data();
    for (std::uint32_t k = 0; k < WaveBufferSamples; ++k) {
        unsigned sum = 0; // at most ChannelCount x 255
        for (int c = 0; c < ChannelCount; ++c) {
            unsigned v = Silence;
            TMemoryStream* sound = Channels[c];
            // A muted channel keeps its sound and its place.
            if (sound && (c == ChannelLoop ? backgroundOn : effectsOn)) {
                if (sound->Position < sound->Size()) {
                    v = sound->Data[std::size_t(sound->Position)];
                    ++sound->Position;
                } else if (c != ChannelLoop) {
                    Channels[c] = nullptr; // an effect ends
                } else if (sound->Size() > 0) {
                    v = sound->Data[0]; // the loop joins its last sample to its first
                    sound->Position = 1;
                }
            }
            sum += v;
        }
        // A quarter of the sum (the four channels averaged): no clipping,
        // every sound at a quarter of its swing.
        out[k] = std::uint8_t(sum >> 2);
    }

    WaveOut->Write(&WaveBuffers[std::size_t(NextBuffer)].WaveHeader);
    NextBuffer = NextBuffer == RingSlots ? 1 : NextBuffer + 1;
}
