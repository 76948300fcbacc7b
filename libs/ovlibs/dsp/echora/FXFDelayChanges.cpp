// The Echora delay's structural changes: each waits behind its own fade of
// the whole output, applies in silence and fades back.
#include "dsp/echora/FXFDelay.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

// Marks the change before applyChange runs, because applyChange may clear the mark again: at once
// while suspended, or when nothing differs and no fade is closing. A mark that survives is picked
// up by controlSample, which applies the change once its fade has settled at zero and then reopens
// the fade.
void FXFDelay::requestChange(Change kind)
{
    pendingChange_[static_cast<std::size_t>(kind)] = true;
    anyPending_ = true;
    applyChange(kind);
}

void FXFDelay::applyChange(Change kind)
{
    const auto k = static_cast<std::size_t>(kind);
    // Derive the new setting; an unchanged one needs no fade.
    bool differs = true;
    // The last two kinds skip the comparison, so differs stays true and each request for them
    // fades, even with an equal value.
    switch (kind) {
    case RoutingChange: differs = routing_ != (on(values_[9]) ? (on(values_[6]) ? DualParallel : DualSerial)
                                                               : (on(values_[7]) ? (on(values_[8]) ? PingPongLeft
                                                                                                   : PingPongRight)
                                                                                 : Single));
        break;
    case EffectTypeChange: differs = effectType_ != choice(values_[46], 8); break;
    case ModeChange: differs = delayMode_ != choice(values_[89], 5); break;
    case VintageQualityChange: differs = vintageQuality_ != choice(values_[104], 4); break;
    case BbdTypeChange: differs = bbdType_ != choice(values_[95], 4); break;
    case EffectOnDryChange:
    case PlacementChange: break;
    }
    // A fade already closing reopens through controlSample, with or without a change.
    if (!differs) {
        // With the fade target still open, the mark is simply dropped. If the target is already
        // zero, an earlier request is closing the fade and the mark must stay, or controlSample
        // would not set the target back to one and the output would remain silent. This happens
        // when a mode goes from 0 to 2 and back to 0 during the fade.
        if (changeFade_[k].pending(0) != 0.0f)
            pendingChange_[k] = false;
        return;
    }
    // While running, the new setting is not kept here. It is derived from values_ again when the
    // fade lands, so the latest of several requests wins.
    if (!suspended) {
        changeFade_[k].setTarget(0, 0.0f);
        return;
    }
    pendingChange_[k] = false;
    applyNow(kind, false);
}

void FXFDelay::applyNow(Change kind, bool fromControl)
{
    switch (kind) {
    case RoutingChange:
        applyRouting();
        // After a finished fade the lines and units still hold sound written under the old
        // routing. Clearing them keeps it from surfacing in the new one as the output reopens.
        if (fromControl)
            resetModulation();
        break;
    case EffectTypeChange: applyEffectType(false); break;
    case ModeChange: applyDelayMode(); break;
    case VintageQualityChange: applyVintageQuality(); break;
    case BbdTypeChange: applyBbdType(); break;
    case EffectOnDryChange: applyEffectOnDry(); break;
    case PlacementChange: applyEffectPlacement(); break;
    }
}

// Value 9 picks dual over single. In dual, value 6 picks parallel over serial; in single, value 7
// turns ping-pong on and value 8 picks its side. So 9 off, 7 on and 8 off gives PingPongRight, and
// value 6 has no say. applyChange repeats this expression; the two must agree, or a change would
// be missed.
bool FXFDelay::applyRouting()
{
    routing_ = on(values_[9]) ? (on(values_[6]) ? DualParallel : DualSerial)
                              : (on(values_[7]) ? (on(values_[8]) ? PingPongLeft : PingPongRight) : Single);
    retimeSingle();
    setSingleFeedback();
    return true;
}

// Without force, an unchanged type returns false before anything is reset. applyEffectPlacement
// forces it, since there the type stays the same while the unit switches and hooks have to be
// rebuilt.
bool FXFDelay::applyEffectType(bool force)
{
    const int32_t type = choice(values_[46], 8);
    if (type == effectType_ && !force)
        return false;
    effectType_ = type;
    switch (type) {
    case Phaser: phaser_.reset(); break;
    case Chorus:
    case Flanger: {
        const bool chorus = type == Chorus;
        for (ChorusFlangerTCSCF& core : chorus_) {
            core.reset();
            core.setParameter(5, chorus ? 1.0f : 0.0f);
        }
        for (EchoUnit& unit : units_)
            unit.setChorusFlangerParameter(5, chorus ? 1.0f : 0.0f);
        // The pair shares one set of cores: the selected effect's values return.
        static constexpr int32_t kChorusIndices[5][2] = {{54, 1}, {55, 2}, {56, 0}, {57, 4}, {59, 7}};
        static constexpr int32_t kFlangerIndices[5][2] = {{48, 1}, {47, 2}, {49, 0}, {50, 4}, {52, 7}};
        for (const auto& row : chorus ? kChorusIndices : kFlangerIndices) {
            const float x = values_[static_cast<std::size_t>(row[0])];
            // Parameter 7 takes its own path because the two stand-alone cores get different
            // values for it.
            if (row[1] == 7)
                forwardChorusFlangerDelay(x);
            else
                forwardChorusFlanger(row[1], x);
        }
        break;
    }
    case FrequencyShifter: freqShifter_.reset(); break;
    case Filter: filter_.reset(); break;
    case Pitch: pitch_.reset(); break;
    case MicroPitch: micro_.reset(); break;
    default: break;
    }
    setUnitEffects();
    // Times glide outside Modern and Diffusion, and also when Pitch runs with compensation. Mode,
    // effect and compensation all feed this flag, so applyDelayMode and parameter 82 work it out
    // with the same expression.
    glidingTimes_ = (delayMode_ != Modern && delayMode_ != Diffusion) || (effectType_ == Pitch && pitchCompensation_);
    rebuildHooks();
    return true;
}

// Each unit has its own copy of the effects. A switch is true when its effect is the selected type
// and its placement flag puts it in the loop, so at most one of the seven is on.
void FXFDelay::setUnitEffects()
{
    const auto inLoop = [this](int32_t type, int32_t flag) {
        return effectType_ == type && effectInLoop_[static_cast<std::size_t>(flag)];
    };
    for (EchoUnit& unit : units_) {
        unit.setPhaser(inLoop(Phaser, 0));
        unit.setChorus(inLoop(Chorus, 1));
        unit.setFlanger(inLoop(Flanger, 2));
        unit.setFreqShifter(inLoop(FrequencyShifter, 3));
        unit.setFilter(inLoop(Filter, 4));
        unit.setPitch(inLoop(Pitch, 5));
        unit.setMicro(inLoop(MicroPitch, 6));
    }
}

// Decides where the stand-alone effect runs. Outside the loop it works on the output; inside the
// loop the units do the work and it is needed just for the dry signal, if effectOnDry_ asks for
// that. The inLoop test makes the hooks exclude each other, so the core gets at most one pass per
// frame.
void FXFDelay::rebuildHooks()
{
    static constexpr int32_t kLoopFlag[8] = {-1, 0, 1, 2, 3, 4, 5, 6};
    const int32_t flag = kLoopFlag[static_cast<std::size_t>(std::clamp(effectType_, 0, 7))];
    const bool inLoop = flag >= 0 && effectInLoop_[static_cast<std::size_t>(flag)];
    outputHook_ = effectType_ >= Phaser && !inLoop ? Hook::Selected : Hook::None;
    dryHook_ = effectOnDry_ && effectType_ >= Phaser && inLoop ? Hook::Selected : Hook::None;
}

bool FXFDelay::applyDelayMode()
{
    const int32_t mode = choice(values_[89], 5);
    if (mode == delayMode_)
        return false;
    delayMode_ = mode;
    updateTopology();
    glidingTimes_ = (delayMode_ != Modern && delayMode_ != Diffusion) || (effectType_ == Pitch && pitchCompensation_);
    static constexpr int32_t kLineKind[5] = {0, 1, 2, 3, 0};
    for (EchoLine& line : lines_)
        line.setKind(kLineKind[mode]);
    sine_.setFrequency(mode == Diffusion ? 0.0f : rampBank_.pending(36), internalRate_);
    for (EchoUnit& unit : units_)
        unit.setDiffusion(mode == Diffusion);
    resetModulation();
    for (Limiter& limiter : limiters_)
        limiter.setParameter(4, 0.0f);
    clearColour();
    retimeAll();
    setTimeGlideSpeed();
    if (mode == Analogue || mode == Vintage) {
        // controlSample passes these lanes to the oscillators only while they move and their mode
        // is active, so a rate set under another mode has not arrived yet. pending takes the value
        // the ramp is heading for.
        const float hz = rampBank_.pending(mode == Analogue ? 37 : 42);
        for (TriangleLfo& lfo : lfos_)
            lfo.setRate(hz, internalRate_);
    }
    return true;
}

bool FXFDelay::applyVintageQuality()
{
    const int32_t q = choice(values_[104], 4);
    if (q == vintageQuality_)
        return false;
    vintageQuality_ = q;
    struct Quality {
        float ratio, colour;
        bool plain;
        float scale;
    };
    static constexpr Quality kQualities[4] = {
        {0.125f, 0.651f, true, 1.0f}, {0.25f, 0.1f, false, 0.4f}, {0.5f, 0.31f, false, 0.73f}, {1.0f, 1.0f, false, 1.2f}};
    const Quality& quality = kQualities[static_cast<std::size_t>(q)];
    for (EchoLine& line : lines_)
        line.setVintageQuality(quality.ratio, quality.colour, quality.plain);
    vintageFilter_.setScale(quality.scale);
    // The retune reads clock and delays back from the lines, so it follows their update.
    updateVintageOutputFilter();
    return true;
}

bool FXFDelay::applyBbdType()
{
    const int32_t t = choice(values_[95], 4);
    if (t == bbdType_)
        return false;
    bbdType_ = t;
    static constexpr int32_t kStageType[4] = {3, 2, 1, 0};
    static constexpr float kClockScale[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    for (EchoLine& line : lines_)
        line.setBbdType(kStageType[t], kClockScale[t]);
    return true;
}

// applyEffectType returns early when the type is unchanged and then leaves the hooks alone, so
// they are rebuilt here. Otherwise the new flag would not reach dryHook_ until a later effect or
// placement change.
void FXFDelay::applyEffectOnDry()
{
    effectOnDry_ = on(values_[42]);
    applyEffectType(false);
    rebuildHooks();
}

// The seven placement parameters share one change kind, so all flags are read again whichever of
// them moved. The table follows the flag order used in setUnitEffects.
void FXFDelay::applyEffectPlacement()
{
    static constexpr int32_t kPlacementIndex[7] = {67, 60, 53, 71, 80, 85, 88};
    for (std::size_t i = 0; i < 7; ++i)
        effectInLoop_[i] = on(values_[static_cast<std::size_t>(kPlacementIndex[i])]);
    applyEffectType(true);
}

// The exciters run in Modern and this filter in Vintage, so on a mode change neither should resume
// with state from its last use.
void FXFDelay::clearColour()
{
    for (HarmonicExciter& exciter : exciters_)
        exciter.clear();
    vintageFilter_.clear();
}

void FXFDelay::resetModulation()
{
    resetSources();
    for (std::size_t i = 0; i < kLines; ++i)
        lines_[i].clear(i >= 6);
    clearSharedBuffers();
    for (EchoUnit& unit : units_)
        unit.clear();
    retimeAll();
}

} // namespace OV::DSP
