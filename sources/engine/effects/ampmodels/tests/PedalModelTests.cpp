// The Lynxa and Gnarlix pedals alone (and the Grindle overdrive among
// them where they fold back): their knob coefficients, silence at
// rest, the shared 4x resampling, ramps, mono mode, tails and bad input.

#include "engine/effects/ampmodels/BEffectGnarlix.h"
#include "engine/effects/ampmodels/BEffectLynxa.h"
#include "engine/effects/ampmodels/tests/AmpMeasures.h"
#include "engine/effects/ampmodels/tests/BadInputRows.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/effects/curves/BEffectGrindle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pedal_model_tests {

using amp_measures::AllFinite;
using amp_measures::AllZero;
using amp_measures::Lines;
using amp_measures::LinesOf;
using amp_measures::SharpestCorner;
using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::PeriodsToReach;
using pedal_rig::Signal;

constexpr float kPedalRate = 44100.0f;

// Prepared with its knobs set, so it starts on them without a glide.
std::unique_ptr<BEffectLynxa> PreparedLynxa(const BEffectLynxa::Knobs& knobs = {}, float rate = kPedalRate)
{
    auto lynxa = std::make_unique<BEffectLynxa>();
    lynxa->SetParameters(knobs, false);
    lynxa->SetValue(rate);
    lynxa->SetInputActive(true);
    return lynxa;
}

std::unique_ptr<BEffectGnarlix> PreparedGnarlix(const BEffectGnarlix::Knobs& knobs = {}, float rate = kPedalRate)
{
    auto gnarlix = std::make_unique<BEffectGnarlix>();
    gnarlix->SetParameters(knobs, false);
    gnarlix->SetValue(rate);
    gnarlix->SetInputActive(true);
    return gnarlix;
}

std::unique_ptr<BEffectGrindle> PreparedGrindle(float tone, float drive)
{
    auto grindle = std::make_unique<BEffectGrindle>();
    grindle->ApplyTransfer({tone, drive, 0.5f, 0.5f, 0.0f, 255});
    grindle->SetValue(kPedalRate);
    grindle->SetInputActive(true);
    return grindle;
}

// Hz of a one-pole coefficient at the pedal rate.
double HertzOf(float coefficient, float rate = kPedalRate)
{
    return coefficient * rate / 6.283;
}

// The knob rows of both pedals.
struct Checkpoint {
    std::string name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

TEST(PedalCoefficients, EachKnobGivesTheValuesOfItsCircuit)
{
    const auto lynxaWith = [](auto change) {
        BEffectLynxa::Knobs knobs;
        change(knobs);
        return PreparedLynxa(knobs);
    };
    const auto distortion = [&](float d) { return lynxaWith([d](auto& k) { k.distortion = d; }); };
    const auto balls = [&](float g) { return lynxaWith([g](auto& k) { k.balls = g; }); };
    const std::vector<Checkpoint> rows = {
        {"Lynxa Distortion 0: op-amp gain 1", [&] { return distortion(0.0f)->Current().opAmpGain; }, 1.0, 1e-5},
        {"Lynxa Distortion 0: no extra gain", [&] { return distortion(0.0f)->Ramp().target[1]; }, 0.0, 1e-5},
        {"Lynxa Distortion 0: damping 2", [&] { return distortion(0.0f)->Current().damping[1]; }, 2.0, 1e-6},
        {"Lynxa Distortion 0: cap", [&] { return distortion(0.0f)->Current().toneCap; }, 0.7352, 1e-4},
        {"Lynxa Distortion 1: op-amp gain 1000", [&] { return distortion(1.0f)->Current().opAmpGain; }, 1000.0, 1.0},
        {"Lynxa Distortion 1: damping 0.7", [&] { return distortion(1.0f)->Current().damping[1]; }, 0.7, 1e-5},
        {"Lynxa Distortion 1: cap", [&] { return distortion(1.0f)->Current().toneCap; }, 1.1080, 1e-4},
        {"Lynxa Distortion -3 as 0", [&] { return distortion(-3.0f)->Current().damping[1]; }, 2.0, 1e-6},
        {"Lynxa Distortion 7 as 1", [&] { return distortion(7.0f)->Current().opAmpGain; }, 1000.0, 1.0},
        {"Lynxa Balls 0.5: flat shelf", [&] { return balls(0.5f)->Current().shelfGain; }, 1.0, 1e-5},
        {"Lynxa Balls 0.5: shelf lane 0", [&] { return balls(0.5f)->Ramp().target[3]; }, 0.0, 1e-5},
        {"Lynxa Balls 0: 1 % below the corner", [&] { return balls(0.0f)->Current().shelfGain; }, 0.01, 1e-5},
        {"Lynxa Balls 0: corner at note 43", [&] { return HertzOf(balls(0.0f)->Current().frequency[3]); }, 97.999, 0.01},
        {"Lynxa Balls 0.49: corner at note 43", [&] { return HertzOf(balls(0.49f)->Current().frequency[3]); }, 97.999, 0.01},
        {"Lynxa Balls 1: corner at note 3", [&] { return HertzOf(balls(1.0f)->Current().frequency[3]); }, 9.7227, 0.001},
        {"Lynxa Volume 1", [] { return PreparedLynxa({1.0f})->Current().level; }, 0.45188, 1e-4},
        {"Lynxa Volume 0", [] { return PreparedLynxa({0.0f})->Current().level; }, 0.0, 1e-6},
        {"Lynxa Treble 1: past 1 up to its cap",
            [&] { return lynxaWith([](auto& k) { k.treble = 1.0f; })->Current().frequency[0]; },
            std::min(1.2039047, 6.283 * 14917.0 / 44100.0), 2e-4},
        {"Lynxa input scale", [] { return PreparedLynxa()->Ramp().target[0]; }, 63.41, 0.01},
        {"Lynxa ramp ticks at 44.1 kHz", [] { return PreparedLynxa({}, 44100.0f)->Ramp().rampTicks; }, 28, 0},
        {"Lynxa ramp ticks at 48 kHz", [] { return PreparedLynxa({}, 48000.0f)->Ramp().rampTicks; }, 30, 0},
        {"Gnarlix ramp ticks at 96 kHz", [] { return PreparedGnarlix({}, 96000.0f)->Ramp().rampTicks; }, 60, 0},
        {"Gnarlix Drive 0", [] { return PreparedGnarlix({0.5f, 0.5f, 0.0f})->Ramp().target[0]; }, 2582.6, 0.5},
        {"Gnarlix Drive 1", [] { return PreparedGnarlix({0.5f, 0.5f, 1.0f})->Ramp().target[0]; }, 53341.0, 10.0},
        {"Gnarlix Volume 0: bright path 0", [] { return PreparedGnarlix({0.0f})->Ramp().target[4]; }, 0.0, 0.0},
        {"Gnarlix Volume 0: dark path 0", [] { return PreparedGnarlix({0.0f})->Ramp().target[6]; }, 0.0, 0.0},
        {"Gnarlix input shelf -3 dB", [] { return PreparedGnarlix()->Ramp().target[2]; }, -0.2920541, 1e-5},
        {"Gnarlix Mid 1: past 1",
            [] { return PreparedGnarlix({0.5f, 0.5f, 0.5f, 0.5f, 1.0f})->Current().highPass[2]; },
            0.853973 * 6.283 * 8372.0 / 44100.0, 2e-4},
        {"Gnarlix Mid 1 at 22.05 kHz: its cap",
            [] { return PreparedGnarlix({0.5f, 0.5f, 0.5f, 0.5f, 1.0f}, 22050.0f)->Current().highPass[2]; },
            1.4158918, 1e-5},
        {"Gnarlix Bass 1: 58.27 Hz",
            [] { return HertzOf(PreparedGnarlix({0.5f, 0.5f, 0.5f, 1.0f})->Current().highPass[0]); }, 58.270, 0.01},
        {"Gnarlix bright path 1224 Hz", [] { return HertzOf(PreparedGnarlix()->Current().lowPass[3]); }, 1224.0, 0.5},
        {"Gnarlix dark path 311 Hz", [] { return HertzOf(PreparedGnarlix()->Current().lowPass[2]); }, 311.13, 0.05},
    };
    for (const Checkpoint& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

// The decimator's 16 taps as 0.25 w(n) of the stretched cubic, and the
// upsampler's four rows, against values worked out by hand.
TEST(PedalOversampling, TheWeightsAreTheCubicAndItsStretchedDecimator)
{
    const OV::DSP::AmpOversampling w = OV::DSP::AmpOversampling::Design(1.0f);
    const float expectedDown[4][4] = {{-0.005859375f, -0.015625f, -0.017578125f, 0.0f},
        {0.056640625f, 0.140625f, 0.216796875f, 0.25f}, {0.216796875f, 0.140625f, 0.056640625f, 0.0f},
        {-0.017578125f, -0.015625f, -0.005859375f, 0.0f}};
    const float expectedUp[4][4] = {{0.0f, 1.0f, 0.0f, 0.0f}, {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f},
        {-0.0625f, 0.5625f, 0.5625f, -0.0625f}, {-0.0234375f, 0.2265625f, 0.8671875f, -0.0703125f}};
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(w.down[k][i], expectedDown[k][i]) << "D" << k << "[" << i << "]";
            EXPECT_FLOAT_EQ(w.up[k][i], expectedUp[k][i]) << "U" << k << "[" << i << "]";
            sum += w.down[k][i];
        }
    EXPECT_DOUBLE_EQ(sum, 1.0);
}

// Every stage works relative to its resting point: silence gives exact
// zeros, from preparation and right after a Reset that follows loud input.
TEST(PedalSilence, SilenceInGivesExactZerosAlsoRightAfterReset)
{
    PedalRig rig;
    const Signal loud = pedal_rig::Sine(110.0, 0.9, 4410, kPedalRate);
    const Signal silence = pedal_rig::Silence(8820);
    for (const float knob : {0.0f, 0.5f, 1.0f}) {
        std::vector<std::pair<std::string, std::unique_ptr<BEffectBase>>> pedals;
        pedals.emplace_back("Lynxa", PreparedLynxa({knob, knob, knob, knob, knob, knob, knob}));
        pedals.emplace_back("Gnarlix", PreparedGnarlix({knob, knob, knob, knob, knob, knob}));
        for (auto& [name, pedal] : pedals) {
            EXPECT_TRUE(AllZero(rig.Run(*pedal, silence, 441))) << name << " knobs " << knob;
            const Signal played = rig.Run(*pedal, loud, 441);
            if (knob > 0.0f) {
                EXPECT_GT(PeakOf(played[0]), 0.01) << name << " knobs " << knob;
            }
            pedal->Reset();
            pedal->SetInputActive(true);
            EXPECT_TRUE(AllZero(rig.Run(*pedal, silence, 17))) << name << " after Reset, knobs " << knob;
        }
    }
}

// Gnarlix's volume at 0 mutes every path whatever the drive and tone.
TEST(PedalSilence, GnarlixAtVolumeZeroIsSilent)
{
    PedalRig rig;
    const Signal loud = pedal_rig::Sine(220.0, 1.0, 8820, kPedalRate);
    for (const float other : {0.0f, 0.5f, 1.0f}) {
        auto gnarlix = PreparedGnarlix({0.0f, other, other, other, other, other});
        EXPECT_TRUE(AllZero(rig.Run(*gnarlix, loud, 33))) << "other knobs at " << other;
    }
}

// A 1 kHz sine at 44.1 kHz into each pedal, moderately and fully driven:
// strong harmonics, and what folds back from those above half the rate
// (chiefly the 23rd, at 21.1 kHz, where the decimator is weakest) stays
// below -29 dB of the fundamental.
TEST(PedalOversampling, ADrivenSineFoldsLittleBack)
{
    PedalRig rig;
    const Signal input = pedal_rig::Sine(1000.0, 0.5, 2 * 44100, kPedalRate, 1);
    struct Row {
        std::string name;
        std::unique_ptr<BEffectBase> pedal;
    };
    Row rows[] = {
        {"Lynxa at its defaults", PreparedLynxa()},
        {"Lynxa full distortion", PreparedLynxa({0.5f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f})},
        {"Gnarlix at its defaults", PreparedGnarlix()},
        {"Gnarlix full drive", PreparedGnarlix({0.5f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f})},
        {"Grindle half drive", PreparedGrindle(1.0f, 0.5f)},
        {"Grindle full drive", PreparedGrindle(1.0f, 1.0f)},
    };
    for (Row& row : rows) {
        const Signal out = rig.Run(*row.pedal, input, 441);
        const Lines lines = LinesOf(std::vector<float>(out[0].end() - 44100, out[0].end()));
        RecordProperty(row.name, std::to_string(lines.aliasDb));
        EXPECT_GT(lines.thirdDb, -12.0) << row.name << ": driven into the curve";
        EXPECT_LT(lines.aliasDb, -29.0) << row.name;
    }
}

// A knob's ramp reaches its target exactly at the 28th control period at
// 44.1 kHz, not before; a change too small to matter is taken at once.
TEST(PedalRamps, AKnobReachesItsTargetAfterTwentyMilliseconds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(220.0, 0.3, 32, kPedalRate);
    auto lynxa = PreparedLynxa();
    rig.Run(*lynxa, pedal_rig::Silence(64), 32);
    lynxa->SetParameters({0.9f}, false);
    const float target = lynxa->Ramp().target[BEffectLynxa::kLevel];
    ASSERT_NE(lynxa->Ramp().current[BEffectLynxa::kLevel], target);
    EXPECT_EQ(PeriodsToReach(rig, *lynxa, period, BEffectLynxa::kLevel), 28);
    EXPECT_EQ(lynxa->Ramp().current[BEffectLynxa::kLevel], target);

    auto gnarlix = PreparedGnarlix();
    rig.Run(*gnarlix, pedal_rig::Silence(64), 32);
    gnarlix->SetParameters({0.5f, 0.5f, 0.7f}, false);
    EXPECT_EQ(PeriodsToReach(rig, *gnarlix, period, BEffectGnarlix::kDrive), 28);

    // Volume 0.9 to 0.9000001: an increment far below 3.2e-8 jumps.
    lynxa->SetParameters({0.9000001f}, false);
    rig.Run(*lynxa, period, 32);
    EXPECT_EQ(lynxa->Ramp().current[BEffectLynxa::kLevel], lynxa->Ramp().target[BEffectLynxa::kLevel]);
    EXPECT_FALSE(lynxa->Ramp().isLaneRamping(BEffectLynxa::kLevel));
}

// Each gliding knob (level, drive and shelf gains) turned from 0.3 to 0.7
// under a quiet tone, which the pedals shape into a smooth wave: the
// output's corners while it changes (the bends where a linear glide starts
// and ends, up to about nine times) stay within twelve times those of the
// steady sound before or after; a drive that jumped steps the wave some
// 40 to 120 times sharper.
TEST(PedalClicks, TurningAnyKnobGivesNoClick)
{
    PedalRig rig;
    const int32_t settle = 8820;
    const int32_t change = 4410;
    // Lynxa Volume, Distortion, Balls; Gnarlix Volume, Tone, Drive.
    const int gliding[2][3] = {{0, 1, 4}, {0, 1, 2}};
    for (int model = 0; model < 2; ++model)
        for (const int knob : gliding[model]) {
            const char* name = model == 0 ? "Lynxa" : "Gnarlix";
            float before[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
            float after[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
            before[knob] = 0.3f;
            after[knob] = 0.7f;
            std::unique_ptr<BEffectBase> pedal;
            std::function<void(const float*)> turn;
            if (model == 0) {
                auto lynxa = PreparedLynxa({before[0], before[1], before[2], before[3], before[4], before[5], before[6]});
                BEffectLynxa* l = lynxa.get();
                turn = [l](const float* k) { l->SetParameters({k[0], k[1], k[2], k[3], k[4], k[5], k[6]}, false); };
                pedal = std::move(lynxa);
            } else {
                auto gnarlix = PreparedGnarlix({before[0], before[1], before[2], before[3], before[4], before[5]});
                BEffectGnarlix* g = gnarlix.get();
                turn = [g](const float* k) { g->SetParameters({k[0], k[1], k[2], k[3], k[4], k[5]}, false); };
                pedal = std::move(gnarlix);
            }
            const Signal steady = rig.Run(*pedal, pedal_rig::Sine(220.0, 0.002, settle, kPedalRate), 441);
            turn(after);
            const Signal turning = rig.Run(*pedal, pedal_rig::Sine(220.0, 0.002, change + settle, kPedalRate), 441);
            const double reference = std::max(SharpestCorner(steady[0], settle / 2, size_t(settle)),
                SharpestCorner(turning[0], size_t(change + settle / 2), size_t(change + settle)));
            const double sharpest = SharpestCorner(turning[0], 0, size_t(change));
            RecordProperty(std::string(name) + "_knob_" + std::to_string(knob), std::to_string(sharpest / reference));
            EXPECT_LT(sharpest, 12.0 * reference) << name << " knob " << knob + 1;
        }
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both.
TEST(PedalMono, TwoChannelsAreSummedAndWrittenAlike)
{
    PedalRig rig;
    std::vector<std::pair<std::unique_ptr<BEffectBase>, std::unique_ptr<BEffectBase>>> pairs;
    {
        auto monoLynxa = PreparedLynxa();
        monoLynxa->SetParameters({}, true);
        pairs.emplace_back(std::move(monoLynxa), PreparedLynxa());
        auto monoGnarlix = PreparedGnarlix();
        monoGnarlix->SetParameters({}, true);
        pairs.emplace_back(std::move(monoGnarlix), PreparedGnarlix());
    }
    for (auto& [mono, single] : pairs)
        ASSERT_NO_FATAL_FAILURE(pedal_rig::ExpectMonoSoundsAsTheMid(rig, *mono, *single, kPedalRate, 0.4, 0.25f, 0.01));
}

// The tail: 2048 rendered frames after the input goes quiet, then silent;
// the decay reaches exact zeros, with no denormals left to grind.
TEST(PedalTail, ItRingsOutForItsTailThenStops)
{
    PedalRig rig;
    std::vector<std::pair<std::string, std::unique_ptr<BEffectBase>>> pedals;
    pedals.emplace_back("Lynxa", PreparedLynxa({1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
    pedals.emplace_back("Gnarlix", PreparedGnarlix({1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
    for (auto& [name, pedal] : pedals) {
        rig.Run(*pedal, pedal_rig::Sine(82.4, 1.0, 8820, kPedalRate), 441);
        EXPECT_EQ(pedal_rig::TailFrames(rig, *pedal), 2048 + 17 - 2048 % 17) << name;
        const Signal quiet = rig.Run(*pedal, pedal_rig::Silence(3 * 44100), 441);
        EXPECT_GT(PeakOf(quiet[0], 0, 64), 0.0) << name << ": the decay is heard";
        EXPECT_TRUE(AllZero(quiet, 2 * 44100)) << name;
    }
}

// One table of bad input: knobs out of range, odd channel counts, rates
// out of range, a non-finite block. Nothing hangs, nothing stays NaN.
TEST(PedalBadInput, BadKnobsCountsRatesAndBlocksLeaveItPlaying)
{
    PedalRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Signal tone = pedal_rig::Sine(147.0, 0.5, 4410, kPedalRate);
    const std::vector<amp_measures::BadInputRow> rows = {
        {"no channels", [](BEffectBase&) {}, 0},
        {"17 channels", [](BEffectBase&) {}, 17},
        {"rate 0", [](BEffectBase& e) { e.SetValue(0.0f); }, 2},
        {"rate 0 directly", [](BEffectBase& e) { e.SetValueDirect(0.0f); }, 2},
        {"rate NaN", [nan](BEffectBase& e) { e.SetValueDirect(nan); }, 2},
        {"rate 384 kHz", [](BEffectBase& e) { e.SetValue(384000.0f); e.SetInputActive(true); }, 2},
    };
    {
        SCOPED_TRACE("Lynxa");
        amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedLynxa(); }, 1e-4);
    }
    {
        SCOPED_TRACE("Gnarlix");
        amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedGnarlix(); }, 1e-4);
    }
    // Knobs out of range sound exactly as the nearest end of their range.
    const float knobRows[][2] = {{-0.5f, 0.0f}, {nan, 0.0f}, {4.0f, 1.0f}, {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& knobRow : knobRows) {
        Signal heard[2][2];
        for (int pass = 0; pass < 2; ++pass) {
            const float v = knobRow[pass];
            // Volume stays up so that the rest is heard.
            auto lynxa = PreparedLynxa();
            lynxa->SetParameters({0.8f, v, v, v, v, v, v}, false);
            heard[0][pass] = rig.Run(*lynxa, tone, 441);
            auto gnarlix = PreparedGnarlix();
            gnarlix->SetParameters({0.8f, v, v, v, v, v}, false);
            heard[1][pass] = rig.Run(*gnarlix, tone, 441);
        }
        for (int model = 0; model < 2; ++model) {
            EXPECT_TRUE(AllFinite(heard[model][0])) << knobRow[0];
            EXPECT_EQ(heard[model][0], heard[model][1]) << (model == 0 ? "Lynxa" : "Gnarlix") << " knobs at " << knobRow[0];
        }
    }
    // A rate refused leaves the coefficients as they were.
    auto lynxa = PreparedLynxa();
    const float corner = lynxa->Current().frequency[2];
    lynxa->SetValue(0.0f);
    lynxa->SetValueDirect(100.0f);
    EXPECT_EQ(lynxa->Current().frequency[2], corner);
    EXPECT_FLOAT_EQ(lynxa->Current().omega, 6.283f / kPedalRate);

    // A block of NaN and infinities is heard as silence: the next blocks
    // sound exactly as after a silent block.
    std::unique_ptr<BEffectBase> hit[] = {PreparedLynxa(), PreparedGnarlix()};
    std::unique_ptr<BEffectBase> clean[] = {PreparedLynxa(), PreparedGnarlix()};
    Signal bad = pedal_rig::Silence(441);
    for (size_t i = 0; i < 441; ++i)
        bad[0][i] = bad[1][i] = i % 2 ? nan : -std::numeric_limits<float>::infinity();
    for (int model = 0; model < 2; ++model) {
        rig.Run(*hit[model], bad, 441);
        rig.Run(*clean[model], pedal_rig::Silence(441), 441);
        const Signal after = rig.Run(*hit[model], tone, 441);
        EXPECT_TRUE(AllFinite(after));
        EXPECT_EQ(after, rig.Run(*clean[model], tone, 441)) << (model == 0 ? "Lynxa" : "Gnarlix");
    }
}

} // namespace pedal_model_tests
