/*
 * Exercises SampleRateConverter on streams of samples and on AudioBlock lists, and checks
 * kaiserSinc against the exact Bessel function. Stream tests go through convertInBlocks, which
 * asks outputFramesFor for the size of the next output and then calls process with that size; the
 * converter keeps phase and history between calls, so the order of calls matters. Block tests use
 * BlockPair and processBlocks, which also deals with markers, disabled channels and hints.
 * Expected values come from the rate ratio, a computed sine, the kernel polynomials or a second
 * converter.
 */
#include "ab/AudioBlock.h"
#include "ab/KaiserSinc.h"
#include "ab/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using OV::AB::AudioBlock;
using OV::AB::AudioBlockList;
using OV::AB::SampleRateConverter;

// Feeds `input` through the converter in blocks of the given sizes (cycled),
// each output block sized by outputFramesFor; returns every output sample.
std::vector<float> convertInBlocks(SampleRateConverter& src, const std::vector<float>& input,
                                   const std::vector<int32_t>& blockSizes)
{
    // The blocks use up the input in order, and the last one is cut to what remains. A 0 among the
    // sizes makes an empty call and the loop goes on to the next size, but a list of zeros alone
    // would never end it.
    std::vector<float> result;
    size_t position = 0;
    for (size_t b = 0; position < input.size(); ++b) {
        const auto frames = int32_t(std::min<size_t>(size_t(blockSizes[b % blockSizes.size()]), input.size() - position));
        // Exact-size buffers, so a read or write past either end shows under ASan.
        std::vector<float> in(input.begin() + ptrdiff_t(position), input.begin() + ptrdiff_t(position) + frames);
        // The size is asked for just before process, because it depends on the phase that earlier
        // blocks left behind. From 44100 to 48000, 512 frames give 558 on a first call, while the
        // long-run average is 557.28.
        std::vector<float> out(size_t(src.outputFramesFor(frames)));
        const float* inPtr = in.data();
        float* outPtr = out.data();
        src.process(&inPtr, frames, &outPtr, int32_t(out.size()), 1);
        result.insert(result.end(), out.begin(), out.end());
        position += size_t(frames);
    }
    return result;
}

std::vector<float> sine(double frequency, double rate, size_t frames, double amplitude)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

TEST(SampleRateConverter, ModesLatencyAndFirstFrameCounts)
{
    struct Case {
        float source, target;
        int quality;
        int32_t mode, latency;
        // Taps in kArbitrary mode and the factor in the others; the 0 in the copy row is not
        // checked.
        uint32_t tapsOrFactor;
        int32_t framesFor512;
    };
    // First-call counts round up: 512 * 48000 / 44100 = 557.3 gives 558, and 512 * 44100 / 48000 =
    // 470.4 gives 471. Going down, the filter widens: 8 taps times 48000 / 44100 is 8.7, so 9.
    // Whole-number modes have a latency of 8 input frames going up and 8 times the factor going
    // down, which is 32 from 176400 to 44100.
    const Case cases[] = {
        {44100, 44100, 2, SampleRateConverter::kCopy, 0, 0, 512},
        {44100, 88200, 2, SampleRateConverter::kUpByTwo, 8, 2, 1024},
        {16000, 48000, 2, SampleRateConverter::kUpInteger, 8, 3, 1536},
        {96000, 48000, 2, SampleRateConverter::kDownByTwo, 16, 2, 256},
        {176400, 44100, 2, SampleRateConverter::kDownInteger, 32, 4, 128},
        {44100, 48000, 2, SampleRateConverter::kArbitrary, 4, 8, 558},
        {48000, 44100, 2, SampleRateConverter::kArbitrary, 4, 9, 471},
        {44100, 48000, 1, SampleRateConverter::kArbitrary, 3, 6, 558},
        // Four taps stretched by 48000/44100 give 5; 2/0.91875 = 2.18 rounds to 2.
        {48000, 44100, 0, SampleRateConverter::kArbitrary, 2, 5, 471},
        {48000, 96000, 2, SampleRateConverter::kUpByTwo, 8, 2, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target << " quality " << c.quality);
        SampleRateConverter src;
        ASSERT_TRUE(src.setRates(c.source, c.target, 2, c.quality));
        EXPECT_EQ(src.getMode(), c.mode);
        EXPECT_EQ(src.getLatency(), c.latency);
        if (c.mode == SampleRateConverter::kArbitrary) {
            EXPECT_EQ(src.getTaps(), c.tapsOrFactor);
        } else if (c.mode != SampleRateConverter::kCopy) {
            EXPECT_EQ(src.getFactor(), c.tapsOrFactor);
        }
        EXPECT_EQ(src.outputFramesFor(512), c.framesFor512);
        // Twice or three times the largest int32_t does not fit the return type, and a wrapped
        // result could come out negative.
        EXPECT_GE(src.outputFramesFor(std::numeric_limits<int32_t>::max()), 0) << "no overflow";
        EXPECT_EQ(src.outputFramesFor(-5), 0);
    }
}

TEST(SampleRateConverter, RefusesBadRatesAndChannelCounts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float source, target;
        uint32_t channels;
    };
    // NaN compares false with everything, so a plain test for rate <= 0 would let it through, and
    // infinity passes such a test too. The row with a target of 1 shows that a positive, finite
    // rate can be refused as well.
    const Case cases[] = {{0, 48000, 2}, {-44100, 48000, 2}, {44100, nan, 2}, {inf, 48000, 2},
                          {44100, 1, 2},  {44100, 48000, 0},  {44100, 48000, SampleRateConverter::kMaxChannels + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target << " x" << c.channels);
        SampleRateConverter src;
        // A working setup comes first, so the checks below show that a refused call takes the
        // earlier setup down rather than leaving it in force.
        ASSERT_TRUE(src.setRates(44100, 88200, 2, 2));
        EXPECT_FALSE(src.setRates(c.source, c.target, c.channels, 2));
        EXPECT_EQ(src.getMode(), SampleRateConverter::kNotSetUp);
        EXPECT_EQ(src.outputFramesFor(512), 0);
        // A converter that is not set up writes nothing.
        std::vector<float> in(64, 1.0f), out(64, 5.0f);
        const float* inPtr = in.data();
        float* outPtr = out.data();
        src.process(&inPtr, 64, &outPtr, 64, 1);
        EXPECT_EQ(out, std::vector<float>(64, 5.0f));
    }
}

// Over a long stream in ragged blocks, every mode yields input x ratio
// frames within one, and never reads or writes outside the blocks.
TEST(SampleRateConverter, FramesFollowTheRatioOverAStream)
{
    const float rates[][2] = {{44100, 44100}, {44100, 88200}, {16000, 48000}, {96000, 48000}, {176400, 44100},
                              {44100, 48000}, {48000, 44100}, {32000, 44100}, {192000, 44100}, {22050, 96000}};
    const std::vector<int32_t> blocks = {1, 511, 64, 7, 1000, 3, 256, 0, 97};
    for (const auto& r : rates) {
        SCOPED_TRACE(testing::Message() << r[0] << " -> " << r[1]);
        SampleRateConverter src;
        ASSERT_TRUE(src.setRates(r[0], r[1], 1, 2));
        // The length is odd, so the halving mode cannot come out even: 96000 to 48000 expects
        // 10005.5, which the tolerance of one frame covers. The block sizes add up to 1939, so the
        // list goes round ten times and the final block is cut to 38 frames.
        const std::vector<float> input(20011, 0.25f);
        const std::vector<float> output = convertInBlocks(src, input, blocks);
        const double expected = double(input.size()) * double(r[1]) / double(r[0]);
        EXPECT_NEAR(double(output.size()), expected, 1.0);
    }
}

// A sine keeps its pitch and level once the converter's latency has passed:
// output k stands for input time k / ratio - latency.
TEST(SampleRateConverter, SineKeepsPitchAndLevelAfterTheLatency)
{
    struct Case {
        float source, target;
        double tolerance;
    };
    const Case cases[] = {
        {96000, 48000, 2e-3}, {44100, 48000, 2e-3}, {44100, 88200, 2e-3},
        {16000, 48000, 2e-3}, {176400, 44100, 2e-3},
    };
    constexpr double kFrequency = 1000.0;
    constexpr double kAmplitude = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
        SampleRateConverter src;
        ASSERT_TRUE(src.setRates(c.source, c.target, 1, 2));
        const auto input = sine(kFrequency, c.source, size_t(c.source / 5), kAmplitude);
        const auto output = convertInBlocks(src, input, {480, 17, 1024, 333});
        // Input frames per output frame. From 96000 to 48000 it is 2, and with a latency of 16 the
        // first frame compared is 4 * 16 / 2 + 64 = 96.
        const double step = double(c.source) / double(c.target);
        // Skip the start-up transient: twice the filter's reach.
        const auto settled = size_t(4.0 * src.getLatency() / step) + 64;
        ASSERT_GT(output.size(), settled + 1000);
        double worst = 0.0, power = 0.0;
        for (size_t k = settled; k < output.size(); ++k) {
            // The time is counted in input frames, which is why the sine below divides by the
            // source rate. From 44100 to 48000, output 100 stands for 100 * 0.91875 - 4 = 87.875.
            const double time = double(k) * step - src.getLatency();
            const double expected = kAmplitude * std::sin(2.0 * std::numbers::pi * kFrequency * time / c.source);
            worst = std::max(worst, std::fabs(double(output[k]) - expected));
            power += double(output[k]) * double(output[k]);
        }
        EXPECT_LT(worst, c.tolerance);
        const double rms = std::sqrt(power / double(output.size() - settled));
        EXPECT_NEAR(20.0 * std::log10(rms / (kAmplitude / std::sqrt(2.0))), 0.0, 0.05);
    }
}

// The impulse response of the arbitrary-ratio mode is the kernel itself,
// sampled at k * source / target taps from the centre, so it pins the
// coefficient tables.
TEST(SampleRateConverter, ImpulseResponseFollowsTheKernelTables)
{
    // Each row holds the polynomial for one unit of |x|, lowest power first. The number of rows is
    // half the kernel's width, so 2, 3 and 4 rows stand for 4, 6 and 8 taps. Neighbouring rows
    // have to meet: in the first table both give 0 at x = 1, as 1 - 2.5 + 1.5 and as 2 - 4 + 2.5 -
    // 0.5.
    const std::vector<std::vector<double>> tables[] = {
        {{1, 0, -2.5, 1.5}, {2, -4, 2.5, -0.5}},
        {{1, 0, -7.0 / 3, 4.0 / 3}, {2.5, -59.0 / 12, 3, -7.0 / 12}, {-1.5, 1.75, -2.0 / 3, 1.0 / 12}},
        {{1, 0, -1.87302399, -0.0835108012, 1.57484603, -0.618311226},
         {0.451441675, 3.10433793, -8.84603691, 7.73408079, -2.81585836, 0.372034907},
         {9.00938606, -21.7275257, 19.6527004, -8.48140812, 1.76715064, -0.14338401},
         {-5.90981865, 10.3496838, -6.88088322, 2.20463395, -0.343589604, 0.0209644325}},
    };
    const auto kernel = [&](int quality, double x) {
        const auto& rows = tables[quality];
        const double a = std::fabs(x);
        if (a >= double(rows.size())) return 0.0;
        const auto& c = rows[size_t(a)];
        double value = 0.0;
        // Horner's scheme from the top power down. For quality 0 and x = 1.5, row 1 runs through
        // -0.5, 1.75, -1.375 and -0.0625. Comparing before the decrement lets the unsigned i reach
        // 0 and stop without wrapping into the body.
        for (size_t i = c.size(); i-- > 0;) value = value * a + c[i];
        return value;
    };
    const float rates[][2] = {{44100, 48000}, {48000, 44100}};
    for (int quality = 0; quality < 3; ++quality)
        for (const auto& r : rates) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", " << r[0] << " -> " << r[1]);
            SampleRateConverter src;
            ASSERT_TRUE(src.setRates(r[0], r[1], 1, quality));
            std::vector<float> input(64, 0.0f);
            input[0] = 1.0f;
            const auto output = convertInBlocks(src, input, {64});
            // Going down in rate, the kernel is stretched by 1 / sigma and lowered by sigma, which
            // keeps its overall gain. From 48000 to 44100 sigma is 0.91875; going up it stays 1.
            const double sigma = std::min(1.0, double(r[1]) / double(r[0]));
            const double half = double(tables[quality].size());
            for (size_t k = 0; k < 40; ++k) {
                const double position = double(k) * double(r[0]) / double(r[1]);
                // At k = 0 the argument is -half, the kernel's edge, and the peak falls where
                // sigma * position equals half. 40 frames run well past the far edge, so the zeros
                // after the response are checked too.
                EXPECT_NEAR(output[k], sigma * kernel(quality, sigma * position - half), 2e-5) << "frame " << k;
            }
        }
}

// The taps of the host's converter and of the engine's oversamplers, each
// in its own roundings: the polynomial Bessel approximations are good to
// about 2e-7 of the value.
TEST(SampleRateConverter, KaiserSincMatchesTheExactBessel)
{
    const double norm = std::cyl_bessel_i(0.0, 8.0);
    // The step of 1/16 is exact in binary, so x lands exactly on 0, -8 and 8, which the special
    // cases below depend on. The range goes half a unit past the window on both sides to cover the
    // part that must be 0.
    for (const auto tabulation : {OV::AB::KaiserTabulation::kConverter, OV::AB::KaiserTabulation::kOversampler})
        for (double x = -8.5; x <= 8.5; x += 0.0625) {
            double expected = 1.0;
            if (std::fabs(x) >= 8.0) expected = 0.0;
            else if (x != 0.0) {
                const double r = x / 8.0;
                expected = std::sin(std::numbers::pi * x) / (std::numbers::pi * x) *
                           std::cyl_bessel_i(0.0, 8.0 * std::sqrt(1.0 - r * r)) / norm;
            }
            // Near whole values of x the sinc is almost 0, where a relative tolerance alone would
            // allow next to nothing; the added 1e-8 covers those points.
            EXPECT_NEAR(OV::AB::kaiserSinc(float(x), 16.0f, 8.0f, tabulation), expected,
                        1e-6 * std::fabs(expected) + 1e-8)
                << "x = " << x << ", tabulation " << int(tabulation);
        }
}

TEST(SampleRateConverter, SameRatesKeepTheHistoryAndResetClearsIt)
{
    const auto input = sine(440.0, 44100.0, 4000, 0.8);
    SampleRateConverter whole;
    ASSERT_TRUE(whole.setRates(44100, 48000, 1, 2));
    const auto reference = convertInBlocks(whole, input, {4000});

    SampleRateConverter split;
    ASSERT_TRUE(split.setRates(44100, 48000, 1, 2));
    std::vector<float> first(input.begin(), input.begin() + 1000), rest(input.begin() + 1000, input.end());
    auto output = convertInBlocks(split, first, {1000});
    // Setting the same rates again in mid-stream has to keep the phase and the stored samples;
    // starting over here would change the output from input frame 1000 on.
    ASSERT_TRUE(split.setRates(44100, 48000, 1, 2));
    const auto tail = convertInBlocks(split, rest, {3000});
    output.insert(output.end(), tail.begin(), tail.end());
    // Exact equality, not a tolerance: cutting the stream into blocks of 1000 and 3000 may not
    // alter a single sample.
    EXPECT_EQ(output, reference);

    // After reset the converter starts a new stream, as a fresh one does.
    split.reset();
    SampleRateConverter fresh;
    ASSERT_TRUE(fresh.setRates(44100, 48000, 1, 2));
    EXPECT_EQ(convertInBlocks(split, rest, {3000}), convertInBlocks(fresh, rest, {3000}));
}

struct BlockPair {
    AudioBlockList in, out;
    AudioBlock* inBlock;
    AudioBlock* outBlock;

    BlockPair(uint32_t channels, uint32_t inFrames, uint32_t outFrames)
    {
        inBlock = in.add(std::make_unique<AudioBlock>());
        inBlock->allocate(channels, inFrames);
        // The lists carry a capacity and a frame count of their own beside the blocks, so both are
        // set here to match what was allocated.
        in.capacity = in.frames = inFrames;
        outBlock = out.add(std::make_unique<AudioBlock>());
        outBlock->allocate(channels, outFrames);
        out.capacity = out.frames = outFrames;
    }
};

TEST(SampleRateConverter, ReenabledChannelStartsFromSilence)
{
    // Halving keeps no phase between even blocks, so a re-enabled channel
    // must match a fresh converter's output on the same block.
    constexpr uint32_t kFrames = 64;
    SampleRateConverter src;
    ASSERT_TRUE(src.setRates(96000, 48000, 2, 2));
    BlockPair blocks(2, kFrames, kFrames / 2);
    const auto signal = sine(3000.0, 96000.0, 3 * kFrames, 0.9);
    for (uint32_t b = 0; b < 3; ++b) {
        for (uint32_t c = 0; c < 2; ++c)
            std::copy_n(signal.begin() + b * kFrames, kFrames, blocks.inBlock->getChannel(c));
        // Channel 1 misses the middle block. Had it kept its samples from block 0, its output for
        // block 2 would begin with stale sound and differ from the fresh converter's.
        blocks.inBlock->setChannelEnabled(1, b != 1);
        std::fill_n(blocks.outBlock->getChannel(1), kFrames / 2, 7.0f);
        blocks.outBlock->hint(0).valid = true;
        ASSERT_TRUE(src.processBlocks(blocks.in, blocks.out));
        EXPECT_FALSE(blocks.outBlock->hint(0).valid);
        if (b == 1) {
            EXPECT_EQ(blocks.outBlock->getChannel(1)[0], 7.0f) << "a disabled channel is not written";
        }
    }
    SampleRateConverter fresh;
    ASSERT_TRUE(fresh.setRates(96000, 48000, 1, 2));
    std::vector<float> last(signal.begin() + 2 * kFrames, signal.end());
    const auto expected = convertInBlocks(fresh, last, {int32_t(kFrames)});
    const float* channel1 = blocks.outBlock->getChannel(1);
    EXPECT_EQ(std::vector<float>(channel1, channel1 + kFrames / 2), expected);
    const float* channel0 = blocks.outBlock->getChannel(0);
    EXPECT_NE(std::vector<float>(channel0, channel0 + kFrames / 2), expected) << "channel 0 kept its history";
}

TEST(SampleRateConverter, MarkersAreCarriedAcrossWithTheRatio)
{
    SampleRateConverter src;
    ASSERT_TRUE(src.setRates(44100, 88200, 1, 2));
    BlockPair blocks(1, 32, 64);
    std::fill_n(blocks.inBlock->getChannel(0), 32, 0.0f);
    auto& markers = blocks.inBlock->getMarkers();
    // The ratio of 2 doubles value and frameTime but leaves position alone: {10, 7} arrives as
    // {10, 14}. Position 32 equals the block length and is still kept; it moves up to entry 1 once
    // 40 is dropped.
    markers.entries[0] = {10, 7};
    markers.entries[1] = {40, 3}; // past the block: dropped
    markers.entries[2] = {32, -5};
    markers.frameTime = 1000.5;
    // A leftover entry in the output must not survive, so the places after the carried markers are
    // expected to read kEnd.
    blocks.outBlock->getMarkers().entries[5] = {1, 1};
    ASSERT_TRUE(src.processBlocks(blocks.in, blocks.out));
    const auto& carried = blocks.outBlock->getMarkers();
    EXPECT_EQ(carried.entries[0].position, 10);
    EXPECT_EQ(carried.entries[0].value, 14);
    EXPECT_EQ(carried.entries[1].position, 32);
    EXPECT_EQ(carried.entries[1].value, -10);
    for (size_t i = 2; i < carried.entries.size(); ++i)
        EXPECT_EQ(carried.entries[i].position, OV::AB::FrameMarkers::kEnd) << "entry " << i;
    EXPECT_DOUBLE_EQ(carried.frameTime, 2001.0);
}

TEST(SampleRateConverter, EqualRatesCopyBlocksAndEmptyCallsDoNothing)
{
    SampleRateConverter src;
    ASSERT_TRUE(src.setRates(44100, 44100, 2, 2));
    BlockPair blocks(2, 16, 16);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 16; ++i) blocks.inBlock->getChannel(c)[i] = float(c * 100 + i);
    blocks.inBlock->getMarkers().entries[0] = {3, 9};
    ASSERT_TRUE(src.processBlocks(blocks.in, blocks.out));
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(blocks.inBlock->getChannel(c), blocks.inBlock->getChannel(c) + 16,
                               blocks.outBlock->getChannel(c)));
    EXPECT_EQ(blocks.outBlock->getMarkers().entries[0].value, 9);

    // Zero frames in and out leaves everything as it was.
    for (float rate : {44100.0f, 48000.0f}) {
        ASSERT_TRUE(src.setRates(44100, rate, 2, 2));
        std::fill_n(blocks.outBlock->getChannel(0), 16, 5.0f);
        blocks.in.frames = blocks.out.frames = 0;
        ASSERT_TRUE(src.processBlocks(blocks.in, blocks.out));
        EXPECT_EQ(blocks.outBlock->getChannel(0)[0], 5.0f);
        // The 48000 pass must still give 558, the count for a first block, so the empty call did
        // not move the phase.
        EXPECT_EQ(src.outputFramesFor(512), src.getMode() == SampleRateConverter::kCopy ? 512 : 558);
        blocks.in.frames = blocks.out.frames = 16;
    }
}

TEST(SampleRateConverter, MismatchedListsAreRefused)
{
    SampleRateConverter src;
    ASSERT_TRUE(src.setRates(44100, 48000, 3, 2));
    BlockPair blocks(2, 16, 18);
    AudioBlock* extra = blocks.in.add(std::make_unique<AudioBlock>());
    extra->allocate(1, 16);
    // The input now has 2 + 1 channels against 2 in the output. Adding other makes that 4, so the
    // totals still differ.
    EXPECT_FALSE(src.processBlocks(blocks.in, blocks.out));
    AudioBlock* other = blocks.out.add(std::make_unique<AudioBlock>());
    other->allocate(2, 18);
    EXPECT_FALSE(src.processBlocks(blocks.in, blocks.out));
}

TEST(SampleRateConverter, FrameCountsPastTheBuffersAreRefused)
{
    SampleRateConverter src;
    ASSERT_TRUE(src.setRates(44100, 48000, 2, 2));
    BlockPair blocks(2, 16, 18);
    std::fill_n(blocks.inBlock->getChannel(0), 16, 1.0f);
    std::fill_n(blocks.inBlock->getChannel(1), 16, 1.0f);
    std::fill_n(blocks.outBlock->getChannel(0), 18, 3.0f);
    // 17 is one more than the 16 frames of the input block, and 19 below is one more than the
    // output's 18. The 3.0 still in channel 0 afterwards shows that the refused calls left that
    // sample alone.
    EXPECT_FALSE(src.processBlocks(blocks.in, blocks.out, 17));
    blocks.out.frames = 19;
    EXPECT_FALSE(src.processBlocks(blocks.in, blocks.out));
    EXPECT_EQ(blocks.outBlock->getChannel(0)[0], 3.0f);
    blocks.out.frames = 18;
    EXPECT_TRUE(src.processBlocks(blocks.in, blocks.out));
}

// With every channel disabled the phase bookkeeping still runs, so a stream
// that comes back stays in step with one that never stopped.
TEST(SampleRateConverter, SilentStretchKeepsThePhase)
{
    const std::vector<int32_t> blocks = {441, 300, 1000, 77};
    SampleRateConverter counted;
    SampleRateConverter processed;
    ASSERT_TRUE(counted.setRates(44100, 48000, 1, 2));
    ASSERT_TRUE(processed.setRates(44100, 48000, 1, 2));
    const std::vector<float> input(5000, 0.0f);
    std::vector<float> out(2000);
    for (size_t i = 0; i < 40; ++i) {
        const int32_t frames = blocks[i % blocks.size()];
        const int32_t outFrames = counted.outputFramesFor(frames);
        ASSERT_EQ(processed.outputFramesFor(frames), outFrames) << "block " << i;
        // counted moves its phase without touching samples, while processed runs the real
        // conversion. Over 40 blocks, 18180 input frames in all, their counts must stay equal, and
        // a drift of one frame in either fails the ASSERT above.
        counted.advance(frames, outFrames);
        const float* inPtr = input.data();
        float* outPtr = out.data();
        processed.process(&inPtr, frames, &outPtr, outFrames, 1);
    }
}

} // namespace
