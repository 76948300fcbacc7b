// "Ferrum Bus Comp" keyed from a side chain, heard through the host's render
// entry: a kick in one group, sent to the side chain of a bus, ducks a pad
// that another group plays on that bus, and the bus is what the compressor
// core alone makes of the dry pad keyed by the dry kick, to the frame.

#include "dsp/G_BusComp.h"
#include "engine/effects/BEffectSSLGBusCompSC.h"
#include "engine/effects/BEffectSends.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bus_comp_side_chain_heard {

using OV::DSP::CSL::G_BusComp;
using sample_signals::RmsDb;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kBus = 3;
constexpr int32_t kPadGroup = 0;
constexpr int32_t kKickGroup = 1;
// After the amplifier, so that what is sent is what the group plays.
constexpr int32_t kModuleSlot = 7;
constexpr int32_t kKickAt = 11025;
constexpr size_t kFrames = 33075;

// A 55 Hz sine that falls by 60 dB in 0.2 s, starting at full level.
Signal Kick()
{
    Signal kick(1, std::vector<float>(size_t(kRate * 0.3f)));
    for (size_t i = 0; i < kick[0].size(); ++i) {
        const double t = double(i) / kRate;
        kick[0][i] = float(0.9 * std::exp(-t * 34.5) * std::sin(2.0 * std::numbers::pi * 55.0 * t));
    }
    return kick;
}

enum class Heard { kKeyedPad, kDryPad, kDryKick };

class BusCompSideChainHeard : public engine_test::HostedGroupTest {
protected:
    // Pad on keys up to 63 in group 0, routed to bus 3; kick from key 64 in
    // group 1, which sends it at unity to the side chain of bus 3.
    void MakeInstrument(Heard heard)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
        engine_test::AddSampleZone(*program_, NewSample(sample_signals::Sine(int64_t(kRate) * 2, kRate, 330.0, 0.25)), 0, 63,
                      kPadGroup);
        engine_test::AddSampleZone(*program_, NewSample(Kick()), 64, 127, kKickGroup);
        program_->GetGroup(kPadGroup)->output = BVoice::kDestinationBusBase + kBus;
        BGroup& kick = *program_->GetGroup(kKickGroup);
        BParFX* module = kick.insertEffects.ResetSlot(kModuleSlot);
        ASSERT_NE(module, nullptr);
        module->effectType = BParFX::kSendLevels;
        std::fill(std::begin(module->sendLevels.values), std::end(module->sendLevels.values), 0.0f);
        module->sendLevels.values[BEffectSends::SideChainLevel(kBus)] = 1.0f;
        kick.RebuildModulation(true, true, false, true);
        // One of the three is heard: the kick's own output is off but for its dry render.
        for (int32_t i = 0; i < 2; ++i) {
            rack_->GetVoiceRenderer().SetRoutingCode(0, kKickGroup, i, i, heard == Heard::kDryKick ? 4 : 0);
            if (heard == Heard::kDryKick)
                rack_->GetVoiceRenderer().SetRoutingCode(0, kPadGroup, i, i, 0);
        }
        if (heard == Heard::kKeyedPad) {
            ASSERT_NO_FATAL_FAILURE(PutKeyedBusComp());
        }
    }

    void PutKeyedBusComp()
    {
        BInsertBus& bus = *program_->GetBus(kBus);
        BParFX* block = bus.effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kSSLGBusComp;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        float* v = block->sslgBusComp.values;
        v[BParFXSSLGBusComp::Threshold] = 0.3f;
        v[BParFXSSLGBusComp::Makeup] = 0.2f;
        v[BParFXSSLGBusComp::Attack] = 1.0f / 6.0f;
        v[BParFXSSLGBusComp::Release] = 3.0f / 6.0f;
        v[BParFXSSLGBusComp::Ratio] = 0.5f;
        v[BParFXSSLGBusComp::Mix] = 1.0f;
        block->sslgBusComp.option572 = true;
        bus.RecreateEffects(true, false, false, -1, true);
        effect_ = dynamic_cast<BEffectSSLGBusCompSC*>(bus.effectInstances[0].object);
        ASSERT_NE(effect_, nullptr);
        block_ = block;
    }

    Signal PlayBoth(uint32_t length)
    {
        return Play({{0, 0x90, 48, 100}, {kKickAt, 0x90, 72, 127}, {kKickAt + 8000, 0x80, 72, 0}}, int32_t(kFrames),
                    int32_t(length));
    }

    BEffectSSLGBusCompSC* effect_ = nullptr;
    BParFX* block_ = nullptr;
};

// The core alone: the dry pad keyed by the dry kick `shift` frames late,
// the key switched off from frame `keyOff` on.
Signal KeyedAlone(const Signal& pad, const Signal& kick, const BParFXSSLGBusComp& block, size_t shift,
                  size_t keyOff = SIZE_MAX)
{
    G_BusComp core;
    core.setNumInputs(4);
    core.setNumOutputs(2);
    core.init();
    core.setSampleRate(kRate, 32);
    core.reset();
    const float* v = block.values;
    core.setParameter(G_BusComp::kThreshold, v[BParFXSSLGBusComp::Threshold]);
    core.setParameter(G_BusComp::kMakeup, v[BParFXSSLGBusComp::Makeup]);
    core.setParameter(G_BusComp::kAttack, v[BParFXSSLGBusComp::Attack]);
    core.setParameter(G_BusComp::kRelease, v[BParFXSSLGBusComp::Release]);
    core.setParameter(G_BusComp::kRatio, v[BParFXSSLGBusComp::Ratio]);
    core.setParameter(G_BusComp::kMix, v[BParFXSSLGBusComp::Mix]);
    core.setParameter(G_BusComp::kLink, block.option571 ? 1.0f : 0.0f);
    core.setParameter(G_BusComp::kExternalKey, 1.0f);
    core.resume();
    const size_t frames = std::min(pad[0].size(), kick[0].size());
    std::vector<float> key[2] = {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = shift; f < frames; ++f)
            key[c][f] = kick[c][f - shift];
    Signal out(2, std::vector<float>(frames));
    for (size_t f = 0; f < frames;) {
        auto n = uint32_t(std::min<size_t>(32, frames - f));
        if (f < keyOff && f + n > keyOff)
            n = uint32_t(keyOff - f);
        if (f == keyOff) {
            core.setParameter(G_BusComp::kExternalKey, 0.0f);
            core.setNumInputs(2);
        }
        const float* in[4] = {pad[0].data() + f, pad[1].data() + f, key[0].data() + f, key[1].data() + f};
        float* o[2] = {out[0].data() + f, out[1].data() + f};
        core.process(in, o, n, nullptr, 0);
        f += n;
    }
    return out;
}

double LargestDifference(const Signal& a, const Signal& b)
{
    double largest = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < kFrames; ++f)
            largest = std::max(largest, std::fabs(double(a[c][f]) - double(b[c][f])));
    return largest;
}

TEST_F(BusCompSideChainHeard, AKickOnTheSideChainDucksThePadOnTheBusToTheFrame)
{
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << length << " frames");
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(Heard::kDryPad));
        const Signal pad = PlayBoth(length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(Heard::kDryKick));
        const Signal kick = PlayBoth(length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(Heard::kKeyedPad));
        const Signal heard = PlayBoth(length);
        // The core hears the key as two inputs behind the pad's.
        EXPECT_EQ(effect_->core.getNumInputs(), 4);
        EXPECT_EQ(effect_->core.getNumOutputs(), 2);

        // Before the kick the pad is below the threshold and passes as it is.
        for (size_t f = 0; f < size_t(kKickAt); ++f)
            ASSERT_EQ(heard[0][f], pad[0][f]) << "frame " << f;
        const size_t from = kKickAt + 441;
        const size_t to = kKickAt + 4410;
        const double ducked = RmsDb(heard[0], from, to) - RmsDb(pad[0], from, to);
        EXPECT_LT(ducked, -6.0);
        RecordProperty("ducking dB", std::to_string(ducked));
        // To the frame: the core keyed by the dry kick gives the bus, a frame
        // either way does not.
        const BParFXSSLGBusComp& values = block_->sslgBusComp;
        EXPECT_LE(LargestDifference(heard, KeyedAlone(pad, kick, values, 0)), 1e-6);
        EXPECT_GT(LargestDifference(heard, KeyedAlone(pad, kick, values, 1)), 1e-4);
    }
}

// The key switched off while the kick ducks the pad: from then on the pad
// keys itself and its gain moves along the envelope, without a click: no step of -60 dBFS or more against
// the core alone switched at the same frame, and no bend sharper than the
// pad's own.
TEST_F(BusCompSideChainHeard, SwitchingTheKeyOffWhileTheNoteDucksDoesNotClick)
{
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << length << " frames");
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(Heard::kDryPad));
        const Signal pad = PlayBoth(length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(Heard::kDryKick));
        const Signal kick = PlayBoth(length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(Heard::kKeyedPad));
        size_t switched = 0;
        const Signal heard = Play({{0, 0x90, 48, 100}, {kKickAt, 0x90, 72, 127}, {kKickAt + 8000, 0x80, 72, 0}},
                                  int32_t(kFrames), int32_t(length), [&](int32_t done) {
                                      if (switched == 0 && done >= kKickAt + 2205) {
                                          block_->sslgBusComp.option572 = false;
                                          program_->GetBus(kBus)->RecreateEffects(false, false, true, 0, false);
                                          switched = size_t(done);
                                      }
                                  });
        ASSERT_GT(switched, 0u);
        EXPECT_EQ(effect_->core.getNumInputs(), 2);
        const Signal alone = KeyedAlone(pad, kick, block_->sslgBusComp, 0, switched);
        EXPECT_LT(LargestDifference(heard, alone), 1e-3);
        const double padBend = sample_signals::LargestCurvature(pad[0], size_t(kKickAt), kFrames);
        EXPECT_LE(sample_signals::LargestCurvature(heard[0], switched - 100, switched + 4410), padBend);
    }
}

} // namespace bus_comp_side_chain_heard
