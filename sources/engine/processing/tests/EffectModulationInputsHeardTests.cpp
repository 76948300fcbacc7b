// A group LFO on the parameters of a group insert effect, heard through the
// host's render entry: at intensity 0 the row carries the effect's own
// setting, so the note sounds as it does without the LFO; at intensity 0.5
// the square moves the parameter and the note sounds otherwise. One table
// over the kinds whose effects take per-voice modulation rows.

#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace effect_modulation_inputs_heard {

using sample_signals::Signal;

struct Case {
    const char* what;
    int32_t type;
    int32_t target;
    std::function<void(BParFX&)> setup;
};

void TwoSpeakerPanner(BParFX& block)
{
    engine_test::SetTwoSpeakerPanner(block.surroundPanner, 0.3f);
    block.surroundPanner.values[BParFXSurroundPanner::Distance] = 0.2f;
}

// The noise is seeded from the clock: two renders agree only without it.
void LoFiWithoutNoise(BParFX& block)
{
    block.lofi.values[BParFXLoFi::Bits] = 0.4f;
    block.lofi.values[BParFXLoFi::SampleRate] = 0.3f;
    block.lofi.values[BParFXLoFi::Noise] = 0.0f;
}

const Case kCases[] = {
    {"panner distance", BParFX::kSurroundPanner, 97, TwoSpeakerPanner},
    {"panner rotation", BParFX::kSurroundPanner, 98, TwoSpeakerPanner},
    {"panner X shift", BParFX::kSurroundPanner, 99, TwoSpeakerPanner},
    {"panner Y shift", BParFX::kSurroundPanner, 100, TwoSpeakerPanner},
    // Pseudo-stereo: the spread sets how late the second side comes.
    {"stereo spread", BParFX::kStereoSpread, 86,
     [](BParFX& b) {
         b.stereoSpread.values[BParFXStereoSpread::Spread] = 0.2f;
         b.stereoSpread.option575 = true;
     }},
    {"distortion drive", BParFX::kDistortion, 58,
     [](BParFX& b) { b.distortion.values[BParFXDistortion::Drive] = 0.3f; }},
    {"saturation, static curve", BParFX::kShaper, 89,
     [](BParFX& b) { b.shaper.values[BParFXShaper::Saturate] = 0.4f; }},
    {"saturation, level following", BParFX::kShaper, 89,
     [](BParFX& b) {
         b.shaper.values[BParFXShaper::Saturate] = 0.4f;
         b.shaper.type = 1;
     }},
    {"lo-fi bits", BParFX::kLoFi, 92, LoFiWithoutNoise},
    {"lo-fi rate", BParFX::kLoFi, 93, LoFiWithoutNoise},
    {"overdrive tone", BParFX::kGrindle, 65, [](BParFX& b) { b.grindle.values[BParFXGrindle::Drive] = 0.6f; }},
    {"overdrive drive", BParFX::kGrindle, 66, [](BParFX& b) { b.grindle.values[BParFXGrindle::Drive] = 0.4f; }},
    {"wah pedal", BParFX::kHowlo, 55, [](BParFX& b) { b.howlo.values[BParFXHowlo::Pedal] = 0.3f; }},
    {"tape gain", BParFX::kTape, 81, [](BParFX&) {}},
    {"tape warmth", BParFX::kTape, 82, [](BParFX&) {}},
    {"tape roll-off", BParFX::kTape, 83, [](BParFX&) {}},
    {"console low gain", BParFX::kDIVOVA, 69, [](BParFX&) {}},
    {"console high-mid gain", BParFX::kDIVOVA, 74, [](BParFX&) {}},
};

class EffectModulationInputsHeard : public engine_test::WetEffectHeardTest {
protected:
    // Middle C for 0.5 s through the effect, with the LFO at `amount`, or
    // without one when `amount` is NaN.
    Signal Heard(const Case& c, float amount, uint32_t buffer)
    {
        MakeHostedGroup(44100.0f);
        AddHarmonicToneZone();
        UseWetEffect<BEffectBase>(c.type, true, c.setup);
        if (!std::isnan(amount))
            UseSquareLfo(c.target, amount);
        if (HasFatalFailure())
            return {};
        Signal out = Play({{0, 0x90, 60, 100}}, 22050, int32_t(buffer));
        TearDown();
        SetUp();
        return out;
    }
};

// Largest difference over 0.1..0.5 s relative to the larger peak there.
double RelativeDifference(const Signal& a, const Signal& b)
{
    double peak = 1e-12, difference = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 4410; i < 22050; ++i) {
            peak = std::max({peak, std::fabs(double(a[ch][i])), std::fabs(double(b[ch][i]))});
            difference = std::max(difference, std::fabs(double(a[ch][i]) - double(b[ch][i])));
        }
    return difference / peak;
}

TEST_F(EffectModulationInputsHeard, ARowStartsFromTheSettingAndTheLfoMovesIt)
{
    for (const Case& c : kCases) {
        for (const uint32_t buffer : {17u, 441u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", buffers of " << buffer);
            const Signal plain = Heard(c, std::nanf(""), buffer);
            const Signal still = Heard(c, 0.0f, buffer);
            const Signal moved = Heard(c, 0.5f, buffer);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_GT(sample_signals::PeakDb(plain[0], 4410, 17640), -40.0);
            EXPECT_LT(RelativeDifference(plain, still), 1e-3);
            EXPECT_GT(RelativeDifference(plain, moved), 0.02);
        }
    }
}

// The X shift row pushes the sources right while the square is up and
// left while it is down: the balance between the speakers follows it.
TEST_F(EffectModulationInputsHeard, APannersShiftFollowsTheLfoBetweenTheSpeakers)
{
    const Case& shift = kCases[2];
    for (const uint32_t buffer : {1u, 33u, 100u}) {
        SCOPED_TRACE(buffer);
        const Signal out = Heard(shift, 0.6f, buffer);
        ASSERT_FALSE(HasFatalFailure());
        // A 3 Hz square from phase 0: up over 0..1/6 s, down over 1/6..1/3 s.
        const auto balance = [&](double from) {
            const size_t first = size_t(from * 44100.0), frames = 2205;
            return sample_signals::ToneLevelDb(out[1], 220.0, first, frames, 44100.0) -
                   sample_signals::ToneLevelDb(out[0], 220.0, first, frames, 44100.0);
        };
        const double up = balance(0.07), down = balance(0.23);
        EXPECT_GT(up, down + 6.0) << up << " against " << down;
    }
}

// A modulated curve effect takes one row value per 32 frames, counted across
// host buffers: any buffer length gives the same sound to the last bit of
// precision, so a period cut by a buffer's end resumes in the next.
TEST_F(EffectModulationInputsHeard, AModulatedCurveEffectSoundsTheSameAtEveryBufferLength)
{
    for (const Case& c : kCases) {
        if (c.type != BParFX::kDistortion && c.type != BParFX::kShaper && c.type != BParFX::kLoFi)
            continue;
        SCOPED_TRACE(c.what);
        const Signal whole = Heard(c, 0.5f, 512);
        for (const uint32_t buffer : {1u, 31u, 33u, 500u}) {
            SCOPED_TRACE(buffer);
            const Signal cut = Heard(c, 0.5f, buffer);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_LT(RelativeDifference(whole, cut), 1e-6);
        }
    }
}

} // namespace effect_modulation_inputs_heard
