// "Ferrum Bus Comp" on an instrument's main bus, heard through the host's
// render entry: the note comes out as the bus compressor core alone makes of
// the dry note, at every buffer length and after a rate change, and a
// threshold jump while the note plays moves the level without a click.

#include "dsp/G_BusComp.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/units/BEffectBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bus_comp_heard {

using OV::DSP::CSL::G_BusComp;
using sample_signals::RmsDb;
using sample_signals::Signal;

constexpr double kToneHz = 440.0;
constexpr double kToneLevel = 0.5;

struct Knobs {
    float threshold = 0.3f; // -27.44 dB, -31.44 dB with the 4:1 offset
    float attack = 0.5f;    // 3 ms
    float release = 2.0f / 6.0f;
    float ratio = 0.5f;     // 4:1
};

class BusCompHeard : public engine_test::HostedGroupTest {
protected:
    void MakeInstrument(float rate)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NE(AddZone(sample_signals::Sine(int64_t(rate) * 10, rate, kToneHz, kToneLevel)), nullptr);
    }

    // The compressor in slot 0 of the main bus, make-up at 0 dB, fully wet.
    BParFX& PutBusComp(const Knobs& knobs)
    {
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        EXPECT_NE(block, nullptr);
        block->effectType = BParFX::kSSLGBusComp;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        float* v = block->sslgBusComp.values;
        v[BParFXSSLGBusComp::Threshold] = knobs.threshold;
        v[BParFXSSLGBusComp::Makeup] = 0.2f;
        v[BParFXSSLGBusComp::Attack] = knobs.attack;
        v[BParFXSSLGBusComp::Release] = knobs.release;
        v[BParFXSSLGBusComp::Ratio] = knobs.ratio;
        v[BParFXSSLGBusComp::Mix] = 1.0f;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        EXPECT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        return *block;
    }

    // A held note, and a second one struck and released inside one buffer.
    Signal PlayNotes(size_t frames, uint32_t length)
    {
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {20000, 0x90, 64, 100}, {20010, 0x80, 64, 0}};
        return Play(events, int32_t(frames), int32_t(length));
    }
};

// A stretch of the bus's input at one rate.
struct Part {
    const Signal* dry;
    float rate;
};

// The core as the engine's values set it, run alone over the parts in the
// engine's control blocks; between parts it takes the new rate as the
// engine's rate change gives it (init, rate, reset: the envelopes stay).
Signal CoreAlone(const std::vector<Part>& parts, const BParFXSSLGBusComp& block)
{
    G_BusComp core;
    core.setNumInputs(2);
    core.setNumOutputs(2);
    const float* v = block.values;
    const std::pair<uint32_t, float> values[] = {
        {G_BusComp::kThreshold, v[BParFXSSLGBusComp::Threshold]}, {G_BusComp::kMakeup, v[BParFXSSLGBusComp::Makeup]},
        {G_BusComp::kAttack, v[BParFXSSLGBusComp::Attack]},       {G_BusComp::kRelease, v[BParFXSSLGBusComp::Release]},
        {G_BusComp::kRatio, v[BParFXSSLGBusComp::Ratio]},         {G_BusComp::kMix, v[BParFXSSLGBusComp::Mix]},
        {G_BusComp::kLink, block.option571 ? 1.0f : 0.0f},        {G_BusComp::kExternalKey, block.option572 ? 1.0f : 0.0f},
    };
    Signal out(2);
    for (const Part& part : parts) {
        core.init();
        core.setSampleRate(part.rate, 32);
        core.reset();
        for (const auto& [index, value] : values)
            core.setParameter(index, value);
        core.resume();
        const Signal& dry = *part.dry;
        const size_t base = out[0].size();
        for (auto& channel : out)
            channel.resize(base + dry[0].size());
        for (size_t f = 0; f < dry[0].size(); f += 32) {
            const auto n = uint32_t(std::min<size_t>(32, dry[0].size() - f));
            const float* in[2] = {dry[0].data() + f, dry[1].data() + f};
            float* o[2] = {out[0].data() + base + f, out[1].data() + base + f};
            core.updateParameters();
            core.process(in, o, n, nullptr, 0);
        }
    }
    return out;
}

Signal Joined(const Signal& a, const Signal& b)
{
    Signal joined = a;
    for (size_t c = 0; c < 2; ++c)
        joined[c].insert(joined[c].end(), b[c].begin(), b[c].end());
    return joined;
}

double LargestDifference(const Signal& a, const Signal& b)
{
    double largest = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < a[c].size() && f < b[c].size(); ++f)
            largest = std::max(largest, std::fabs(double(a[c][f]) - double(b[c][f])));
    return largest;
}

// The reduction the compressor applies late in the held note, in dB.
double LateReductionDb(const Signal& heard, const Signal& dry, size_t first, size_t last)
{
    return RmsDb(heard[0], first, last) - RmsDb(dry[0], first, last);
}

// At every buffer length the note on the bus is the core's rendering of the
// dry note (a note struck and released inside one buffer included), the same
// bit for bit whatever the length, and compressed by many dB.
TEST_F(BusCompHeard, TheBusPlaysWhatTheCoreMakesOfTheDryNoteAtEveryBufferLength)
{
    constexpr float kRate = 44100.0f;
    constexpr size_t kFrames = 30000;
    Signal first;
    for (const uint32_t length : {441u, 1u, 17u, 33u, 100u}) {
        SCOPED_TRACE(testing::Message() << length << " frames");
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(kRate));
        const Signal dry = PlayNotes(kFrames, length);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(kRate));
        const BParFX& block = PutBusComp(Knobs{});
        const Signal heard = PlayNotes(kFrames, length);
        const Signal alone = CoreAlone({{&dry, kRate}}, block.sslgBusComp);
        // The core runs without delay: the reported latency and the one heard are 0.
        auto* effect = dynamic_cast<BEffectBase*>(program_->GetMainBus().effectInstances[0].object);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetLatency(), 0);
        EXPECT_LE(LargestDifference(heard, alone), 1e-6);
        const double reduction = LateReductionDb(heard, dry, 10000, 19000);
        EXPECT_LT(reduction, -10.0);
        RecordProperty("reduction dB", std::to_string(reduction));
        if (first.empty()) {
            first = heard;
        } else {
            for (size_t c = 0; c < 2; ++c)
                for (size_t f = 0; f < kFrames; ++f)
                    ASSERT_EQ(heard[c][f], first[c][f]) << "channel " << c << ", frame " << f;
        }
    }
}

// After the device goes from 44.1 to 96 kHz under a held note the effect
// runs at the new rate with the settings it had: the bus is still what the
// core makes of the dry note, now at 96 kHz, and the note is reduced by the
// same dB as before.
TEST_F(BusCompHeard, TheSettingsHoldAcrossARateChange)
{
    struct Played {
        Signal before, after;
    };
    auto play = [&](bool withEffect, const BParFX** block) {
        Played p;
        MakeInstrument(44100.0f);
        if (withEffect)
            *block = &PutBusComp(Knobs{});
        p.before = PlayNotes(44100, 441);
        ChangeDeviceRate(96000.0f);
        p.after = Render(96000, 480);
        return p;
    };
    const BParFX* block = nullptr;
    const Played dry = play(false, nullptr);
    const Played heard = play(true, &block);
    ASSERT_NE(block, nullptr);
    const Signal alone = CoreAlone({{&dry.before, 44100.0f}, {&dry.after, 96000.0f}}, block->sslgBusComp);
    EXPECT_LE(LargestDifference(Joined(heard.before, heard.after), alone), 1e-6);
    const double reductionBefore = LateReductionDb(heard.before, dry.before, 10000, 19000);
    const double reductionAfter = LateReductionDb(heard.after, dry.after, 48000, 96000);
    EXPECT_LT(reductionBefore, -10.0);
    EXPECT_NEAR(reductionAfter, reductionBefore, 0.5);
    RecordProperty("reduction at 44.1 kHz dB", std::to_string(reductionBefore));
    RecordProperty("reduction at 96 kHz dB", std::to_string(reductionAfter));
}

// A threshold jump from no reduction to some 27 dB while the tone plays: the
// level falls along the attack, and no first difference of the output
// exceeds what the tone alone has.
TEST_F(BusCompHeard, AThresholdJumpOnAPlayingToneDoesNotClick)
{
    constexpr float kRate = 44100.0f;
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << length << " frames");
        ASSERT_NO_FATAL_FAILURE(MakeInstrument(kRate));
        Knobs knobs;
        knobs.threshold = 1.0f;
        PutBusComp(knobs);
        NoteOn(0);
        const size_t jumpAt = 8820;
        size_t jumped = 0;
        const Signal heard = Render(22050, length, [&](size_t done) {
            if (jumped == 0 && done >= jumpAt) {
                const BParameterCell value = BParameterCell::Float(0.0f);
                EXPECT_EQ(rack_->SetEngineParameter(0, ParameterId::dozevod_threshold, kValuePlain, &value, 0, -1, 1,
                                                    true, false, true, false),
                          kParameterWriteDone);
                jumped = done;
            }
        });
        ASSERT_GT(jumped, 0u);
        // The bound: the tone's own largest step plus its peak times the
        // largest gain step the 3 ms attack allows towards the jump's target
        // (the formulas' overshoot of the tone's peak, 36.6 dB at 4:1).
        const double toneStep = 2.0 * M_PI * kToneHz / kRate * kToneLevel;
        const double attackCoef = std::exp(-0.2231435513142097 / (3.0 * 0.001 * kRate));
        const double target = 36.6 / (32.0 * 20.0 * std::log10(2.0)) * 3.0;
        const double gainStep = (1.0 - attackCoef) * target * 32.0 * std::log(2.0);
        const double bound = toneStep + kToneLevel * gainStep;
        double largest = 0.0;
        for (size_t f = jumped; f + 1 < heard[0].size(); ++f)
            largest = std::max(largest, std::fabs(double(heard[0][f + 1]) - heard[0][f]));
        EXPECT_LE(largest, bound);
        EXPECT_LT(RmsDb(heard[0], 17640, 22050), RmsDb(heard[0], 0, jumpAt) - 20.0);
        RecordProperty("largest first difference / bound", std::to_string(largest / bound));
    }
}

// A loud note released into silence: once the voice is gone the effect
// stops sounding, the bus gives exact zeros and the compressor has let go.
TEST_F(BusCompHeard, AfterALoudNoteSilenceStopsTheEffect)
{
    constexpr float kRate = 44100.0f;
    ASSERT_NO_FATAL_FAILURE(MakeInstrument(kRate));
    Knobs knobs;
    knobs.threshold = 0.0f;
    PutBusComp(knobs);
    const Signal out = Play({{0, 0x90, 60, 127}, {22050, 0x80, 60, 0}}, 3 * int32_t(kRate), 441);
    auto* effect = dynamic_cast<BEffectBase*>(program_->GetMainBus().effectInstances[0].object);
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->IsSounding());
    EXPECT_LT(RmsDb(out[0], 11025, 22050), -6.0 - 10.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = out[c].size() - 4410; f < out[c].size(); ++f)
            ASSERT_EQ(out[c][f], 0.0f) << "channel " << c << ", frame " << f;
}

} // namespace bus_comp_heard
