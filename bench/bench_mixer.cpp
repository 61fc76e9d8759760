// The mixer's notification handler: one buffer of 440 samples from four
// channels, as the device asks for it 25 times a second.
#include "main/QuandelMain.h"
#include "support/probe.h"

#include <QAction>
#include <QApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// A device that opens and takes every buffer, doing nothing with it.
class SinkDevice final : public platform::WaveOutDevice {
public:
    int Open(const platform::WaveFormatEx&, QObject*) override { return 0; }
    int PrepareHeader(platform::WaveHeader*) override { return 0; }
    int Write(platform::WaveHeader* header) override
    {
        benchmark::DoNotOptimize(header->lpData[0]);
        return 0;
    }
    int Reset() override { return 0; }
    int UnprepareHeader(platform::WaveHeader*) override { return 0; }
    int Close() override { return 0; }
};

constexpr int BufferSamples = 440;
constexpr int SoundOnChannel[4] = {3, 0, 7, 2}; // the game's channel of each sound

struct Window {
    SinkDevice device;
    std::unique_ptr<TPelmarForm> form;
    Window()
    {
        TPelmarServices services;
        services.WaveOut = &device;
        form = std::make_unique<TPelmarForm>(services);
        form->Startup->SetEnabled(false);
        form->TimeFlash->SetEnabled(false);
        PelmarProbe{*form}.FinishStartup(); // the bank and the device, as after the first paint
    }
};

// Long, noisy sounds on all four channels.
void PlayFourChannels(PelmarProbe& probe)
{
    std::mt19937 noise(42);
    for (int c = 0; c < 4; ++c) {
        auto& data = probe.Sounds()[std::size_t(SoundOnChannel[c])].Data;
        data.resize(11025 * 20);
        for (auto& v : data)
            v = std::uint8_t(noise());
        probe.PlaySound(SoundOnChannel[c], std::uint8_t(c));
    }
}

// Restarts the effects before they run out, so that four channels always play.
void KeepPlaying(PelmarProbe& probe)
{
    for (int c = 1; c < 4; ++c) {
        TMemoryStream* s = probe.Channels()[std::size_t(c)];
        if (!s || s->Position + BufferSamples > s->Size())
            probe.PlaySound(SoundOnChannel[c], std::uint8_t(c));
    }
}

// Seconds per call and per output sample (shown with SI prefixes: "1.6u" is
// 1.6 microseconds, "3.7n" 3.7 nanoseconds).
void Report(benchmark::State& state)
{
    const double samples = double(state.iterations()) * BufferSamples;
    state.SetItemsProcessed(std::int64_t(samples));
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_sample"] = benchmark::Counter(samples,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WaveOutDone_FourChannels(benchmark::State& state)
{
    Window w;
    PelmarProbe probe{*w.form};
    PlayFourChannels(probe);
    for (auto _ : state) {
        w.form->WaveOutDone();
        KeepPlaying(probe);
    }
    Report(state);
}
BENCHMARK(BM_WaveOutDone_FourChannels);

void BM_WaveOutDone_EffectsMuted(benchmark::State& state)
{
    Window w;
    PelmarProbe probe{*w.form};
    PlayFourChannels(probe);
    w.form->SFX->setChecked(false);
    for (auto _ : state)
        w.form->WaveOutDone();
    Report(state);
}
BENCHMARK(BM_WaveOutDone_EffectsMuted);

void BM_WaveOutDone_Silent(benchmark::State& state)
{
    Window w;
    for (auto _ : state)
        w.form->WaveOutDone();
    Report(state);
}
BENCHMARK(BM_WaveOutDone_Silent);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
