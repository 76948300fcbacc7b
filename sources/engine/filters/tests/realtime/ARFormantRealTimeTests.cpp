// The adaptive-resonance, simple high-pass and formant filters render, ramp,
// change mode, copy and change rate without heap or lock.

#include "RealTimeFilterSupport.h"

#include "engine/filters/BFilterDJ.h"
#include "engine/filters/BFilterFormant.h"

#include <gtest/gtest.h>

namespace ar_formant_realtime_tests {

using namespace filter_realtime_test;

// The filters, buffers, context and sweep are made before the counters start, so their allocations
// stay out of the result. The setters, the renders, the response query, the silencing and the
// state copy all run inside the counted scope.
TEST(ARFormantRealTime, RenderingRampingAndRateChangesNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto dj = std::make_unique<BFilterDJ>();
    auto other = std::make_unique<BFilterDJ>();
    auto hp = std::make_unique<BFilterSimpleHP>();
    auto formant = std::make_unique<BFilterFormant>();
    float sweep[BRenderThreadArea::kControlValues];
    FillUnitRamp(sweep);
    // The copy source gets its rate and a type other than dj's 73 before counting, so the later
    // CopyState has a real difference to carry over.
    other->SetValue(48000.0f);
    other->SetFilterType(75);

    NoHeapNoLockScope counters;
    for (BFilterBase_IDSPCore* filter : {static_cast<BFilterBase_IDSPCore*>(dj.get()), static_cast<BFilterBase_IDSPCore*>(hp.get()),
                                         static_cast<BFilterBase_IDSPCore*>(formant.get())})
    {
        filter->SetValue(48000.0f);
        filter->SetFilterType(filter == formant.get() ? 67 : 73);
        buffers->WireInPlace(*filter, 16, 1024);
        // Refilled for each filter, so none starts from what the one before left behind. The
        // pattern repeats every 37 frames and climbs from -0.3 to 0.42.
        for (int32_t ch = 0; ch < 16; ++ch)
            for (int32_t i = 0; i < 1024; ++i)
                buffers->samples[ch][i] = (i % 37) * 0.02f - 0.3f;
        filter->SetInputActive(true);
        filter->BindCutoffModulation(sweep, 0);
        for (int block = 0; block < 8; ++block)
        {
            filter->SetBlockSize(block % 2 == 0 ? 1024 : 77);
            // Cutoff climbs from 0 to 0.7 while resonance falls from 1 to 0.3, so both targets
            // move before each of the eight blocks.
            filter->SetCutoffAndResonance(0.1f * block, 1.0f - 0.1f * block);
            filter->ProcessBlock(*context, true);
        }
        // The new rate arrives with signal still in the filter, and the next block renders at
        // once, still 77 frames long from block 7.
        filter->SetValueDirect(96000.0f);
        filter->ProcessBlock(*context, true);
        double response[256];
        filter->GetMagnitudeResponse(response, 256);
        filter->SetInputActive(false);
        filter->OnSilent();
    }
    dj->CopyState(*other);
    dj->ProcessBlock(*context, true);
    counters.ExpectNone();
}

} // namespace ar_formant_realtime_tests
