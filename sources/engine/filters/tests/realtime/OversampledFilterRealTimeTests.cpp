// The oversampled filter cores render, take parameter changes and switch
// oversampling without touching the heap or a lock.

#include "RealTimeFilterSupport.h"

#include "engine/filters/BFilterDaft.h"
#include "engine/filters/BFilterLadder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace oversampled_filter_real_time_tests {

using namespace filter_realtime_test;

// The three cores share one loop, while the ladder's oversampling switch is reached through its
// own pointer because it is called on the concrete class.
TEST(OversampledFilterRealTime, RenderUpdatesAndOversamplingSwitchNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto daft = std::make_unique<BFilterDaft>();
    auto ladder = std::make_unique<BFilterLadder>();
    auto simple = std::make_unique<BFilterSimpleLP>();
    // Each channel gets its own sine, from 0.01 radians per frame on channel 0 to 0.16 on channel
    // 15, so the channels carry different signals.
    for (int32_t ch = 0; ch < 16; ++ch)
        for (int32_t i = 0; i < BlockBuffers::kFrames; ++i)
            buffers->samples[ch][i] = std::sin(0.01f * static_cast<float>(i * (ch + 1)));
    float cutoffs[BRenderThreadArea::kControlValues];
    FillUnitRamp(cutoffs);

    NoHeapNoLockScope counters;
    // Choosing the type is counted as well. The simple filter keeps the type it was constructed
    // with.
    daft->SetFilterType(63);
    ladder->SetFilterType(25);
    for (BFilterBase_IDSPCore* filter :
         {static_cast<BFilterBase_IDSPCore*>(daft.get()), static_cast<BFilterBase_IDSPCore*>(ladder.get()),
          static_cast<BFilterBase_IDSPCore*>(simple.get())})
    {
        filter->SetValue(48000.0f);
        buffers->WireInPlace(*filter, 16, 1024);
        filter->SetInputActive(true);
        filter->BindCutoffModulation(cutoffs, 0);
        // 441 is 13 x 32 + 25, so the odd blocks end part way through a 32-frame stretch.
        RenderAlternating(*filter, *context, 8, 441, [&](int block) {
            filter->SetCoreParameter(0, 0.1f * static_cast<float>(block));
            filter->SetCutoffAndResonance(0.5f, 0.125f * static_cast<float>(block));
            // The setting is 0 before each 1,024-frame block and 1 before each 441-frame block, so
            // it flips between every two renders while the filter is holding signal.
            if (filter == ladder.get())
                ladder->SetLadderOversampling(static_cast<uint8_t>(block % 2));
        });
        // The rate doubles without silencing the filter first, and one more 441-frame block
        // follows at the new rate.
        filter->SetValueDirect(96000.0f);
        filter->ProcessBlock(*context, true);
        filter->SetInputActive(false);
        filter->OnSilent();
    }
    counters.ExpectNone();
}

} // namespace oversampled_filter_real_time_tests
