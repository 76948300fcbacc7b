/*
 * Runs host blocks of varying length through a morph stage that works on fixed blocks at one
 * internal rate. ProcessBlock cuts the host block at control boundaries and hands each run to the
 * direct or the converting path. Both paths collect input until a block is full, call
 * ProcessMorphBlock, and meanwhile play what the previous call left in the accumulation area, so
 * the output is at least one block late. The fill level, pending outputs and converters persist
 * between calls, and Reset must clear them together.
 */
#include "engine/effects/morph/BEffectDYXBase.h"

#include "engine/effects/morph/BDyxFftWorkspace.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stands in for absent inputs; a full process block long, because runs read it at their offset.
constexpr float kSilentInput[BEffectBase::kProcessFrames] = {};

// Clamped to 0..1; NaN as 0.
float UnitValue(float value)
{
    // NaN needs its own test: clamp only compares, so it would hand NaN through.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

} // namespace

void BEffectDYXBase::ApplyTransfer(const effect_transfer::DYXValues& values)
{
    // Only the targets move here; Reset, a snapping control value or CopyState can set the current
    // values to them at once.
    morphTarget = UnitValue(values.morph);
    passTarget = UnitValue(values.dry);
    morphMapId = values.mapId;
    linearPhase = values.flag;
    parametersChanged = 1;
}

void BEffectDYXBase::SetValue(float sampleRate)
{
    if (!IsUsableRate(sampleRate))
        sampleRate = IsUsableRate(rate) ? rate : kInternalRate;
    BEffectBase::SetValue(sampleRate);
}

void BEffectDYXBase::Reset()
{
    const ChannelArea area = Area();
    fill = 0;
    pendingCount = 0;
    tailFrames = 0;
    std::fill(area.samples, area.samples + area.channels * (kAccumulation + kBlock), 0.0f);
    const double hostRate = IsUsableRate(rate) ? rate : kInternalRate;
    for (int32_t c = 0; c < area.channels; ++c) {
        // The steps are reciprocal: at a host rate twice the internal one, the input converter
        // advances 2 samples per output and the output converter 0.5.
        area.inputConverters[c].Clear(hostRate / kInternalRate);
        area.outputConverters[c].Clear(kInternalRate / hostRate);
        std::fill(area.pending[c], area.pending[c] + kPendingOutputs, 0.0f);
    }
    morphCurrent = morphTarget;
    passCurrent = passTarget;
    // The node and display pointers are dropped, so they have to be set again after a reset.
    nodeList = nullptr;
    sourceNode = nullptr;
    display = nullptr;
    BEffectBase::Reset();
}

void BEffectDYXBase::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectDYXBase&>(other);
    const bool changed = source.parametersChanged != 0;
    BEffectBase::CopyState(other);
    morphTarget = source.morphTarget;
    passTarget = source.passTarget;
    morphMapId = source.morphMapId;
    linearPhase = source.linearPhase;
    workspace = source.workspace;
    // While idle the copy jumps straight to the new values; with active input the current values
    // are left alone here.
    if (changed && inputActive == 0) {
        morphCurrent = morphTarget;
        passCurrent = passTarget;
    }
}

void BEffectDYXBase::SetMorphNodes(const BDyxMorphNode* list, const BDyxMorphNode* source)
{
    // Only the pointers are kept, so the caller's nodes must stay valid while they are in use.
    nodeList = list;
    sourceNode = source;
}

void BEffectDYXBase::SetDisplay(BDYXResponse* record, int32_t programIndex, int32_t groupIndex, int32_t slotIndex)
{
    display = record;
    displayIdentity[0] = programIndex;
    displayIdentity[1] = groupIndex;
    displayIdentity[2] = slotIndex;
}

void BEffectDYXBase::SetControlBuffers(const float* morph, const float* share)
{
    morphControl = morph;
    shareControl = share;
}

int32_t BEffectDYXBase::GetLatency() const
{
    if (AtInternalRate())
        return kBlock;
    // The block, plus two source samples in each converter.
    const double hostRate = rate;
    // Two input samples are 2 host frames, two output samples are 2 internal ones: at twice the
    // internal rate the sum is 2 * kBlock + 2 + 4.
    return static_cast<int32_t>(std::lround(kBlock * hostRate / kInternalRate + 2.0 + 2.0 * hostRate / kInternalRate));
}

bool BEffectDYXBase::AtInternalRate() const
{
    // The latency and the choice of path share this test, so the reported delay matches the path
    // taken.
    return std::fabs(rate - kInternalRate) < 0.1f;
}

void BEffectDYXBase::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const ChannelArea area = Area();
    const int32_t live = std::clamp(inputChannelCount, 0, area.channels);
    DryStage(context, frames, overwrite, false);
    const bool first = resetFlag != 0;
    resetFlag = 0;
    // The thread index picks the transform slot, so it is held within the existing slots.
    const int32_t thread = std::clamp(context.threadIndex, 0, BDyxFftWorkspace::kSlots - 1);

    const float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    const bool controlled = HasModulationBuffers();
    int32_t left = frames;
    int32_t offset = 0;
    int32_t index = 0;
    bool snap = first;
    while (left > 0) {
        int32_t run = left;
        if (controlled) {
            // The countdown survives the host block: with 10 frames left over, the first run is 10
            // frames long. At 0 the run is empty and new control values are taken before any
            // audio.
            run = std::min(controlCountdown, left);
            controlCountdown -= run;
        }
        if (run > 0) {
            for (int32_t c = 0; c < area.channels; ++c) {
                const float* source = c < live && inputs[c] != nullptr ? inputs[c] : kSilentInput;
                in[c] = source + offset;
                out[c] = context.scratch[c] + offset;
            }
            ProcessAtInternalRate(thread, in, out, run);
        }
        if (controlled && controlCountdown == 0) {
            controlCountdown = kControlBlock;
            // Past the last control value the targets simply stay as they are.
            if (index < BRenderThreadArea::kControlValues)
                TakeControlValues(index, snap);
            // Only the first control value after a reset snaps.
            snap = false;
            ++index;
        }
        left -= run;
        offset += run;
    }
    // Output channels beyond this instance's own would otherwise carry stale scratch contents into
    // the output stage.
    for (int32_t c = area.channels; c < std::clamp(outputChannelCount, 0, kMaxChannels); ++c)
        std::fill(context.scratch[c], context.scratch[c] + frames, 0.0f);

    const int32_t tail = static_cast<int32_t>((kAccumulation + 2 * kBlock) * (rate / kInternalRate));
    // Active input reloads the tail; without it the tail counts down by the frames processed and
    // stops at 0.
    tailFrames = inputActive != 0 ? tail : std::max(0, tailFrames - frames);
    OutputStage(context, frames, overwrite, false);
}

void BEffectDYXBase::TakeControlValues(int32_t index, bool snap)
{
    const float morph = morphControl != nullptr ? morphControl[index] : morphTarget;
    // The share is the complement of the pass value: a share of 0.25 gives a pass target of 0.75.
    // Without a buffer the present target is turned round twice and so is kept.
    const float share = shareControl != nullptr ? shareControl[index] : 1.0f - passTarget;
    morphTarget = UnitValue(morph);
    passTarget = UnitValue(1.0f - share);
    if (snap) {
        morphCurrent = morphTarget;
        passCurrent = passTarget;
    }
}

void BEffectDYXBase::ProcessAtInternalRate(int32_t thread, const float* const* in, float* const* out, int32_t frames)
{
    if (AtInternalRate())
        ProcessDirect(thread, in, out, frames);
    else
        ProcessConverted(thread, in, out, frames);
}

void BEffectDYXBase::ProcessDirect(int32_t thread, const float* const* in, float* const* out, int32_t frames)
{
    const ChannelArea area = Area();
    int32_t done = 0;
    while (done < frames) {
        // A run stops at the block's edge, so neither copy reaches past the input block or the
        // part of the accumulation being played.
        const int32_t run = std::min(frames - done, kBlock - fill);
        for (int32_t c = 0; c < area.channels; ++c) {
            std::memcpy(InputBlock(area, c) + fill, in[c] + done, sizeof(float) * size_t(run));
            std::memcpy(out[c] + done, Accumulation(area, c) + fill, sizeof(float) * size_t(run));
        }
        fill += run;
        done += run;
        if (fill == kBlock) {
            // By now the whole accumulated block has been played and the input block is full, so
            // both may be used anew.
            ProcessMorphBlock(thread);
            fill = 0;
        }
    }
}

// Output k of the call is computed only once the input converter has read
// past host frame k, so input and output stay one block and the converters'
// reach apart; outputs for frames beyond the call wait as pending outputs.
void BEffectDYXBase::ProcessConverted(int32_t thread, const float* const* in, float* const* out, int32_t frames)
{
    const ChannelArea area = Area();
    const int32_t handed = std::min(pendingCount, frames);
    for (int32_t c = 0; c < area.channels; ++c) {
        float* waiting = area.pending[c];
        std::copy(waiting, waiting + handed, out[c]);
        // Outputs this call had no room for move to the front and come first in the next call.
        std::copy(waiting + handed, waiting + pendingCount, waiting);
        area.inputConverters[c].Attach(in[c], frames);
        // The output converter stays attached between calls and resumes mid-block; only after a
        // reset does it need attaching here.
        if (area.outputConverters[c].source == nullptr)
            area.outputConverters[c].Attach(Accumulation(area, c), kBlock);
    }
    // Host frame of the next output converter value.
    int32_t next = pendingCount;
    for (;;) {
        int32_t filled = fill;
        int32_t reached = next;
        for (int32_t c = 0; c < area.channels; ++c) {
            BDyxResampler& input = area.inputConverters[c];
            BDyxResampler& output = area.outputConverters[c];
            float* block = InputBlock(area, c);
            // Each channel starts from the same fill and frame. Their converters advance in step,
            // so the last channel's counts hold for all.
            filled = fill;
            while (filled < kBlock && input.HasSamples())
                block[filled++] = input.Next();
            reached = next;
            // An input position of 10 allows outputs up to frame 9. The position can pass the end
            // of the call, and those extra outputs become pending.
            for (; reached < input.position && output.HasSamples(); ++reached) {
                const float value = output.Next();
                if (reached < frames)
                    out[c][reached] = value;
                else if (reached - frames < kPendingOutputs)
                    area.pending[c][reached - frames] = value;
            }
        }
        fill = filled;
        next = reached;
        // A block still short means the input is used up.
        if (fill < kBlock)
            break;
        for (int32_t c = 0; c < area.channels; ++c)
            area.outputConverters[c].Detach();
        ProcessMorphBlock(thread);
        fill = 0;
        for (int32_t c = 0; c < area.channels; ++c)
            area.outputConverters[c].Attach(Accumulation(area, c), kBlock);
    }
    // Rounding may leave the output converter a sample short of the input.
    for (int32_t c = 0; c < area.channels && next < frames; ++c)
        std::fill(out[c] + next, out[c] + frames, 0.0f);
    // If next ends 2 frames past the call, 2 outputs are pending; a shortfall counts as none.
    pendingCount = std::clamp(next - frames, 0, kPendingOutputs);
    for (int32_t c = 0; c < area.channels; ++c)
        area.inputConverters[c].Detach();
}
