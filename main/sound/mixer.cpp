// The software mixer on the wave-out device.
#include "main/QuandelMain.h"

void TPelmarForm::OpenAudio()
{
    Sounds = std::make_unique<std::vector<std::unique_ptr<TMemoryStream>>>();
    for (int c = 0; c <= 3; ++c)
        StopChannel(c);
    SoundReady = false;
}

void TPelmarForm::CloseAudio()
{
    StopAllChannels();
    Sounds.reset();
}

void TPelmarForm::WaveOutDone() {}
