// Rendering the legacy pole and vowel filters, moving and modulated, with
// their coefficient updates on every tick, allocates and locks nothing.

#include "RealTimeFilterSupport.h"

#include "engine/filters/BFilter1Pole.h"
#include "engine/filters/BFilter2Pole.h"
#include "engine/filters/BFilter4Pole.h"
#include "engine/filters/BFilter6Pole.h"
#include "engine/filters/BFilterVowel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace legacy_pole_realtime {

using namespace filter_realtime_test;

// Twelve filters take turns on the same buffers and modulation arrays. The vector is filled before
// counting starts, since both its growth and the filters it owns use the heap.
TEST(LegacyPoleRealTime, RenderingAndUpdatingNeedsNoHeapAndNoLock)
{
    std::vector<std::unique_ptr<BFilterBase_MF>> filters;
    filters.push_back(std::make_unique<BFilter1PoleLP>());
    filters.push_back(std::make_unique<BFilter1PoleHP>());
    filters.push_back(std::make_unique<BFilter2PoleBP>());
    filters.push_back(std::make_unique<BFilter2PoleLP>());
    filters.push_back(std::make_unique<BFilter2PoleHP>());
    filters.push_back(std::make_unique<BFilter4PoleLP>());
    filters.push_back(std::make_unique<BFilter4PoleHP>());
    filters.push_back(std::make_unique<BFilter4PoleBP>());
    filters.push_back(std::make_unique<BFilter4PoleBR>());
    filters.push_back(std::make_unique<BFilter6PoleLP>());
    filters.push_back(std::make_unique<BFilterVowelA>());
    filters.push_back(std::make_unique<BFilterVowelB>());
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    float cutoffs[BRenderThreadArea::kControlValues];
    float resonances[BRenderThreadArea::kControlValues];
    FillUnitRamp(cutoffs);
    // Resonance runs against cutoff: where one is 0 the other is 1, so the coefficient updates
    // meet both extremes in one sweep.
    for (int32_t k = 0; k < 32; ++k)
        resonances[k] = 1.0f - cutoffs[k];
    double display[64];

    NoHeapNoLockScope counters;
    for (auto& filter : filters)
    {
        filter->SetValue(96000.0f);
        buffers->WireInPlace(*filter, 16, 1024);
        filter->SetInputActive(true);
        filter->SetCutoffModulation(cutoffs);
        filter->SetResonanceModulation(resonances);
        // Six blocks give three of each length, and blocks 0 and 3 add to the output. The callback
        // is empty because the bound arrays already move the parameters.
        RenderAlternating(*filter, *context, 6, 77, [](int) {});
        // The rate drops from 96 kHz to 44.1 kHz without a render in between, so the response is
        // asked for straight after the change.
        filter->SetValueDirect(44100.0f);
        filter->GetMagnitudeResponse(display, 64);
        filter->SetInputActive(false);
        filter->OnSilent();
    }
    // Index 6 must stay the BFilter4PoleHP of the list above. The static_cast is unchecked, so a
    // filter inserted ahead of it would make this call undefined behaviour.
    static_cast<BFilter4PoleHP&>(*filters[6]).SetFixedHighPass(8.0f);
    filters[6]->ProcessBlock(*context, true);
    counters.ExpectNone();
}

} // namespace legacy_pole_realtime
