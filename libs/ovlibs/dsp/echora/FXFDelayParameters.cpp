// The Echora delay's parameter table: what each of the 121 indices does.
#include "dsp/Exp2Table.h"
#include "dsp/echora/FXFDelay.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

// Turns 0..1 into a gain through the exponential table: x spans table positions 819.6 to 1319.6,
// so 0.5 reads near 1069.6. The constants after the lookup shift and rescale that span, so
// changing one alone moves the ends of the range.
float FXFDelay::levelCurve(float x)
{
    const float t = x * 499.980408f + 819.609009f;
    return (Exp2Table::lookup(t) - 0.0123456791f) * 1.00311077f;
}

// Works on a note scale, so equal steps of x give equal frequency ratios. x = 0 is note -76.24,
// about 0.1 Hz; 0.5 gives about 1 Hz and 1 about 10 Hz.
float FXFDelay::modulationRateHz(float x)
{
    const auto note = static_cast<float>(x * 79.7262740193227 - 76.23945344297027);
    return static_cast<float>(440.0 * std::exp2((static_cast<double>(note) - 69.0) / 12.0));
}

// Below the middle the first and third levels fall while the second rises by the reciprocal; above
// it the second falls and the third rises. x = 0.25 gives {0.5, 2, 0.5} and x = 0.75 gives {1,
// 0.5, 2}. The floor also keeps the reciprocals finite at x = 0 and x = 1.
std::array<float, 3> FXFDelay::tapBalanceLevels(float x)
{
    const Exp2Table::Entry& entry = Exp2Table::entries()[1010];
    // -19 dB: the quietest a tap gets.
    const float floor = 0.650085449f * entry.slope + entry.value;
    if (x < 0.5f) {
        const float a = std::max(2.0f * x, floor);
        return {a, 1.0f / a, a};
    }
    if (x > 0.5f) {
        const float b = std::max(2.0f * (1.0f - x), floor);
        return {1.0f, b, 1.0f / b};
    }
    return {1.0f, 1.0f, 1.0f};
}

// Sets a target, not a value. controlSample moves the lane and passes it on to the cores, so code
// that needs the value at once has to forward it itself.
void FXFDelay::setLane(int32_t lane, float x)
{
    rampBank_.setTarget(static_cast<std::size_t>(lane), x);
}

// Both lanes are full in the middle and one of them fades on each side: x = 0.25 gives p = 1 and q
// = 0.5, x = 0.75 gives p = 0.5 and q = 1.
void FXFDelay::setBalance(float x, int32_t p, int32_t q)
{
    setLane(p, x > 0.5f ? 2.0f * (1.0f - x) : 1.0f);
    setLane(q, x > 0.5f ? 1.0f : 2.0f * x);
}

void FXFDelay::setPan(float x, int32_t p, int32_t q)
{
    setLane(p, 2.0f * (1.0f - x));
    setLane(q, 2.0f * x);
}

void FXFDelay::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    // The mappings index tables and choose among switches: beyond 0..1 they
    // would read outside them.
    const float x = std::clamp(value, 0.0f, 1.0f);
    const auto i = static_cast<int32_t>(index);
    // Stored before applyParameter, because requestChange compares and applies from values_, not
    // from x.
    values_[static_cast<std::size_t>(i)] = x;
    // A value set directly replaces one left by storeValue, so applyPlacedValues must not replay
    // it.
    placed_[static_cast<std::size_t>(i)] = false;
    applyParameter(i, x);
    if (suspended)
        applyFresh();
}

// Records a value without acting on it; applyPlacedValues later sends the marked ones through
// setParameter. The index comes back whether or not the value was accepted, so the return is no
// sign of success.
int32_t FXFDelay::storeValue(int32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(static_cast<uint32_t>(index), kParameterCount, value))
        return index;
    values_[static_cast<std::size_t>(index)] = std::clamp(value, 0.0f, 1.0f);
    placed_[static_cast<std::size_t>(index)] = true;
    return index;
}

// Replays in index order. setParameter clears each mark it accepts, so a second call does not
// repeat those values.
void FXFDelay::applyPlacedValues()
{
    for (int32_t i = 0; i < kParameterCount; ++i) {
        if (placed_[static_cast<std::size_t>(i)])
            setParameter(static_cast<uint32_t>(i), values_[static_cast<std::size_t>(i)]);
    }
}

void FXFDelay::applyFresh()
{
    snapAll();
    retimeAll();
}

void FXFDelay::setFeatureInUse(int32_t index, bool inUse)
{
    inUse_[static_cast<std::size_t>(index)] = inUse;
    updateTopology();
}

// Feeds the stand-alone pair and the units' own cores alike, so a placement change finds the
// settings already there. forwardPhaser, forwardFilter, forwardPitch and forwardMicro do the same
// for their effects.
void FXFDelay::forwardChorusFlanger(int32_t parameter, float x)
{
    for (ChorusFlangerTCSCF& core : chorus_)
        core.setParameter(static_cast<uint32_t>(parameter), x);
    for (EchoUnit& unit : units_)
        unit.setChorusFlangerParameter(static_cast<uint32_t>(parameter), x);
}

// In runChorusPair core 0 handles the left channel and core 1 the right, so there the value acts
// on the right alone. The units receive it unchanged.
void FXFDelay::forwardChorusFlangerDelay(float x)
{
    chorus_[0].setParameter(7, 0.0f);
    chorus_[1].setParameter(7, x);
    for (EchoUnit& unit : units_)
        unit.setChorusFlangerParameter(7, x);
}

void FXFDelay::forwardPhaser(int32_t parameter, float x)
{
    phaser_.setParameter(static_cast<uint32_t>(parameter), x);
    for (EchoUnit& unit : units_)
        unit.phaser().setParameter(static_cast<uint32_t>(parameter), x);
}

void FXFDelay::forwardFrequencyShifter(int32_t parameter, float x)
{
    freqShifter_.setParameter(static_cast<uint32_t>(parameter), x);
    forwardUnitsFrequencyShifter(parameter, x);
}

// Leaves the stand-alone shifter out. runSelectedEffect sets that core's parameters 0 and 1 from
// lanes 30 and 31 on each frame it runs, so for the blends just the units need telling.
void FXFDelay::forwardUnitsFrequencyShifter(int32_t parameter, float x)
{
    for (EchoUnit& unit : units_)
        unit.freqShifter().setParameter(static_cast<uint32_t>(parameter), x);
}

void FXFDelay::forwardFilter(int32_t parameter, float x)
{
    filter_.setParameter(static_cast<uint32_t>(parameter), x);
    for (EchoUnit& unit : units_)
        unit.modulatedFilter().setParameter(static_cast<uint32_t>(parameter), x);
}

void FXFDelay::forwardPitch(int32_t parameter, float x)
{
    pitch_.setParameter(static_cast<uint32_t>(parameter), x);
    for (EchoUnit& unit : units_)
        unit.pitchShifter().setParameter(static_cast<uint32_t>(parameter), x);
}

void FXFDelay::forwardMicro(int32_t parameter, float x)
{
    micro_.setParameter(static_cast<uint32_t>(parameter), x);
    for (EchoUnit& unit : units_)
        unit.microShifter().setParameter(static_cast<uint32_t>(parameter), x);
}

void FXFDelay::forwardDiffuser(int32_t parameter, float x)
{
    for (EchoUnit& unit : units_) {
        if (OV::FXPLUGIN::IDSPCore* diffuser = unit.diffuser())
            diffuser->setParameter(static_cast<uint32_t>(parameter), x);
    }
}

// Routes one value by its index. Many continuous controls become ramp targets, structural ones go
// through requestChange, and others are forwarded directly. While suspended, the ramped values
// that cores keep for themselves are also pushed straight in, because controlSample forwards such
// a lane only while it moves.
void FXFDelay::applyParameter(int32_t index, float x)
{
    const bool fresh = suspended;
    switch (index) {
    case 0: setLane(kInputLevel, levelCurve(x)); break;
    case 1: setLane(kOutputLevel, levelCurve(x)); break;
    case 2:
        setLane(kLowCut, x);
        if (fresh)
            for (EchoUnit& unit : units_)
                unit.setLowCut(x);
        break;
    case 3:
        setLane(kHighCut, x);
        if (fresh)
            for (EchoUnit& unit : units_)
                unit.setHighCut(x);
        break;
    case 4: setBalance(x, kDryGain, kWetGain); break;
    case 5:
    case 118:
    case 119: {
        const int32_t lane = index == 5 ? kFeedback : index == 118 ? kChainAFeedback : kChainBFeedback;
        if (fresh) {
            // The lane takes the value at once, before the feedback setters run. While running,
            // controlSample calls those setters as lanes 6, 50 and 51 move.
            rampBank_.setImmediate(static_cast<std::size_t>(lane), x);
            if (index == 5)
                setSingleFeedback();
            setDualFeedback();
        } else {
            setLane(lane, x);
        }
        break;
    }
    case 6:
    case 7:
    case 8:
    case 9:
        // The four switches together form one routing, so they share one change and one fade.
        requestChange(RoutingChange);
        updateTopology();
        break;
    case 10:
    case 11:
    case 12: setTimeParameter(index - 10, x); break;
    case 13:
    case 14:
    case 15: setSyncType(index - 13, x); break;
    case 16:
    case 17:
    case 21: {
        const int32_t lane = index == 16 ? kSingleSpread : index == 17 ? kSingleOffset : kStereoOffset;
        setLane(lane, x);
        // Index 17 is an offset and neutral at 0.5; the other two are neutral at 0.
        inUse_[static_cast<std::size_t>(index)] = index == 17 ? x != 0.5f : x != 0.0f;
        updateTopology();
        // With gliding times, singleFlow retimes whenever a glide moves. Without them it ignores
        // that movement, so the lines have to be retimed here.
        if (!glidingTimes_)
            retimeSingle();
        break;
    }
    case 18:
    case 28:
    case 31:
        // 0, 3 and 6 are the first lines of the three chains, as numbered in runChain.
        setTapBalance(index == 18 ? 0 : index == 28 ? 3 : 6, x);
        setFeatureInUse(index, x != 0.5f);
        break;
    case 19: setPan(x, kSingleDryLeft, kSingleDryLeft + 1); break;
    case 20: setPan(x, kSingleWetLeft, kSingleWetLeft + 1); break;
    case 22: setLane(kSingleWidth, x); break;
    case 23: ducker_.setThreshold(x); break;
    case 24: ducker_.setDepth(x); break;
    case 25: ducker_.setRelease(x); break;
    case 26:
    case 27:
    case 29:
    case 30: {
        const bool chainA = index < 29;
        const bool spread = index == 26 || index == 29;
        setLane(chainA ? (spread ? kChainASpread : kChainAOffset) : (spread ? kChainBSpread : kChainBOffset), x);
        inUse_[static_cast<std::size_t>(index)] = spread ? x != 0.0f : x != 0.5f;
        updateTopology();
        if (!glidingTimes_) {
            if (chainA)
                retimeDualA();
            else
                retimeDualB();
        }
        break;
    }
    case 32: setBalance(x, kChainABalance, kChainBBalance); break;
    case 33: setDualFeedback(); break;
    case 34: setPan(x, kDualDryLeft, kDualDryLeft + 1); break;
    case 35: setPan(x, kChainALeft, kChainALeft + 1); break;
    case 36: setPan(x, kChainBLeft, kChainBLeft + 1); break;
    case 37: setLane(kDualWidth, x); break;
    case 42: requestChange(EffectOnDryChange); break;
    case 43:
        // x = 0.5 gives 160. It is kept up to date even while the host tempo is in use, so that
        // turning index 44 off finds the current setting.
        manualTempo_ = 20.0 + 280.0 * x;
        if (!useHostTempo_)
            applyTempo(manualTempo_, false);
        break;
    case 44:
        useHostTempo_ = on(x);
        applyTempo(useHostTempo_ ? hostTempo_ : manualTempo_, useHostTempo_);
        break;
    case 46: requestChange(EffectTypeChange); break;
    case 47: forwardChorusFlanger(2, x); break;
    case 48: forwardChorusFlanger(1, x); break;
    case 49: forwardChorusFlanger(0, x); break;
    case 50: forwardChorusFlanger(4, x); break;
    case 52: forwardChorusFlangerDelay(x); break;
    case 54: forwardChorusFlanger(1, x); break;
    case 55: forwardChorusFlanger(2, x); break;
    case 56: forwardChorusFlanger(0, x); break;
    case 57: forwardChorusFlanger(4, x); break;
    case 59: forwardChorusFlangerDelay(x); break;
    case 53:
    case 60:
    case 67:
    case 71:
    case 80:
    case 85:
    case 88: requestChange(PlacementChange); break;
    case 61: forwardPhaser(8, x); break;
    // Six steps: x = 0.5 gives step 3 and so 0.6. The cap keeps x = 1 on the last step.
    case 62: forwardPhaser(3, std::min(5.0f, std::floor(6.0f * x)) * 0.2f); break;
    case 63: forwardPhaser(4, x); break;
    case 64: forwardPhaser(1, x); break;
    // Uses the upper half of the core's range: 0..1 becomes 0.5..1.
    case 66: forwardPhaser(7, (x + 1.0f) * 0.5f); break;
    case 68:
        setLane(kShifterFrequency, x);
        if (fresh)
            forwardFrequencyShifter(2, x);
        break;
    case 69: {
        static constexpr float kBlends[5][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0.5f, 0.5f}};
        // x = 0.5 gives choice 2, left 0 and right 1. Without the cap, x = 1 would index a sixth
        // row that the table does not have.
        const auto c = static_cast<std::size_t>(std::min(4.0f, std::floor(5.0f * x)));
        setLane(kShifterBlendLeft, kBlends[c][0]);
        setLane(kShifterBlendRight, kBlends[c][1]);
        if (fresh) {
            forwardUnitsFrequencyShifter(0, kBlends[c][0]);
            forwardUnitsFrequencyShifter(1, kBlends[c][1]);
        }
        break;
    }
    case 70:
        setLane(kShifterMix, x);
        if (fresh)
            forwardFrequencyShifter(3, x);
        break;
    case 72:
    case 73:
    case 76:
    case 78: {
        const int32_t lane = index == 72 ? kFilterDepth : index == 73 ? kFilterResonance
                             : index == 76 ? kFilterStereoPhase : kFilterCutoff;
        static constexpr int32_t kFilterParameter[4] = {4, 1, 6, 0};
        setLane(lane, x);
        // The table is indexed by distance from kFilterDepth, so the four lanes must stay adjacent
        // and in this order. controlSample has the same table for lanes 32 to 35.
        if (fresh)
            forwardFilter(kFilterParameter[lane - kFilterDepth], x);
        break;
    }
    case 74: forwardFilter(3, x); break;
    case 77: forwardFilter(2, x); break;
    case 79: forwardFilter(5, x); break;
    case 81: forwardPitch(6, x); break;
    case 82: {
        // Gives 0 to 2, and 3 at exactly x = 1, which the last branch below treats like 2.
        const auto c = static_cast<int32_t>(std::floor(3.0f * x));
        pitchCompensation_ = c >= 1;
        glidingTimes_ = (delayMode_ != Modern && delayMode_ != Diffusion) || (effectType_ == Pitch && pitchCompensation_);
        forwardPitch(18, c == 0 ? 0.0f : c == 1 ? 0.5f : 1.0f);
        break;
    }
    case 83:
    // Rounds down to a 24th: 0.51 becomes 12/24, which is 0.5.
    case 84: forwardPitch(index == 83 ? 1 : 2, std::floor(24.0f * x) / 24.0f); break;
    case 86: forwardMicro(3, x); break;
    case 87: {
        struct Preset {
            float up, down, width, gain, depth;
        };
        static constexpr Preset kPresets[3] = {
            {6, -6, 0.5f, 1.0f, 0.0f}, {12, -12, 0.7f, 0.86f, 0.1f}, {7, -7, 1.0f, 0.76f, 1.0f}};
        const Preset& p = kPresets[static_cast<std::size_t>(std::min(2.0f, std::floor(3.0f * x)))];
        // Both shifts are centred on 0.5: the middle preset, 12 and -12, sends 0.56 and 0.44.
        forwardMicro(0, 0.5f + 0.005f * p.up);
        forwardMicro(1, 0.5f + 0.005f * p.down);
        forwardMicro(2, p.width);
        forwardMicro(4, p.gain);
        forwardMicro(5, p.depth);
        break;
    }
    case 89: requestChange(ModeChange); break;
    case 90:
        // An equal target is skipped so the exciters are not handed the same drive again.
        // processFrame consumes the flag, and does so in Modern mode.
        if (x != exciterGlide_.target) {
            exciterGlide_.setTarget(x);
            exciterDriveChanged_ = true;
        }
        if (fresh) {
            for (HarmonicExciter& exciter : exciters_)
                exciter.setDrive(x);
        }
        break;
    case 91:
        // The lane carries Hz rather than 0..1, so its value can go straight to the oscillator.
        setLane(kModernRate, modulationRateHz(x));
        if (fresh && delayMode_ == Modern)
            sine_.setFrequency(modulationRateHz(x), internalRate_);
        break;
    case 92:
        slowBank_.setTarget(1, x);
        if (fresh)
            forEachLine([x](EchoLine& line) { line.setModernDepth(x); });
        break;
    case 93: forEachLine([x](EchoLine& line) { line.setModernStereo(x); }); break;
    case 95: requestChange(BbdTypeChange); break;
    case 96:
    case 105: {
        const float hz = modulationRateHz(x);
        setLane(index == 96 ? kAnalogueRate : kVintageRate, hz);
        if (fresh && delayMode_ == (index == 96 ? Analogue : Vintage))
            for (TriangleLfo& lfo : lfos_)
                lfo.setRate(hz, internalRate_);
        break;
    }
    case 97:
        setLane(kAnalogueDepth, x);
        if (fresh)
            forEachLine([x](EchoLine& line) { line.setAnalogueDepth(x); });
        break;
    case 98: forEachLine([x](EchoLine& line) { line.setAnalogueStereo(x); }); break;
    case 100: {
        // The root is taken before the ramp, so the lane carries what the lines receive: 0.25
        // becomes 0.5.
        const float age = std::sqrt(x);
        setLane(kTapeAge, age);
        if (fresh)
            forEachLine([age](EchoLine& line) { line.setTapeAge(age); });
        break;
    }
    case 101:
        setLane(kTapeDrive, x);
        if (fresh)
            forEachLine([x](EchoLine& line) { line.setTapeDrive(x); });
        break;
    case 102:
        setLane(kTapeDepth, x);
        // Here the lane keeps plain x and the cube is taken on the way out: 0.5 reaches the lines
        // as 0.125. controlSample cubes it too, and the two must agree.
        if (fresh)
            forEachLine([x](EchoLine& line) { line.setTapeDepth(x * x * x); });
        break;
    case 103: forEachLine([x](EchoLine& line) { line.setTapeNoise(x); }); break;
    case 104: requestChange(VintageQualityChange); break;
    case 106:
        setLane(kVintageDepth, x);
        if (fresh) {
            forEachLine([x](EchoLine& line) { line.setVintageDepth(x); });
            updateVintageOutputFilter();
        }
        break;
    case 107: forEachLine([x](EchoLine& line) { line.setVintageStereo(x); }); break;
    case 109:
        // The size has a bank of its own because controlSample forwards it on every fifth call of
        // its ramp, not on each sample.
        diffuserSizeBank_.setTarget(0, x);
        if (fresh)
            forwardDiffuser(0, x);
        break;
    case 110:
        slowBank_.setTarget(0, x);
        if (fresh)
            forwardDiffuser(1, x);
        break;
    case 111:
        setLane(kDiffuserParameter2, x);
        if (fresh)
            forwardDiffuser(2, x);
        break;
    case 112:
        for (EchoUnit& unit : units_)
            unit.setDiffuserSwitch(on(x));
        break;
    case 117:
        separateDualFeedback_ = on(x);
        setDualFeedback();
        break;
    case 120: setLane(kSend, x); break;
    default: break; // displays and unused indices only store
    }
}

// Returns the stored value unless the index is a meter, a display or a setting read back from its
// core. Tempo and decibel readings lie outside 0..1. An index past the table gives 0.
float FXFDelay::getParameter(uint32_t index) const
{
    if (index >= static_cast<uint32_t>(kParameterCount))
        return 0.0f;
    const Ducker& ducker = ducker_;
    const bool dual = on(values_[9]);
    // The second unit of chain 1 in dual routing, of chain 0 otherwise.
    const EchoUnit& displayUnit = units_[dual ? 3 : 1];
    switch (index) {
    case 38: return ducker.isAbove() ? 1.0f : 0.0f;
    // Scales 60 dB of reduction to 1, so -30 dB reads 0.5.
    case 39: return static_cast<float>(-ducker.gainDb() / 60.0);
    case 40: return ducker.gain();
    case 41: return static_cast<float>(ducker.gainDb());
    case 45: return static_cast<float>(tempo_);
    case 49:
        if (effectType_ == Flanger)
            return chorus_[0].getParameter(0);
        break;
    case 56:
        if (effectType_ == Chorus)
            return chorus_[0].getParameter(0);
        break;
    case 51:
    case 58: {
        // The position comes from the copy that is placed to do the work: a unit's core in the
        // loop, the stand-alone one outside it.
        const bool inLoop = effectInLoop_[index == 51 ? 2 : 1];
        return (inLoop ? displayUnit.chorusFlanger(0) : chorus_[0]).getParameter(ChorusFlangerTCSCF::kLfoPositionIndex);
    }
    case 63: return phaser_.getParameter(4);
    case 65:
        return (effectInLoop_[0] ? displayUnit.phaser() : phaser_).getParameter(VevavaDadidi::kLfoPositionIndex);
    case 74: return filter_.getParameter(3);
    case 75:
        return (effectInLoop_[4] ? displayUnit.modulatedFilter() : filter_).getParameter(ModulatedFilter::kLfoDisplayIndex);
    case 94:
    case 99:
    case 108:
        // Shifts an oscillator value of -1..1 to 0..1. Tape and Diffusion have no reading here and
        // report 0.
        if (delayMode_ == Modern)
            return (sine_.sine() + 1.0f) * 0.5f;
        if (delayMode_ == Analogue || delayMode_ == Vintage)
            return (lfos_[0].value + 1.0f) * 0.5f;
        return 0.0f;
    case 113:
    case 114:
    case 115:
    case 116: {
        // Followers 0 and 1 track the input, 2 and 3 the output. A level of 0.1 reads -20; zero
        // has no finite logarithm and is reported as -100.
        const double level = followers_[index - 113].level;
        return level > 0.0 ? static_cast<float>(20.0 * std::log10(level)) : -100.0f;
    }
    default: break;
    }
    return values_[index];
}

} // namespace OV::DSP
