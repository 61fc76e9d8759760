#pragma once
// Stand-ins for the world outside the game, for tests only.
#include "main/QuandelMain.h"
#include "platform/toolkit/resources.h"
#include "platform/toolkit/ticks.h"

#include <QMap>
#include <deque>
#include <functional>
#include <memory>

// A tick counter that stands still until the test moves it.
class FakeTicks final : public platform::TickSource {
public:
    explicit FakeTicks(platform::Tick start = 100000, std::uint64_t perf = 12345) : now(start), perf(perf) {}
    platform::Tick GetTickCount() override { return now; }
    std::uint64_t PerformanceCounter() override { return perf; }
    void Advance(platform::Tick ms) { now += ms; }
    platform::Tick now;
    std::uint64_t perf;
};

// The embedded resources, less the ones a test takes away.
class FilteredResources final : public platform::ResourceStore {
public:
    std::optional<QByteArray> FindResource(const QString& type, int id) const override
    {
        if (missingIds.contains(id))
            return std::nullopt;
        return real.FindResource(type, id);
    }
    QImage LoadPicture(const QString& name) const override { return real.LoadPicture(name); }
    QList<int> missingIds;
    platform::EmbeddedResources real;
};

// How a test's main window is made. By default its start-up is finished at
// once (FinishStartup, through the probe), as its first paint would finish
// it; `finishStartup` false leaves that to the first paint or to the first
// thing that needs it, as in the program.
struct TestFormSetup {
    platform::Tick start = 100000;
    std::uint64_t perf = 12345; // the counter the game's generator is seeded from
    platform::WaveOutDevice* device = nullptr;
    const platform::ResourceStore* resources = nullptr;
    bool finishStartup = true;
};

// A main window for tests: a fake clock (and, unless given, a device that
// never opens), its start-up timer and blinking timer stopped so that no
// modal window opens by itself while a test spins the event loop.
struct TestForm {
    explicit TestForm(platform::Tick start = 100000, platform::WaveOutDevice* device = nullptr,
        const platform::ResourceStore* resources = nullptr);
    explicit TestForm(const TestFormSetup& setup);
    FakeTicks ticks;
    std::unique_ptr<platform::WaveOutDevice> ownDevice;
    std::unique_ptr<TPelmarForm> form;
};
