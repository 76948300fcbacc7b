// A form tick that moves 64 level meters, with and without the repaint of
// what they dirtied, against the same tick of 64 timer clients with nothing to
// do: the ratios are what the meters' ballistics and narrow repaints cost a
// window tick.

#include "BaselineReporter.h"

#include "gp/Region.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/Form.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t kMeters = 64;
constexpr int32_t kWidth = 8 * kMeters;
constexpr int32_t kHeight = 120;

// A timer client that only answers the tick.
class IdleClient : public OV::VUX::Control {
public:
    explicit IdleClient(const OV::GP::Rect& rect) { rect_ = rect; }
    void attach(OV::VUX::ControlParent* parent) override
    {
        Control::attach(parent);
        startTimer(0, 1);
    }
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        return event == OV::VUX::ToolkitEvent::kTick || Control::onEvent(event, record, extra);
    }
};

// Vertical meters 6 wide side by side; each rises now and then and falls between.
template <typename Client> struct MeterForm {
    MeterForm()
    {
        OV::GP::initRegionNodeAllocator();
        form.setSize({kWidth, kHeight});
        for (int32_t i = 0; i < kMeters; ++i) {
            auto* client = new Client(OV::GP::Rect{i * 8, 0, i * 8 + 6, kHeight});
            client->setId(i + 1);
            form.addControl(client);
            clients[i] = client;
        }
        form.initialize();
        picture.setSize(kWidth, kHeight, false);
        OV::GP::Region dirty;
        form.collectDirtyRegion(dirty);
        form.paint(picture, dirty);
        form.validate();
    }
    // Two window ticks make one meter tick; every 16th meter tick brings new levels.
    void windowTick(int64_t count, OV::GP::Region& dirty, bool repaint)
    {
        if constexpr (requires(Client& c) { c.target; }) {
            if (count % 32 == 0)
                for (int32_t i = 0; i < kMeters; ++i)
                    clients[i]->target = static_cast<float>((count / 32 + i * 7) % 11) / 10.0f;
        }
        form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        if (form.collectDirtyRegion(dirty) && repaint) form.paint(picture, dirty);
        form.validate();
    }
    OV::VUX::Form form;
    OV::UIA::Picture picture;
    Client* clients[kMeters] = {};
};

struct BenchMeter : LevelMeter2 {
    explicit BenchMeter(const OV::GP::Rect& rect)
    {
        rect_ = rect;
        vertical = 1;
    }
};

template <typename Client, bool repaint> void TickForm(benchmark::State& state)
{
    MeterForm<Client> bench;
    OV::GP::Region dirty;
    int64_t count = 0;
    for (auto _ : state) {
        bench.windowTick(count++, dirty, repaint);
        benchmark::DoNotOptimize(bench.picture.pixels());
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("window tick of 64 meters/baseline", TickForm<IdleClient, true>);
    benchmark::RegisterBenchmark("window tick of 64 meters/ours", TickForm<BenchMeter, true>);
    benchmark::RegisterBenchmark("64 meters unpainted/baseline", TickForm<IdleClient, false>);
    benchmark::RegisterBenchmark("64 meters unpainted/ours", TickForm<BenchMeter, false>);
    return bench::runWithRatios(argc, argv);
}
