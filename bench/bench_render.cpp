// The cost of a frame. A game frame as in play (both figures walking, the
// hands, ten bombs falling) against the floor of showing any frame of the
// display's size: one plain copy of the whole 780 x 516 frame (what the
// bare window with frames pays per frame, bench/bare_window --frames). The
// ratio is reported as a counter. Also: the same frame after a hit has
// stamped the gallery (taken whole), the frame and its paint on a window on
// screen, one keyed blit of the 150 x 183 thrower, and all the pictures
// built at start-up.
#include "support/fakes.h"
#include "support/probe.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

// The machine may be shared: ratios are taken on this thread's CPU time,
// which other programs running at the same time do not inflate.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr int DisplayW = 780, DisplayH = 516;

// A main window on a still clock and a device that never opens; no timers.
struct BenchWindow {
    FakeTicks ticks{100000, 4242};
    std::unique_ptr<platform::WaveOutDevice> device = platform::CreateNullWaveOut();
    std::unique_ptr<TPelmarForm> form;
    std::unique_ptr<PelmarProbe> p;
    int step = 0;

    BenchWindow()
    {
        TPelmarServices services;
        services.Ticks = &ticks;
        services.WaveOut = device.get();
        form = std::make_unique<TPelmarForm>(services);
        form->Startup->SetEnabled(false);
        form->TimeFlash->SetEnabled(false);
        form->GameTimer->SetEnabled(false);
        p = std::make_unique<PelmarProbe>(PelmarProbe{*form});
        p->FinishStartup(); // the frames and the stamps, as after the first paint
    }

    // A game in full swing: the thrower armed and facing right, the target
    // walking right on row 0, ten bombs in flight that all miss him.
    void GameScene()
    {
        p->Playing() = true;
        p->ThrowerX() = 300;
        p->ThrowerDir() = 1;
        p->LastThrowTick() = ticks.now - 1000;
        p->TargetX() = 560; // figure columns 485 to 634
        p->TargetY() = 86 * 4 + 20;
        p->TargetSpeed() = 5;
        p->Bombs().clear();
        for (int i = 0; i < 10; ++i)
            p->Bombs().push_back(tConBom{});
        step = 0;
        RestartBombs();
    }

    void RestartBombs()
    {
        int i = 0;
        for (auto& bomb : p->Bombs()) {
            bomb.X = i < 8 ? 40 + 50 * i : 700 + 40 * (i - 8);
            bomb.Y = 170 + 33 * i;
            bomb.Frame = i;
            bomb.Done = false;
            ++i;
        }
    }

    // The scene one frame on: the thrower and the target a step further
    // (back and forth over eight frames), the bombs falling; every four
    // frames the bombs start again, so that they stay in flight.
    void NextFrame()
    {
        const int phase = step++ % 8;
        const int way = phase < 4 ? 1 : -1;
        p->ThrowerX() += 10 * way;
        p->TargetX() += 5 * way;
        if (phase % 4 == 0)
            RestartBombs();
    }
};

// Made in main, after the application object, and gone before it.
BenchWindow* TheWindow = nullptr;

BenchWindow& Window() { return *TheWindow; }

// The least that showing a frame of the display's size costs: one plain
// copy of the whole frame.
struct Floor {
    std::vector<std::uint8_t> frame, screen;
    Floor() : frame(std::size_t(DisplayW) * DisplayH * 4, 1), screen(frame.size(), 2) {}
    void Run()
    {
        std::memcpy(screen.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
};

// CPU seconds per run of `work`, best of a few rounds of `n` runs.
template <typename F> double SecondsPerRun(F&& work, int n)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double t0 = ThreadSeconds();
        for (int i = 0; i < n; ++i)
            work();
        best = std::min(best, (ThreadSeconds() - t0) / n);
    }
    return best;
}

void ReportAgainstFloor(benchmark::State& state, double secondsPerFrame)
{
    Floor floor;
    const double floorSeconds = SecondsPerRun([&] { floor.Run(); }, 200);
    state.counters["floor_cpu_us"] = floorSeconds * 1e6;
    state.counters["frame_cpu_us"] = secondsPerFrame * 1e6;
    state.counters["ratio_to_floor"] = secondsPerFrame / floorSeconds;
}

// Frames of a game in play, each composed from the one before it, with
// `before` and `after` around each RenderFrame; reports a frame's CPU time
// against the floor.
template <typename Before, typename After> void TimeFrames(benchmark::State& state, Before before, After after)
{
    BenchWindow& w = Window();
    w.GameScene();
    w.p->RenderFrame();
    QCoreApplication::sendPostedEvents();
    const double t0 = ThreadSeconds();
    std::int64_t n = 0;
    for (auto _ : state) {
        w.NextFrame();
        before();
        w.p->RenderFrame();
        after();
        ++n;
    }
    const double seconds = ThreadSeconds() - t0;
    if (w.p->Bombs().size() != 10 || w.p->HitCount() != 0)
        state.SkipWithError("the bombs did not stay in flight");
    ReportAgainstFloor(state, seconds / double(n));
}

void KeepView() { benchmark::DoNotOptimize(std::as_const(*Window().p->ViewBitmap()).ScanLine(0)); }

void BM_RenderFrame(benchmark::State& state)
{
    TimeFrames(state, [] {}, KeepView);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// The same frames when the gallery has changed since the last one, as after
// a hit (which resets the gallery's mask): every band taken whole.
void BM_RenderFrameAfterHit(benchmark::State& state)
{
    TimeFrames(state, [] { Window().p->ResetMask(*Window().p->GalleryBitmap()); }, KeepView);
}
BENCHMARK(BM_RenderFrameAfterHit)->Unit(benchmark::kMicrosecond);

// The frames and their paint on the window, shown on the offscreen platform:
// what a game frame costs up to the pixels in the window's backing store.
void BM_RenderFrameAndPaint(benchmark::State& state)
{
    Window().form->show();
    QCoreApplication::processEvents();
    // The paint the frame asked for, at once, as the event loop would do it.
    TimeFrames(state, [] {}, [] { QCoreApplication::sendPostedEvents(); });
    Window().form->hide();
}
BENCHMARK(BM_RenderFrameAndPaint)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFloor(benchmark::State& state)
{
    Floor floor;
    for (auto _ : state)
        floor.Run();
    state.SetBytesProcessed(state.iterations() * std::int64_t(DisplayW * DisplayH * 4));
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMicrosecond);

void BM_BlitKeyedThrower(benchmark::State& state)
{
    BenchWindow& w = Window();
    const platform::TBitmap& thrower = w.form->SnelkImg->Picture;
    for (auto _ : state) {
        w.p->BlitKeyed(thrower, *w.p->FrameBitmap(), 300, 0, 255, platform::clRed);
        benchmark::DoNotOptimize(std::as_const(*w.p->FrameBitmap()).ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * thrower.Width() * thrower.Height());
}
BENCHMARK(BM_BlitKeyedThrower)->Unit(benchmark::kMicrosecond);

// Every picture that start-up builds, in start-up order; the splats from the
// unseeded generator as at a real start.
void BM_StartupPictures(benchmark::State& state)
{
    BenchWindow& w = Window();
    PelmarProbe& p = *w.p;
    for (auto _ : state) {
        p.m_random().Randomize(0);
        p.BuildSplatBitmaps();
        p.BuildGlowBitmap();
        p.ConvertPictures();
        p.BuildHandsMirror();
        p.FillSeatRow();
        p.DrawBlueFade();
        p.BuildThrowerMirror();
        p.ResetScene();
        benchmark::DoNotOptimize(p.GlowBitmap()->ScanLine(0));
    }
}
BENCHMARK(BM_StartupPictures)->Unit(benchmark::kMillisecond);

void BM_SplatStamps(benchmark::State& state)
{
    PelmarProbe& p = *Window().p;
    for (auto _ : state) {
        p.m_random().Randomize(0);
        p.BuildSplatBitmaps();
    }
}
BENCHMARK(BM_SplatStamps)->Unit(benchmark::kMillisecond);

void BM_GlowStamp(benchmark::State& state)
{
    PelmarProbe& p = *Window().p;
    for (auto _ : state)
        p.BuildGlowBitmap();
}
BENCHMARK(BM_GlowStamp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        BenchWindow window;
        TheWindow = &window;
        benchmark::RunSpecifiedBenchmarks();
        TheWindow = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
