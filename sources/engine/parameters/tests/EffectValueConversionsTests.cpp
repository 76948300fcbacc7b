#include "engine/parameters/EffectValueConversions.h"
#include "engine/parameters/FilterValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
TEST(EffectValueConversions, PhysicalValuesAtTheEnds)
{
    struct Case
    {
        const char* what;
        float actual;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {"tape gain top", TapePlainFromNormalized(0, 1.0f), 48.0f, 0.0f},
        {"tape roll-off bottom", TapePlainFromNormalized(2, 0.0f), 12000.0f, 0.0f},
        {"tape unknown", TapePlainFromNormalized(3, 0.5f), -1.0f, 0.0f},
        {"transient input below half", TransientPlainFromNormalized(2, 0.0f), -24.0f, 0.0f},
        {"transient input above half", TransientPlainFromNormalized(2, 1.0f), 6.0f, 0.0f},
        {"fbcomp release bottom", FbCompPlainFromNormalized(3, 0.0f), 50.0f, 1e-4f},
        {"echora low cut top", EchoraPlainFromNormalized(2, 1.0f), 1000.0f, 0.05f},
        {"echora rate bottom", EchoraPlainFromNormalized(91, 0.0f), 0.1f, 1e-6f},
        {"echora other percent", EchoraPlainFromNormalized(7, 0.3f), 30.0f, 1e-5f},
        {"plate low shelf", PlatePlainFromNormalized(9, 1.0f), -28.75f, 1e-5f},
        {"quorin time top", QuorinPlainFromNormalized(0, 1.0f), 20221.0f, 5.0f},
        {"quorin high cut", QuorinPlainFromNormalized(6, 0.0f), 21000.0f, 0.0f},
        {"geq HF freq middle", RangePlainFromNormalized(ParameterRangeSet::GraphicEq, 1, 0.5f), 5744.56f, 0.05f},
        {"geq LF gain", RangePlainFromNormalized(ParameterRangeSet::GraphicEq, 9, 0.25f), -10.0f, 1e-5f},
        {"geq freq position", RangeNormalizedFromPlain(ParameterRangeSet::GraphicEq, 10, 40.0f), 0.0f, 0.0f},
        {"geq freq of 0", RangeNormalizedFromPlain(ParameterRangeSet::GraphicEq, 10, 0.0f), 0.0f, 0.0f},
        {"geq freq negative", RangeNormalizedFromPlain(ParameterRangeSet::GraphicEq, 10, -5.0f), 0.0f, 0.0f},
        {"geq unknown", RangePlainFromNormalized(ParameterRangeSet::GraphicEq, 16, 0.5f), -1.0f, 0.0f},
        {"bus comp makeup", RangePlainFromNormalized(ParameterRangeSet::BusComp, 1, 0.2f), 0.0f, 1e-6f},
        {"bus comp step", BusCompStepQuantize(0.49f), 0.33333334f, 0.0f},
        {"bus comp step negative", BusCompStepQuantize(-0.3f), 0.0f, 0.0f},
        {"filter frequency of note 69", FilterFrequencyAtPosition(5.0f * 69.0f + 1381.8816f), 440.0f, 0.05f},
        {"filter frequency top", FilterFrequencyAtPosition(1e9f), 1048576.0f, 0.0f},
        {"filter frequency below", FilterFrequencyAtPosition(-3.0f), 0.0f, 0.0f},
        {"low-pass cutoff top", FilterPlainFromNormalizedAlt(1, 1.0f), 26316.0f, 30.0f},
        {"cutoff inverse", FilterNormalizedFromPlain(0, FilterPlainFromNormalized(0, 0.4f)), 0.4f, 1e-3f},
        {"flanger rate bottom", FlangerRateFromNormalized(0.0f), 0.0056f, 2e-4f},
        {"flanger rate top", FlangerRateFromNormalized(1.0f), 16.35f, 0.02f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, c.tolerance) << c.what;
}

// Each conversion pair is an inverse over the knob range.
TEST(EffectValueConversions, PairsAreInverses)
{
    using Pair = std::pair<float (*)(int32_t, float), float (*)(int32_t, float)>;
    struct Family
    {
        const char* name;
        Pair pair;
        std::initializer_list<int32_t> indices;
    };
    const Family families[] = {
        {"tape", {TapePlainFromNormalized, TapeNormalizedFromPlain}, {0, 1, 2}},
        {"transient", {TransientPlainFromNormalized, TransientNormalizedFromPlain}, {0, 1, 2}},
        {"fbcomp", {FbCompPlainFromNormalized, FbCompNormalizedFromPlain}, {0, 1, 2, 3, 4, 5}},
        {"echora", {EchoraPlainFromNormalized, EchoraNormalizedFromPlain}, {2, 3, 5, 91, 110, 111, 0}},
        {"plate", {PlatePlainFromNormalized, PlateNormalizedFromPlain}, {0, 1, 9, 10}},
        {"quorin", {QuorinPlainFromNormalized, QuorinNormalizedFromPlain}, {0, 5, 6, 7, 1}},
    };
    for (const Family& f : families)
        for (int32_t index : f.indices)
            for (float n : {0.0f, 0.3f, 0.5f, 1.0f})
                EXPECT_NEAR(f.pair.second(index, f.pair.first(index, n)), n, 2e-4f) << f.name << " " << index;
    for (int32_t index : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 12})
        for (float n : {0.0f, 0.3f, 1.0f})
            EXPECT_NEAR(RangeNormalizedFromPlain(ParameterRangeSet::GraphicEq,
                                                 index, RangePlainFromNormalized(ParameterRangeSet::GraphicEq, index, n)),
                        n, 1e-5f);
}

std::string Text(void (*format)(float, char*, std::size_t), float value)
{
    char buffer[32];
    format(value, buffer, sizeof buffer);
    return buffer;
}

TEST(EffectValueConversions, StepLabelsAndTexts)
{
    char buffer[16];
    FormatBusCompStepText(BusCompStep::Ratio, 0.5f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "4");
    FormatBusCompStepText(BusCompStep::Release, 0.1f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "12.5");
    EXPECT_FLOAT_EQ(ParseBusCompStepText(BusCompStep::Attack, "30"), 0.8333333f);
    EXPECT_EQ(ParseBusCompStepText(BusCompStep::Attack, " 30"), -1.0f);
    EXPECT_EQ(ParseBusCompStepText(BusCompStep::Ratio, nullptr), -1.0f);

    EXPECT_EQ(Text(FormatFlangerPitchText, 61.0f / 96.0f), "C#3");
    EXPECT_EQ(Text(FormatFlangerPitchText, 1.0f), "C6");
    EXPECT_EQ(Text(FormatFlangerPitchText, -4.0f), "C-2");
    EXPECT_EQ(Text(FormatFilterGainText, 0.25f), "3.0");
    EXPECT_EQ(Text(FormatModPhaseText, 0.5f), " 45.0");

    // A tiny buffer is never overrun.
    char tiny[3] = {'x', 'x', 'x'};
    FormatFlangerPitchText(61.0f / 96.0f, tiny, 2);
    EXPECT_STREQ(tiny, "C");
    FormatBusCompStepText(BusCompStep::Release, 1.0f, tiny, 0);
    EXPECT_EQ(tiny[0], 'C');

    float value = 0.0f;
    ASSERT_TRUE(ParseFilterBandwidthText("1 oct", value));
    EXPECT_NEAR(value, 11.0f / 63.0f, 1e-6f);
    ASSERT_TRUE(ParseModPhaseText("90", value));
    EXPECT_NEAR(value, 1.0f, 1e-6f);
    EXPECT_FALSE(ParseFilterGainText("gain", value));
}
} // namespace
