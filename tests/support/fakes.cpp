#include "support/fakes.h"

TestForm::TestForm(platform::Tick start, platform::WaveOutDevice* device, const platform::ResourceStore* resources)
    : ticks(start)
{
    if (!device) {
        ownDevice = platform::CreateNullWaveOut();
        device = ownDevice.get();
    }
    TPelmarServices services;
    services.Ticks = &ticks;
    services.WaveOut = device;
    services.Resources = resources;
    form = std::make_unique<TPelmarForm>(services);
    form->Startup->SetEnabled(false);
    form->TimeFlash->SetEnabled(false);
}
