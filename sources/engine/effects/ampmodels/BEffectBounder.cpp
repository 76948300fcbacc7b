/*
 * Turns knob values and the sample rate into ramp targets and filter designs, then runs the
 * amplifier on them one sub-step at a time. ApplyRate and SetParameters write into the settings
 * and the ramp's targets; the render reads fixed corners from the settings and everything that
 * glides from the lanes. RenderChannel interpolates each input sample to four, passes them through
 * SubStep and decimates the results. SubStep holds the whole circuit, and its state lives in the
 * Channel it is given. The running section is the exception: all channels share it, and SubStep
 * rebuilds its pot lane whenever the taper differs.
 */
#include "engine/effects/ampmodels/BEffectBounder.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

using OV::DSP::Pow2Lookup;

namespace {

using BounderPolynomial = OV::DSP::BOUNDER::TubeSection::Polynomial;

// The starting voltages in Channel belong to this peak, so a new value needs new seeds there. It
// also enters the fixed bias of the power tubes.
constexpr float kBounderMainsPeak = 413.0f;
// The supply setting in operation and its extra offset (dB).
constexpr float kBounderSupplySetting = -24.0f;
constexpr float kBounderSupplyOffset = -0.0f;
constexpr float kBounderInputLevel = 1.0f;
constexpr float kBounderLevelConstant = 0.03162278f;
// Volts of the power stage per unit of its table input, and of its current per table unit.
constexpr float kBounderPowerInputScale = 0.0020661156f;
// The reciprocal of the input scale: 484 * 0.0020661156 is 1.
constexpr float kBounderPowerOutputScale = 484.0f;
// Comes to about -76.18. SubStep adds the choke's share, 0.11123596 * 395.695 = 44.02 at the
// seeded voltage, so the grids idle near -32.16. When the supply sags the share shrinks and the
// bias moves further negative.
constexpr float kBounderPowerFixedBias = -0.08161711f * kBounderMainsPeak - 42.47191f;
constexpr float kBounderPowerChokeShare = 0.11123596f;
// -2 dB on the power grids' coupling.
constexpr float kBounderPowerCoupling = 0.7943282f;

// The argument grows by 5 per unit of pitch, so 12 units move it by 60.
float BounderPitchHz(float pitch)
{
    return Pow2Lookup(5.0f * pitch + 1381.8816f);
}

// The PreAmp pot's terms as polynomials in s: D0, D1, N1, M1, D2, N2, M2.
constexpr BounderPolynomial kBounderPreAmpTerms[7] = {
    {1470000.0, 690.9, 0.0},
    {0.0, 530.0, 0.2209},
    {1000000.0, 1220.9, 0.2209},
    {-1.47e12, -6.909e8, 0.0},
    {0.0, -1000.0, -0.2209},
    {0.0, -1000.0, -0.2209},
    {1e12, 6.909e8, 0.0},
};
constexpr double kBounderPreAmpConductance = 39810.7;
constexpr double kBounderPreAmpBreakpoint = 17.4;

} // namespace

BEffectBounder::BEffectBounder()
{
    // Must equal the number of AdvanceLanes calls RenderChannel makes per input sample. The base
    // class uses it to move the ramp when nothing is rendered: 32 samples are 128 advances either
    // way.
    laneStepsPerSample = 4;
    mono = true;
    // Binds the shapes and fills the scales from construction on. The result is not kept here:
    // tablesReady stays false until SetValue prepares the tables again, and until then the base
    // class renders silence.
    PrepareTables();
}

bool BEffectBounder::PrepareTables()
{
    bool ready = boostTable.prepare(true, 0.649f, 48.9778824f, 0.027f, false);
    // The call stands before "&& ready" so that a table is still prepared after an earlier one has
    // failed. With the operands swapped, the first failure would skip all the later tables.
    ready = stage1Table.prepare(true, 0.277f, 11.0917482f, 0.0f, true) && ready;
    ready = stage2Table.prepare(true, 0.864f, 63.0957336f, 0.0f, true) && ready;
    ready = splitterPTable.prepare(true, 0.655f, 32.3593674f, 0.0f, true) && ready;
    ready = splitterNTable.prepare(true, 0.423f, 26.6072502f, 0.0f, true) && ready;
    ready = powerTable.prepare(false, 1.003f, 10.3514214f, 0.0f, true) && ready;
    boostShape.bind(boostTable);
    stage1Shape.bind(stage1Table);
    stage2Shape.bind(stage2Table);
    splitterPShape.bind(splitterPTable);
    splitterNShape.bind(splitterNTable);
    powerShape.bind(powerTable);
    // +2 dB into the boost, +4 dB into stage 2, -1 dB into the power tubes.
    boostScale = boostTable.inputScale * 1.2589254f;
    stage1Scale = stage1Table.inputScale;
    stage2Scale = stage2Table.inputScale * 1.584894f;
    splitterPScale = splitterPTable.inputScale;
    splitterNScale = splitterNTable.inputScale;
    powerScale = powerTable.inputScale * 0.89f * kBounderPowerInputScale;
    cathodeFactor = boostTable.feedbackScale;
    return ready;
}

// The order matters. The rates come first because the corners and OnePole read omega; the pot's
// terms and the knob targets come before DesignSections, which builds the pot's lane from both;
// the running copy is taken last.
void BEffectBounder::ApplyRate(float sampleRate)
{
    Settings& s = settings;
    s.oversampledRate = 4.0f * sampleRate;
    // Turns hertz into a one-pole coefficient. At 44.1 kHz the inner rate is 176400, omega is
    // about 3.56e-5, and a 1000 Hz corner becomes 0.0356.
    s.omega = 6.283f / s.oversampledRate;
    s.bilinear = 2.0f * s.oversampledRate;
    ramp.setTiming(sampleRate, laneStepsPerSample);
    const auto corner = [&](float pitch) { return OnePole(s.omega, BounderPitchHz(pitch)); };
    Corners& c = s.corners;
    c.boostBias = corner(41.0f);
    c.boostOut = corner(145.0f);
    c.stage1 = corner(123.0f);
    c.stage2 = corner(130.0f);
    c.presenceSplit = corner(73.0f);
    c.bright = corner(110.0f);
    c.stage2Mix = corner(40.8f);
    c.power = corner(128.0f);
    c.splitter = corner(129.0f);
    c.supplyTracking = corner(kBounderSupplySetting);
    c.supplySmoothing = corner(kBounderSupplySetting - 56.0f);
    // The mains phase spans 2 units, from -1 to 1, so 100 units a second make 50 arches a second.
    // At an inner rate of 176400 one arch takes 3528 sub-steps.
    s.rippleStep = 100.0f / s.oversampledRate;
    UpdateSupplyRates();

    const double k = s.bilinear;
    // Transformed once per rate, so that a new taper on the audio thread costs only the weighted
    // sums in BuildPreAmpLane.
    for (int term = 0; term < 7; ++term)
        s.preAmpTerms[term] = TubeSection::Bilinear(kBounderPreAmpTerms[term], k, true);
    // The knobs have not changed, but the targets that pass through OnePole depend on omega.
    ApplyKnobs();
    // No glide of the pot after a rate change: its lane is built for the target.
    ramp.current[kPreAmpTaper] = ramp.target[kPreAmpTaper];
    DesignSections();
    RefreshRunningSection();
}

// The lane numbers given here are those SubStep passes to Run, so the two have to change together.
// In the first section lane 2 is the pot, the only one rebuilt while rendering.
void BEffectBounder::DesignSections()
{
    Settings& s = settings;
    const double k = s.bilinear;
    const TubeSection::Prototype boost{{1.0, 6.82176e-06, 0.0}, {kBounderInputLevel, 0.0, 0.0}, {-68000.0, 0.0, 0.0},
        2818.38, 2.5, false};
    const TubeSection::Prototype stage2{{1.0, 0.0209009, 2.2841059e-06}, {0.0, 0.01034, 2.2841059e-06},
        {-470000.0, -4963.623, 0.0}, 1584.89, 1.0, true};
    s.first.Design(0, boost, k);
    s.first.Design(1, boost, k);
    BuildPreAmpLane(s.first, ramp.target[kPreAmpTaper]);
    s.first.Design(3, stage2, k);

    const TubeSection::Prototype power{{1.0, 0.022, 0.0}, {0.0, kBounderPowerCoupling * 0.022, 0.0},
        {-2000000.0, -22000.0, 0.0}, 37583.7, 24.0, false};
    const TubeSection::Prototype splitter{{1.0, 0.022, 0.0}, {0.0, 0.022, 0.0}, {-500000.0, 0.0, 0.0}, 112202.0,
        0.0, false};
    // The input polynomial is zero: this lane's signal is the state SubStep writes before Run, not
    // the tone signal passed along with it. Equal low and high slopes, set below, make it linear.
    const TubeSection::Prototype feedback{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 0.0, false};
    s.second.Design(0, power, k);
    s.second.Design(1, power, k);
    s.second.Design(2, splitter, k);
    s.second.Design(3, feedback, k);
    for (int lane = 0; lane < 2; ++lane) {
        s.second.inputGain[lane] *= kBounderPowerCoupling;
        s.second.forward1[lane] *= kBounderPowerCoupling;
    }
    // The feedback lane carries the previous output sample in its state.
    s.second.lowSlope[3] = s.second.highSlope[3] = -0.024208618f / kBounderLevelConstant;
}

// Evaluates D = D0 + u D1 + u² D2, and N and M likewise but without a constant term, so a taper of
// 0 passes nothing. Before the transform, N/D at zero frequency is 1000000 u / 1470000: 0.34 at u
// = 0.5 and 0.68 at u = 1. The work is in double because M1 and M2 are near 1e12 and partly
// cancel.
void BEffectBounder::BuildPreAmpLane(TubeSection& section, float taper) const
{
    const double u = taper;
    const double u2 = u * u;
    const auto* t = settings.preAmpTerms;
    BounderPolynomial d{}, n{}, m{};
    for (int i = 0; i < 3; ++i) {
        d[size_t(i)] = t[0][size_t(i)] + u * t[1][size_t(i)] + u2 * t[4][size_t(i)];
        n[size_t(i)] = u * t[2][size_t(i)] + u2 * t[5][size_t(i)];
        m[size_t(i)] = u * t[3][size_t(i)] + u2 * t[6][size_t(i)];
    }
    section.DesignTransformed(2, d, n, m, kBounderPreAmpConductance, kBounderPreAmpBreakpoint);
}

void BEffectBounder::RefreshRunningSection()
{
    running = settings.first;
    runningTaper = ramp.target[kPreAmpTaper];
}

// Both rates are per sub-step, hence the division by the inner rate. The discharge rate is
// negative because SubStep adds it, multiplied by the tubes' current. The offset affects charging
// only, at twice the slope of the setting.
void BEffectBounder::UpdateSupplyRates()
{
    const float r = settings.oversampledRate;
    settings.dischargeRate = -1000.0f * Pow2Lookup(4.982892f * kBounderSupplySetting + 801.36865f) / r;
    settings.chargeRate = 1000.0f * Pow2Lookup(9.965784f * kBounderSupplyOffset + 4.982892f * kBounderSupplySetting + 1070.4448f) / r;
}

void BEffectBounder::SetParameters(const Knobs& knobs, bool monoMode)
{
    Knobs& k = settings.knobs;
    k.boost = knobs.boost;
    k.preAmp = effect_transfer::Unit(knobs.preAmp);
    // Clamped to 0..1 first, then held to 0.95: a knob at 1.0 acts as 0.95, one at 0.5 is
    // untouched.
    k.master = std::min(effect_transfer::Unit(knobs.master), 0.95f);
    k.presence = effect_transfer::Unit(knobs.presence);
    k.treble = effect_transfer::Unit(knobs.treble);
    k.mid = effect_transfer::Unit(knobs.mid);
    k.bass = effect_transfer::Unit(knobs.bass);
    mono = monoMode;
    parametersChanged = 1;
    ApplyKnobs();
}

// Only moves targets; the request at the end starts the glide once all of them are written. The
// filter sections are not redesigned here, as SubStep follows the pot's taper by itself.
void BEffectBounder::ApplyKnobs()
{
    // These two do not depend on a knob but are written each time, because SetValue starts from an
    // empty ramp. Lows get both paths, 0.184 + 0.447 = 0.631 or -4 dB; highs only the direct one,
    // -7 dB.
    ramp.target[kStage2LowMix] = 0.18427375f;
    ramp.target[kStage2DirectMix] = 0.44668359f;
    UpdateOutputGain();
    UpdateBoostMix();
    UpdatePreAmp();
    UpdateToneStack();
    UpdatePresence();
    ramp.request();
}

void BEffectBounder::ApplyTransfer(const effect_transfer::PlainValues<BParFXBounder>& values)
{
    using P = BParFXBounder;
    const float* v = values.values;
    const bool boost = values.block == nullptr || values.block->option579;
    // The braces fill Knobs by position, so this order must match its declaration. Without a block
    // the boost is on and mono is off.
    SetParameters({boost, v[P::PreAmp], v[P::Master], v[P::Presence], v[P::Treble], v[P::Mid], v[P::Bass]},
        values.block != nullptr && values.block->option580);
}

// The other object must be a BEffectBounder, since the cast is unchecked.
void BEffectBounder::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectBounder&>(other);
    CopyAmpModelState(source);
    // Compared before the assignment below makes the two equal. At an unchanged rate the running
    // section is kept, so a copy in every block does not disturb a pot that is still gliding.
    const bool rateChanged = source.settings.bilinear != settings.bilinear;
    settings = source.settings;
    if (rateChanged)
        RefreshRunningSection();
}

void BEffectBounder::UpdateOutputGain()
{
    // +4 dB without the boost.
    ramp.target[kOutputGain] = kOutputBase * (settings.knobs.boost ? 1.0f : 1.5848932f);
}

void BEffectBounder::UpdateBoostMix()
{
    // PreAmp acts in two places: in this mix around the boost and in the taper of the pot behind
    // it.
    const auto mix = ToneControls::DesignBoostMix(settings.knobs.boost, settings.knobs.preAmp, kBounderInputLevel);
    ramp.target[kDirectInput] = mix.directInput;
    ramp.target[kBrightLowGain] = mix.brightLow;
    ramp.target[kBrightDirectGain] = mix.brightDirect;
}

void BEffectBounder::UpdatePreAmp()
{
    ramp.target[kPreAmpTaper] = ToneControls::PreAmpTaper(settings.knobs.preAmp);
}

void BEffectBounder::UpdateToneStack()
{
    const Knobs& k = settings.knobs;
    const float w = settings.omega;
    const auto& t = settings.toneStack = ToneControls::DesignToneStack(k.bass, k.mid, k.treble, k.master);
    ramp.target[kBassLowGain] = t.bassLowGain;
    ramp.target[kTrebleLowGain] = t.trebleLowGain;
    ramp.target[kBassDirectGain] = t.bassDirectGain;
    ramp.target[kTrebleDirectGain] = t.trebleDirectGain;
    ramp.target[kMidBlend] = t.midBlend;
    ramp.target[kBassHighPass] = OnePole(w, t.bassHighPassHz);
    ramp.target[kBassLowPass] = OnePole(w, t.bassLowPassHz);
    ramp.target[kTrebleHighPass] = OnePole(w, t.trebleHighPassHz);
    ramp.target[kTrebleLowPass] = OnePole(w, t.trebleLowPassHz);
    ramp.target[kMidFrequency] = OnePole(w, t.midHz);
    ramp.target[kMidDamping] = t.midDamping;
}

void BEffectBounder::UpdatePresence()
{
    const auto& p = settings.presence = ToneControls::DesignPresence(settings.knobs.presence);
    ramp.target[kPresenceShelf] = p.shelfMinusOne;
    ramp.target[kPresenceFeedback] = p.feedbackWeight;
    ramp.target[kPresenceCorner] = OnePole(settings.omega, p.cornerHz);
}

void BEffectBounder::ClearChannels()
{
    // A fresh Channel has its supply already charged, so a Reset does not cause a power-up swell.
    std::fill(std::begin(channels), std::end(channels), Channel{});
}

void BEffectBounder::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const auto& up = oversampling.up;
    const auto& down = oversampling.down;
    for (int32_t n = 0; n < count; ++n) {
        c.history[0] = CleanInput(in[n]);
        // Sub-samples 3, 2, 1, 0 are in time order.
        for (int v = 3; v >= 0; --v) {
            AdvanceLanes(lanes);
            float x = 0.0f;
            for (int i = 0; i < 4; ++i)
                x += up[size_t(v)][size_t(i)] * c.history[size_t(i)];
            c.y0[size_t(v)] = SubStep(c, x, lanes);
        }
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
            sum += down[0][size_t(i)] * c.y0[size_t(i)] + down[1][size_t(i)] * c.y1[size_t(i)] +
                   down[2][size_t(i)] * c.y2[size_t(i)] + down[3][size_t(i)] * c.y3[size_t(i)];
        out[n] = sum;
        // Shifted from the oldest group to the newest; in the reverse order y0 would be copied
        // into all of them.
        c.y3 = c.y2;
        c.y2 = c.y1;
        c.y1 = c.y0;
        c.history[3] = c.history[2];
        c.history[2] = c.history[1];
        c.history[1] = c.history[0];
    }
}

float BEffectBounder::SubStep(Channel& c, float x, const LaneValues& r)
{
    const Settings& s = settings;
    const Corners& k = s.corners;
    // The pot's lane follows the taper while it glides, and once more when it lands.
    if (r[kPreAmpTaper] != runningTaper) {
        // The running section is shared, and each channel starts a chunk from the same ramp
        // values. During a glide the next channel therefore steps the taper back, which the test
        // for inequality catches as well.
        BuildPreAmpLane(running, r[kPreAmpTaper]);
        runningTaper = r[kPreAmpTaper];
    }

    // The first grid networks: the boost's grid, its twin, the pot, stage 2's grid.
    const float g0 = running.Run(0, x, c.firstS1[0], c.firstS2[0]);
    running.Run(1, x, c.firstS1[1], c.firstS2[1]);
    const float g2 = running.Run(2, c.feed, c.firstS1[2], c.firstS2[2]);
    const float g3 = running.Run(3, c.stage1, c.firstS1[3], c.firstS2[3]);

    // The boost, stage 1 and stage 2 triodes, inputs and outputs scaled by their supply node.
    const float boost = boostShape.shape(boostTable, g0 * c.inverse3 * boostScale + boostShape.bias + c.cathode);
    // Updated after the triode has been read, so the grid sees the cathode voltage of the previous
    // sub-step.
    c.cathode += k.boostBias * (boost * cathodeFactor - c.cathode);
    c.boost += k.boostOut * (boost * c.node3 - c.boost);
    // Dividing by the node and multiplying by it again makes the table work in fractions of the
    // supply. If node3 halves, the same grid voltage drives the table twice as far and the output
    // range halves.
    const float stage1 = stage1Shape.shape(stage1Table, g2 * c.inverse3 * stage1Scale + stage1Shape.bias);
    c.stage1 += k.stage1 * (stage1 * c.node3 - c.stage1);
    const float stage2 = stage2Shape.shape(stage2Table, g3 * c.inverse2 * stage2Scale + stage2Shape.bias);
    c.stage2 += k.stage2 * (stage2 * c.node2 - c.stage2);

    c.brightLow += k.bright * (c.boost - c.brightLow);
    c.stage2Low += k.stage2Mix * (c.stage2 - c.stage2Low);
    const float mix = r[kStage2LowMix] * c.stage2Low + r[kStage2DirectMix] * c.stage2;
    // The pot above has already read the old feed, which keeps this path one sub-step late.
    c.feed = x * r[kDirectInput] + r[kBrightLowGain] * c.brightLow + r[kBrightDirectGain] * c.boost;

    // The tone stack: a bass branch and a treble branch with its mid notch.
    const float bass = mix - c.bassHigh;
    // This state holds the part below the corner; subtracting it from the mix leaves the
    // high-passed bass branch.
    c.bassHigh += r[kBassHighPass] * bass;
    const float treble = mix - c.trebleHigh;
    c.trebleHigh += r[kTrebleHighPass] * treble;
    // A state-variable filter: midLow integrates the midBand value just updated, and high plus low
    // gives the notch. A blend of 1 passes the treble branch unchanged, 0 gives the full notch.
    const float notchHigh = treble - (c.midBand * r[kMidDamping] + c.midLow);
    c.midBand += r[kMidFrequency] * notchHigh;
    c.midLow += r[kMidFrequency] * c.midBand;
    const float blend = r[kMidBlend];
    const float trebleOut = blend * treble + (1.0f - blend) * (notchHigh + c.midLow);
    c.bassLow += r[kBassLowPass] * (bass - c.bassLow);
    c.trebleLow += r[kTrebleLowPass] * (trebleOut - c.trebleLow);
    const float tone = r[kBassLowGain] * c.bassLow + r[kBassDirectGain] * bass + r[kTrebleLowGain] * c.trebleLow +
                       r[kTrebleDirectGain] * trebleOut;

    // The power grids, the splitter's grid and the output feedback.
    const float gridA = s.second.Run(0, c.splitP, c.secondS1[0], c.secondS2[0]);
    const float gridB = s.second.Run(1, c.splitN, c.secondS1[1], c.secondS2[1]);
    const float drive = s.second.Run(2, tone, c.secondS1[2], c.secondS2[2]);
    c.secondS1[3] = c.lastOutput;
    const float fed = s.second.Run(3, tone, c.secondS1[3], c.secondS2[3]);
    const float presence = drive - c.presenceHigh;
    c.presenceHigh += k.presenceSplit * presence;
    const float fedHigh = fed - c.feedbackHigh;
    c.feedbackHigh += r[kPresenceCorner] * fedHigh;
    // The shelf weight is the gain minus one: 0 leaves the drive flat, 1 doubles what lies above
    // the split corner.
    const float splitterDrive = presence * r[kPresenceShelf] + drive + fedHigh * r[kPresenceFeedback] + fed;

    // Push-pull: both tubes sit on the same bias and supply, so their
    // difference is exactly zero while the grids are.
    const float common = powerShape.bias + powerScale * (kBounderPowerChokeShare * c.choke1 + kBounderPowerFixedBias);
    // Adding the resting current back makes this the tube's full current. It cancels in the
    // difference, which is the signal, but counts in the sum, which loads the supply.
    const float currentA = powerShape.shape(powerTable, common + powerScale * gridA) + powerShape.rest;
    const float currentB = powerShape.shape(powerTable, common + powerScale * gridB) + powerShape.rest;
    c.powerDifference += k.power * (kBounderPowerOutputScale * (currentA - currentB) - c.powerDifference);
    c.powerSum += k.power * (kBounderPowerOutputScale * (currentA + currentB) - c.powerSum);
    const float toSplitter = splitterDrive * c.inverse1;
    const float halfP = splitterPShape.shape(splitterPTable, toSplitter * splitterPScale + splitterPShape.bias);
    const float halfN = splitterNShape.shape(splitterNTable, toSplitter * splitterNScale + splitterNShape.bias);
    c.splitP += k.splitter * (halfP * c.node1 - c.splitP);
    c.splitN += k.splitter * (halfN * c.node1 - c.splitN);

    const float output = c.powerDifference * r[kOutputGain];
    c.lastOutput = output;

    // The supply: a rectified mains peak charges the reservoir, the power
    // tubes draw it, two chokes and three resistor-capacitor nodes smooth it.
    c.mains += s.rippleStep;
    // One subtraction is enough, as the step is at most 100 / 1280 = 0.078 at the lowest usable
    // rate. The jump from 1 to -1 is inaudible in the supply because only the square is used.
    if (c.mains >= 1.0f)
        c.mains -= 2.0f;
    // The source is an arch, 413 * (1 - mains²), and charges only while it is above the reservoir.
    // At 395.695 that means |mains| below about 0.205, roughly a fifth of each cycle.
    const float charge = std::max(0.0f, kBounderMainsPeak - (kBounderMainsPeak * c.mains * c.mains + c.reservoir));
    c.reservoir += charge * s.chargeRate + c.powerSum * s.dischargeRate;
    const float f = k.supplyTracking;
    c.choke1Band += f * (c.reservoir - c.choke1 - 0.68f * c.choke1Band);
    c.choke1 += f * c.choke1Band;
    c.choke2Band += f * (c.reservoir - c.choke2 - 0.68f * c.choke2Band);
    c.choke2 += f * c.choke2Band;
    const float kappa = k.supplySmoothing;
    // Each node settles at a fraction of the one before: 394.164 * 0.8712 is about 343.4, then
    // 343.356 * 0.85 = 291.85 and 291.852 * 0.96 = 280.18, matching the seeds.
    c.node1 += kappa * (0.8712f * c.choke2 - c.node1);
    c.node2 += kappa * (0.85f * c.node1 - c.node2);
    c.node3 += kappa * (0.96f * c.node2 - c.node3);
    // A node never reaches zero in use; the floor keeps a bad state finite.
    c.inverse1 = 1.0f / std::max(c.node1, 1.0f);
    c.inverse2 = 1.0f / std::max(c.node2, 1.0f);
    c.inverse3 = 1.0f / std::max(c.node3, 1.0f);
    return output;
}

// Runs at each control tick, over all channels. The supply's voltages are left out because they
// rest at hundreds of volts and do not decay towards zero.
void BEffectBounder::FlushChannels()
{
    for (Channel& c : channels) {
        for (Quad* state : {&c.history, &c.y0, &c.y1, &c.y2, &c.y3, &c.firstS1, &c.firstS2, &c.secondS1, &c.secondS2})
            FlushTiny(*state);
        for (float* v : {&c.feed, &c.stage1, &c.stage2, &c.boost, &c.cathode, &c.brightLow, &c.stage2Low, &c.bassHigh,
                 &c.trebleHigh, &c.midBand, &c.midLow, &c.bassLow, &c.trebleLow, &c.presenceHigh, &c.feedbackHigh,
                 &c.splitP, &c.splitN, &c.powerDifference, &c.lastOutput})
            if (!(std::fabs(*v) >= 1.0e-20f))
                *v = 0.0f;
    }
}
