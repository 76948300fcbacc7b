/*
 * Simulates a valve combo amplifier in sub-steps, four per input sample, where SubStep shapes the
 * signal through four tabulated stages and a power pair while it moves tremolo and supply. The
 * stages run side by side on inputs stored in feeds, so the signal advances one stage per
 * sub-step. PrepareTables fills the shaping tables and ApplyRate the coefficients, both of which
 * SubStep needs. The knob methods set ramp targets for gains, but put corners and the tremolo step
 * directly into settings. Supply voltages computed at the end of one sub-step scale the stages of
 * the next.
 */
#include "engine/effects/ampmodels/BEffectCrateon.h"

#include "dsp/Exp2Table.h"

#include <algorithm>

using OV::DSP::Pow2Lookup;

namespace {

constexpr float kCrateonMainsPeak = 1050.0f;
// The supply's sag and trim settings are fixed by the circuit.
constexpr float kCrateonSag = -8.64f;
constexpr float kCrateonTrim = 0.0f;
constexpr float kCrateonCathodeFeedback = 0.1056f;
constexpr float kCrateonGridBias = -7.3f;
constexpr float kCrateonOutputScale = 0.00042556904f;

// Twelve notes double the frequency; note 73 gives about 554 Hz.
float CrateonNote(float note)
{
    return Pow2Lookup(1381.8816f + 5.0f * note);
}

// The supply nodes never reach 0 in the circuit; the floor keeps a
// pathological state from dividing by it.
float CrateonReciprocal(float x)
{
    return 1.0f / std::max(x, 1.0f);
}

float CrateonVolumeTaper(float v)
{
    // Spans 30 dB and is shifted so that 0 is silent: the lookup runs from 0.0316 to 1, the result
    // from 0 to 0.968. The normal channel's factor of 1.0326555 brings that back to 1.
    return Pow2Lookup(298.9735f * v + 901.0265f) - 0.031622775f;
}

} // namespace

BEffectCrateon::BEffectCrateon()
{
    BindShapers();
}

void BEffectCrateon::BindShapers()
{
    // The order must match SubStep, which pairs each shaper with its table by hand: index 2 is
    // splitterB and index 3 is splitterA.
    stageShapers[0].bind(firstTriode);
    stageShapers[1].bind(secondTriode);
    stageShapers[2].bind(splitterB);
    stageShapers[3].bind(splitterA);
    // The pair's currents are absolute: they load the supply and bias the cathode.
    powerShaper.bindAbsolute(powerTube);
}

bool BEffectCrateon::PrepareTables()
{
    // The chain stops at the first table that fails, leaving the later ones unprepared, and the
    // result reports it. The shapers are bound again either way.
    const bool ready = firstTriode.prepare(true, 0.81f, 64.6f, 0.011272728f, true) &&
                       secondTriode.prepare(true, 0.54f, 34.28f, 0.0092f, true) &&
                       splitterB.prepare(true, 0.49f, 54.3f, 0.0f, true) &&
                       splitterA.prepare(true, 0.5f, 53.1f, 0.0f, true) &&
                       powerTube.prepare(false, 0.461f, 26.6f, 0.0f, true);
    BindShapers();
    return ready;
}

void BEffectCrateon::ApplyRate(float sampleRate)
{
    Settings& s = settings;
    s.processingRate = 4.0f * sampleRate;
    s.omega = 6.283f / s.processingRate;
    ramp.setTiming(sampleRate, 4);
    const float w = s.omega;
    const auto note = [w](float n) { return OnePole(w, CrateonNote(n)); };
    s.coupling = {note(-20.0f), note(-20.0f), note(-15.0f), note(-15.0f)};
    s.stageLowpass = {note(115.0f), note(130.0f), note(131.0f), note(130.0f)};
    s.feedbackLowpass = {note(-19.0f), note(-9.0f), note(74.0f), note(74.0f)};
    // The gaps are filled by the knob methods: ApplyBass sets toneA[1] and toneB[2], ApplyTreble
    // sets toneB[1].
    s.toneA[0] = note(72.0f);
    s.toneA[2] = note(0.0f);
    s.toneB[0] = note(122.0f);
    s.toneB[3] = 1.0f;
    s.cathode = note(8.0f);
    s.transformer = note(124.0f);
    s.powerCoupling = note(27.0f);
    // Element 1 is the output high-pass, not a supply node, so the sag setting leaves it out.
    s.supply = {note(kCrateonSag + 2.0f), note(-40.0f), note(kCrateonSag - 42.0f), note(kCrateonSag - 56.0f)};
    // The phase spans 2 units, so 100 units a second make 50 charging peaks.
    s.mainsStep = 100.0f / s.processingRate;
    // 4.982892 units are half a decibel, so a sag of -8.64 lowers both reservoir rates by 4.32 dB.
    const float sag = 4.982892f * kCrateonSag;
    s.reservoirLoad = Pow2Lookup(sag + 861.1633f) * -414.9f / s.processingRate;
    // With a trim of 0 the charge and load rates share one lookup value and differ only in their
    // factors, 1000 and -414.9. A trim of 1 would raise the charge alone by 1 dB.
    s.reservoirCharge = Pow2Lookup(9.965784f * kCrateonTrim + sag + 861.1633f) * 1000.0f / s.processingRate;
    // Every knob again: the rate moved their corners, and a knob kept
    // across a rate change must still be heard.
    ApplyNormalVolume();
    ApplyBrilliantVolume();
    ApplyTreble();
    ApplyBass();
    ApplyToneCut();
    ApplyTremolo();
}

void BEffectCrateon::SetParameters(const Knobs& knobs, bool monoMode)
{
    // Store all the knobs before applying them: ApplyTreble also reads the bass knob, and
    // ApplyBass reads the mid target that ApplyTreble sets.
    Knobs& k = settings.knobs;
    k.normalVolume = effect_transfer::Unit(knobs.normalVolume);
    k.brilliantVolume = effect_transfer::Unit(knobs.brilliantVolume);
    k.bass = effect_transfer::Unit(knobs.bass);
    k.treble = effect_transfer::Unit(knobs.treble);
    k.toneCut = effect_transfer::Unit(knobs.toneCut);
    k.tremoloSpeed = effect_transfer::Unit(knobs.tremoloSpeed);
    k.tremoloDepth = effect_transfer::Unit(knobs.tremoloDepth);
    mono = monoMode;
    parametersChanged = 1;
    ApplyNormalVolume();
    ApplyBrilliantVolume();
    ApplyTreble();
    ApplyBass();
    ApplyToneCut();
    ApplyTremolo();
}

void BEffectCrateon::ApplyTransfer(const effect_transfer::PlainValues<BParFXCrateon>& values)
{
    using P = BParFXCrateon;
    const float* v = values.values;
    // Filled by position, so the order has to follow the Knobs declaration.
    SetParameters({v[P::NormVol], v[P::BrillVol], v[P::Bass], v[P::Treble], v[P::ToneCut], v[P::TremSpeed],
                      v[P::TremDepth]},
        values.block != nullptr && values.block->option587);
}

void BEffectCrateon::CopyState(const BSoundObj& other)
{
    // The cast is unchecked, so other must be a BEffectCrateon. Tables and shapers are not
    // assigned here, while the copied coefficients carry the source's sample rate.
    const auto& source = static_cast<const BEffectCrateon&>(other);
    CopyAmpModelState(source);
    settings = source.settings;
}

void BEffectCrateon::ApplyNormalVolume()
{
    ramp.target[kNormal] = CrateonVolumeTaper(settings.knobs.normalVolume) * 1.0326555f;
    ramp.request();
}

void BEffectCrateon::ApplyBrilliantVolume()
{
    const float v = settings.knobs.brilliantVolume;
    ramp.target[kBrilliant] = CrateonVolumeTaper(v) * 1.8360614f;
    // The bright path is strongest at mid-travel and gone at both ends.
    ramp.target[kBright] = 0.53095526f - 2.123821f * (v - 0.5f) * (v - 0.5f);
    ramp.request();
}

void BEffectCrateon::ApplyBass()
{
    const float v = settings.knobs.bass;
    // The bass gain hangs on the mid target, which depends on treble. ApplyTreble therefore
    // repeats this product, and a change to the formula must be made in both.
    ramp.target[kBass] = v * ramp.target[kMid] * 4.4884f;
    ramp.request();
    // More bass lowers both corners: the high-pass goes from about 35 to 13 Hz, the low-pass from
    // about 554 to 139 Hz.
    settings.toneA[1] = OnePole(settings.omega, CrateonNote(25.0f - 17.0f * v));
    settings.toneB[2] = OnePole(settings.omega, CrateonNote(73.0f - 24.0f * v));
}

void BEffectCrateon::ApplyTreble()
{
    const float v = settings.knobs.treble;
    // The cube holds the treble back until late in the travel: at 0.5 it is 0.125, an eighth of
    // the full gain. The same curve moves the corner from about 1.2 to 5.9 kHz.
    const float cube = v * v * v;
    // Turning treble up lowers the mid, from 0.0164 to 0.0052, and the bass gain with it.
    ramp.target[kMid] = 0.0164104f - 0.011239999f * v;
    ramp.target[kBass] = ramp.target[kMid] * settings.knobs.bass * 4.4884f;
    ramp.target[kTreble] = 0.08390659f * cube;
    ramp.request();
    settings.toneB[1] = OnePole(settings.omega, Pow2Lookup(1813.3816f + 138.5f * cube));
}

void BEffectCrateon::ApplyToneCut()
{
    const float c = settings.knobs.toneCut;
    // A crossfade between each splitter output and its low-passed copy. The two gains add up to
    // 0.631 at each setting; a cut of 0.25 gives 0.473 and 0.158.
    ramp.target[kDirectA] = ramp.target[kDirectB] = 0.631f * (1.0f - c);
    ramp.target[kFilteredA] = ramp.target[kFilteredB] = 0.631f * c;
    ramp.request();
}

void BEffectCrateon::ApplyTremolo()
{
    settings.tremoloHertz = 5.0f * settings.knobs.tremoloSpeed + 2.0f;
    // A full cycle takes two spans of 2 units, one per sign, hence the 4. At 4.5 Hz the phase
    // moves 18 units a second, which is 9 sign flips or 4.5 cycles. processingRate is 0 until
    // ApplyRate sets it, and ApplyRate then calls this again.
    settings.tremoloStep = 4.0f * settings.tremoloHertz / settings.processingRate;
    ramp.target[kTremoloDepth] = 50.0f * settings.knobs.tremoloDepth;
    ramp.request();
}

void BEffectCrateon::ClearChannels()
{
    // Each channel starts on a running supply.
    Channel seeded;
    seeded.reservoir = 0.6461f * kCrateonMainsPeak;
    seeded.node1 = 0.6319f * kCrateonMainsPeak;
    seeded.node2 = 0.6052f * kCrateonMainsPeak;
    seeded.node3 = 0.5457f * kCrateonMainsPeak;
    // Same order as at the end of SubStep: the first triode runs from node2, the second from node3
    // and the splitter from node1.
    seeded.supplyNode = {seeded.node2, seeded.node3, seeded.node1, seeded.node1};
    for (int k = 0; k < 4; ++k)
        seeded.supplyInverse[k] = CrateonReciprocal(seeded.supplyNode[k]);
    seeded.powerSupply = seeded.reservoir;
    seeded.powerSupplyInverse = CrateonReciprocal(seeded.reservoir);
    // The cathode state follows the sum of the pair's currents, so it is seeded with a resting
    // sum, about 373, to give the tubes their bias from the start.
    seeded.cathode = 0.3554f * kCrateonMainsPeak;
    seeded.choke = 1.0f;
    std::fill(std::begin(channels), std::end(channels), seeded);
}

void BEffectCrateon::FlushChannels()
{
    // Cathode, supply nodes and phases are left out, because the running supply and oscillators
    // keep them moving.
    for (Channel& c : channels) {
        for (Quad* state : {&c.history, &c.groups[0], &c.groups[1], &c.groups[2], &c.groups[3], &c.feeds,
                            &c.coupling, &c.stage, &c.feedback, &c.toneB, &c.toneC})
            FlushTiny(*state);
        // FlushTiny works on a Quad, so the four loose floats are packed, flushed and written
        // back.
        Quad signal{c.powerCoupling[0], c.powerCoupling[1], c.transformer, c.outputHighPass};
        FlushTiny(signal);
        c.powerCoupling[0] = signal[0];
        c.powerCoupling[1] = signal[1];
        c.transformer = signal[2];
        c.outputHighPass = signal[3];
    }
}

// Produces one of the four sub-samples, with v choosing the interpolation weights. Statement order
// matters throughout, since many states are read first as last sub-step's value and then
// overwritten.
float BEffectCrateon::SubStep(Channel& c, int32_t v, const LaneValues& p) const
{
    const Settings& s = settings;
    float x = 0.0f;
    for (int i = 0; i < 4; ++i)
        x += oversampling.up[v][i] * c.history[i];
    // Only the first stage gets a fresh input; feeds 1 to 3 were written by the previous sub-step.
    c.feeds[0] = x;

    // The four stages, each reading what the one before gave a sub-step ago.
    Quad u;
    for (int k = 0; k < 4; ++k) {
        const float e = c.feeds[k] - c.coupling[k];
        c.coupling[k] += s.coupling[k] * e;
        // Dividing by the supply here and multiplying the shaped result by it below makes a
        // stage's headroom follow its supply.
        u[k] = c.supplyInverse[k] * e;
    }
    const Quad y = {
        stageShapers[0].shape(firstTriode,
            u[0] * firstTriode.inputScale + stageShapers[0].bias + firstTriode.feedbackScale * c.feedback[0]),
        stageShapers[1].shape(secondTriode,
            u[1] * secondTriode.inputScale + stageShapers[1].bias + secondTriode.feedbackScale * c.feedback[1]),
        stageShapers[2].shape(splitterB, u[2] * splitterB.inputScale + stageShapers[2].bias),
        stageShapers[3].shape(splitterA, u[3] * splitterA.inputScale + stageShapers[3].bias),
    };
    for (int k = 0; k < 4; ++k)
        c.stage[k] += s.stageLowpass[k] * (y[k] * c.supplyNode[k] - c.stage[k]);
    // The triodes feed back the shaped value before it is scaled by the supply, and it enters
    // their tables in the next sub-step.
    for (int k = 0; k < 2; ++k)
        c.feedback[k] += s.feedbackLowpass[k] * (y[k] - c.feedback[k]);
    // For the splitter this isn't fed back: it is the dull copy that the cut control blends in. It
    // reads c.stage, so it has to follow the loop that updates it.
    for (int k = 2; k < 4; ++k)
        c.feedback[k] += s.feedbackLowpass[k] * (c.stage[k] - c.feedback[k]);

    // The tone network: the bright tap, bass and treble around the second
    // stage, and the normal channel's coupling of the first stage's output.
    Quad& b = c.toneB;
    Quad& t = c.toneC;
    const float bright = c.stage[0] - b[0];
    b[0] += s.toneA[0] * bright;
    const float second = c.stage[1] - b[1];
    b[1] += s.toneA[1] * second;
    // t[3] still holds the first stage's output from the sub-step before; it is renewed only
    // further down, after this read.
    const float normal = t[3] - b[2];
    b[2] += s.toneA[2] * normal;
    const float brighter = bright - t[0];
    t[0] += s.toneB[0] * brighter;
    const float treble = second - t[1];
    t[1] += s.toneB[1] * treble;
    t[2] += s.toneB[2] * (second - t[2]);
    t[3] = c.stage[0];
    c.feeds[1] = p[kBright] * brighter + p[kBrilliant] * bright;
    // The normal channel joins here and so skips the second triode, which carries only the
    // brilliant channel. Both splitter halves get the same input.
    c.feeds[2] = c.feeds[3] = p[kBass] * t[2] + p[kNormal] * normal + p[kTreble] * treble + p[kMid] * second;

    // Cut, and the couplings to the power grids.
    const float w0 = p[kDirectA] * c.stage[2] + p[kFilteredA] * c.feedback[2];
    const float w1 = p[kDirectB] * c.stage[3] + p[kFilteredB] * c.feedback[3];
    const float d0 = w0 - c.powerCoupling[0];
    c.powerCoupling[0] += s.powerCoupling * d0;
    const float d1 = w1 - c.powerCoupling[1];
    c.powerCoupling[1] += s.powerCoupling * d1;

    // The tremolo moves both grids alike, so silence stays silent in the
    // pair's difference.
    c.tremoloPhase += s.tremoloStep;
    if (c.tremoloPhase > 1.0f) {
        c.tremoloPhase -= 2.0f;
        // The parabola below is 0 at either end of the span, so flipping the sign at the wrap
        // joins the arches without a jump.
        c.tremoloSign = -c.tremoloSign;
    }
    const float tremolo = (1.0f - c.tremoloPhase * c.tremoloPhase) * c.tremoloSign * p[kTremoloDepth];
    // A rising pair current lowers both grids and so limits itself. At the seeds, -0.1056 * 373.2
    // + 0.056 * 663.5 is about -2.25, and with the bias of -7.3 the grids rest near -9.55.
    const float common = tremolo - kCrateonCathodeFeedback * c.cathode + 0.056f * c.node1;
    const float scale = powerTube.inputScale;
    const float grid0 = ((common + d0) * scale + kCrateonGridBias * scale) * c.powerSupplyInverse + powerShaper.bias;
    const float grid1 = ((common + d1) * scale + kCrateonGridBias * scale) * c.powerSupplyInverse + powerShaper.bias;
    const float p0 = powerShaper.shape(powerTube, grid0) * c.powerSupply;
    const float p1 = powerShaper.shape(powerTube, grid1) * c.powerSupply;
    const float sum = p0 + p1;
    c.cathode += s.cathode * (sum - c.cathode);
    c.transformer += s.transformer * ((p0 - p1) - c.transformer);

    // The reservoir charges on the mains peaks and the pair drains it; the
    // choke and node chain behind it carry the sag to every stage.
    c.mainsPhase += s.mainsStep;
    if (c.mainsPhase >= 1.0f)
        c.mainsPhase -= 2.0f;
    // The parabola stands in for a mains peak, and charge flows only while it is above the
    // reservoir.
    const float charge =
        std::max(0.0f, kCrateonMainsPeak - (kCrateonMainsPeak * c.mainsPhase * c.mainsPhase + c.reservoir));
    c.reservoir += charge * s.reservoirCharge + sum * s.reservoirLoad;
    const float node1 = c.node1;
    // node2 is overwritten before node3 is computed, so the old value is kept to give node3 a full
    // sub-step of delay.
    const float node2 = c.node2;
    c.choke += s.supply[0] * (c.reservoir - 0.84f * c.choke - node1);
    c.node2 += s.supply[2] * (0.96f * node1 - c.node2);
    c.node3 += s.supply[3] * (0.91f * node2 - c.node3);
    // Uses the choke value just updated, while the choke itself was driven by the old node1.
    c.node1 = node1 + s.supply[0] * c.choke;

    // A high-pass with its corner below 1 Hz takes out the offset that an uneven pair would leave.
    const float out = c.transformer - c.outputHighPass;
    c.outputHighPass += s.supply[1] * out;

    // Renewed last, so one sub-step works with one set of supplies; the inverses must change along
    // with them.
    c.supplyNode = {c.node2, c.node3, c.node1, c.node1};
    for (int k = 0; k < 4; ++k)
        c.supplyInverse[k] = CrateonReciprocal(c.supplyNode[k]);
    c.powerSupply = c.reservoir;
    c.powerSupplyInverse = CrateonReciprocal(c.reservoir);
    return out * kCrateonOutputScale;
}

void BEffectCrateon::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    RenderFourTimes(in, out, count, lanes, c.history, c.groups, [&](int32_t v) { return SubStep(c, v, lanes); });
    // Runs after the block, so the other channels pick up the phase and sign where channel 0
    // stopped.
    if (mono && channel == 0)
        // A later switch to separate channels keeps the tremolo in step.
        for (Channel& other : channels) {
            other.tremoloPhase = c.tremoloPhase;
            other.tremoloSign = c.tremoloSign;
        }
}
