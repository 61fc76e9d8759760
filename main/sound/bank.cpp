// The sound bank and the four mixer channels: LoadSound, PlaySound,
// StopChannel, StopAllChannels.
//
// A sound is a memory stream of unsigned 8-bit mono samples at 11025 Hz, 128
// being silence. Its read position belongs to the sound, not to the channel:
// putting a sound on a channel rewinds it, and the mixer moves it on.
#include "main/QuandelMain.h"

#include <array>
#include <cstddef>
#include <cstring>

// Appends one sound to the bank: always exactly one new entry, so that the
// indices of the later sounds never shift. A missing resource leaves an empty
// stream, which plays as silence.
void TPelmarForm::LoadSound(int resourceId)
{
    // A bank that grows past its room moves its sounds: the channels follow
    // them by index.
    std::array<std::ptrdiff_t, ChannelCount> playing{};
    for (int c = 0; c < ChannelCount; ++c)
        playing[std::size_t(c)] = Channels[std::size_t(c)] ? Channels[std::size_t(c)] - Sounds.data() : -1;
    Sounds.emplace_back();
    for (int c = 0; c < ChannelCount; ++c)
        if (playing[std::size_t(c)] >= 0)
            Channels[std::size_t(c)] = Sounds.data() + playing[std::size_t(c)];
    TMemoryStream& stream = Sounds.back();
    if (const std::optional<QByteArray> bytes = m_resources->FindResource(QStringLiteral("SFX"), resourceId)) {
        stream.Data.resize(std::size_t(bytes->size()));
        if (!bytes->isEmpty())
            std::memcpy(stream.Data.data(), bytes->constData(), std::size_t(bytes->size()));
    }
    stream.Position = 0;
}

// The whole bank, in the order of SoundResourceIds (FinishStartup, or the
// first sound played before it). Once: a bank already loaded stays as it is,
// with the channels on its sounds.
void TPelmarForm::LoadSoundBank()
{
    if (!Sounds.empty())
        return;
    for (int id : SoundResourceIds)
        LoadSound(id);
}

// Puts sound `soundIndex` (a TSound) on `channel` (a TChannel) from its first
// sample; whatever the channel carried is dropped. Heard from the next buffer
// the mixer fills (a ring at rest goes round again for it).
void TPelmarForm::PlaySound(int soundIndex, std::uint8_t channel)
{
    LoadSoundBank(); // if this comes before FinishStartup: the sound plays once the device opens
    TMemoryStream* sound = &Sounds[std::size_t(soundIndex)];
    sound->Position = 0;
    Channels[channel] = sound;
    WakeRing();
}

// Silences a channel; the sound keeps its position.
void TPelmarForm::StopChannel(int channel) { Channels[std::size_t(channel)] = nullptr; }

void TPelmarForm::StopAllChannels()
{
    for (int channel = 0; channel < ChannelCount; ++channel)
        StopChannel(channel);
}
