// The meter collectors of the feedback compressor and the transparent
// limiter keep the largest gain reduction their effect reported in a period
// and publish it at the swap.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectFBComp.h"
#include "engine/effects/BEffectHilbertLimiter.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/units/BFXDataCollector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace core_test;

using DynamicsMeter = EngineTest;

// Loud blocks through the prepared effect; the collector reads it after each block.
template <class Effect, class Collector>
float PublishedReduction(Effect& effect, Collector& collector, float level)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    effect.SetInputActive(true);
    for (int32_t block = 0; block < 20; ++block) {
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 1024; ++i)
                buffers->samples[ch][i] = level * std::sin(0.05f * static_cast<float>(block * 1024 + i));
        buffers->WireInPlace(effect, 2, 1024);
        effect.ProcessBlock(*context, true);
        collector.CollectFromEffect(effect);
    }
    collector.Swap();
    return collector.values[collector.publishIndex][0];
}

TEST_F(DynamicsMeter, TheCollectorsPublishTheLargestReductionOfThePeriod)
{
    {
        auto compressor = std::make_unique<BEffectFBComp>();
        compressor->SetValue(48000.0f);
        BFXDataCollFBComp collector;
        const float shown = PublishedReduction(*compressor, collector, 1.0f);
        EXPECT_GT(shown, 0.2f);
        EXPECT_GE(shown, compressor->GetCoreParameter(9));
        // At ratio 1 nothing is reduced and nothing is shown.
        BFXDataCollFBComp unity;
        auto rested = std::make_unique<BEffectFBComp>();
        rested->SetValue(48000.0f);
        rested->SetCoreParameter(4, 0.0f);
        EXPECT_EQ(PublishedReduction(*rested, unity, 1.0f), 0.0f);
    }
    {
        auto limiter = std::make_unique<BEffectHilbertLimiter>();
        limiter->SetValue(48000.0f);
        limiter->SetCoreParameter(0, 0.5f);
        limiter->SetCoreParameter(2, 1.0f);
        BFXDataCollHilbertLimiter collector;
        // 0 dBFS with 20 dB of drive: about 20 dB of reduction, half of the meter's 40.
        EXPECT_NEAR(PublishedReduction(*limiter, collector, 1.0f), 0.5f, 0.05f);
    }
}

} // namespace
