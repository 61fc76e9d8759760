#pragma once
// The wave-out device: a queue of sample buffers played back to back.
//
// Guarantees every backend keeps:
//  - buffers written are played back to back, in the order written;
//  - every finished buffer is reported once, in that order, by an event of
//    type WaveOutDoneEventType that reaches the window given to Open() on the
//    user-interface thread, also while a modal window runs its own loop; the
//    device wakes that thread's loop for it, so that a report waits no
//    longer than one buffer's playing time after the device has used the
//    buffer up, however seldom that loop wakes otherwise. With nothing
//    queued the device plays silence and wakes nobody;
//  - Reset() stops playback and gives every queued buffer back (marked done,
//    no longer queued); buffers given back this way are not reported;
//  - after Close() nothing more is reported to the window. A notification
//    that was already posted may still arrive; the receiver drops it.
#include <QEvent>
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct WaveFormatEx {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// One buffer: its data address and length; the device keeps its own flags.
struct WaveHeader {
    std::uint8_t* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
};

constexpr std::uint32_t WHDR_DONE = 0x01;
constexpr std::uint32_t WHDR_PREPARED = 0x02;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// What the device's operations return: MMSYSERR_NOERROR (0) when they did
// what was asked, else why not, in the codes of the Windows multimedia
// interface the device is modelled on.
constexpr int MMSYSERR_NOERROR = 0;
constexpr int MMSYSERR_ERROR = 1; // unspecified: a device that cannot play at all
constexpr int MMSYSERR_BADDEVICEID = 2;
constexpr int MMSYSERR_ALLOCATED = 4;
constexpr int MMSYSERR_INVALHANDLE = 5;
constexpr int MMSYSERR_NOMEM = 7;
constexpr int MMSYSERR_INVALPARAM = 11;
constexpr int WAVERR_BADFORMAT = 32;
constexpr int WAVERR_STILLPLAYING = 33;
constexpr int WAVERR_UNPREPARED = 34;

// The buffer-done message, MM_WOM_DONE ($03BD), as a Qt event type.
constexpr QEvent::Type WaveOutDoneEventType = static_cast<QEvent::Type>(QEvent::User + 0x3BD);

class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;
    // MMSYSERR_NOERROR when the device opened; notifications go to `window`
    // from then on.
    virtual int Open(const WaveFormatEx& format, QObject* window) = 0;
    virtual int PrepareHeader(WaveHeader* header) = 0;
    virtual int Write(WaveHeader* header) = 0;
    virtual int Reset() = 0;
    virtual int UnprepareHeader(WaveHeader* header) = 0;
    virtual int Close() = 0;
};

// The device the program plays on: SDL's audio output (platform/audio/waveout_sdl.cpp).
// Where SDL finds no output, or cannot take the format, Open() fails and the
// game runs silent.
std::unique_ptr<WaveOutDevice> CreateSystemWaveOut();
// The SDL audio drivers the system device tries, in order, given the
// player's own SDL_AUDIODRIVER (null or empty when unset) and the drivers SDL
// offers in its order: with a choice of the player's, only that (an empty
// name: SDL follows it itself); else PulseAudio, then PipeWire, then SDL's
// others but its file writer, its null output and sndio.
std::vector<std::string> AudioDriverOrder(const char* playerChoice, const std::vector<std::string>& available);
// A device that never opens (no sound).
std::unique_ptr<WaveOutDevice> CreateNullWaveOut();

// How the desktop's volume mixer shows the system device's stream: the
// application's name (QCoreApplication::applicationName) as program and
// stream, which Open() hands SDL, and the icon named here, which PulseAudio's
// and PipeWire's client libraries take only from the environment
// (PULSE_PROP_application.icon_name, PIPEWIRE_PROPS; a player's own values are
// left alone). Call it first thing in main, before any thread runs: setting
// the environment is not safe beside other threads. Open() takes the
// variables away again once the device has opened or failed to, so that
// the programs the game starts (the website's browser) do not inherit them.
void NameSoundStream(const std::string& iconName);

} // namespace platform
