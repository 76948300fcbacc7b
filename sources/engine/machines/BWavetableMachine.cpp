/*
 * Holds the settings of one wavetable voice and turns them into ramp targets, a start phase and a
 * choice of render family. StartNote must run before Render, because it binds the table set that
 * Render plays; SetFrequency then feeds the pitch before each block. Settings changed during a
 * note reach the slow ramp through CopyState.
 */
#include "engine/machines/BWavetableMachine.h"

#include "engine/machines/WavetableKernels.h"
#include "engine/parblocks/BParSrcMode.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Each copy a voice renders gets a seed of its own, in the order copies are
// made, so that notes that start together draw different phases.
std::atomic<uint32_t> wavetableCopySeeds{1};

} // namespace

BMachineBase* BWavetableMachine::CloneInto(void* memory) const
{
    auto* copy = new (memory) BWavetableMachine(*this);
    // Relaxed order is enough, as only the uniqueness of the counter value matters. Multiplying by
    // an odd constant maps distinct 32-bit counters to distinct seeds; the product is 0 only when
    // the counter has wrapped to 0, and 1 is used then.
    uint32_t seed = wavetableCopySeeds.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B9u;
    copy->startPhaseRandom.seed(seed != 0 ? seed : 1u);
    return copy;
}

void BWavetableMachine::SetRampLengths(float rate)
{
    slowRamp.SetLength(rate, kWavetableSlowRampChunks);
    fastRamp.SetLength(rate, kWavetableFastRampChunks);
    OV::DSP::setVoiceSampleRate(oscState.sampleRate, oscState.reciprocalRate, double(rate));
}

void BWavetableMachine::SetValue(float value)
{
    BMachineBase::SetValue(value);
    slowRamp.Clear();
    fastRamp.Clear();
    SetRampLengths(value);
}

void BWavetableMachine::SetValueDirect(float value)
{
    // Stored directly instead of through SetValue, which would clear the ramps of a sounding
    // voice.
    rate = value;
    SetRampLengths(value);
}

void BWavetableMachine::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BWavetableMachine&>(other);
    SetTablePosition(source.tablePosition);
    SetForm(source.form);
    SetFormMode(source.formMode);
    SetQuality(source.quality);
    SetPhaseRandom(source.phaseRandom);
    SetStartPhase(source.startPhase);
    // No ramp target is set for the frequency here: SetFrequency compares against that target to
    // decide between a jump and a glide. The bound tableSet is not taken over either, so a running
    // note keeps its table.
    frequency = source.frequency;
    SetInharmonic(source.inharmonic);
    SetFamily(source.family != 0);
    slowRamp.SetTarget(WavetableRamp::kForm, form);
    slowRamp.SetTarget(WavetableRamp::kPosition, tablePosition);
    slowRamp.SetTarget(WavetableRamp::kInharmonic, inharmonic);
}

void BWavetableMachine::ApplySourceParameters(const BParSrcMode& block, float)
{
    SetTablePosition(block.position);
    SetFormMode(block.formType);
    SetForm(block.form);
    SetStartPhase(block.phase);
    SetPhaseRandom(block.phaseRandom);
    SetQuality(block.quality);
    SetFamily(block.wavetableSwitch);
    SetInharmonic(block.inharmonic);
}

void BWavetableMachine::SetFormMode(int32_t mode)
{
    formMode = std::clamp(mode, 0, kLastFormMode);
}

void BWavetableMachine::SetQuality(int32_t value)
{
    // Every value but "Lo-Fi", "Medium" and "High" is "Best".
    quality = value == 0 || value == 1 || value == 2 ? value : kLastQuality;
}

void BWavetableMachine::SetFrequency(float hz)
{
    // Written as a negated comparison so that NaN fails it too.
    if (!(hz >= 0.0f) || std::isinf(hz))
        hz = 0.0f;
    // Compared with the ramp's target, not its current value, so repeating 440 during a glide to
    // 440 leaves the glide alone. A target of 0 means no pitch yet, and gliding up from it would
    // be heard as a sweep.
    const float held = slowRamp.target[WavetableRamp::kFrequency];
    if (held == 0.0f || std::isnan(held))
        slowRamp.SetImmediate(WavetableRamp::kFrequency, hz);
    else if (hz != held)
        slowRamp.SetTarget(WavetableRamp::kFrequency, hz);
    frequency = hz;
}

void BWavetableMachine::StartNote(double)
{
    tableSet = wavetableData;
    // The order must match the lane indices of WavetableRamp. The fast ramp gets no frequency.
    const float values[4] = {tablePosition, form, frequency, inharmonic};
    for (int32_t lane = 0; lane < 4; ++lane) {
        slowRamp.SetImmediate(lane, values[lane]);
        if (lane != WavetableRamp::kFrequency)
            fastRamp.SetImmediate(lane, values[lane]);
    }
    OV::DSP::randomStartPhase(startPhaseRandom, oscState.phase, oscState.secondPhase, startPhase, phaseRandom);
    noteStarted = true;
}

void BWavetableMachine::Render(const BVoice& voice, float* const* outputs, int32_t& frames, const float* pitchMod)
{
    // Without a table the outputs are left unwritten, though `frames` still returns 0.
    if (tableSet == nullptr || tableSet->FrameCount() < 1 || frames <= 0) {
        frames = 0;
        return;
    }
    // The inharmonic family needs the quadrature frames and their DC.
    const auto count = tableSet->frames.size();
    // Both arrays need one entry per table frame; if either size differs, the voice falls back to
    // the plain family.
    if (family != 0 && tableSet->quadratureFrames.size() == count && tableSet->frameDc.size() == count)
        RenderInharmonicFamily(*this, voice, outputs, frames, pitchMod);
    else
        RenderPlainFamily(*this, voice, outputs, frames, pitchMod);
}
