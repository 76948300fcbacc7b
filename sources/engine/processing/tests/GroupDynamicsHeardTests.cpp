// The dynamics effects in a group's insert chain, heard through the host's
// render entry with a sampled instrument (a WAV file written and read back):
// every voice runs its own copy, so each of two notes is shaped by what its
// own signal drives, the same as when it plays alone.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace group_dynamics_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kGroupRate = 44100.0f;
constexpr double kRootTone = 440.0;   // key 60 plays the sample as it is
constexpr size_t kFirst = 22050;      // measured after every attack has settled
constexpr size_t kCount = 8820;       // 176 periods of the root tone, 352 of its octave
constexpr size_t kRenderFrames = kFirst + kCount;

// The complex amplitude of `frequency` over the window.
std::complex<double> Phasor(const std::vector<float>& x, double frequency)
{
    std::complex<double> sum;
    for (size_t i = kFirst; i < kFirst + kCount; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / kGroupRate);
    return 2.0 * sum / double(kCount);
}

double LevelDb(const std::vector<float>& x, double frequency)
{
    return 20.0 * std::log10(std::abs(Phasor(x, frequency)));
}

struct GroupEffectRow {
    const char* name;
    int32_t type;
    std::function<void(BParFX&)> configure;
    // The change of each note's level the effect makes, in dB.
    double lowestDb;
    double highestDb;
};

const std::vector<GroupEffectRow>& GroupEffectRows()
{
    static const std::vector<GroupEffectRow> rows = {
        {"classic compressor", BParFX::kCompressor,
         [](BParFX& b) {
             b.compressor.values[BParFXCompressor::Threshold] = -30.0f;
             b.compressor.mode = 0;
         },
         -22.0, -20.0},
        {"limiter +12 dB", BParFX::kLimiter, [](BParFX& b) { b.limiter.values[BParFXLimiter::InGain] = 12.0f; }, 5.5,
         6.5},
        {"inverter", BParFX::kInverter,
         [](BParFX& b) {
             b.inverter.option573 = true;
             b.inverter.option574 = true;
         },
         -0.01, 0.01},
        {"transient designer at -24 dB", BParFX::kTrans,
         [](BParFX& b) { b.trans.values[BParFXTrans::Input] = 0.0f; }, -24.1, -23.9},
        {"feedback compressor", BParFX::kFBComp,
         [](BParFX& b) {
             b.fbComp.values[BParFXFBComp::Input] = 0.5f;
             b.fbComp.values[BParFXFBComp::Ratio] = 1.0f;
         },
         // Its input gain less its reduction.
         12.5, 14.0},
        {"bus compressor", BParFX::kSSLGBusComp,
         [](BParFX& b) {
             float* v = b.sslgBusComp.values;
             v[BParFXSSLGBusComp::Threshold] = 0.0f;
             v[BParFXSSLGBusComp::Ratio] = 1.0f;
             v[BParFXSSLGBusComp::Mix] = 1.0f;
         },
         -30.0, -28.0},
    };
    return rows;
}

class GroupDynamicsHeard : public HostedGroupTest {
protected:
    // A 440 Hz sine at -6 dBFS on both channels, as a WAV file read back into the zone.
    void AddSineWavZone()
    {
        const Signal signal = sample_signals::Sine(int64_t(kGroupRate) * 2, kGroupRate, kRootTone, 0.5);
        AddWavFileZone(signal);
    }

    // The instrument with the effect (or none) in the group's first insert
    // slot, playing `keys` struck together in the first buffer.
    Signal PlayThroughGroup(const GroupEffectRow* row, const std::vector<uint8_t>& keys)
    {
        MakeHostedGroup(kGroupRate);
        // -24 dB after the group, so that the two limited notes together stay
        // clear of the output's limit.
        program_->volume = 0.0625f;
        AddSineWavZone();
        if (row != nullptr) {
            BParFX* block = Group().insertEffects.ResetSlot(0);
            EXPECT_NE(block, nullptr);
            block->effectType = row->type;
            block->outputLevel = 1.0f;
            block->dryLevel = 0.0f;
            row->configure(*block);
            Group().RebuildModulation(true, false, false, true);
            EXPECT_NE(Group().effectInstances[0].object, nullptr) << row->name;
            EXPECT_NE(Group().effectInstances[0].clone, nullptr) << row->name;
        }
        std::vector<Event> events;
        for (uint8_t key : keys)
            events.push_back({int32_t(events.size()), 0x90, key, 100});
        return Play(events, int32_t(kRenderFrames), 100);
    }
};

// Two notes an octave apart, each through its voice's copy: each note's
// level changes as the row says, by what it does alone, and the inverter
// turns both over.
TEST_F(GroupDynamicsHeard, EveryVoiceOfTwoNotesIsShapedByItsOwnCopy)
{
    const Signal dry = PlayThroughGroup(nullptr, {60, 72});
    ASSERT_GT(LevelDb(dry[0], kRootTone), -36.0);
    ASSERT_GT(LevelDb(dry[0], 2 * kRootTone), -36.0);
    for (const GroupEffectRow& row : GroupEffectRows()) {
        SCOPED_TRACE(row.name);
        const Signal both = PlayThroughGroup(&row, {60, 72});
        const Signal alone = PlayThroughGroup(&row, {60});
        for (const double tone : {kRootTone, 2 * kRootTone}) {
            const double change = LevelDb(both[0], tone) - LevelDb(dry[0], tone);
            EXPECT_GE(change, row.lowestDb) << tone << " Hz";
            EXPECT_LE(change, row.highestDb) << tone << " Hz";
        }
        // A copy shared by both voices would see both notes.
        EXPECT_NEAR(LevelDb(both[0], kRootTone), LevelDb(alone[0], kRootTone), 0.05);
        if (row.type == BParFX::kInverter) {
            for (const double tone : {kRootTone, 2 * kRootTone})
                EXPECT_LT(std::abs(Phasor(both[0], tone) + Phasor(dry[0], tone)),
                          1e-4 * std::abs(Phasor(dry[0], tone)));
        }
    }
}

} // namespace group_dynamics_heard
