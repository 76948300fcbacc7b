// The common block render of the legacy filters, the cutoff curve with its
// inverse, the cutoff text and the vector switch.

#include "FilterTestSupport.h"

#include "engine/filters/ProductVariant.h"
#include "engine/filters/FilterVectorSwitches.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace filter_test;

// Runs the tests derived from it under the product variant given as the parameter. The variant is
// set through free functions, outside the filter, so SetUp notes the previous one and TearDown
// puts it back for whatever test runs next. The filter starts wired in place with two channels and
// 100 frames.
class LegacyFilterRender : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        savedVariant_ = GetProductVariant();
        SetProductVariant(GetParam());
        filter_.SetValue(44100.0f);
        buffers_.WireInPlace(filter_, 2, 100);
    }
    void TearDown() override { SetProductVariant(savedVariant_); }

    // Copies just the entries recorded since the last ClearRecord; older spans stay in the array
    // behind spanCount.
    std::vector<Span> Spans() const { return {filter_.spans, filter_.spans + filter_.spanCount}; }

    int32_t savedVariant_ = 0;
    SpanRecordingFilter filter_;
    BlockBuffers buffers_;
    std::unique_ptr<BRenderThreadArea> context_ = MakeRenderContext();
};

TEST_P(LegacyFilterRender, IdleFilterRendersOneSpanWithoutCoefficientUpdate)
{
    filter_.cutoffTarget = 0.4f;
    filter_.Reset();
    filter_.ProcessBlock(*context_, true); // consumes the reset
    for (int32_t frames : {100, 1, 1024, 37})
    {
        filter_.ClearRecord();
        // Lengths that are no multiple of 32, and 1024 as well, must come out as one span: with
        // nothing moving, no control tick cuts the block.
        filter_.SetBlockSize(frames);
        filter_.ProcessBlock(*context_, true);
        EXPECT_EQ(Spans(), (std::vector<Span>{{0, frames}})) << frames;
        EXPECT_EQ(filter_.coefficientUpdates, 0) << frames;
        EXPECT_EQ(filter_.ringing, 0);
    }
}

TEST_P(LegacyFilterRender, MovingFilterCutsSpansAtControlTicksAcrossBlocks)
{
    // Full resonance limits each step, so the cutoff is still moving after the block.
    filter_.cutoffTarget = 0.0f;
    filter_.resonanceTarget = 1.0f;
    filter_.Reset();
    // With the flag still standing the block would begin its ticks at sample 0, as the reset test
    // below shows, and the countdown of 10 would be lost.
    filter_.resetFlag = 0;
    filter_.cutoffTarget = 1.0f;
    filter_.controlCountdown = 10;

    filter_.ProcessBlock(*context_, true);
    // The first tick falls after the 10 frames left on the countdown, the next ones 32 apart at 42
    // and 74. The last span gets 100 - 74 = 26 frames, so 32 - 26 = 6 remain for the next block,
    // whose first span is therefore {0, 6}.
    EXPECT_EQ(Spans(), (std::vector<Span>{{0, 10}, {10, 32}, {42, 32}, {74, 26}}));
    EXPECT_EQ(filter_.coefficientUpdates, 4);
    EXPECT_EQ(filter_.controlCountdown, 6);
    EXPECT_EQ(filter_.ringing, 1);

    filter_.ClearRecord();
    filter_.ProcessBlock(*context_, true);
    ASSERT_GE(filter_.spanCount, 1);
    EXPECT_EQ(filter_.spans[0], (Span{0, 6}));
}

TEST_P(LegacyFilterRender, AfterResetCutoffArrayValueKDrivesSamples32kOn)
{
    constexpr int32_t kFrames = 256;
    float cutoffs[kFrames / 32];
    // Eight values from 0.3 to 0.37. Steps of 0.01 stay below the step limits of both variants, so
    // smoothing doesn't blur which value a sample saw.
    for (int32_t k = 0; k < kFrames / 32; ++k)
        cutoffs[k] = 0.3f + 0.01f * static_cast<float>(k);
    filter_.SetCutoffModulation(cutoffs);
    filter_.SetCutoffModulationHold(0);
    // A deliberately awkward countdown: if the reset did not override it, the first change would
    // come at sample 17 instead of 32.
    filter_.controlCountdown = 17;
    filter_.Reset();
    filter_.SetBlockSize(kFrames);

    filter_.ProcessBlock(*context_, true);
    // The filter writes its cutoff into the output, so samples 0 to 31 must read cutoffs[0],
    // samples 32 to 63 cutoffs[1], and so on. As 256 is a whole number of ticks, nothing is left
    // on the countdown.
    for (int32_t i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(buffers_.samples[0][i], cutoffs[i / 32]) << "sample " << i;
    EXPECT_EQ(filter_.controlCountdown, 0);
}

TEST_P(LegacyFilterRender, SoundsWhileInputIsPresentOrAUsedChannelStillRings)
{
    EXPECT_FALSE(filter_.IsSounding());
    filter_.SetInputActive(true);
    EXPECT_TRUE(filter_.IsSounding());
    filter_.SetInputActive(false);
    // The threshold applies to the magnitude and lies between 2^-20 (about 9.54e-7), which already
    // counts as silent, and 1e-6, which still rings. Channel 2 is beyond the two wired channels,
    // so even 1.0 there must not keep the filter sounding.
    const struct {
        int32_t channel;
        float value;
        bool sounding;
    } cases[] = {{1, 1.0e-6f, true}, {1, -1.0e-6f, true}, {1, 0x1p-20f, false}, {0, 9.0e-7f, false}, {2, 1.0f, false}};
    for (const auto& c : cases)
    {
        filter_.state[c.channel] = c.value;
        EXPECT_EQ(filter_.IsSounding(), c.sounding) << c.channel << " " << c.value;
        // Cleared so that the next case is judged on its own channel alone.
        filter_.state[c.channel] = 0.0f;
    }
}

INSTANTIATE_TEST_SUITE_P(BothProductVariants, LegacyFilterRender, ::testing::Values(0, 1));

TEST(LegacyFilterSmoothing, SamplerStepsAtMostByResonanceLimitAndGlidesCopiedCutoffIn)
{
    SetProductVariant(0);
    auto context = MakeRenderContext();
    BlockBuffers buffers;
    // Resonance 0 limits a step to 0.25, full resonance to 1/35.
    for (const float resonance : {0.0f, 1.0f})
    {
        SpanRecordingFilter filter;
        filter.SetValue(44100.0f);
        buffers.WireInPlace(filter, 1, 128);
        filter.resonanceTarget = resonance;
        filter.Reset();
        filter.ProcessBlock(*context, true);
        filter.cutoffTarget = 1.0f;
        filter.controlCountdown = 32;
        filter.ClearRecord();
        filter.ProcessBlock(*context, true);
        // At resonance 0 the four updates read 0.25, 0.5, 0.75 and 1.0, arriving exactly at the
        // target; at full resonance they reach only 4/35, about 0.114.
        const float step = resonance == 0.0f ? 0.25f : 1.0f / 35.0f;
        ASSERT_EQ(filter.coefficientUpdates, 4);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(filter.coefficients[k], std::min(1.0f, step * static_cast<float>(k + 1)), 1e-6f) << resonance;
    }

    // A copy whose target moved starts at the cutoff copied before and glides.
    SpanRecordingFilter filter;
    filter.SetValue(44100.0f);
    buffers.WireInPlace(filter, 1, 32);
    filter.cutoffTarget = filter.glideTarget = 1.0f;
    filter.Reset();
    filter.ProcessBlock(*context, true);
    SpanRecordingFilter source;
    source.cutoffTarget = 0.6f;
    // The source's target of 0.6 arrives as the glide target, while the filter's own current
    // cutoff stays near 1.0 through the next block. A direct jump to 0.6 would fail the check on
    // cutoffCurrent.
    filter.CopyState(source);
    EXPECT_EQ(filter.glideTarget, 0.6f);
    filter.ProcessBlock(*context, true);
    EXPECT_GT(filter.cutoffCurrent, 0.99f);
    EXPECT_EQ(filter.ringing, 1);
}

TEST(LegacyFilterSmoothing, SnappedParametersStartTheNextBlockAtTheirTargetsWithoutAGlide)
{
    SetProductVariant(0);
    auto context = MakeRenderContext();
    BlockBuffers buffers;
    SpanRecordingFilter filter;
    filter.SetValue(44100.0f);
    buffers.WireInPlace(filter, 1, 128);
    filter.Reset();
    filter.ProcessBlock(*context, true);
    filter.cutoffTarget = 1.0f;
    filter.resonanceTarget = 0.5f;
    filter.SnapParameters();
    EXPECT_EQ(filter.cutoffCurrent, 1.0f);
    EXPECT_EQ(filter.resonanceCurrent, 0.5f);
    filter.controlCountdown = 32;
    // Comes after the snap, so the zero updates expected below speak for the block alone.
    filter.ClearRecord();
    filter.ProcessBlock(*context, true);
    // Nothing left to glide (unsnapped, the cutoff would step up by 0.25).
    EXPECT_EQ(filter.ringing, 0);
    EXPECT_EQ(filter.coefficientUpdates, 0);
    EXPECT_EQ(filter.cutoffCurrent, 1.0f);
}

TEST(LegacyFilterSmoothing, ModulatedCutoffTakesTheTickValueWithinTheVariantsLimit)
{
    // Every case starts from a settled cutoff of 0.5. For the sampler, 0.8 asks for a step of 0.3
    // and is held to 0.5 + 0.25 = 0.75. For the drum sampler, 0.7 is 0.2 away, so the tick gives
    // 0.503 and the second 1.5 % gives 0.505955, whereas 0.55 is only 0.05 away and is taken
    // whole.
    const struct {
        int32_t variant;
        float value;
        float afterTick;
    } cases[] = {
        // The sampler limits a step to 0.25 at resonance 0; exactly the limit is taken whole.
        {0, 0.75f, 0.75f},
        {0, 0.8f, 0.75f},
        {0, 0.3f, 0.3f},
        // The drum sampler takes a jump above 0.1 by 1.5 % at the tick and 1.5 % after it.
        {1, 0.7f, 0.5f + 0.015f * 0.2f + 0.015f * (0.7f - (0.5f + 0.015f * 0.2f))},
        {1, 0.55f, 0.55f},
    };
    const int32_t savedVariant = GetProductVariant();
    auto context = MakeRenderContext();
    BlockBuffers buffers;
    for (const auto& c : cases)
    {
        SetProductVariant(c.variant);
        SpanRecordingFilter filter;
        filter.SetValue(44100.0f);
        buffers.WireInPlace(filter, 1, 32);
        filter.cutoffTarget = 0.5f;
        filter.Reset();
        filter.ProcessBlock(*context, true);
        // Both entries are equal, so the outcome does not depend on which of them a tick reads.
        const float values[2] = {c.value, c.value};
        filter.SetCutoffModulation(values);
        filter.controlCountdown = 0;
        filter.ClearRecord();
        filter.ProcessBlock(*context, true);
        // ClearRecord resets the counts but not the stored coefficients, so without an update here
        // coefficients[0] would be a leftover from the settling block.
        ASSERT_GE(filter.coefficientUpdates, 1);
        EXPECT_NEAR(filter.coefficients[0], c.afterTick, 1e-6f) << c.variant << " " << c.value;
    }
    SetProductVariant(savedVariant);
}

struct CurvePoint {
    float sampleRate;
    float cutoff;
    // Frequency of the curve before the filter's own factor; the test multiplies it by kFactor,
    // and the tolerance applies to that product.
    float hz;
    float tolerance;
};

TEST(LegacyCutoffCurve, GivesTheSameFrequenciesAtEveryRate)
{
    const CurvePoint points[] = {
        {44100.0f, 0.0f, 44.01f, 0.01f},  {44100.0f, 0.5f, 1208.0f, 1.0f},  {44100.0f, 1.0f, 22050.0f, 0.5f},
        {48000.0f, 0.0f, 44.01f, 0.01f},  {48000.0f, 0.5f, 1208.0f, 1.0f},  {48000.0f, 1.0f, 22050.0f, 0.5f},
        {96000.0f, 0.0f, 44.01f, 0.01f},  {96000.0f, 0.5f, 1208.0f, 1.0f},  {96000.0f, 1.0f, 22050.0f, 0.5f},
        // Below 44.1 kHz the top is cut at half the rate.
        {22050.0f, 1.0f, 11025.0f, 0.5f},
    };
    for (const CurvePoint& point : points)
    {
        SpanRecordingFilter filter;
        filter.SetValue(point.sampleRate);
        // Called directly, so neither smoothing nor a render stands between the cutoff and the
        // angle that GetCutoffHz reads back.
        filter.UpdateCoefficients(point.cutoff, 0.0f);
        EXPECT_NEAR(filter.GetCutoffHz(), point.hz * SpanRecordingFilter::kFactor, point.tolerance)
            << point.sampleRate << " Hz, cutoff " << point.cutoff;
    }
}

TEST(LegacyCutoffCurve, CutoffFromHzInvertsTheCurveAndClampsAtBothEnds)
{
    for (float sampleRate : {44100.0f, 48000.0f, 96000.0f})
    {
        SpanRecordingFilter filter;
        filter.SetValue(sampleRate);
        const float factor = SpanRecordingFilter::kFactor;
        // The curve starts at about 44.01 Hz and ends at 22050 Hz, both times kFactor. 44 and
        // 22051 lie just outside, so they must clamp to exactly 0 and 1.
        EXPECT_EQ(filter.CutoffFromHz(44.0f * factor), 0.0f) << sampleRate;
        EXPECT_EQ(filter.CutoffFromHz(1.0f), 0.0f) << sampleRate;
        EXPECT_EQ(filter.CutoffFromHz(22051.0f * factor), 1.0f) << sampleRate;
        EXPECT_EQ(filter.CutoffFromHz(40000.0f), 1.0f) << sampleRate;
        for (float cutoff : {0.1f, 0.37f, 0.5f, 0.83f})
        {
            filter.UpdateCoefficients(cutoff, 0.0f);
            EXPECT_NEAR(filter.CutoffFromHz(filter.GetCutoffHz()), cutoff, 0.0002f) << sampleRate << " " << cutoff;
        }
    }
}

// Switches the C library to German for one test, building the locale into a
// temporary folder when the system does not have it.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because later setlocale calls may overwrite the buffer the returned
        // pointer refers to.
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (Switch())
            return;
        // The process id keeps test processes running side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("tessaro-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
        {
            ::setenv("LOCPATH", folder_.c_str(), 1);
            if (Switch())
                return;
        }
        // Skipping in SetUp leaves out the test body but still runs TearDown, which removes the
        // folder.
        GTEST_SKIP() << "the de_DE locale is not available and could not be built";
    }

    void TearDown() override
    {
        std::setlocale(LC_ALL, saved_.c_str());
        if (!folder_.empty())
        {
            ::unsetenv("LOCPATH");
            // Takes the error instead of an exception, so a folder that can't be deleted does not
            // fail the test.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

private:
    static bool Switch()
    {
        // Spellings of the locale name differ between systems. The decimal point is checked too,
        // since a locale without the comma would let the test pass without proving anything.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',')
                return true;
        return false;
    }

    std::string saved_;
    std::filesystem::path folder_;
};

TEST_F(GermanLocale, CutoffFromTextReadsPointAndKiloWhateverTheLocale)
{
    SpanRecordingFilter filter;
    filter.SetValue(44100.0f);
    // Comma and point both serve as decimal sign, and the k may be upper case or follow a space.
    // Text without a number reads as 0 Hz and so gives the lowest cutoff.
    const struct {
        const char* text;
        float hz;
    } cases[] = {{"2.5k", 2500.0f}, {"2k", 2000.0f}, {"2,5 K", 2500.0f}, {"880", 880.0f},
                 {"k", 0.0f},       {"", 0.0f},      {"Hz", 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(filter.CutoffFromText(c.text), filter.CutoffFromHz(c.hz)) << c.text;
    // Parsing by the German locale would stop at the point and lose both the fraction and the k.
    EXPECT_GT(filter.CutoffFromText("2.5k"), filter.CutoffFromText("2k"));
}

TEST(FilterVectorSwitch, FollowsTheProcessorsSseBit)
{
    UpdateVectorSwitches();
#if defined(__x86_64__)
    // SSE belongs to the base instruction set of x86-64, so the switch must be on there whatever
    // the processor.
    EXPECT_TRUE(IsVectorSwitchOn());
#else
    EXPECT_FALSE(IsVectorSwitchOn());
#endif
}

} // namespace
