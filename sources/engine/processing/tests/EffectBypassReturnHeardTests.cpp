// Every effect type with memory, switched off and on again while a sine
// plays through the main bus: what it held before the switch must not come
// back when it returns, and a latent effect must not step where its delayed
// output meets the plain signal. Steps between two frames stay within twice
// the larger of the sine's own and the effect's own.

#include "engine/effects/tests/EffectBlockValues.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace bypass_return_heard {

using engine_test::HostedGroupTest;

constexpr float kRate = 44100.0f;
constexpr double kTone = 220.0;
constexpr double kLevel = 0.5;
// Boundaries of 17- and 441-frame buffers: half a second of play fills
// lines and tails, then 0.17 s bypassed, then 0.6 s on again.
constexpr size_t kOffAt = 3 * 7497;
constexpr size_t kOnAt = 4 * 7497;
constexpr size_t kLength = kOnAt + size_t(kRate * 0.6);

struct Case {
    int32_t type;
    uint32_t bufferFrames;
};

// The types an instrument's chain offers that hold signal from one block to
// the next. The surround panner changes the channel count and switches at
// once; Send Levels passes its input as it is; the core cell is a hidden
// feature.
std::vector<Case> Cases()
{
    const int32_t types[] = {
        BParFX::kCompressor, BParFX::kLimiter,      BParFX::kShaper,      BParFX::kLoFi,
        BParFX::kStereoSpread, BParFX::kDistortion, BParFX::kGrindle,    BParFX::kRotator,      BParFX::kChimer,      BParFX::kBounder,
        BParFX::kMako62,     BParFX::kCrateon,      BParFX::kEmberline,   BParFX::kLynxa,
        BParFX::kGnarlix,    BParFX::kHowlo,        BParFX::kCabinet,     BParFX::kTape,
        BParFX::kTrans,      BParFX::kFBComp,       BParFX::kDIVOVA,      BParFX::kSSLGBusComp,
        BParFX::kSpirale,    BParFX::kZephlan,      BParFX::kCantilo,     BParFX::kHilbertLimiter,
        BParFX::kTorquon,    BParFX::kPhaser,       BParFX::kFlanger,     BParFX::kChorus,
        BParFX::kReverb,     BParFX::kQuorinReverb, BParFX::kPlateReverb, BParFX::kEchoraDelay,
        BParFX::kDelay,      BParFX::kIRC,
    };
    std::vector<Case> cases;
    for (const uint32_t frames : {17u, 441u})
        for (const int32_t type : types)
            cases.push_back({type, frames});
    return cases;
}

std::string NameOf(const testing::TestParamInfo<Case>& info)
{
    return "Type" + std::to_string(info.param.type) + "Buffers" + std::to_string(info.param.bufferFrames);
}

// The largest step between two neighbouring frames of either channel in [first, last).
double LargestStep(const sample_signals::Signal& y, size_t first, size_t last)
{
    double largest = 0.0;
    for (const std::vector<float>& channel : y)
        for (size_t i = first; i + 1 < last; ++i)
            largest = std::max(largest, std::fabs(double(channel[i + 1]) - double(channel[i])));
    return largest;
}

class EffectBypassReturnHeard : public HostedGroupTest, public testing::WithParamInterface<Case> {
protected:
    void UseEffect(int32_t type)
    {
        MakeHostedGroup(kRate);
        AddZone(sample_signals::Sine(int64_t(kLength) + 4410, kRate, kTone, kLevel));
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block_, nullptr);
        *block_ = effect_block_values::BlockOf(type, false);
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(SoundingMainBusEffect(), nullptr) << "type " << type;
    }

    void SetBypass(bool on)
    {
        const BParameterCell value = BParameterCell::Int(on ? 1 : 0);
        EXPECT_EQ(rack_->SetEngineParameter(0, ParameterId::effect_bypass, kValuePlain, &value, 0, -1, 1, true, false,
                                            true, false),
                  kParameterWriteDone);
        EXPECT_EQ(block_->bypassed != 0, on);
    }

    BParFX* block_ = nullptr;
};

TEST_P(EffectBypassReturnHeard, SwitchingTheEffectBackOnDoesNotClick)
{
    const Case c = GetParam();
    ASSERT_NO_FATAL_FAILURE(UseEffect(c.type));
    const sample_signals::Signal y = Render(kLength, c.bufferFrames, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == kOffAt)
            SetBypass(true);
        if (done == kOnAt)
            SetBypass(false);
    });
    const double sine = 2.0 * kLevel * std::sin(std::numbers::pi * kTone / kRate);
    const double own = LargestStep(y, kOffAt - size_t(kRate * 0.1), kOffAt);
    const double bound = 2.0 * std::max(sine, own);
    const double off = LargestStep(y, kOffAt - 1, kOnAt);
    const double on = LargestStep(y, kOnAt - 1, kLength);
    EXPECT_LE(off, bound) << "switched off; the effect's own step " << own;
    EXPECT_LE(on, bound) << "switched on; the effect's own step " << own;
}

INSTANTIATE_TEST_SUITE_P(EveryTypeWithMemory, EffectBypassReturnHeard, testing::ValuesIn(Cases()), NameOf);

} // namespace bypass_return_heard
