// The Crateon combo amplifier alone: its knob and rate coefficients, exact
// silence at rest, the 4x resampling, ramps, clicks, the tremolo, mono
// mode, its tail and bad input.

#include "engine/effects/ampmodels/BEffectCrateon.h"
#include "engine/effects/ampmodels/tests/AmpMeasures.h"
#include "engine/effects/ampmodels/tests/BadInputRows.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace crateon_model_tests {

using amp_measures::AllFinite;
using amp_measures::AllZero;
using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr float kCrateonTestRate = 44100.0f;
using Knobs = BEffectCrateon::Knobs;

std::unique_ptr<BEffectCrateon> PreparedCrateon(const Knobs& knobs = {}, float rate = kCrateonTestRate)
{
    auto crateon = std::make_unique<BEffectCrateon>();
    crateon->SetParameters(knobs, false);
    crateon->SetValue(rate);
    crateon->SetInputActive(true);
    return crateon;
}

// Hz of a one-pole coefficient at four times the rate.
double CrateonHertz(float coefficient, float rate = kCrateonTestRate)
{
    return coefficient * 4.0 * rate / 6.283;
}

struct CrateonRow {
    std::string name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

TEST(CrateonCoefficients, EachKnobAndTheRateGiveTheValuesOfTheCircuit)
{
    const auto with = [](auto change, float rate = kCrateonTestRate) {
        Knobs knobs;
        change(knobs);
        return PreparedCrateon(knobs, rate);
    };
    const auto lane = [&](auto change, int l) { return with(change)->Ramp().target[size_t(l)]; };
    const auto normal = [&](float v) { return lane([v](Knobs& k) { k.normalVolume = v; }, BEffectCrateon::kNormal); };
    const auto brilliant = [&](float v, int l) { return lane([v](Knobs& k) { k.brilliantVolume = v; }, l); };
    const auto bass = [&](float v) { return with([v](Knobs& k) { k.bass = v; })->Current(); };
    const auto treble = [&](float v) { return with([v](Knobs& k) { k.treble = v; })->Current(); };
    const auto defaults = [] { return PreparedCrateon()->Current(); };
    const std::vector<CrateonRow> rows = {
        {"Norm Vol 0", [&] { return normal(0.0f); }, 0.0, 1e-6},
        {"Norm Vol 1", [&] { return normal(1.0f); }, 1.0, 1e-5},
        {"Norm Vol 0.5", [&] { return normal(0.5f); }, (std::pow(2.0, 1050.513 / 60 - 20) - 0.031622775) * 1.0326555, 1e-5},
        {"Brill Vol 1", [&] { return brilliant(1.0f, BEffectCrateon::kBrilliant); }, 1.778, 1e-3},
        {"Brill Vol 0", [&] { return brilliant(0.0f, BEffectCrateon::kBrilliant); }, 0.0, 1e-6},
        {"Brill Vol 0.5: bright path strongest", [&] { return brilliant(0.5f, BEffectCrateon::kBright); }, 0.53095526, 1e-6},
        {"Brill Vol 0: no bright path", [&] { return brilliant(0.0f, BEffectCrateon::kBright); }, 0.0, 1e-6},
        {"Brill Vol 1: no bright path", [&] { return brilliant(1.0f, BEffectCrateon::kBright); }, 0.0, 1e-6},
        {"Bass 0: 34.648 Hz", [&] { return CrateonHertz(bass(0.0f).toneA[1]); }, 34.648, 0.01},
        {"Bass 1: 12.978 Hz", [&] { return CrateonHertz(bass(1.0f).toneA[1]); }, 12.978, 0.005},
        {"Bass 0: low-pass 554.37 Hz", [&] { return CrateonHertz(bass(0.0f).toneB[2]); }, 554.37, 0.1},
        {"Bass 1: low-pass 138.59 Hz", [&] { return CrateonHertz(bass(1.0f).toneB[2]); }, 138.59, 0.05},
        {"Treble 0: 1195.2 Hz", [&] { return CrateonHertz(treble(0.0f).toneB[1]); }, 1195.2, 0.3},
        {"Treble 1: 5919.9 Hz", [&] { return CrateonHertz(treble(1.0f).toneB[1]); }, 5919.9, 1.0},
        {"Treble 1, Bass 1: bass weight",
            [&] { return lane([](Knobs& k) { k.treble = 1.0f; k.bass = 1.0f; }, BEffectCrateon::kBass); },
            (0.0164104 - 0.011239999) * 4.4884, 1e-6},
        {"Treble 1: treble weight", [&] { return lane([](Knobs& k) { k.treble = 1.0f; }, BEffectCrateon::kTreble); },
            0.08390659, 1e-7},
        {"Tone Cut 0: direct", [&] { return lane([](Knobs& k) { k.toneCut = 0.0f; }, BEffectCrateon::kDirectB); }, 0.631, 1e-6},
        {"Tone Cut 0: filtered", [&] { return lane([](Knobs& k) { k.toneCut = 0.0f; }, BEffectCrateon::kFilteredA); }, 0.0, 0.0},
        {"defaults: cut lanes 0.3155", [&] { return lane([](Knobs&) {}, BEffectCrateon::kDirectA); }, 0.3155, 1e-6},
        {"Trem Sp 0: 2 Hz", [&] { return with([](Knobs& k) { k.tremoloSpeed = 0.0f; })->Current().tremoloHertz; }, 2.0, 0.0},
        {"Trem Sp 1: 7 Hz", [&] { return with([](Knobs& k) { k.tremoloSpeed = 1.0f; })->Current().tremoloHertz; }, 7.0, 0.0},
        {"Trem Dpt 1", [&] { return lane([](Knobs& k) { k.tremoloDepth = 1.0f; }, BEffectCrateon::kTremoloDepth); }, 50.0, 0.0},
        {"bright tap 523.25 Hz", [&] { return CrateonHertz(defaults().toneA[0]); }, 523.25, 0.1},
        {"stage 2 low-pass 15804 Hz", [&] { return CrateonHertz(defaults().stageLowpass[2]); }, 15804.0, 3.0},
        {"power couplings 38.891 Hz", [&] { return CrateonHertz(defaults().powerCoupling); }, 38.891, 0.01},
        {"transformer 10548 Hz", [&] { return CrateonHertz(defaults().transformer); }, 10548.0, 2.0},
        {"output high-pass 0.81114 Hz", [&] { return CrateonHertz(defaults().supply[1]); }, 0.81114, 1e-4},
        {"choke node 5.5713 Hz", [&] { return CrateonHertz(defaults().supply[0]); }, 5.5713, 1e-3},
        {"third node 0.19543 Hz", [&] { return CrateonHertz(defaults().supply[3]); }, 0.19543, 1e-4},
        {"reservoir charge", [&] { return defaults().reservoirCharge * 4.0 * kCrateonTestRate; }, 12.134, 0.002},
        {"reservoir load", [&] { return defaults().reservoirLoad * 4.0 * kCrateonTestRate; }, -5.0343, 0.001},
        {"tremolo step at 4.5 Hz", [&] { return defaults().tremoloStep * 4.0 * kCrateonTestRate; }, 18.0, 1e-3},
        {"ramp ticks at 44.1 kHz", [&] { return PreparedCrateon({}, 44100.0f)->Ramp().rampTicks; }, 28, 0},
        {"ramp ticks at 48 kHz", [&] { return PreparedCrateon({}, 48000.0f)->Ramp().rampTicks; }, 30, 0},
        {"ramp ticks at 96 kHz", [&] { return PreparedCrateon({}, 96000.0f)->Ramp().rampTicks; }, 60, 0},
        {"ramp step factor", [&] { return PreparedCrateon()->Ramp().stepFactor * 28.0 * 128.0; }, 1.0, 1e-6},
    };
    for (const CrateonRow& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

// Every stage works relative to its resting point and both power tubes see
// the same grid, so tremolo and supply ripple cancel: silence gives exact
// zeros, from preparation and right after a Reset that follows loud input.
TEST(CrateonSilence, SilenceInGivesExactZerosAlsoRightAfterReset)
{
    PedalRig rig;
    const Signal loud = pedal_rig::Sine(110.0, 0.9, 4410, kCrateonTestRate);
    const Signal silence = pedal_rig::Silence(8820);
    for (const float knob : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "knobs at " << knob);
        auto crateon = PreparedCrateon({knob, knob, knob, knob, knob, knob, knob});
        EXPECT_TRUE(AllZero(rig.Run(*crateon, silence, 441)));
        const Signal played = rig.Run(*crateon, loud, 441);
        if (knob > 0.0f) {
            EXPECT_GT(PeakOf(played[0]), 0.01);
        } else {
            // Both volumes at 0: the splitter gets nothing but the float
            // rounding of the tapers' zeros.
            RecordProperty("peak_at_volumes_0", std::to_string(PeakOf(played[0])));
            EXPECT_LT(PeakOf(played[0]), 1e-5);
        }
        crateon->Reset();
        crateon->SetInputActive(true);
        EXPECT_TRUE(AllZero(rig.Run(*crateon, silence, 17)));
    }
}

// A 1 kHz sine at 44.1 kHz, quiet and driven into the stages, the tremolo
// off (its sidebands flank every harmonic): what folds back from harmonics
// above half the rate stays far below the fundamental.
TEST(CrateonOversampling, ADrivenSineFoldsLittleBack)
{
    PedalRig rig;
    struct Row {
        std::string name;
        Knobs knobs;
        double amplitude;
    };
    const Row rows[] = {
        {"quiet", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, 0.05},
        {"driven", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, 0.8},
        {"both volumes up, bright", {1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f}, 0.8},
    };
    for (const Row& row : rows) {
        auto crateon = PreparedCrateon(row.knobs);
        const Signal input = pedal_rig::Sine(1000.0, row.amplitude, 2 * 44100, kCrateonTestRate, 1);
        const Signal out = rig.Run(*crateon, input, 441);
        const std::vector<float> last(out[0].end() - 44100, out[0].end());
        const double aliasDb = amp_measures::HighAliasDb(last);
        const amp_measures::Lines lines = amp_measures::LinesOf(last);
        RecordProperty(row.name + "_alias_db", std::to_string(aliasDb));
        RecordProperty(row.name + "_third_db", std::to_string(lines.thirdDb));
        EXPECT_LT(aliasDb, row.amplitude < 0.1 ? -90.0 : -45.0) << row.name;
    }
}

// A knob's ramp reaches its target exactly at the 28th control period at
// 44.1 kHz, though the lanes advance four times per sample; a change too
// small to matter is taken at once.
TEST(CrateonRamps, AKnobReachesItsTargetAfterTwentyMilliseconds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(220.0, 0.3, 32, kCrateonTestRate);
    auto crateon = PreparedCrateon();
    rig.Run(*crateon, pedal_rig::Silence(64), 32);
    for (const auto& [knobs, lane] : {std::pair{Knobs{0.9f}, BEffectCrateon::kNormal},
             std::pair{Knobs{0.9f, 0.2f}, BEffectCrateon::kBrilliant},
             std::pair{Knobs{0.9f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f}, BEffectCrateon::kTremoloDepth}}) {
        crateon->SetParameters(knobs, false);
        const float target = crateon->Ramp().target[size_t(lane)];
        ASSERT_NE(crateon->Ramp().current[size_t(lane)], target);
        EXPECT_EQ(pedal_rig::PeriodsToReach(rig, *crateon, period, size_t(lane)), 28) << "lane " << lane;
        EXPECT_EQ(crateon->Ramp().current[size_t(lane)], target);
    }
    crateon->SetParameters({0.9000001f, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f}, false);
    rig.Run(*crateon, period, 32);
    EXPECT_FALSE(crateon->Ramp().isLaneRamping(BEffectCrateon::kNormal));
    EXPECT_EQ(crateon->Ramp().current[BEffectCrateon::kNormal], crateon->Ramp().target[BEffectCrateon::kNormal]);
}

// Every knob turned from 0.3 to 0.7 under a quiet tone: the output's
// sharpest corner while it changes stays within a few times that of the
// steady sound before or after it.
TEST(CrateonClicks, TurningAnyKnobGivesNoClick)
{
    PedalRig rig;
    const int32_t settle = 8820;
    const int32_t change = 4410;
    for (int knob = 0; knob < 7; ++knob) {
        float before[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
        float after[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
        before[knob] = 0.3f;
        after[knob] = 0.7f;
        const auto knobsOf = [](const float* k) { return Knobs{k[0], k[1], k[2], k[3], k[4], k[5], k[6]}; };
        auto crateon = PreparedCrateon(knobsOf(before));
        const Signal steady = rig.Run(*crateon, pedal_rig::Sine(220.0, 0.05, 2 * settle, kCrateonTestRate), 441);
        crateon->SetParameters(knobsOf(after), false);
        const Signal turning = rig.Run(*crateon, pedal_rig::Sine(220.0, 0.05, change + settle, kCrateonTestRate), 441);
        const double reference =
            std::max(amp_measures::SharpestCorner(steady[0], size_t(settle), size_t(2 * settle)),
                amp_measures::SharpestCorner(turning[0], size_t(change + settle / 2), size_t(change + settle)));
        const double sharpest = amp_measures::SharpestCorner(turning[0], 0, size_t(change));
        RecordProperty("knob_" + std::to_string(knob + 1), std::to_string(sharpest / reference));
        EXPECT_LT(sharpest, 3.0 * reference) << "knob " << knob + 1;
    }
}

// The tremolo swings the level at 5 x speed + 2 Hz, and not at depth 0:
// the output's envelope over 2 s of a steady tone.
TEST(CrateonTremolo, ItSwingsTheLevelAtItsRate)
{
    PedalRig rig;
    struct Row {
        float speed;
        float depth;
        double hertz;
    };
    for (const Row& row : {Row{0.0f, 1.0f, 2.0}, Row{1.0f, 1.0f, 7.0}, Row{0.5f, 0.0f, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "speed " << row.speed << ", depth " << row.depth);
        auto crateon = PreparedCrateon({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, row.speed, row.depth});
        const Signal out = rig.Run(*crateon, pedal_rig::Sine(441.0, 0.1, 3 * 44100, kCrateonTestRate, 1), 441);
        // Peaks of 10 ms windows (4.41 periods of the tone) from 1 s on.
        std::vector<double> envelope;
        for (size_t at = 44100; at + 441 <= out[0].size(); at += 441)
            envelope.push_back(PeakOf(out[0], at, at + 441));
        const double high = *std::max_element(envelope.begin(), envelope.end());
        const double low = *std::min_element(envelope.begin(), envelope.end());
        const double mean = std::accumulate(envelope.begin(), envelope.end(), 0.0) / double(envelope.size());
        int32_t crossings = 0;
        for (size_t i = 1; i < envelope.size(); ++i)
            crossings += (envelope[i - 1] < mean) != (envelope[i] < mean);
        RecordProperty("swing_db_" + std::to_string(row.hertz), std::to_string(20.0 * std::log10(high / low)));
        if (row.depth == 0.0f) {
            EXPECT_LT(20.0 * std::log10(high / low), 0.5);
            continue;
        }
        EXPECT_GT(20.0 * std::log10(high / low), 3.0);
        // Two crossings per period over 2 s.
        EXPECT_NEAR(crossings, 4.0 * row.hertz, 2.0);
    }
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both.
TEST(CrateonMono, TwoChannelsAreSummedAndWrittenAlike)
{
    PedalRig rig;
    auto mono = PreparedCrateon();
    mono->SetParameters({}, true);
    auto single = PreparedCrateon();
    pedal_rig::ExpectMonoSoundsAsTheMid(rig, *mono, *single, kCrateonTestRate, 0.4, 0.25f, 0.01);
}

// The tail: 2048 rendered frames after the input goes quiet, then silent;
// the decay reaches exact zeros, with no denormals left to grind.
TEST(CrateonTail, ItRingsOutForItsTailThenStops)
{
    PedalRig rig;
    auto crateon = PreparedCrateon({1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f});
    rig.Run(*crateon, pedal_rig::Sine(82.4, 1.0, 8820, kCrateonTestRate), 441);
    EXPECT_EQ(pedal_rig::TailFrames(rig, *crateon), 2048 + 17 - 2048 % 17);
    const Signal quiet = rig.Run(*crateon, pedal_rig::Silence(20 * 44100), 441);
    EXPECT_GT(PeakOf(quiet[0], 0, 64), 0.0) << "the decay is heard";
    size_t last = 0;
    for (size_t i = 0; i < quiet[0].size(); ++i)
        if (quiet[0][i] != 0.0f)
            last = i;
    RecordProperty("frames_to_exact_zero", std::to_string(last));
    EXPECT_TRUE(AllZero(quiet, 15 * 44100));
}

// One table of bad input: knobs out of range, odd channel counts, rates
// out of range, a non-finite block. Nothing hangs, nothing stays NaN.
TEST(CrateonBadInput, BadKnobsCountsRatesAndBlocksLeaveItPlaying)
{
    PedalRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Signal tone = pedal_rig::Sine(147.0, 0.5, 4410, kCrateonTestRate);
    const std::vector<amp_measures::BadInputRow> rows = {
        {"no channels", [](BEffectBase&) {}, 0},
        {"17 channels", [](BEffectBase&) {}, 17},
        {"rate 0", [](BEffectBase& e) { e.SetValue(0.0f); }, 2},
        {"rate 0 directly", [](BEffectBase& e) { e.SetValueDirect(0.0f); }, 2},
        {"rate NaN", [nan](BEffectBase& e) { e.SetValueDirect(nan); }, 2},
        {"rate 384 kHz", [](BEffectBase& e) { e.SetValue(384000.0f); e.SetInputActive(true); }, 2},
        {"rate 320 Hz", [](BEffectBase& e) { e.SetValue(320.0f); e.SetInputActive(true); }, 2},
        {"input of 1e30", [](BEffectBase&) {}, -2},
    };
    amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedCrateon(); }, 1e-4);
    // Knobs out of range sound exactly as the nearest end of their range.
    const float knobRows[][2] = {{-0.5f, 0.0f}, {nan, 0.0f}, {4.0f, 1.0f}, {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& knobRow : knobRows) {
        Signal heard[2];
        for (int pass = 0; pass < 2; ++pass) {
            const float v = knobRow[pass];
            auto crateon = PreparedCrateon();
            // Normal volume stays up so that the rest is heard.
            crateon->SetParameters({0.8f, v, v, v, v, v, v}, false);
            heard[pass] = rig.Run(*crateon, tone, 441);
        }
        EXPECT_TRUE(AllFinite(heard[0])) << knobRow[0];
        EXPECT_EQ(heard[0], heard[1]) << "knobs at " << knobRow[0];
    }
    // A rate refused leaves the coefficients as they were.
    auto crateon = PreparedCrateon();
    const float corner = crateon->Current().toneB[1];
    crateon->SetValue(0.0f);
    crateon->SetValueDirect(100.0f);
    EXPECT_EQ(crateon->Current().toneB[1], corner);
    EXPECT_FLOAT_EQ(crateon->Current().omega, 6.283f / (4.0f * kCrateonTestRate));

    // A block of NaN and infinities is heard as silence: the next blocks
    // sound exactly as after a silent block.
    auto hit = PreparedCrateon();
    auto clean = PreparedCrateon();
    Signal bad = pedal_rig::Silence(441);
    for (size_t i = 0; i < 441; ++i)
        bad[0][i] = bad[1][i] = i % 2 ? nan : -std::numeric_limits<float>::infinity();
    rig.Run(*hit, bad, 441);
    rig.Run(*clean, pedal_rig::Silence(441), 441);
    const Signal after = rig.Run(*hit, tone, 441);
    EXPECT_TRUE(AllFinite(after));
    EXPECT_EQ(after, rig.Run(*clean, tone, 441));
}

} // namespace crateon_model_tests
