/*
 * Checks a filter made of a low-pass and a high-pass half against two separate filters with the
 * same settings. The first test feeds one impulse through the combined filter and through the
 * separate high-pass followed by the low-pass, and wants identical samples, a display response
 * equal to the product of the two, and a latency equal to their sum. The second test shows that
 * cutoff, resonance and modulation of the combined filter belong to its low-pass half.
 */
#include "engine/filters/BFilterSimpleLPHP.h"
#include "engine/filters/tests/CoreFilterMeasure.h"

#include <gtest/gtest.h>

#include <vector>

namespace simple_lphp_tests {

using core_filter_measure::Impulse;
using core_filter_measure::Rig;

// Both halves set apart, as the group parameters set them.
template <class Filter>
void Configure(Filter& lowPass, BFilterSimpleHP& highPass, float rate)
{
    lowPass.SetValue(rate);
    highPass.SetValue(rate);
    lowPass.SetCutoffAndResonance(0.55f, 0.3f);
    highPass.SetCutoffAndResonance(0.35f, 0.0f);
    lowPass.SetInputActive(true);
    highPass.SetInputActive(true);
}

TEST(SimpleLPHPFilter, PlaysAndShowsItsHalvesInSeries)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        BFilterSimpleLPHP combined;
        combined.SetValue(rate);
        Configure(combined.LowPass(), combined.HighPass(), rate);
        combined.SetInputActive(true);

        BFilterSimpleLP lowPass;
        BFilterSimpleHP highPass;
        Configure(lowPass, highPass, rate);

        Rig rig;
        const std::vector<float> impulse = Impulse(4096, 0.01f);
        for (const int32_t block : {17, 100}) {
            const std::vector<float> heard = rig.Render(combined, impulse, block, 2);
            // The high-pass runs first and its output feeds the low-pass. The samples are compared
            // for exact equality, so the same two stages in the other order could already differ
            // by float rounding.
            const std::vector<float> expected = rig.Render(lowPass, rig.Render(highPass, impulse, block, 2), block, 2);
            ASSERT_EQ(heard, expected) << block;
        }

        std::vector<double> shown(64), low(64), high(64);
        combined.GetMagnitudeResponse(shown.data(), 64);
        lowPass.GetMagnitudeResponse(low.data(), 64);
        highPass.GetMagnitudeResponse(high.data(), 64);
        for (size_t k = 0; k < shown.size(); ++k)
            EXPECT_NEAR(shown[k], low[k] * high[k], 1e-9 * (1.0 + low[k] * high[k])) << k;
        EXPECT_EQ(combined.GetLatency(), lowPass.GetLatency() + highPass.GetLatency());
    }
}

TEST(SimpleLPHPFilter, CutoffAndModulationAreTheLowPassHalfs)
{
    BFilterSimpleLPHP filter;
    filter.SetValue(48000.0f);
    filter.LowPass().SetCutoffAndResonance(0.7f, 0.25f);
    filter.HighPass().SetCutoffAndResonance(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(filter.GetCutoff(), 0.7f);
    EXPECT_FLOAT_EQ(filter.GetResonance(), 0.25f);
    EXPECT_FLOAT_EQ(filter.GetCutoffHz(), filter.LowPass().GetCutoffHz());
    // A frequency in Hz gets the answer 0, while text such as "2k" is handed to the low-pass half.
    EXPECT_EQ(filter.CutoffFromHz(1000.0f), 0.0f);
    EXPECT_FLOAT_EQ(filter.CutoffFromText("2k"), filter.LowPass().CutoffFromText("2k"));
    // The ramp holds zeros, so being modulated depends on a ramp being set and not on its values.
    const float ramp[32] = {};
    filter.SetCutoffModulation(ramp);
    EXPECT_TRUE(filter.IsModulated());
    EXPECT_TRUE(filter.LowPass().IsModulated());
    EXPECT_FALSE(filter.HighPass().IsModulated());
}

} // namespace simple_lphp_tests
