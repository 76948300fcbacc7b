#pragma once

// A hosted group heard through one fully wet effect in the first slot of
// the main bus or of the group's inserts: what the amp, pedal and cabinet
// heard tests share.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace engine_test {

// Largest difference of two renders over frames [from, to), relative to the
// larger peak there.
inline double RelativeDifference(const sample_signals::Signal& a, const sample_signals::Signal& b, size_t from,
                                 size_t to)
{
    double peak = 1e-12, difference = 0.0;
    for (size_t ch = 0; ch < std::min(a.size(), b.size()); ++ch)
        for (size_t i = from; i < std::min({a[ch].size(), b[ch].size(), to}); ++i) {
            peak = std::max({peak, std::fabs(double(a[ch][i])), std::fabs(double(b[ch][i]))});
            difference = std::max(difference, std::fabs(double(a[ch][i]) - double(b[ch][i])));
        }
    return difference / peak;
}

// The instrument's two channels as the "2.0" sources on the "2.0 wide"
// speakers, pushed right by "X Shift".
inline void SetTwoSpeakerPanner(BParFXSurroundPanner& p, float xShift)
{
    p.SetDefaults();
    BParFXSurroundPanner::LoadSpeakerPreset(p.speakers, p.speakerCount, 2);
    BParFXSurroundPanner::LoadSpeakerPreset(p.points, p.pointCount, 1);
    p.layoutNumber = 2;
    p.option604 = 2;
    p.values[BParFXSurroundPanner::Size] = 0.9f;
    p.values[BParFXSurroundPanner::Diverge] = 1.0f;
    p.values[BParFXSurroundPanner::XShift] = xShift;
}

class WetEffectHeardTest : public HostedGroupTest {
protected:
    static constexpr std::array<uint32_t, 4> kHostBufferLengths = {441u, 1u, 17u, 33u};

    // Slot 0 holds `type` with no dry part, its own block set by `setup`;
    // the unit made must be a `Unit`.
    template <class Unit, class Setup>
    void UseWetEffect(int32_t type, bool inGroup, Setup&& setup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        setup(*block);
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(dynamic_cast<Unit*>(Group().effectInstances[0].object), nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(dynamic_cast<Unit*>(program_->GetMainBus().effectInstances[0].object), nullptr);
        }
    }

    // 220 Hz and its harmonics to 1760 Hz on both channels, 3 s, as a WAV zone.
    void AddHarmonicToneZone()
    {
        AddWavFileZone(sample_signals::Signal(2, sample_signals::Harmonics(44100 * 3, 44100.0)[0]));
    }

    // The first 20000 frames of `events` at each of kHostBufferLengths, the
    // instrument made anew by `make` before each; fewer if `make` fails.
    template <class Make>
    std::vector<sample_signals::Signal> PlayAtEveryHostBufferLength(const std::vector<Event>& events, Make&& make)
    {
        std::vector<sample_signals::Signal> outs;
        for (const uint32_t length : kHostBufferLengths) {
            SCOPED_TRACE(testing::Message() << "buffers of " << length);
            make();
            if (HasFatalFailure())
                break;
            outs.push_back(Play(events, 20000, int32_t(length)));
            for (auto& channel : outs.back())
                channel.resize(20000);
        }
        return outs;
    }

    // The harmonic tone's instrument made afresh by `use` (which places the
    // effect), the device moved to `rate`, then `events` played for 20000
    // frames at host buffers of `length`: a held note, and a short one on and
    // off in one buffer beside it.
    template <class Use>
    sample_signals::Signal PlayBesideAShortNote(uint32_t length, float rate, Use&& use)
    {
        sample_signals::Signal out;
        [&] {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
            ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
            ASSERT_NO_FATAL_FAILURE(use());
            if (rate != 44100.0f) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            out = Play(kHeldAndShortNotes, 20000, int32_t(length));
        }();
        return out;
    }
    // Two quiet tones, 300 Hz and 3 kHz on both channels, 1 s: the 3 kHz one
    // loud enough against an amplifier's treble network to tell its corner.
    static sample_signals::Signal TwoTones()
    {
        sample_signals::Signal signal(2, std::vector<float>(44100));
        for (size_t f = 0; f < signal[0].size(); ++f)
            signal[0][f] = signal[1][f] =
                float(0.01 * std::sin(2.0 * std::numbers::pi * 300.0 * double(f) / 44100.0) +
                      0.01 * std::sin(2.0 * std::numbers::pi * 3000.0 * double(f) / 44100.0));
        return signal;
    }

    // The two tones through the instrument's effect that `use` places, its
    // treble (id `treble`) set to each end by an edit, then the device moved
    // from 44.1 to 96 kHz: 3 kHz against 300 Hz stays where it was, within
    // 1 dB, and the upper end lifts it by more than 3 dB.
    template <class Use>
    void ExpectTheTrebleKnobHoldsAcrossARateChange(int32_t treble, Use&& use)
    {
        double measured[2][2] = {};
        for (const int end : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "treble " << end);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(TwoTones()));
            ASSERT_NO_FATAL_FAILURE(use());
            ASSERT_TRUE(EditMainBusEffect(treble, BParameterCell::Float(float(end))));
            for (int pass = 0; pass < 2; ++pass) {
                const double rate = pass == 0 ? 44100.0 : 96000.0;
                if (pass == 1) {
                    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
                }
                const sample_signals::Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.6), 100);
                const double low =
                    sample_signals::ToneLevelDb(out[0], 300.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
                const double high =
                    sample_signals::ToneLevelDb(out[0], 3000.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
                EXPECT_GT(low, -60.0) << rate;
                measured[end][pass] = high - low;
                RecordProperty("treble_" + std::to_string(end) + "_at_" + std::to_string(int(rate)),
                               std::to_string(high - low));
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
                Render(size_t(rate), 441);
            }
            EXPECT_NEAR(measured[end][1], measured[end][0], 1.0);
        }
        EXPECT_GT(measured[1][0] - measured[0][0], 3.0) << "the treble knob is heard";
    }

    // The short note starts and ends between frames 5000 and 10000.
    static inline const std::vector<Event> kHeldAndShortNotes = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90},
                                                                 {5009, 0x80, 64, 0}};

    // A group's effect and the instrument's, played by PlayBesideAShortNote
    // at each buffer length and rate: the held note sounds alike before the
    // short one starts and after it ended (its ring ends with its voice in
    // the group); `other` (a group render without what is checked) differs.
    template <class Use>
    void ExpectTheGroupSoundsAsTheInstrument(Use&& use)
    {
        for (const float rate : {44100.0f, 48000.0f}) {
            for (const uint32_t length : {441u, 1u, 17u, 100u}) {
                if (rate != 44100.0f && length == 1u)
                    continue;
                SCOPED_TRACE(testing::Message() << rate << " Hz, buffers of " << length);
                const sample_signals::Signal instrument = PlayBesideAShortNote(length, rate, [&] { use(false, true); });
                const sample_signals::Signal group = PlayBesideAShortNote(length, rate, [&] { use(true, true); });
                const sample_signals::Signal other = PlayBesideAShortNote(length, rate, [&] { use(true, false); });
                ASSERT_FALSE(HasFatalFailure());
                EXPECT_GT(sample_signals::PeakDb(instrument[1], 2000, 12000), -30.0);
                EXPECT_LT(RelativeDifference(group, instrument, 0, 5000), 1e-3);
                EXPECT_LT(RelativeDifference(group, instrument, 10000, 20000), 1e-3);
                EXPECT_GT(RelativeDifference(other, group, 0, 5000), 1e-2);
            }
        }
    }

    struct HarmonicBalance {
        double fundamentalDb = 0.0;
        double tiltDb = 0.0; // the 1760 Hz harmonic against the 220 Hz one
    };

    // Middle C held on the harmonic tone, at 44.1 kHz and again once the
    // device runs at 96 kHz, measured over 0.3 to 0.5 s.
    std::array<HarmonicBalance, 2> HarmonicBalanceAcrossRateChange()
    {
        std::array<HarmonicBalance, 2> balance;
        for (size_t pass = 0; pass < 2; ++pass) {
            const double rate = pass == 0 ? 44100.0 : 96000.0;
            if (pass == 1) {
                ChangeDeviceRate(96000.0f);
                if (HasFatalFailure())
                    break;
            }
            const std::vector<Event> events = {{0, 0x90, 60, 100}};
            const sample_signals::Signal out = Play(events, int32_t(rate * 0.6), 100);
            const double low = sample_signals::ToneLevelDb(out[0], 220.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            const double high = sample_signals::ToneLevelDb(out[0], 1760.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
            balance[pass] = {low, high - low};
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
            Render(size_t(rate), 441);
        }
        return balance;
    }
};

} // namespace engine_test
