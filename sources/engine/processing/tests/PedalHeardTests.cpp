// The Lynxa and Gnarlix pedals heard on an instrument's main bus and in its
// group's insert chain, through the host's render entry with a sampled
// instrument (a plucked string written to a WAV file and read back): the same
// output at every host buffer length, a tone corner and a level that hold
// across a device rate change, and silence once the string has died away.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace pedal_heard {

using engine_test::HostedGroupTest;
using sample_signals::PluckedString;
using sample_signals::Signal;
using sample_signals::ToneLevelDb;

constexpr float kPedalHeardRate = 44100.0f;

// Two quiet tones, 300 Hz and 3 kHz, that the pedals pass almost linearly.
Signal TwoTones()
{
    Signal signal(2, std::vector<float>(44100));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = signal[1][f] = float(0.02 * std::sin(2.0 * std::numbers::pi * 300.0 * double(f) / 44100.0) +
                                            0.02 * std::sin(2.0 * std::numbers::pi * 3000.0 * double(f) / 44100.0));
    return signal;
}

class PedalHeard : public HostedGroupTest {
protected:
    // The pedal of `type` with its knobs in slot 0 of the main bus or of the
    // group's insert chain.
    void UsePedal(int32_t type, const std::vector<float>& knobs, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        float* values = type == BParFX::kLynxa ? block->lynxa.values : block->gnarlix.values;
        for (size_t i = 0; i < knobs.size(); ++i)
            values[i] = knobs[i];
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(Group().effectInstances[0].object, nullptr);
            ASSERT_NE(Group().effectInstances[0].clone, nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        }
    }
};

struct PedalRow {
    const char* name;
    int32_t type;
    std::vector<float> knobs;
};

const std::vector<PedalRow>& Pedals()
{
    static const std::vector<PedalRow> rows = {
        {"Lynxa", BParFX::kLynxa, {0.8f, 0.7f, 0.3f, 0.5f, 0.6f, 0.5f, 0.5f}},
        {"Gnarlix", BParFX::kGnarlix, {0.8f, 0.4f, 0.6f, 0.5f, 0.5f, 0.5f}},
    };
    return rows;
}

TEST_F(PedalHeard, EachPedalSoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    for (const PedalRow& pedal : Pedals())
        for (const bool inGroup : {false, true}) {
            Signal reference;
            for (const uint32_t length : {441u, 1u, 17u, 33u}) {
                SCOPED_TRACE(testing::Message() << pedal.name << (inGroup ? " in the group" : " on the bus")
                                                << ", buffers of " << length);
                ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kPedalHeardRate));
                ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString()));
                ASSERT_NO_FATAL_FAILURE(UsePedal(pedal.type, pedal.knobs, inGroup));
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
                    EXPECT_EQ(differ.first, out[c].end()) << "channel " << c << " differs from frame "
                                                          << (differ.first - out[c].begin());
                }
            }
        }
}

// Lynxa's tone filter at 622 Hz (Filter at 1) takes 3 kHz down against
// 300 Hz by the same amount at 44.1 and at 96 kHz: the corner follows the
// rate. Gnarlix's dark path (Tone at 0) keeps its 300 Hz level.
TEST_F(PedalHeard, TheToneCornerAndLevelHoldAcrossARateChange)
{
    struct Row {
        const char* name;
        int32_t type;
        std::vector<float> knobs;
        bool difference;
    };
    const Row rows[] = {
        {"Lynxa", BParFX::kLynxa, {1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.5f}, true},
        {"Gnarlix", BParFX::kGnarlix, {1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f}, false},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kPedalHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(TwoTones()));
        ASSERT_NO_FATAL_FAILURE(UsePedal(row.type, row.knobs, false));
        double measured[2] = {};
        for (int pass = 0; pass < 2; ++pass) {
            const double rate = pass == 0 ? 44100.0 : 96000.0;
            if (pass == 1) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
            }
            const std::vector<Event> events = {{0, 0x90, 60, 100}};
            const Signal out = Play(events, int32_t(rate * 0.6), 100);
            const double low = ToneLevelDb(out[0], 300.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            const double high = ToneLevelDb(out[0], 3000.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            measured[pass] = row.difference ? high - low : low;
            EXPECT_GT(low, -50.0) << row.name << " at " << rate;
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
            Render(size_t(rate), 441);
        }
        if (row.difference) {
            EXPECT_LT(measured[0], -10.0) << row.name << ": the filter is heard";
        }
        EXPECT_NEAR(measured[1], measured[0], 1.0) << row.name;
    }
}

// Once the string has died away the bus gives exact zeros: every stage
// rests on its quiescent point and nothing lingers as denormals.
TEST_F(PedalHeard, SilenceFollowsTheLastNote)
{
    for (const PedalRow& pedal : Pedals()) {
        SCOPED_TRACE(pedal.name);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kPedalHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString()));
        ASSERT_NO_FATAL_FAILURE(UsePedal(pedal.type, pedal.knobs, false));
        const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
        const Signal out = Play(events, 44100 * 4, 441);
        EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -30.0);
        for (const auto& channel : out)
            EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
    }
}

} // namespace pedal_heard
