// The Emberline lead amplifier heard on an instrument's main bus and in its
// group's insert chain, through the host's render entry with a sampled
// instrument (plucked strings written to a WAV file and read back): the same
// output at every host buffer length, a tone corner that holds across a
// device rate change, knobs, the channel switch and bypass without clicks,
// and its tail ending after the last note.

#include "engine/parblocks/BParFX.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace emberline_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kEmberHeardRate = 44100.0f;

// An open E chord's three low strings plucked one after another: noise
// bursts circulating in damped delay lines, 1.5 s long, on both channels.
Signal StrummedStrings()
{
    const int32_t frames = 66150;
    const double strings[] = {82.41, 123.47, 164.81};
    std::mt19937 noise(11);
    std::uniform_real_distribution<float> burst(-0.3f, 0.3f);
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (size_t s = 0; s < 3; ++s) {
        std::vector<float> line(size_t(44100.0 / strings[s]));
        for (float& v : line)
            v = burst(noise);
        const size_t start = s * 2205;
        for (size_t i = start; i < size_t(frames); ++i) {
            const size_t at = (i - start) % line.size();
            signal[0][i] += line[at];
            line[at] = 0.498f * (line[at] + line[(at + 1) % line.size()]);
        }
    }
    signal[1] = signal[0];
    return signal;
}

Signal QuietTones(double low, double high)
{
    Signal signal(2, std::vector<float>(44100));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = signal[1][f] = float(0.02 * std::sin(2.0 * std::numbers::pi * low * double(f) / 44100.0) +
                                            0.02 * std::sin(2.0 * std::numbers::pi * high * double(f) / 44100.0));
    return signal;
}

class EmberlineHeard : public HostedGroupTest {
protected:
    // The amp with its knobs in slot 0 of the main bus or of the group's insert chain.
    void UseEmberline(const std::vector<float>& knobs, bool overdrive, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kEmberline;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        std::copy(knobs.begin(), knobs.end(), block->emberline.values);
        block->emberline.option588 = overdrive;
        block->emberline.option589 = false;
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(Group().effectInstances[0].object, nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        }
    }
};

const std::vector<float> kLeadKnobs = {0.6f, 0.7f, 0.8f, 0.6f, 0.4f, 0.6f, 0.5f, 0.5f};

// The same notes, and the same notes with the treble and the presence turned
// at frame 7497 (a boundary of 1-, 17- and 441-frame buffers), whose fades
// and glides then run on the control grid: identical at every buffer length.
TEST_F(EmberlineHeard, ItSoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    constexpr int32_t kTurnAt = 7497;
    struct Case {
        bool turned, inGroup;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        const bool turned = c.turned;
        const bool inGroup = c.inGroup;
        Signal reference;
        for (const uint32_t length : {441u, 1u, 17u, 33u}) {
            if (turned && length == 33u)
                continue;
            SCOPED_TRACE(testing::Message() << (inGroup ? "in the group" : "on the bus") << ", buffers of "
                                            << length << (turned ? ", knobs turned" : ""));
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kEmberHeardRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(StrummedStrings()));
            ASSERT_NO_FATAL_FAILURE(UseEmberline(kLeadKnobs, true, inGroup));
            Signal out = Play(events, 20000, int32_t(length), [&](int32_t at) {
                if (turned && at == kTurnAt) {
                    EXPECT_TRUE(EditMainBusEffect(ParameterId::eb_treble, BParameterCell::Float(0.9f)));
                    EXPECT_TRUE(EditMainBusEffect(ParameterId::eb_presence, BParameterCell::Float(0.2f)));
                }
            });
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

// The normal channel with the treble up and with it down: what the tone
// stack makes of 3 kHz against 300 Hz, heard at 44.1 kHz, holds within a
// decibel at 96 kHz after a device rate change on the same instrument.
TEST_F(EmberlineHeard, TheToneStackHoldsAcrossARateChange)
{
    double tilt[2][2] = {};
    for (int treble = 0; treble < 2; ++treble) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kEmberHeardRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(QuietTones(300.0, 3000.0)));
        ASSERT_NO_FATAL_FAILURE(
            UseEmberline({0.5f, 0.5f, 0.8f, 0.5f, 0.5f, float(treble), 0.5f, 0.5f}, false, false));
        for (int pass = 0; pass < 2; ++pass) {
            const double rate = pass == 0 ? 44100.0 : 96000.0;
            if (pass == 1) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
            }
            const Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.6), 100);
            const double low = sample_signals::ToneLevelDb(out[0], 300.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            const double high = sample_signals::ToneLevelDb(out[0], 3000.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            EXPECT_GT(low, -60.0) << "treble " << treble << " at " << rate;
            tilt[treble][pass] = high - low;
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
            Render(size_t(rate), 441);
        }
        RecordProperty("treble_" + std::to_string(treble) + "_tilt_dB",
            std::to_string(tilt[treble][0]) + " at 44.1 kHz, " + std::to_string(tilt[treble][1]) + " at 96 kHz");
        EXPECT_NEAR(tilt[treble][1], tilt[treble][0], 1.0) << "treble " << treble;
    }
    EXPECT_GT(tilt[1][0] - tilt[0][0], 6.0) << "the treble knob is heard";
}

// A knob (each fourth-order network's and a gliding one), the channel
// switch and bypass changed while a 220 Hz tone plays: around the change the
// output's second difference stays within what the steady amp before and
// after gives on its own.
TEST_F(EmberlineHeard, KnobsTheSwitchAndBypassDoNotClick)
{
    constexpr size_t kChangeAt = 7497; // a boundary of 1-, 17- and 441-frame buffers
    constexpr size_t kFrames = 16000;
    struct Change {
        const char* what;
        int32_t parameter;
        BParameterCell value;
    };
    const Change changes[] = {
        {"Master", ParameterId::eb_master, BParameterCell::Float(0.8f)},
        {"Treble", ParameterId::eb_treble, BParameterCell::Float(0.9f)},
        {"Ovrd Pre", ParameterId::eb_preoverdrive, BParameterCell::Float(0.9f)},
        {"Presence", ParameterId::eb_presence, BParameterCell::Float(0.9f)},
        {"channel switch", ParameterId::emberline_option_588, BParameterCell::Int(0)},
        {"bypass", ParameterId::effect_bypass, BParameterCell::Int(1)},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto play = [&](int32_t when) {
            EXPECT_NO_FATAL_FAILURE(MakeHostedGroup(kEmberHeardRate));
            EXPECT_NO_FATAL_FAILURE(AddWavFileZone(sample_signals::Sine(int64_t(kFrames) + 4000, 44100.0, 220.0, 0.3)));
            EXPECT_NO_FATAL_FAILURE(UseEmberline({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, false));
            Signal out = Render(kFrames, 17, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
                if (when >= 0 && done == size_t(when)) {
                    EXPECT_TRUE(EditMainBusEffect(change.parameter, change.value));
                }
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
        EXPECT_GT(heard, 0.001) << "the change is heard";
        const double bound = std::max(sample_signals::LargestCurvature(steady, 3000, kFrames),
            sample_signals::LargestCurvature(after, 3000, kFrames));
        const double around = sample_signals::LargestCurvature(changed, kChangeAt - 64, kChangeAt + 4410);
        RecordProperty(change.what, std::to_string(around / bound));
        EXPECT_LT(around, 1.5 * bound);
    }
}

// After a loud chord and its release the amp rings out its tail and stops:
// the sounding instance reports silence and what stays is far below hearing.
TEST_F(EmberlineHeard, ItsTailEndsAfterTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kEmberHeardRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(StrummedStrings()));
    ASSERT_NO_FATAL_FAILURE(UseEmberline({1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, false));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}, {30000, 0x80, 60, 0},
        {30000, 0x80, 64, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -20.0);
    EXPECT_LT(sample_signals::PeakDb(out[0], 44100 * 3, 44100 * 4), -60.0);
    BEffectBase* amp = SoundingMainBusEffect();
    ASSERT_NE(amp, nullptr);
    EXPECT_FALSE(amp->IsSounding());
}

} // namespace emberline_heard
