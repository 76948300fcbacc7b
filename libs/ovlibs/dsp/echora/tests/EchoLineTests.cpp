#include "EchoLineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>

using echora_test::EchoLineRig;
using OV::DSP::EchoLine;

TEST(EchoLineTiming, RingsHoldTheLongestDelayAtEveryRate)
{
    struct Case {
        double rate;
        int32_t size;
    };
    for (const Case c : {Case{44100.0, 262144}, Case{22050.0, 131072}, Case{48000.0, 524288},
                         Case{96000.0, 1048576}}) {
        EchoLineRig rig(c.rate);
        EXPECT_EQ(rig.line.bufferSize(), c.size) << c.rate;
        EXPECT_EQ(rig.line.maxSamples(), static_cast<int32_t>(c.rate * 5.5)) << c.rate;
    }
    EchoLineRig rig(44100.0);
    for (const double bad : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(rig.line.setSampleRate(0.0, 5500.0, bad, 50.0)) << bad;
        EXPECT_EQ(rig.line.bufferSize(), 262144);
        EXPECT_EQ(rig.line.sampleRate(), 44100.0);
    }
}

// A plain line re-times by cross-fading the old and the new read position
// over half the new delay, at least 2 ms. The input is a ramp, so each
// output tells how far the fade has come.
TEST(EchoLineTiming, PlainRetimeCrossFadesOverHalfTheNewDelay)
{
    struct Case {
        double fromMs;
        double toMs;
        double fadeMs;
    };
    for (const Case c : {Case{1000.0, 500.0, 250.0}, Case{1000.0, 2.0, 2.0}, Case{100.0, 1000.0, 500.0}}) {
        const double rate = 44100.0;
        EchoLineRig rig(rate);
        rig.placeMs(c.fromMs);
        int64_t n = 0;
        const auto ramp = [&n]() { return static_cast<float>(n++); };
        // Both read positions inside what was written.
        const int64_t settle = static_cast<int64_t>(std::max(c.fromMs, c.toMs) * rate / 1000.0) + 4410;
        while (n < settle)
            rig.step(ramp(), 0.0f);
        const double oldDelay = std::round(c.fromMs * rate / 1000.0) + 2.0;
        const float settled = rig.step(ramp(), 0.0f).first;
        ASSERT_FLOAT_EQ(settled, static_cast<float>(n - 1 - oldDelay));

        rig.placeMs(c.toMs);
        const double newDelay = std::round(c.toMs * rate / 1000.0) + 2.0;
        const int64_t change = n;
        int64_t started = -1;
        int64_t ended = -1;
        for (int64_t k = 0; k < static_cast<int64_t>(c.fadeMs * rate / 1000.0) + 4410; ++k) {
            const float out = rig.step(ramp(), 0.0f).first;
            const double t = (out - (n - 1 - newDelay)) / (oldDelay - newDelay);
            if (started < 0 && t < 0.999)
                started = n - 1;
            if (ended < 0 && t == 0.0)
                ended = n - 1;
        }
        ASSERT_GE(started, change) << c.toMs;
        ASSERT_GT(ended, started) << c.toMs;
        EXPECT_LE(started - change, 2) << c.toMs;
        // The fade lands within 0.001 of its end.
        EXPECT_NEAR(static_cast<double>(ended - started), 0.999 * c.fadeMs * rate / 1000.0, 2.0) << c.toMs;
    }
}

// On tape a shorter time speeds the heads up at once: the echo already
// recorded plays faster, an octave up for half the time.
TEST(EchoLineTiming, TapeHalvingTheDelayPlaysTheRecordedEchoAnOctaveUp)
{
    const double rate = 44100.0;
    EchoLineRig rig(rate, 2);
    rig.placeMs(500.0);
    rig.silence(4410);
    const int32_t second = 44100;
    const std::vector<float> before = rig.run(echora_test::sineWave(441.0, rate, 0.1f, second));
    EXPECT_NEAR(echora_test::zeroCrossingHz(before, 30000, 44100, rate), 441.0, 441.0 * 0.01);
    // A second of cells spans the 500 ms: two cells per sample.
    EXPECT_NEAR(rig.line.speedLeft(), 2.0, 1e-9);

    rig.placeMs(250.0);
    EXPECT_NEAR(rig.line.speedLeft(), 4.0, 1e-9);
    const std::vector<float> after = rig.run(echora_test::sineWave(441.0, rate, 0.1f, 8820, second));
    EXPECT_NEAR(echora_test::zeroCrossingHz(after, 441, 4410, rate), 882.0, 882.0 * 0.01);
}

// The clocked heads move at most 50.5 cells per sample, so the shortest
// delay of a line with N cells is N / 50.5 samples however short the time.
TEST(EchoLineTiming, ClockedEchoesArriveAtTheirDelayAndNoSoonerThanTheSpeedLimit)
{
    struct Case {
        double rate;
        int32_t kind;
        double ms;
        double arrival;
    };
    for (const Case c : {Case{44100.0, 2, 1.0, 44100.0 / 50.5}, Case{44100.0, 3, 1.0, 44100.0 / 50.5},
                         Case{44100.0, 2, 100.0, 4410.0}, Case{44100.0, 3, 100.0, 4410.0},
                         Case{96000.0, 2, 100.0, 9600.0}, Case{96000.0, 3, 1.0, 96000.0 / 50.5}}) {
        EchoLineRig rig(c.rate, c.kind);
        rig.placeMs(c.ms);
        rig.silence(8820);
        std::vector<float> input(24000, 0.0f);
        input[0] = 0.5f;
        const std::vector<float> out = rig.run(input);
        const auto peak = std::max_element(out.begin(), out.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_NEAR(static_cast<double>(peak - out.begin()), c.arrival, 8.0) << c.rate << " " << c.kind << " " << c.ms;
        EXPECT_GT(std::fabs(*peak), 0.05f) << c.rate << " " << c.kind << " " << c.ms;
    }
}

// A head that crosses several cells in one sample spreads the new sample
// over them along the curve through the last three samples, within that
// sample's span: read out as far as the cells lie, the curve ran far past
// the input (noise at 0.5 came out at 10291 from a 5 ms Analogue
// line and at 2.2 from a 100 ms Vintage one), which a feedback loop takes
// to the output's clamp.
TEST(EchoLineLevel, AClockedLineIsNeverLouderThanItsInputAtAnySpeed)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> noise(44100);
    for (float& x : noise)
        x = value(random);
    for (const int32_t kind : {1, 2, 3})
        for (const double ms : {1.0, 5.0, 20.0, 100.0, 500.0}) {
            EchoLineRig rig(44100.0, kind);
            rig.placeMs(ms);
            rig.silence(8820);
            const std::vector<float> out = rig.run(noise);
            float peak = 0.0f;
            for (std::size_t i = 22050; i < out.size(); ++i)
                peak = std::max(peak, std::fabs(out[i]));
            EXPECT_LT(peak, 0.55f) << "kind " << kind << ", " << ms << " ms, speed " << rig.line.speedLeft();
        }
}

// A bypassed line fades into a wire over 80 ms and then holds no echo.
TEST(EchoLineBypass, BypassFadesToAWireOverEightyMillisecondsAndClears)
{
    const double rate = 44100.0;
    for (const int32_t kind : {0, 2}) {
        EchoLineRig rig(rate, kind);
        rig.placeMs(100.0);
        rig.run(echora_test::sineWave(441.0, rate, 0.5f, 13230));
        rig.line.setBypass(true);
        const std::vector<float> input = echora_test::sineWave(441.0, rate, 0.5f, 8820, 13230);
        const std::vector<float> out = rig.run(input);
        std::size_t wire = out.size();
        for (std::size_t n = out.size(); n-- > 0;) {
            if (out[n] != input[n])
                break;
            wire = n;
        }
        // The glide lands when within 0.001 of its end: 3.5 steps early.
        EXPECT_NEAR(static_cast<double>(wire), 0.08 * rate - 3.0, 1.0) << kind;

        rig.line.setBypass(false);
        const std::vector<float> after = rig.silence(13230);
        EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0.0f) << kind;
        EXPECT_EQ(*std::min_element(after.begin(), after.end()), 0.0f) << kind;
    }
}

// The "Tape" chain's wow and flutter, 0.35 Hz and 2.2 Hz at 500 ms,
// measured in the echo's pitch: the rate of its zero crossings.
TEST(EchoLineModulation, TapeWowAndFlutterWobbleTheEchoPitch)
{
    const double rate = 44100.0;
    EchoLineRig rig(rate, 2);
    rig.line.setTapeDepth(1.0f);
    rig.placeMs(500.0);
    rig.wow.setSpeed(50.0 / 500.0, rate);
    EXPECT_NEAR(rig.wow.wowFrequency(), 0.35, 1e-12);
    EXPECT_NEAR(rig.wow.flutterFrequency(), 2.2, 1e-12);

    const int32_t frames = static_cast<int32_t>(rate * 10.0);
    const std::vector<float> out = rig.run(echora_test::sineWave(1000.0, rate, 0.1f, frames));
    // Instantaneous frequency at each rising crossing after the first second.
    std::vector<double> times;
    std::vector<double> hz;
    double previous = -1.0;
    for (std::size_t n = static_cast<std::size_t>(rate); n < out.size(); ++n) {
        if (out[n - 1] < 0.0f && out[n] >= 0.0f) {
            const double t = static_cast<double>(n - 1) + out[n - 1] / (out[n - 1] - out[n]);
            if (previous >= 0.0) {
                times.push_back(t / rate);
                hz.push_back(rate / (t - previous));
            }
            previous = t;
        }
    }
    ASSERT_GT(hz.size(), 8000u);
    double mean = 0.0;
    for (const double f : hz)
        mean += f / static_cast<double>(hz.size());
    EXPECT_NEAR(mean, 1000.0, 5.0);
    const auto strongest = [&](double low, double high) {
        double best = 0.0;
        double at = 0.0;
        for (double f = low; f <= high; f += 0.01) {
            std::complex<double> sum = 0.0;
            for (std::size_t i = 0; i < hz.size(); ++i)
                sum += (hz[i] - mean) * std::polar(1.0, -2.0 * std::numbers::pi * f * times[i]);
            if (std::abs(sum) > best) {
                best = std::abs(sum);
                at = f;
            }
        }
        return at;
    };
    EXPECT_NEAR(strongest(0.1, 1.0), 0.35, 0.05);
    EXPECT_NEAR(strongest(1.2, 4.0), 2.2, 0.08);
}

// Values from a caller that does not clamp: the line stays finite and
// inside its rings (the sanitizers watch every read and write).
TEST(EchoLineBadInput, NonFiniteAndOutOfRangeSettingsKeepTheLineFiniteAndInside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float settings[] = {nan, inf, -inf, -3.0f, 7.0f, 1.0e30f};
    for (int32_t kind = 0; kind < 4; ++kind) {
        EchoLineRig rig(44100.0, kind);
        rig.line.setKind(kind);
        for (const float x : settings) {
            rig.line.setPosition(x, x);
            rig.line.setModernDepth(x);
            rig.line.setAnalogueDepth(x);
            rig.line.setTapeDepth(x);
            rig.line.setVintageDepth(x);
            rig.line.setModernStereo(x);
            rig.line.setTapeAge(x);
            rig.line.setTapeDrive(x);
            rig.line.setTapeNoise(x);
            rig.line.setBbdType(std::fabs(x) < 1.0e9f ? static_cast<int32_t>(x) : 99, x);
            rig.line.setVintageQuality(x, x, false);
            rig.line.setKind(kind);
            EXPECT_TRUE(std::isfinite(rig.line.delayLeft())) << kind << " " << x;
            EXPECT_LE(rig.line.delayLeft(), rig.line.maxSamples() + 25 * 44.1) << kind << " " << x;
            for (int32_t n = 0; n < 64; ++n)
                rig.step(n == 3 ? x : 0.25f, n == 5 ? -x : -0.25f);
        }
        rig.line.setPosition(0.01, 0.0);
        const std::vector<float> out = rig.run(echora_test::sineWave(300.0, 44100.0, 0.5f, 44100));
        for (const float y : out)
            ASSERT_TRUE(std::isfinite(y)) << kind;
        EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.01f) << kind;
    }
}

// The stereo offset lengthens the left side and shortens the right by half
// its range times the factor; a rotation of pi/2 swaps the sides.
TEST(EchoLineTiming, StereoOffsetSpreadsTheSidesAndRotationSwapsThem)
{
    struct Case {
        double stereo;
        double angle;
        int32_t left;
        int32_t right;
    };
    // 100 ms is 4410 samples; half of the 50 ms range is 1102.5; the plain
    // read sits 2 samples behind its position.
    for (const Case c : {Case{1.0, 0.0, 5513 + 2, 3308 + 2}, Case{-0.5, 0.0, 3859 + 2, 4961 + 2},
                         Case{1.0, std::numbers::pi / 2.0, 3308 + 2, 5513 + 2}, Case{0.0, 0.0, 4412, 4412}}) {
        EchoLineRig rig(44100.0);
        rig.line.setRotation(c.angle);
        rig.placeMs(100.0, c.stereo);
        rig.silence(8820);
        int32_t left = -1;
        int32_t right = -1;
        for (int32_t n = 0; n < 8000; ++n) {
            const auto [l, r] = rig.step(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
            if (left < 0 && std::fabs(l) > 0.5f)
                left = n;
            if (right < 0 && std::fabs(r) > 0.5f)
                right = n;
        }
        EXPECT_EQ(left, c.left) << c.stereo << " " << c.angle;
        EXPECT_EQ(right, c.right) << c.stereo << " " << c.angle;
    }
}

// "Modern" moves the read by the sine over 16 ms x depth behind the set
// time, also at the longest time and at a rate whose ring has little room
// beyond it (47440 Hz: 34 samples): the echo of a ramp input tells the read
// position.
TEST(EchoLineModulation, ModernModulationSwingsTheReadSixteenMsBehindTheTime)
{
    for (const double rate : {44100.0, 47440.0}) {
        EchoLineRig rig(rate);
        rig.line.setModernDepth(1.0f);
        rig.sine.setFrequency(2.0, rate);
        // The left side at its longest: the time and half the stereo range.
        rig.placeMs(EchoLineRig::kMaxMs, 1.0);
        const double delay =
            std::round(std::trunc(rate * 5.5) + std::trunc(rate * 0.05) * 0.5) + 2.0;
        const double swing = 2.0 * rate * 0.008;
        int64_t n = 0;
        const int64_t settle = static_cast<int64_t>(delay) + static_cast<int64_t>(rate * 3.0);
        while (n < settle) {
            rig.step(static_cast<float>(n), 0.0f);
            ++n;
        }
        double nearest = 1.0e9;
        double farthest = 0.0;
        for (int64_t k = 0; k < static_cast<int64_t>(rate); ++k) {
            const float out = rig.step(static_cast<float>(n), 0.0f).first;
            const double behind = static_cast<double>(n) - out;
            nearest = std::min(nearest, behind);
            farthest = std::max(farthest, behind);
            ++n;
        }
        EXPECT_NEAR(nearest, delay, 1.0) << rate;
        EXPECT_NEAR(farthest, delay + swing, 1.0) << rate;
    }
}
