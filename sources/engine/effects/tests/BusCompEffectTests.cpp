// "Ferrum Bus Comp" as the engine holds it: the texts its step switches show
// name what the core does with the values the engine sends, and its gain
// reduction reaches the meter collector.

#include "CoreTestSupport.h"

#include "dsp/G_BusComp.h"
#include "engine/effects/BEffectSSLGBusComp.h"
#include "engine/parameters/EffectValueConversions.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/units/BFXDataCollector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using OV::DSP::CSL::G_BusComp;

// For each switch, each of the six values the engine stores shows the time
// or ratio of the step the core runs for it: the last one ("30", "Auto",
// "10") included, and the release in the core's milliseconds. Each text
// typed back gives the value it was shown for.
TEST(BusCompEffect, EachStepTextNamesWhatTheCoreDoesForItsValue)
{
    struct Switch {
        int32_t id;
        const double* steps;
    };
    const Switch switches[] = {{ParameterId::dozevod_attack, G_BusComp::kAttackMs},
                               {ParameterId::dozevod_release, G_BusComp::kReleaseMs},
                               {ParameterId::dozevod_ratio, G_BusComp::kRatios}};
    for (const Switch& s : switches)
        for (int32_t k = 0; k < G_BusComp::kSteps; ++k) {
            SCOPED_TRACE(testing::Message() << "id " << s.id << ", step " << k);
            const float value = snapToSixth(static_cast<float>(k) / 6.0f);
            const int32_t step = G_BusComp::stepOf(value);
            EXPECT_EQ(step, k);
            char text[32] = {};
            FormatParameterText(s.id, value, text, sizeof text);
            if (s.id == ParameterId::dozevod_release && step == G_BusComp::kSteps - 1) {
                EXPECT_STREQ(text, "Auto");
            } else {
                EXPECT_EQ(std::strtod(text, nullptr), s.steps[step]) << "shown " << text;
            }
            float typed = -1.0f;
            ASSERT_TRUE(ParseParameterText(s.id, text, typed));
            EXPECT_EQ(typed, value);
        }
}

// A compressing block leaves the meter's reading with the collector: the
// largest of the period, in decades, as the core's parameter 10 reads it.
TEST(BusCompEffect, TheGainReductionReachesTheMeterCollector)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    auto effect = std::make_unique<BEffectSSLGBusComp>();
    effect->SetValue(48000.0f);
    effect->SetCoreParameter(G_BusComp::kThreshold, 0.0f);
    effect->SetCoreParameter(G_BusComp::kMakeup, 0.2f);
    effect->SetCoreParameter(G_BusComp::kAttack, 0.0f);
    effect->SetCoreParameter(G_BusComp::kRatio, 5.0f / 6.0f);
    effect->SetInputActive(true);
    BFXDataCollBusComp collector;
    float reading = 0.0f;
    for (int32_t block = 0; block < 100; ++block) {
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 480; ++i)
                buffers->samples[ch][i] = (i / 24) % 2 == 0 ? 0.9f : -0.9f;
        buffers->WireInPlace(*effect, 2, 480);
        effect->ProcessBlock(*context, true);
        collector.CollectFromEffect(*effect);
        reading = effect->GetCoreParameter(G_BusComp::kMeter);
        EXPECT_EQ(collector.values[1 - collector.publishIndex][0], reading);
        collector.Swap();
    }
    // A second of 0.9 against a threshold of -38.6 - 0.2 dB at ratio 10: the
    // output settles a tenth of the overshoot above the threshold, the
    // reduction near 34 dB, and the reading stops at its 20 dB end.
    const double threshold = -38.8;
    const double inDb = 20.0 * std::log10(0.9);
    EXPECT_NEAR(20.0 * std::log10(std::fabs(buffers->samples[0][479])), threshold + (inDb - threshold) / 10.0, 1e-3);
    EXPECT_NEAR(reading, 1.0f, 1e-4f);
}

} // namespace
