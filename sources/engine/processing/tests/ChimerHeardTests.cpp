// The Chimer clean amplifier heard on an instrument's main bus through the
// host's render entry with a plucked string read from a WAV file: the same
// output at every host buffer length, the treble knob kept across a device
// rate change, and its tail ending after the note.

#include "engine/effects/ampmodels/BEffectChimer.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace chimer_heard {

using engine_test::HostedGroupTest;
using sample_signals::PluckedString;
using sample_signals::Signal;
using sample_signals::ToneLevelDb;

constexpr float kChimerHeardRate = 44100.0f;

class ChimerHeard : public HostedGroupTest {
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
    Signal tones(2, std::vector<float>(44100));
    for (size_t f = 0; f < tones[0].size(); ++f)
        tones[0][f] = tones[1][f] = float(0.01 * std::sin(2.0 * std::numbers::pi * 300.0 * double(f) / 44100.0) +
                                          0.01 * std::sin(2.0 * std::numbers::pi * 3000.0 * double(f) / 44100.0));
    double measured[2][2] = {};
    for (const int treble : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "treble " << treble);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kChimerHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(tones));
        ASSERT_NO_FATAL_FAILURE(UseChimer({0.5f, 0.5f, 0.5f, 0.5f}));
        ASSERT_TRUE(EditMainBusEffect(ParameterId::cm_treble, BParameterCell::Float(float(treble))));
        for (int pass = 0; pass < 2; ++pass) {
            const double rate = pass == 0 ? 44100.0 : 96000.0;
            if (pass == 1) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
            }
            const Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.6), 100);
            const double low = ToneLevelDb(out[0], 300.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            const double high = ToneLevelDb(out[0], 3000.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            EXPECT_GT(low, -60.0) << rate;
            measured[treble][pass] = high - low;
            RecordProperty("treble_" + std::to_string(treble) + "_at_" + std::to_string(int(rate)),
                std::to_string(high - low));
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
            Render(size_t(rate), 441);
        }
        EXPECT_NEAR(measured[treble][1], measured[treble][0], 1.0);
    }
    EXPECT_GT(measured[1][0] - measured[0][0], 3.0) << "the treble knob is heard";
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
