// The sound bank and the four channels.
#include "main/QuandelMain.h"

void TPelmarForm::LoadSound(int resourceId)
{
    auto stream = std::make_unique<TMemoryStream>();
    if (const auto bytes = m_resources->FindResource(QStringLiteral("SFX"), resourceId))
        stream->Data.assign(bytes->begin(), bytes->end());
    Sounds->push_back(std::move(stream));
}

void TPelmarForm::PlaySound(int soundIndex, std::uint8_t channel)
{
    TMemoryStream* s = (*Sounds)[std::size_t(soundIndex)].get();
    s->Position = 0;
    Channels[channel] = s;
}

void TPelmarForm::StopChannel(int channel) { Channels[std::size_t(channel)] = nullptr; }

void TPelmarForm::StopAllChannels()
{
    for (int c = 0; c <= 3; ++c)
        StopChannel(c);
}
