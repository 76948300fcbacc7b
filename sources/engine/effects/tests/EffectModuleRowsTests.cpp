// What every effect class answers to the module framework, walked over the
// bus row of the creator table so that a class joins as soon as it has a
// creator: two instances of a pair render alike after the copy, a rate change
// keeps the settings, the reported latency is the impulse's arrival, and the
// tail ends once the input stops.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/effects/tests/EffectBlockValues.h"
#include "engine/effects/tests/PreparedEffect.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterField.h"
#include "engine/parblocks/BParFX.h"
#include "engine/units/BEffectBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>

namespace effect_module_rows {

using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr int32_t kFirstType = BParFX::kCompressor;
constexpr int32_t kLastType = BParFX::kLastType;
constexpr int32_t kModuleRowsBlock = 33;

using effect_block_values::BlockOf;

Signal Noise(int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (auto& channel : signal)
        for (float& x : channel)
            x = value(random);
    return signal;
}

Signal Heard(BEffectBase& effect, const Signal& input)
{
    PedalRig rig;
    effect.SetInputActive(true);
    return rig.Run(effect, input, kModuleRowsBlock);
}

// Largest difference of two renders, relative to the larger peak.
double RelativeDifference(const Signal& a, const Signal& b)
{
    double peak = 1e-12, difference = 0.0;
    for (size_t ch = 0; ch < a.size(); ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i) {
            peak = std::max({peak, std::fabs(double(a[ch][i])), std::fabs(double(b[ch][i]))});
            const double d = std::fabs(double(a[ch][i]) - double(b[ch][i]));
            difference = std::isnan(d) ? 1e9 : std::max(difference, d);
        }
    return difference / peak;
}

std::string NameOf(const BEffectBase& effect)
{
    return typeid(effect).name();
}

using EffectModuleRows = EngineTest;

// The copy of a two-instance pair takes the settings: from the next block
// the running instance renders what the one holding the values renders.
TEST_F(EffectModuleRows, ACopyRendersAsItsSourceFromTheNextBlock)
{
    int32_t classes = 0;
    for (int32_t type = kFirstType; type <= kLastType; ++type) {
        const BParFX moved = BlockOf(type, true);
        PreparedEffect source(moved, 44100.0f);
        if (source.effect == nullptr)
            continue;
        ++classes;
        PreparedEffect copy(BlockOf(type, false), 44100.0f);
        ASSERT_NE(copy.effect, nullptr) << type;
        copy.effect->CopyState(*source.effect);
        copy.effect->CopyParameters(*source.effect);
        const Signal input = Noise(4410, uint32_t(type));
        const double difference = RelativeDifference(Heard(*source.effect, input), Heard(*copy.effect, input));
        EXPECT_LT(difference, 1e-6) << "type " << type << " " << NameOf(*source.effect);
    }
    EXPECT_GT(classes, 30);
}

// Prepared at 44.1 kHz and given the new rate, as the engine does.
Signal HeardAfterRateChange(const BParFX& block, bool applyAgain, const Signal& input)
{
    PreparedEffect rerated(block, 44100.0f);
    rerated.effect->SetValue(48000.0f);
    rerated.effect->SetChannelCount(2);
    if (applyAgain)
        block.ApplyToEffect(nullptr, *rerated.effect);
    return Heard(*rerated.effect, input);
}

// SetValue at a new rate resets the effect but keeps its settings: after
// the rebuild hands the values on again it renders as an instance given
// the same values at that rate.
TEST_F(EffectModuleRows, ARateChangeKeepsEveryParameter)
{
    for (int32_t type = kFirstType; type <= kLastType; ++type) {
        const BParFX moved = BlockOf(type, true);
        PreparedEffect fresh(moved, 48000.0f);
        if (fresh.effect == nullptr)
            continue;
        const Signal input = Noise(4800, uint32_t(type));
        const double difference = RelativeDifference(HeardAfterRateChange(moved, true, input), Heard(*fresh.effect, input));
        EXPECT_LT(difference, 1e-6) << "type " << type << " " << NameOf(*fresh.effect);
    }
}

// The modulatable wrappers hold their settings as the core's 0..1 values:
// they keep them through SetValue alone rather than falling to 0.
TEST_F(EffectModuleRows, AModulatableWrapperKeepsItsValuesWithoutANewTransfer)
{
    for (const int32_t type : {BParFX::kSpirale, BParFX::kZephlan, BParFX::kCantilo, BParFX::kHilbertLimiter,
                               BParFX::kTorquon}) {
        const BParFX moved = BlockOf(type, true);
        PreparedEffect fresh(moved, 48000.0f);
        ASSERT_NE(fresh.effect, nullptr) << type;
        const Signal input = Noise(4800, uint32_t(type));
        const double difference = RelativeDifference(HeardAfterRateChange(moved, false, input), Heard(*fresh.effect, input));
        EXPECT_LT(difference, 1e-6) << "type " << type << " " << NameOf(*fresh.effect);
    }
}

// The lag (0 to 2047 frames) at which the output follows the input best,
// and how closely (normalised correlation).
std::pair<int32_t, double> BestLag(const Signal& input, const Signal& output)
{
    std::pair<int32_t, double> best{-1, 0.0};
    const size_t n = input[0].size();
    // Plain pointers: the test code is unoptimised, and an indexing call per
    // sample made this search most of the test's time.
    const float* const heardIn = input[0].data();
    const float* const heardOut = output[0].data();
    for (int32_t lag = 0; lag < 2048; ++lag) {
        double cross = 0.0, in = 0.0, out = 0.0;
        for (size_t i = 4096; i + size_t(lag) < n; ++i) {
            const double x = heardIn[i], y = heardOut[i + size_t(lag)];
            cross += x * y;
            in += x * x;
            out += y * y;
        }
        const double r = in > 0.0 && out > 0.0 ? std::fabs(cross) / std::sqrt(in * out) : 0.0;
        if (r > best.second)
            best = {lag, r};
    }
    return best;
}

// The latency a class reports is where its output follows the input: the
// delay of the direct sound, measured on noise. Classes without a direct
// sound (fully wet delays and reverbs, the amp models' distortion) have no
// lag to measure.
TEST_F(EffectModuleRows, TheReportedLatencyIsTheMeasuredDelay)
{
    for (int32_t type = kFirstType; type <= kLastType; ++type) {
        PreparedEffect made(BlockOf(type, false), 44100.0f);
        if (made.effect == nullptr)
            continue;
        const Signal input = Noise(16384, 11);
        const auto [lag, match] = BestLag(input, Heard(*made.effect, input));
        if (match > 0.6)
            EXPECT_EQ(lag, made.effect->GetLatency()) << "type " << type << " " << NameOf(*made.effect);
        else
            EXPECT_EQ(made.effect->GetLatency(), 0) << "type " << type << " " << NameOf(*made.effect);
    }
}

bool CountsDownItsTail(int32_t type)
{
    switch (type) {
    case BParFX::kGrindle:
    case BParFX::kChimer:
    case BParFX::kCrateon:
    case BParFX::kLynxa:
    case BParFX::kGnarlix:
    case BParFX::kEmberline:
    case BParFX::kBounder:
    case BParFX::kMako62:
        return true;
    default:
        return false;
    }
}

// Once the input stops every class stops sounding: the overdrive and the
// amp models after their 2048-frame countdown, the others when their lines,
// followers or cores have died away.
TEST_F(EffectModuleRows, EveryTailEnds)
{
    constexpr int32_t kTailBlock = 441;
    for (int32_t type = kFirstType; type <= kLastType; ++type) {
        PreparedEffect made(BlockOf(type, false), 44100.0f);
        if (made.effect == nullptr)
            continue;
        Heard(*made.effect, Noise(4410, 3));
        PedalRig rig;
        made.effect->SetInputActive(false);
        const int32_t most = CountsDownItsTail(type) ? 2048 + kTailBlock : 44100 * 60;
        int32_t frames = 0;
        for (; frames <= most && made.effect->IsSounding(); frames += kTailBlock)
            rig.Run(*made.effect, pedal_rig::Silence(kTailBlock), kTailBlock);
        EXPECT_LE(frames, most) << "type " << type << " " << NameOf(*made.effect);
        if (CountsDownItsTail(type)) {
            EXPECT_GE(frames, 2048) << "type " << type << " " << NameOf(*made.effect);
        }
    }
}

} // namespace effect_module_rows
