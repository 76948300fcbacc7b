// Effect blocks to instances: the conversions against their formulas in
// double precision, the indexed core values and their once-only sending,
// the kinds' setters, and the surround panner's layout change under the
// processing lock.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/units/BEffectBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace effect_transfer_test {

using namespace effect_transfer;

// The broken inputs end differently by path: a block conversion swaps a non-finite value for the
// parameter's default, an indexed core value turns NaN into 0 and an infinity into the nearer end
// of 0..1, and a NaN output level becomes 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The level of 0.8 differs from the 1.0 a new effect starts with, so a test can tell whether a
// transfer reached the common step at all.
BParFX Block(int32_t type)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = type;
    block.outputLevel = 0.8f;
    return block;
}

// An effect that records what reaches its core by index.
class RecordingEffect : public BEffectBase {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    // Stands in for a core that reports one value: index `reported` reads `reportedValue` and
    // other indices read 0. A test must set both before the transfer, which reads them while it
    // runs.
    float GetCoreParameter(int32_t index) const override { return index == reported ? reportedValue : 0.0f; }

    // Pairs in the order they were sent, repeats included, so tests can check order, count and
    // values together.
    std::vector<std::pair<int32_t, float>> sent;
    int32_t reported = -1;
    float reportedValue = 0.0f;

protected:
    // SetCoreParameter ends here after it has clamped the value and dropped repeats, so what is
    // recorded is what a core would receive and not what the caller passed.
    void SendCoreParameter(int32_t index, float value) override { sent.emplace_back(index, value); }
};

// A limiter's core: its option flag follows what the core reports.
class FlaggedCoreEffect : public RecordingEffect, public KindSetter<CoreOptionFlag> {
public:
    void ApplyTransfer(const CoreOptionFlag& option) override { flag = option.on; }
    bool flag = false;
};

// A kind's class as it joins the table: it only implements its setter.
template <class Values>
class SetterEffect : public BEffectBase, public KindSetter<Values> {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    void ApplyTransfer(const Values& values) override
    {
        last = values;
        // The count separates a setter that was never called from one that was handed default
        // values, which `last` alone could not show.
        ++calls;
    }
    Values last{};
    int32_t calls = 0;
};

TEST(EffectTransferConversions, LoFiReductions)
{
    // `bits` is a fraction of 16 bits and `rate` a fraction of 48000 Hz. The step is the sample
    // rate over the reduced rate: 0.0005 gives 24 Hz, is raised to the 50 Hz floor, and 44100 / 50
    // = 882. A rate of 0.3 at 48000 gives 3.33, or 3 with integer steps.
    struct Case {
        float bits, rate, sampleRate;
        bool integerSteps;
        bool bitsOn, rateOn;
        double step;
    } cases[] = {
        {1.0f, 1.0f, 44100.0f, false, false, false, 1.0},
        // The rate floor of 50 Hz.
        {1.0f, 0.0005f, 44100.0f, false, false, true, 882.0},
        {0.5f, 0.3f, 48000.0f, false, true, true, 48000.0 / (48000.0 * double(0.3f))},
        {0.5f, 0.3f, 48000.0f, true, true, true, 3.0},
    };
    for (const Case& c : cases) {
        BParFXLoFi block;
        block.SetDefaults();
        block.values[BParFXLoFi::Bits] = c.bits;
        block.values[BParFXLoFi::SampleRate] = c.rate;
        block.values[BParFXLoFi::NoiseColor] = 0.5f;
        block.flag = c.integerSteps;
        const LoFiValues v = LoFiValuesOf(block, c.sampleRate);
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " rate " << c.rate);
        EXPECT_EQ(v.bitReduction, c.bitsOn);
        EXPECT_EQ(v.rateReduction, c.rateOn);
        if (c.rateOn) {
            // The tolerance is relative because the expected steps run from 3 to 882. The first
            // case has no rate reduction, so its step is not compared.
            EXPECT_NEAR(v.step, c.step, 1e-4 * c.step);
        }
        if (c.bitsOn) {
            // At least one bit remains: 0.5 gives 8 bits and 256 levels, while anything under 1/16
            // would still give 2 levels.
            const double levels = std::exp2(std::max(16.0 * c.bits, 1.0));
            EXPECT_NEAR(v.levels, levels, 1e-6 * levels);
            EXPECT_NEAR(v.inverseLevels, 1.0 / levels, 1e-9);
        }
        EXPECT_NEAR(v.noiseColour, 1.0 - 0.9 * 0.5, 1e-7);
    }

    // Non-finite values fall back to the parameters' defaults.
    BParFXLoFi broken;
    broken.SetDefaults();
    // Taken before the values are broken, so the test follows the parameter defaults instead of
    // repeating them. Both results come from the same conversion, which is why they can be
    // compared exactly.
    const LoFiValues defaults = LoFiValuesOf(broken, 44100.0f);
    broken.values[BParFXLoFi::Bits] = kNaN;
    broken.values[BParFXLoFi::SampleRate] = kInf;
    const LoFiValues v = LoFiValuesOf(broken, 44100.0f);
    EXPECT_EQ(v.bits, defaults.bits);
    EXPECT_EQ(v.rate, defaults.rate);
    EXPECT_EQ(v.step, defaults.step);
    EXPECT_TRUE(std::isfinite(v.levels));
}

TEST(EffectTransferConversions, SpreadDampingAndSaturation)
{
    // Maps -1..1 onto 0..1, so 0.5 becomes 0.75.
    for (float s : {-1.0f, 0.0f, 0.5f, 1.0f}) {
        BParFXStereoSpread block;
        block.SetDefaults();
        block.values[BParFXStereoSpread::Spread] = s;
        EXPECT_NEAR(StereoValuesOf(block).spread, (double(s) + 1.0) * 0.5, 1e-7);
    }
    // The cutoff is 1 - 0.4 * damping, so 0.5 gives 0.8. A negative or NaN damping counts as none:
    // the flag is off and the cutoff rests at 1.
    struct Damping {
        float d;
        bool applied;
        double cutoff;
    } dampings[] = {{0.0f, true, 1.0}, {0.5f, true, 0.8}, {1.0f, true, 0.6}, {-0.1f, false, 1.0}, {kNaN, false, 1.0}};
    for (const Damping& c : dampings) {
        BParFXDistortion block;
        block.SetDefaults();
        block.values[BParFXDistortion::Damping] = c.d;
        const DistortionValues v = DistortionValuesOf(block);
        EXPECT_EQ(v.hasDamping, c.applied) << c.d;
        EXPECT_NEAR(v.dampingCutoff, c.cutoff, 1e-7) << c.d;
    }
    // Mode 2 spreads the shape evenly over 0 to 127 around 63.5: -1 gives 63.5 - 63.5 = 0, which
    // counts as neutral, and 3 is held at 1 and gives 127. Mode 0 has no drive and is neutral only
    // for a shape close to 0.
    struct Saturation {
        int32_t mode;
        float shape;
        bool driven;
        double drive;
        bool neutral;
    } saturations[] = {
        {1, 0.5f, true, 25.0 + 50.0 * 0.25, false},
        {2, -1.0f, true, 63.5 - 127.0 * 0.5, true},
        {2, 3.0f, true, 63.5 + 127.0 * 0.5, false},  // shape clamped to 1
        {0, 0.00005f, false, 0.0, true},
        {0, 0.2f, false, 0.0, false},
    };
    for (const Saturation& c : saturations) {
        BParFXShaper block;
        block.SetDefaults();
        block.type = c.mode;
        block.values[BParFXShaper::Saturate] = c.shape;
        const SaturationValues v = SaturationValuesOf(block);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " shape " << c.shape);
        EXPECT_EQ(v.driven, c.driven);
        EXPECT_NEAR(v.drive, c.drive, 1e-5);
        EXPECT_EQ(v.neutral, c.neutral);
    }
}

TEST(EffectTransferConversions, LegacyFramesAtTheEngineRate)
{
    // A predelay beyond the 8192-frame ring is held at its end, not dropped.
    struct Predelay {
        // Frames are ms times rate over 1000: 200 ms at 48000 Hz is 9600 and is held at 8191, the
        // last index of the ring. NaN takes the default predelay, cut to whole frames.
        float ms, rate;
        int32_t frames;
    } predelays[] = {{200.0f, 48000.0f, 8191}, {100.0f, 48000.0f, 4800}, {10.0f, 44100.0f, 441},
        {kNaN, 44100.0f, int32_t(std::trunc(double(GetParameterDefault(ParameterId::rv_predelay)) * 44.1))}};
    for (const Predelay& c : predelays) {
        BParFXReverb block;
        block.SetDefaults();
        block.values[BParFXReverb::PreDelay] = c.ms;
        block.values[BParFXReverb::Damping] = 0.4f;
        const LegacyReverbValues v = LegacyReverbValuesOf(block, c.rate);
        EXPECT_EQ(v.predelayFrames, c.frames) << c.ms;
        // The damping is turned round and scaled into 0.25..1: 0.4 leaves 0.6, and 0.6 * 0.75 +
        // 0.25 = 0.7.
        EXPECT_NEAR(v.dampingCutoff, 0.6 * 0.75 + 0.25, 1e-7);
    }

    // A flanger or chorus line of no frames sweeps by 0, not by -1.
    struct Sweep {
        // The sweep must stay inside its delay line. At full depth the flanger sweeps 50 frames
        // and the chorus 75, but a 1 ms line has 48 frames at 48000 Hz and limits both to 47. A
        // 500 ms line would be 24000 frames and is held at 4096.
        float delayMs, depth;
        int32_t frames;
        double flangerDepth, chorusDepth;
    } sweeps[] = {
        {0.0f, 1.0f, 0, 0.0, 0.0},
        {2.0f, 1.0f, 96, 50.0, 75.0},
        {1.0f, 1.0f, 48, 47.0, 47.0},
        {500.0f, 0.5f, 4096, 25.0, 37.5},
    };
    for (const Sweep& c : sweeps) {
        BParFXFlanger flanger;
        flanger.SetDefaults();
        // The flanger reads its line length in ms from the Color value, while the chorus below has
        // a delayTime field of its own. The same sweep table feeds both.
        flanger.values[BParFXFlanger::Color] = c.delayMs;
        flanger.values[BParFXFlanger::Depth] = c.depth;
        flanger.values[BParFXFlanger::Speed] = 2.0f;
        const LegacyFlangerValues f = LegacyFlangerValuesOf(flanger, 48000.0f, 120.0f);
        EXPECT_EQ(f.delayFrames, c.frames) << c.delayMs;
        EXPECT_NEAR(f.depthFrames, c.flangerDepth, 1e-5) << c.delayMs;
        // With the default settings the speed passes through in Hz, and the tempo of 120 handed to
        // the conversion leaves it alone.
        EXPECT_EQ(f.speedHz, 2.0f);

        BParFXChorus chorus;
        chorus.SetDefaults();
        chorus.delayTime = c.delayMs;
        chorus.values[BParFXChorus::Depth] = c.depth;
        const LegacyChorusValues ch = LegacyChorusValuesOf(chorus, 48000.0f, 120.0f);
        EXPECT_EQ(ch.delayFrames, c.frames) << c.delayMs;
        EXPECT_NEAR(ch.depthFrames, c.chorusDepth, 1e-5) << c.delayMs;
    }

    BParFXDelay delay;
    delay.SetDefaults();
    // 1e7 ms at 48000 Hz would be 480 million frames, so the limit has to hold before the value
    // serves as a line length. The 250 ms below is the plain case: 250 * 44.1 = 11025.
    delay.values[BParFXDelay::Time] = 1e7f;
    EXPECT_EQ(LegacyDelayValuesOf(delay, 48000.0f, 120.0f).delayFrames, LegacyDelayValues::kMaxFrames);
    delay.values[BParFXDelay::Time] = 250.0f;
    EXPECT_EQ(LegacyDelayValuesOf(delay, 44100.0f, 120.0f).delayFrames, 11025);
}

TEST(EffectTransferConversions, OverdriveTableAndGrindle)
{
    // Reference for the table: powers of two at 60 steps per octave with straight lines between
    // them. Step 1200 is 1, so 1200.25 gives 1 + 0.25 * (2^(1/60) - 1), about 1.0029. Below 0 the
    // result drops to 0 instead of the first entry's 2^-20, and from 2400 on it stays at 2^20.
    const auto f = [](double x) {
        if (x < 0.0)
            return 0.0;
        if (x >= 2400.0)
            return std::exp2(20.0);
        const double i = std::floor(x);
        const double a = std::exp2(i / 60.0 - 20.0), b = std::exp2((i + 1.0) / 60.0 - 20.0);
        return a + (b - a) * (x - i);
    };
    // The points sit on both sides of each end and of whole steps, where an index could run past
    // the table. The tolerance is relative for results above 1 and absolute below.
    for (double x : {-1.0, 0.0, 0.5, 1.0, 1716.8816, 1200.25, 2399.0, 2399.999, 2400.0, 5000.0})
        EXPECT_NEAR(OverdriveExp(x), f(x), 1e-12 * std::max(f(x), 1.0)) << x;

    // The last number is a mask of the values to take over, one bit per value in field order; 255
    // includes all five.
    GrindleValues values{0.3f, 0.6f, 0.2f, 0.7f, 0.4f, 255};
    GrindleState state;
    const float k = 0.5f;
    UpdateGrindle(state, values, k);
    // Starting from the float literals gives the reference the same rounding as the stored values.
    // The bright value is rescaled before use: 40 * 0.7 + 130 = 158.
    const double tone = 0.3f, drive = 0.6f, bass = 0.2f, bright = 40.0 * double(0.7f) + 130.0, clean = 0.4f;
    // Coefficients are scaled by k and held at 1. Here f(1737.13) is about 495, so half of it is
    // far past the limit and 1 is expected.
    EXPECT_NEAR(state.toneCoefficient, std::min(f(225.0 * tone * tone + 1716.8816) * k, 1.0), 1e-6);
    // All at once: the mid coefficient takes the new bright value.
    EXPECT_NEAR(state.midCoefficient, std::min(f((bright - 40.0 * drive) * 5.0 + 1381.8816) * k, 1.0), 1e-6);
    // Gains are not scaled by k. The full drive range covers 199.31567 steps, which is a factor of
    // 10 at 60 steps per octave; the clean level's 398.63135 steps make a factor of 100.
    EXPECT_NEAR(state.driveGain, 4.0 * f(199.31567 * drive + 1550.7957), 1e-6 * state.driveGain);
    EXPECT_NEAR(state.bassCoefficient, std::min(f(570.0 - 400.0 * bass + 1381.8816) * k, 1.0), 1e-6);
    EXPECT_NEAR(state.cleanLevel, 0.5 * f(398.63135 * clean + 1070.4448), 1e-6 * state.cleanLevel);
    EXPECT_TRUE(state.stagesChanged);

    // The bass alone leaves everything else.
    GrindleState only = state;
    // Mask 4 selects only the third value, the bass. The 0.9s differ from what the state was built
    // with, so taking one over by mistake could alter the other coefficients.
    UpdateGrindle(only, {0.9f, 0.9f, 1.0f, 0.9f, 0.9f, 4}, k);
    EXPECT_EQ(only.toneCoefficient, state.toneCoefficient);
    EXPECT_EQ(only.midCoefficient, state.midCoefficient);
    EXPECT_NEAR(only.bassCoefficient, std::min(f(570.0 - 400.0 + 1381.8816) * k, 1.0), 1e-6);
}

TEST(EffectTransferConversions, IndexMappings)
{
    // Option words run backwards, 0 to 1.0 and 2 to 0.0, and any other word gives -1. That -1 does
    // not reach a core as such, because SetCoreParameter clamps it to 0.
    const std::pair<int32_t, float> words[] = {{0, 1.0f}, {1, 0.5f}, {2, 0.0f}, {3, -1.0f}, {-1, -1.0f}};
    for (auto [word, value] : words)
        EXPECT_EQ(TorquonOptionValue(word), value) << word;
    // The position is the transfer index and the entry is the core's own index, so transfer index
    // 7 lands on core index 10. Positions outside the table give -1.
    const int32_t torquon[] = {25, 49, 52, 4, 3, 44, 18, 10, 21, 5, 12, 15, 11};
    for (int32_t i = 0; i < 13; ++i)
        EXPECT_EQ(TorquonCoreParameter(i), torquon[i]);
    EXPECT_EQ(TorquonCoreParameter(-1), -1);
    EXPECT_EQ(TorquonCoreParameter(13), -1);

    // The value is (n - 2) / 10 held to 0..1, so 7 notches give 0.5 and fewer than 2 still give 0.
    const std::pair<int32_t, double> notches[] = {{0, 0.0}, {1, 0.0}, {2, 0.0}, {7, 0.5}, {12, 1.0}, {13, 1.0}};
    for (auto [n, value] : notches)
        EXPECT_NEAR(SpiraleNotchValue(n), value, 1e-7) << n;
    // The value is v / 96 held to 0..1, so 48 gives 0.5.
    const std::pair<int32_t, double> steps[] = {{-5, 0.0}, {48, 0.5}, {96, 1.0}, {200, 1.0}};
    for (auto [v, value] : steps)
        EXPECT_NEAR(ZephlanStepValue(v), value, 1e-7) << v;

    // S(0.5 - t) / S(0.5 + t) of the seventh-order sine series.
    const auto s = [](double u) { return u - u * u * u / 6 + std::pow(u, 5) / 120 - std::pow(u, 7) / 5040; };
    // For 120 Hz at 48000 Hz, t is about 0.00784 and the expected coefficient about 0.972.
    const double t = 2.0 / 48000.0 * 120.0 * (std::numbers::pi / 2.0) * 0.9987809049669;
    EXPECT_NEAR(LfeCrossoverCoefficient(120.0, 48000.0), s(0.5 - t) / s(0.5 + t), 1e-12);
}

// Indexed values: clamped, NaN as 0, sent once until they change.
TEST(EffectTransferRows, AnUnchangedCoreValueReachesTheCoreOnce)
{
    RecordingEffect effect;
    BParFX spirale = Block(BParFX::kSpirale);
    spirale.ApplyToEffect(nullptr, effect);
    const size_t first = effect.sent.size();
    // The first transfer sends all eleven values, since nothing has been sent to compare them
    // with.
    EXPECT_EQ(first, 11u);
    spirale.ApplyToEffect(nullptr, effect);
    EXPECT_EQ(effect.sent.size(), first);  // nothing new

    spirale.spirale.values[BParFXSpirale::Mix] = 0.25f;
    spirale.ApplyToEffect(nullptr, effect);
    ASSERT_EQ(effect.sent.size(), first + 1);
    EXPECT_EQ(effect.sent.back(), std::make_pair(6, 0.25f));

    RecordingEffect bounds;
    const std::pair<float, float> cases[] = {{2.0f, 1.0f}, {-3.0f, 0.0f}, {kNaN, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f}};
    // Each case gets its own index. At a shared index -3 and NaN, which both become 0, would count
    // as a repeat and the second would not be sent.
    int32_t index = 40;
    for (auto [in, out] : cases) {
        bounds.SetCoreParameter(index, in);
        ASSERT_FALSE(bounds.sent.empty());
        EXPECT_EQ(bounds.sent.back(), std::make_pair(index, out)) << in;
        ++index;
    }
    const size_t before = bounds.sent.size();
    // Repeats are judged after clamping: 7 becomes 1, which index 40 already holds from the first
    // case. The negative index on the next line is dropped outright.
    bounds.SetCoreParameter(40, 7.0f);  // clamps to what was sent
    bounds.SetCoreParameter(-1, 0.5f);
    EXPECT_EQ(bounds.sent.size(), before);

    // The values outlive a new rate: the wrappers hand them to their
    // prepared cores themselves, and the next transfer sends no repeat.
    effect.SetValue(48000.0f);
    spirale.ApplyToEffect(nullptr, effect);
    // Still one more than the first transfer, from the Mix change: the new rate must not clear the
    // memory of what was sent.
    EXPECT_EQ(effect.sent.size(), first + 1);
}

TEST(EffectTransferRows, CoreKindsSendTheirIndicesInOrder)
{
    BParFX quorin = Block(BParFX::kQuorinReverb);
    quorin.quorinReverb.mode = 1;
    // Nine different values, all inside 0..1, so a swapped pair shows up and clamping changes none
    // of them.
    const float q[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    std::copy(std::begin(q), std::end(q), quorin.quorinReverb.values);
    RecordingEffect reverb;
    quorin.ApplyToEffect(nullptr, reverb);
    const std::vector<std::pair<int32_t, float>> expected = {{10, 1.0f}, {0, 0.1f}, {1, 0.2f}, {2, 0.3f},
        {3, 0.4f}, {4, 0.5f}, {5, 0.6f}, {6, 0.7f}, {7, 0.8f}, {9, 0.9f}, {8, 1.0f}};
    // The whole list is compared because order counts: the mode goes first at index 10, and index
    // 9 comes before 8.
    EXPECT_EQ(reverb.sent, expected);

    // Torquon: 1 - mix at 6, the compressor again at 8, option words mapped
    // (and -1 clamped) at 9-12; the option flag follows what the core reports
    // for its external-key switch (core index 10, where transfer index 7 lands).
    BParFX torquon = Block(BParFX::kTorquon);
    torquon.torquon.values[BParFXTorquon::Mix] = 0.25f;
    torquon.torquon.values[BParFXTorquon::Compress] = 0.375f;
    torquon.torquon.detectorHpfMode = 0;
    torquon.torquon.saturationMode = 1;
    torquon.torquon.characterMode = 2;
    torquon.torquon.channelLinkMode = 5;
    FlaggedCoreEffect torq;
    // Index 10 is where the effect must look for the switch. 0.75 reads as on, so the flag checked
    // at the end turns true.
    torq.reported = 10;
    torq.reportedValue = 0.75f;
    torquon.ApplyToEffect(nullptr, torq);
    ASSERT_EQ(torq.sent.size(), 13u);
    // The recorded indices are transfer indices, not the core's own numbers; TorquonCoreParameter
    // does that mapping separately.
    EXPECT_EQ(torq.sent[6], std::make_pair(6, 0.75f));
    EXPECT_EQ(torq.sent[8], std::make_pair(8, 0.375f));
    EXPECT_EQ(torq.sent[9], std::make_pair(9, 1.0f));
    EXPECT_EQ(torq.sent[10], std::make_pair(10, 0.5f));
    EXPECT_EQ(torq.sent[11], std::make_pair(11, 0.0f));
    EXPECT_EQ(torq.sent[12], std::make_pair(12, 0.0f));
    EXPECT_TRUE(torq.flag);

    // Echora: the model routes its values; time in ms x 0.0005, at most 1.
    BParFX echora = Block(BParFX::kEchoraDelay);
    echora.echoraDelay.mode = 2;
    // 5000 * 0.0005 = 2.5 is held at 1 and arrives as the sixth pair, at index 10.
    echora.echoraDelay.values[BParFXEchoraDelay::Time] = 5000.0f;
    echora.echoraDelay.values[BParFXEchoraDelay::TapeAge] = 0.3f;
    RecordingEffect delay;
    echora.ApplyToEffect(nullptr, delay);
    std::vector<int32_t> indices;
    for (auto [i, v] : delay.sent)
        indices.push_back(i);
    EXPECT_EQ(indices, (std::vector<int32_t>{89, 103, 100, 102, 101, 10, 5, 2, 3, 7}));
    EXPECT_NEAR(delay.sent[0].second, 0.4, 1e-7);
    EXPECT_EQ(delay.sent[2].second, 0.3f);
    EXPECT_EQ(delay.sent[5].second, 1.0f);
}

TEST(EffectTransferRows, KindsReachTheirSetterAndTheCommonStep)
{
    SetterEffect<LoFiValues> lofi;
    // Set by hand because the conversion needs the effect's rate: 44100 over the 50 Hz floor gives
    // the step of 882 checked below.
    lofi.rate = 44100.0f;
    BParFX block = Block(BParFX::kLoFi);
    block.lofi.values[BParFXLoFi::SampleRate] = 0.0005f;
    block.bypassed = true;
    block.ApplyToEffect(nullptr, lofi);
    EXPECT_EQ(lofi.calls, 1);
    EXPECT_NEAR(lofi.last.step, 882.0, 1e-3);
    EXPECT_EQ(lofi.disabled, 1);
    EXPECT_EQ(lofi.outputLevelTarget, 0.8f);
    EXPECT_EQ(lofi.parametersChanged, 1);

    // The dry level goes only to the kinds with a dry path; a NaN level is silence.
    SetterEffect<PlainValues<BParFXGainer>> gainer;
    BParFX gain = Block(BParFX::kGainer);
    gain.dryLevel = 0.3f;
    // NaN is handled differently in the two places: the common output level falls to 0, while the
    // gainer's own gain on the next line falls back to its parameter default.
    gain.outputLevel = kNaN;
    gain.gainer.values[BParFXGainer::Gain] = kNaN;
    gain.ApplyToEffect(nullptr, gainer);
    EXPECT_EQ(gainer.dryLevelTarget, 0.3f);
    EXPECT_EQ(gainer.outputLevelTarget, 0.0f);
    EXPECT_EQ(gainer.last.values[BParFXGainer::Gain], GetParameterDefault(ParameterId::gn_gain));
    SetterEffect<StereoValues> stereo;
    BParFX spread = Block(BParFX::kStereoSpread);
    spread.dryLevel = 0.3f;
    spread.ApplyToEffect(nullptr, stereo);
    EXPECT_EQ(stereo.dryLevelTarget, 0.0f);
    EXPECT_EQ(stereo.calls, 1);

    // A class of another kind takes the common step and nothing of the row.
    SetterEffect<LoFiValues> other;
    // The block yields StereoValues, but this class only implements the setter for LoFiValues, so
    // its setter stays uncalled while the output level still arrives.
    Block(BParFX::kStereoSpread).ApplyToEffect(nullptr, other);
    EXPECT_EQ(other.calls, 0);
    EXPECT_EQ(other.outputLevelTarget, 0.8f);

    // Codes without a row take nothing, not even the level.
    for (int32_t type : {0, 1, 35, 36, 47, -3}) {
        // A new instance for each code, so that 1.0 and 0 are the untouched starting values and a
        // level of 0.8 would give away a transfer.
        SetterEffect<LoFiValues> untouched;
        Block(type).ApplyToEffect(nullptr, untouched);
        EXPECT_EQ(untouched.outputLevelTarget, 1.0f) << type;
        EXPECT_EQ(untouched.parametersChanged, 0) << type;
    }
}

// The panner's layout change stops processing for the transfer; other
// changes and a transfer without an engine do not.
class SurroundPannerTransfer : public EngineTest {};

// Plays the panner's part in the layout protocol: ChangesLayout is asked first, and its answer
// decides whether ApplyTransfer runs with processing stopped.
class RecordingPanner : public BEffectBase, public SurroundPannerSetter {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    bool ChangesLayout(const SurroundPannerValues& values) const override
    {
        // `speakers` starts at -1, so the first transfer counts as a layout change. ApplyTransfer
        // then stores the count, which makes a second transfer of the same block an ordinary one.
        return values.block->speakerCount != speakers;
    }
    void ApplyTransfer(const SurroundPannerValues& values) override
    {
        if (engine != nullptr) {
            // The lock returns the depth held before the call: 1 if the transfer already stopped
            // processing, 0 if not. The unlock must follow at once, or the probe itself would
            // leave processing stopped.
            depthDuringTransfer = engine->LockProcessing(false);
            engine->UnlockProcessing();
        }
        speakers = values.block->speakerCount;
        rebuildAllowed = values.mayRebuild;
        lfeGain = values.lfeGain;
    }
    BEngine* engine = nullptr;
    int32_t speakers = -1;
    int32_t depthDuringTransfer = -1;
    bool rebuildAllowed = false;
    float lfeGain = 0.0f;
};

TEST_F(SurroundPannerTransfer, ALayoutChangeRunsWithProcessingStopped)
{
    // Declared before the panner, which keeps a plain pointer to the engine, so the engine is
    // destroyed after it.
    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    engine_test::MakeOneGroupEngine(engine, program);
    RecordingPanner panner;
    panner.engine = engine.get();
    BParFX block = Block(BParFX::kSurroundPanner);
    // -6 must come out as exactly half, so the conversion halves the gain every 6 dB. The usual
    // 10^(-6/20) would give 0.5012 and miss the tolerance.
    block.surroundPanner.values[BParFXSurroundPanner::LFE] = -6.0f;
    block.ApplyToEffect(engine.get(), panner);
    EXPECT_EQ(panner.depthDuringTransfer, 1);
    EXPECT_TRUE(panner.rebuildAllowed);
    EXPECT_NEAR(panner.lfeGain, 0.5, 1e-7);

    block.ApplyToEffect(engine.get(), panner);  // same layout
    EXPECT_EQ(panner.depthDuringTransfer, 0);
    // Nothing stays locked.
    EXPECT_EQ(engine->LockProcessing(false), 0);
    // Undoes the lock taken by the check above, so the engine is destroyed with its lock depth
    // back at 0.
    engine->UnlockProcessing();
}

} // namespace effect_transfer_test
