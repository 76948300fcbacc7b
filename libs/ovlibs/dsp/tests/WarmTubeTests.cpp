// The tube stage measured through the host loop: its static curve against
// the curve's formula in double precision, the drive's gain staging, the
// unity gain of the oversampling, the bypass lane's ramp and recovery from
// non-finite input.

#include "CoreHostLoop.h"
#include "dsp/WarmTube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using OV::DSP::WarmTube;

std::unique_ptr<WarmTube> preparedTube(float rate, float drive, float sag, float outputDb)
{
    auto tube = std::make_unique<WarmTube>();
    tube->init();
    tube->setSampleRate(rate, 32);
    tube->setParameter(0, drive);
    tube->setParameter(1, sag);
    tube->setParameter(6, outputDb);
    // resume() starts the bypass lane on its way from 1 to 0, so the first 20 ms of output still
    // contain the fade. Callers that measure levels have to render past it.
    tube->resume();
    return tube;
}

// The steady output of a constant input, by the formulas of the stage in double precision.
double expectedSteadyOutput(double input, double driveValue, double outputDb)
{
    // Bends the drive so that the middle comes up while the ends stay put: 0 gives 0, 0.5 gives
    // 0.5825 and 1 gives 1.
    const double s = (1.33 - 0.33 * std::fabs(driveValue)) * driveValue;
    // 1.12202 is one decibel as a factor, so the exponent is in dB: -24 dB at no drive, +12 dB at
    // full drive.
    const double gain = std::pow(1.12202, 36.0 * s - 24.0);
    const double k = std::max(0.02 * s, 0.001);
    const double a = std::clamp(gain, 0.0, 1.0);
    // This is the curve below evaluated at an input of 1.0, with a in the place of r. Its
    // reciprocal therefore brings a full-scale input back to 1.0 before the output gain, unless
    // the floor of 0.1 takes over.
    const double c = (std::pow(gain, k) - gain) * (2.0 - a) * a + gain;
    const double compensation = 1.0 / std::max(c, 0.1);
    const double out = std::pow(1.12202, outputDb) * (1.0 - 0.44 * s * s);
    const double driven = gain * input;
    const double r = std::min(std::fabs(driven), 1.0);
    const double p = std::pow(std::fabs(driven), k);
    // (2 - r) * r blends from the straight line near zero to the pure power curve once the driven
    // level reaches 1. At full drive an input of 1.0 is driven to 3.98 and lies wholly on the
    // power curve; with +6 dB of output the result is 1.995 * 0.56, about 1.117.
    return (driven + (2.0 - r) * r * (std::copysign(p, driven) - driven)) * compensation * out;
}

// Works with a constant input only while the high-pass and the tone chain are off, as init()
// leaves them; either one would remove it.
double steadyOutput(WarmTube& tube, float input)
{
    core_test::CoreHostLoop host;
    const int32_t frames = 65536;
    std::vector<std::vector<float>> channels(2, std::vector<float>(frames, input));
    host.render(tube, channels, 0, frames);
    // Compares two samples 999 frames apart to show that every ramp has finished, since a level
    // still moving would make the caller's comparison meaningless.
    EXPECT_FLOAT_EQ(channels[0][frames - 1], channels[0][frames - 1000]) << "not yet steady";
    EXPECT_EQ(channels[0][frames - 1], channels[1][frames - 1]);
    return channels[0][frames - 1];
}

TEST(WarmTube, SteadyLevelsFollowTheCurveAtEveryRate)
{
    struct Row {
        float input;
        float drive;
        float outputDb;
    };
    // The rows cover the nearly straight part, the power curve, a negative input, one above full
    // scale and both ends of the drive.
    const Row rows[] = {
        {0.001f, 1.0f, 0.0f}, {0.01f, 0.5f, 0.0f}, {0.1f, 0.5f, 0.0f}, {0.5f, 0.5857864618f, -3.0f},
        {-0.5f, 0.8f, 0.0f},  {1.0f, 1.0f, 6.0f},  {2.0f, 0.2f, 0.0f}, {0.25f, 0.0f, 0.0f},
    };
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 176400.0f})
        for (const Row& row : rows) {
            // A new tube per row keeps ramps and filter state from carrying over. Sag is zero
            // because the expected formula has no term for it.
            auto tube = preparedTube(rate, row.drive, 0.0f, row.outputDb);
            const double expected = expectedSteadyOutput(row.input, row.drive, row.outputDb);
            const double measured = steadyOutput(*tube, row.input);
            // The short log2 and exp2 forms are good to a few parts in ten thousand.
            EXPECT_NEAR(20.0 * std::log10(std::fabs(measured / expected)), 0.0, 0.01)
                << "rate " << rate << " input " << row.input << " drive " << row.drive;
        }
}

TEST(WarmTube, DriveSetsGainExponentAndCompensation)
{
    WarmTube tube;
    tube.init();
    tube.setSampleRate(44100.0f, 32);
    tube.setParameter(0, 0.0f);
    // The targets are read directly, so no audio has to be rendered to wait for the ramps.
    EXPECT_NEAR(20.0 * std::log10(tube.ramp.target[WarmTube::kInputGain]), -24.0, 1e-3);
    EXPECT_FLOAT_EQ(tube.ramp.target[WarmTube::kExponent], 0.0f);
    // Checked while the drive is 0, where the formula's factor 1 - 0.44 * s * s is 1 and the
    // output gain is the plain 6 dB.
    tube.setParameter(6, 6.0f);
    EXPECT_NEAR(tube.ramp.target[WarmTube::kOutputGain], 1.995, 1e-3);
    tube.setParameter(0, 1.0f);
    EXPECT_NEAR(20.0 * std::log10(tube.ramp.target[WarmTube::kInputGain]), 12.0, 1e-3);
    EXPECT_FLOAT_EQ(tube.ramp.target[WarmTube::kExponent], 0.02f);
    EXPECT_FLOAT_EQ(tube.getParameter(0), 1.0f);
    EXPECT_EQ(tube.getParameter(7), 0.0f);
}

TEST(WarmTube, SwitchesAreOnAtZeroAndOffAboveIt)
{
    WarmTube tube;
    tube.init();
    // Both stages start off after init(), which the steady-level test depends on.
    EXPECT_FALSE(tube.inputHighPassOn);
    EXPECT_FALSE(tube.toneChainOn);
    tube.setParameter(2, 0.0f);
    tube.setParameter(3, 0.0f);
    EXPECT_TRUE(tube.inputHighPassOn);
    EXPECT_TRUE(tube.toneChainOn);
    // The smallest step above zero already switches off, so the threshold is zero itself and not
    // the middle of the range.
    tube.setParameter(2, 1e-6f);
    tube.setParameter(3, 0.5f);
    EXPECT_FALSE(tube.inputHighPassOn);
    EXPECT_FALSE(tube.toneChainOn);
}

// A low sine passes the oversampling and the tone chain at its level; the
// input high-pass and the chain's output high-pass take the 5 Hz part.
TEST(WarmTube, ToneChainAndHighPassKeepTheBandAndRemoveDirectCurrent)
{
    const float rate = 48000.0f;
    auto tube = preparedTube(rate, 0.0f, 0.0f, 0.0f);
    tube->setParameter(2, 0.0f);
    tube->setParameter(3, 0.0f);
    core_test::CoreHostLoop host;
    const int32_t frames = 96000;
    std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
    for (int32_t i = 0; i < frames; ++i)
        channels[0][i] = channels[1][i] = 0.3f + 0.001f * std::sin(2.0 * M_PI * 1000.0 * i / rate);
    host.render(*tube, channels, 0, frames);
    double mean = 0.0;
    double power = 0.0;
    // The second half is one second, or 1000 whole periods, so the sine adds nothing to the mean.
    for (int32_t i = frames / 2; i < frames; ++i) {
        mean += channels[0][i];
        power += double(channels[0][i]) * channels[0][i];
    }
    mean /= frames / 2;
    // Subtracting the squared mean leaves the power of the sine alone.
    const double rms = std::sqrt(power / (frames / 2) - mean * mean);
    EXPECT_LT(std::fabs(mean), 1e-4);
    // Near zero the curve is almost a straight line, so the steady formula at the sine's peak,
    // divided by the square root of 2, gives its RMS value.
    const double expectedRms = std::fabs(expectedSteadyOutput(0.001, 0.0, 0.0)) / std::sqrt(2.0);
    EXPECT_NEAR(20.0 * std::log10(rms / expectedRms), 0.0, 0.5);
}

TEST(WarmTube, BypassLaneFadesOnResumeAfterTheRampLength)
{
    const float rate = 176400.0f;
    WarmTube tube;
    tube.init();
    tube.setSampleRate(rate, 32);
    EXPECT_EQ(tube.ramp.current[WarmTube::kBypass], 1.0f);
    tube.resume();
    EXPECT_EQ(tube.ramp.target[WarmTube::kBypass], 0.0f);
    // The ramp lasts 20 ms in control blocks of 32 frames: 110.25 at this rate, rounded to 110.
    const int32_t rampTicks = static_cast<int32_t>(rate * 0.02f / 32.0f + 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(32, 0.0f));
    core_test::CoreHostLoop host;
    int32_t ticks = 0;
    // The limit of ten ramp lengths ends the loop if the lane never reaches zero, so a fault shows
    // up as a failed count and not as a hang.
    while (tube.ramp.current[WarmTube::kBypass] > 0.0f && ticks < 10 * rampTicks) {
        host.render(tube, channels, 0, 32);
        ++ticks;
    }
    // The lane needs one block more than the ramp length to land on zero, 111 in all.
    EXPECT_EQ(ticks, rampTicks + 1);
}

TEST(WarmTube, NonFiniteBlockClearsAndTheNextBlockIsFinite)
{
    auto tube = preparedTube(44100.0f, 0.5f, 0.5f, 0.0f);
    // Sag and both switchable stages are active here, so the parts that keep state between blocks
    // are exposed to the bad samples.
    tube->setParameter(3, 0.0f);
    tube->setParameter(2, 0.0f);
    core_test::CoreHostLoop host;
    for (const float bad : {NAN, INFINITY, -INFINITY, 3e38f}) {
        std::vector<std::vector<float>> channels(2, std::vector<float>(64, bad));
        host.render(*tube, channels, 0, 64);
        // render() writes its output over the input, so the block has to be filled again before
        // the next call.
        channels.assign(2, std::vector<float>(64, 0.25f));
        host.render(*tube, channels, 0, 64);
        for (const auto& channel : channels)
            for (const float y : channel)
                ASSERT_TRUE(std::isfinite(y)) << bad;
    }
    for (const float bad : {NAN, INFINITY})
        tube->setParameter(0, bad);
    tube->setParameter(99, 1.0f);
    // The drive still reads 0.5: non-finite values were refused, and the write to index 99 did not
    // touch it.
    EXPECT_FLOAT_EQ(tube->getParameter(0), 0.5f);
}

} // namespace
