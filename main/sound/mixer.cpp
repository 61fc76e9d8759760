// The software mixer on the wave-out device: OpenAudio, CloseAudio and
// WaveOutDone.
//
// A ring of seven buffers of 440 samples (40 ms each, 279 ms in all) stays
// queued on the device. Each time the device reports a buffer as played, the
// window refills that buffer from the four channels and writes it again, so a
// sound started now is heard some 240 to 280 ms later. All of it runs on the
// user-interface thread.
//
// The ring rests while nothing plays: after a second of refills with every
// channel silent or switched off, the window keeps each buffer the device
// gives back (silent) instead of writing it again, so that, the ring run
// out, the device plays its own silence and the window's thread sleeps. A
// sound put on a channel, or a switch turned on under one, wakes the ring:
// while some buffers are still queued, the kept ones go behind them at once,
// as they would have come round; a ring that has run out starts again with
// six silent buffers ahead of the one the sound goes into, the shortest way
// the ring gives (240 ms). Either way the samples are those of a ring that
// never rested, with longer silence before them.
#include "main/QuandelMain.h"

#include <QAction>
#include <QMetaObject>
#include <iterator>

using namespace platform;

namespace {

constexpr int RingSlots = 7;                // buffers queued on the device, slots 1 to 7
constexpr std::uint8_t Silence = 128;       // the unsigned 8-bit sample of silence
constexpr std::uint32_t SampleRate = 11025; // samples a second, mono
// Refills with nothing to play before the ring rests: a second's worth, so
// that the short silences of play (between hits, a menu) keep the ring going.
constexpr int RestAfterQuietRefills = 25;

// The slot `n` places after `slot` in the ring (n may be negative).
int SlotAfter(int slot, int n) { return ((slot - 1 + n) % RingSlots + RingSlots) % RingSlots + 1; }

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
    m_quietRefills = 0;
    m_heldBuffers = 0;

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
        // A switch turned on may find the ring at rest under a sound.
        for (QAction* audioSwitch : {BGS, SFX})
            connect(audioSwitch, &QAction::toggled, this, [this](bool on) {
                if (on)
                    WakeRing();
            });
    }
    SoundReady = result == MMSYSERR_NOERROR;
}

bool TPelmarForm::SomethingToPlay() const
{
    for (int c = 0; c < ChannelCount; ++c)
        if (Channels[std::size_t(c)] && (c == ChannelLoop ? BGS->isChecked() : SFX->isChecked()))
            return true;
    return false;
}

// After PlaySound, or a switch turned on: a ring at rest goes round again
// if there is something to play.
void TPelmarForm::WakeRing()
{
    if (!WaveOut || m_heldBuffers == 0 || !SomethingToPlay())
        return;
    if (m_heldBuffers < RingSlots) {
        // The device still plays the rest of the ring: the kept slots, the
        // ones it gave back last, go behind it, silent, in the ring's order.
        for (int i = m_heldBuffers; i >= 1; --i)
            WaveOut->Write(&WaveBuffers[std::size_t(SlotAfter(NextBuffer, -i))].WaveHeader);
        m_heldBuffers = 0;
        m_quietRefills = 0;
        return;
    }
    // The ring has run out. It starts again once the event that played the
    // sound is over, so that all the sounds of one moment (a game's start
    // plays two) go into the same buffer, as the ring would mix them.
    QMetaObject::invokeMethod(this, [this] { RestartRing(); }, Qt::QueuedConnection);
}

// The ring, every slot kept back, starts again: six silent buffers ahead,
// then the slot NextBuffer refilled now behind them, so that what it carries
// is heard after the 240 ms of silence the ring always has queued ahead of a
// refill. The device gives the slots back from NextBuffer + 1 on, in the
// ring's order, as WaveOutDone expects.
void TPelmarForm::RestartRing()
{
    if (!WaveOut || m_heldBuffers != RingSlots || !SomethingToPlay())
        return;
    for (int i = 1; i < RingSlots; ++i)
        WaveOut->Write(&WaveBuffers[std::size_t(SlotAfter(NextBuffer, i))].WaveHeader);
    m_heldBuffers = 0;
    m_quietRefills = 0;
    WaveOutDone();
}

void TPelmarForm::CloseAudio()
{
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
    m_quietRefills = 0;
    m_heldBuffers = 0;

    // The bank, with every sound.
    Sounds.clear();
    Sounds.shrink_to_fit();
}

// One buffer-done notification: refill the buffer the device has just given
// back (always slot NextBuffer, since the ring is written and returned in
// order 1..7) and write it again; or, at rest, keep it. Allocates nothing.
void TPelmarForm::WaveOutDone()
{
    // Closed, or never opened: a notification that was still on its way is
    // dropped.
    if (!WaveOut)
        return;

    if (SomethingToPlay()) {
        m_quietRefills = 0;
    } else if (m_quietRefills < RestAfterQuietRefills) {
        ++m_quietRefills;
    } else {
        // At rest: the slot stays with the window, silent, until WakeRing.
        if (m_heldBuffers == RingSlots)
            return; // (every slot is kept: nothing the device could report)
        WaveBuffers[std::size_t(NextBuffer)].SampleBlock.fill(Silence);
        ++m_heldBuffers;
        NextBuffer = SlotAfter(NextBuffer, 1);
        return;
    }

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
    NextBuffer = SlotAfter(NextBuffer, 1);
}
