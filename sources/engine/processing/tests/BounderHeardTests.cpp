// The Bounder amplifier heard on an instrument's main bus and in its group's
// insert chain, through the host's render entry with a sampled instrument (a
// plucked power chord written to a WAV file and read back): the same output
// at every host buffer length, the treble control's lift and the level that
// hold across a device rate change with the knobs kept, and silence with
// the effect at rest once the chord has died away.

#include "engine/effects/ampmodels/BEffectBounder.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace bounder_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kBounderHeardRate = 44100.0f;

// Low E and B plucked together (82.4 and 123.5 Hz): bursts of noise
// circulating in two damped delay lines, 1.5 s, the same on both channels.
Signal PluckedPowerChord()
{
    const int32_t frames = 66150;
    std::mt19937 noise(11);
    std::uniform_real_distribution<float> burst(-0.35f, 0.35f);
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (const double hertz : {82.4, 123.5}) {
        const size_t period = size_t(44100.0 / hertz);
        std::vector<float> line(period);
        for (float& v : line)
            v = burst(noise);
        for (size_t i = 0; i < size_t(frames); ++i) {
            const size_t at = i % period;
            const float next = line[(at + 1) % period];
            signal[0][i] += line[at];
            line[at] = 0.498f * (line[at] + next);
        }
    }
    signal[1] = signal[0];
    return signal;
}

// Two quiet tones, 300 Hz and 3 kHz, that the amp passes almost linearly.
Signal BounderTwoTones()
{
    Signal signal(2, std::vector<float>(44100));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = signal[1][f] = float(0.002 * std::sin(2.0 * std::numbers::pi * 300.0 * double(f) / 44100.0) +
                                            0.002 * std::sin(2.0 * std::numbers::pi * 3000.0 * double(f) / 44100.0));
    return signal;
}

struct BounderSetting {
    bool boost = true;
    // PreAmp, Master, Presence, Treble, Mid, Bass.
    std::vector<float> knobs = {0.7f, 0.6f, 0.5f, 0.5f, 0.5f, 0.5f};
};

class BounderHeard : public HostedGroupTest {
protected:
    void UseBounder(const BounderSetting& setting, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kBounder;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        for (size_t i = 0; i < setting.knobs.size(); ++i)
            block->bounder.values[i] = setting.knobs[i];
        block->bounder.option579 = setting.boost;
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(dynamic_cast<BEffectBounder*>(Group().effectInstances[0].object), nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(dynamic_cast<BEffectBounder*>(program_->GetMainBus().effectInstances[0].object), nullptr);
        }
    }
};

TEST_F(BounderHeard, ItSoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    const BounderSetting settings[] = {{}, {false, {1.0f, 0.9f, 1.0f, 0.2f, 0.8f, 0.3f}}};
    for (const BounderSetting& setting : settings)
        for (const bool inGroup : {false, true}) {
            Signal reference;
            for (const uint32_t length : {441u, 1u, 17u, 33u}) {
                SCOPED_TRACE(testing::Message() << (setting.boost ? "boost" : "no boost")
                                                << (inGroup ? " in the group" : " on the bus") << ", buffers of "
                                                << length);
                ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kBounderHeardRate));
                ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedPowerChord()));
                ASSERT_NO_FATAL_FAILURE(UseBounder(setting, inGroup));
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

// Treble 1 against Treble 0 lifts 3 kHz against 300 Hz by the same amount
// at 44.1 and at 96 kHz (the tone stack's corners follow the rate), and the
// 300 Hz level holds: the knobs stay as they were set.
TEST_F(BounderHeard, TheTrebleLiftAndLevelHoldAcrossARateChange)
{
    double lift[2] = {};
    double low[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        double balance[2] = {};
        for (int treble = 0; treble < 2; ++treble) {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kBounderHeardRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(BounderTwoTones()));
            ASSERT_NO_FATAL_FAILURE(UseBounder({false, {0.5f, 0.5f, 0.5f, float(treble), 0.5f, 0.5f}}, false));
            const double rate = pass == 0 ? 44100.0 : 96000.0;
            if (pass == 1) {
                // A ringing note across the change.
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
                Render(4410, 441);
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
                Render(size_t(rate), 441);
            }
            const Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.6), 100);
            const double l = sample_signals::ToneLevelDb(out[0], 300.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            const double h = sample_signals::ToneLevelDb(out[0], 3000.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            balance[treble] = h - l;
            if (treble == 1)
                low[pass] = l;
            EXPECT_GT(l, -80.0) << "Treble " << treble << " at " << rate;
        }
        lift[pass] = balance[1] - balance[0];
        RecordProperty(pass == 0 ? "lift_44k_dB" : "lift_96k_dB", std::to_string(lift[pass]));
    }
    EXPECT_GT(lift[0], 4.0) << "the treble control is heard";
    EXPECT_NEAR(lift[1], lift[0], 1.0);
    EXPECT_NEAR(low[1], low[0], 1.0);
}

// A knob, the boost switch or the bypass changed mid-note glides: the
// output's largest second difference around the change stays within three
// times what the steady sound before and after it gives (the knobs and the
// switch take 28 control periods, the bypass the chain's fade).
TEST_F(BounderHeard, KnobsSwitchAndBypassGlideWithoutAClick)
{
    struct Row {
        const char* name;
        int32_t id;
        BParameterCell cell;
    };
    const Row rows[] = {
        {"PreAmp", ParameterId::bx_prevolume, BParameterCell::Float(0.9f)},
        {"Master", ParameterId::bx_master, BParameterCell::Float(0.9f)},
        {"Presence", ParameterId::bx_presence, BParameterCell::Float(1.0f)},
        {"Treble", ParameterId::bx_treble, BParameterCell::Float(1.0f)},
        {"Mid", ParameterId::bx_mid, BParameterCell::Float(0.0f)},
        {"Bass", ParameterId::bx_bass, BParameterCell::Float(1.0f)},
        {"High Gain off", ParameterId::bounder_option_579, BParameterCell::Int(0)},
        {"bypass", ParameterId::effect_bypass, BParameterCell::Int(1)},
    };
    constexpr size_t kChangeAt = 22050;
    Signal tone(2, std::vector<float>(44100 * 2));
    for (size_t f = 0; f < tone[0].size(); ++f)
        tone[0][f] = tone[1][f] = float(0.01 * std::sin(2.0 * std::numbers::pi * 220.0 * double(f) / 44100.0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kBounderHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(tone));
        ASSERT_NO_FATAL_FAILURE(UseBounder({true, {0.3f, 0.5f, 0.3f, 0.3f, 0.5f, 0.3f}}, false));
        const Signal out = Render(44100, 33, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (done >= kChangeAt && done < kChangeAt + 33) {
                EXPECT_TRUE(EditMainBusEffect(row.id, row.cell));
            }
        });
        const double before = sample_signals::LargestCurvature(out[0], 11025, kChangeAt);
        const double after = sample_signals::LargestCurvature(out[0], kChangeAt + 8820, 44100);
        const double change = sample_signals::LargestCurvature(out[0], kChangeAt, kChangeAt + 8820);
        RecordProperty(row.name, std::to_string(change / std::max(before, after)));
        EXPECT_LE(change, 3.0 * std::max(before, after)) << before << " / " << after << " / " << change;
        EXPECT_GT(std::fabs(sample_signals::PeakDb(out[0], kChangeAt + 8820, 44100) -
                            sample_signals::PeakDb(out[0], 11025, kChangeAt)),
            0.05)
            << "the change is heard";
    }
}

// Once the chord has died away the bus gives exact zeros and the amp is no
// longer sounding: every stage rests on its quiescent point, the power tubes
// cancel, and nothing lingers as denormals.
TEST_F(BounderHeard, SilenceFollowsTheLastChord)
{
    const BounderSetting settings[] = {{}, {true, {1.0f, 0.95f, 1.0f, 1.0f, 1.0f, 1.0f}}};
    for (const BounderSetting& setting : settings) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kBounderHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedPowerChord()));
        ASSERT_NO_FATAL_FAILURE(UseBounder(setting, false));
        const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
        const Signal out = Play(events, 44100 * 4, 441);
        EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -30.0);
        for (const auto& channel : out)
            EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
        const BEffectBase* sounding = SoundingMainBusEffect();
        ASSERT_NE(sounding, nullptr);
        EXPECT_FALSE(sounding->IsSounding());
    }
}

} // namespace bounder_heard
