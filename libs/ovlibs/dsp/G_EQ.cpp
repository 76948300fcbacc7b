/*
 * Turns knob positions into biquad coefficients for a chain of equaliser stages and lets knob
 * moves glide. setParameter either designs the touched band at once or leaves the value as a
 * lane's target; updateParameters then ticks the ramp once per control block, and advanceFrame
 * carries the moving lanes into the knobs and the designs. A design writes channel 0 of its stage
 * and spread hands the coefficients to the other channels, which keep their own history.
 * landOnTargets is the common way to end a glide, and chain and kernelKey tell which stages the
 * present switches call for.
 */
#include "dsp/G_EQ.h"

#include "dsp/ConsoleEqTables.h"
#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP::CSL {
namespace {

namespace tables = console_eq;

// Lane of each continuous knob; -1 for the switches.
constexpr int32_t kLaneOfParameter[16] = {0, 1, -1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 10, 11, -1, -1};
// The inverse of kLaneOfParameter, and the two have to change together: parameter 3 has lane 2,
// and lane 2 leads back to parameter 3. The lane after these twelve carries the output level,
// which belongs to no band.
constexpr uint32_t kParameterOfLane[12] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};
constexpr int32_t kLevelLane = 12;

// Band of a parameter, as a bit of a redesign mask.
enum Band : uint32_t { HF = 1, HMF = 2, LMF = 4, LF = 8, HPF = 16, LPF = 32 };
// Switches have their band here too, although they have no lane, because storeAndDesign finds the
// band to redesign through this table.
constexpr uint32_t kBandOfParameter[16] = {HF, HF, HF, HMF, HMF, HMF, LMF, LMF, LMF, LF, LF, LF, HPF, LPF, HPF, LPF};

// The stability triangle: with the denominator 1 + a1/z + a2/z^2, both poles lie inside the unit
// circle exactly when the two a conditions hold. For example a1 = -1.8 passes with a2 = 0.81, as
// 1.8 < 1.81, and fails with a2 = 0.79. The b coefficients only place zeros, so being finite is
// enough for them.
bool stable(const BiquadSection& s)
{
    const bool finite = std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2) && std::isfinite(s.a1) &&
                        std::isfinite(s.a2);
    return finite && std::fabs(s.a2) < 1.0 && std::fabs(s.a1) < 1.0 + s.a2;
}

// Finite and within reach of a float output: a double state can hold what
// input at the float limit leaves, but every frame after it would come out
// infinite.
bool stateWithinFloatReach(const BiquadSection& s)
{
    // A NaN fails these comparisons as well, so it counts as out of reach and gets cleared.
    constexpr double kCeiling = 1e30;
    return std::fabs(s.x1) < kCeiling && std::fabs(s.x2) < kCeiling && std::fabs(s.y1) < kCeiling &&
           std::fabs(s.y2) < kCeiling;
}

// Far below anything a float output can hold: a decayed state is cleared
// here so silence never runs on denormals.
bool decayed(const BiquadSection& s)
{
    constexpr double kFloor = 1e-30;
    return std::fabs(s.x1) < kFloor && std::fabs(s.x2) < kFloor && std::fabs(s.y1) < kFloor &&
           std::fabs(s.y2) < kFloor;
}

} // namespace

G_EQ::G_EQ(bool rampParameters) : rampParameters(rampParameters)
{
    for (int32_t k = 0; k < kCurveCount; ++k)
        curves[k].build(kCurveKnots, tables::kCurves[k]);
    for (int32_t bank = 0; bank < 2; ++bank) {
        for (int32_t i = 0; i < 16; ++i) {
            CurveParameter& parameter = knobs[bank][i];
            const tables::KnobRange& range = tables::kRanges[i];
            parameter.setRange(range.minimum, range.maximum, range.logarithmic);
            if (tables::isSwitch(i)) {
                parameter.value = 0.0;
                continue;
            }
            parameter.value = 0.5;
            // Both banks share their ranges, and type B takes its own law only for the two
            // mid-band gains; its other knobs follow the type A laws.
            if (bank == 1 && i == HMFGain)
                parameter.setCurve(tables::kHMFGainLawB);
            else if (bank == 1 && i == LMFGain)
                parameter.setCurve(tables::kLMFGainLawB);
            else
                parameter.setCurve(tables::kKnobLawsA[i]);
        }
    }
    // The switch values agree with the flags from the start, so the designs
    // and the chain always name the same stages.
    for (auto& bank : knobs) {
        bank[HFBell].value = 1.0;
        bank[LFBell].value = 1.0;
    }
}

bool G_EQ::init()
{
    typeB = false;
    reapplyAll = false;
    rampedBlock = false;
    // These two depend on the sample rate and block size, which init does not know, so they
    // outlive the fresh ramp. The lanes are then seeded from the knobs. That has to happen before
    // setSampleRate, whose landOnTargets writes the targets back into the knobs and would
    // otherwise replace their positions with the ramp's defaults.
    const int32_t ticks = ramp.rampTicks;
    const float step = ramp.stepFactor;
    ramp = CoefficientRamp<16>{};
    ramp.rampTicks = ticks;
    ramp.stepFactor = step;
    for (int32_t lane = 0; lane < 12; ++lane)
        ramp.current[lane] = ramp.target[lane] = static_cast<float>(knob(kParameterOfLane[lane]).value);
    ramp.current[kLevelLane] = ramp.target[kLevelLane] = outputGain;
    return true;
}

bool G_EQ::setSampleRate(float sampleRate, int32_t blockSize)
{
    if (!(sampleRate >= 1000.0f && sampleRate <= 1.0e6f) || blockSize <= 0)
        return false;
    for (auto& stage : sections)
        for (BiquadSection& s : stage)
            s.sampleRate = sampleRate;
    // A glide lasts about 20 ms in whole control blocks, and at least one: 44100 Hz with blocks of
    // 64 gives 13.78 + 0.5, so 14 ticks, and stepFactor becomes 1/896, one part for each frame of
    // the glide.
    const double blocks = static_cast<double>(sampleRate) * 0.02 / blockSize + 0.5;
    ramp.rampTicks = std::max(1, static_cast<int32_t>(blocks));
    ramp.stepFactor = 1.0f / static_cast<float>(blockSize * ramp.rampTicks);
    // Glides in flight end here: the bands take the targets at the new rate.
    landOnTargets();
    return true;
}

void G_EQ::reset()
{
    // Without a glide or request pending, the designs already match the targets and only the
    // histories need clearing.
    if (ramp.ramping || ramp.changed)
        landOnTargets();
    for (auto& stage : sections)
        for (BiquadSection& s : stage)
            s.clear();
}

void G_EQ::resume()
{
    if (ramp.ramping || ramp.changed)
        landOnTargets();
    suspended = false;
}

bool G_EQ::setNumInputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numInputs = count;
    return true;
}

bool G_EQ::setNumOutputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numOutputs = count;
    return true;
}

int32_t G_EQ::channelCount() const
{
    return std::clamp(std::min(numInputs, numOutputs), 0, kMaxChannels);
}

void G_EQ::updateParameters()
{
    if (rampParameters) {
        ramp.tick();
        // A ramp starts from the lanes, and one that ends (or a request too
        // small to ramp) lands on the targets exactly.
        if (ramp.state == CoefficientRamp<16>::Started || ramp.state == CoefficientRamp<16>::Finished)
            reapplyAll = true;
    }
    // Worked out after the tick and kept for the block, since kernelKey reads it. A pending
    // reapply counts as well as a glide, because advanceFrame has to run for the lanes' values to
    // reach the knobs and designs.
    rampedBlock = rampParameters && (reapplyAll || ramp.ramping);
    // Once per control block, so the result does not depend on how a host
    // cuts its calls: a non-finite input, or one at the float limit, is gone
    // by the next block, and a decayed tail leaves no denormals behind.
    for (auto& stage : sections)
        for (BiquadSection& s : stage)
            if (!stateWithinFloatReach(s) || decayed(s))
                s.clear();
}

float G_EQ::levelOf(float value)
{
    // Clamped first: the table's top row (+120 dB) is never reached.
    value = std::clamp(value, 0.0f, 1.0f);
    if (!(value > 0.0f))
        return 0.0f;
    // The two slopes meet at position 1200, so the level has no jump at the middle, and value 1
    // ends at about 1319.6. The lower slope starts at 402.7 and not at silence, which is why 0 is
    // handled apart above.
    const float position =
        value < 0.5f ? value * 1594.5254f + 402.73727f : (value - 0.5f) * 239.17882f + 1200.0f;
    return OV::DSP::Exp2Table::lookup(position);
}

int32_t G_EQ::laneOf(uint32_t index)
{
    return index < 16 ? kLaneOfParameter[index] : -1;
}

void G_EQ::setParameter(uint32_t index, float value)
{
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    // Without ramping, or while suspended, a change is stored and designed within this call;
    // otherwise only the target moves here and the knob keeps its old value until advanceFrame.
    const bool glide = rampParameters && !suspended;
    if (index == kOutputLevel) {
        outputLevelValue = value;
        ramp.target[kLevelLane] = levelOf(value);
        if (glide) {
            ramp.request();
        } else {
            ramp.current[kLevelLane] = ramp.target[kLevelLane];
            outputGain = ramp.target[kLevelLane];
        }
        return;
    }
    if (index == kTypeSwitch) {
        const bool wantB = value > 0.5f;
        if (wantB == typeB)
            return;
        // The knob positions carry over to the other type's curves.
        for (int32_t i = 0; i < 16; ++i)
            knobs[wantB ? 1 : 0][i].value = knobs[typeB ? 1 : 0][i].value;
        // Flipped only after the copy, which still needs the old type to find its source bank. The
        // lanes hold plain positions from 0 to 1 that suit both types, so a glide in flight can go
        // on.
        typeB = wantB;
        designAll();
        return;
    }
    if (index >= 16)
        return;
    const int32_t lane = laneOf(index);
    if (lane >= 0) {
        ramp.target[lane] = value;
        if (glide) {
            ramp.request();
            return;
        }
        // The lane follows the knob even without a glide, so that a later one starts from the
        // position in use.
        ramp.current[lane] = value;
    }
    storeAndDesign(index, value);
}

void G_EQ::storeAndDesign(uint32_t index, double value)
{
    knob(index).value = value;
    const bool on = value > 0.5;
    switch (index) {
    case HFBell:
        // Both shapes' stages are cleared, since the one coming in still holds history from when
        // it last ran. clearStages takes an inclusive range, so a band's stage numbers have to
        // stay consecutive.
        if (on != hfBell)
            clearStages(HFBellStage, HFShelfBump);
        hfBell = on;
        break;
    case LFBell:
        if (on != lfBell)
            clearStages(LFBellStage, LFShelfBump2);
        lfBell = on;
        break;
    case HPFOn:
        highPassOn = on;
        clearStages(HPFSecondOrder, HPFFirstOrder);
        break;
    case LPFOn:
        lowPassOn = on;
        clearStages(LPFShelf, LPFSecond);
        break;
    default:
        break;
    }
    // Comes last because designHF and designLF choose their stages by the flags set above.
    designBandOf(index);
}

float G_EQ::getParameter(uint32_t index) const
{
    // During a glide this gives the moving knob, whereas the output level below is the requested
    // value from the moment it is set.
    if (index < 16)
        return static_cast<float>(knob(index).rangeValue());
    if (index == kTypeSwitch)
        return typeB ? 1.0f : 0.0f;
    if (index == kOutputLevel)
        return outputLevelValue;
    return 0.0f;
}

void G_EQ::copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other)
{
    // Any other kind of core, or this core itself, is ignored and nothing changes.
    const auto* source = dynamic_cast<const G_EQ*>(&other);
    if (source == nullptr || source == this)
        return;
    outputLevelValue = source->outputLevelValue;
    if (!rampParameters || suspended) {
        knobs = source->knobs;
        typeB = source->typeB;
        hfBell = source->hfBell;
        lfBell = source->lfBell;
        highPassOn = source->highPassOn;
        lowPassOn = source->lowPassOn;
        // The source's targets, taken at once: the bands are designed for
        // this core's own rate.
        ramp.target = source->ramp.target;
        landOnTargets();
        return;
    }
    // Running: the type and the switches change at once, the knobs glide
    // from where they are to the source's targets.
    if (source->typeB != typeB) {
        // This core's own positions go to the new bank, because the glide starts from them; the
        // source's positions arrive only as targets.
        for (int32_t i = 0; i < 16; ++i)
            knobs[source->typeB ? 1 : 0][i].value = knobs[typeB ? 1 : 0][i].value;
        typeB = source->typeB;
    }
    const bool flags[4] = {source->hfBell, source->lfBell, source->highPassOn, source->lowPassOn};
    const bool current[4] = {hfBell, lfBell, highPassOn, lowPassOn};
    const uint32_t switches[4] = {HFBell, LFBell, HPFOn, LPFOn};
    // Only switches that differ go through storeAndDesign, so the filters whose switch stays put
    // keep their running history.
    for (int32_t i = 0; i < 4; ++i)
        if (flags[i] != current[i])
            storeAndDesign(switches[i], flags[i] ? 1.0 : 0.0);
    ramp.target = source->ramp.target;
    ramp.request();
    // A change of type alone has designed nothing so far, so the bands are designed here from the
    // positions the glide starts at.
    designAll();
}

void G_EQ::landOnTargets()
{
    // The knobs take the targets before designAll reads them, whatever point the glide had
    // reached.
    for (int32_t lane = 0; lane < 12; ++lane)
        knob(kParameterOfLane[lane]).value = ramp.target[lane];
    ramp.current = ramp.target;
    // applyGlidingParameters knows a moving lane by its non-zero increment, so lanes at rest hold
    // 0.
    ramp.increment.fill(0.0f);
    ramp.ramping = false;
    ramp.changed = false;
    ramp.ticksLeft = 0;
    ramp.state = CoefficientRamp<16>::Idle;
    outputGain = ramp.target[kLevelLane];
    reapplyAll = false;
    rampedBlock = false;
    designAll();
}

void G_EQ::advanceFrame()
{
    // The lanes move first, so the knobs and designs below take this frame's values. A pending
    // reapply goes before the gliding update and clears its own flag, so it runs for one frame per
    // request.
    ramp.advance();
    if (reapplyAll) {
        reapplyAll = false;
        reapplyFromLanes();
    } else if (ramp.ramping) {
        applyGlidingParameters();
    }
}

void G_EQ::applyGlidingParameters()
{
    // Collecting the bands as bits saves repeated designs: if lanes 2 and 3 both move, parameters
    // 3 and 4 set the same HMF bit and designHMF runs once in the frame.
    uint32_t bands = 0;
    for (int32_t lane = 0; lane < 12; ++lane) {
        // A NaN increment counts as none.
        if (!(ramp.increment[lane] != 0.0f) || std::isnan(ramp.increment[lane]))
            continue;
        const uint32_t index = kParameterOfLane[lane];
        knob(index).value = ramp.current[lane];
        bands |= kBandOfParameter[index];
    }
    if (bands & HPF)
        designHPF();
    if (bands & LPF)
        designLPF();
    if (bands & HF)
        designHF();
    if (bands & HMF)
        designHMF();
    if (bands & LMF)
        designLMF();
    if (bands & LF)
        designLF();
    // NaN differs from 0 and would pass the first test, so the second one is needed to leave the
    // gain alone.
    if (ramp.increment[kLevelLane] != 0.0f && !std::isnan(ramp.increment[kLevelLane]))
        outputGain = ramp.current[kLevelLane];
}

void G_EQ::reapplyFromLanes()
{
    // Unlike applyGlidingParameters this takes every lane, so a lane with no increment whose value
    // still differs from its knob is caught as well.
    for (int32_t lane = 0; lane < 12; ++lane)
        knob(kParameterOfLane[lane]).value = ramp.current[lane];
    outputGain = ramp.current[kLevelLane];
    designAll();
}

void G_EQ::clearStages(int32_t first, int32_t last)
{
    for (int32_t s = first; s <= last; ++s)
        for (BiquadSection& section : sections[s])
            section.clear();
}

double G_EQ::limited(int32_t stage, double frequency) const
{
    // Keeps a corner below half the sample rate, where a digital filter design breaks down: at
    // 44100 Hz the ceiling is 21609 Hz.
    return std::min(frequency, 0.49 * rate(stage));
}

void G_EQ::spread(int32_t stage)
{
    BiquadSection& designed = sections[stage][0];
    // A curve corner that designs no stable section leaves the stage flat
    // rather than ringing for ever.
    if (!stable(designed)) {
        designed.b0 = 1.0;
        designed.b1 = designed.b2 = designed.a1 = designed.a2 = 0.0;
    }
    // Only coefficients are copied; each channel's history stays, so a redesign during a glide
    // does not interrupt the sound. All channels are filled whatever the current count, so raising
    // the count later needs no new design.
    for (int32_t c = 1; c < kMaxChannels; ++c) {
        BiquadSection& s = sections[stage][c];
        s.b0 = designed.b0;
        s.b1 = designed.b1;
        s.b2 = designed.b2;
        s.a1 = designed.a1;
        s.a2 = designed.a2;
    }
}

void G_EQ::designBandOf(uint32_t index)
{
    switch (kBandOfParameter[index]) {
    case HF: designHF(); break;
    case HMF: designHMF(); break;
    case LMF: designLMF(); break;
    case LF: designLF(); break;
    case HPF: designHPF(); break;
    case LPF: designLPF(); break;
    default: break;
    }
}

void G_EQ::designAll()
{
    designHPF();
    designLPF();
    designHF();
    designHMF();
    designLMF();
    designLF();
}

void G_EQ::designHF()
{
    const double p0 = p(HFGain);
    const double p1 = p(HFFreq);
    // Only the chosen shape is designed. The other shape's stages keep old coefficients, which
    // chain leaves out, and a change of the switch comes back here through designBandOf. The knobs
    // interact: p0 moves the bell's corner and width, and p1 scales its gain, so either knob needs
    // the whole band redone.
    if (hfBell) {
        const double width = rate(HFBellStage) < 60000.0 ? pick(4, 5, p1) : pick(2, 3, p1);
        sections[HFBellStage][0].setPeak(limited(HFBellStage, mapped(HFFreq) * pick(8, 9, p0)),
                                         mapped(HFGain) * pick(6, 7, p1), width * pick(0, 1, p0) * 1.2);
        spread(HFBellStage);
        return;
    }
    if (typeB)
        sections[HFShelfStage][0].setHighShelf(limited(HFShelfStage, curve(13, p1) * curve(15, p0)), curve(11, p0),
                                               0.49);
    else
        sections[HFShelfStage][0].setHighShelf(limited(HFShelfStage, curve(12, p1) * curve(14, p0)), curve(10, p0),
                                               0.55);
    spread(HFShelfStage);
    // Designed for both types, although chain uses this stage only for type A.
    sections[HFShelfBump][0].setPeak(limited(HFShelfBump, curve(17, p1)), curve(16, p0), 0.7);
    spread(HFShelfBump);
}

void G_EQ::designHMF()
{
    const double p3 = p(HMFGain);
    const double p4 = p(HMFFreq);
    const double p5 = p(HMFQ);
    const double frequency = limited(HMFStage, mapped(HMFFreq) * pick(26, 27, p3));
    const double gain = mapped(HMFGain) * pick(22, 23, p4) * pick(24, 25, p5);
    const double width = pick(20, 21, p3);
    BiquadSection& s = sections[HMFStage][0];
    // At 44.1 and 48 kHz the peak is designed iteratively, with a width from its own curves in
    // place of the mapped Q; from 60 kHz up the direct design is used.
    if (rate(HMFStage) < 60000.0)
        s.setPeakIterative(frequency, gain, pick(18, 19, p5) * width);
    else
        s.setPeak(frequency, gain, mapped(HMFQ) * width);
    spread(HMFStage);
}

void G_EQ::designLMF()
{
    const double p6 = p(LMFGain);
    const double p7 = p(LMFFreq);
    const double p8 = p(LMFQ);
    sections[LMFStage][0].setPeak(limited(LMFStage, mapped(LMFFreq) * pick(34, 35, p6)),
                                  mapped(LMFGain) * pick(30, 31, p7) * pick(32, 33, p8),
                                  pick(28, 29, p6) * mapped(LMFQ));
    spread(LMFStage);
}

void G_EQ::designLF()
{
    const double p9 = p(LFGain);
    const double p10 = p(LFFreq);
    if (lfBell) {
        // The further up the frequency knob, the more the gain-dependent factor counts, up to half
        // of its effect: with a factor of 0.8 the frequency is unchanged at p10 = 0 and multiplied
        // by 0.9 at p10 = 1.
        const double frequency = mapped(LFFreq) * (1.0 - (1.0 - pick(40, 41, p9)) * 0.5 * p10);
        sections[LFBellStage][0].setPeak(limited(LFBellStage, frequency), pick(38, 39, p10) * mapped(LFGain),
                                         pick(36, 37, p9) * 1.08);
        spread(LFBellStage);
        return;
    }
    if (typeB)
        sections[LFShelfStage][0].setLowShelf(limited(LFShelfStage, curve(45, p10) * curve(47, p9)),
                                              curve(43, p9) * curve(49, p10), 0.49);
    else
        sections[LFShelfStage][0].setLowShelf(limited(LFShelfStage, curve(44, p10) * curve(46, p9)),
                                              curve(42, p9) * curve(48, p10), 0.5);
    spread(LFShelfStage);
    sections[LFShelfBump1][0].setPeak(limited(LFShelfBump1, curve(51, p10)), curve(50, p9) * curve(52, p10), 0.5);
    spread(LFShelfBump1);
    sections[LFShelfBump2][0].setPeak(limited(LFShelfBump2, curve(54, p10)), curve(53, p9) * curve(55, p10), 0.5);
    spread(LFShelfBump2);
}

void G_EQ::designHPF()
{
    // Both stages share one limited corner; in series the second-order and first-order sections
    // give a third-order slope of 18 dB per octave.
    const double frequency = limited(HPFSecondOrder, mapped(HPFFreq));
    sections[HPFSecondOrder][0].setHighPass(frequency, curve(56, p(HPFFreq)));
    spread(HPFSecondOrder);
    sections[HPFFirstOrder][0].setHighPassFirstOrder(frequency);
    spread(HPFFirstOrder);
}

void G_EQ::designLPF()
{
    const double p13 = p(LPFFreq);
    const double fs = rate(LPFShelf);
    BiquadSection& shelf = sections[LPFShelf][0];
    BiquadSection& second = sections[LPFSecond][0];
    // Each range of rates has its own curves: 44.1 kHz falls in the first, 48 in the second, 88.2
    // and 96 in the third, 176.4 and 192 in the last. The two lower ranges follow the shelf with a
    // peak, the two upper ones with a low pass, so both stages are redesigned when the rate
    // changes.
    if (fs < 46000.0) {
        shelf.setHighShelf(limited(LPFShelf, curve(59, p13)), curve(58, p13), curve(60, p13));
        second.setPeak(limited(LPFSecond, curve(62, p13)), curve(61, p13), curve(63, p13));
    } else if (fs < 60000.0) {
        shelf.setHighShelf(limited(LPFShelf, curve(65, p13)), curve(64, p13), curve(66, p13));
        second.setPeak(limited(LPFSecond, curve(68, p13)), curve(67, p13), curve(69, p13));
    } else if (fs < 120000.0) {
        shelf.setHighShelf(limited(LPFShelf, curve(71, p13)), curve(70, p13), curve(72, p13));
        second.setLowPass(limited(LPFSecond, curve(73, p13)), curve(74, p13));
    } else {
        shelf.setHighShelf(limited(LPFShelf, curve(76, p13)), curve(75, p13), curve(77, p13));
        second.setLowPass(limited(LPFSecond, curve(78, p13)), curve(79, p13));
    }
    spread(LPFShelf);
    spread(LPFSecond);
}

int32_t G_EQ::chain(int32_t (&stages)[kMaxChainLength]) const
{
    // The longest chain is type A with both filters on and both bells off: 2 + 2 + 2 + 1 + 1 + 3 =
    // 11 stages, which the array has to hold. The order written here is the order of the stages in
    // the chain.
    int32_t n = 0;
    if (highPassOn) {
        stages[n++] = HPFSecondOrder;
        stages[n++] = HPFFirstOrder;
    }
    if (lowPassOn) {
        stages[n++] = LPFShelf;
        stages[n++] = LPFSecond;
    }
    if (hfBell) {
        stages[n++] = HFBellStage;
    } else {
        stages[n++] = HFShelfStage;
        if (!typeB)
            stages[n++] = HFShelfBump;
    }
    stages[n++] = HMFStage;
    stages[n++] = LMFStage;
    if (lfBell) {
        stages[n++] = LFBellStage;
    } else {
        stages[n++] = LFShelfStage;
        if (!typeB) {
            stages[n++] = LFShelfBump1;
            stages[n++] = LFShelfBump2;
        }
    }
    return n;
}

int32_t G_EQ::kernelKey() const
{
    // One bit per choice, so different settings never share a key: high pass, HF bell, type B and
    // a ramped block with the LF shelf give 1 + 4 + 16 + 32 = 53. Conditions that change the
    // stages in chain have to be reflected here as well.
    int32_t key = (highPassOn ? 1 : 0) | (lowPassOn ? 2 : 0) | (hfBell ? 4 : 0) | (lfBell ? 8 : 0);
    // With both bells the type changes no stage: one kernel serves both.
    if (typeB && !(hfBell && lfBell))
        key |= 16;
    if (rampedBlock)
        key |= 32;
    return key;
}

} // namespace OV::DSP::CSL
