// The Bounder amplifier alone: its rate and knob coefficients, silence at
// rest, folding of a driven sine, ramps, clicks, mono mode, its tail and
// bad input.

#include "engine/effects/ampmodels/BEffectBounder.h"
#include "engine/effects/ampmodels/tests/AmpMeasures.h"
#include "engine/effects/ampmodels/tests/BadInputRows.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace bounder_model_tests {

using amp_measures::AllFinite;
using amp_measures::AllZero;
using amp_measures::Lines;
using amp_measures::LinesOf;
using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::PeriodsToReach;
using amp_measures::SharpestCorner;
using pedal_rig::Signal;
using Knobs = BEffectBounder::Knobs;

constexpr float kBounderRate = 44100.0f;

// Prepared with its knobs set, so it starts on them without a glide.
std::unique_ptr<BEffectBounder> PreparedBounder(const Knobs& knobs = {}, float rate = kBounderRate)
{
    auto bounder = std::make_unique<BEffectBounder>();
    bounder->SetParameters(knobs, false);
    bounder->SetValue(rate);
    bounder->SetInputActive(true);
    return bounder;
}

Knobs AllAt(float v, bool boost = true)
{
    return {boost, v, v, v, v, v, v};
}

// Hz of a one-pole coefficient at the oversampled rate of 44.1 kHz.
double BounderHertz(float coefficient)
{
    return coefficient * 4.0 * kBounderRate / 6.283;
}

struct BounderCheckpoint {
    std::string name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

TEST(BounderCoefficients, TheRateAndKnobsGiveTheValuesOfTheCircuit)
{
    using B = BEffectBounder;
    const auto with = [](auto change) {
        Knobs knobs;
        change(knobs);
        return PreparedBounder(knobs);
    };
    const auto target = [](const std::unique_ptr<B>& b, int lane) { return double(b->Ramp().target[size_t(lane)]); };
    const auto presence = [&](float p) { return with([p](Knobs& k) { k.presence = p; }); };
    const auto master = [&](float m) { return with([m](Knobs& k) { k.master = m; }); };
    const auto preAmp = [&](float x) { return with([x](Knobs& k) { k.preAmp = x; }); };
    const auto noBoost = with([](Knobs& k) { k.boost = false; });
    const auto middle = PreparedBounder();
    const auto& tone = middle->Current().toneStack;
    const std::vector<BounderCheckpoint> rows = {
        {"oversampled rate at 44.1 kHz", [&] { return middle->Current().oversampledRate; }, 176400.0, 0.0},
        {"ramp ticks at 44.1 kHz", [&] { return middle->Ramp().rampTicks; }, 28, 0},
        {"ramp step factor 1/3584", [&] { return middle->Ramp().stepFactor; }, 1.0 / 3584.0, 1e-10},
        {"angular step", [&] { return middle->Current().omega; }, 3.5618e-05, 5e-10},
        {"ramp ticks at 320 Hz", [] { return PreparedBounder({}, 320.0f)->Ramp().rampTicks; }, 1, 0},
        {"35479 Hz corner stored as 1", [&] { return middle->Current().corners.boostOut; }, 1.0, 0.0},
        {"stage 1 corner 9956 Hz", [&] { return BounderHertz(middle->Current().corners.stage1); }, 9956.0, 1.0},
        {"bias corner 87.31 Hz", [&] { return BounderHertz(middle->Current().corners.boostBias); }, 87.31, 0.01},
        {"all 0.5: B", [&] { return tone.masterGain; }, 0.067101, 2e-6},
        {"all 0.5: gE", [&] { return target(middle, B::kBassLowGain); }, 0.016172, 2e-6},
        {"all 0.5: gU", [&] { return target(middle, B::kTrebleLowGain); }, -0.014863, 2e-6},
        {"all 0.5: gF", [&] { return target(middle, B::kBassDirectGain); }, 0.011024, 2e-6},
        {"all 0.5: gO", [&] { return target(middle, B::kTrebleDirectGain); }, 0.028229, 2e-6},
        {"all 0.5: A", [&] { return target(middle, B::kMidBlend); }, 0.331959, 2e-6},
        {"all 0.5: f_d", [&] { return tone.bassLowPassHz; }, 281.13, 0.01},
        {"all 0.5: f_s", [&] { return tone.bassHighPassHz; }, 52.13, 0.01},
        {"all 0.5: f_m", [&] { return tone.trebleHighPassHz; }, 41.68, 0.01},
        {"all 0.5: f_v", [&] { return tone.trebleLowPassHz; }, 146.83, 0.01},
        {"all 0.5: mid filter", [&] { return BounderHertz(middle->Ramp().target[B::kMidFrequency]); }, 560.38, 0.01},
        {"all 0.5: mid damping", [&] { return target(middle, B::kMidDamping); }, 5.0, 1e-5},
        {"Presence 1: shelf", [&] { return target(presence(1.0f), B::kPresenceShelf); }, 0.1749, 1e-4},
        {"Presence 0.35: no shelf", [&] { return target(presence(0.35f), B::kPresenceShelf); }, 0.0, 1e-7},
        {"Master 0: silent tone stack", [&] { return master(0.0f)->Current().toneStack.masterGain; }, 0.0, 1e-6},
        {"Master 0.95", [&] { return master(0.95f)->Current().toneStack.masterGain; }, 0.7674, 1e-4},
        {"Master 1 acts as 0.95", [&] { return master(1.0f)->Current().toneStack.masterGain; }, 0.7674, 1e-4},
        {"PreAmp 1: taper 0.96", [&] { return target(preAmp(1.0f), B::kPreAmpTaper); }, 0.96, 1e-6},
        {"PreAmp 0: taper 0.001", [&] { return target(preAmp(0.0f), B::kPreAmpTaper); }, 0.001, 1e-7},
        {"PreAmp 0.4: taper 0.083", [&] { return target(preAmp(0.4f), B::kPreAmpTaper); }, 0.083, 1e-6},
        {"boost off: direct input 1", [&] { return target(noBoost, B::kDirectInput); }, 1.0, 0.0},
        {"boost off: no bright path", [&] { return target(noBoost, B::kBrightDirectGain); }, 0.0, 0.0},
        {"boost off: +4 dB out", [&] { return target(noBoost, B::kOutputGain) / B::kOutputBase; }, 1.5848932, 1e-6},
        {"boost on: no direct input", [&] { return target(middle, B::kDirectInput); }, 0.0, 0.0},
        {"boost on: output base", [&] { return target(middle, B::kOutputGain); }, 9.5953e-4, 1e-7},
        {"feedback lane slope", [&] { return middle->Current().second.lowSlope[3]; }, -0.76554, 1e-5},
    };
    for (const BounderCheckpoint& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

// The knobs heard on quiet tones that the amp passes nearly linearly, one
// row per control: the change in level of a tone between two settings.
TEST(BounderCoefficients, TheToneControlsAreHeard)
{
    PedalRig rig;
    const auto levelDb = [&](const Knobs& knobs, double hertz) {
        auto bounder = PreparedBounder(knobs);
        const Signal out = rig.Run(*bounder, pedal_rig::Sine(hertz, 0.002, 22050, kBounderRate, 1), 441);
        return 20.0 * std::log10(PeakOf(out[0], 11025) / 0.002);
    };
    const auto set = [](float Knobs::*knob, float value) {
        Knobs knobs = AllAt(0.5f, false);
        knobs.*knob = value;
        return knobs;
    };
    const struct {
        const char* name;
        Knobs from, to;
        double hertz, least, most;
    } rows[] = {
        {"Treble 0 to 1 at 3 kHz", set(&Knobs::treble, 0.0f), set(&Knobs::treble, 1.0f), 3000.0, 4.0, 20.0},
        {"Presence 0.35 to 1 at 5 kHz", set(&Knobs::presence, 0.35f), set(&Knobs::presence, 1.0f), 5000.0, 0.5, 10.0},
        {"Bass 0 to 1 at 100 Hz", set(&Knobs::bass, 0.0f), set(&Knobs::bass, 1.0f), 100.0, 3.0, 30.0},
        {"Master 0.3 to 0.9 at 300 Hz", set(&Knobs::master, 0.3f), set(&Knobs::master, 0.9f), 300.0, 10.0, 40.0},
        {"PreAmp 0.2 to 0.8 at 300 Hz", set(&Knobs::preAmp, 0.2f), set(&Knobs::preAmp, 0.8f), 300.0, 10.0, 60.0},
    };
    for (const auto& row : rows) {
        const double change = levelDb(row.to, row.hertz) - levelDb(row.from, row.hertz);
        RecordProperty(row.name, std::to_string(change));
        EXPECT_GT(change, row.least) << row.name;
        EXPECT_LT(change, row.most) << row.name;
    }
}

// Every stage rests on its quiescent point and both power tubes see the
// same grids and supply: silence gives exact zeros, from preparation and
// right after a Reset that follows loud input, whatever the knobs.
TEST(BounderSilence, SilenceInGivesExactZerosAlsoRightAfterReset)
{
    PedalRig rig;
    const Signal loud = pedal_rig::Sine(110.0, 0.9, 4410, kBounderRate);
    const Signal silence = pedal_rig::Silence(8820);
    for (const bool boost : {false, true})
        for (const float knob : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "boost " << boost << ", knobs " << knob);
            auto bounder = PreparedBounder(AllAt(knob, boost));
            EXPECT_TRUE(AllZero(rig.Run(*bounder, silence, 441)));
            const Signal played = rig.Run(*bounder, loud, 441);
            if (knob > 0.0f) {
                EXPECT_GT(PeakOf(played[0]), 0.01);
            }
            bounder->Reset();
            bounder->SetInputActive(true);
            EXPECT_TRUE(AllZero(rig.Run(*bounder, silence, 17)));
        }
}

// A 1 kHz sine at 44.1 kHz, moderately and fully driven: the amp's own
// harmonics are strong, and what folds back stays well below the
// fundamental.
TEST(BounderOversampling, ADrivenSineFoldsLittleBack)
{
    PedalRig rig;
    const Signal input = pedal_rig::Sine(1000.0, 0.5, 2 * 44100, kBounderRate, 1);
    const std::pair<std::string, Knobs> rows[] = {
        {"defaults", Knobs{}},
        {"boost off", AllAt(0.5f, false)},
        {"everything up", AllAt(1.0f)},
    };
    for (const auto& [name, knobs] : rows) {
        auto bounder = PreparedBounder(knobs);
        const Signal out = rig.Run(*bounder, input, 441);
        const Lines lines = LinesOf(std::vector<float>(out[0].end() - 44100, out[0].end()));
        RecordProperty(name + "_alias_dB", std::to_string(lines.aliasDb));
        RecordProperty(name + "_third_dB", std::to_string(lines.thirdDb));
        EXPECT_GT(lines.thirdDb, -30.0) << name << ": driven into the curves";
        EXPECT_LT(lines.aliasDb, -29.0) << name;
    }
}

// A knob's ramp reaches its target exactly at the 28th control period at
// 44.1 kHz (four steps per sample), not before; a change too small to
// matter is taken at once. While PreAmp glides the pot's network follows
// the ramp, and lands on the design for the new setting.
TEST(BounderRamps, AKnobReachesItsTargetAfterTwentyMilliseconds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(220.0, 0.3, 32, kBounderRate);
    auto bounder = PreparedBounder();
    rig.Run(*bounder, pedal_rig::Silence(64), 32);
    const struct {
        const char* name;
        Knobs knobs;
        int lane;
    } rows[] = {
        {"PreAmp", {true, 0.9f}, BEffectBounder::kPreAmpTaper},
        {"Master", {true, 0.9f, 0.8f}, BEffectBounder::kBassLowGain},
        {"Mid", {true, 0.9f, 0.8f, 0.5f, 0.5f, 0.1f}, BEffectBounder::kMidFrequency},
        {"Presence", {true, 0.9f, 0.8f, 1.0f, 0.5f, 0.1f}, BEffectBounder::kPresenceShelf},
    };
    for (const auto& row : rows) {
        bounder->SetParameters(row.knobs, false);
        const size_t lane = size_t(row.lane);
        ASSERT_NE(bounder->Ramp().current[lane], bounder->Ramp().target[lane]) << row.name;
        EXPECT_EQ(PeriodsToReach(rig, *bounder, period, lane), 28) << row.name;
        EXPECT_EQ(bounder->Ramp().current[lane], bounder->Ramp().target[lane]) << row.name;
    }
    // Master 0.8 to 0.8000001: increments far below 3.2e-8 jump.
    bounder->SetParameters({true, 0.9f, 0.8000001f, 1.0f, 0.5f, 0.1f}, false);
    rig.Run(*bounder, period, 32);
    EXPECT_EQ(bounder->Ramp().current[BEffectBounder::kBassLowGain], bounder->Ramp().target[BEffectBounder::kBassLowGain]);
    EXPECT_FALSE(bounder->Ramp().isLaneRamping(BEffectBounder::kBassLowGain));

    // After the PreAmp glide the render's network is the one a fresh
    // instance prepared at PreAmp 0.9 builds: both sound alike.
    auto fresh = PreparedBounder({true, 0.9f, 0.8000001f, 1.0f, 0.5f, 0.1f});
    bounder->Reset();
    bounder->SetInputActive(true);
    const Signal tone = pedal_rig::Sine(220.0, 0.3, 2205, kBounderRate);
    EXPECT_EQ(rig.Run(*bounder, tone, 441), rig.Run(*fresh, tone, 441));
}

// Every knob turned from 0.3 to 0.7 (and the boost switched off) under a
// quiet tone, in blocks on the engine's 32-frame grid: the output's corners
// while it changes stay within twelve times those of the steady sound
// before or after.
TEST(BounderClicks, TurningAnyKnobGivesNoClick)
{
    PedalRig rig;
    const int32_t settle = 8820;
    const int32_t change = 4410;
    for (int knob = 0; knob < 7; ++knob) {
        float before[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        float after[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        bool boostBefore = true;
        bool boostAfter = true;
        if (knob < 6) {
            before[knob] = 0.3f;
            after[knob] = 0.7f;
        } else {
            boostAfter = false;
        }
        auto bounder = PreparedBounder({boostBefore, before[0], before[1], before[2], before[3], before[4], before[5]});
        const Signal steady = rig.Run(*bounder, pedal_rig::Sine(220.0, 0.002, settle, kBounderRate), 32);
        bounder->SetParameters({boostAfter, after[0], after[1], after[2], after[3], after[4], after[5]}, false);
        const Signal turning = rig.Run(*bounder, pedal_rig::Sine(220.0, 0.002, change + settle, kBounderRate), 32);
        const double reference = std::max(SharpestCorner(steady[0], settle / 2, size_t(settle)),
            SharpestCorner(turning[0], size_t(change + settle / 2), size_t(change + settle)));
        const double sharpest = SharpestCorner(turning[0], 0, size_t(change));
        RecordProperty("knob_" + std::to_string(knob), std::to_string(sharpest / reference));
        EXPECT_LT(sharpest, 12.0 * reference) << "knob " << knob;
    }
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both.
TEST(BounderMono, TwoChannelsAreSummedAndWrittenAlike)
{
    PedalRig rig;
    auto mono = PreparedBounder();
    mono->SetParameters({}, true);
    auto single = PreparedBounder();
    pedal_rig::ExpectMonoSoundsAsTheMid(rig, *mono, *single, kBounderRate, 0.4, 0.25f, 0.01);
}

// After a loud chord: 2048 rendered frames of tail, then not sounding; the
// decay reaches exact zeros, and a quiet block costs no more than a loud one
// in the model's work (no state left to grind as denormals).
TEST(BounderTail, ItRingsOutForItsTailThenStops)
{
    PedalRig rig;
    auto bounder = PreparedBounder(AllAt(1.0f));
    Signal chord = pedal_rig::Sine(82.4, 0.4, 8820, kBounderRate);
    const Signal fifth = pedal_rig::Sine(123.5, 0.4, 8820, kBounderRate);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < chord[c].size(); ++i)
            chord[c][i] += fifth[c][i];
    rig.Run(*bounder, chord, 441);
    EXPECT_EQ(pedal_rig::TailFrames(rig, *bounder), 2048 + 17 - 2048 % 17);
    const Signal quiet = rig.Run(*bounder, pedal_rig::Silence(3 * 44100), 441);
    EXPECT_GT(PeakOf(quiet[0], 0, 64), 0.0) << "the decay is heard";
    EXPECT_TRUE(AllZero(quiet, 2 * 44100));
}

// One table of bad input: knobs out of range, odd channel counts, rates
// out of range, a non-finite block. Nothing hangs, nothing stays NaN.
TEST(BounderBadInput, BadKnobsCountsRatesAndBlocksLeaveItPlaying)
{
    PedalRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Signal tone = pedal_rig::Sine(147.0, 0.5, 4410, kBounderRate);
    const std::vector<amp_measures::BadInputRow> rows = {
        {"no channels", [](BEffectBase&) {}, 0},
        {"17 channels", [](BEffectBase&) {}, 17},
        {"rate 0", [](BEffectBase& e) { e.SetValue(0.0f); }, 2},
        {"rate 0 directly", [](BEffectBase& e) { e.SetValueDirect(0.0f); }, 2},
        {"rate NaN", [nan](BEffectBase& e) { e.SetValueDirect(nan); }, 2},
        {"rate 320 Hz", [](BEffectBase& e) { e.SetValueDirect(320.0f); }, 2},
        {"rate 384 kHz", [](BEffectBase& e) { e.SetValue(384000.0f); e.SetInputActive(true); }, 2},
    };
    // Back at 44.1 kHz it plays and comes to rest: no state diverged behind
    // the tables' clamps.
    amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedBounder(); }, 1e-4, [&](BEffectBase& bounder) {
        bounder.SetValueDirect(kBounderRate);
        EXPECT_GT(PeakOf(rig.Run(bounder, tone, 441)[0], 2205), 1e-3) << "plays again";
        EXPECT_TRUE(AllZero(rig.Run(bounder, pedal_rig::Silence(3 * 44100), 441), 2 * 44100));
    });
    // Knobs out of range sound exactly as the nearest end of their range
    // (Master's end being 0.95).
    const float knobRows[][2] = {{-0.5f, 0.0f}, {nan, 0.0f}, {4.0f, 1.0f}, {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& knobRow : knobRows) {
        Signal heard[2];
        for (int pass = 0; pass < 2; ++pass) {
            const float v = knobRow[pass];
            auto bounder = PreparedBounder();
            // Master stays up so that the rest is heard.
            bounder->SetParameters({true, v, 0.8f, v, v, v, v}, false);
            heard[pass] = rig.Run(*bounder, tone, 441);
        }
        EXPECT_TRUE(AllFinite(heard[0])) << knobRow[0];
        EXPECT_EQ(heard[0], heard[1]) << "knobs at " << knobRow[0];
    }
    // A rate refused leaves the coefficients as they were.
    auto bounder = PreparedBounder();
    const float corner = bounder->Ramp().target[BEffectBounder::kBassLowPass];
    bounder->SetValue(0.0f);
    bounder->SetValueDirect(100.0f);
    EXPECT_EQ(bounder->Ramp().target[BEffectBounder::kBassLowPass], corner);
    EXPECT_FLOAT_EQ(bounder->Current().oversampledRate, 4.0f * kBounderRate);

    // A block of NaN and infinities is heard as silence: the next blocks
    // sound exactly as after a silent block.
    auto hit = PreparedBounder();
    auto clean = PreparedBounder();
    Signal bad = pedal_rig::Silence(441);
    for (size_t i = 0; i < 441; ++i)
        bad[0][i] = bad[1][i] = i % 2 ? nan : -std::numeric_limits<float>::infinity();
    rig.Run(*hit, bad, 441);
    rig.Run(*clean, pedal_rig::Silence(441), 441);
    const Signal after = rig.Run(*hit, tone, 441);
    EXPECT_TRUE(AllFinite(after));
    EXPECT_EQ(after, rig.Run(*clean, tone, 441));
}

} // namespace bounder_model_tests
