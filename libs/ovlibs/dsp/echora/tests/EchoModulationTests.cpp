/*
 * Steps the delay's modulation sources and colour stages sample by sample and compares the result
 * with expected periods, frequencies, decibels and harmonic levels. Each test builds its own
 * objects and sets their parameters before stepping them. The one piece of state shared between
 * objects is the echo seed counter, which the wow and flutter test sets itself so that its result
 * doesn't hang on what ran earlier. Loop lengths are sample counts at 44100 Hz, so 4410 steps are
 * 100 ms.
 */
#include "dsp/echora/Ducker.h"
#include "dsp/echora/EchoSeedCounter.h"
#include "dsp/echora/HarmonicExciter.h"
#include "dsp/echora/SineOscillator.h"
#include "dsp/echora/TriangleLfo.h"
#include "dsp/echora/VintageOutputFilter.h"
#include "dsp/echora/WowFlutterSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace OV::DSP;

TEST(EchoModulationSources, TriangleTakesRateOverFrequencySamplesPerCycle)
{
    TriangleLfo lfo;
    lfo.setRate(1.0f, 44100.0f);
    // One cycle climbs from -1 to 1 and falls back, a path of 4, so the step is 4 times the
    // frequency over the rate.
    EXPECT_FLOAT_EQ(lfo.increment, 4.0f / 44100.0f);
    lfo.reset(0.0f, 1.0f);
    std::vector<int32_t> tops;
    // Rising from 0, the peaks come near samples 11025, 55125 and 99225, so three cycles of
    // samples leave room for three tops.
    for (int32_t n = 0; n < 3 * 44100 && tops.size() < 3; ++n) {
        const float before = lfo.direction;
        lfo.step();
        if (before > 0.0f && lfo.direction < 0.0f)
            tops.push_back(n);
        ASSERT_LE(std::fabs(lfo.value), 1.0f);
    }
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_NEAR(tops[1] - tops[0], 44100, 2);
    EXPECT_NEAR(tops[2] - tops[1], 44100, 2);

    SineOscillator sine;
    // 441 Hz at 44100 Hz is 100 samples a cycle, so 100 steps bring the oscillator back to sine 0
    // and cosine 1.
    sine.setFrequency(441.0, 44100.0);
    for (int32_t n = 0; n < 100; ++n)
        sine.step();
    EXPECT_NEAR(sine.sine(), 0.0f, 1e-6f);
    EXPECT_NEAR(sine.cosine(), 1.0f, 1e-6f);
}

// The speed factor a = 50 / max(ms, 10) sets wow and flutter and the length
// of a tape segment.
TEST(EchoModulationSources, WowAndFlutterFollowTheSpeedFactorAndRepeatWithTheSeed)
{
    struct Case {
        double ms;
        double wowHz;
        double flutterHz;
    };
    // At 500 ms a is 50 / 500 = 0.1, which gives 3.5 * 0.1 = 0.35 Hz wow and 22 * 0.1 = 2.2 Hz
    // flutter. These times all lie above the 10 ms floor.
    for (const Case c : {Case{500.0, 0.35, 2.2}, Case{50.0, 3.5, 22.0}, Case{2000.0, 0.0875, 0.55}}) {
        WowFlutterSource source;
        source.setSpeed(50.0 / std::max(c.ms, 10.0), 44100.0);
        EXPECT_NEAR(source.wowFrequency(), c.wowHz, 1e-9) << c.ms;
        EXPECT_NEAR(source.flutterFrequency(), c.flutterHz, 1e-9) << c.ms;
        // Four seconds of samples divided by a: 4 * 44100 * 10 = 1764000 at 500 ms.
        EXPECT_EQ(source.segmentLength(), static_cast<int32_t>(4.0 * 44100.0 * c.ms / 50.0)) << c.ms;
    }
    // Two sources built from the same count render the same wobble.
    setEchoSeedCounter(41);
    // The seed is taken at construction, so the counter is set back just before the second source.
    // The third is built without that and must differ.
    WowFlutterSource first;
    setEchoSeedCounter(41);
    WowFlutterSource second;
    WowFlutterSource third;
    float largest = 0.0f;
    bool differs = false;
    for (WowFlutterSource* s : {&first, &second, &third})
        s->setSpeed(0.1, 44100.0);
    for (int32_t n = 0; n < 44100; ++n) {
        first.step();
        second.step();
        third.step();
        ASSERT_EQ(first.value(), second.value()) << n;
        differs = differs || first.value() != third.value();
        largest = std::max(largest, std::fabs(first.value()));
    }
    EXPECT_TRUE(differs);
    EXPECT_LT(largest, 0.25f + 0.17f + 0.1f);
    EXPECT_GT(largest, 0.05f);
}

TEST(EchoModulationSources, DuckerAtDepthZeroStaysAtUnityAndReleasesToFivePercentOverItsTime)
{
    const float rate = 44100.0f;
    Ducker flat;
    flat.setSampleRate(rate);
    flat.setThreshold(1.0);
    flat.setDepth(0.0);
    for (int32_t n = 0; n < 4410; ++n)
        ASSERT_EQ(flat.step(n % 2 ? 0.9f : -0.9f), 1.0f) << n;

    struct Case {
        double release;
        double seconds;
    };
    // Release 1.0 needs 7.5 s (330750 samples) and release 0.0 needs 0.2 s (8820 samples) until 5
    // % of the reduction is left.
    for (const Case c : {Case{1.0, 7.5}, Case{0.0, 0.2}}) {
        Ducker ducker;
        ducker.setSampleRate(rate);
        ducker.setThreshold(0.5);
        ducker.setDepth(1.0);
        ducker.setRelease(c.release);
        for (int32_t n = 0; n < 4410; ++n)
            ducker.step(0.8f);
        const double ducked = ducker.gainDb();
        EXPECT_NEAR(ducked, -60.0, 0.01);
        EXPECT_NEAR(ducker.gain(), 0.001f, 0.0001f);
        const int32_t frames = static_cast<int32_t>(c.seconds * rate);
        for (int32_t n = 0; n < frames; ++n)
            ducker.step(0.1f);
        // The remainder is taken in decibels, not in gain: 5 % of -60 dB is -3 dB.
        EXPECT_NEAR(ducker.gainDb() / ducked, 0.05, 0.0005) << c.release;
    }
    // Within 3 ms of the input rising 95 % of the depth is reached.
    Ducker fast;
    fast.setSampleRate(rate);
    fast.setThreshold(0.5);
    fast.setDepth(0.5);
    // 0.003 * 44100 = 132.3 is cut to 132 steps. Half depth is -30 dB, so 95 % of it is -28.5 dB.
    for (int32_t n = 0; n < static_cast<int32_t>(0.003 * rate); ++n)
        fast.step(0.9f);
    EXPECT_NEAR(fast.gainDb(), -30.0 * 0.95, 0.1);
}

TEST(EchoModulationSources, ExciterAtAmountZeroIsTheDriveAloneAndAddsHarmonicsWithDrive)
{
    const float rate = 44100.0f;
    // Gives the amplitude of one harmonic of a 200 Hz sine by correlating the output with a phasor
    // turning at that harmonic. A fresh exciter per call keeps filter state from leaking between
    // measurements.
    const auto harmonicLevel = [&](float amount, int harmonic) {
        HarmonicExciter exciter;
        exciter.setSampleRate(rate);
        exciter.design(0.0f, -40.0f, -45.0f, -49.0f, -40.0f);
        exciter.setDrive(amount);
        std::complex<double> sum = 0.0;
        const int32_t frames = 44100;
        for (int32_t n = 0; n < frames; ++n) {
            const float y =
                exciter.process(0.05f * std::sin(2.0f * std::numbers::pi_v<float> * 200.0f * n / rate));
            // The first half second is skipped to let the filters settle. The remaining 22050
            // samples hold exactly 100 cycles of 200 Hz, so the other harmonics cancel out of the
            // sum.
            if (n >= frames / 2)
                sum += static_cast<double>(y) * std::polar(1.0, -2.0 * std::numbers::pi * 200.0 * harmonic * n / rate);
        }
        return 2.0 * std::abs(sum) / (frames / 2);
    };
    const double clean = harmonicLevel(0.0f, 1);
    EXPECT_NEAR(clean, std::tanh(0.05), 0.002);
    // Ten times the drive lifts the second harmonic well above its share at rest.
    EXPECT_GT(harmonicLevel(1.0f, 2) / harmonicLevel(1.0f, 1), 4.0 * harmonicLevel(0.0f, 2) / clean);
}

// The Vintage output low-pass opens with the cells per sample of the line,
// up to 0.8 of the quality's range, and passes DC at unity.
TEST(EchoModulationSources, VintageOutputFilterFollowsTheClockOverTheDelay)
{
    struct Case {
        float scale;
        double clock;
        double delay;
        float ratio;
    };
    // The ratio is clock over delay, held between 0.05 and 0.8: 44100 / 88200 = 0.5, 44100 / 4410
    // = 10 becomes 0.8, and 5512.5 / 441000 = 0.0125 becomes 0.05. A delay of 0 takes the upper
    // limit.
    for (const Case c : {Case{1.0f, 44100.0, 88200.0, 0.5f}, Case{1.2f, 44100.0, 4410.0, 0.8f},
                         Case{0.4f, 5512.5, 441000.0, 0.05f}, Case{0.73f, 44100.0, 0.0, 0.8f}}) {
        VintageOutputFilter filter;
        filter.setScale(c.scale);
        filter.retune(c.clock, c.delay, c.delay * 2.0);
        const float t = std::numbers::pi_v<float> * 0.5f * c.scale * c.ratio;
        // The expected gain is the tangent series cut after its fifth-power term, not tan itself.
        // For the first case t is 0.785 and the series gives about 0.987 where tan gives 1, far
        // outside the tolerance.
        EXPECT_NEAR(filter.gain(0), t + t * t * t / 3.0f + 2.0f * std::pow(t, 5.0f) / 15.0f, 1e-5f) << c.delay;
        float left = 0.0f;
        float right = 0.0f;
        for (int32_t n = 0; n < 44100; ++n) {
            // process() overwrites its arguments, so the constant input is written again for each
            // sample.
            left = 0.25f;
            right = 0.25f;
            filter.process(left, right);
        }
        EXPECT_NEAR(left, 0.25f, 1e-4f) << c.delay;
        EXPECT_NEAR(right, 0.25f, 1e-4f) << c.delay;
    }
}
