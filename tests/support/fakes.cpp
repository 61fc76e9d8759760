/*
 * Builds a main window around a fake clock and a sound device, and stops two of its timers before
 * start-up is finished.
 */
#include "support/fakes.h"

#include "support/probe.h"

TestForm::TestForm(platform::Tick start, platform::WaveOutDevice* device, const platform::ResourceStore* resources)
    : TestForm(TestFormSetup{.start = start, .device = device, .resources = resources})
{
}

TestForm::TestForm(const TestFormSetup& setup) : ticks(setup.start, setup.perf)
{
    platform::WaveOutDevice* device = setup.device;
    if (!device) {
        ownDevice = platform::CreateNullWaveOut();
        device = ownDevice.get();
    }
    TPelmarServices services;
    services.Ticks = &ticks;
    services.WaveOut = device;
    services.Resources = setup.resources;
    // The services point at ticks and ownDevice; form is declared after both, so it is destroyed
    // first.
    form = std::make_unique<TPelmarForm>(services);
    form->Startup->SetEnabled(false);
    form->TimeFlash->SetEnabled(false);
    if (setup.finishStartup)
        PelmarProbe{*form}.FinishStartup();
}
