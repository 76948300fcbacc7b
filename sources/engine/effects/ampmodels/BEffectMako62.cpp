/*
 * Models a two-path tube amplifier at four times the sample rate, from the first stage through
 * tone stack and phase splitter to a push-pull output with feedback. Knobs and switches become
 * ramp targets at once, but the lead, tone and feedback networks are redesigned in OnControlPeriod
 * and crossfaded from the old design. Each channel carries its own supply, whose node voltages
 * scale the stages, so heavy output current sags the whole chain. The tables must be prepared
 * before ApplyRate, because the resting supply is computed from the power table's idle output.
 */
#include "engine/effects/ampmodels/BEffectMako62.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using OV::DSP::Pow2Lookup;
namespace mako = OV::DSP::MAKO62;

namespace {

using Points = std::array<float, 11>;

// Knob tapers at positions 0, 0.1 and so on up to 1. They rise slowly at first: half a turn gives
// about 0.054 on A, 0.278 on B and 0.213 on C.
constexpr Points kMakoTaperA{0.0f, 0.0034239131f, 0.007445652f, 0.017173912f, 0.037173912f, 0.054347824f,
    0.20869565f, 0.48152173f, 0.72826087f, 0.99021739f, 1.0f};
constexpr Points kMakoTaperB{0.0f, 0.019542858f, 0.041257143f, 0.11017143f, 0.19428572f, 0.27771428f,
    0.37599999f, 0.52114284f, 0.75085711f, 0.9622857f, 1.0f};
constexpr Points kMakoTaperC{0.0f, 0.013201971f, 0.034778327f, 0.088669948f, 0.15172414f, 0.21280788f,
    0.28275862f, 0.40098521f, 0.6729064f, 0.88965517f, 1.0f};

// Eleven points along the lead knob: first and second are corner pitches in MIDI notes, gain is in
// decibels.
struct LeadVoicing {
    Points first, second, gain;
};

// By (channel, voicing switch 1): rhythm off, rhythm on, lead off, lead on.
constexpr LeadVoicing kMakoLeadVoicing[4] = {
    {{138.5f, 138.5f, 138.5f, 138.5f, 138.5f, 138.5f, 137.0f, 135.5f, 134.5f, 135.5f, 135.5f},
        {111.0f, 111.0f, 109.0f, 107.5f, 104.0f, 101.0f, 90.0f, 90.0f, 90.0f, 90.0f, 90.0f},
        {-14.0f, -14.0f, -12.0f, -10.0f, -6.7f, -4.6f, -1.4f, -0.4f, 0.0f, 0.0f, 0.0f}},
    {{138.5f, 138.5f, 138.5f, 138.5f, 137.5f, 136.5f, 130.0f, 128.0f, 126.0f, 126.5f, 125.5f},
        {108.0f, 108.0f, 107.0f, 106.0f, 103.0f, 101.0f, 94.0f, 88.0f, 88.0f, 88.0f, 88.0f},
        {-14.0f, -14.0f, -13.0f, -11.0f, -7.7f, -5.8f, -2.0f, -0.7f, 0.0f, 0.0f, 0.0f}},
    {{138.5f, 138.5f, 138.5f, 138.5f, 138.5f, 138.5f, 138.5f, 137.5f, 137.5f, 137.5f, 137.5f},
        {111.0f, 111.0f, 109.0f, 107.5f, 104.0f, 101.0f, 100.0f, 100.0f, 101.0f, 101.0f, 100.0f},
        {-14.0f, -14.0f, -12.0f, -10.0f, -7.0f, -5.2f, -2.6f, -1.8f, -1.6f, -1.4f, -1.5f}},
    {{138.5f, 138.5f, 138.5f, 138.5f, 138.5f, 130.5f, 130.5f, 130.5f, 129.5f, 129.5f, 129.5f},
        {108.0f, 108.0f, 107.0f, 105.0f, 103.0f, 100.0f, 100.0f, 101.0f, 101.0f, 102.0f, 100.0f},
        {-14.0f, -14.0f, -13.5f, -11.0f, -8.2f, -5.2f, -3.1f, -2.5f, -2.0f, -2.0f, -2.0f}},
};

// Points along the rhythm knob: t1, t2, t4 and t6 are corner pitches, t3, t5 and t7 are decibels.
struct RhythmVoicing {
    Points t1, t2, t3, t4, t5, t6, t7;
};

// By (voicing switch 2, voicing switch 1): off off, off on, on off, on on.
constexpr RhythmVoicing kMakoRhythmVoicing[4] = {
    {{-46.0f, -16.0f, -15.0f, -15.0f, -10.0f, -10.0f, -6.0f, -2.0f, -2.0f, 4.0f, 6.0f},
        {11.0f, 5.0f, 10.0f, 11.0f, 7.0f, 8.0f, 9.0f, 5.0f, 4.0f, 2.0f, 2.0f},
        {9.0f, 9.0f, 6.5f, 7.0f, 7.0f, 7.2f, 8.0f, 8.6f, 9.0f, 11.0f, 11.0f},
        {97.5f, 97.5f, 98.0f, 99.0f, 98.0f, 96.4f, 95.4f, 95.0f, 77.0f, 99.0f, 99.0f},
        {-25.9f, -15.9f, -12.6f, -12.6f, -10.0f, -9.3f, -8.0f, -2.0f, 0.9f, -9.5f, -9.1f},
        {145.0f, 140.0f, 135.0f, 133.0f, 130.0f, 126.2f, 117.0f, 114.0f, 110.0f, 84.0f, 86.3f},
        {-36.4f, -31.3f, -25.3f, -20.5f, -15.0f, -10.9f, -3.9f, -1.6f, 0.0f, 12.7f, 13.3f}},
    {{-5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, 0.0f, -5.0f, -5.0f},
        {17.0f, 11.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 8.0f, 6.0f, 12.0f},
        {11.0f, 10.5f, 8.6f, 8.6f, 8.6f, 8.6f, 8.6f, 7.9f, 10.0f, 9.5f, 8.5f},
        {120.0f, 124.0f, 125.0f, 124.0f, 123.0f, 121.0f, 117.0f, 108.0f, 100.0f, 87.0f, 90.0f},
        {-39.0f, -35.0f, -33.0f, -32.0f, -30.0f, -28.0f, -24.5f, -15.1f, -11.0f, -9.0f, -10.0f},
        {170.0f, 150.0f, 150.0f, 150.0f, 146.0f, 144.0f, 135.0f, 138.0f, 137.0f, 136.0f, 134.0f},
        {-26.5f, -13.5f, -6.3f, -1.0f, 4.2f, 6.7f, 11.3f, 11.0f, 11.0f, 11.5f, 13.0f}},
    {{-20.0f, 9.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 9.0f, 9.0f, 9.0f},
        {65.0f, 67.0f, 64.0f, 65.0f, 65.0f, 65.0f, 63.0f, 63.0f, 60.0f, 61.0f, 61.0f},
        {-8.5f, -8.4f, -7.4f, -7.8f, -7.6f, -7.5f, -7.5f, -7.2f, -6.5f, -6.4f, -6.3f},
        {87.0f, 100.0f, 90.1f, 90.1f, 90.5f, 88.5f, 85.1f, 85.1f, 85.0f, 85.1f, 85.1f},
        {-9.9f, -7.0f, -4.0f, -4.0f, -3.4f, -2.7f, -2.0f, -1.0f, 0.0f, 0.0f, 0.0f},
        {112.0f, 99.0f, 104.1f, 104.4f, 102.8f, 102.5f, 101.5f, 93.0f, 90.0f, 88.0f, 88.5f},
        {-30.3f, -14.6f, -9.7f, -4.4f, 2.5f, 6.7f, 13.5f, 20.5f, 23.6f, 26.3f, 26.7f}},
    {{-10.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f},
        {67.5f, 67.5f, 66.0f, 66.0f, 66.0f, 65.8f, 66.0f, 69.0f, 71.0f, 69.0f, 69.0f},
        {-9.0f, -8.0f, -7.3f, -7.3f, -7.7f, -7.5f, -7.8f, -8.6f, -8.5f, -7.2f, -7.2f},
        {96.5f, 96.5f, 95.0f, 95.0f, 94.9f, 92.8f, 88.8f, 69.0f, 92.0f, 69.0f, 69.0f},
        {-15.1f, -9.1f, -8.3f, -8.7f, -7.4f, -6.7f, -4.7f, 0.0f, 3.3f, 0.0f, 0.0f},
        {160.0f, 160.0f, 160.0f, 150.0f, 145.0f, 139.0f, 126.0f, 118.0f, 116.0f, 106.5f, 109.0f},
        {-25.5f, -13.9f, -6.4f, 0.0f, 5.7f, 9.8f, 17.5f, 21.3f, 22.3f, 27.2f, 27.7f}},
};

// Knobs reach here clamped to 0..1; the index stays below the last point.
float MakoLerp(const Points& t, float x)
{
    // At x = 0.25 the index is 2 and the fraction 0.5, halfway between points 2 and 3. At x = 1
    // the index is held at 9 and the fraction becomes 1, which gives the last point without
    // reading past the array.
    const int32_t i = std::min(static_cast<int32_t>(10.0f * x), 9);
    return t[size_t(i)] + (10.0f * x - static_cast<float>(i)) * (t[size_t(i + 1)] - t[size_t(i)]);
}

float MakoDecibels(float db)
{
    // The lookup doubles every 60 steps and gives 1 at 1200, so 0 dB maps to 1 and 6.02 dB, 60
    // steps further, to 2.
    return Pow2Lookup(9.965784f * db + 1200.0f);
}

// A knob from a block: NaN keeps the stored value, anything else is clamped.
// True when the stored value changed.
bool TakeKnob(float& stored, float value)
{
    if (std::isnan(value))
        return false;
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    if (clamped == stored)
        return false;
    stored = clamped;
    return true;
}

// Supply: the reservoir's mains peak (volts) and the node chain's ratios.
constexpr float kMakoMainsPeak = 480.0f;
constexpr std::array<float, 4> kMakoNodeRatios{0.99f, 0.93f, 0.71f, 0.95f};
// The push-pull difference to the output transformer, and the output sample.
constexpr float kMakoPushPull = 0.072788037f;
constexpr float kMakoOutputLevel = 0.012559432f;
// A cut of 6 dB, used while the input level switch is off.
constexpr float kMakoInputLow = 0.5011872f;
// -120 dB: below it a channel with silent input counts as at rest.
constexpr float kMakoQuietLevel = 1.0e-6f;

using mako::TubePrototype;

// Section A: Stage1 (second order), an inert lane, Stage3Lead, Stage3Rhythm.
constexpr TubePrototype kMakoSectionA[4] = {
    {{1.0, 0.5088733, 1.0732565e-05}, {0.0, 0.508, 0.0}, {-4034000.0, -20794.88, -0.36490723}, 42169.6, 2.3, true},
    {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 0.0, false},
    {{1.0, 0.086438, 0.0}, {0.0, 0.70794576 * 0.0792, 0.0}, {-3600000.0, -26056.8, 0.0}, 2818380.0, 0.35, false},
    {{1.0, 0.02717, 0.0}, {0.0, 0.5011872 * 0.022, 0.0}, {-2000000.0, -10340.0, 0.0}, 794328.0, 0.55, false},
};
// Above this oversampled rate the Stage1 lane's second-order terms need double precision.
constexpr float kMakoDoubleSectionRate = 384000.0f;
constexpr TubePrototype kMakoStage1Precise = {{1.0, 0.508873297097277, 1.0732565416716e-05}, {0.0, 0.508, 0.0},
    {-4034000.0, -20794.8804904154, -0.364907224168344}, 42169.6, 2.3, true};
// Section B: Stage4, Stage5, the two splitter halves.
constexpr TubePrototype kMakoSectionB[4] = {
    {{1.0, 0.00759, 0.0}, {0.0, 0.00726, 0.0}, {-550000.0, -1669.8, 0.0}, 1e8, 5.5, false},
    {{1.0, 0.00308, 0.0}, {0.0, 0.00044, 0.0}, {-100000.0, -264.0, 0.0}, 1e8, 10.0, false},
    {{1.0, 0.022, 0.0}, {0.0, 0.022, 0.0}, {-1100000.0, -2200.0, 0.0}, 3758373.0, 0.0, false},
    {{1.0, 0.022, 0.0}, {0.0, 0.022, 0.0}, {-1100000.0, -2200.0, 0.0}, 50119.0, 11.0, false},
};
// Section C: Stage2Rhythm, Stage6, the two power tubes.
constexpr TubePrototype kMakoSectionC[4] = {
    {{1.0, 7.633e-07, 0.0}, {1.0, 0.0, 0.0}, {-68000.0, 0.0, 0.0}, 1e8, 10.0, false},
    {{1.0, 0.44, 0.0}, {0.0, 0.22, 0.0}, {-1000000.0, -220000.0, 0.0}, 1e8, 3.35, false},
    {{1.0, 0.009480303, 0.0}, {0.0, 1.1885022 * 0.009480303, 0.0}, {-625900.0, -10.428333, 0.0}, 316.228, 51.0, false},
    {{1.0, 0.009480303, 0.0}, {0.0, 0.009480303, 0.0}, {-625900.0, -10.428333, 0.0}, 316.228, 51.0, false},
};

} // namespace

BEffectMako62::BEffectMako62()
{
    // TakeKnob reports no change when a knob arrives at its default, so the tapers must match the
    // default knobs from the start or they would stay unset.
    tapers = {TaperA(knobs.lead), TaperA(knobs.bass), TaperB(knobs.postGain), TaperA(knobs.reso),
        TaperC(knobs.presence)};
    PrepareTables();
}

float BEffectMako62::TaperA(float knob)
{
    return MakoLerp(kMakoTaperA, knob);
}

float BEffectMako62::TaperB(float knob)
{
    return MakoLerp(kMakoTaperB, knob);
}

float BEffectMako62::TaperC(float knob)
{
    return MakoLerp(kMakoTaperC, knob);
}

bool BEffectMako62::PrepareTables()
{
    struct Row {
        Stage& stage;
        OV::DSP::WaveShapingTableBase& table;
        float bias, gain, feedback;
    };
    const Row rows[] = {
        {stage1, stage1Table, 0.517f, 45.1855927f, 0.0146052632f},
        {stage2Rhythm, stage2RhythmTable, 0.419f, 13.9636841f, 0.0260406584f},
        {stage2Lead, stage2LeadTable, 0.428f, 12.3737116f, 0.0f},
        {stage3Rhythm, stage3RhythmTable, 0.772f, 1.0f, 0.0f},
        {stage3Lead, stage3LeadTable, 0.668f, 1.28824949f, 0.0f},
        {stage4, stage4Table, 0.6f, 26.6072502f, 0.0f},
        {stage5, stage5Table, 0.406f, 30.9029541f, 0.0f},
        {stage6, stage6Table, 0.301f, 2.0892961f, 0.0f},
        {stage8, stage8Table, 0.356f, 30.9029541f, 0.0291129015f},
        {splitter1, splitter1Table, 0.419f, 23.98833f, 0.0f},
        {splitter2, splitter2Table, 0.493f, 23.98833f, 0.0f},
    };
    bool ready = true;
    for (const Row& row : rows) {
        // The call comes before the && so that every table is prepared even after an earlier one
        // has failed.
        ready = row.table.prepare(true, row.bias, row.gain, row.feedback, false) && ready;
        row.stage.lookup.bind(row.table);
        row.stage.scale = row.table.inputScale;
        row.stage.feedback = row.table.feedbackScale;
    }
    ready = powerTable.prepare(false, 1.468f, 2.0653801f, 0.0f, true) && ready;
    // The idle output of one tube. RenderChannel subtracts it from both halves, and UpdateSupply
    // uses twice its value as the resting current.
    powerRest = powerTable.evaluate(0.0f);
    return ready;
}

// Five steps per semitone on the lookup's 60 per octave: pitch 69 gives 440 Hz. The result suits
// filters that run once per sub-step, since omega belongs to the oversampled rate.
float BEffectMako62::Corner(float pitch) const
{
    return OnePole(omega, Pow2Lookup(5.0f * pitch + 1381.8816f));
}

void BEffectMako62::ApplyRate(float sampleRate)
{
    // The rate and omega come first because each corner, section, network and supply constant
    // below is derived from them. The ramp is timed for four steps per sample, as RenderChannel
    // advances it in each sub-step.
    rate = 4.0f * sampleRate;
    omega = static_cast<float>(2.0 * std::numbers::pi / static_cast<double>(rate));
    ramp.setTiming(sampleRate, 4);
    // Current and target are set together, so this corner does not glide after a rate change.
    ramp.target[kBiasCorner] = ramp.current[kBiasCorner] = Corner(51.5f);
    fixed.stage2Rhythm = Corner(135.0f);
    fixed.stage4 = Corner(125.0f);
    fixed.stage3Lead = Corner(86.5f);
    fixed.stage3Rhythm = Corner(82.0f);
    fixed.leadShelfGain = MakoDecibels(3.42f) - 1.0f;
    fixed.rhythmShelfGain = MakoDecibels(8.97f) - 1.0f;
    fixed.leadShelf = Corner(92.6f);
    fixed.rhythmShelf = Corner(112.9f);
    fixed.stage5 = Corner(126.5f);
    fixed.splitter1 = Corner(124.5f);
    fixed.splitter2 = Corner(120.2f);
    UpdateSupply();
    UpdateSections();
    // The knobs again: their corners moved with the rate, and a knob kept
    // across a rate change must still be heard.
    ramp.target[kInputGain] = switches.inputLevel ? 1.0f : kMakoInputLow;
    SetChannel(switches.channel);
    UpdateLeadVoicing();
    UpdateRhythmVoicing();
    UpdatePresence();
    // No knob feeds this network, so it is designed here directly and needs no crossfade.
    designs[kPostNetwork] = mako::DesignPostNetwork(rate);
    for (Network network : {kLeadNetwork, kFeedbackNetwork, kToneStack})
        Redesign(network);
}

void BEffectMako62::UpdateSections()
{
    const float k = 2.0f * rate;
    for (int lane = 0; lane < 4; ++lane) {
        // The lane order of the three prototype arrays fixes the indices in RenderChannel:
        // sections[1][2] is the first splitter half and keeps its state in s1[1][2]. Reordering an
        // array means changing both.
        sections[0][size_t(lane)] = mako::TubeLane::Design<float>(kMakoSectionA[lane], k);
        sections[1][size_t(lane)] = mako::TubeLane::Design<float>(kMakoSectionB[lane], k);
        sections[2][size_t(lane)] = mako::TubeLane::Design<float>(kMakoSectionC[lane], k);
    }
    // The limit applies to the oversampled rate, so the precise design takes over above a 96 kHz
    // sample rate; at exactly 96 kHz the float one stays.
    if (rate > kMakoDoubleSectionRate)
        sections[0][0] = mako::TubeLane::Design<double>(kMakoStage1Precise, 2.0 * static_cast<double>(rate));
}

void BEffectMako62::UpdateSupply()
{
    // Supply setting 0.5 (s = 0) and no extra offset, as the amplifier runs.
    const float s = 0.0f;
    const float offsets[4] = {1376.8816f, 1161.8816f, 1101.8816f, 1171.8816f};
    for (size_t i = 0; i < 4; ++i)
        supplyCorners[i] = OnePole(omega, Pow2Lookup(5.0f * s + offsets[i]));
    dischargeRate = -1000.0f * Pow2Lookup(4.982892f * s + 701.7108f) / rate;
    chargeRate = 1000.0f * Pow2Lookup(4.982892f * s + 1229.8973f) / rate;
    // The phase spans 2, from -1 to 1, so this step gives 50 cycles per second. At 48 kHz the
    // oversampled rate is 192000 and one cycle takes about 3840 steps.
    mainsStep = 100.0f / rate;
    // The resting supply: the reservoir run under the idle current for half
    // a second, the nodes at their ratios of its mean over the last cycle.
    Supply rest;
    rest.reservoir = 0.95f * kMakoMainsPeak;
    // This loop runs on each rate change, 96000 steps at 48 kHz. The nodes are set from the mean
    // rather than from the loop because their slowest corner is about 0.3 Hz, too slow to settle
    // in half a second.
    const int32_t steps = static_cast<int32_t>(0.5f * rate);
    const int32_t cycle = static_cast<int32_t>(2.0f / mainsStep);
    double sum = 0.0;
    for (int32_t i = 0; i < steps; ++i) {
        AdvanceSupply(rest, 2.0f * powerRest);
        if (i >= steps - cycle)
            sum += rest.reservoir;
    }
    float level = static_cast<float>(sum / std::max(cycle, 1));
    for (size_t i = 0; i < 4; ++i) {
        level *= kMakoNodeRatios[i];
        rest.nodes[i] = level;
    }
    restSupply = rest;
}

// Advances the supply by one sub-step under the given stage current. The mains is a parabola that
// peaks at phase 0 and reaches zero at -1 and 1; it charges the reservoir only while it stands
// above it, and the stage's draw discharges it in between. dischargeRate is negative, so its term
// is added.
void BEffectMako62::AdvanceSupply(Supply& supply, float current) const
{
    supply.phase += mainsStep;
    if (supply.phase >= 1.0f)
        supply.phase -= 2.0f;
    const float charge = std::max(0.0f, kMakoMainsPeak * (1.0f - supply.phase * supply.phase) - supply.reservoir);
    supply.reservoir += charge * chargeRate + current * supply.reservoir * dischargeRate;
    // However hard the stage draws, the reservoir keeps a charge, so no
    // stage divides by zero.
    supply.reservoir = std::max(supply.reservoir, 0.05f * kMakoMainsPeak);
    float upstream = supply.reservoir;
    for (size_t i = 0; i < 4; ++i) {
        // Each node follows its already updated neighbour upstream, so the loop has to run from
        // the reservoir outwards.
        supply.nodes[i] += supplyCorners[i] * (kMakoNodeRatios[i] * upstream - supply.nodes[i]);
        upstream = supply.nodes[i];
    }
}

void BEffectMako62::SetParameters(const Switches& s, const Knobs& k, bool monoMode)
{
    mono = monoMode;
    parametersChanged = 1;
    // SetChannel looks up the lead voicing with the voicing switch as it was, so the lookup is
    // repeated once voicing1 is stored. The rhythm voicing needs both voicing switches and its
    // knob, hence its later place.
    SetChannel(s.channel);
    switches.inputLevel = s.inputLevel;
    ramp.target[kInputGain] = s.inputLevel ? 1.0f : kMakoInputLow;
    switches.voicing1 = s.voicing1;
    UpdateLeadVoicing();
    switches.voicing2 = s.voicing2;
    TakeKnob(knobs.rhythm, k.rhythm);
    UpdateRhythmVoicing();
    SetLead(k.lead);
    // The tone stack, lead and feedback networks follow in the render.
    if (TakeKnob(knobs.bass, k.bass))
        tapers.bass = TaperA(knobs.bass);
    TakeKnob(knobs.mid, k.mid);
    TakeKnob(knobs.treble, k.treble);
    if (TakeKnob(knobs.postGain, k.postGain))
        tapers.postGain = TaperB(knobs.postGain);
    if (TakeKnob(knobs.reso, k.reso))
        tapers.reso = TaperA(knobs.reso);
    SetPresence(k.presence);
    ramp.request();
}

void BEffectMako62::ApplyTransfer(const effect_transfer::PlainValues<BParFXMako62>& values)
{
    using P = BParFXMako62;
    const float* v = values.values;
    Switches s;
    bool monoMode = false;
    // Without a block the switches keep their defaults and mono stays off.
    if (const P* block = values.block) {
        s = {block->options[0], block->options[1], block->options[2], block->options[3]};
        monoMode = block->options[4];
    }
    SetParameters(s, {v[P::Rhythm], v[P::Lead], v[P::Bass], v[P::Mid], v[P::Treble], v[P::PostGain], v[P::Reso],
                         v[P::Presence]},
        monoMode);
}

void BEffectMako62::SetChannel(bool on)
{
    switches.channel = on;
    UpdateLeadVoicing();
    // Both paths are computed in each sub-step whatever the channel, so switching just glides
    // these two gains and the unused path's filters stay warm. The gains are -4.5 dB for lead and
    // -9 dB for rhythm.
    ramp.target[kLeadOutputGain] = on ? 0.59566212f : 0.0f;
    ramp.target[kRhythmOutputGain] = on ? 0.0f : 0.3548134f;
    ramp.target[kChannelCorner] = Corner(on ? 38.0f : 50.0f);
    // The 1 is subtracted because RenderChannel adds this low-passed part on top of the full
    // signal: 8.7 dB becomes about 1.72, so the lows come out at 2.72 times.
    ramp.target[kChannelGain] = MakoDecibels(on ? 8.7f : 5.2f) - 1.0f;
    ramp.request();
}

void BEffectMako62::SetLead(float x)
{
    if (!TakeKnob(knobs.lead, x))
        return;
    tapers.lead = TaperA(knobs.lead);
    UpdateLeadVoicing();
}

void BEffectMako62::SetPresence(float x)
{
    if (!TakeKnob(knobs.presence, x))
        return;
    tapers.presence = TaperC(knobs.presence);
    UpdatePresence();
}

void BEffectMako62::UpdatePresence()
{
    // The corner holds still below a taper value of 0.5 and the gain below 0.3. A knob at half
    // gives 0.213, under both, so the shelf does not move until the knob passes about 0.61; from
    // there the knob still changes the feedback network. At full the shelf reaches about 1.5 dB.
    const float c = tapers.presence;
    const float e = std::clamp(c, 0.5f, 1.0f);
    ramp.target[kPresenceCorner] = OnePole(omega, Pow2Lookup(303.5715f * e * e - 237.5f * e + 1653.6671f));
    const float m = std::clamp(c, 0.3f, 1.0f);
    ramp.target[kPresenceGain] =
        Pow2Lookup(57.12706f * m * m * m - 73.49228f * m * m + 32.641533f * m + 1198.8943f) - 1.0f;
    ramp.request();
}

void BEffectMako62::UpdateLeadVoicing()
{
    // On the lead channel with voicing 1 off and the knob at 0.25, this picks row 2: the second
    // corner is note 108.25 and the gain -11 dB, stored as 0.282 - 1 = -0.718. Added to the
    // signal, that leaves the highs at 0.282.
    const LeadVoicing& t = kMakoLeadVoicing[(switches.channel ? 2 : 0) + (switches.voicing1 ? 1 : 0)];
    const float x = knobs.lead;
    ramp.target[kLeadFirstCorner] = Corner(MakoLerp(t.first, x));
    ramp.target[kLeadSecondCorner] = Corner(MakoLerp(t.second, x));
    ramp.target[kLeadGain] = MakoDecibels(MakoLerp(t.gain, x)) - 1.0f;
    ramp.request();
}

void BEffectMako62::UpdateRhythmVoicing()
{
    const RhythmVoicing& t = kMakoRhythmVoicing[(switches.voicing2 ? 2 : 0) + (switches.voicing1 ? 1 : 0)];
    const float x = knobs.rhythm;
    ramp.target[kT1Corner] = Corner(MakoLerp(t.t1, x));
    ramp.target[kT2Corner] = Corner(MakoLerp(t.t2, x));
    ramp.target[kT3Gain] = MakoDecibels(MakoLerp(t.t3, x)) - 1.0f;
    ramp.target[kT4Corner] = Corner(MakoLerp(t.t4, x));
    ramp.target[kT5Gain] = MakoDecibels(MakoLerp(t.t5, x)) - 1.0f;
    ramp.target[kT6Corner] = Corner(MakoLerp(t.t6, x) + 8.0f);
    // At 0 the knob shuts the path, rather than leaving the first point's -63 dB.
    ramp.target[kRhythmLevel] = x == 0.0f ? 0.0f : Pow2Lookup(9.965784f * MakoLerp(t.t7, x) + 932.917f);
    ramp.request();
}

// Lists the values a network's design depends on, for OnControlPeriod to compare with those it was
// last designed for. It must name the same values as Designed: one left out here would never
// trigger a redesign.
std::array<float, 4> BEffectMako62::InputsOf(Network network) const
{
    switch (network) {
    case kLeadNetwork: return {tapers.lead, 0.0f, 0.0f, 0.0f};
    case kToneStack: return {tapers.bass, tapers.postGain, knobs.mid, knobs.treble};
    case kFeedbackNetwork: return {tapers.reso, tapers.presence, 0.0f, 0.0f};
    case kPostNetwork:
    case kNetworkCount: break;
    }
    return {};
}

mako::NetworkCoefficients BEffectMako62::Designed(Network network) const
{
    switch (network) {
    case kLeadNetwork: return mako::DesignLeadNetwork(tapers.lead, rate);
    case kToneStack: return mako::DesignToneStack(tapers.bass, tapers.postGain, knobs.mid, knobs.treble, rate);
    case kFeedbackNetwork: return mako::DesignFeedbackNetwork(tapers.reso, tapers.presence, rate);
    case kPostNetwork:
    case kNetworkCount: break;
    }
    return mako::DesignPostNetwork(rate);
}

void BEffectMako62::Redesign(Network network)
{
    // The old design and its filter memory move together and keep sounding, while the new network
    // starts from empty memory. The fade starts at 0, so the new network's settling is masked
    // while it fills. The lane is shared, so all channels switch at once.
    oldDesigns[network] = designs[network];
    designs[network] = Designed(network);
    designedFor[network] = InputsOf(network);
    for (Channel& c : channels) {
        c.oldNetworks[network] = c.networks[network];
        c.networks[network] = {};
    }
    const Lane fade = network == kToneStack ? kToneFade : network == kLeadNetwork ? kLeadFade : kFeedbackFade;
    ramp.target[fade] = 1.0f;
    ramp.current[fade] = 0.0f;
    ramp.request();
}

void BEffectMako62::OnControlPeriod(int32_t)
{
    // One redesign per network in flight: a change during its crossfade
    // waits for the crossfade to end.
    const std::pair<Network, Lane> order[] = {
        {kToneStack, kToneFade}, {kLeadNetwork, kLeadFade}, {kFeedbackNetwork, kFeedbackFade}};
    for (const auto& [network, fade] : order) {
        // A change skipped here is not lost: the comparison is made again next period, against the
        // knobs as they are then. A knob swept during a crossfade therefore jumps to its latest
        // position, without a redesign for each value in between.
        if (designedFor[network] == InputsOf(network) || ramp.isLaneRamping(fade))
            continue;
        // Counts the redesigns this method starts; those from ApplyRate are not included.
        ++redesigns[network];
        Redesign(network);
    }
}

void BEffectMako62::Reset()
{
    BEffectAmpModel::Reset();
    SettleNetworks();
}

// Designs the three networks for the current knobs without a crossfade and records their inputs,
// so the next control period finds nothing to change.
void BEffectMako62::SettleNetworks()
{
    for (Network network : {kToneStack, kFeedbackNetwork, kLeadNetwork}) {
        designs[network] = Designed(network);
        designedFor[network] = InputsOf(network);
    }
}

void BEffectMako62::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectMako62&>(other);
    // Asked before anything is copied, while this object still holds its own state. If the answer
    // is no, the copied knobs differ from the recorded inputs and OnControlPeriod crossfades to
    // them.
    const bool atOnce = TakesCopyAtOnce(source);
    CopyAmpModelState(source);
    knobs = source.knobs;
    switches = source.switches;
    tapers = source.tapers;
    if (atOnce)
        SettleNetworks();
}

void BEffectMako62::ClearChannels()
{
    for (Channel& c : channels) {
        c = Channel{};
        // RenderChannel divides by each node voltage, so a cleared channel has to start from the
        // charged resting supply.
        c.supply = restSupply;
    }
}

void BEffectMako62::FlushChannels()
{
    for (Channel& c : channels) {
        Quad* quads[] = {&c.history, &c.shaped[0], &c.shaped[1], &c.shaped[2], &c.shaped[3], &c.s1[0], &c.s1[1],
            &c.s1[2], &c.s2[0]};
        for (Quad* q : quads)
            FlushTiny(*q);
        float* singles[] = {&c.bias1, &c.leadLow, &c.leadHigh, &c.t1, &c.t2, &c.t4, &c.t6, &c.out2Rhythm,
            &c.out3Lead, &c.out3Rhythm, &c.leadSplit, &c.rhythmSplit, &c.out4, &c.out5, &c.channelLow, &c.out8,
            &c.presenceLow, &c.out1Split, &c.out2Split, &c.feedback};
        // Written as a negated >= so that NaN, which fails every comparison, is set to zero along
        // with the tiny values.
        for (float* v : singles)
            if (!(std::fabs(*v) >= 1.0e-20f))
                *v = 0.0f;
        for (auto* states : {&c.networks, &c.oldNetworks})
            for (mako::NetworkState& state : *states)
                state.flushTiny();
    }
}

// Callers pass x as a fraction of the stage's node voltage and multiply the result by that voltage
// again, so a sagging node makes the stage clip earlier and lower. The feedback argument is an
// earlier output of the same stage, or 0 for stages without it.
float BEffectMako62::Shape(const Stage& stage, const OV::DSP::WaveShapingTableBase& table, float x, float feedback) const
{
    return stage.lookup.shape(table, x * stage.scale + stage.lookup.bias + stage.feedback * feedback);
}

double BEffectMako62::RunNetwork(Channel& c, Network network, float position, bool fading, double x) const
{
    const double fresh = c.networks[network].run(designs[network], x);
    if (!fading)
        return fresh;
    // The old network runs only during a fade. Its memory goes stale afterwards, which does no
    // harm because Redesign overwrites it before the next one.
    const double old = c.oldNetworks[network].run(oldDesigns[network], x);
    return old + (fresh - old) * static_cast<double>(position);
}

void BEffectMako62::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const auto& up = oversampling.up;
    const auto& down = oversampling.down;
    const auto& a = sections[0];
    const auto& b = sections[1];
    const auto& k = sections[2];
    const bool toneFading = ramp.isLaneRamping(kToneFade);
    const bool leadFading = ramp.isLaneRamping(kLeadFade);
    const bool feedbackFading = ramp.isLaneRamping(kFeedbackFade);
    Supply& supply = c.supply;
    for (int32_t n = 0; n < count; ++n) {
        c.history = {CleanInput(in[n]), c.history[0], c.history[1], c.history[2]};
        c.shaped = {Quad{}, c.shaped[0], c.shaped[1], c.shaped[2]};
        // Sub-steps in time order.
        for (int v = 3; v >= 0; --v) {
            AdvanceLanes(lanes);
            const std::array<float, 4>& node = supply.nodes;
            // The reciprocals hold for the whole sub-step because the supply does not move until
            // its last statement.
            const float r1 = 1.0f / node[0], r2 = 1.0f / node[1], r3 = 1.0f / node[2], r4 = 1.0f / node[3];
            float x = 0.0f;
            for (int i = 0; i < 4; ++i)
                x += up[size_t(v)][size_t(i)] * c.history[size_t(i)];
            x *= lanes[kInputGain];

            // First stage, its slow bias shift fed back.
            const float v1 = a[0].run(x, c.s1[0][0], c.s2[0][0]);
            const float o1 = Shape(stage1, stage1Table, v1 * r4, c.bias1);
            // The smoothed output enters the same stage in the next sub-step, so the operating
            // point shifts with sustained signal.
            c.bias1 += lanes[kBiasCorner] * (o1 - c.bias1);
            c.leadLow += lanes[kLeadFirstCorner] * (o1 * node[3] - c.leadLow);
            const float leadHigh = c.leadLow - c.leadHigh;
            c.leadHigh += lanes[kLeadSecondCorner] * leadHigh;
            // A high shelf: the part above the second corner is added again, scaled by the gain
            // minus 1.
            const float y = c.leadLow + lanes[kLeadGain] * leadHigh;

            // Lead path.
            const double leadNet =
                RunNetwork(c, kLeadNetwork, lanes[kLeadFade], leadFading, static_cast<double>(y));
            const float o2l = Shape(stage2Lead, stage2LeadTable, static_cast<float>(leadNet) * r3, 0.0f);
            const float v3l = a[2].run(o2l * node[2], c.s1[0][2]);
            c.out3Lead += fixed.stage3Lead * (Shape(stage3Lead, stage3LeadTable, v3l * r3, 0.0f) - c.out3Lead);
            const float s3l = c.out3Lead * node[2];
            const float leadSplit = s3l - c.leadSplit;
            c.leadSplit += fixed.leadShelf * leadSplit;
            const float leadOut = (s3l + fixed.leadShelfGain * leadSplit) * lanes[kLeadOutputGain];

            // Rhythm path from the same signal.
            const float t1 = y - c.t1;
            c.t1 += lanes[kT1Corner] * t1;
            c.t2 += lanes[kT2Corner] * (t1 - c.t2);
            // T2 and T3 shape a low shelf on the high-passed signal. T4 and T5 add a second one,
            // and T6 closes with a low-pass.
            const float z = t1 + lanes[kT3Gain] * c.t2;
            c.t4 += lanes[kT4Corner] * (z - c.t4);
            c.t6 += lanes[kT6Corner] * (z + lanes[kT5Gain] * c.t4 - c.t6);
            const float v2r = k[0].run(c.t6 * lanes[kRhythmLevel], c.s1[2][0]);
            c.out2Rhythm +=
                fixed.stage2Rhythm * (Shape(stage2Rhythm, stage2RhythmTable, v2r * r3, c.out2Rhythm) - c.out2Rhythm);
            const float v3r = a[3].run(c.out2Rhythm * node[2], c.s1[0][3]);
            c.out3Rhythm += fixed.stage3Rhythm * (Shape(stage3Rhythm, stage3RhythmTable, v3r * r3, 0.0f) - c.out3Rhythm);
            const float s3r = c.out3Rhythm * node[2];
            const float rhythmSplit = s3r - c.rhythmSplit;
            c.rhythmSplit += fixed.rhythmShelf * rhythmSplit;
            const float rhythmOut = (s3r + fixed.rhythmShelfGain * rhythmSplit) * lanes[kRhythmOutputGain];

            // Shared stages and the tone stack.
            const float v4 = b[0].run(leadOut + rhythmOut, c.s1[1][0]);
            c.out4 += fixed.stage4 * (Shape(stage4, stage4Table, v4 * r2, 0.0f) - c.out4);
            const float v5 = b[1].run(c.out4 * node[1], c.s1[1][1]);
            c.out5 += fixed.stage5 * (Shape(stage5, stage5Table, v5 * r2, 0.0f) - c.out5);
            const float v6 = k[1].run(c.out5 * node[1], c.s1[2][1]);
            const float s6 = Shape(stage6, stage6Table, v6 * r2, 0.0f) * node[1];
            const float tone = static_cast<float>(
                RunNetwork(c, kToneStack, lanes[kToneFade], toneFading, static_cast<double>(s6)));
            c.channelLow += lanes[kChannelCorner] * (tone - c.channelLow);
            const double post =
                c.networks[kPostNetwork].run(designs[kPostNetwork], static_cast<double>(tone + lanes[kChannelGain] * c.channelLow));
            c.out8 = Shape(stage8, stage8Table, static_cast<float>(post) * r2, c.out8);
            const float s8 = c.out8 * node[1];

            // Presence shelf and the output feedback into the phase splitter.
            const float presence = s8 - c.presenceLow;
            c.presenceLow += lanes[kPresenceCorner] * presence;
            // The feedback is the value from the previous sub-step. That delay of one step lets
            // the loop be computed without solving for its own output.
            const float split = s8 + lanes[kPresenceGain] * presence + c.feedback;
            const float vs1 = b[2].run(split, c.s1[1][2]);
            const float vs2 = b[3].run(split, c.s1[1][3]);
            c.out1Split += fixed.splitter1 * (Shape(splitter1, splitter1Table, vs1 * r1, 0.0f) - c.out1Split);
            c.out2Split += fixed.splitter2 * (Shape(splitter2, splitter2Table, vs2 * r1, 0.0f) - c.out2Split);

            // Push-pull: both tubes rest alike, so silence cancels exactly.
            // Splitter 1 inverts, so the difference is taken in phase with
            // the splitter input and the inverting feedback network opposes it.
            const float rv = 1.0f / supply.reservoir;
            const float pa = powerTable.evaluate(k[2].run(c.out1Split * node[0], c.s1[2][2]) * rv) - powerRest;
            const float pb = powerTable.evaluate(k[3].run(c.out2Split * node[0], c.s1[2][3]) * rv) - powerRest;
            // Each half is the change from rest as a fraction of the reservoir, so the difference
            // is scaled back to volts by the present voltage, and a sagging supply lowers the
            // output level.
            const float sub = (pb - pa) * supply.reservoir * kMakoPushPull;
            c.feedback = static_cast<float>(RunNetwork(
                c, kFeedbackNetwork, lanes[kFeedbackFade], feedbackFading, static_cast<double>(sub)));
            c.shaped[0][size_t(v)] = sub;
            // Adding the two rest values back gives the total current of both tubes. In silence
            // that is 2 * powerRest, the load under which UpdateSupply found the resting state.
            AdvanceSupply(supply, pa + pb + 2.0f * powerRest);
        }
        float sample = 0.0f;
        // Group 0 holds this sample's four sub-steps and group 3 those from three samples ago, so
        // the filter weighs 16 values into one output.
        for (size_t g = 0; g < 4; ++g)
            for (size_t i = 0; i < 4; ++i)
                sample += down[g][i] * c.shaped[g][i];
        out[n] = sample * kMakoOutputLevel;
        // Any non-zero input or audible output sets the count back to 0. After kTailFrames quiet
        // frames in a row the channel returns to its resting state, which drops leftover filter
        // memory and restores the supply; the counter restarts as well.
        c.quietFrames = c.history[0] == 0.0f && std::fabs(out[n]) < kMakoQuietLevel ? c.quietFrames + 1 : 0;
        if (c.quietFrames >= kTailFrames) {
            c = Channel{};
            c.supply = restSupply;
        }
    }
}
