// The dynamics effects on an instrument's main bus, heard through the host's
// render entry with a sampled instrument (a WAV file written and read back):
// the same output at every host buffer length, the transient designer's
// gain knob measured before and after a rate change, the pro compressor's
// makeup at 12 dB over its threshold, the limiter's look-ahead in frames, the
// gain-reduction meters the editor reads, the gainer's glide without a click
// and the inverter's swap and sign.

#include "engine/core/BEngine.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/units/BEffectBase.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace dynamics_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kNoteFrames = 44100;

// Left a 440 Hz sine at -6 dBFS, right a 660 Hz one at -12 dBFS.
Signal TwoTones(int32_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (int32_t f = 0; f < frames; ++f) {
        signal[0][size_t(f)] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * f / 44100.0));
        signal[1][size_t(f)] = float(0.25 * std::sin(2.0 * M_PI * 660.0 * f / 44100.0));
    }
    return signal;
}

// A square of `amplitude` on both channels, 100 frames a half period.
Signal SquareTone(int32_t frames, double amplitude)
{
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (int32_t f = 0; f < frames; ++f)
        signal[0][size_t(f)] = signal[1][size_t(f)] = float((f / 100) % 2 == 0 ? amplitude : -amplitude);
    return signal;
}

// One click at frame 0 of a silent sample.
Signal Click(int32_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    signal[0][0] = signal[1][0] = 0.5f;
    return signal;
}

class DynamicsHeard : public HostedGroupTest {
protected:
    // The effect in slot 0 of the main bus, at unity level and without dry.
    BParFX* UseMainBusEffect(int32_t type, const std::function<void(BParFX&)>& configure)
    {
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        EXPECT_NE(block, nullptr);
        if (block == nullptr)
            return nullptr;
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        if (configure)
            configure(*block);
        program_->RecreateEffectInChain(false, false, true, -1, false);
        EXPECT_NE(program_->GetMainBus().effectInstances[0].object, nullptr) << "type " << type;
        return block;
    }

    // A held note from frame 0, a short note on and off inside frames
    // 5000..5009, the held note's release at 30000.
    Signal PlayNotes(uint32_t hostFrames)
    {
        const std::vector<Event> events = {
            {0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}, {30000, 0x80, 60, 0}};
        return Play(events, 40000, int32_t(hostFrames));
    }

    bool SetPlain(int32_t id, float value) { return EditMainBusEffect(id, BParameterCell::Float(value)); }
};

double RmsDb(const std::vector<float>& x, size_t first, size_t last)
{
    return sample_signals::RmsDb(x, first, last);
}

struct EffectRow {
    const char* name;
    int32_t type;
    std::function<void(BParFX&)> configure;
};

const std::vector<EffectRow>& EffectRows()
{
    static const std::vector<EffectRow> rows = {
        {"transient designer at -24 dB", BParFX::kTrans, [](BParFX& b) { b.trans.values[BParFXTrans::Input] = 0.0f; }},
        {"transient designer, full attack, second voicing", BParFX::kTrans,
         [](BParFX& b) {
             b.trans.values[BParFXTrans::Attack] = 1.0f;
             b.trans.mode = 1;
         }},
        {"classic compressor", BParFX::kCompressor,
         [](BParFX& b) {
             b.compressor.values[BParFXCompressor::Threshold] = -30.0f;
             b.compressor.mode = 0;
         }},
        {"enhanced compressor", BParFX::kCompressor,
         [](BParFX& b) {
             b.compressor.values[BParFXCompressor::Threshold] = -30.0f;
             b.compressor.mode = 1;
         }},
        {"pro compressor", BParFX::kCompressor, [](BParFX& b) { b.compressor.mode = 2; }},
        {"limiter +12 dB", BParFX::kLimiter, [](BParFX& b) { b.limiter.values[BParFXLimiter::InGain] = 12.0f; }},
        {"gainer 0.5", BParFX::kGainer, [](BParFX& b) { b.gainer.values[BParFXGainer::Gain] = 0.5f; }},
        {"inverter", BParFX::kInverter,
         [](BParFX& b) {
             b.inverter.option573 = true;
             b.inverter.option574 = true;
         }},
    };
    return rows;
}

// Host buffers of 1, 17 and 33 frames give the frames 441 give, bit for bit,
// the tails after the notes too: the last block of a look-ahead effect's
// tail is heard wherever the host's buffer ends; the effect is heard.
TEST_F(DynamicsHeard, EveryEffectSoundsAlikeAtEveryHostBufferLength)
{
    for (const EffectRow& row : EffectRows()) {
        Signal reference;
        for (const uint32_t length : {441u, 1u, 17u, 33u}) {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(TwoTones(kNoteFrames)));
            ASSERT_NE(UseMainBusEffect(row.type, row.configure), nullptr);
            Signal out = PlayNotes(length);
            for (auto& channel : out)
                channel.resize(40000);
            if (length == 441u) {
                reference = out;
                EXPECT_GT(sample_signals::PeakDb(out[0], 0, 30000), -40.0) << row.name;
                continue;
            }
            for (size_t c = 0; c < 2; ++c) {
                const auto differs = std::mismatch(out[c].begin(), out[c].end(), reference[c].begin());
                EXPECT_EQ(differs.first, out[c].end())
                    << row.name << ", buffers of " << length << ": channel " << c << " differs from frame "
                    << (differs.first - out[c].begin());
            }
        }
    }
}

// The gain knob at 0 is -24 dB against the knob at 0.5, before and after the
// device moves from 44.1 to 96 kHz.
TEST_F(DynamicsHeard, TransientDesignerGainKnobHoldsItsLevelAcrossARateChange)
{
    double levels[2][2] = {};
    for (int32_t knob = 0; knob < 2; ++knob) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(TwoTones(kNoteFrames)));
        ASSERT_NE(UseMainBusEffect(BParFX::kTrans,
                                   [knob](BParFX& b) { b.trans.values[BParFXTrans::Input] = knob == 0 ? 0.0f : 0.5f; }),
                  nullptr);
        for (int32_t pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
            }
            const double rate = pass == 0 ? 44100.0 : 96000.0;
            const std::vector<Event> events = {{0, 0x90, 60, 100}};
            const Signal out = Play(events, int32_t(rate * 0.8), 100);
            const auto from = size_t(rate * 0.3);
            const auto to = size_t(rate * 0.7);
            levels[knob][pass] = RmsDb(out[0], from, to);
            if (pass == 0) {
                // The note ends before the device changes.
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
                Render(size_t(rate), 441);
            }
        }
    }
    for (int32_t pass = 0; pass < 2; ++pass)
        EXPECT_NEAR(levels[0][pass] - levels[1][pass], -24.0, 0.05) << (pass == 0 ? "44.1 kHz" : "96 kHz");
}

// A square 12 dB over the pro compressor's -24 dB threshold at 4:1 comes
// out 2.988 dB louder: 9 dB of reduction under 11.988 dB of makeup.
TEST_F(DynamicsHeard, ProCompressorAtTwelveDecibelsOverGainsItsMakeup)
{
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(SquareTone(kNoteFrames, amplitude)));
    BParFX* block = UseMainBusEffect(BParFX::kCompressor, [](BParFX& b) {
        b.compressor.values[BParFXCompressor::Threshold] = -24.0f;
        b.compressor.values[BParFXCompressor::Ratio] = 0.25f;
        b.compressor.mode = 2;
    });
    ASSERT_NE(block, nullptr);
    const Signal plain = [&] {
        block->bypassed = true;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {20000, 0x80, 60, 0}};
        return Play(events, 44100, 441);
    }();
    block->bypassed = false;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {20000, 0x80, 60, 0}};
    const Signal out = Play(events, 44100, 33);
    const double gain = sample_signals::PeakDb(out[0], 10000, 15000) - sample_signals::PeakDb(plain[0], 10000, 15000);
    EXPECT_NEAR(gain, 2.988, 0.05);
}

// A click reaches the output 32 frames later through the limiter than
// without it, as its reported latency says.
TEST_F(DynamicsHeard, LimiterDelaysAClickByItsLatency)
{
    int64_t arrival[2] = {};
    for (int32_t with = 0; with < 2; ++with) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Click(4410)));
        if (with == 1) {
            ASSERT_NE(UseMainBusEffect(BParFX::kLimiter, {}), nullptr);
            const auto* limiter = dynamic_cast<const BEffectBase*>(program_->GetMainBus().effectInstances[0].object);
            ASSERT_NE(limiter, nullptr);
            EXPECT_EQ(limiter->GetLatency(), 32);
        }
        const std::vector<Event> events = {{100, 0x90, 60, 127}};
        const Signal out = Play(events, 2000, 17);
        const auto peak = std::max_element(out[0].begin(), out[0].end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        ASSERT_GT(std::fabs(*peak), 0.01f);
        arrival[with] = peak - out[0].begin();
    }
    EXPECT_EQ(arrival[1] - arrival[0], 32);
}

// The meters' decibels of a gain, from its binary exponent and mantissa:
// g = m 2^e with 1 <= m < 2 reads 6.02053 (e + m - 1).
double MeterDecibels(double gainDb)
{
    int exponent = 0;
    const double mantissa = 2.0 * std::frexp(std::pow(10.0, gainDb / 20.0), &exponent);
    return 6.02053 * (exponent - 1 + mantissa - 1.0);
}

// The editor's meter of a compressor or limiter on the main bus, fed by the
// chain while a square plays: it shows the gain the output measures, the
// limiter in the meters' decibels (the square of 1.0 leaves at 0.8), the
// compressor as its reduction over 20 dB once the meter's smoothing settled.
TEST_F(DynamicsHeard, GainReductionMeterShowsTheMeasuredGain)
{
    struct MeterRow {
        const char* name;
        int32_t type;
        double amplitude;
        std::function<void(BParFX&)> configure;
        std::function<double(double)> expected;
    };
    const std::vector<MeterRow> rows = {
        {"limiter", BParFX::kLimiter, 1.0, {}, MeterDecibels},
        {"classic compressor", BParFX::kCompressor, std::pow(10.0, -12.0 / 20.0),
         [](BParFX& b) {
             b.compressor.values[BParFXCompressor::Threshold] = -18.0f;
             b.compressor.mode = 0;
         },
         [](double gainDb) { return 0.05 * std::fabs(gainDb); }},
    };
    const std::vector<Event> events = {{0, 0x90, 60, 100}};
    constexpr int32_t kMeteredFrames = 40000;
    for (const MeterRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(SquareTone(kNoteFrames, row.amplitude)));
        const Signal plain = Play(events, kMeteredFrames, 441);

        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(SquareTone(kNoteFrames, row.amplitude)));
        ASSERT_NE(UseMainBusEffect(row.type, row.configure), nullptr);
        BFXDataCollLegacyComp compressorMeter;
        BFXDataCollLimiter limiterMeter;
        BFXDataCollector& meter = row.type == BParFX::kLimiter ? static_cast<BFXDataCollector&>(limiterMeter)
                                                               : static_cast<BFXDataCollector&>(compressorMeter);
        meter.useCount = 1;
        meter.instrument = program_->GetProgramIndex();
        meter.position = 0;
        meter.kind = row.type;
        const int32_t list = BFXDataCollector::ListOf(-1, -1);
        program_->fxCollectorLists[list] = &meter;
        const Signal out = Play(events, kMeteredFrames, 100);
        const float shown = row.type == BParFX::kLimiter
                                ? limiterMeter.values[limiterMeter.publishIndex & 1][0]
                                : compressorMeter.values[compressorMeter.publishIndex & 1][0];
        program_->fxCollectorLists[list] = nullptr;

        const size_t end = kMeteredFrames;
        const double gainDb = RmsDb(out[0], end - 500, end) - RmsDb(plain[0], end - 500, end);
        EXPECT_LT(gainDb, -1.0);
        EXPECT_NEAR(shown, row.expected(gainDb), 0.01) << "output gain " << gainDb << " dB";
    }
}

// A limiter's panel meter asked for through the engine, while a full-scale
// square plays: the reduction it shows follows what the output lost (at 44.1 kHz
// in buffers of 100, at 48 kHz in buffers of 33); the limiter's published
// -6 dB reads 0.5; let go, the meter's use count falls; an effect without a
// meter reads 0.
TEST_F(DynamicsHeard, TheLimitersReductionIsWhatTheOutputLost)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}};
    constexpr int32_t kMeteredFrames = 40000;
    for (const auto& [rate, length] : {std::pair{44100.0f, 100}, std::pair{48000.0f, 33}}) {
        SCOPED_TRACE(rate);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(SquareTone(kNoteFrames, 1.0)));
        const Signal plain = Play(events, kMeteredFrames, length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(SquareTone(kNoteFrames, 1.0)));
        ASSERT_NE(UseMainBusEffect(BParFX::kLimiter, {}), nullptr);
        const int32_t index = program_->GetProgramIndex();
        BFXDataCollector* meter = RequestEffectMeterData(*rack_, index, -1, effect_chain_code::kInsert, 0);
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(GetDynamicsReduction(*rack_, index, -1, effect_chain_code::kInsert, 0), 0.0f) << "silent";
        const Signal out = Play(events, kMeteredFrames, length);
        const size_t end = kMeteredFrames;
        const double gainDb = RmsDb(out[0], end - 500, end) - RmsDb(plain[0], end - 500, end);
        ASSERT_LT(gainDb, -1.0);
        // The limiter publishes the meters' decibels (6 dB an octave of gain).
        EXPECT_NEAR(GetDynamicsReduction(*rack_, index, -1, effect_chain_code::kInsert, 0),
                    1.0 - std::exp2(MeterDecibels(gainDb) / 6.0), 0.01)
            << gainDb << " dB";

        auto& limiter = dynamic_cast<BFXDataCollLimiter&>(*meter);
        const struct {
            float published, shown;
        } rows[] = {{-6.0f, 0.5f}, {-12.0f, 0.75f}, {0.0f, 0.0f}};
        for (const auto& row : rows) {
            limiter.values[limiter.publishIndex][0] = row.published;
            EXPECT_FLOAT_EQ(GetDynamicsReduction(*rack_, index, -1, effect_chain_code::kInsert, 0), row.shown);
        }
        EXPECT_EQ(GetDynamicsReduction(*rack_, index, -1, effect_chain_code::kInsert, 1), 0.0f) << "an empty slot";
        EXPECT_EQ(meter->useCount, 1);
        ReleaseEffectMeterData(*rack_, index, -1, effect_chain_code::kInsert, 0);
        EXPECT_EQ(meter->useCount, 0);
        ReleaseEffectMeterData(*rack_, index, -1, effect_chain_code::kInsert, 0);
        EXPECT_EQ(meter->useCount, 0) << "never below 0";
    }
}

// From 1.0 to 0.25 while a 440 Hz tone plays: no frame-to-frame step beyond
// the tone's own slope and the 1/1800 glide.
TEST_F(DynamicsHeard, GainerChangeGlidesWithoutAClick)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(TwoTones(kNoteFrames)));
    ASSERT_NE(UseMainBusEffect(BParFX::kGainer, [](BParFX& b) { b.gainer.values[BParFXGainer::Gain] = 1.0f; }), nullptr);
    bool edited = false;
    const Signal out = Render(20000, 100, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == 10000)
            edited = SetPlain(ParameterId::gn_gain, 0.25f);
    });
    ASSERT_TRUE(edited);
    const double toneSlope = 2.0 * M_PI * 440.0 / 44100.0 * 0.5;
    float largest = 0.0f;
    for (size_t i = 9000; i < 14000; ++i)
        largest = std::max(largest, std::fabs(out[0][i] - out[0][i - 1]));
    EXPECT_LT(largest, toneSlope * 1.02 + 0.5 * 0.75 / 1800.0);
    // The glide lands: about -12 dB from where it started.
    EXPECT_NEAR(RmsDb(out[0], 18000, 20000) - RmsDb(out[0], 7000, 9000), -12.04, 0.2);
}

// Swap and sign heard: the left output is the right one of the plain path, negated.
TEST_F(DynamicsHeard, InverterSwapsAndNegatesTheChannels)
{
    Signal outs[2];
    for (int32_t on = 0; on < 2; ++on) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(TwoTones(kNoteFrames)));
        ASSERT_NE(UseMainBusEffect(BParFX::kInverter,
                                   [on](BParFX& b) {
                                       b.inverter.option573 = on == 1;
                                       b.inverter.option574 = on == 1;
                                   }),
                  nullptr);
        outs[on] = PlayNotes(100);
    }
    ASSERT_GT(sample_signals::PeakDb(outs[0][0], 1000, 20000), sample_signals::PeakDb(outs[0][1], 1000, 20000) + 3.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < outs[1][c].size(); ++i)
            ASSERT_EQ(outs[1][c][i], -outs[0][1 - c][i]) << "channel " << c << " frame " << i;
}

} // namespace dynamics_heard
