// The Chimer clean amplifier heard on an instrument's main bus through the
// host's render entry with a plucked string read from a WAV file: the same
// output at every host buffer length, the treble knob kept across a device
// rate change, and its tail ending after the note.

#include "engine/effects/ampmodels/BEffectChimer.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace chimer_heard {

using engine_test::WetEffectHeardTest;
using sample_signals::PluckedString;
using sample_signals::Signal;

constexpr float kChimerHeardRate = 44100.0f;

class ChimerHeard : public WetEffectHeardTest {
protected:
    void UseChimer(const std::vector<float>& knobs)
    {
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kChimer;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        block->chimer.option578 = false;
        std::copy(knobs.begin(), knobs.end(), block->chimer.values);
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(dynamic_cast<BEffectChimer*>(program_->GetMainBus().effectInstances[0].object), nullptr);
    }
};

TEST_F(ChimerHeard, ItSoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    Signal reference;
    for (const uint32_t length : {441u, 1u, 17u, 33u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kChimerHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString()));
        ASSERT_NO_FATAL_FAILURE(UseChimer({0.6f, 0.5f, 0.5f, 0.5f}));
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

// The treble set by an edit, then the device rate changed: 3 kHz against
// 300 Hz stays where it was, and differs from the other end of the knob.
TEST_F(ChimerHeard, TheTrebleKnobHoldsAcrossARateChange)
{
    ExpectTheTrebleKnobHoldsAcrossARateChange(ParameterId::cm_treble,
                                              [&] { ASSERT_NO_FATAL_FAILURE(UseChimer({0.5f, 0.5f, 0.5f, 0.5f})); });
}

// After the string has died away the amplifier hisses on for its tail, then
// the engine lets it rest: it no longer sounds.
TEST_F(ChimerHeard, ItsTailEndsAfterTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kChimerHeardRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString()));
    ASSERT_NO_FATAL_FAILURE(UseChimer({0.6f, 0.5f, 0.5f, 0.5f}));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -30.0);
    EXPECT_LT(sample_signals::PeakDb(out[0], 44100 * 3, 44100 * 4), -60.0);
    EXPECT_FALSE(SoundingMainBusEffect()->IsSounding());
}

} // namespace chimer_heard
