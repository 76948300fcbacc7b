// The legacy ladder, Duvane4, phaser and versatile filters render moving,
// modulated and across a direct rate change without heap or lock.

#include "RealTimeFilterSupport.h"

#include "engine/filters/BFilterDuvane4.h"
#include "engine/filters/BFilterLadder_legacy.h"
#include "engine/filters/BFilterPhaser.h"
#include "engine/filters/BFilterVersatile.h"

#include <gtest/gtest.h>

namespace legacy_note_filter_real_time_tests {

using namespace filter_realtime_test;

// Four filters of different classes run the same sequence through the base pointer. The objects,
// the ramp and the versatile filter's extra bindings are ready before counting starts.
TEST(LegacyNoteFilterRealTime, ModulatedRenderAndCoefficientUpdatesNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto ladder = std::make_unique<BFilterLadder_legacy>();
    auto duvane = std::make_unique<BFilterDuvane4>();
    auto phaser = std::make_unique<BFilterPhaser>();
    auto versatile = std::make_unique<BFilterVersatile>();
    // With 33 entries FillUnitRamp steps by exactly 1/32, so entry 16 is 0.5 and entry 32 is 1.
    float ramp[33];
    FillUnitRamp(ramp);
    versatile->BindOffsetModulation(ramp, 0);
    versatile->BindModeModulation(ramp, 0);
    versatile->BindAmountModulation(ramp, 0);
    BFilterBase_MF* filters[] = {ladder.get(), duvane.get(), phaser.get(), versatile.get()};

    NoHeapNoLockScope counters;
    for (BFilterBase_MF* filter : filters)
    {
        filter->SetValue(44100.0f);
        buffers->WireInPlace(*filter, 16, 1024);
        filter->SetInputActive(true);
        filter->SetCutoffModulation(ramp);
        filter->SetResonanceModulation(ramp);
        RenderAlternating(*filter, *context, 8, 77, [&](int block) {
            // Puts a single 1 into every channel at the frame numbered like the block. Frames 0 to
            // 7 lie inside both block lengths, so each render meets fresh input.
            for (int32_t ch = 0; ch < 16; ++ch)
                buffers->samples[ch][block] = 1.0f;
            // Runs before block 4 renders, so blocks 0 to 3 are at 44.1 kHz and 4 to 7 at 96 kHz,
            // with the modulation still bound.
            if (block == 4)
                filter->SetValueDirect(96000.0f);
        });
        filter->SetInputActive(false);
        filter->OnSilent();
    }
    counters.ExpectNone();
}

} // namespace legacy_note_filter_real_time_tests
