// The Mako62 heard on an instrument's main bus and in its group's insert
// chain, through the host's render entry with a sampled instrument (a
// plucked string written to a WAV file and read back): the same output at
// every host buffer length, also across knob edits; its tone corner and
// level holding across a device rate change; bypass and knob edits without
// clicks; and silence once the string has died away.

#include "engine/effects/ampmodels/BEffectMako62.h"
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

namespace mako62_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kMakoHeardRate = 44100.0f;

// A plucked low A string (110 Hz) that rings for seconds: a burst of noise
// circulating in a lightly damped delay line, the same on both channels.
Signal RingingString(int32_t frames)
{
    const size_t period = size_t(44100 / 110);
    std::mt19937 noise(11);
    std::uniform_real_distribution<float> burst(-0.4f, 0.4f);
    std::vector<float> line(period);
    for (float& v : line)
        v = burst(noise);
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (size_t i = 0; i < size_t(frames); ++i) {
        const size_t at = i % period;
        const float next = line[(at + 1) % period];
        signal[0][i] = signal[1][i] = line[at];
        line[at] = 0.4999f * (line[at] + next);
    }
    return signal;
}

// Two quiet tones, 300 Hz and 3 kHz, that the rhythm channel passes almost linearly.
Signal MakoTwoTones()
{
    Signal signal(2, std::vector<float>(88200));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = signal[1][f] = float(0.01 * std::sin(2.0 * std::numbers::pi * 300.0 * double(f) / 44100.0) +
                                            0.01 * std::sin(2.0 * std::numbers::pi * 3000.0 * double(f) / 44100.0));
    return signal;
}

struct MakoSetting {
    bool channel, inputLevel, voicing1, voicing2;
    std::vector<float> knobs;
};

class Mako62Heard : public HostedGroupTest {
protected:
    void UseMako62(const MakoSetting& setting, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kMako62;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        for (size_t i = 0; i < setting.knobs.size(); ++i)
            block->mako62.values[i] = setting.knobs[i];
        const bool options[] = {setting.channel, setting.inputLevel, setting.voicing1, setting.voicing2, false};
        std::copy(std::begin(options), std::end(options), block->mako62.options);
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(Group().effectInstances[0].object, nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        }
    }

    void Edit(int32_t id, const BParameterCell& cell) { EXPECT_TRUE(EditMainBusEffect(id, cell)); }
};

const MakoSetting kMakoLead{true, true, false, false, {0.5f, 0.7f, 0.6f, 0.4f, 0.6f, 0.5f, 0.5f, 0.5f}};
const MakoSetting kMakoRhythm{false, false, false, false, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};

// Note-on and note-off in one buffer, and on the bus Bass, Lead and Reso
// edited at frame 82467 (a boundary of 1-, 17-, 33- and 441-frame buffers),
// so three networks are redesigned and crossfaded while the string rings.
TEST_F(Mako62Heard, ItSoundsAlikeAtEveryHostBufferLength)
{
    constexpr int32_t kEditAt = 82467;
    const std::vector<Event> events = {{0, 0x90, 45, 110}, {5000, 0x90, 52, 90}, {5009, 0x80, 52, 0}};
    for (const bool inGroup : {false, true}) {
        const int32_t frames = inGroup ? 20000 : kEditAt + 8000;
        Signal reference;
        for (const uint32_t length : {441u, 1u, 17u, 33u}) {
            SCOPED_TRACE(testing::Message() << (inGroup ? "in the group" : "on the bus") << ", buffers of " << length);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMakoHeardRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(RingingString(frames + 1000)));
            ASSERT_NO_FATAL_FAILURE(UseMako62(kMakoLead, inGroup));
            Signal out = Play(events, frames, int32_t(length), [&](int32_t at) {
                if (!inGroup && at == kEditAt) {
                    Edit(ParameterId::m6_bass, BParameterCell::Float(0.9f));
                    Edit(ParameterId::m6_pregainlead, BParameterCell::Float(0.3f));
                    Edit(ParameterId::m6_resonance, BParameterCell::Float(0.8f));
                }
            });
            for (auto& channel : out)
                channel.resize(size_t(frames));
            if (length == 441u) {
                reference = out;
                EXPECT_GT(sample_signals::PeakDb(out[0], 2000, 12000), -30.0);
                if (!inGroup) {
                    const auto* amp = dynamic_cast<const BEffectMako62*>(SoundingMainBusEffect());
                    ASSERT_NE(amp, nullptr);
                    EXPECT_EQ(amp->StoredKnobs().bass, 0.9f) << "the edit reached the sounding amplifier";
                }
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

// The rhythm channel's response, 3 kHz against 300 Hz, is the same at
// 44.1 and at 96 kHz: its corners follow the rate; its knobs are kept.
TEST_F(Mako62Heard, TheToneAndLevelHoldAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMakoHeardRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(MakoTwoTones()));
    ASSERT_NO_FATAL_FAILURE(UseMako62(kMakoRhythm, false));
    double tilt[2] = {};
    double low[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        const double rate = pass == 0 ? 44100.0 : 96000.0;
        if (pass == 1) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
        }
        const Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.8), 100);
        low[pass] = sample_signals::ToneLevelDb(out[0], 300.0, size_t(rate * 0.5), size_t(rate * 0.2), rate);
        tilt[pass] = sample_signals::ToneLevelDb(out[0], 3000.0, size_t(rate * 0.5), size_t(rate * 0.2), rate) - low[pass];
        EXPECT_GT(low[pass], -70.0) << rate;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), 441);
    }
    RecordProperty("tilt 44.1 kHz", std::to_string(tilt[0]));
    RecordProperty("tilt 96 kHz", std::to_string(tilt[1]));
    RecordProperty("300 Hz level 44.1 / 96 kHz", std::to_string(low[0]) + " / " + std::to_string(low[1]));
    EXPECT_NEAR(tilt[1], tilt[0], 1.0);
    EXPECT_NEAR(low[1], low[0], 1.0);
    const auto* amp = dynamic_cast<const BEffectMako62*>(SoundingMainBusEffect());
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->OversampledRate(), 384000.0f);
    EXPECT_EQ(amp->StoredKnobs().lead, 0.5f);
}

// Bypass switched and the Bass, Post Gain and Presence knobs turned while a
// quiet string rings through the rhythm channel: around the change the
// output's second difference stays within what the steady amplifier and
// the steady new setting give on their own.
TEST_F(Mako62Heard, BypassAndKnobEditsDoNotClick)
{
    constexpr size_t kChangeAt = 7497;  // a boundary of 1-, 17- and 441-frame buffers
    constexpr size_t kFrames = 16000;
    struct Change {
        const char* what;
        int32_t parameter;
        BParameterCell value;
    };
    const Change changes[] = {
        {"bypass", ParameterId::effect_bypass, BParameterCell::Int(1)},
        {"Bass", ParameterId::m6_bass, BParameterCell::Float(0.9f)},
        {"Post Gain", ParameterId::m6_postgain, BParameterCell::Float(0.9f)},
        {"Presence", ParameterId::m6_presence, BParameterCell::Float(1.0f)},
    };
    Signal quiet = RingingString(int32_t(kFrames) + 4000);
    for (auto& channel : quiet)
        for (float& v : channel)
            v *= 0.05f;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto play = [&](int32_t when) {
            EXPECT_NO_FATAL_FAILURE(MakeHostedGroup(kMakoHeardRate));
            EXPECT_NO_FATAL_FAILURE(AddWavFileZone(quiet));
            EXPECT_NO_FATAL_FAILURE(UseMako62(kMakoRhythm, false));
            Signal out = Render(kFrames, 17, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
                if (when >= 0 && done == size_t(when))
                    Edit(change.parameter, change.value);
            });
            out[0].resize(kFrames);
            return out[0];
        };
        const std::vector<float> steady = play(-1);
        const std::vector<float> after = play(0);
        const std::vector<float> changed = play(int32_t(kChangeAt));
        double heard = 0.0;
        for (size_t i = kFrames - 4000; i < kFrames; ++i)
            heard = std::max(heard, std::fabs(double(changed[i]) - double(steady[i])));
        EXPECT_GT(heard, 1e-4) << "the change is heard";
        const double bound = std::max(sample_signals::LargestCurvature(steady, 3000, kFrames),
            sample_signals::LargestCurvature(after, 3000, kFrames));
        const double measured = sample_signals::LargestCurvature(changed, kChangeAt - 64, kChangeAt + 4410);
        RecordProperty(std::string(change.what) + " curvature / bound", std::to_string(measured / bound));
        EXPECT_LT(measured, 1.5 * bound);
    }
}

// Once the string has died away the bus gives exact zeros.
TEST_F(Mako62Heard, SilenceFollowsTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kMakoHeardRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(RingingString(52920)));
    ASSERT_NO_FATAL_FAILURE(UseMako62(kMakoLead, false));
    const std::vector<Event> events = {{0, 0x90, 45, 127}, {30000, 0x80, 45, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -30.0);
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
}

} // namespace mako62_heard
