// The Mako62 amplifier alone: its parameter and stage coefficients, the
// designed networks, silence at rest, oversampling, ramps and the
// crossfaded redesigns, the channel switch, mono mode, its tail and bad input.

#include "engine/effects/ampmodels/BEffectMako62.h"
#include "engine/effects/ampmodels/tests/AmpMeasures.h"
#include "engine/effects/ampmodels/tests/BadInputRows.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace mako62_model_tests {

using amp_measures::AllFinite;
using amp_measures::AllZero;
using amp_measures::SharpestCorner;
using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::Signal;
using Knobs = BEffectMako62::Knobs;
using Switches = BEffectMako62::Switches;
namespace mako = OV::DSP::MAKO62;

constexpr float kMakoRate = 44100.0f;

std::unique_ptr<BEffectMako62> PreparedMako62(const Switches& switches = {}, const Knobs& knobs = {},
    float rate = kMakoRate)
{
    auto amp = std::make_unique<BEffectMako62>();
    amp->SetParameters(switches, knobs, false);
    amp->SetValue(rate);
    amp->SetInputActive(true);
    return amp;
}

// Hz of a one-pole coefficient at the oversampled rate.
double MakoHertz(float coefficient, const BEffectMako62& amp)
{
    return coefficient * amp.OversampledRate() / (2.0 * std::numbers::pi);
}

double MakoDb(double gain)
{
    return 20.0 * std::log10(gain);
}

double RmsOf(const std::vector<float>& x, size_t first, size_t last)
{
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(last - first));
}

// A guitar-like pluck: a decaying 110 Hz tone with its overtones.
Signal MakoPluck(int32_t frames, double amplitude, float rate = kMakoRate, int32_t channels = 2)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t f = 0; f < frames; ++f) {
        const double t = f / double(rate);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * std::numbers::pi * 110.0 * h * t) / h;
        for (auto& c : s)
            c[size_t(f)] = float(amplitude * std::exp(-2.0 * t) * v);
    }
    return s;
}

struct MakoCheckpoint {
    std::string name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

// One row per stated value of the parameter intake, the rate setup and the
// tube sections, read back from a prepared amplifier.
TEST(Mako62Coefficients, TheIntakeAndRateGiveTheStatedValues)
{
    auto amp = PreparedMako62();
    const BEffectMako62& a = *amp;
    auto lead = PreparedMako62({true});
    auto full = PreparedMako62({false, true});
    auto noRhythm = PreparedMako62({}, {0.0f});
    auto noPresence = PreparedMako62({}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f});
    auto topPresence = PreparedMako62({}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f});
    const auto target = [](const BEffectMako62& m, size_t lane) { return double(m.Ramp().target[lane]); };
    const double k = 2.0 * a.OversampledRate();
    const std::vector<MakoCheckpoint> rows = {
        {"oversampled rate", [&] { return a.OversampledRate(); }, 176400.0, 0.0},
        {"ramp ticks", [&] { return a.Ramp().rampTicks; }, 28.0, 0.0},
        {"step factor", [&] { return a.Ramp().stepFactor; }, 1.0 / (28.0 * 128.0), 1e-9},
        {"lead output gain, lead channel", [&] { return target(*lead, BEffectMako62::kLeadOutputGain); }, 0.59566212, 1e-7},
        {"rhythm output gain, lead channel", [&] { return target(*lead, BEffectMako62::kRhythmOutputGain); }, 0.0, 0.0},
        {"rhythm output gain, rhythm channel", [&] { return target(a, BEffectMako62::kRhythmOutputGain); }, 0.3548134, 1e-7},
        {"lead output gain, rhythm channel", [&] { return target(a, BEffectMako62::kLeadOutputGain); }, 0.0, 0.0},
        {"channel corner, lead (Hz)", [&] { return MakoHertz(lead->Ramp().target[BEffectMako62::kChannelCorner], a); }, 73.42, 0.02},
        {"channel corner, rhythm (Hz)", [&] { return MakoHertz(a.Ramp().target[BEffectMako62::kChannelCorner], a); }, 146.83, 0.03},
        {"channel gain - 1, lead", [&] { return target(*lead, BEffectMako62::kChannelGain); }, std::pow(10.0, 8.7 / 20) - 1, 1e-4},
        {"channel gain - 1, rhythm", [&] { return target(a, BEffectMako62::kChannelGain); }, std::pow(10.0, 5.2 / 20) - 1, 1e-4},
        {"input gain, switch off", [&] { return target(a, BEffectMako62::kInputGain); }, 0.5011872, 1e-7},
        {"input gain, switch on", [&] { return target(*full, BEffectMako62::kInputGain); }, 1.0, 0.0},
        {"bias corner (Hz)", [&] { return MakoHertz(a.Ramp().target[BEffectMako62::kBiasCorner], a); }, 160.12, 0.05},
        {"Stage3Lead corner (Hz)", [&] { return MakoHertz(a.Fixed().stage3Lead, a); }, 1209.08, 0.3},
        {"Stage3Rhythm corner (Hz)", [&] { return MakoHertz(a.Fixed().stage3Rhythm, a); }, 932.33, 0.3},
        {"Stage2Rhythm corner (Hz)", [&] { return MakoHertz(a.Fixed().stage2Rhythm, a); }, 19912.0, 5.0},
        {"lead shelf gain - 1", [&] { return a.Fixed().leadShelfGain; }, 0.48252, 1e-4},
        {"rhythm shelf gain - 1", [&] { return a.Fixed().rhythmShelfGain; }, 1.80867, 1e-4},
        {"splitter 2 corner (Hz)", [&] { return MakoHertz(a.Fixed().splitter2, a); }, 8469.30, 2.0},
        {"rhythm level at Rhythm 0", [&] { return target(*noRhythm, BEffectMako62::kRhythmLevel); }, 0.0, 0.0},
        {"Lead taper at 0.5", [&] { return a.StoredTapers().lead; }, 0.054347824, 1e-8},
        {"Post Gain taper at 0.5", [&] { return a.StoredTapers().postGain; }, 0.27771428, 1e-7},
        {"Presence taper at 0.5", [&] { return a.StoredTapers().presence; }, 0.21280788, 1e-7},
        {"presence corner at Presence 0 (Hz)", [&] { return MakoHertz(noPresence->Ramp().target[BEffectMako62::kPresenceCorner], a); }, 115.0, 1.5},
        {"presence corner at Presence 1 (Hz)", [&] { return MakoHertz(topPresence->Ramp().target[BEffectMako62::kPresenceCorner], a); }, 405.0, 3.0},
        {"section A lane 0 forward2", [&] { return a.Section(0, 0).forward2; }, -0.508 * k, 0.508 * k * 1e-6},
        {"section A lane 1 input gain", [&] { return a.Section(0, 1).inputGain; }, 0.0, 0.0},
        {"section A lane 1 forward1", [&] { return a.Section(0, 1).forward1; }, 0.0, 0.0},
        {"section A lane 1 low slope", [&] { return a.Section(0, 1).lowSlope; }, 1.0, 0.0},
        {"section A lane 1 threshold", [&] { return a.Section(0, 1).threshold; }, 0.0, 0.0},
        {"section C lane 2 input gain", [&] { return a.Section(2, 2).inputGain; }, 1.1885022 * 0.009480303 * k, 1e-3},
    };
    for (const MakoCheckpoint& row : rows) {
        const double value = row.measure();
        RecordProperty(row.name, std::to_string(value));
        EXPECT_NEAR(value, row.expected, row.tolerance) << row.name;
    }
}

// The four networks designed at 44.1 kHz with every knob at 0.5, their
// magnitudes at 100 Hz, 1 kHz and 5 kHz measured from the designed
// coefficients, and the telling ends of their knob ranges.
TEST(Mako62Networks, TheDesignedNetworksGiveTheMeasuredResponse)
{
    auto amp = PreparedMako62();
    struct Row {
        BEffectMako62::Network network;
        const char* name;
        double db[3];
    };
    const Row rows[] = {
        {BEffectMako62::kToneStack, "tone stack", {-23.05, -21.51, -18.10}},
        {BEffectMako62::kLeadNetwork, "lead network", {-25.14, -13.69, -13.14}},
        {BEffectMako62::kFeedbackNetwork, "feedback network", {-28.22, -24.85, -22.63}},
        {BEffectMako62::kPostNetwork, "post network", {-27.34, -27.25, -27.25}},
    };
    const double hertz[3] = {100.0, 1000.0, 5000.0};
    for (const Row& row : rows)
        for (int i = 0; i < 3; ++i) {
            const double db = MakoDb(mako::NetworkMagnitude(amp->Design(row.network), hertz[i], 176400.0));
            RecordProperty(std::string(row.name) + " " + std::to_string(int(hertz[i])) + " Hz", std::to_string(db));
            EXPECT_NEAR(db, row.db[i], 0.05) << row.name << " at " << hertz[i] << " Hz";
        }
    // Lead 0 and Post Gain 0 shut their networks; Reso and Presence 0 leave
    // the feedback network's second-order form.
    const auto silent = [](const mako::NetworkCoefficients& c) {
        return std::all_of(c.b.begin(), c.b.end(), [](double b) { return b == 0.0; });
    };
    EXPECT_TRUE(silent(mako::DesignLeadNetwork(0.0, 176400.0)));
    EXPECT_TRUE(silent(mako::DesignToneStack(0.5, 0.0, 0.5, 0.5, 176400.0)));
    const mako::NetworkCoefficients feedback = mako::DesignFeedbackNetwork(0.0, 0.0, 176400.0);
    const mako::NetworkCoefficients second = mako::Bilinear(
        {0.0, -0.1468566083, -0.0002007074865, 0.0, 0.0}, {1.0, 1.371150066, 0.002501950622, 0.0, 0.0}, 3, 352800.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(feedback.b[size_t(i)], second.b[size_t(i)], 1e-12);
        EXPECT_NEAR(feedback.a[size_t(i)], second.a[size_t(i)], 1e-12);
    }
}

TEST(Mako62Silence, SilenceInGivesExactZerosAlsoRightAfterReset)
{
    PedalRig rig;
    for (const Switches& switches : {Switches{}, Switches{true, true, true, true}}) {
        auto amp = PreparedMako62(switches, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        EXPECT_TRUE(AllZero(rig.Run(*amp, pedal_rig::Silence(8820), 441)));
        rig.Run(*amp, MakoPluck(4410, 0.5), 441);
        amp->Reset();
        amp->SetInputActive(true);
        EXPECT_TRUE(AllZero(rig.Run(*amp, pedal_rig::Silence(8820), 17)));
    }
}

// A 1 kHz sine at 44.1 kHz, driven into the stages: what folds back from
// harmonics above half the rate stays far below the fundamental, and the
// amplifier colours it (a strong third harmonic).
TEST(Mako62Oversampling, ADrivenSineFoldsLittleBack)
{
    PedalRig rig;
    const Signal input = pedal_rig::Sine(1000.0, 0.3, 2 * 44100, kMakoRate, 1);
    const std::tuple<const char*, Switches, Knobs> rows[] = {
        {"rhythm", Switches{}, Knobs{1.0f}}, {"lead", Switches{true, true}, Knobs{}}};
    for (const auto& [name, switches, knobs] : rows) {
        auto amp = PreparedMako62(switches, knobs);
        const Signal out = rig.Run(*amp, input, 441);
        const amp_measures::Lines lines = amp_measures::LinesOf(std::vector<float>(out[0].end() - 44100, out[0].end()));
        RecordProperty(std::string(name) + " alias dB", std::to_string(lines.aliasDb));
        RecordProperty(std::string(name) + " third dB", std::to_string(lines.thirdDb));
        RecordProperty(std::string(name) + " peak", std::to_string(PeakOf(out[0])));
        EXPECT_GT(lines.thirdDb, -30.0) << name;
        EXPECT_LT(lines.aliasDb, -29.0) << name;
    }
}

// Control periods of 32 frames rendered until the lane reaches its target.
int32_t MakoPeriodsToTarget(PedalRig& rig, BEffectMako62& amp, const Signal& period, size_t lane)
{
    int32_t periods = 0;
    for (; periods < 200 && amp.Ramp().current[lane] != amp.Ramp().target[lane]; ++periods)
        rig.Run(amp, period, 32);
    return periods;
}

// The channel switch moves four lanes at once and glides them over 28
// control periods (20 ms at 44.1 kHz); both paths keep running, so the
// sound never drops out on the way (the two paths differ in phase, so the
// blend may dip, but not below a third of the quieter channel).
TEST(Mako62Ramps, TheChannelSwitchGlidesTwentyMillisecondsWithNoGap)
{
    PedalRig rig;
    const Knobs knobs{1.0f, 0.3f};
    auto amp = PreparedMako62({}, knobs);
    const Signal steady = rig.Run(*amp, pedal_rig::Sine(220.0, 0.05, 8820, kMakoRate), 441);
    amp->SetParameters({true}, knobs, false);
    for (size_t lane : {BEffectMako62::kLeadOutputGain, BEffectMako62::kRhythmOutputGain, BEffectMako62::kChannelCorner,
             BEffectMako62::kChannelGain})
        ASSERT_NE(amp->Ramp().current[lane], amp->Ramp().target[lane]) << lane;
    // The first period's tick starts the glide; the 28th after it ends it.
    std::vector<float> turning;
    int32_t periods = 0;
    for (; periods < 100 && amp->Ramp().current[BEffectMako62::kLeadOutputGain] != 0.59566212f; ++periods) {
        const Signal out = rig.Run(*amp, pedal_rig::Sine(220.0, 0.05, 32, kMakoRate), 32);
        turning.insert(turning.end(), out[0].begin(), out[0].end());
    }
    EXPECT_EQ(periods, 29);
    EXPECT_EQ(amp->Ramp().current[BEffectMako62::kRhythmOutputGain], 0.0f);
    const Signal after = rig.Run(*amp, pedal_rig::Sine(220.0, 0.05, 8820, kMakoRate), 441);
    const double before = RmsOf(steady[0], 4410, 8820);
    const double lead = RmsOf(after[0], 4410, 8820);
    double quietest = 1e9;
    for (size_t at = 0; at + 200 <= turning.size(); at += 100)
        quietest = std::min(quietest, RmsOf(turning, at, at + 200));
    RecordProperty("rhythm rms", std::to_string(before));
    RecordProperty("lead rms", std::to_string(lead));
    RecordProperty("quietest rms while switching", std::to_string(quietest));
    EXPECT_GT(quietest, 0.3 * std::min(before, lead));
}

// A knob change glides exactly 28 periods; a change too small to matter is
// taken at once; the same value pushed twice starts nothing.
TEST(Mako62Ramps, AKnobReachesItsTargetAfterTwentyMilliseconds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(220.0, 0.05, 32, kMakoRate);
    auto amp = PreparedMako62();
    rig.Run(*amp, period, 32);
    rig.Run(*amp, period, 32);
    amp->SetParameters({}, {0.5f, 0.8f}, false);
    EXPECT_EQ(MakoPeriodsToTarget(rig, *amp, period, BEffectMako62::kLeadGain), 29);
    EXPECT_EQ(amp->RedesignCount(BEffectMako62::kLeadNetwork), 1);
    amp->SetParameters({}, {0.5f, 0.8f}, false);
    for (int i = 0; i < 40; ++i)
        rig.Run(*amp, period, 32);
    EXPECT_EQ(amp->RedesignCount(BEffectMako62::kLeadNetwork), 1) << "the same value marks nothing";
    amp->SetParameters({}, {0.5f, 0.80000001f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5000001f}, false);
    rig.Run(*amp, period, 32);
    EXPECT_FALSE(amp->Ramp().isLaneRamping(BEffectMako62::kPresenceGain));
    EXPECT_EQ(amp->Ramp().current[BEffectMako62::kPresenceGain], amp->Ramp().target[BEffectMako62::kPresenceGain]);
}

// Bass moved twice within one crossfade: the tone stack is redesigned once
// now, and once more only after that crossfade has run to its end.
TEST(Mako62Ramps, TwoBassChangesInOneRampGiveTwoCrossfadesInTurn)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(110.0, 0.05, 32, kMakoRate);
    auto amp = PreparedMako62();
    rig.Run(*amp, period, 32);
    rig.Run(*amp, period, 32);
    amp->SetParameters({}, {0.5f, 0.5f, 0.7f}, false);
    rig.Run(*amp, period, 32);
    EXPECT_EQ(amp->RedesignCount(BEffectMako62::kToneStack), 1);
    EXPECT_TRUE(amp->Ramp().isLaneRamping(BEffectMako62::kToneFade));
    for (int i = 0; i < 5; ++i)
        rig.Run(*amp, period, 32);
    amp->SetParameters({}, {0.5f, 0.5f, 0.9f}, false);
    std::vector<float> positions;
    for (int i = 0; i < 80; ++i) {
        const int32_t before = amp->RedesignCount(BEffectMako62::kToneStack);
        const float position = amp->Ramp().current[BEffectMako62::kToneFade];
        rig.Run(*amp, period, 32);
        if (amp->RedesignCount(BEffectMako62::kToneStack) != before) {
            positions.push_back(position);
            EXPECT_FALSE(amp->Ramp().increment[BEffectMako62::kToneFade] == 0.0f) << "a new crossfade starts";
        }
    }
    ASSERT_EQ(positions.size(), 1u) << "one more redesign";
    EXPECT_EQ(positions[0], 1.0f) << "only once the first crossfade has ended";
    EXPECT_EQ(amp->RedesignCount(BEffectMako62::kToneStack), 2);
    EXPECT_EQ(amp->StoredTapers().bass, BEffectMako62::TaperA(0.9f));
}

// Each knob turned from 0.3 to 0.7 (and each switch flipped) under a quiet
// tone: the output's corners while it changes stay within three times
// those of the steady sound before or after (they measure up to 1.6).
TEST(Mako62Clicks, TurningAnyKnobOrSwitchGivesNoClick)
{
    PedalRig rig;
    const int32_t settle = 8820;
    const int32_t change = 4410;
    for (int control = 0; control < 12; ++control) {
        float before[8] = {0.7f, 0.7f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        float after[8] = {0.7f, 0.7f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        Switches from{}, to{};
        if (control < 8) {
            before[control] = 0.3f;
            after[control] = 0.7f;
        } else {
            bool* flags[] = {&to.channel, &to.inputLevel, &to.voicing1, &to.voicing2};
            *flags[control - 8] = true;
        }
        const auto knobs = [](const float* k) { return Knobs{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]}; };
        auto amp = PreparedMako62(from, knobs(before));
        const Signal steady = rig.Run(*amp, pedal_rig::Sine(220.0, 0.004, settle, kMakoRate), 441);
        amp->SetParameters(to, knobs(after), false);
        const Signal turning = rig.Run(*amp, pedal_rig::Sine(220.0, 0.004, change + settle, kMakoRate), 441);
        const double reference = std::max(SharpestCorner(steady[0], settle / 2, size_t(settle)),
            SharpestCorner(turning[0], size_t(change + settle / 2), size_t(change + settle)));
        const double sharpest = SharpestCorner(turning[0], 0, size_t(change));
        RecordProperty("control_" + std::to_string(control), std::to_string(sharpest / reference));
        EXPECT_LT(sharpest, 3.0 * reference) << "control " << control;
    }
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both.
TEST(Mako62Mono, TwoChannelsAreSummedAndWrittenAlike)
{
    PedalRig rig;
    auto mono = PreparedMako62({true});
    mono->SetParameters({true}, {}, true);
    auto single = PreparedMako62({true});
    pedal_rig::ExpectMonoSoundsAsTheMid(rig, *mono, *single, kMakoRate, 0.2, 0.1f, 0.01);
}

// Any block length gives the same output, also while knobs glide and the
// networks crossfade: every tick and redesign keeps to the 32-frame grid.
TEST(Mako62Invariance, BlocksOfAnyLengthGiveTheSameOutput)
{
    PedalRig rig;
    Signal reference;
    for (const int32_t block : {441, 1, 17, 33}) {
        auto amp = PreparedMako62({true}, {0.5f, 0.7f});
        Signal out = rig.Run(*amp, MakoPluck(2205, 0.3), block);
        amp->SetParameters({false, true}, {0.8f, 0.2f, 0.9f, 0.1f, 0.6f, 0.7f, 0.9f, 0.1f}, false);
        const Signal rest = rig.Run(*amp, MakoPluck(4410, 0.3), block);
        for (size_t ch = 0; ch < out.size(); ++ch)
            out[ch].insert(out[ch].end(), rest[ch].begin(), rest[ch].end());
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << "block " << block;
    }
}

// A rate change keeps the knobs and moves every corner with the rate.
TEST(Mako62Rate, ARateChangeKeepsTheKnobsAndMovesTheCorners)
{
    PedalRig rig;
    const Knobs knobs{0.2f, 0.8f, 0.3f, 0.6f, 0.4f, 0.9f, 0.1f, 0.7f};
    auto amp = PreparedMako62({true}, knobs);
    rig.Run(*amp, MakoPluck(4410, 0.3), 441);
    const double leadTarget = amp->Ramp().target[BEffectMako62::kLeadGain];
    amp->SetValueDirect(96000.0f);
    EXPECT_EQ(amp->OversampledRate(), 384000.0f);
    EXPECT_EQ(amp->Ramp().rampTicks, 60);
    EXPECT_EQ(amp->StoredKnobs().lead, 0.8f);
    EXPECT_EQ(amp->Ramp().target[BEffectMako62::kLeadGain], leadTarget);
    EXPECT_NEAR(MakoHertz(amp->Fixed().stage3Lead, *amp), 1209.08, 0.3);
    EXPECT_NEAR(MakoHertz(amp->Ramp().target[BEffectMako62::kChannelCorner], *amp), 73.42, 0.02);
    const Signal out = rig.Run(*amp, MakoPluck(9600, 0.3, 96000.0f), 441);
    EXPECT_TRUE(AllFinite(out));
    EXPECT_GT(PeakOf(out[0], 4800), 0.01);
    // Above 96 kHz the first stage's lane is designed in double precision,
    // and agrees with the float design where that still holds.
    auto high = PreparedMako62({}, {}, 192000.0f);
    const mako::TubeLane& precise = high->Section(0, 0);
    EXPECT_NEAR(precise.forward2, -0.508 * 2.0 * 768000.0, 1.0);
    EXPECT_GT(precise.lowSlope, 0.0f);
}

// The tail: 2048 rendered frames after the input goes quiet, then silent,
// and the decay reaches exact zeros.
TEST(Mako62Tail, ItRingsOutForItsTailThenStops)
{
    PedalRig rig;
    auto amp = PreparedMako62({true, true}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    rig.Run(*amp, MakoPluck(8820, 1.0), 441);
    EXPECT_EQ(pedal_rig::TailFrames(rig, *amp), 2048 + 17 - 2048 % 17);
    const Signal quiet = rig.Run(*amp, pedal_rig::Silence(3 * 44100), 441);
    EXPECT_GT(PeakOf(quiet[0], 0, 64), 0.0) << "the decay is heard";
    EXPECT_TRUE(AllZero(quiet, 2 * 44100));
}

// One table of bad input: knobs out of range, odd channel counts, rates
// out of range, a non-finite block. Nothing hangs, nothing stays NaN, and
// a knob below 0 (as a file may hold) reads its tables at 0.
TEST(Mako62BadInput, BadKnobsCountsRatesAndBlocksLeaveItPlaying)
{
    PedalRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Signal tone = pedal_rig::Sine(147.0, 0.3, 4410, kMakoRate);
    const std::vector<amp_measures::BadInputRow> rows = {
        {"no channels", [](BEffectBase&) {}, 0},
        {"17 channels", [](BEffectBase&) {}, 17},
        {"rate 0", [](BEffectBase& e) { e.SetValue(0.0f); }, 2},
        {"rate 0 directly", [](BEffectBase& e) { e.SetValueDirect(0.0f); }, 2},
        {"rate NaN", [nan](BEffectBase& e) { e.SetValueDirect(nan); }, 2},
        {"rate 384 kHz", [](BEffectBase& e) { e.SetValue(384000.0f); e.SetInputActive(true); }, 2},
    };
    amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedMako62({true}); }, 1e-3);
    // Knobs out of range sound exactly as the nearest end of their range;
    // NaN leaves the knob where it was.
    const float knobRows[][2] = {{-0.5f, 0.0f}, {-1000.0f, 0.0f}, {4.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}, {nan, 0.5f}};
    for (const auto& knobRow : knobRows) {
        Signal heard[2];
        for (int pass = 0; pass < 2; ++pass) {
            const float v = knobRow[pass];
            for (const Switches& s : {Switches{}, Switches{true, true, true, true}}) {
                auto amp = PreparedMako62(s);
                amp->SetParameters(s, {v, v, v, v, v, v, v, v}, false);
                const Signal out = rig.Run(*amp, tone, 441);
                heard[pass].insert(heard[pass].end(), out.begin(), out.end());
            }
        }
        EXPECT_TRUE(AllFinite(heard[0])) << knobRow[0];
        EXPECT_EQ(heard[0], heard[1]) << "knobs at " << knobRow[0];
    }
    // A rate refused leaves the coefficients as they were.
    auto amp = PreparedMako62();
    const float corner = amp->Fixed().stage3Lead;
    amp->SetValue(0.0f);
    amp->SetValueDirect(100.0f);
    EXPECT_EQ(amp->Fixed().stage3Lead, corner);
    EXPECT_EQ(amp->OversampledRate(), 176400.0f);

    // A block of NaN and infinities is heard as silence: the next blocks
    // sound exactly as after a silent block.
    auto hit = PreparedMako62({true});
    auto clean = PreparedMako62({true});
    Signal bad = pedal_rig::Silence(441);
    for (size_t i = 0; i < 441; ++i)
        bad[0][i] = bad[1][i] = i % 2 ? nan : -std::numeric_limits<float>::infinity();
    rig.Run(*hit, bad, 441);
    rig.Run(*clean, pedal_rig::Silence(441), 441);
    const Signal after = rig.Run(*hit, tone, 441);
    EXPECT_TRUE(AllFinite(after));
    EXPECT_EQ(after, rig.Run(*clean, tone, 441));
}

} // namespace mako62_model_tests
