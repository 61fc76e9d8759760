// The wave-out device on SDL's audio output (the audio subsystem only).
//
// SDL pulls samples on its own audio thread. That thread does nothing but
// copy the buffers written to it, oldest first, into SDL's stream, count the
// buffers it has used up, and, for each, add one to an eventfd that the
// window's event loop watches: the loop wakes at once, also inside a modal
// window's loop, and reports them to the window, one buffer-done event each,
// in the order they were written. The audio thread allocates nothing, posts
// no Qt event and waits only on a lock that the user-interface thread holds
// for a few instructions at a time, never across a call out. All mixing stays
// with the window, on the user-interface thread. With nothing queued the
// device plays silence and wakes nobody.
//
// SDL and the sound libraries it brings along (some thirty of them) are
// loaded when the device is first opened, not when the program starts: the
// window does not wait for them. Without SDL the device does not open, as
// with no sound server.
//
// Which output: a player's own SDL_AUDIODRIVER is SDL's to follow. Without
// one the device tries the sound servers first, PulseAudio and then PipeWire
// (a PipeWire desktop without its PulseAudio service answers only the
// second), and only then SDL's other drivers, ALSA among them: SDL on its own
// would take ALSA before PipeWire and stay silent there. ALSA's library writes
// its complaints straight to stderr when it finds no card; they are kept
// quiet while it is tried, and a game left without sound says so in one line.
#include "platform/audio/waveout_sdl.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/eventfd.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// ALSA's error handler, as libasound declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// While it lives, ALSA's library (the one SDL loads, by the same name) keeps
// its errors to itself; afterwards it reports them as usual again.
class AlsaErrorsSilenced {
public:
    AlsaErrorsSilenced()
    {
        // Never closed: SDL loads the same library when it tries ALSA, and a
        // second dlopen of it only counts up.
        if (void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
            m_setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(handle, "snd_lib_error_set_handler"));
        if (m_setHandler)
            m_setHandler(&IgnoreAlsaError);
    }
    ~AlsaErrorsSilenced()
    {
        if (m_setHandler)
            m_setHandler(nullptr); // ALSA's own handler again
    }
    AlsaErrorsSilenced(const AlsaErrorsSilenced&) = delete;
    AlsaErrorsSilenced& operator=(const AlsaErrorsSilenced&) = delete;

private:
    int (*m_setHandler)(AlsaErrorHandler) = nullptr;
};

// The names of the environment variables NameSoundStream set, for the first
// Open to take away. It describes the environment, which is the process's
// own; NameSoundStream runs before any thread, Open on the user-interface
// thread.
std::vector<std::string>& StreamVariablesSet()
{
    static std::vector<std::string> names;
    return names;
}

// Takes away the variables NameSoundStream set. (unsetenv only moves the
// environment's pointers; a sound library's thread reading it meanwhile
// reads no freed memory.)
void ForgetStreamVariables()
{
    for (const std::string& name : StreamVariablesSet())
        unsetenv(name.c_str());
    StreamVariablesSet().clear();
}

// SDL's audio drivers, in SDL's order.
std::vector<std::string> SdlAudioDrivers(const SdlAudioFunctions& sdl)
{
    std::vector<std::string> names;
    const int count = sdl.GetNumAudioDrivers();
    for (int i = 0; i < count; ++i)
        if (const char* name = sdl.GetAudioDriver(i))
            names.emplace_back(name);
    return names;
}

class SdlWaveOut final : public WaveOutDevice {
public:
    explicit SdlWaveOut(SdlAudioLoader load) : m_load(load) {}

    ~SdlWaveOut() override
    {
        if (m_device != 0)
            Close();
    }

    SdlWaveOut(const SdlWaveOut&) = delete;
    SdlWaveOut& operator=(const SdlWaveOut&) = delete;

    int Open(const WaveFormatEx& format, QObject* window) override
    {
        // Once the sound libraries have read the stream's icon, or will not.
        const struct Forget {
            ~Forget() { ForgetStreamVariables(); }
        } forget;
        if (m_device != 0)
            return MMSYSERR_ALLOCATED;
        if (format.wFormatTag != WAVE_FORMAT_PCM || (format.nChannels != 1 && format.nChannels != 2)
            || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || format.nSamplesPerSec == 0
            || format.nSamplesPerSec > 192000)
            return WAVERR_BADFORMAT;

        if (!m_sdl && m_load)
            m_sdl = m_load();
        if (!m_sdl) {
            qWarning("No sound: SDL (libSDL2-2.0.so.0) could not be loaded; the game plays silent.");
            return MMSYSERR_BADDEVICEID;
        }
        const SdlAudioFunctions& sdl = *m_sdl;
        // SIGINT and SIGTERM keep their usual effect on the program.
        sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The stream's name in the volume mixer (a player's own
        // SDL_AUDIO_DEVICE_* variables win over these).
        const QByteArray name = QCoreApplication::applicationName().toUtf8();
        if (!name.isEmpty()) {
            sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, name.constData());
            sdl.SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, name.constData());
        }

        // The audio thread's way to wake the window's loop, watched before
        // the thread starts.
        if (!WatchWakeUps()) {
            qWarning("No sound: no eventfd for the sound device (%s); the game plays silent.", std::strerror(errno));
            return MMSYSERR_NOMEM;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_head = m_count = 0;
            m_offset = 0;
            m_window = window;
            m_silence = format.wBitsPerSample == 8 ? 128 : 0;
            m_usedUp = 0;
        }

        SDL_AudioSpec want{};
        want.freq = int(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = Uint8(format.nChannels);
        want.samples = SdlDeviceSamples;
        want.callback = &SdlWaveOut::Callback;
        want.userdata = this;

        const char* playerChoice = std::getenv("SDL_AUDIODRIVER");
        const std::vector<std::string> order = AudioDriverOrder(playerChoice, SdlAudioDrivers(sdl));
        QStringList tried;
        {
            // Loaded only when ALSA may be tried: a sound server that answers
            // first spares the program the library.
            std::optional<AlsaErrorsSilenced> quiet;
            for (const std::string& driver : order) {
                if (!quiet && driver != "pulseaudio" && driver != "pipewire")
                    quiet.emplace();
                // An empty name leaves the choice to SDL (the player's own).
                // Ours must win over an empty SDL_AUDIODRIVER.
                if (!driver.empty())
                    sdl.SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
                if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
                    tried << QString::fromStdString(driver);
                    continue;
                }
                SDL_AudioSpec have{};
                // No changes allowed: SDL converts to whatever the hardware takes.
                m_device = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
                if (m_device != 0)
                    break;
                tried << QString::fromStdString(driver);
                sdl.QuitSubSystem(SDL_INIT_AUDIO);
            }
            // SDL_AUDIODRIVER is the player's again.
            if (sdl.ResetHint)
                sdl.ResetHint(SDL_HINT_AUDIODRIVER);
            else
                sdl.SetHint(SDL_HINT_AUDIODRIVER, nullptr);
        }

        if (m_device == 0) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_window = nullptr;
            }
            StopWatchingWakeUps();
            if (playerChoice && *playerChoice)
                qWarning("No sound: SDL_AUDIODRIVER=%s gave no output (%s); the game plays silent.", playerChoice,
                    sdl.GetError());
            else
                qWarning("No sound: no sound server or device answered (tried %s); the game plays silent.",
                    qPrintable(tried.join(QStringLiteral(", "))));
            return MMSYSERR_BADDEVICEID;
        }
        sdl.PauseAudioDevice(m_device, 0);
        return MMSYSERR_NOERROR;
    }

    int PrepareHeader(WaveHeader* header) override
    {
        if (m_device == 0)
            return MMSYSERR_INVALHANDLE;
        if (!header || !header->lpData)
            return MMSYSERR_INVALPARAM;
        std::lock_guard<std::mutex> guard(m_lock);
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int Write(WaveHeader* header) override
    {
        if (m_device == 0)
            return MMSYSERR_INVALHANDLE;
        if (!header)
            return MMSYSERR_INVALPARAM;
        std::lock_guard<std::mutex> guard(m_lock);
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        if (m_count == m_queue.size())
            return MMSYSERR_NOMEM;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        m_queue[(m_head + m_count) % m_queue.size()] = header;
        ++m_count;
        return MMSYSERR_NOERROR;
    }

    int Reset() override
    {
        if (m_device == 0)
            return MMSYSERR_INVALHANDLE;
        std::lock_guard<std::mutex> guard(m_lock);
        GiveBackQueue();
        return MMSYSERR_NOERROR;
    }

    int UnprepareHeader(WaveHeader* header) override
    {
        if (m_device == 0)
            return MMSYSERR_INVALHANDLE;
        if (!header)
            return MMSYSERR_INVALPARAM;
        std::lock_guard<std::mutex> guard(m_lock);
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int Close() override
    {
        if (m_device == 0)
            return MMSYSERR_INVALHANDLE;
        {
            // From here on nothing more is reported.
            std::lock_guard<std::mutex> guard(m_lock);
            GiveBackQueue();
            m_window = nullptr;
            m_usedUp = 0;
        }
        // Waits for the audio thread to leave the callback (the lock is not
        // held here, so the callback can finish); only then is the eventfd
        // it writes to closed.
        m_sdl->CloseAudioDevice(m_device);
        m_device = 0;
        m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
        StopWatchingWakeUps();
        return MMSYSERR_NOERROR;
    }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len)
    {
        static_cast<SdlWaveOut*>(self)->Fill(stream, len);
    }

    // An eventfd that the audio thread adds to and a notifier that reports
    // on the user-interface thread whenever the count is above zero.
    bool WatchWakeUps()
    {
        m_wakeUps = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeUps < 0)
            return false;
        m_wakeUpWatch = std::make_unique<QSocketNotifier>(m_wakeUps, QSocketNotifier::Read);
        QObject::connect(m_wakeUpWatch.get(), &QSocketNotifier::activated, m_wakeUpWatch.get(), [this] {
            std::uint64_t ignored = 0;
            [[maybe_unused]] const ssize_t n = read(m_wakeUps, &ignored, sizeof ignored); // back to zero
            Report();
        });
        return true;
    }

    void StopWatchingWakeUps()
    {
        m_wakeUpWatch.reset();
        if (m_wakeUps >= 0)
            close(m_wakeUps);
        m_wakeUps = -1;
    }

    // On the user-interface thread: reports each buffer used up so far, in
    // order. The lock is not held while the window handles a report (it
    // writes buffers again, or runs a modal window's loop, in which the
    // next reports come); a report that closes the device ends them.
    void Report()
    {
        for (;;) {
            QObject* window = nullptr;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_usedUp == 0 || !m_window)
                    return;
                --m_usedUp;
                window = m_window;
            }
            QEvent done(WaveOutDoneEventType);
            QCoreApplication::sendEvent(window, &done);
        }
    }

    // On SDL's audio thread: play the written buffers back to back, and wake
    // the window's loop for each one used up.
    void Fill(Uint8* stream, int len)
    {
        bool usedUpOne = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::uint32_t done = 0;
            const std::uint32_t want = len > 0 ? std::uint32_t(len) : 0;
            while (done < want) {
                if (m_count == 0) {
                    std::memset(stream + done, m_silence, want - done);
                    break;
                }
                WaveHeader* header = m_queue[m_head];
                const std::uint32_t left = header->dwBufferLength > m_offset ? header->dwBufferLength - m_offset : 0;
                const std::uint32_t n = std::min(left, want - done);
                if (n > 0)
                    std::memcpy(stream + done, header->lpData + m_offset, n);
                done += n;
                m_offset += n;
                if (m_offset >= header->dwBufferLength) {
                    m_head = (m_head + 1) % m_queue.size();
                    --m_count;
                    m_offset = 0;
                    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
                    if (m_window) {
                        ++m_usedUp;
                        usedUpOne = true;
                    }
                }
            }
        }
        // Outside the lock; the eventfd stays open until the device is
        // closed, which waits for this callback to end.
        if (usedUpOne) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(m_wakeUps, &one, sizeof one);
        }
    }

    // With the lock held: every queued buffer back, marked done, unreported.
    void GiveBackQueue()
    {
        for (std::size_t i = 0; i < m_count; ++i) {
            WaveHeader* header = m_queue[(m_head + i) % m_queue.size()];
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        }
        m_head = m_count = 0;
        m_offset = 0;
    }

    SdlAudioLoader m_load = nullptr;
    std::optional<SdlAudioFunctions> m_sdl; // from m_load, at the first Open
    SDL_AudioDeviceID m_device = 0;         // used on the user-interface thread only

    // Open and Close set these while the audio thread is stopped; the
    // audio thread writes to m_wakeUps, the notifier lives on the
    // user-interface thread.
    int m_wakeUps = -1;
    std::unique_ptr<QSocketNotifier> m_wakeUpWatch;

    std::mutex m_lock; // guards what follows against the audio thread
    // The written buffers, oldest at m_head; a fixed ring, so that writing a
    // buffer never allocates.
    std::array<WaveHeader*, 64> m_queue{};
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::uint32_t m_offset = 0; // bytes of the oldest buffer already played
    QObject* m_window = nullptr;
    Uint8 m_silence = 128;
    std::size_t m_usedUp = 0; // buffers played and not yet reported
};

} // namespace

std::optional<SdlAudioFunctions> LoadSdlAudio()
{
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    SdlAudioFunctions sdl;
    const auto find = [handle](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        return function != nullptr;
    };
    find(sdl.ResetHint, "SDL_ResetHint");
    const bool complete = find(sdl.SetHint, "SDL_SetHint") && find(sdl.SetHintWithPriority, "SDL_SetHintWithPriority")
        && find(sdl.InitSubSystem, "SDL_InitSubSystem") && find(sdl.QuitSubSystem, "SDL_QuitSubSystem")
        && find(sdl.OpenAudioDevice, "SDL_OpenAudioDevice") && find(sdl.PauseAudioDevice, "SDL_PauseAudioDevice")
        && find(sdl.CloseAudioDevice, "SDL_CloseAudioDevice") && find(sdl.GetNumAudioDrivers, "SDL_GetNumAudioDrivers")
        && find(sdl.GetAudioDriver, "SDL_GetAudioDriver") && find(sdl.GetError, "SDL_GetError");
    if (!complete)
        return std::nullopt;
    return sdl;
}

std::unique_ptr<WaveOutDevice> CreateSdlWaveOut(SdlAudioLoader load) { return std::make_unique<SdlWaveOut>(load); }

std::vector<std::string> AudioDriverOrder(const char* playerChoice, const std::vector<std::string>& available)
{
    if (playerChoice && *playerChoice)
        return {std::string()};
    std::vector<std::string> order;
    const auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (const char* server : {"pulseaudio", "pipewire"})
        if (has(available, server))
            order.emplace_back(server);
    // The file writer and the null output are never a player's speakers;
    // sndio reaches on Linux only the ALSA devices that SDL's ALSA driver
    // has tried already, and its library complains on stderr.
    for (const std::string& name : available)
        if (name != "disk" && name != "dummy" && name != "sndio" && !has(order, name))
            order.push_back(name);
    return order;
}

std::unique_ptr<WaveOutDevice> CreateSystemWaveOut() { return CreateSdlWaveOut(&LoadSdlAudio); }

void NameSoundStream(const std::string& iconName)
{
    if (iconName.empty())
        return;
    const std::pair<const char*, std::string> variables[] = {
        {"PULSE_PROP_application.icon_name", iconName},
        {"PIPEWIRE_PROPS", "{ application.icon-name = \"" + iconName + "\" }"},
    };
    for (const auto& [variable, value] : variables) {
        if (std::getenv(variable))
            continue; // the player's own
        setenv(variable, value.c_str(), 1);
        StreamVariablesSet().emplace_back(variable);
    }
}

} // namespace platform
