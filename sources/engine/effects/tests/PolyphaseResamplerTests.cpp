// The integer-factor resampler: impulse responses against the windowed sinc
// computed here with the exact Bessel function, call-splitting invariance,
// configure keeping or clearing histories, latencies and release.

#include "engine/effects/PolyphaseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace polyphase_resampler_tests {

// The expected filter tap at t low-rate samples from the centre: a sinc under a Kaiser window with
// a beta of 8 and a half-width of 8. t must stay within -8 to 8, since beyond that the square root
// is of a negative number and the result is NaN.
double K(double t)
{
    // The sinc's limit at the centre; the formula below would divide 0 by 0.
    if (t == 0.0)
        return 1.0;
    const double pi = 3.14159265358979323846;
    const double e = t / 8.0;
    return std::sin(pi * t) / (pi * t) * std::cyl_bessel_i(0.0, 8.0 * std::sqrt(1.0 - e * e)) /
           std::cyl_bessel_i(0.0, 8.0);
}

// The polynomial Bessel approximations are good to about 2e-7.
void ExpectTap(float actual, double expected, int index)
{
    // The relative part follows the size of the tap, and the fixed 1e-8 keeps the tolerance from
    // vanishing for taps close to zero.
    EXPECT_NEAR(actual, expected, 1e-6 * std::fabs(expected) + 1e-8) << "sample " << index;
}

// Runs one call on channel 0 and returns its output. State stays in the resampler, so a second
// call continues the stream.
std::vector<float> Resample(PolyphaseResampler& resampler, const std::vector<float>& input, unsigned outCount)
{
    // -7 lies outside the range of the noise and of the impulses, so a frame that process leaves
    // unwritten can be told from a computed zero.
    std::vector<float> output(outCount, -7.0f);
    const float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    resampler.process(in, static_cast<unsigned>(input.size()), out, outCount, 1, 0);
    return output;
}

// The same seed and length repeat the same signal, so separate resamplers can be fed identical
// input.
std::vector<float> Noise(size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> signal(length);
    for (float& sample : signal)
        sample = uniform(random);
    return signal;
}

TEST(PolyphaseResampler, InterpolateBy2PlacesTheCentreAt16AndHalfWayTapsOnOddOutputs)
{
    PolyphaseResampler resampler;
    resampler.configure(44100.0f, 2, 1, 1);
    ASSERT_EQ(resampler.mode, PolyphaseResampler::Interpolate2);
    std::vector<float> input(40, 0.0f);
    input[0] = 1.0f;
    const std::vector<float> output = Resample(resampler, input, 80);
    for (int t = 0; t < 80; ++t)
    {
        // Even outputs are the input delayed by 8 frames, which is 16 at the output, hence exact
        // comparison. Odd outputs fall midway between inputs: t = 1 gives K(-7.5), t = 15 gives
        // K(-0.5) and t = 31 gives K(7.5), the last of 16 taps.
        if (t == 16)
            EXPECT_EQ(output[t], 1.0f);
        else if (t % 2 == 1 && t < 32)
            ExpectTap(output[t], K((t - 1) / 2 - 7.5), t);
        else
            EXPECT_EQ(output[t], 0.0f) << "sample " << t;
    }
}

TEST(PolyphaseResampler, InterpolateBy4FollowsThePrototypeAtQuarterSteps)
{
    PolyphaseResampler resampler;
    resampler.configure(48000.0f, 4, 1, 1);
    ASSERT_EQ(resampler.mode, PolyphaseResampler::Interpolate);
    std::vector<float> input(24, 0.0f);
    input[0] = 1.0f;
    const std::vector<float> output = Resample(resampler, input, 96);
    for (int t = 0; t < 96; ++t)
    {
        // Multiples of 4 other than 32 sit on the sinc's zeros. They are compared with exact zero
        // because K itself returns only a tiny rounding residue there. Elsewhere t = 1 gives
        // K(-7.75), t = 32 gives K(0) and t = 63 gives K(7.75).
        if (t >= 64 || (t % 4 == 0 && t != 32))
            EXPECT_EQ(output[t], 0.0f) << "sample " << t;
        else
            ExpectTap(output[t], K(t / 4.0 - 8.0), t);
    }
}

TEST(PolyphaseResampler, DecimateBy4OfAnImpulseAtEachPhase)
{
    // 0 to 3 cover each position within a group of four inputs; 6 puts the impulse in the second
    // group.
    for (int i : {0, 1, 2, 3, 6})
    {
        SCOPED_TRACE(i);
        PolyphaseResampler resampler;
        resampler.configure(176400.0f, 1, 4, 1);
        ASSERT_EQ(resampler.mode, PolyphaseResampler::Decimate);
        std::vector<float> input(96, 0.0f);
        input[static_cast<size_t>(i)] = 1.0f;
        const std::vector<float> output = Resample(resampler, input, 24);
        for (int k = 0; k < 24; ++k)
        {
            // How many input frames before output k's newest input the impulse lies. For i = 1 and
            // k = 8, j is 31 and the tap is K(-0.25) / 4; for i = 6 and k = 1, j is -2, so the
            // impulse has not arrived yet. Dividing by 4 keeps the gain near one, as the prototype
            // has four taps per low-rate sample.
            const int j = 4 * k - i;
            if (j < 1 || j > 63 || (j % 4 == 0 && j != 32))
                EXPECT_EQ(output[k], 0.0f) << "output " << k;
            else
                ExpectTap(output[k], K((j - 32) / 4.0) / 4.0, k);
        }
    }
}

TEST(PolyphaseResampler, CuttingAStreamIntoCallsOf1And37And90FramesChangesNothing)
{
    const std::vector<float> input = Noise(128, 5);
    struct Case {
        unsigned L, M;
    };
    for (const Case c : {Case{2, 1}, Case{3, 1}, Case{1, 2}, Case{1, 5}})
    {
        // The trace reads as two digits, L then M: decimation by 5 shows as 15.
        SCOPED_TRACE(c.L * 10 + c.M);
        // Calls of 1, 37 and 90 frames at the low rate.
        const std::vector<float> stream = c.M == 1 ? input : Noise(128 * c.M, 9);
        // The low-rate side has 128 frames either way, matching 1 + 37 + 90. With M = 5 the stream
        // is 640 frames and the calls take 5, 185 and 450 of them.
        const unsigned outTotal = c.M == 1 ? 128 * c.L : 128;
        PolyphaseResampler whole;
        whole.configure(44100.0f, c.L, c.M, 2);
        const std::vector<float> expected = Resample(whole, stream, outTotal);

        PolyphaseResampler split;
        split.configure(44100.0f, c.L, c.M, 2);
        std::vector<float> output(outTotal, -7.0f);
        unsigned inPos = 0, outPos = 0;
        for (unsigned frames : {1u, 37u, 90u})
        {
            const unsigned inCount = c.M == 1 ? frames : frames * c.M;
            const unsigned outCount = c.M == 1 ? frames * c.L : frames;
            const float* in[1] = {stream.data() + inPos};
            float* out[1] = {output.data() + outPos};
            // Channel 1 of two: the other channel's state is not touched.
            split.process(in, inCount, out, outCount, 1, 1);
            inPos += inCount;
            outPos += outCount;
        }
        ASSERT_EQ(outPos, outTotal);
        // The same channel in one uncut call, so that a failure caused by the channel index can be
        // told from one caused by the cutting.
        PolyphaseResampler channelOne;
        channelOne.configure(44100.0f, c.L, c.M, 2);
        std::vector<float> viaChannelOne(outTotal);
        const float* in[1] = {stream.data()};
        float* out[1] = {viaChannelOne.data()};
        channelOne.process(in, static_cast<unsigned>(stream.size()), out, outTotal, 1, 1);
        // Exact equality is intended: the histories carried between calls must reproduce the same
        // arithmetic, not merely come close.
        EXPECT_EQ(output, expected);
        EXPECT_EQ(viaChannelOne, expected);
    }
}

TEST(PolyphaseResampler, ConfigureWithTheSameValuesKeepsHistoriesAndAnyChangeClearsThem)
{
    const std::vector<float> first = Noise(40, 1);
    const std::vector<float> second = Noise(40, 2);

    // The reference for kept histories: the start of second still contains the tail of first.
    PolyphaseResampler continuous;
    continuous.configure(48000.0f, 2, 1, 4);
    Resample(continuous, first, 80);
    const std::vector<float> expected = Resample(continuous, second, 80);

    PolyphaseResampler reconfigured;
    reconfigured.configure(48000.0f, 2, 1, 4);
    Resample(reconfigured, first, 80);
    reconfigured.configure(48000.0f, 2, 1, 4);
    EXPECT_EQ(Resample(reconfigured, second, 80), expected);

    // The reference for cleared histories. It has three channels where others have four, which
    // must not matter to channel 0.
    PolyphaseResampler fresh;
    fresh.configure(48000.0f, 2, 1, 3);
    const std::vector<float> cleared = Resample(fresh, second, 80);
    struct Change {
        float rate;
        unsigned channels;
    };
    // Each change differs from the original setup in one value only, the rate or the channel
    // count. Both must match the output made at 48000, because the taps depend on the ratio and
    // not on the rate.
    for (const Change change : {Change{44100.0f, 4}, Change{48000.0f, 3}})
    {
        PolyphaseResampler changed;
        changed.configure(48000.0f, 2, 1, 4);
        Resample(changed, first, 80);
        changed.configure(change.rate, 2, 1, change.channels);
        EXPECT_EQ(Resample(changed, second, 80), cleared);
    }
    // reset clears the audio state too, keeping the mode.
    reconfigured.reset();
    EXPECT_EQ(reconfigured.mode, PolyphaseResampler::Interpolate2);
    EXPECT_EQ(Resample(reconfigured, second, 80), cleared);
}

TEST(PolyphaseResampler, ModesAndLatencies)
{
    struct Case {
        unsigned L, M;
        PolyphaseResampler::Mode mode;
        unsigned latency;
        float outputRate;
    };
    // Latency is counted in input frames: interpolation by 2 delays 16 outputs, which is 8 inputs,
    // while decimation by 4 centres its filter 32 inputs back. Equal factors such as 3 and 3
    // reduce to a copy. A factor of 6 selects no mode, yet the output rate is still 48000 * 6.
    const Case cases[] = {
        {3, 3, PolyphaseResampler::Copy, 0, 48000.0f},          {2, 1, PolyphaseResampler::Interpolate2, 8, 96000.0f},
        {4, 1, PolyphaseResampler::Interpolate, 8, 192000.0f},  {1, 4, PolyphaseResampler::Decimate, 32, 12000.0f},
        {1, 2, PolyphaseResampler::Decimate2, 16, 24000.0f},    {6, 1, PolyphaseResampler::None, 0, 288000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.L * 10 + c.M);
        PolyphaseResampler resampler;
        resampler.configure(48000.0f, c.L, c.M, 16);
        EXPECT_EQ(resampler.mode, c.mode);
        EXPECT_EQ(resampler.latencySamples, c.latency);
        EXPECT_FLOAT_EQ(resampler.latencySeconds, static_cast<float>(c.latency) / 48000.0f);
        EXPECT_FLOAT_EQ(resampler.outputRate, c.outputRate);
    }
}

TEST(PolyphaseResampler, CopiesEqualCountsAndWritesNothingReleasedOrOutsideItsChannels)
{
    const std::vector<float> input = Noise(33, 3);
    PolyphaseResampler resampler;
    resampler.configure(44100.0f, 1, 1, 2);
    EXPECT_EQ(Resample(resampler, input, 33), input);

    // A channel beyond the configured count is left alone.
    std::vector<float> untouched(33, -7.0f);
    const float* in[1] = {input.data()};
    float* out[1] = {untouched.data()};
    // Two channels are configured, so 0 and 1 are valid and first channel 2 is just past the end.
    resampler.process(in, 33, out, 33, 1, 2);
    EXPECT_EQ(untouched, std::vector<float>(33, -7.0f));

    resampler.configure(44100.0f, 2, 1, 2);
    // The configure that follows repeats the values in force before the release, so the rule that
    // equal values keep the state must not stop it from rebuilding.
    resampler.release();
    EXPECT_EQ(resampler.mode, PolyphaseResampler::None);
    EXPECT_EQ(resampler.channelCapacity, 0u);
    EXPECT_EQ(Resample(resampler, input, 66), std::vector<float>(66, -7.0f));
    // Configuring again after release rebuilds.
    resampler.configure(44100.0f, 2, 1, 2);
    EXPECT_EQ(resampler.mode, PolyphaseResampler::Interpolate2);

    // Outside the count contract: no output beyond outCount, none without input.
    std::vector<float> shortInput(3, 1.0f);
    std::vector<float> wide(10, -7.0f);
    const float* shortIn[1] = {shortInput.data()};
    float* wideOut[1] = {wide.data()};
    // Three inputs at factor 2 account for outputs 0 to 5, but 8 are requested. Index 7 is inside
    // the request without input behind it and must be zeroed; index 8 is outside and must keep its
    // fill.
    resampler.process(shortIn, 3, wideOut, 8, 1, 0);
    EXPECT_EQ(wide[8], -7.0f);
    EXPECT_EQ(wide[7], 0.0f);
}

} // namespace polyphase_resampler_tests
