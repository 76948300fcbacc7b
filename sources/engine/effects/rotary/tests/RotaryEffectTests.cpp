// The stereo modeller and the rotating speaker run as a chain runs them (in
// place, in blocks, through the output stage): their checkpoints, the pseudo-
// stereo delay and the rotor tick rate measured in frames at several rates,
// block-length invariance, and what bad input does.

#include "engine/effects/rotary/BEffectRotator.h"
#include "engine/effects/rotary/BEffectStereo.h"
#include "engine/effects/rotary/RotorCurve.h"
#include "engine/effects/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace rotary_effect_test {

using Signal = std::vector<std::vector<float>>;

// The two sides differ in pitch, level and start phase, so a swap or an unwanted mix of channels
// changes the samples. The left tone starts at exactly 0, so a gain read as output over input
// needs a later frame.
Signal TwoTones(int32_t frames, double rate)
{
    Signal s(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t f = 0; f < frames; ++f) {
        s[0][size_t(f)] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * f / rate));
        s[1][size_t(f)] = float(0.3 * std::sin(2.0 * M_PI * 1210.0 * f / rate + 0.4));
    }
    return s;
}

effect_transfer::StereoValues StereoKnobs(float spread, float pan, bool pseudo)
{
    effect_transfer::StereoValues v;
    // The tests speak of spread as -1..1, the transfer value as 0..1: -1 gives 0, the neutral 0
    // gives 0.5, and 1 gives 1. Pan passes through unscaled. Nothing is clamped here, so
    // out-of-range and NaN knobs reach the effect as they are.
    v.spread = (spread + 1.0f) * 0.5f;
    v.pan = pan;
    v.option = pseudo;
    return v;
}

std::unique_ptr<BEffectStereo> Stereo(float rate, const effect_transfer::StereoValues& v)
{
    // The knobs go in before the rate and the first block. The spread -1 case below relies on
    // this: it expects the full mono sum from frame 0, with no glide from the neutral setting.
    auto effect = std::make_unique<BEffectStereo>();
    effect->ApplyTransfer(v);
    effect->SetValue(rate);
    effect->SetInputActive(true);
    return effect;
}

// An attached spread buffer drives the spread, one value per 32 frames, even
// from the neutral knob setting, and a copy of the knobs does not take it
// back; detached, the knob rules again.
TEST(StereoModeller, TheSpreadFollowsItsModulationBuffer)
{
    const Signal input = TwoTones(8820, 44100.0);
    // Three sources, three different targets: this knob asks for 0.5, the holder's for 1 and the
    // buffer's -1 for 0. The target read back later therefore tells which of them won.
    auto sounding = Stereo(44100.0f, StereoKnobs(0.0f, 0.0f, false));
    auto holder = Stereo(44100.0f, StereoKnobs(1.0f, 0.0f, false));
    float values[BEffectBase::kProcessFrames / BEffectBase::kControlBlock];
    std::fill(std::begin(values), std::end(values), -1.0f);
    // A NaN value leaves the target where the last one put it.
    values[3] = std::numeric_limits<float>::quiet_NaN();
    // The buffer is attached before the copy, so the holder's spread of 1 arrives while modulation
    // is in charge and must not replace it.
    sounding->AttachSpreadBuffer(values);
    sounding->CopyState(*holder);
    Signal s = input;
    core_test::RunInPlace(*sounding, s, 441);
    EXPECT_EQ(sounding->SpreadTarget(), 0.0f);
    // The first 4410 frames (100 ms) are left out to let the spread glide from neutral to mono.
    for (size_t f = 4410; f < s[0].size(); ++f)
        ASSERT_NEAR(s[0][f], s[1][f], 1e-4) << "frame " << f;
    // Equal sides alone would also hold for silence, so one frame is checked against half the sum
    // of the inputs.
    EXPECT_NEAR(s[0][8000], 0.5f * (input[0][8000] + input[1][8000]), 1e-4);
    sounding->AttachSpreadBuffer(nullptr);
    // With the buffer gone, copying the same holder again must now bring its knob through: (1 + 1)
    // x 0.5 = 1.
    sounding->CopyState(*holder);
    EXPECT_EQ(sounding->SpreadTarget(), 1.0f);
}

TEST(StereoModeller, SpreadPanAndPseudoStereoDoWhatTheirKnobsSay)
{
    const Signal input = TwoTones(4000, 44100.0);
    {
        SCOPED_TRACE("spread 0, pan 0: untouched");
        Signal s = input;
        core_test::RunInPlace(*Stereo(44100.0f, StereoKnobs(0.0f, 0.0f, false)), s, 17);
        // Exact equality, not a tolerance: at the neutral setting the samples must come through
        // bit for bit.
        EXPECT_EQ(s, input);
    }
    {
        SCOPED_TRACE("spread -1: the mono sum times 0.5 on both sides");
        Signal s = input;
        core_test::RunInPlace(*Stereo(44100.0f, StereoKnobs(-1.0f, 0.0f, false)), s, 33);
        for (size_t f = 0; f < 4000; ++f) {
            const float mono = 0.5f * input[0][f] + 0.5f * input[1][f];
            ASSERT_NEAR(s[0][f], mono, 1e-6f) << f;
            ASSERT_NEAR(s[1][f], mono, 1e-6f) << f;
        }
    }
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(testing::Message() << "pseudo-stereo at spread 1, " << rate << " Hz: 10 ms");
        Signal s(2, std::vector<float>(2000, 0.0f));
        // A single impulse on the right makes the delay readable as the distance to the output's
        // peak: frame 100 moves to 541 at 44.1 kHz and to 1060 at 96 kHz. The small mark on the
        // left must stay at frame 7, since that side is not delayed.
        s[1][100] = 1.0f;
        s[0][7] = 0.25f;
        core_test::RunInPlace(*Stereo(rate, StereoKnobs(1.0f, 0.0f, true)), s, 441);
        const auto peak = std::max_element(s[1].begin(), s[1].end()) - s[1].begin();
        EXPECT_EQ(peak - 100, std::lround(rate * 0.01f));
        EXPECT_EQ(s[0][7], 0.25f);
    }
    {
        SCOPED_TRACE("pan 1: the left side glides to silence in 1/1800 steps");
        Signal s = input;
        auto effect = Stereo(44100.0f, StereoKnobs(0.0f, 0.0f, false));
        // Pan is changed after the effect was prepared at the centre, which is what makes it glide
        // instead of starting at its target.
        effect->ApplyTransfer(StereoKnobs(0.0f, 1.0f, false));
        core_test::RunInPlace(*effect, s, 1);
        // The left gain after n frames is (1 - 1/1800)^n.
        for (const size_t f : {size_t(100), size_t(1800), size_t(3999)})
            EXPECT_NEAR(s[0][f] / input[0][f], std::pow(1.0 - 1.0 / 1800.0, double(f + 1)), 1e-3) << f;
        EXPECT_EQ(s[1], input[1]);
    }
}

TEST(StereoModeller, BadInputStaysBoundedAndLosesNothing)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -7.0f, 7.0f}) {
        // The knob helper turns -7 into a spread of -3 and 7 into 4 and leaves NaN alone, so the
        // bounds checked next are the effect's own work.
        auto effect = Stereo(44100.0f, StereoKnobs(bad, bad, false));
        EXPECT_GE(effect->SpreadTarget(), 0.0f);
        EXPECT_LE(effect->SpreadTarget(), 1.0f);
        EXPECT_GE(effect->PanTarget(), -1.0f);
        EXPECT_LE(effect->PanTarget(), 1.0f);
        Signal s = TwoTones(1000, 44100.0);
        core_test::RunInPlace(*effect, s, 100);
        for (const auto& ch : s)
            for (const float v : ch)
                ASSERT_TRUE(std::isfinite(v));
    }
    {
        SCOPED_TRACE("a NaN block into the pseudo-stereo ring: finite again from the next block");
        auto effect = Stereo(44100.0f, StereoKnobs(1.0f, 0.0f, true));
        Signal s = TwoTones(4410, 44100.0);
        // The NaNs fill exactly the second block of 441 frames on the delayed side. The delay is
        // also 441 frames, so any NaN kept in the ring would come out from frame 882, where the
        // check begins.
        std::fill(s[1].begin() + 441, s[1].begin() + 882, std::numeric_limits<float>::quiet_NaN());
        core_test::RunInPlace(*effect, s, 441);
        for (size_t f = 882; f < 4410; ++f)
            ASSERT_TRUE(std::isfinite(s[1][f])) << f;
    }
    // 0 and 17 channels, and a pseudo-stereo delay at 384 kHz that the ring caps.
    for (const int32_t channels : {0, 17}) {
        // At 384 kHz a 10 ms delay would take 3840 frames, more than the ring's 1024. Nothing is
        // asserted after the render; the case passes by completing.
        auto effect = Stereo(384000.0f, StereoKnobs(1.0f, 0.0f, true));
        auto context = core_test::MakeRenderContext();
        auto buffers = std::make_unique<core_test::BlockBuffers>();
        buffers->WireInPlace(*effect, channels, 64);
        effect->ProcessBlock(*context, true);
    }
}

// The knobs stay at the effect's defaults until a test calls ApplyParameters.
std::unique_ptr<BEffectRotator> Rotator(float rate)
{
    auto effect = std::make_unique<BEffectRotator>();
    effect->SetValue(rate);
    effect->SetInputActive(true);
    return effect;
}

TEST(Rotator, CoefficientsAndSpeedSwitchMeetTheirCheckpoints)
{
    struct Row {
        float rate;
        float c1, c2, m1, m2;
    };
    // At 44.1 kHz each modulation depth is 0.3 of its coefficient (0.3 x 0.3989 = 0.1197). At
    // 11025 Hz both taps meet at one coefficient and the depth is zero, so the rotor no longer
    // moves them.
    for (const Row& row : {Row{44100.0f, 0.3989f, 0.3348f, 0.1197f, 0.1004f}, Row{11025.0f, 1.1629f, 1.1629f, 0, 0}}) {
        SCOPED_TRACE(row.rate);
        auto r = Rotator(row.rate);
        const auto& c = r->Coefficients();
        EXPECT_NEAR(c.tapCoefficient[0], row.c1, 1e-4f);
        EXPECT_NEAR(c.tapCoefficient[1], row.c2, 1e-4f);
        EXPECT_NEAR(c.tapModulation[0], row.m1, 1e-4f);
        EXPECT_NEAR(c.tapModulation[1], row.m2, 1e-4f);
        // Taps 2 and 3 repeat taps 0 and 1, so checking one of each pair against the first two
        // covers all four.
        EXPECT_EQ(c.tapCoefficient[2], c.tapCoefficient[0]);
        EXPECT_EQ(c.tapModulation[3], c.tapModulation[1]);
    }
    auto r = Rotator(44100.0f);
    // The speed knob is a switch, and exactly 0.5 still counts as slow; the next call shows that
    // the smallest step above it selects the fast speeds.
    r->ApplyParameters(0.5f, 0.5f, 0.3f, 0.2f, 0.3f, 1.0f);
    EXPECT_FALSE(r->Fast());
    EXPECT_FLOAT_EQ(r->TrebleTargetSpeed(), 0.792f);
    r->ApplyParameters(0.5001f, 0.5f, 0.3f, 0.2f, 0.3f, 1.0f);
    EXPECT_TRUE(r->Fast());
    EXPECT_FLOAT_EQ(r->TrebleTargetSpeed(), 6.102f);
    EXPECT_FLOAT_EQ(r->BassTargetSpeed(), 6.698f);
    // The acceleration knobs span one-pole coefficients at the rotor tick rate.
    struct Accel {
        float knob, treble, bass;
    };
    for (const Accel& a : {Accel{0.0f, 0.00258f, 0.00043f}, Accel{1.0f, 0.466f, 0.0778f}}) {
        r->ApplyParameters(1.0f, 0.5f, a.knob, a.knob, 0.3f, 1.0f);
        // The tolerance is 1% of the expected value because the coefficients run from 0.00043 to
        // 0.466; one absolute margin would be too loose for the low end or too tight for the high
        // one.
        EXPECT_NEAR(r->TrebleAcceleration(), a.treble, a.treble * 0.01f);
        EXPECT_NEAR(r->BassAcceleration(), a.bass, a.bass * 0.01f);
    }
}

TEST(Rotator, TheRotorCurvePassesItsVoicedValues)
{
    struct Point {
        int32_t entry;
        float value;
    };
    for (const Point& p : {Point{0, 0.1466f}, Point{1, 0.1f}, Point{2, 0.0527f}, Point{3, 0.0049f}, Point{16, -0.6171f},
                           Point{31, -1.0f}, Point{48, -0.5271f}, Point{64, 0.2378f}, Point{80, 0.8098f},
                           Point{95, 1.0f}, Point{112, 0.757f}, Point{127, 0.1926f}})
        EXPECT_NEAR(kRotorCurve[size_t(p.entry)], p.value, 1e-4f) << p.entry;
    // The extremes are compared exactly, so regenerated data must still reach -1 and 1 without
    // rounding short or overshooting.
    EXPECT_EQ(*std::min_element(kRotorCurve.begin(), kRotorCurve.end()), -1.0f);
    EXPECT_EQ(*std::max_element(kRotorCurve.begin(), kRotorCurve.end()), 1.0f);
    // Wraps from entry 127 to entry 0, and any phase into one revolution.
    EXPECT_NEAR(RotorCurveAt(127.5f), 0.5f * (kRotorCurve[127] + kRotorCurve[0]), 1e-6f);
    EXPECT_NEAR(RotorCurveAt(95.0f + 128.0f), 1.0f, 1e-5f);
    // The phase is -161; fmod leaves -33, and adding 128 gives 95, the peak entry.
    EXPECT_NEAR(RotorCurveAt(95.0f - 256.0f), 1.0f, 1e-5f);
    // Infinity becomes NaN in fmod and falls back to entry 0 like NaN itself. A float as large as
    // -1e30 is a whole multiple of 128, so it also lands on entry 0.
    for (const float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f})
        EXPECT_TRUE(std::isfinite(RotorCurveAt(odd)));
}

TEST(Rotator, RotorsTickAt110PerSecondAndGlideToTheirSpeeds)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto r = Rotator(rate);
        r->ApplyParameters(1.0f, 0.5f, 1.0f, 1.0f, 0.3f, 1.0f);
        // Two seconds of silence: the rotors must turn by elapsed frames, whatever the signal
        // does. The expected count is about 220.3, so the tolerance of one tick admits 220 or 221
        // at each rate.
        Signal s(2, std::vector<float>(size_t(rate) * 2, 0.0f));
        core_test::RunInPlace(*r, s, 441);
        EXPECT_NEAR(double(r->RotorTicks()), 2.0 * 110.145, 1.0);
        // Two seconds of ticks at the fastest acceleration: the horn is there, the drum on its way.
        EXPECT_NEAR(r->TrebleSpeed(), 6.102f, 1e-3f);
        EXPECT_GT(r->BassSpeed(), 6.0f);
    }
}

TEST(Rotator, OutputIsTheSameAtEveryBlockLengthAndAcrossInstances)
{
    Signal reference;
    // The control grid is 32 frames, so blocks of 1, 17 and 33 place its boundaries differently
    // within a block. Each length gets a fresh instance, and the first run becomes the reference;
    // exact equality also shows that no state leaks from one instance to the next.
    for (const int32_t block : {441, 1, 17, 33}) {
        auto r = Rotator(44100.0f);
        r->ApplyParameters(1.0f, 0.6f, 0.5f, 0.5f, 0.2f, 1.0f);
        Signal s = TwoTones(20000, 44100.0);
        core_test::RunInPlace(*r, s, block);
        if (reference.empty()) {
            reference = s;
            continue;
        }
        EXPECT_EQ(s, reference) << "blocks of " << block;
    }
}

TEST(Rotator, BadInputNeverReadsOutsideItsRingsNorKeepsANaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float bad : {nan, -3.0f, 3.0f}) {
        auto r = Rotator(44100.0f);
        r->ApplyParameters(bad, bad, bad, bad, bad, bad);
        // A NaN acceleration would enter the rotor speed's smoothing and stay there, so it is
        // checked apart from the audio.
        EXPECT_TRUE(std::isfinite(r->TrebleAcceleration()));
        Signal s = TwoTones(4410, 44100.0);
        core_test::RunInPlace(*r, s, 441);
        for (const auto& ch : s)
            for (const float v : ch)
                ASSERT_TRUE(std::isfinite(v));
    }
    {
        SCOPED_TRACE("rate 0 keeps the old coefficients, 384 kHz caps the taps in the ring");
        auto r = Rotator(44100.0f);
        // Both ways of setting a rate must refuse 0. The same instance then moves on to 384 kHz,
        // so the refusal must not leave it stuck at the old rate.
        r->SetValue(0.0f);
        r->SetValueDirect(0.0f);
        EXPECT_NEAR(r->Coefficients().samplesPerMs, 44.1f, 1e-4f);
        r->SetValue(384000.0f);
        Signal s = TwoTones(38400, 384000.0);
        core_test::RunInPlace(*r, s, 1000);
        for (const auto& ch : s)
            for (const float v : ch)
                ASSERT_TRUE(std::isfinite(v));
    }
    {
        SCOPED_TRACE("a NaN block: finite again from the next block");
        auto r = Rotator(44100.0f);
        Signal s = TwoTones(4410, 44100.0);
        // The NaNs enter on the left, but both sides are checked, so one carried across to the
        // right would show as well.
        std::fill(s[0].begin() + 441, s[0].begin() + 882, nan);
        core_test::RunInPlace(*r, s, 441);
        for (size_t f = 882; f < 4410; ++f)
            ASSERT_TRUE(std::isfinite(s[0][f]) && std::isfinite(s[1][f])) << f;
    }
    for (const int32_t channels : {0, 17}) {
        auto r = Rotator(44100.0f);
        auto context = core_test::MakeRenderContext();
        auto buffers = std::make_unique<core_test::BlockBuffers>();
        buffers->WireInPlace(*r, channels, 64);
        r->ProcessBlock(*context, true);
    }
}

// After loud input the rings sound for their length, then the effect is
// silent; once the chain finds it silent, nothing of the old input returns.
TEST(RotaryTails, TailsEndAndLeaveNothingForTheNextNote)
{
    // Pseudo-stereo is switched on so that the delay ring holds input when the tail starts.
    auto stereo = Stereo(44100.0f, StereoKnobs(1.0f, 0.0f, true));
    auto rotator = Rotator(44100.0f);
    for (BEffectBase* effect : {static_cast<BEffectBase*>(stereo.get()), static_cast<BEffectBase*>(rotator.get())}) {
        Signal loud = TwoTones(4410, 44100.0);
        for (auto& ch : loud)
            for (float& v : ch)
                v *= 2.0f;
        core_test::RunInPlace(*effect, loud, 441);
        effect->SetInputActive(false);
        int32_t frames = 0;
        Signal silence(2, std::vector<float>(64, 0.0f));
        // The one-second cap ends the loop for an effect that never falls silent; the check after
        // it then reports the failure.
        while (effect->IsSounding() && frames < 44100) {
            core_test::RunInPlace(*effect, silence, 64);
            frames += 64;
        }
        EXPECT_FALSE(effect->IsSounding());
        // A ring's length: 1024 frames for the stereo ring, 512 for the rotor rings.
        EXPECT_EQ(frames, effect == stereo.get() ? BEffectStereo::kRingFrames : BEffectRotator::kRingFrames);
        // OnSilent comes before the input is marked active again, as at the end of a tail in a
        // chain. The 1024 zero frames that follow cover at least one full turn of either ring, so
        // a sample left in any slot would be read out.
        effect->OnSilent();
        effect->SetInputActive(true);
        Signal next(2, std::vector<float>(1024, 0.0f));
        core_test::RunInPlace(*effect, next, 1024);
        // The rotor filters' denormal guard (1e-12) is all that remains.
        for (const auto& ch : next)
            for (const float v : ch)
                ASSERT_LT(std::fabs(v), 1e-9f);
    }
}

} // namespace rotary_effect_test
