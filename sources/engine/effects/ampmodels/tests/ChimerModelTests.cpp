// The Chimer clean amplifier alone: its knob and rate coefficients, its
// curves, the hiss and ripple it gives at rest, the tail, the grid noise's
// sequence, ramps, mono mode and bad input.

#include "engine/effects/ampmodels/BEffectChimer.h"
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

namespace chimer_model_tests {

using amp_measures::AllFinite;
using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr float kChimerTestRate = 44100.0f;
using Knobs = BEffectChimer::Knobs;

std::unique_ptr<BEffectChimer> PreparedChimer(const Knobs& knobs = {}, bool bright = true, float rate = kChimerTestRate)
{
    auto chimer = std::make_unique<BEffectChimer>();
    chimer->ApplyParameters(knobs, bright, false);
    chimer->SetValue(rate);
    chimer->SetInputActive(true);
    return chimer;
}

double ChimerHertz(float coefficient, float rate = kChimerTestRate)
{
    return coefficient * 4.0 * rate / 6.283;
}

struct ChimerRow {
    std::string name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

TEST(ChimerCoefficients, EachKnobAndTheRateGiveTheValuesOfTheCircuit)
{
    const auto lane = [](Knobs knobs, int l, bool bright = true) {
        return PreparedChimer(knobs, bright)->Ramp().target[size_t(l)];
    };
    const auto current = [](Knobs knobs = {}) { return PreparedChimer(knobs)->Current(); };
    const std::vector<ChimerRow> rows = {
        {"volume 0", [&] { return lane({0.0f}, BEffectChimer::kVolume); }, 0.0, 1e-5},
        {"volume 1", [&] { return lane({1.0f}, BEffectChimer::kVolume); }, 1.0, 1e-5},
        {"treble 0", [&] { return lane({0.5f, 0.0f}, BEffectChimer::kTreble); }, 0.0127, 1e-4},
        {"treble 1", [&] { return lane({0.5f, 1.0f}, BEffectChimer::kTreble); }, 0.5376, 1e-4},
        {"mid 0", [&] { return lane({0.5f, 0.5f, 0.0f}, BEffectChimer::kMid); }, 0.0, 1e-6},
        {"mid 1", [&] { return lane({0.5f, 0.5f, 1.0f}, BEffectChimer::kMid); }, 0.0971, 1e-4},
        {"bass 0", [&] { return lane({0.5f, 0.5f, 0.5f, 0.0f}, BEffectChimer::kBass); }, 0.0, 1e-4},
        {"bass 1", [&] { return lane({0.5f, 0.5f, 0.5f, 1.0f}, BEffectChimer::kBass); }, 0.5623, 1e-3},
        {"bright at volume 0", [&] { return lane({0.0f}, BEffectChimer::kBright); }, 0.5 * 17.67, 1e-4},
        {"bright at volume 1", [&] { return lane({1.0f}, BEffectChimer::kBright); }, 0.0, 1e-4},
        {"bright off", [&] { return lane({0.0f}, BEffectChimer::kBright, false); }, 0.0, 0.0},
        {"feedback lane", [&] { return lane({}, BEffectChimer::kFeedback); }, -0.0098, 1e-7},
        {"volume corner at 0.5", [&] { return ChimerHertz(current().toneFilterC[3]); }, 7800.0, 150.0},
        {"volume corner at 1", [&] { return ChimerHertz(current({1.0f}).toneFilterC[3]); }, 17400.0, 300.0},
        {"bass corner at 1", [&] { return ChimerHertz(current({0.5f, 0.5f, 0.5f, 1.0f}).toneFilterC[1]); },
            73.42 / ((std::pow(10.0, 0.0) - 0.0794) * 1.0863 + 0.0001), 0.1},
        {"first coupling 2.575 Hz", [&] { return ChimerHertz(current().inputFilter[0]); }, 2.575, 1e-3},
        {"inverter coupling 69.30 Hz", [&] { return ChimerHertz(current().inputFilter[3]); }, 69.30, 0.01},
        {"second plate 21.10 kHz", [&] { return ChimerHertz(current().plateFilter[1]); }, 21100.0, 10.0},
        {"bright tap 7.04 kHz", [&] { return ChimerHertz(current().toneFilterB[2]); }, 7040.0, 5.0},
        {"supply 1.531 Hz", [&] { return ChimerHertz(current().supplyFilter[3]); }, 1.531, 1e-3},
        {"transformer, fixed", [&] { return current().transformer; }, 0.5629, 1e-4},
        {"transformer at 96 kHz", [&] { return PreparedChimer({}, true, 96000.0f)->Current().transformer; }, 0.5629, 1e-4},
        {"charge rate", [&] { return current().chargeRate * kChimerTestRate; }, 0.0501187 * 250.0, 1e-4},
        {"discharge rate", [&] { return current().dischargeRate * kChimerTestRate; }, 0.0089125 * -476.4 * 0.25, 1e-4},
        {"mains phase step: 50 Hz", [&] { return current().phaseStep * 4.0 * kChimerTestRate / 2.0; }, 50.0, 1e-3},
        {"ramp ticks at 44.1 kHz", [] { return PreparedChimer({}, true, 44100.0f)->Ramp().rampTicks; }, 28, 0},
        {"ramp ticks at 48 kHz", [] { return PreparedChimer({}, true, 48000.0f)->Ramp().rampTicks; }, 30, 0},
        {"ramp step factor", [] { return PreparedChimer()->Ramp().stepFactor * 28.0 * 128.0; }, 1.0, 1e-6},
    };
    for (const ChimerRow& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

// The four curves the model reads pass their voiced values, run the way
// their tubes do and are flat below the first entry; any other index has none.
TEST(ChimerCurves, TheCurvesPassTheirVoicedValues)
{
    struct Curve {
        int32_t index;
        double values[9];
        double lastSlope;
        bool rising;
    };
    const Curve curves[] = {
        {7, {0.040958, 0.0520, 0.0670, 0.0985, 0.163491, 0.2686, 0.4018, 0.5704, 0.758547}, 0.006118, true},
        {8, {0.899302, 0.8975, 0.8821, 0.8252, 0.722343, 0.5965, 0.4928, 0.4682, 0.457151}, 0.0, false},
        {9, {0.924589, 0.9165, 0.8375, 0.7207, 0.593216, 0.4720, 0.3826, 0.3574, 0.350634}, 0.0, false},
        {10, {0.326045, 0.3300, 0.3822, 0.4789, 0.591042, 0.7036, 0.8076, 0.8866, 0.899692}, 0.0, true},
    };
    const int32_t at[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (const Curve& expected : curves) {
        SCOPED_TRACE(expected.index);
        const OV::DSP::ChimerCurve* curve = OV::DSP::GetTransferCurve(expected.index);
        ASSERT_NE(curve, nullptr);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR((*curve)[size_t(at[k])].value, expected.values[k], 1e-6) << "entry " << at[k];
        EXPECT_EQ((*curve)[0].value, (*curve)[1].value);
        EXPECT_EQ((*curve)[0].slope, 0.0f);
        EXPECT_NEAR((*curve)[255].slope, expected.lastSlope, 1e-7);
        for (size_t i = 1; i < 255; ++i) {
            EXPECT_FLOAT_EQ((*curve)[i].slope, (*curve)[i + 1].value - (*curve)[i].value) << i;
            EXPECT_TRUE(expected.rising ? (*curve)[i].slope >= 0.0f : (*curve)[i].slope <= 0.0f) << i;
        }
    }
    for (const int32_t other : {-1, 0, 6, 11, 57, 58})
        EXPECT_EQ(OV::DSP::GetTransferCurve(other), nullptr) << other;
}

// The noise on the grids is a 32-bit shift register fed back from its bits
// 31 and 6: the sequence from 1, worked out bit by bit, past the point where
// the top bit is set (where a signed register would shift a negative value).
TEST(ChimerNoise, TheGridNoiseFollowsItsShiftRegister)
{
    uint64_t reference = 1;
    uint32_t state = 1;
    bool topBitSeen = false;
    for (int step = 0; step < 5000; ++step) {
        const uint64_t feedback = ((reference >> 31) ^ (reference >> 6)) & 1u;
        reference = ((reference << 1) | feedback) & 0xffffffffu;
        state = BEffectChimer::NextNoise(state);
        ASSERT_EQ(uint64_t(state), reference) << "step " << step;
        topBitSeen = topBitSeen || (state & 0x80000000u) != 0;
    }
    EXPECT_TRUE(topBitSeen);
}

// At rest the amplifier hisses and hums a little: the grid noise and the
// supply's 50 Hz ripple come through, far below a played note.
TEST(ChimerSilence, AtRestItGivesItsSmallNoiseAndRipple)
{
    PedalRig rig;
    auto chimer = PreparedChimer();
    const Signal rest = rig.Run(*chimer, pedal_rig::Silence(44100), 441);
    const double restPeak = PeakOf(rest[0], 22050);
    RecordProperty("rest_peak", std::to_string(restPeak));
    EXPECT_GT(restPeak, 0.0);
    EXPECT_LT(restPeak, 1e-3);
    EXPECT_TRUE(AllFinite(rest));
    const Signal played = rig.Run(*chimer, pedal_rig::Sine(220.0, 0.3, 44100, kChimerTestRate), 441);
    RecordProperty("played_peak", std::to_string(PeakOf(played[0], 22050)));
    EXPECT_GT(PeakOf(played[0], 22050), 100.0 * restPeak);
}

// A 1 kHz sine at 44.1 kHz, quiet and at full volume: what folds back
// from harmonics above half the rate stays far below the fundamental.
TEST(ChimerOversampling, ADrivenSineFoldsLittleBack)
{
    PedalRig rig;
    struct Row {
        std::string name;
        Knobs knobs;
        double amplitude;
        double belowDb;
    };
    const Row rows[] = {
        {"quiet", {}, 0.05, -80.0},
        {"full volume, driven", {1.0f, 1.0f, 1.0f, 1.0f}, 0.8, -40.0},
    };
    for (const Row& row : rows) {
        auto chimer = PreparedChimer(row.knobs);
        const Signal out =
            rig.Run(*chimer, pedal_rig::Sine(1000.0, row.amplitude, 2 * 44100, kChimerTestRate, 1), 441);
        const std::vector<float> last(out[0].end() - 44100, out[0].end());
        const double aliasDb = amp_measures::HighAliasDb(last);
        RecordProperty(row.name + "_alias_db", std::to_string(aliasDb));
        RecordProperty(row.name + "_third_db", std::to_string(amp_measures::LinesOf(last).thirdDb));
        EXPECT_LT(aliasDb, row.belowDb) << row.name;
    }
}

// The tail: 2048 rendered frames after the input goes quiet, then the
// engine may stop it.
TEST(ChimerTail, ItRingsOutForItsTailThenStops)
{
    PedalRig rig;
    auto chimer = PreparedChimer({1.0f, 1.0f, 1.0f, 1.0f});
    rig.Run(*chimer, pedal_rig::Sine(82.4, 1.0, 8820, kChimerTestRate), 441);
    EXPECT_EQ(pedal_rig::TailFrames(rig, *chimer), 2048 + 17 - 2048 % 17);
    EXPECT_FALSE(chimer->IsSounding());
}

// A knob's ramp reaches its target exactly at the 28th control period.
TEST(ChimerRamps, AKnobReachesItsTargetAfterTwentyMilliseconds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(220.0, 0.3, 32, kChimerTestRate);
    auto chimer = PreparedChimer();
    rig.Run(*chimer, pedal_rig::Silence(64), 32);
    chimer->ApplyParameters({0.9f, 0.2f, 0.7f, 0.1f}, true, false);
    for (const int l : {int(BEffectChimer::kVolume), int(BEffectChimer::kTreble)}) {
        ASSERT_TRUE(chimer->Ramp().target[size_t(l)] != chimer->Ramp().current[size_t(l)]);
    }
    EXPECT_EQ(pedal_rig::PeriodsToReach(rig, *chimer, period, BEffectChimer::kVolume), 28);
    EXPECT_EQ(chimer->Ramp().current[BEffectChimer::kTreble], chimer->Ramp().target[BEffectChimer::kTreble]);
}

// Every knob and the bright switch turned under a quiet tone: the output's
// sharpest corner while it changes stays within a few times that of the
// steady sound before or after it. The bass glide's end bends the wave most
// (about four times): the bass corner moves at once and the glide's summed
// steps meet their target there.
TEST(ChimerClicks, TurningAnyKnobGivesNoClick)
{
    PedalRig rig;
    const int32_t settle = 8820;
    const int32_t change = 4410;
    for (int knob = 0; knob < 5; ++knob) {
        float before[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        float after[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        if (knob < 4) {
            before[knob] = 0.3f;
            after[knob] = 0.7f;
        }
        auto chimer = PreparedChimer({before[0], before[1], before[2], before[3]}, knob != 4);
        const Signal steady = rig.Run(*chimer, pedal_rig::Sine(220.0, 0.05, 2 * settle, kChimerTestRate), 441);
        chimer->ApplyParameters({after[0], after[1], after[2], after[3]}, true, false);
        const Signal turning = rig.Run(*chimer, pedal_rig::Sine(220.0, 0.05, change + settle, kChimerTestRate), 441);
        const double reference =
            std::max(amp_measures::SharpestCorner(steady[0], size_t(settle), size_t(2 * settle)),
                amp_measures::SharpestCorner(turning[0], size_t(change + settle / 2), size_t(change + settle)));
        const double sharpest = amp_measures::SharpestCorner(turning[0], 0, size_t(change));
        RecordProperty("knob_" + std::to_string(knob + 1), std::to_string(sharpest / reference));
        EXPECT_LT(sharpest, 6.0 * reference) << (knob < 4 ? "knob " + std::to_string(knob + 1) : "bright");
    }
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both.
TEST(ChimerMono, TwoChannelsAreSummedAndWrittenAlike)
{
    PedalRig rig;
    auto mono = PreparedChimer();
    mono->ApplyParameters({}, true, true);
    auto single = PreparedChimer();
    pedal_rig::ExpectMonoSoundsAsTheMid(rig, *mono, *single, kChimerTestRate, 0.4, 0.25f, 0.01);
}

// One table of bad input; nothing hangs, nothing stays NaN, and knobs out
// of range sound as the nearest end of their range.
TEST(ChimerBadInput, BadKnobsCountsRatesAndBlocksLeaveItPlaying)
{
    PedalRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Signal tone = pedal_rig::Sine(147.0, 0.5, 4410, kChimerTestRate);
    const std::vector<amp_measures::BadInputRow> rows = {
        {"no channels", [](BEffectBase&) {}, 0},
        {"17 channels", [](BEffectBase&) {}, 17},
        {"rate 0", [](BEffectBase& e) { e.SetValue(0.0f); }, 2},
        {"rate NaN", [nan](BEffectBase& e) { e.SetValueDirect(nan); }, 2},
        {"rate 384 kHz", [](BEffectBase& e) { e.SetValue(384000.0f); e.SetInputActive(true); }, 2},
        {"input of 1e30", [](BEffectBase&) {}, -2},
    };
    amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedChimer(); }, 1e-3);
    const float knobRows[][2] = {{-0.5f, 0.0f}, {nan, 0.0f}, {4.0f, 1.0f}};
    for (const auto& knobRow : knobRows) {
        Signal heard[2];
        for (int pass = 0; pass < 2; ++pass) {
            const float v = knobRow[pass];
            auto chimer = PreparedChimer();
            chimer->ApplyParameters({0.8f, v, v, v}, true, false);
            heard[pass] = rig.Run(*chimer, tone, 441);
        }
        EXPECT_TRUE(AllFinite(heard[0])) << knobRow[0];
        EXPECT_EQ(heard[0], heard[1]) << "knobs at " << knobRow[0];
    }
}

} // namespace chimer_model_tests
