// The wave-out device on SDL's audio output (the audio subsystem only).
//
// SDL pulls samples on its own audio thread. That thread does nothing but
// copy the buffers written to it, oldest first, into SDL's stream, and count
// the buffers it has used up. The user-interface thread reports them to the
// window, one buffer-done event each, in the order they were written,
// whenever its event loop passes: after a frame, a paint, a click. Only when
// a used-up buffer is still unreported at SDL's next pull, a buffer's time
// later, does the audio thread wake the loop for it (a game running its
// frames never needs this; an idle window does). The ring the window keeps
// queued lasts six times as long, so a report held back that long changes
// nothing that is heard. All mixing stays with the window, on the
// user-interface thread. With nothing queued it plays silence.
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
#include "platform/audio/waveout.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QtGlobal>
#include <SDL.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace {

// SDL's own buffer, in samples of the format we hand it: 512 samples at
// 11025 Hz are 46 ms, a little more than one of the mixer's 40 ms buffers.
// SDL's thread wakes once for each: half as often as with 256 samples, for
// 23 ms more between a sound and the ear than the ring's own 240 to 280 ms.
constexpr Uint16 DeviceSamples = 512;

// The part of SDL the device uses, from the library loaded at run time.
struct SdlLibrary {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_SetHintWithPriority) SetHintWithPriority = nullptr;
    decltype(&::SDL_ResetHint) ResetHint = nullptr; // SDL 2.24 on; may be missing
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&::SDL_GetNumAudioDrivers) GetNumAudioDrivers = nullptr;
    decltype(&::SDL_GetAudioDriver) GetAudioDriver = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    bool loaded = false;
};

// SDL, loaded on the first call and kept for the life of the program; null
// when the library or one of its functions is missing.
const SdlLibrary* Sdl()
{
    static const SdlLibrary library = [] {
        SdlLibrary l;
        void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return l;
        const auto find = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            return function != nullptr;
        };
        find(l.ResetHint, "SDL_ResetHint");
        l.loaded = find(l.SetHint, "SDL_SetHint") && find(l.SetHintWithPriority, "SDL_SetHintWithPriority")
            && find(l.InitSubSystem, "SDL_InitSubSystem") && find(l.QuitSubSystem, "SDL_QuitSubSystem")
            && find(l.OpenAudioDevice, "SDL_OpenAudioDevice") && find(l.PauseAudioDevice, "SDL_PauseAudioDevice")
            && find(l.CloseAudioDevice, "SDL_CloseAudioDevice") && find(l.GetNumAudioDrivers, "SDL_GetNumAudioDrivers")
            && find(l.GetAudioDriver, "SDL_GetAudioDriver") && find(l.GetError, "SDL_GetError");
        return l;
    }();
    return library.loaded ? &library : nullptr;
}

// ALSA's error handler, as libasound declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// While it lives, ALSA's library (the one SDL loads, by the same name) keeps
// its errors to itself; afterwards it reports them as usual again.
class AlsaErrorsSilenced {
public:
    AlsaErrorsSilenced()
    {
        static const auto setHandler = []() -> int (*)(AlsaErrorHandler) {
            // Stays loaded: SDL loads it too when it tries ALSA.
            void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
            return handle ? reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(handle, "snd_lib_error_set_handler"))
                          : nullptr;
        }();
        m_setHandler = setHandler;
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

// The environment variables NameSoundStream set, for Open to take away.
std::vector<std::string>& StreamVariables()
{
    static std::vector<std::string> names;
    return names;
}

// Takes away the variables NameSoundStream set. (unsetenv only moves the
// environment's pointers; a sound library's thread reading it meanwhile
// reads no freed memory.)
void ForgetStreamVariables()
{
    for (const std::string& name : StreamVariables())
        unsetenv(name.c_str());
    StreamVariables().clear();
}

// SDL's audio drivers, in SDL's order.
std::vector<std::string> SdlAudioDrivers(const SdlLibrary& sdl)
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
    ~SdlWaveOut() override
    {
        if (m_device != 0)
            Close();
    }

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

        m_sdl = Sdl();
        if (!m_sdl) {
            qWarning("No sound: SDL (libSDL2-2.0.so.0) could not be loaded; the game plays silent.");
            return MMSYSERR_BADDEVICEID;
        }
        // SIGINT and SIGTERM keep their usual effect on the program.
        m_sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The stream's name in the volume mixer (a player's own
        // SDL_AUDIO_DEVICE_* variables win over these).
        const QByteArray name = QCoreApplication::applicationName().toUtf8();
        if (!name.isEmpty()) {
            m_sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, name.constData());
            m_sdl->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, name.constData());
        }

        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_head = m_count = 0;
            m_offset = 0;
            m_window = window;
            m_silence = format.wBitsPerSample == 8 ? 128 : 0;
            m_used = 0;
            m_usedHint.store(0);
            m_wakeAsked = false;
        }
        ReportAtEachPass(window);

        SDL_AudioSpec want{};
        want.freq = int(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = Uint8(format.nChannels);
        want.samples = DeviceSamples;
        want.callback = &SdlWaveOut::Callback;
        want.userdata = this;

        const char* playerChoice = std::getenv("SDL_AUDIODRIVER");
        const std::vector<std::string> order = AudioDriverOrder(playerChoice, SdlAudioDrivers(*m_sdl));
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
                    m_sdl->SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
                if (m_sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
                    tried << QString::fromStdString(driver);
                    continue;
                }
                SDL_AudioSpec have{};
                // No changes allowed: SDL converts to whatever the hardware takes.
                m_device = m_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
                if (m_device != 0)
                    break;
                tried << QString::fromStdString(driver);
                m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
            }
            // SDL_AUDIODRIVER is the player's again.
            if (m_sdl->ResetHint)
                m_sdl->ResetHint(SDL_HINT_AUDIODRIVER);
            else
                m_sdl->SetHint(SDL_HINT_AUDIODRIVER, nullptr);
        }

        if (m_device == 0) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_window = nullptr;
            }
            m_reporter.reset();
            if (playerChoice && *playerChoice)
                qWarning("No sound: SDL_AUDIODRIVER=%s gave no output (%s); the game plays silent.", playerChoice,
                    m_sdl->GetError());
            else
                qWarning("No sound: no sound server or device answered (tried %s); the game plays silent.",
                    qPrintable(tried.join(QStringLiteral(", "))));
            return MMSYSERR_BADDEVICEID;
        }
        m_sdl->PauseAudioDevice(m_device, 0);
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
            // From here on nothing more is reported, and the audio thread
            // posts nothing more.
            std::lock_guard<std::mutex> guard(m_lock);
            GiveBackQueue();
            m_window = nullptr;
            m_used = 0;
            m_usedHint.store(0);
        }
        // Waits for the audio thread to leave the callback; the lock is not
        // held here, so the callback can finish.
        m_sdl->CloseAudioDevice(m_device);
        m_device = 0;
        m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
        // With its wake-ups still queued.
        m_reporter.reset();
        return MMSYSERR_NOERROR;
    }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len)
    {
        static_cast<SdlWaveOut*>(self)->Fill(stream, len);
    }

    // On the user-interface thread: reports each buffer used up so far, in
    // order. The lock is not held while the window handles a report (it
    // writes buffers again); a report that closes the device ends them.
    void Report()
    {
        if (m_usedHint.load(std::memory_order_relaxed) == 0)
            return;
        for (;;) {
            QObject* window = nullptr;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_wakeAsked = false;
                if (m_used == 0 || !m_window) {
                    m_usedHint.store(m_used, std::memory_order_relaxed);
                    return;
                }
                --m_used;
                m_usedHint.store(m_used, std::memory_order_relaxed);
                window = m_window;
            }
            QEvent done(WaveOutDoneEventType);
            QCoreApplication::sendEvent(window, &done);
        }
    }

    // Reports at every pass of the event loop of the window's thread (also
    // the loops of modal windows, which run on the same dispatcher). Without
    // a loop to follow, the audio thread wakes the thread for each report.
    void ReportAtEachPass(QObject* window)
    {
        m_reporter = std::make_unique<QObject>();
        m_reporter->moveToThread(window ? window->thread() : QThread::currentThread());
        m_followsLoop = false;
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(m_reporter->thread())) {
            QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, m_reporter.get(), [this] { Report(); });
            QObject::connect(loop, &QAbstractEventDispatcher::awake, m_reporter.get(), [this] { Report(); });
            m_followsLoop = true;
        }
    }

    // On SDL's audio thread: play the written buffers back to back.
    void Fill(Uint8* stream, int len)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A buffer used up in an earlier pull and not yet reported: the
        // user-interface thread sleeps; wake it once.
        if (m_used > 0)
            WakeReporter();
        std::uint32_t done = 0;
        const std::uint32_t want = len > 0 ? std::uint32_t(len) : 0;
        while (done < want) {
            if (m_count == 0) {
                std::memset(stream + done, m_silence, want - done);
                return;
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
                    ++m_used;
                    m_usedHint.store(m_used, std::memory_order_relaxed);
                    if (!m_followsLoop)
                        WakeReporter();
                }
            }
        }
    }

    // With the lock held: one wake-up of the reporter at a time.
    void WakeReporter()
    {
        if (m_wakeAsked || !m_window || !m_reporter)
            return;
        m_wakeAsked = true;
        QMetaObject::invokeMethod(m_reporter.get(), [this] { Report(); }, Qt::QueuedConnection);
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

    const SdlLibrary* m_sdl = nullptr; // set by Open
    SDL_AudioDeviceID m_device = 0;    // used on the user-interface thread only

    std::mutex m_lock; // guards what follows against the audio thread
    // The written buffers, oldest at m_head; a fixed ring, so that writing a
    // buffer never allocates.
    std::array<WaveHeader*, 64> m_queue{};
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::uint32_t m_offset = 0; // bytes of the oldest buffer already played
    QObject* m_window = nullptr;
    Uint8 m_silence = 128;
    std::size_t m_used = 0;   // buffers used up and not yet reported
    bool m_wakeAsked = false; // a wake-up of the reporter is on its way
    // m_used as last seen, for the reporter's look at each pass without the lock.
    std::atomic<std::size_t> m_usedHint{0};

    // Set on the user-interface thread while the audio thread is stopped
    // (Open, Close); read by the audio thread.
    // Lives on the user-interface thread: the context of the reports at the
    // loop's passes and of the audio thread's wake-ups.
    std::unique_ptr<QObject> m_reporter;
    bool m_followsLoop = false;
};

} // namespace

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

std::unique_ptr<WaveOutDevice> CreateSystemWaveOut() { return std::make_unique<SdlWaveOut>(); }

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
        StreamVariables().emplace_back(variable);
    }
}

} // namespace platform
