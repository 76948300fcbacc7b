// The Daft and ladder filters beyond their response: ramps and the
// oversampling switch in frames, copying from another mode, latency as an
// impulse hears it, self-oscillation, limits, non-finite input, silence,
// rate changes, channel and index bounds, and the display values.

#include "OversampledFilterTestSupport.h"

#include "engine/filters/BFilterDaft.h"
#include "engine/filters/BFilterLadder.h"

#include "dsp/Exp2Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace oversampled_filter_behaviour_tests {

using namespace oversampled_test;
using OV::DSP::Exp2Table;
using OV::TESSAROFX::FilterDaft;
using OV::TESSAROFX::FilterLadder;
using OV::TESSAROFX::FilterLadderCore;
using OV::TESSAROFX::FilterLadderExtRange;

// An impulse through interpolation and decimation by 2 keeps this much at its centre.
double ResamplerPairCentre()
{
    // Each term pairs a kernel tap with itself, which is how the two 31-tap kernels overlap at the
    // centre of their convolution. The step of one half is one sample at the doubled rate, so the
    // argument runs from -7.5 to 7.5 and is zero at j = 16.
    double sum = 0.0;
    for (int j = 1; j < 32; ++j)
        sum += 0.5 * Prototype((j - 16) / 2.0) * Prototype((j - 16) / 2.0);
    return sum;
}

// A given seed repeats its signal from run to run, so a failure can be reproduced. The values a
// distribution draws may differ between standard libraries, so the tests here check bounds and
// equality between channels, not stored samples.
std::vector<float> Noise(size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> signal(length);
    for (float& sample : signal)
        sample = uniform(random);
    return signal;
}

// The phase is computed from n in double precision instead of being summed up, so long signals do
// not drift in frequency.
std::vector<float> Sine(size_t length, double hz, double rate, float amplitude)
{
    std::vector<float> signal(length);
    for (size_t n = 0; n < length; ++n)
        signal[n] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(n) / rate));
    return signal;
}

// The sum skips the first samples so that a settling transient does not count. The start index
// must lie below the signal's length, since the count is the divisor and is unsigned.
double Rms(const std::vector<float>& signal, size_t from)
{
    double sum = 0.0;
    for (size_t n = from; n < signal.size(); ++n)
        sum += static_cast<double>(signal[n]) * signal[n];
    return std::sqrt(sum / static_cast<double>(signal.size() - from));
}

// Every filter kind of these cores, as the engine creates it.
struct Kind {
    // The name only labels failure traces; the subtype is what selects the filter in Make.
    const char* name;
    int32_t subtype;
    // Make ignores this flag for subtypes 62 and 63, where parameter 3 would change the mode
    // instead.
    bool oversampled;
};

// Gives 27 entries: three fixed ones, then ladder subtypes 22 to 33 with oversampling off and on.
std::vector<Kind> AllKinds()
{
    std::vector<Kind> kinds = {{"Daft LP", 62, false}, {"Daft HP", 63, false}, {"Simple LP", 82, false}};
    for (int32_t subtype = 22; subtype <= 33; ++subtype)
        for (bool oversampled : {false, true})
            kinds.push_back({"Ladder", subtype, oversampled});
    return kinds;
}

// The subtype picks the class first and is then handed to the filter itself, because one class
// serves several modes. Subtypes other than 62, 63 and 82 become a ladder. Input is activated
// last, once rate, cutoff and mode are in place. Drive is left at its default, so a test that
// needs it must set parameter 0.
std::unique_ptr<BFilterBase_IDSPCore> Make(const Kind& kind, float rate, float cutoff, float resonance)
{
    std::unique_ptr<BFilterBase_IDSPCore> filter;
    if (kind.subtype == 62 || kind.subtype == 63)
        filter = std::make_unique<BFilterDaft>();
    else if (kind.subtype == 82)
        filter = std::make_unique<BFilterSimpleLP>();
    else
        filter = std::make_unique<BFilterLadder>();
    filter->SetFilterType(kind.subtype);
    filter->SetValue(rate);
    filter->SetCutoffAndResonance(cutoff, resonance);
    // Daft parameter 3 is its mode, set by the subtype.
    if (kind.subtype != 62 && kind.subtype != 63)
        filter->SetCoreParameter(3, kind.oversampled ? 1.0f : 0.0f);
    filter->SetInputActive(true);
    return filter;
}

bool AllFinite(const std::vector<float>& signal, size_t from = 0)
{
    for (size_t n = from; n < signal.size(); ++n)
        if (!std::isfinite(signal[n]))
            return false;
    return true;
}

// A NaN never wins the comparison inside std::max and so goes unnoticed here. Where NaN is a
// possible outcome, AllFinite has to be asserted before this result means anything.
float Peak(const std::vector<float>& signal, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t n = from; n < signal.size(); ++n)
        peak = std::max(peak, std::fabs(signal[n]));
    return peak;
}

// The strict comparison keeps the earliest of equal peaks. An empty signal gives 0, the same as a
// peak on the first sample.
size_t PeakIndex(const std::vector<float>& signal)
{
    size_t index = 0;
    for (size_t n = 0; n < signal.size(); ++n)
        if (std::fabs(signal[n]) > std::fabs(signal[index]))
            index = n;
    return index;
}

TEST(OversampledFilterLimits, EveryKindStaysFiniteAndBoundedAtTheEndsOfItsRanges)
{
    for (const Kind& kind : AllKinds())
        for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
            for (float cutoff : {0.0f, 1.0f})
                for (float resonance : {0.0f, 1.0f})
                {
                    SCOPED_TRACE(testing::Message() << kind.name << " " << kind.subtype << " os " << kind.oversampled
                                                    << " at " << rate << ", " << cutoff << "/" << resonance);
                    auto filter = Make(kind, rate, cutoff, resonance);
                    // Full drive is 12 dB, a factor of about 3.98, so noise of amplitude 2 meets
                    // the filter at nearly 8 and pushes it out of its linear range.
                    filter->SetCoreParameter(0, 1.0f);
                    const std::vector<float> output = Render(*filter, Noise(2000, 2.0f, 7), 2, 1);
                    ASSERT_TRUE(AllFinite(output));
                    EXPECT_LT(Peak(output), 64.0f);
                }
}

// Six blocks of the same noise run through each filter, and one bad sample goes into channel 1 in
// the third. The output of that block may be anything; from the fourth block on both channels have
// to be finite, which fails if the bad value survives in a filter state.
TEST(OversampledFilterLimits, ANonFiniteBlockLeavesNothingBehindFromTheNextBlockOn)
{
    auto context = core_test::MakeRenderContext();
    for (const Kind& kind : AllKinds())
        for (float bad : {std::nanf(""), INFINITY, -INFINITY})
        {
            SCOPED_TRACE(testing::Message() << kind.name << " " << kind.subtype << " os " << kind.oversampled << " "
                                            << bad);
            auto filter = Make(kind, 48000.0f, 0.6f, 0.8f);
            auto buffers = std::make_unique<core_test::BlockBuffers>();
            const std::vector<float> noise = Noise(100, 0.5f, 3);
            for (int block = 0; block < 6; ++block)
            {
                // Processing is in place, so the buffers hold the last output here and must be
                // filled again before each block.
                for (int32_t ch = 0; ch < 2; ++ch)
                    std::copy(noise.begin(), noise.end(), buffers->samples[ch]);
                if (block == 2)
                    buffers->samples[1][37] = bad;
                buffers->WireInPlace(*filter, 2, 100);
                filter->ProcessBlock(*context, true);
                // Blocks 0 to 2 go unchecked: the first two only build up state, and block 2
                // carries the bad sample.
                if (block <= 2)
                    continue;
                for (int32_t ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 100; ++i)
                        ASSERT_TRUE(std::isfinite(buffers->samples[ch][i])) << block << " " << ch << " " << i;
            }
            // Channel 0 never saw it and still sounds.
            EXPECT_GT(std::fabs(buffers->samples[0][99]) + std::fabs(buffers->samples[0][50]), 0.0f);
        }
}

TEST(OversampledFilterLimits, SilenceEndsInExactZerosAndStoppedInputEndsTheSound)
{
    for (const Kind& kind : {Kind{"Daft LP", 62, false}, Kind{"Ladder LP4", 25, true}, Kind{"Simple LP", 82, false}})
    {
        SCOPED_TRACE(kind.name);
        auto filter = Make(kind, 44100.0f, 0.3f, 0.0f);
        std::vector<float> input = Noise(44100, 0.8f, 11);
        // The noise stops after 2000 frames. The check from frame 40000 on leaves 38000 silent
        // frames, about 0.86 s, for the states to run out.
        std::fill(input.begin() + 2000, input.end(), 0.0f);
        const std::vector<float> output = Render(*filter, input);
        // The states flush to zero instead of decaying through denormals.
        EXPECT_EQ(Peak(output, 40000), 0.0f);
        // Zero output alone does not end the sound: while the input counts as active the filter
        // reports that it is sounding. Withdrawing the input ends it at once here, because the
        // states are already empty.
        EXPECT_TRUE(filter->IsSounding());
        filter->SetInputActive(false);
        EXPECT_FALSE(filter->IsSounding());
    }
}

TEST(OversampledFilterLimits, ZeroFramesSeventeenChannelsLongBlocksAndForeignIndexesStayInside)
{
    FilterLadder core;
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.reset();
    core.setParameter(1, 0.5f);
    core.setParameter(3, 1.0f);
    core.resume();
    core.updateParameters();
    // 17 channels are 16: the 17th row is neither read nor written.
    EXPECT_TRUE(core.setNumInputs(17));
    EXPECT_EQ(core.getNumInputs(), 16);
    std::vector<std::vector<float>> rows(17, std::vector<float>(100, 0.25f));
    const float* inputs[17];
    float* outputs[17];
    for (int ch = 0; ch < 17; ++ch)
    {
        inputs[ch] = rows[ch].data();
        outputs[ch] = rows[ch].data();
    }
    // Assigning the same length does not reallocate, so the row pointers taken above stay valid.
    // The odd value makes a write to this row, or a read from it, stand out.
    rows[16].assign(100, -7.0f);
    // Zero frames must leave the rows untouched; input and output share memory, so a stray write
    // would show in the first row.
    core.process(inputs, outputs, 0, nullptr, 0);
    EXPECT_EQ(rows[0], std::vector<float>(100, 0.25f));
    // More than 32 frames in one call run in steps of 32.
    core.process(inputs, outputs, 100, nullptr, 0);
    EXPECT_EQ(rows[16], std::vector<float>(100, -7.0f));
    // Row 15 is the last channel in use. A changed final sample shows that processing reached both
    // the last channel and the frames after the first step of 32.
    EXPECT_NE(rows[15][99], 0.25f);
    EXPECT_TRUE(std::isfinite(rows[15][99]));

    // Indexes past the table are ignored and displayed as -1.
    const float cutoff = core.getParameter(1);
    core.setParameter(4, 0.9f);
    core.setParameter(99, 0.9f);
    EXPECT_EQ(core.getParameter(1), cutoff);
    EXPECT_EQ(core.getParameter(4), -1.0f);
    FilterDaft daft;
    daft.setParameter(7, 1.0f);
    EXPECT_EQ(daft.getParameter(7), -1.0f);
    // Asking for too many channels succeeds and is cut to 16, as for the inputs above.
    EXPECT_EQ(daft.setNumOutputs(40), true);
    EXPECT_EQ(daft.getNumOutputs(), 16);

    // Through the adapter: 17 channels and 1024-frame blocks filter all 16.
    auto filter = Make(Kind{"Daft LP", 62, false}, 48000.0f, 0.3f, 0.2f);
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 16; ++ch)
            std::fill(std::begin(buffers->samples[ch]), std::end(buffers->samples[ch]), 0.01f);
        buffers->WireInPlace(*filter, 17, 1024);
        filter->ProcessBlock(*context, true);
    }
    // The low-pass passes DC at its output gain. Resonance 0.2 maps to 1 - 0.8 x 0.8 = 0.36, so
    // the gain is 0.6 x (1.8 - 1.2 x 0.1296) = 0.9867 and an input of 0.01 settles at 0.009867.
    // Two blocks, 2048 frames, give it time to get there.
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_NEAR(buffers->samples[ch][1023], 0.01 * 0.6 * (1.8 - 1.2 * 0.36 * 0.36), 1e-4) << ch;
    filter->SetCoreParameter(4, 0.5f);
    // The adapter answers 0 for an unknown index, where the core's own getter answers -1.
    EXPECT_EQ(filter->GetCoreParameter(4), 0.0f);
}

TEST(OversampledFilterTiming, DaftParametersRampOverThreeControlBlocksAt44100)
{
    struct Case {
        float rate;
        // The ramp is counted in steps of 32 frames: three steps at 44100 are 96 frames or 2.2 ms,
        // six at 96000 are 192 frames or 2 ms. The step count follows the rate so that the time
        // stays about the same.
        int blocks;
    };
    for (const Case c : {Case{44100.0f, 3}, Case{96000.0f, 6}})
    {
        SCOPED_TRACE(c.rate);
        auto filter = std::make_unique<BFilterDaft>();
        filter->SetValue(c.rate);
        filter->SetCutoffAndResonance(0.2f, 0.0f);
        filter->SetCoreParameter(0, 0.0f);
        filter->SetInputActive(true);
        const std::vector<float> warm(64, 0.0f);
        // Buffers of 32 frames make one control step per buffer, so the smoother can be read after
        // every step.
        Render(*filter, warm, 1, 0, {32});
        const std::array<float, 4> start = filter->core.smoother.current;
        filter->SetCutoffAndResonance(0.8f, 0.5f);
        filter->SetCoreParameter(0, 1.0f);
        // The setters move the target at once and leave the current values for the render to
        // follow, so the target can be read before rendering.
        const std::array<float, 4> target = filter->core.smoother.target;
        // One block more than the ramp needs is rendered, to see that the values hold at the
        // target and do not run past it.
        for (int block = 1; block <= c.blocks + 1; ++block)
        {
            Render(*filter, std::vector<float>(32, 0.0f), 1, 0, {32});
            const std::array<float, 4> now = filter->core.smoother.current;
            for (int lane = 0; lane < 4; ++lane)
            {
                // The expected path is a straight line: after block 2 of 3 a lane has covered two
                // thirds of its way. The small absolute tolerance serves lanes whose target did
                // not change.
                const double expected =
                    start[lane] + (target[lane] - start[lane]) * std::min(block, c.blocks) / double(c.blocks);
                EXPECT_NEAR(now[lane], expected, 1e-4 * std::fabs(target[lane] - start[lane]) + 1e-6)
                    << "lane " << lane << " block " << block;
            }
        }
    }
}

TEST(OversampledFilterTiming, AllChannelsHearTheSameRampAndTheLadderCutoffStepsAtTheNextUpdate)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    // A block of 33 frames is one more than a control step, so steps and calls drift apart and
    // ramps are split across calls.
    const std::vector<float> noise = Noise(33, 0.5f, 21);
    for (const Kind& kind : {Kind{"Daft LP", 62, false}, Kind{"Ladder BP4", 31, true}})
    {
        SCOPED_TRACE(kind.name);
        auto filter = Make(kind, 44100.0f, 0.3f, 0.2f);
        filter->SetCoreParameter(0, 0.0f);
        for (int block = 0; block < 8; ++block)
        {
            // The parameters change after two settled blocks, so the equality check below covers
            // blocks before, during and after the change.
            if (block == 2)
            {
                filter->SetCutoffAndResonance(0.9f, 0.7f);
                filter->SetCoreParameter(0, 1.0f);
            }
            for (int32_t ch = 0; ch < 3; ++ch)
                std::copy(noise.begin(), noise.end(), buffers->samples[ch]);
            buffers->WireInPlace(*filter, 3, 33);
            filter->ProcessBlock(*context, true);
            for (int32_t ch = 1; ch < 3; ++ch)
                for (int i = 0; i < 33; ++i)
                    ASSERT_EQ(buffers->samples[ch][i], buffers->samples[0][i]) << block << " " << ch << " " << i;
        }
    }

    // The ladder cutoff waits for the update and then jumps; the derived
    // values follow every fourth sample, counted across calls.
    FilterLadder core;
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.setParameter(1, 0.2f);
    core.resume();
    core.updateParameters();
    // Five frames put the counter one past a multiple of four: the derived values are computed at
    // samples 0 and 4, and sample 5 would find the counter at 1.
    std::vector<float> in(5, 0.1f), out(5);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    core.setNumInputs(1);
    core.process(inputs, outputs, 5, nullptr, 0);
    EXPECT_EQ(core.subSample[0], 1);
    const float G = core.derived[0].G;
    core.setParameter(1, 0.8f);
    EXPECT_EQ(core.cutoffCurrent, 0.2f);
    // These three samples sit at counter positions 1, 2 and 3, so none of them recomputes the
    // derived values, and G keeps its old value.
    core.process(inputs, outputs, 3, nullptr, 0);
    EXPECT_EQ(core.derived[0].G, G);
    core.updateParameters();
    EXPECT_EQ(core.cutoffCurrent, 0.8f);
    // The counter is back at 0, so this single sample is the one that picks up the new cutoff.
    core.process(inputs, outputs, 1, nullptr, 0);
    // Cutoff 0.8 is pitch 112, about 5274 Hz, which makes w about 0.1196. The polynomial is the
    // series of tan(pi w) up to the fifth power and gives G of about 0.394.
    const double w = PitchHz(20.0 + 115.0 * 0.8) / 44100.0;
    EXPECT_NEAR(core.derived[0].G, ((40.80263 * w * w + 10.335426) * w * w + kPi) * w, 1e-4);
}

TEST(OversampledFilterTiming, LadderOversamplingSwitchesAtTheNextRenderAndImpulsesArriveAtTheLatency)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        auto filter = std::make_unique<BFilterLadder>();
        // Subtype 32 is mode 10, which mixes only the ladder input into the output. Without
        // resonance its gain is 1, so the impulse has to come out at its own place and level, and
        // any shift seen later belongs to the resampling.
        filter->SetFilterType(32);
        filter->SetValue(rate);
        filter->SetCutoffAndResonance(0.5f, 0.0f);
        filter->SetInputActive(true);
        EXPECT_EQ(filter->GetLatency(), 0);
        std::vector<float> response = Render(*filter, Impulse(200, 0.01f, 50));
        EXPECT_EQ(PeakIndex(response), 50u);
        EXPECT_NEAR(response[50], 0.01f, 1e-5f);

        // 0.5 is no request, above it is; the request waits for the next render.
        filter->SetCoreParameter(3, 0.5f);
        EXPECT_EQ(filter->core.getParameter(3), 0.0f);
        filter->SetCoreParameter(3, 0.51f);
        EXPECT_EQ(filter->core.getParameter(3), 1.0f);
        EXPECT_FALSE(filter->core.appliedOversampling);
        // The latency follows the request, not the applied state: it is already 16 while the
        // switch still waits for a render.
        EXPECT_EQ(filter->GetLatency(), 16);
        response = Render(*filter, Impulse(200, 0.01f, 50));
        EXPECT_TRUE(filter->core.appliedOversampling);
        EXPECT_EQ(PeakIndex(response), 50u + 16u);
        // The impulse went in at 50 and is heard at 66, lowered by what the resampler pair keeps
        // at its centre.
        EXPECT_NEAR(response[66], 0.01 * ResamplerPairCentre(), 1e-5);

        filter->SetLadderOversampling(0);
        EXPECT_EQ(filter->GetLatency(), 0);
    }
}

TEST(OversampledFilterTiming, AnImpulseThroughTheDaftFilterArrivesAtItsLatency)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        auto filter = std::make_unique<BFilterDaft>();
        // The high-pass is used because at the lowest cutoff it lets an impulse through nearly
        // whole, so the peak marks the delay. The latency is 16 with no oversampling request,
        // unlike the ladder.
        filter->SetFilterType(63);
        filter->SetValue(rate);
        filter->SetCutoffAndResonance(0.0f, 0.0f);
        filter->SetInputActive(true);
        EXPECT_EQ(filter->GetLatency(), 16);
        const std::vector<float> response = Render(*filter, Impulse(300, 0.01f, 40));
        EXPECT_EQ(PeakIndex(response), 40u + 16u);
        // The high-pass at 26 Hz passes the impulse at 0.6 x 1.8.
        EXPECT_NEAR(response[56], 0.01 * 0.6 * 1.8 * ResamplerPairCentre(), 2e-5);
    }
}

TEST(OversampledFilterTiming, CopyingFromACoreInAnotherModeChangesTheModeAtOnce)
{
    // Target and source differ in both mode and oversampling, so the copy has to carry over the
    // two together. Mode 7 is subtype 29 less 22.
    auto target = Make(Kind{"Ladder LP4", 25, false}, 44100.0f, 0.5f, 0.0f);
    auto source = Make(Kind{"Ladder HP4", 29, true}, 44100.0f, 0.5f, 0.0f);
    target->CopyState(*source);
    auto& ladder = static_cast<BFilterLadder&>(*target);
    EXPECT_EQ(ladder.core.mode, 7);
    // DC through the high-pass mode dies away within the first block.
    const std::vector<float> dc(2000, 0.5f);
    const std::vector<float> output = Render(*target, dc);
    EXPECT_LT(Peak(output, 1500), 1e-3f);
    EXPECT_TRUE(ladder.core.appliedOversampling);
    EXPECT_EQ(target->GetLatency(), 16);

    auto daftTarget = Make(Kind{"Daft LP", 62, false}, 44100.0f, 0.5f, 0.0f);
    auto daftSource = Make(Kind{"Daft HP", 63, false}, 44100.0f, 0.5f, 0.0f);
    daftTarget->CopyState(*daftSource);
    // The Daft output weights are read without rendering: they must already sit at the new mode
    // after the copy, with no fade from the old one.
    const auto& daft = static_cast<BFilterDaft&>(*daftTarget).core;
    EXPECT_EQ(daft.mode, 1);
    EXPECT_EQ(daft.highPassWeight, 1.0f);
    EXPECT_EQ(daft.lowPassWeight, 0.0f);
}

// The impulse only starts the oscillation. At full resonance the loop gain is 4.16, above the 4 at
// which four equal one-pole stages sustain themselves, so the tone must persist and the saturator
// must limit it.
TEST(OversampledFilterSound, LadderLowPass4AtFullResonanceOscillatesBoundedNearItsCutoff)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (bool oversampled : {false, true})
        {
            SCOPED_TRACE(testing::Message() << rate << " os " << oversampled);
            auto filter = Make(Kind{"Ladder LP4", 25, oversampled}, rate, 0.5f, 1.0f);
            const std::vector<float> output = Render(*filter, Impulse(static_cast<size_t>(rate), 0.1f));
            ASSERT_TRUE(AllFinite(output));
            // The saturator holds the ladder input within 12; the stages and
            // the output gain of 1.14 at full resonance keep it near that.
            EXPECT_LT(Peak(output), 12.0f * 1.14f * 1.2f);
            // The last tenth of a second is measured, when the build-up is over. A level above 0.3
            // there, more than the starting impulse, shows that the tone feeds itself.
            const size_t tail = static_cast<size_t>(0.9 * rate);
            EXPECT_GT(Rms(output, tail), 0.3);
            size_t crossings = 0;
            for (size_t n = tail + 1; n < output.size(); ++n)
                if ((output[n - 1] < 0.0f) != (output[n] < 0.0f))
                    ++crossings;
            // Two sign changes make one cycle. Pitch 77.5 is about 719 Hz, so some 144 changes are
            // expected in 0.1 s, with 15 % allowed for the saturated loop's detuning.
            const double hz = static_cast<double>(crossings) / 2.0 / 0.1;
            EXPECT_NEAR(hz, PitchHz(20.0 + 115.0 * 0.5), 0.15 * PitchHz(77.5));
        }
}

TEST(OversampledFilterSound, ARateChangeKeepsCutoffResonanceAndLevel)
{
    for (const Kind& kind : {Kind{"Daft LP", 62, false}, Kind{"Ladder LP2", 23, true}, Kind{"Ladder LP2", 23, false},
                             Kind{"Simple LP", 82, false}})
        for (bool direct : {true, false})
        {
            SCOPED_TRACE(testing::Message() << kind.name << " os " << kind.oversampled << " direct " << direct);
            // Drive never given: 0 dB all the same after the change.
            std::unique_ptr<BFilterBase_IDSPCore> filter = Make(kind, 44100.0f, 0.8f, 0.3f);
            // Both renders last 0.2 s and are measured over their second half, 50 whole periods of
            // 500 Hz, so the two levels compare without settling or cut-off periods. At cutoff 0.8
            // the tone lies well inside the pass band, where the level should not depend on the
            // rate.
            const double before = Rms(Render(*filter, Sine(8820, 500.0, 44100.0, 0.1f)), 4410);
            const float hz = filter->GetCutoffHz();
            const float resonance = filter->GetResonance();
            if (direct)
                filter->SetValueDirect(96000.0f);
            else
            {
                // The second route sets the rate and then stops and restarts the input before
                // rendering; both routes have to end at the same sound.
                filter->SetValue(96000.0f);
                filter->SetInputActive(false);
                filter->SetInputActive(true);
            }
            EXPECT_EQ(filter->GetCutoffHz(), hz);
            EXPECT_EQ(filter->GetResonance(), resonance);
            const double after = Rms(Render(*filter, Sine(19200, 500.0, 96000.0, 0.1f)), 9600);
            // Guards the comparison below, which two silent renders could otherwise satisfy or
            // make meaningless. The input itself has an RMS of about 0.07.
            EXPECT_GT(before, 0.02);
            EXPECT_NEAR(Decibels(after), Decibels(before), 0.5);
        }
}

TEST(OversampledFilterModes, SubtypesAndModeCodesSelectTheirOutputs)
{
    FilterLadder ladder;
    // Mode codes out of range go to the nearest end, 0 or 11, and the call returns the mode it
    // took.
    EXPECT_EQ(ladder.setMode(12), 11);
    EXPECT_EQ(ladder.setMode(-1), 0);
    BFilterLadder filter;
    filter.SetFilterType(33);
    EXPECT_EQ(filter.core.mode, 11);
    // An unknown subtype falls back to mode 0. Clamping 99 - 22 as a mode code would have given 11
    // instead.
    filter.SetFilterType(99);
    EXPECT_EQ(filter.core.mode, 0);
    filter.SetFilterType(27);
    // Setting the rate after the subtype must not reset the mode.
    filter.SetValue(48000.0f);
    EXPECT_EQ(filter.core.mode, 5);

    FilterDaft daft;
    EXPECT_EQ(daft.setMode(5), 1);
    EXPECT_EQ(daft.setMode(-3), 0);
    // For the Daft mode the threshold of 0.5 itself counts as high-pass, whereas the ladder's
    // oversampling request needs more than 0.5.
    daft.setParameter(3, 0.49f);
    EXPECT_EQ(daft.mode, 0);
    daft.setParameter(3, 0.5f);
    EXPECT_EQ(daft.mode, 1);
    EXPECT_EQ(daft.getParameter(3), 1.0f);
    BFilterDaft daftFilter;
    daftFilter.SetFilterType(63);
    EXPECT_EQ(daftFilter.core.mode, 1);
    daftFilter.SetFilterType(64);
    EXPECT_EQ(daftFilter.core.mode, 0);
    // The adapter returns the normalised drive it was given, while the core reports it in dB: 0.5
    // of 12 dB is 6.
    daftFilter.SetCoreParameter(0, 0.5f);
    EXPECT_EQ(daftFilter.GetCoreParameter(0), 0.5f);
    EXPECT_EQ(daftFilter.core.getParameter(0), 6.0f);

    BFilterSimpleLP simple;
    simple.SetCoreParameter(0, 0.25f);
    EXPECT_EQ(simple.GetCoreParameter(0), 0.25f);
    EXPECT_EQ(simple.core.getParameter(0), 3.0f);
    filter.SetCoreParameter(0, 1.0f);
    EXPECT_EQ(filter.GetCoreParameter(0), 1.0f);
    filter.SetLadderOversampling(1);
    EXPECT_EQ(filter.GetCoreParameter(3), 1.0f);
}

TEST(OversampledFilterDisplay, DisplayValuesFollowTheMappings)
{
    // The table holds 60 positions per octave, with 1 at position 1200: 1481.8816 / 60 - 20 =
    // 4.698, and two to that power is 25.957 Hz, pitch 20.
    EXPECT_EQ(FilterLadder::displayValue(1, 0.0f), Exp2Table::lookup(1481.8816f));
    EXPECT_NEAR(FilterLadder::displayValue(1, 0.0f), PitchHz(20.0), 1e-3);
    EXPECT_EQ(FilterDaft::displayValue(3, 0.5f), 1.0f);
    // Index 4 is the first past the table and 7 lies well beyond it.
    for (uint32_t index : {4u, 7u})
    {
        EXPECT_EQ(FilterDaft::displayValue(index, 0.5f), -1.0f);
        EXPECT_EQ(FilterLadder::displayValue(index, 0.5f), -1.0f);
        EXPECT_EQ(FilterLadderExtRange::displayValue(index, 0.5f), -1.0f);
    }
    for (float x : {0.0f, 0.3f, 1.0f})
    {
        // The tolerance is relative because the table's error grows with the frequency. At x = 1
        // the display shows about 35480 Hz; the core's 30 kHz limit does not apply to it.
        EXPECT_NEAR(FilterDaft::displayValue(1, x), PitchHz(20.0 + 125.0 * x), 3e-5 * PitchHz(20.0 + 125.0 * x));
        EXPECT_NEAR(FilterLadder::displayValue(1, x), PitchHz(20.0 + 115.0 * x), 3e-5 * PitchHz(20.0 + 115.0 * x));
        EXPECT_NEAR(FilterLadderExtRange::displayValue(1, x), PitchHz(159.817 * x - 20.0),
                    3e-5 * PitchHz(159.817 * x - 20.0));
        for (float (*display)(uint32_t, float) :
             {&FilterDaft::displayValue, &FilterLadder::displayValue, &FilterLadderExtRange::displayValue})
        {
            // At x = 0.3 the drive shows 3.6 dB and the resonance 1 - 0.7 x 0.7 = 0.51.
            EXPECT_FLOAT_EQ(display(0, x), 12.0f * x);
            EXPECT_FLOAT_EQ(display(2, x), 1.0f - (1.0f - x) * (1.0f - x));
        }
        EXPECT_FLOAT_EQ(FilterLadder::displayValue(3, x), x);
        EXPECT_FLOAT_EQ(FilterDaft::displayValue(3, x), 2.0f * x);
        // The converters invert the cutoff display.
        EXPECT_NEAR(FilterDaft::normalizedValue(1, FilterDaft::displayValue(1, x)), x, 1e-4);
        EXPECT_NEAR(FilterLadder::normalizedValue(1, FilterLadder::displayValue(1, x)), x, 1e-4);
        EXPECT_NEAR(FilterLadderExtRange::normalizedValue(1, FilterLadderExtRange::displayValue(1, x)), x, 1e-4);
        // The resonance curve is flat at x = 1, so its inverse magnifies rounding: an error of
        // 6e-8 in the displayed value becomes about 2.4e-4 in x. Hence the wider tolerance than
        // for the cutoff.
        EXPECT_NEAR(FilterDaft::normalizedValue(2, FilterDaft::displayValue(2, x)), x, 1e-3);
    }
}

} // namespace oversampled_filter_behaviour_tests
