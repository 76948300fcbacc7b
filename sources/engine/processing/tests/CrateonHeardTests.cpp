// The Crateon amplifier heard on an instrument's main bus and in its group's
// insert chain, through the host's render entry with a plucked string read
// from a WAV file: the same output at every host buffer length, a treble
// corner and the knobs kept across a device rate change, and silence once the
// string has died away.

#include "engine/effects/ampmodels/BEffectCrateon.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace crateon_heard {

using engine_test::WetEffectHeardTest;
using sample_signals::PluckedString;
using sample_signals::Signal;

constexpr float kCrateonHeardRate = 44100.0f;

// Knobs in the block's order; the tremolo off where levels are measured.
const std::vector<float> kPlayedKnobs = {0.7f, 0.6f, 0.4f, 0.6f, 0.3f, 0.5f, 0.5f};

class CrateonHeard : public WetEffectHeardTest {
protected:
    void UseCrateon(const std::vector<float>& knobs, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kCrateon;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        block->crateon.option587 = false;
        std::copy(knobs.begin(), knobs.end(), block->crateon.values);
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(dynamic_cast<BEffectCrateon*>(Group().effectInstances[0].object), nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(dynamic_cast<BEffectCrateon*>(program_->GetMainBus().effectInstances[0].object), nullptr);
        }
    }
};

TEST_F(CrateonHeard, ItSoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    for (const bool inGroup : {false, true}) {
        Signal reference;
        for (const uint32_t length : {441u, 1u, 17u, 33u}) {
            SCOPED_TRACE(testing::Message() << (inGroup ? "in the group" : "on the bus") << ", buffers of " << length);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kCrateonHeardRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString()));
            ASSERT_NO_FATAL_FAILURE(UseCrateon(kPlayedKnobs, inGroup));
            Signal out = Play(events, 20000, int32_t(length));
            for (auto& channel : out)
                channel.resize(20000);
            if (length == 441u) {
                reference = out;
                EXPECT_GT(sample_signals::PeakDb(out[0], 2000, 12000), -30.0);
                continue;
            }
            for (size_t c = 0; c < 2; ++c) {
                const auto differ = std::mismatch(out[c].begin(), out[c].end(), reference[c].begin());
                EXPECT_EQ(differ.first, out[c].end())
                    << "channel " << c << " differs from frame " << (differ.first - out[c].begin());
            }
        }
    }
}

// The brilliant channel's treble set by an edit, then the device rate
// changed: 3 kHz against 300 Hz stays where it was (the treble corner
// followed the rate, the edited knob was kept), and differs from the other
// end of the knob.
TEST_F(CrateonHeard, TheTrebleKnobHoldsAcrossARateChange)
{
    ExpectTheTrebleKnobHoldsAcrossARateChange(ParameterId::cn_treble, [&] {
        ASSERT_NO_FATAL_FAILURE(UseCrateon({0.0f, 0.8f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f}, false));
    });
}

// Once the string has died away the bus gives exact zeros: every stage
// rests on its quiescent point and nothing lingers as denormals.
TEST_F(CrateonHeard, SilenceFollowsTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kCrateonHeardRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString()));
    ASSERT_NO_FATAL_FAILURE(UseCrateon(kPlayedKnobs, false));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -30.0);
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
    EXPECT_FALSE(SoundingMainBusEffect()->IsSounding());
}

} // namespace crateon_heard
