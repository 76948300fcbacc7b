// Repainting a window-sized form of 200 controls against one plain fill of the
// same picture, and repainting what one changed control dirtied against the
// whole form: the ratios are what layering and clipping cost and what
// incremental repainting saves. And a window's idle tick once a control was
// hidden, against the tick that repaints the whole form (what such a tick
// cost while the hidden control's mark stayed on its form).

#include "BaselineReporter.h"

#include "gp/Region.h"
#include "uia/Picture.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/Form.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;
constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 10;

// Every third control is see-through and draws only its outline.
class BenchControl : public OV::VUX::Control {
public:
    BenchControl(const OV::GP::Rect& rect, int32_t layer, bool opaque, uint32_t colour) : colour_(colour)
    {
        rect_ = rect;
        layer_ = layer;
        transparent_ = !opaque;
    }
    void draw(OV::UIA::Picture& picture) override
    {
        if (transparent_)
            picture.drawRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour_);
        else
            picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour_);
    }

private:
    uint32_t colour_;
};

// Cells of 64 x 80 with controls a little larger, so that neighbours overlap.
struct BenchForm {
    BenchForm()
    {
        OV::GP::initRegionNodeAllocator();
        form.setSize({kWidth, kHeight});
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                const int32_t index = row * kColumns + column;
                const OV::GP::Rect rect{column * 64, row * 80, column * 64 + 72, row * 80 + 88};
                auto* control = new BenchControl(rect, index % 7, index % 3 != 0, 0xFF000000u | uint32_t(index * 0x10305));
                control->setId(index + 1);
                form.addControl(control);
            }
        form.initialize();
        picture.setSize(kWidth, kHeight, false);
        picture.setAlphaMode(false);
    }
    OV::VUX::Form form;
    OV::UIA::Picture picture;
};

void PlainFill(benchmark::State& state)
{
    BenchForm bench;
    for (auto _ : state) {
        bench.picture.fillRect(0, 0, kWidth, kHeight, 0xFFB0B0B0);
        benchmark::DoNotOptimize(bench.picture.pixels());
        benchmark::ClobberMemory();
    }
}

void FullRepaint(benchmark::State& state)
{
    BenchForm bench;
    OV::GP::Region dirty;
    for (auto _ : state) {
        bench.form.invalidateAll();
        bench.form.collectDirtyRegion(dirty);
        bench.form.paint(bench.picture, dirty);
        benchmark::DoNotOptimize(bench.picture.pixels());
        benchmark::ClobberMemory();
    }
}

void OneControlRepaint(benchmark::State& state)
{
    BenchForm bench;
    OV::VUX::Control* changed = bench.form.findControl(95);
    OV::GP::Region dirty;
    for (auto _ : state) {
        changed->invalidate(0);
        bench.form.collectDirtyRegion(dirty);
        bench.form.paint(bench.picture, dirty);
        bench.form.validate();
        benchmark::DoNotOptimize(bench.picture.pixels());
        benchmark::ClobberMemory();
    }
}

// The form as a window's only form; one control hidden before the ticks.
struct BenchWindow {
    BenchWindow()
    {
        manager.appendForm(&bench.form, true);
        bench.form.findControl(95)->setVisible(false);
    }
    ~BenchWindow() { manager.removeAllForms(); }
    void tick()
    {
        manager.collectWindowDirtyRegion(dirty);
        if (!dirty.isEmpty()) manager.paintWindow(bench.picture, dirty, OV::VUX::FormManager::kPaintForms);
        benchmark::DoNotOptimize(bench.picture.pixels());
        benchmark::ClobberMemory();
    }
    BenchForm bench;
    OV::VUX::FormManager manager;
    OV::GP::Region dirty;
};

void WholeFormTick(benchmark::State& state)
{
    BenchWindow window;
    for (auto _ : state) {
        window.bench.form.invalidateRect({0, 0, kWidth, kHeight});
        window.tick();
    }
}

void IdleTickAfterHiding(benchmark::State& state)
{
    BenchWindow window;
    for (auto _ : state) window.tick();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("form of 200 controls 1280x800/baseline", PlainFill);
    benchmark::RegisterBenchmark("form of 200 controls 1280x800/ours", FullRepaint);
    benchmark::RegisterBenchmark("one dirty control of 200/baseline", FullRepaint);
    benchmark::RegisterBenchmark("one dirty control of 200/ours", OneControlRepaint);
    benchmark::RegisterBenchmark("idle window tick after a control was hidden/baseline", WholeFormTick);
    benchmark::RegisterBenchmark("idle window tick after a control was hidden/ours", IdleTickAfterHiding);
    return bench::runWithRatios(argc, argv);
}
