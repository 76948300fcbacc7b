// The diffuser and its delay line, run frame by frame as the Echora delay's
// bundles run it: nothing happens for no frames, in place equals separate
// buffers, silence until the angle or the mode is first set, a wire at angle
// 0, a plain rotated delay at pi/2, which parameter changes clear the lines,
// the lossless units, the seeds and the direction draws.

#include "dsp/Diffuser.h"
#include "dsp/DiffuserDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using OV::DSP::Diffuser;
using OV::DSP::DiffuserDelayLine;
using DiffuserPair = std::vector<std::vector<float>>;

constexpr float kRate = 44100.0f;

std::unique_ptr<Diffuser> PreparedDiffuser(float angle, bool dense, float modulation = 0.5f, float size = 0.5f)
{
    auto diffuser = std::make_unique<Diffuser>(false);
    diffuser->suspend();
    diffuser->init();
    diffuser->setSampleRate(kRate, 32);
    diffuser->setParameter(Diffuser::kSize, size);
    diffuser->reset();
    diffuser->resume();
    diffuser->setParameter(Diffuser::kModulation, modulation);
    diffuser->setParameter(Diffuser::kDense, dense ? 1.0f : 0.0f);
    diffuser->setParameter(Diffuser::kAngle, angle);
    return diffuser;
}

// Frame by frame, in place, as the bundles call it.
DiffuserPair RunFrames(Diffuser& diffuser, DiffuserPair signal)
{
    for (size_t j = 0; j < signal[0].size(); ++j) {
        float* pair[2] = {&signal[0][j], &signal[1][j]};
        diffuser.process(pair, pair, 1, nullptr, 0);
    }
    return signal;
}

DiffuserPair DiffuserNoise(size_t frames)
{
    DiffuserPair out(2, std::vector<float>(frames));
    uint32_t seed = 99u;
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
        }
    return out;
}

TEST(DiffuserDelayLine, PushWrapsAndALengthOfOneKeepsItsIndex)
{
    DiffuserDelayLine one(1);
    one.push(1.0f).push(2.0f);
    EXPECT_EQ(one.writeIndex(), 0u);
    EXPECT_EQ(one.read(-1), 2.0f);
    DiffuserDelayLine line(577);
    EXPECT_EQ(line.length(), 1024u);
    for (int32_t i = 0; i < 1024; ++i)
        line.push(float(i));
    EXPECT_EQ(line.writeIndex(), 0u);
    EXPECT_EQ(line.read(-1), 1023.0f);
    DiffuserDelayLine moved(std::move(line));
    EXPECT_EQ(moved.read(-2), 1022.0f);
}

TEST(Diffuser, NoFramesChangeNothingAndInPlaceEqualsSeparateBuffers)
{
    const DiffuserPair noise = DiffuserNoise(3000);
    auto plain = PreparedDiffuser(0.7f, true);
    auto paused = PreparedDiffuser(0.7f, true);
    auto separate = PreparedDiffuser(0.7f, true);
    const DiffuserPair reference = RunFrames(*plain, noise);
    DiffuserPair heard = noise;
    DiffuserPair apart(2, std::vector<float>(3000));
    for (size_t j = 0; j < 3000; ++j) {
        float* pair[2] = {&heard[0][j], &heard[1][j]};
        paused->process(pair, pair, 0, nullptr, 0);
        paused->process(pair, pair, 1, nullptr, 0);
        const float* in[2] = {&noise[0][j], &noise[1][j]};
        float* out[2] = {&apart[0][j], &apart[1][j]};
        separate->process(in, out, 1, nullptr, 0);
    }
    EXPECT_EQ(heard, reference);
    EXPECT_EQ(apart, reference);
    EXPECT_EQ(paused->FlipCountdown(), plain->FlipCountdown());
}

TEST(Diffuser, IsSilentUntilTheAngleOrTheModeIsFirstSet)
{
    auto diffuser = std::make_unique<Diffuser>(false);
    diffuser->setSampleRate(kRate, 32);
    diffuser->setParameter(Diffuser::kSize, 0.5f);
    diffuser->reset();
    const DiffuserPair out = RunFrames(*diffuser, DiffuserNoise(2000));
    for (const auto& channel : out)
        for (const float x : channel)
            ASSERT_EQ(x, 0.0f);
    diffuser->setParameter(Diffuser::kDense, 0.0f);
    // The coefficient angle is still 0: each unit a delay, the chain 13786 frames long.
    const DiffuserPair after = RunFrames(*diffuser, DiffuserNoise(16000));
    EXPECT_GT(std::fabs(after[0][15999]) + std::fabs(after[1][15999]), 0.0f);
}

// Angle 0: every unit passes its input straight through (g = 1, h = 0, up
// to the single-precision cosine of pi/2). Angle pi/2 at full size and no
// modulation: each sparse unit is a plain delay of n - 1 frames of the
// rotated pair, so the left impulse comes out after the eight left lines
// at cos(0.02)^8, and the units lose nothing.
TEST(Diffuser, AngleZeroIsAWireAndHalfPiMakesEachSparseUnitARotatedDelay)
{
    for (const bool dense : {false, true}) {
        auto wire = PreparedDiffuser(0.0f, dense);
        const DiffuserPair noise = DiffuserNoise(2000);
        const DiffuserPair out = RunFrames(*wire, noise);
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < 2000; ++j)
                ASSERT_NEAR(out[c][j], noise[c][j], 1e-5f) << dense << " " << c << " " << j;
    }
    auto delay = PreparedDiffuser(std::numbers::pi_v<float> / 2.0f, false, 0.0f, 1.0f);
    DiffuserPair impulse(2, std::vector<float>(30000, 0.0f));
    impulse[0][0] = 1.0f;
    const DiffuserPair out = RunFrames(*delay, impulse);
    const size_t arrival = (577 - 1) + (653 - 1) + (811 - 1) + (1103 - 1) + (1823 - 1) + (2297 - 1) + (2791 - 1) + (3739 - 1);
    // Size 1 is 0.95 + 0.05 in single precision: each read lies a hair off the whole frame.
    EXPECT_NEAR(out[0][arrival], std::pow(0.9998000264f, 8.0f), 2e-3f);
    for (size_t j = 0; j < out[0].size(); ++j)
        if (j != arrival) {
            ASSERT_LT(std::fabs(out[0][j]), 0.05f) << j;
        }
    double energy = 0.0;
    for (const auto& channel : out)
        for (const float x : channel)
            energy += double(x) * x;
    EXPECT_NEAR(energy, 1.0, 1e-4);
}

// Setting the angle again never clears the lines; setting the mode clears
// the lines of the kind it selects, even when it does not change.
TEST(Diffuser, OnlyTheModeClearsTheLines)
{
    const DiffuserPair noise = DiffuserNoise(4000);
    DiffuserPair quiet(2, std::vector<float>(4000, 0.0f));
    auto reference = PreparedDiffuser(0.9f, true);
    auto angled = PreparedDiffuser(0.9f, true);
    auto moded = PreparedDiffuser(0.9f, true);
    RunFrames(*reference, noise);
    RunFrames(*angled, noise);
    RunFrames(*moded, noise);
    angled->setParameter(Diffuser::kAngle, 0.9f);
    moded->setParameter(Diffuser::kDense, 1.0f);
    const DiffuserPair kept = RunFrames(*reference, quiet);
    EXPECT_EQ(RunFrames(*angled, quiet), kept);
    EXPECT_GT(std::fabs(kept[0][100]), 0.0f);
    const DiffuserPair cleared = RunFrames(*moded, quiet);
    for (const auto& channel : cleared)
        for (const float x : channel)
            ASSERT_EQ(x, 0.0f);
}

TEST(Diffuser, ParametersSeedsAndTheFirstDirectionDraw)
{
    auto diffuser = PreparedDiffuser(0.5f, false);
    diffuser->setParameter(Diffuser::kSize, 0.5f);
    EXPECT_FLOAT_EQ(diffuser->getParameter(Diffuser::kSize), 0.525f);
    EXPECT_EQ(diffuser->getParameter(Diffuser::kDense), 0.0f);
    for (const float bad : {std::nanf(""), INFINITY})
        diffuser->setParameter(Diffuser::kAngle, bad);
    EXPECT_EQ(diffuser->getParameter(Diffuser::kAngle), 0.5f);
    EXPECT_EQ(diffuser->getParameter(7), 0.0f);
    Diffuser::SetNextInstanceNumber(0);
    Diffuser first(false);
    Diffuser second(false);
    EXPECT_EQ(first.RandomState(), 0u);
    EXPECT_EQ(second.RandomState(), 2654289788u);
    // The first draw falls one flip period (a quarter second) after the rate is set.
    first.setSampleRate(kRate, 32);
    EXPECT_EQ(first.FlipCountdown(), 11025);
    DiffuserPair silence(2, std::vector<float>(11024, 0.0f));
    RunFrames(first, silence);
    EXPECT_EQ(first.FlipCountdown(), 1);
    RunFrames(first, DiffuserPair(2, std::vector<float>(1, 0.0f)));
    EXPECT_EQ(first.FlipCountdown(), 11025);
    // Draws go on each quarter second; a reset keeps the directions drawn,
    // a modulation change turns both oscillators forward again.
    bool reversed = false;
    for (int32_t period = 0; period < 16 && !reversed; ++period) {
        RunFrames(first, DiffuserPair(2, std::vector<float>(11025, 0.0f)));
        reversed = first.Reversed(0) || first.Reversed(1);
    }
    ASSERT_TRUE(reversed);
    const bool a = first.Reversed(0), b = first.Reversed(1);
    first.reset();
    EXPECT_EQ(first.Reversed(0), a);
    EXPECT_EQ(first.Reversed(1), b);
    first.setParameter(Diffuser::kModulation, 0.3f);
    EXPECT_FALSE(first.Reversed(0));
    EXPECT_FALSE(first.Reversed(1));
}

} // namespace
