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
        {"transient input below half", transientToDisplay(2, 0.0f), -24.0f, 0.0f},
        {"transient input above half", transientToDisplay(2, 1.0f), 6.0f, 0.0f},
        {"transient input back from -24", transientFromDisplay(2, -24.0f), 0.0f, 0.0f},
        {"transient unknown", transientFromDisplay(3, 1.0f), -1.0f, 0.0f},
        {"fbcomp release top", feedbackCompToDisplay(3, 1.0f), 1200.0001f, 1e-4f},
        {"fbcomp release bottom", feedbackCompToDisplay(3, 0.0f), 50.0f, 1e-4f},
        {"fbcomp unknown", feedbackCompToDisplay(6, 0.5f), -1.0f, 0.0f},
        {"delay low cut middle", delayToDisplay(2, 0.5f), 100.0f, 1e-3f},
        {"delay low cut top", delayToDisplay(2, 1.0f), 1000.0f, 0.05f},
        {"delay rate bottom", delayToDisplay(91, 0.0f), 0.1f, 1e-6f},
        {"delay rate of 1 Hz", delayFromDisplay(91, 1.0f), 0.5f, 0.0f},
        {"delay low cut of 0", delayFromDisplay(2, 0.0f), 0.0f, 0.0f},
        {"delay rate of -5", delayFromDisplay(91, -5.0f), 0.0f, 0.0f},
        {"delay other percent", delayToDisplay(7, 0.3f), 30.0f, 1e-5f},
        {"plate low shelf", plateToDisplay(9, 1.0f), -28.75f, 1e-5f},
        {"plate unknown", plateFromDisplay(2, 1.0f), -1.0f, 0.0f},
        {"quorin time bottom", quorinToDisplay(0, 0.0f), 500.0f, 0.0f},
        {"quorin time top", quorinToDisplay(0, 1.0f), 20224.0f, 5.0f},
        {"quorin time of 0", quorinFromDisplay(0, 0.0f), 0.0f, 0.0f},
        {"quorin high cut", quorinToDisplay(6, 0.0f), 21000.0f, 0.0f},
        {"equaliser HF freq middle", equaliserToDisplay(1, 0.5f), 5744.56f, 0.05f},
        {"equaliser HF freq bottom", equaliserFromDisplay(1, 1500.0f), 0.0f, 0.0f},
        {"equaliser HF freq clamped", equaliserFromDisplay(1, 30000.0f), 1.0f, 0.0f},
        {"equaliser LMF freq top", equaliserToDisplay(7, 1.0f), 2500.0f, 1e-3f},
        {"equaliser LF freq bottom", equaliserToDisplay(10, 0.0f), 40.02f, 1e-4f},
        {"equaliser LF gain", equaliserToDisplay(9, 0.25f), -10.0f, 1e-5f},
        {"equaliser freq of 0", equaliserFromDisplay(10, 0.0f), 0.0f, 0.0f},
        {"equaliser freq negative", equaliserFromDisplay(10, -5.0f), 0.0f, 0.0f},
        {"equaliser gain NaN", equaliserFromDisplay(0, std::nanf("")), 0.0f, 0.0f},
        {"equaliser unknown", equaliserToDisplay(11, 0.5f), -1.0f, 0.0f},
        {"bus comp threshold middle", busCompToDisplay(0, 0.5f), 0.0f, 0.0f},
        {"bus comp makeup", busCompToDisplay(1, 0.2f), 0.0f, 1e-6f},
        {"bus comp unknown", busCompFromDisplay(2, 0.5f), -1.0f, 0.0f},
        {"sixth step", snapToSixth(0.49f), 0.33333334f, 0.0f},
        {"sixth step at its threshold", snapToSixth(0.5f), 0.5f, 0.0f},
        {"sixth step negative", snapToSixth(-0.3f), 0.0f, 0.0f},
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
        {"transient", {transientToDisplay, transientFromDisplay}, {0, 1, 2}},
        {"fbcomp", {feedbackCompToDisplay, feedbackCompFromDisplay}, {0, 1, 2, 3, 4, 5}},
        {"delay", {delayToDisplay, delayFromDisplay}, {2, 3, 5, 91, 110, 111, 0}},
        {"plate", {plateToDisplay, plateFromDisplay}, {0, 1, 9, 10}},
        {"quorin", {quorinToDisplay, quorinFromDisplay}, {0, 5, 6, 7, 1}},
        {"equaliser", {equaliserToDisplay, equaliserFromDisplay}, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"bus comp", {busCompToDisplay, busCompFromDisplay}, {0, 1}},
    };
    for (const Family& f : families)
        for (int32_t index : f.indices)
            for (float n : {0.0f, 0.3f, 0.5f, 1.0f})
                EXPECT_NEAR(f.pair.second(index, f.pair.first(index, n)), n, 2e-4f) << f.name << " " << index;
}

std::string Text(void (*format)(float, char*, std::size_t), float value)
{
    char buffer[32];
    format(value, buffer, sizeof buffer);
    return buffer;
}

TEST(EffectValueConversions, StepLabelsAndTexts)
{
    EXPECT_STREQ(busRatioToText(0.5f), "4");
    EXPECT_STREQ(busReleaseToText(0.1f), "12.5");
    EXPECT_STREQ(busAttackToText(0.8333333f), "30");
    EXPECT_STREQ(busRatioToText(1.0f), "10");
    EXPECT_FLOAT_EQ(busAttackFromText("30"), 0.8333333f);
    EXPECT_FLOAT_EQ(busReleaseFromText("Auto"), 0.8333333f);
    EXPECT_EQ(busRatioFromText("2.0"), -1.0f);
    EXPECT_EQ(busAttackFromText(" 30"), -1.0f);
    EXPECT_EQ(busRatioFromText(nullptr), -1.0f);

    EXPECT_EQ(Text(FormatFlangerPitchText, 61.0f / 96.0f), "C#3");
    EXPECT_EQ(Text(FormatFlangerPitchText, 1.0f), "C6");
    EXPECT_EQ(Text(FormatFlangerPitchText, -4.0f), "C-2");
    EXPECT_EQ(Text(FormatFilterGainText, 0.25f), "3.0");
    EXPECT_EQ(Text(FormatModPhaseText, 0.5f), " 45.0");

    // A tiny buffer is never overrun.
    char tiny[3] = {'x', 'x', 'x'};
    FormatFlangerPitchText(61.0f / 96.0f, tiny, 2);
    EXPECT_STREQ(tiny, "C");

    float value = 0.0f;
    ASSERT_TRUE(ParseFilterBandwidthText("1 oct", value));
    EXPECT_NEAR(value, 11.0f / 63.0f, 1e-6f);
    ASSERT_TRUE(ParseModPhaseText("90", value));
    EXPECT_NEAR(value, 1.0f, 1e-6f);
    EXPECT_FALSE(ParseFilterGainText("gain", value));
}
} // namespace
