// The Zephlan flanger and the Cantilo chorus on an instrument's main bus,
// heard through the host's render entry: the flanger's comb rings at the
// note its Pitch shows and the chorus's first voice comes at its voicing's
// delay, the same in ms after a rate change to 96 kHz; both render
// bit-identically at every buffer length with note-on and note-off in one
// buffer; after the note they fall silent.

#include "engine/effects/BEffectCantilo.h"
#include "engine/effects/BEffectZephlan.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace modulated_delay_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

// A single full-scale frame, then nothing: the instrument plays a click.
Signal Click(int64_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    signal[0][0] = signal[1][0] = 0.9f;
    return signal;
}

// Hann-windowed level of hz over x.
double Level(const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    const double n = double(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / n);
        re += w * x[i] * std::cos(2.0 * M_PI * hz * double(i) / rate);
        im += w * x[i] * std::sin(2.0 * M_PI * hz * double(i) / rate);
    }
    return std::hypot(re, im);
}

// The strongest frequency within lo..hi, to a thousandth of the band.
double Strongest(const std::vector<float>& x, double rate, double lo, double hi)
{
    double best = lo, bestLevel = -1.0;
    for (double step = (hi - lo) / 50.0, from = lo, to = hi; step > (hi - lo) / 2000.0; step /= 10.0) {
        for (double f = from; f <= to; f += step) {
            const double level = Level(x, f, rate);
            if (level > bestLevel)
                bestLevel = level, best = f;
        }
        from = std::max(lo, best - step), to = std::min(hi, best + step);
    }
    return best;
}

size_t FirstAbove(const std::vector<float>& x, size_t from, float threshold)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return i;
    return x.size();
}

class ModulatedDelayHeard : public HostedGroupTest {
protected:
    BParFX& MakeEffect(float rate, int32_t type, const Signal& sample)
    {
        MakeHostedGroup(rate);
        AddZone(sample);
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        block_->effectType = type;
        block_->outputLevel = 1.0f;
        block_->dryLevel = 0.0f;
        return *block_;
    }

    void Apply() { program_->RecreateEffectInChain(false, false, true, -1, false); }

    void Edit(ParameterId::Id id, const BParameterCell& cell) { EXPECT_TRUE(EditMainBusEffect(id, cell)); }

    // The instance that sounds: the second one when the slot has it in service.
    BEffectBase* Sounding() const { return SoundingMainBusEffect(); }

    // The flanger reduced to a ringing first comb line at `pitch`.
    void MakeComb(float rate, float pitch)
    {
        BParFX& fx = MakeEffect(rate, BParFX::kZephlan, Click(int64_t(rate)));
        auto& z = fx.zephlan;
        z.values[BParFXZephlan::Amount] = 0.0f;
        z.values[BParFXZephlan::Pitch] = pitch;
        z.values[BParFXZephlan::Feedback] = 0.9f;
        z.values[BParFXZephlan::Voices] = 0.0f;
        z.values[BParFXZephlan::Mix] = 1.0f;
        z.UpdatePitchStep();
        Apply();
    }

    void MakeChorus(float rate, int32_t mode)
    {
        BParFX& fx = MakeEffect(rate, BParFX::kCantilo, Click(int64_t(rate)));
        fx.cantilo.mode = mode;
        fx.cantilo.values[BParFXCantilo::Mix] = 1.0f;
        Apply();
    }

    BParFX* block_ = nullptr;
};

TEST_F(ModulatedDelayHeard, TheFlangerCombRingsAtItsPitchAtBothRates)
{
    struct Case {
        float pitch;
        double hz;
    };
    for (const Case c : {Case{0.5f, 261.626}, Case{0.75f, 1046.502}}) {
        for (const float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " at " << rate);
            ASSERT_NO_FATAL_FAILURE(MakeComb(44100.0f, c.pitch));
            if (rate != 44100.0f) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            ASSERT_NE(dynamic_cast<BEffectZephlan*>(Sounding()), nullptr);
            const Signal out = Render(size_t(rate / 2), 441, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
            });
            EXPECT_NEAR(Strongest(out[0], rate, 0.85 * c.hz, 1.15 * c.hz), c.hz, c.hz * 0.005);
        }
    }
}

TEST_F(ModulatedDelayHeard, TheChorusVoicingSetsTheFirstVoicesDelayAtBothRates)
{
    struct Case {
        int32_t mode;
        double ms;
    };
    // At the default Delay the first two voices wait 3, 7, 11 and 7 ms.
    for (const Case c : {Case{0, 3.0}, Case{2, 11.0}, Case{3, 7.0}}) {
        for (const float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << rate);
            ASSERT_NO_FATAL_FAILURE(MakeChorus(44100.0f, c.mode));
            if (rate != 44100.0f) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            ASSERT_NE(dynamic_cast<BEffectCantilo*>(Sounding()), nullptr);
            const Signal out = Render(size_t(rate * 0.05), 17, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
            });
            // The chorus's wet path carries the click itself first, then the voices.
            const size_t click = FirstAbove(out[0], 0, 0.05f);
            ASSERT_LT(click, out[0].size());
            const size_t voice = FirstAbove(out[0], click + size_t(0.001 * rate), 0.02f);
            const double ms = 1000.0 * double(voice - click) / rate;
            EXPECT_GT(ms, c.ms - 0.1);
            EXPECT_LT(ms, c.ms + 0.3);
        }
    }
}

TEST_F(ModulatedDelayHeard, BothRenderBitIdenticalAtEveryBufferLength)
{
    // The first note starts the render: the adapter wakes a core at the start
    // of the host buffer that brings a note, and a free LFO starts there.
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {11, 0x80, 60, 0}, {500, 0x90, 64, 100}, {9000, 0x80, 64, 0}};
    for (const int32_t type : {int32_t(BParFX::kZephlan), int32_t(BParFX::kCantilo)}) {
        Signal reference;
        for (const int32_t length : {441, 1, 17, 33}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " length " << length);
            BParFX& fx = MakeEffect(44100.0f, type, sample_signals::Harmonics(44100, 44100.0));
            fx.zephlan.values[BParFXZephlan::Feedback] = 0.5f;
            fx.cantilo.values[BParFXCantilo::Mix] = 0.5f;
            Apply();
            const Signal out = Play(events, 12000, length);
            if (reference.empty()) {
                reference = out;
                EXPECT_GT(sample_signals::PeakDb(reference[0], 500, 9000), -30.0);
                continue;
            }
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < 12000; ++i)
                    ASSERT_EQ(out[c][i], reference[c][i]) << "channel " << c << " frame " << i;
        }
    }
}

TEST_F(ModulatedDelayHeard, AfterALoudChordBothFallSilent)
{
    for (const int32_t type : {int32_t(BParFX::kZephlan), int32_t(BParFX::kCantilo)}) {
        SCOPED_TRACE(type);
        BParFX& fx = MakeEffect(44100.0f, type, sample_signals::Harmonics(22050, 44100.0));
        fx.zephlan.values[BParFXZephlan::Feedback] = 0.8f;
        fx.cantilo.values[BParFXCantilo::Feedback] = 0.8f;
        Apply();
        const std::vector<Event> chord = {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}, {0, 0x90, 67, 127},
                                          {4410, 0x80, 60, 0}, {4410, 0x80, 64, 0}, {4410, 0x80, 67, 0}};
        const Signal out = Play(chord, 44100 * 12, 441);
        EXPECT_GT(sample_signals::PeakDb(out[0], 0, 4410), -20.0);
        ASSERT_NE(Sounding(), nullptr);
        EXPECT_FALSE(Sounding()->IsSounding());
        // The last second is silence.
        EXPECT_TRUE(std::all_of(out[0].end() - 44100, out[0].end(), [](float x) { return x == 0.0f; }));
    }
}

TEST_F(ModulatedDelayHeard, ARateChangeOnARingingNoteKeepsTheCombsPitch)
{
    // Deterministic white noise for the whole render: the comb's peak stands out of it.
    Signal noise(2, std::vector<float>(size_t(44100 * 3)));
    uint32_t state = 7477u;
    for (size_t f = 0; f < noise[0].size(); ++f) {
        state = state * 1664525u + 1013904223u;
        noise[0][f] = noise[1][f] = float(int32_t(state >> 16) - 32768) / 131072.0f;
    }
    BParFX& fx = MakeEffect(44100.0f, BParFX::kZephlan, noise);
    fx.zephlan.values[BParFXZephlan::Amount] = 0.0f;
    fx.zephlan.values[BParFXZephlan::Pitch] = 0.75f;
    fx.zephlan.values[BParFXZephlan::Feedback] = 0.9f;
    fx.zephlan.values[BParFXZephlan::Voices] = 0.0f;
    fx.zephlan.values[BParFXZephlan::Mix] = 1.0f;
    fx.zephlan.UpdatePitchStep();
    Apply();
    constexpr double kHz = 1046.502;
    const Signal before = Render(size_t(44100 * 0.6), 441, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
    });
    const std::vector<float> settled(before[0].begin() + 4410, before[0].end());
    EXPECT_NEAR(Strongest(settled, 44100.0, 0.85 * kHz, 1.15 * kHz), kHz, kHz * 0.005);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
    const Signal after = Render(size_t(96000 * 0.6), 441);
    const std::vector<float> ringing(after[0].begin() + 9600, after[0].end());
    EXPECT_GT(sample_signals::RmsDb(ringing, 0, ringing.size()), -40.0);
    EXPECT_NEAR(Strongest(ringing, 96000.0, 0.85 * kHz, 1.15 * kHz), kHz, kHz * 0.005);
}

// The click through each effect comes out as late as the effect says, and the
// bus counts that delay, at both rates: the flanger converts at 44.1 kHz,
// the chorus at 96 kHz.
TEST_F(ModulatedDelayHeard, TheReportedLatencyIsTheDelayHeardAndTheBusCountsIt)
{
    const auto peakAt = [](const std::vector<float>& x) {
        return std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
               x.begin();
    };
    for (const int32_t type : {int32_t(BParFX::kZephlan), int32_t(BParFX::kCantilo)}) {
        for (const float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << rate);
            std::ptrdiff_t heard[2] = {};
            int32_t reported = 0;
            for (const bool bypassed : {true, false}) {
                BParFX& fx = MakeEffect(44100.0f, type, Click(22050));
                fx.bypassed = bypassed ? 1 : 0;
                // The flanger's lowest pitch keeps its comb 61 ms behind the direct sound.
                fx.zephlan.values[BParFXZephlan::Pitch] = 0.0f;
                fx.zephlan.UpdatePitchStep();
                fx.zephlan.values[BParFXZephlan::Mix] = 0.5f;
                fx.cantilo.values[BParFXCantilo::Mix] = 0.0f;
                Apply();
                if (rate != 44100.0f) {
                    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
                }
                const Signal out = Render(size_t(rate * 0.05), 441, [&](size_t done) {
                    if (done == 0)
                        NoteOn(0);
                });
                heard[bypassed ? 0 : 1] = peakAt(out[0]);
                if (!bypassed) {
                    reported = Sounding()->GetLatency();
                    EXPECT_EQ(program_->GetMainBus().latency, reported);
                }
            }
            EXPECT_EQ(heard[1] - heard[0], reported);
            EXPECT_EQ(reported > 0, (type == BParFX::kZephlan) == (rate == 44100.0f));
        }
    }
}

// Mode and bypass edits on a playing note glide: the output's largest second
// difference around each stays within twice what the note has without edits.
TEST_F(ModulatedDelayHeard, ModeAndBypassEditsOnAPlayingNoteDoNotClick)
{
    struct Case {
        int32_t type;
        ParameterId::Id mode;
        int32_t from;
        int32_t to;
    };
    for (const Case c : {Case{BParFX::kZephlan, ParameterId::zephlan_mode, 0, 1},
                         Case{BParFX::kCantilo, ParameterId::cantilo_mode, 0, 3}}) {
        SCOPED_TRACE(c.type);
        BParFX& fx = MakeEffect(44100.0f, c.type, sample_signals::Harmonics(44100 * 3, 44100.0));
        fx.zephlan.mode = c.from;
        fx.cantilo.mode = c.from;
        fx.zephlan.values[BParFXZephlan::Mix] = 0.5f;
        fx.cantilo.values[BParFXCantilo::Mix] = 0.5f;
        Apply();
        const size_t edits[] = {44100, 66150, 88200};
        const Signal out = Render(size_t(44100 * 2.5), 100, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (done == edits[0])
                Edit(c.mode, BParameterCell::Int(c.to));
            if (done == edits[1])
                Edit(ParameterId::effect_bypass, BParameterCell::Float(1.0f));
            if (done == edits[2])
                Edit(ParameterId::effect_bypass, BParameterCell::Float(0.0f));
        });
        for (const size_t at : edits) {
            const double before = sample_signals::LargestCurvature(out[0], at - 4410, at);
            const double after = sample_signals::LargestCurvature(out[0], at + 8820, at + 13230);
            ASSERT_GT(before, 0.0);
            EXPECT_LE(sample_signals::LargestCurvature(out[0], at, at + 8820), 2.0 * std::max(before, after))
                << "edit at " << at;
        }
        // The mode edit reached the core.
        if (auto* flanger = dynamic_cast<BEffectZephlan*>(Sounding())) {
            EXPECT_EQ(flanger->core.mode(), c.to);
        }
        if (auto* chorus = dynamic_cast<BEffectCantilo*>(Sounding())) {
            EXPECT_EQ(chorus->core.mode(), c.to);
        }
    }
}

} // namespace modulated_delay_heard
