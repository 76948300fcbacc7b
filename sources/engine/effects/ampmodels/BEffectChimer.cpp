/*
 * Models a valve amplifier as a loop of sub-steps, four per input sample, in which Step carries
 * the signal through tone network, triodes and power pair, then updates the supply that scales
 * them. The knob methods write gains as ramp targets but filter corners straight into settings, so
 * gains reach Step through the lanes. ApplyRate has to come before rendering, because it sets the
 * coefficients and reruns the knob methods. ClearChannels seeds each channel with a matching set
 * of voltages, since Step works from what the previous sub-step left.
 */
#include "engine/effects/ampmodels/BEffectChimer.h"

#include "dsp/Exp2Table.h"

#include <algorithm>

using OV::DSP::ChimerCurve;
using OV::DSP::Pow2Lookup;

namespace {

constexpr float kChimerPlateSupply = 485.0f;
constexpr float kChimerPowerGain = 7050.8286f;
// About -406939. At the seeded screen node of 436.3 and supply of 438.8, Step's power position
// comes to 23753 / 438.8 + 63.2, about 117, so the pair rests near the middle of its curve.
constexpr float kChimerPowerBias = kChimerPowerGain * (kChimerPlateSupply * -0.099f - 9.7f);
constexpr float kChimerPowerOffset = 63.232f;
constexpr BEffectAmpModel<8>::Quad kChimerStageGain = {11443.2f, 14387.2f, 3297.92f, 3919.59f};
constexpr BEffectAmpModel<8>::Quad kChimerStageOffset = {194.048f, 214.528f, 136.704f, 111.104f};
constexpr BEffectAmpModel<8>::Quad kChimerCathodeRatio = {0.015f, 0.0164f, 0.0f, 0.0f};
constexpr BEffectAmpModel<8>::Quad kChimerNoise = {0.000009f, 0.000019f, 0.0f, 0.0f};

// Sixty units double Pow2Lookup's result, with 1200 giving 1, so five units per note make twelve
// notes an octave. Note 124 gives about 10.55 kHz.
float ChimerNote(float note)
{
    return Pow2Lookup(5.0f * note + 1381.8816f);
}

// The nodes never reach 0 in the circuit; the floor keeps a pathological
// state from dividing by it.
float ChimerReciprocal(float x)
{
    return 1.0f / std::max(x, 1.0f);
}

// Flat below the first entry, along the last entry's slope above the end.
float ChimerLookup(const ChimerCurve& curve, float x)
{
    // The clamp only picks the entry; the distance is measured from the unclamped x. An x of 300
    // reads entry 255 and goes 45 slopes past it. NaN fails the first comparison and picks entry
    // 0, which keeps the index in range.
    const float clamped = x > 0.0f ? (x < 255.0f ? x : 255.0f) : 0.0f;
    const auto j = static_cast<int32_t>(clamped);
    return curve[size_t(j)].value + curve[size_t(j)].slope * (x - static_cast<float>(j));
}

const ChimerCurve& ChimerCurveAt(int32_t index)
{
    return *OV::DSP::GetTransferCurve(index);
}

} // namespace

bool BEffectChimer::PrepareTables()
{
    return true;
}

void BEffectChimer::ApplyRate(float sampleRate)
{
    Settings& s = settings;
    ramp.setTiming(sampleRate, 4);
    // Radians per sub-step for 1 Hz, hence the four.
    s.omega = 6.283f / (4.0f * sampleRate);
    const float w = s.omega;
    const auto note = [w](float n) { return OnePole(w, ChimerNote(n)); };
    s.inputFilter = {note(-20.0f), note(14.0f), note(35.0f), note(37.0f)};
    s.plateFilter = {note(133.0f), note(136.0f), note(126.0f), note(128.0f)};
    // The inverter halves have a cathode ratio of 0, so with a coefficient of 1 their cathode
    // state goes straight to 0.
    s.cathodeFilter = {note(-9.0f), note(-9.0f), 1.0f, 1.0f};
    s.toneFilterB = {note(37.0f), note(14.0f), note(117.0f), note(91.0f)};
    // ApplyBass and ApplyVolume fill elements 1 and 3. Element 2 stays 0, so toneC[2] never moves
    // from its seed and acts as a fixed offset taken off the second plate.
    s.toneFilterC[0] = note(124.0f);
    s.driveFilter = {note(14.0f), note(14.0f), 0.0f, 0.0f};
    // The transformer's coefficient is the circuit's, whatever the rate.
    s.transformer = std::min(1.0f, ChimerNote(95.0f) * 0.00028494332f);
    // The 0 in element 1 holds supplyNodes[1] at its seeded 1.
    s.supplyFilter = {note(-1.0f), 0.0f, note(-2.0f), note(-29.0f)};
    // The phase runs from -1 to 1, a span of 2. At 48 kHz, 192000 sub-steps of 25 / 48000 advance
    // it by 100 a second, which is 50 wraps.
    s.phaseStep = 25.0f / sampleRate;
    // 9.9657843 units are one decibel, so this is -26 dB times 1000 a second, and 0.25 shares it
    // among the four sub-steps. The discharge rate is negative because the pair's current pulls
    // the reservoir down.
    s.chargeRate = Pow2Lookup(1200.0f - 26.0f * 9.9657843f) * 1000.0f * 0.25f / sampleRate;
    s.dischargeRate = Pow2Lookup(1200.0f - 41.0f * 9.9657843f) * -476.4f * 0.25f / sampleRate;
    // No knob moves the feedback, so its target is set only here.
    ramp.target[kFeedback] = -0.0098f;
    ramp.request();
    // Every knob again: the rate moved their corners, and a knob kept
    // across a rate change must still be heard.
    ApplyVolume();
    ApplyBass();
    ApplyMid();
    ApplyTreble();
}

void BEffectChimer::ApplyParameters(const Knobs& knobs, bool bright, bool monoMode)
{
    // The Apply methods read these stored values, so knobs and the bright switch must be in place
    // before ApplyVolume runs.
    Knobs& k = settings.knobs;
    k.volume = effect_transfer::Unit(knobs.volume);
    k.treble = effect_transfer::Unit(knobs.treble);
    k.mid = effect_transfer::Unit(knobs.mid);
    k.bass = effect_transfer::Unit(knobs.bass);
    settings.bright = bright;
    mono = monoMode;
    parametersChanged = 1;
    ApplyVolume();
    ApplyTreble();
    ApplyMid();
    ApplyBass();
}

void BEffectChimer::ApplyTransfer(const effect_transfer::PlainValues<BParFXChimer>& values)
{
    using P = BParFXChimer;
    const float* v = values.values;
    // Without a block, bright defaults to on and mono to off.
    const bool bright = values.block == nullptr || values.block->option577;
    ApplyParameters({v[P::Volume], v[P::Treble], v[P::Mid], v[P::Bass]}, bright,
        values.block != nullptr && values.block->option578);
}

void BEffectChimer::CopyState(const BSoundObj& other)
{
    // The cast is unchecked, so other must be a BEffectChimer. The copied coefficients belong to
    // the source's sample rate.
    const auto& source = static_cast<const BEffectChimer&>(other);
    CopyAmpModelState(source);
    settings = source.settings;
}

void BEffectChimer::ApplyVolume()
{
    const float v = settings.knobs.volume;
    // An audio taper over 20 dB, from 0.1 moved to 0.
    ramp.target[kVolume] = (Pow2Lookup(v * 199.31567f + 1000.6843f) - 0.1f) * 1.1111112f;
    // In Pow2Lookup units, not hertz. The corner dips in mid-travel: about 132 kHz at 0, 7.8 kHz
    // at 0.5 and 17 kHz at 1.
    const float corner = (((2489.5f * v - 4734.5f) * v + 3372.5f) * v - 1302.7001f) * v + 2220.3816f;
    settings.toneFilterC[3] = OnePole(settings.omega, Pow2Lookup(corner));
    // Falls from 17.67 at 0 through 4.96 at 0.5 to 0 at full volume, so the bright boost fades as
    // the volume rises. Step adds the boost ahead of the volume gain, so a volume of 0 still
    // silences it.
    settings.volumeTaper = (((106.84f * v - 280.18f) * v + 248.81f) * v - 93.14f) * v + 17.67f;
    ramp.target[kBright] = (settings.bright ? 0.5f : 0.0f) * settings.volumeTaper;
    ramp.request();
}

void BEffectChimer::ApplyBass()
{
    const float w = Pow2Lookup(settings.knobs.bass * 219.24725f + 980.75275f);
    const float a = (w - 0.0794f) * 1.0863f;
    ramp.target[kBass] = a * 0.5623f;
    ramp.request();
    // The corner moves against the gain: about 73 Hz at full bass, and so high at 0 that the
    // coefficient must be capped at 1. The 0.0001 keeps the divisor above 0 when a is almost
    // nothing.
    settings.toneFilterC[1] = std::min(1.0f, ChimerNote(38.0f) / (a + 0.0001f) * settings.omega);
}

void BEffectChimer::ApplyMid()
{
    const float d = Pow2Lookup(settings.knobs.mid * 348.80243f + 851.1975708f);
    // Subtracting the lookup at knob 0 makes the gain exactly 0 there; at full it is about 0.097.
    ramp.target[kMid] = (d - Pow2Lookup(851.1975708f)) * 0.0989f;
    ramp.request();
}

void BEffectChimer::ApplyTreble()
{
    // Unlike mid, treble doesn't close fully: the lane goes from about 0.013 at 0 to 0.54 at 1.
    const float g = Pow2Lookup(settings.knobs.treble * 119.58941f + 1080.4106f);
    ramp.target[kTreble] = (g - 0.233f) * 0.7009f;
    ramp.request();
}

void BEffectChimer::ClearChannels()
{
    // Every channel starts at the amplifier's operating point.
    const float a = kChimerPlateSupply;
    // b and c are close to where the supply chain settles: 0.97 of the screen node, then 0.916 of
    // that. Changing one seed alone would start the model with a transient.
    const float b = 0.87273717f * a;
    const float c = 0.79893476f * a;
    const float d = 0.90467536f * a;
    Channel seeded;
    seeded.toneA = {0.001275446f * a, 0.001275446f * a, 9.049828e-6f * a, 9.053673e-6f * a};
    seeded.gridFilter = {-1.1011436e-9f * a, 9.243287e-6f * a, 0.0012771884f * a, 0.0012771642f * a};
    seeded.stageSupply = {c, c, b, b};
    for (int k = 0; k < 4; ++k)
        seeded.stageSupplyInverse[k] = ChimerReciprocal(seeded.stageSupply[k]);
    seeded.powerSupply = d;
    seeded.powerSupplyInverse = ChimerReciprocal(d);
    seeded.plate = {0.5434128f * a, 0.5435835f * a, 0.48778054f * a, 0.46322116f * a};
    seeded.cathode = {0.003832137f * a, 0.004188197f * a, 0.0f, 0.0f};
    seeded.toneB = {8.05594e-6f * a, 0.54336536f * a, 9.155208e-6f * a, 0.54341257f * a};
    seeded.toneC = {-7.379564e-5f * a, 4.726751e-5f * a, 0.5423f * a, 9.128859e-6f * a};
    seeded.driveCoupling = {0.48776758f * a, 0.4632614f * a, 0.0f, 0.0f};
    seeded.feedback = 3.048238e-5f * a;
    seeded.supplyNodes = {0.00040246372f * a, 1.0f, b, c};
    seeded.screenNode = 0.8996143f * a;
    seeded.mainsPhase = 0.52326846f;
    seeded.reservoir = d;
    // Must not be 0, since NextNoise maps 0 to 0 and the sign would then never change.
    seeded.noise = 1;
    std::fill(std::begin(channels), std::end(channels), seeded);
}

void BEffectChimer::FlushChannels()
{
    // Only the signal's history decays to nothing; the circuit rests on its
    // supply and the noise keeps it moving.
    for (Channel& c : channels)
        for (Quad* state : {&c.history, &c.groups[0], &c.groups[1], &c.groups[2], &c.groups[3]})
            FlushTiny(*state);
}

// Computes one of the four sub-samples; v selects the row of interpolation weights applied to the
// history. Values read before they are written below come from the previous sub-step, and that
// delay closes the feedback and supply loops.
float BEffectChimer::Step(Channel& c, int32_t v, const LaneValues& p) const
{
    const Settings& s = settings;
    const float sign = (c.noise & 1u) != 0 ? 1.0f : -1.0f;
    c.noise = NextNoise(c.noise);
    float u = 0.0f;
    for (int i = 0; i < 4; ++i)
        u += c.history[i] * oversampling.up[v][i];

    // The tone network around the first triode's plate.
    const Quad toneIn = {c.feedback, c.plate[0], c.toneA[2], c.plate[0]};
    Quad high;
    Quad weighted;
    for (int k = 0; k < 4; ++k) {
        // Each high-pass is the input minus a low-pass state, taken before that state moves.
        high[k] = toneIn[k] - c.toneB[k];
        c.toneB[k] += high[k] * s.toneFilterB[k];
        weighted[k] = high[k] * p[size_t(k)];
    }
    const Quad secondIn = {high[0], high[1], c.plate[1], c.toneA[3]};
    Quad second;
    Quad scaled;
    for (int k = 0; k < 4; ++k) {
        second[k] = secondIn[k] - c.toneC[k];
        c.toneC[k] += second[k] * s.toneFilterC[k];
        scaled[k] = p[size_t(4 + k)] * c.toneC[k];
    }
    // The right side still sees the old toneA[2], the same value the bright high-pass was fed, so
    // the dry and bright parts line up.
    c.toneA = {second[2], second[2], weighted[1] + weighted[3] + scaled[1], c.toneA[2] + weighted[2]};

    // The four small triodes: first, second and the inverter's two halves.
    const float inverter = c.toneA[0] - scaled[0];
    // Both inverter halves get the same grid value; they differ in their gain, offset and curve, 9
    // or 10.
    const Quad grid = {u + sign * kChimerNoise[0], scaled[3] + sign * kChimerNoise[1], inverter, inverter};
    for (int k = 0; k < 4; ++k) {
        const float drive = grid[k] - c.gridFilter[k];
        c.gridFilter[k] += drive * s.inputFilter[k];
        const float position =
            (drive - c.cathode[k]) * c.stageSupplyInverse[k] * kChimerStageGain[k] + kChimerStageOffset[k];
        static constexpr int32_t curves[4] = {8, 8, 9, 10};
        // The position is divided by the supply and the curve's result multiplied by it, so a
        // sagging supply shrinks the stage's swing.
        const float plate = ChimerLookup(ChimerCurveAt(curves[k]), position) * c.stageSupply[k];
        c.plate[k] += (plate - c.plate[k]) * s.plateFilter[k];
        // The drop across the stage sets the cathode voltage, which is taken off the drive. At the
        // seed, (387.5 - 263.6) * 0.015 gives about 1.86, the seeded cathode.
        c.cathode[k] += ((c.stageSupply[k] - plate) * kChimerCathodeRatio[k] - c.cathode[k]) * s.cathodeFilter[k];
    }
    float couplings[2];
    for (int k = 0; k < 2; ++k) {
        couplings[k] = c.plate[2 + k] - c.driveCoupling[k];
        c.driveCoupling[k] += couplings[k] * s.driveFilter[k];
    }

    // The push-pull pair: its difference is heard, its sum loads the supply.
    const ChimerCurve& power = ChimerCurveAt(7);
    float currents[2];
    for (int k = 0; k < 2; ++k) {
        const float position =
            ((0.14f * c.screenNode + 0.0794f * couplings[k]) * kChimerPowerGain + kChimerPowerBias) *
                c.powerSupplyInverse +
            kChimerPowerOffset;
        currents[k] = ChimerLookup(power, position) * c.powerSupply;
    }
    const float difference = currents[0] - currents[1];
    const float sum = currents[0] + currents[1];
    // Toned down by the transformer filter, this returns to the tone network in the next sub-step;
    // the output below uses the unfiltered difference.
    c.feedback += (difference - c.feedback) * s.transformer;

    c.mainsPhase += s.phaseStep;
    // Subtracting 2 rather than resetting to -1 keeps the overshoot, so the ripple's pitch doesn't
    // drift.
    if (!(c.mainsPhase < 1.0f))
        c.mainsPhase -= 2.0f;
    c.reservoir = c.reservoir + sum * s.dischargeRate +
                  s.chargeRate * std::max(0.0f, kChimerPlateSupply * (1.0f - c.mainsPhase * c.mainsPhase) - c.reservoir);
    Quad& n = c.supplyNodes;
    // The inputs are all taken before a node moves, so the loop's order doesn't matter.
    const Quad in = {c.reservoir - 0.84f * n[0] - c.screenNode, 1.0f - n[1], 0.97f * c.screenNode - n[2],
        0.916f * n[2] - n[3]};
    for (int k = 0; k < 4; ++k)
        n[k] += in[k] * s.supplyFilter[k];
    // n[0] grows with the gap between reservoir and screen node and is integrated here, so the
    // screen node follows the reservoir with inertia.
    c.screenNode += n[0] * s.supplyFilter[0];

    // Supplies change last, so a whole sub-step sees one set, and each inverse must be renewed
    // with its supply.
    c.stageSupply = {n[3], n[3], n[2], n[2]};
    for (int k = 0; k < 4; ++k)
        c.stageSupplyInverse[k] = ChimerReciprocal(c.stageSupply[k]);
    c.powerSupply = c.reservoir;
    c.powerSupplyInverse = ChimerReciprocal(c.reservoir);
    return difference * 0.001f;
}

void BEffectChimer::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    // Capturing lanes by reference lets Step read the values they hold at each call.
    RenderFourTimes(in, out, count, lanes, c.history, c.groups, [&](int32_t v) { return Step(c, v, lanes); });
}
