// Rendering filters, legacy and core, moving and modulated, allocates and locks nothing.

#include "RealTimeFilterSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace filter_realtime_test;

// Both kinds of filter go through one loop by way of their common base class, with the same
// buffers, context and cutoff ramp.
TEST(FilterRealTime, RenderingModulatedFiltersNeedsNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto legacy = std::make_unique<SpanRecordingFilter>();
    auto core = std::make_unique<RecordingCoreFilter>();
    float cutoffs[BRenderThreadArea::kControlValues];
    FillUnitRamp(cutoffs);

    NoHeapNoLockScope counters;
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (BFilterBase_MF* filter : {static_cast<BFilterBase_MF*>(legacy.get()), static_cast<BFilterBase_MF*>(core.get())})
    {
        filter->SetValue(48000.0f);
        buffers->WireInPlace(*filter, 16, 1024);
        filter->SetInputActive(true);
        filter->cutoffTarget = 1.0f;
        filter->SetCutoffModulation(cutoffs);
        RenderAlternating(*filter, *context, 8, 77, [](int) {});
        filter->SetInputActive(false);
        filter->OnSilent();
    }
    // The loop binds modulation through SetCutoffModulation; this covers the core filter's other
    // entry point with one more block, after the filter has been silenced.
    core->BindCutoffModulation(cutoffs, 0);
    core->ProcessBlock(*context, true);
    counters.ExpectNone();
}

} // namespace
