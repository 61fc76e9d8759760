#pragma once
// The wave-out device on SDL's audio output, and the part of SDL it uses, as
// a table of functions: the program's table comes from the SDL library loaded
// when the device first opens; a test hands the device a table of its own,
// whose "audio thread" pulls samples when the test says.
#include "platform/audio/waveout.h"

#include <SDL.h>
#include <memory>
#include <optional>

namespace platform {

struct SdlAudioFunctions {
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
};

// Where the device finds SDL: nothing when the library or one of its
// functions is missing (the device then does not open).
using SdlAudioLoader = std::optional<SdlAudioFunctions> (*)();

// libSDL2-2.0.so.0, loaded once asked and kept loaded for the rest of the
// program (its sound libraries may leave threads of their own behind).
std::optional<SdlAudioFunctions> LoadSdlAudio();

// The device, which calls `load` when it first opens.
std::unique_ptr<WaveOutDevice> CreateSdlWaveOut(SdlAudioLoader load);

// SDL's own buffer, which the device asks for: 256 samples, 23 ms at
// 11025 Hz. SDL's thread pulls this much at a time, and the sound server
// keeps about as much again queued, so a sound reaches the ear this much
// later than the mixer's ring alone would have it.
inline constexpr Uint16 SdlDeviceSamples = 256;

} // namespace platform
