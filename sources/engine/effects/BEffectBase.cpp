/*
 * Carries what effects share: input and output pointers for a block, levels that glide to their
 * targets, and buffers kept per render thread. Sends are written to the sending thread's own delay
 * ring, and the rings are merged into the first when FeedSideChain or ReadSendInput fetches the
 * block. DryStage prepares the dry signal in the thread's process buffer and OutputStage adds it
 * to the wet one, so DryStage goes first. ResizeDelayBuffers closes the bus while the rings change
 * shape.
 */
#include "engine/units/BEffectBase.h"

#include "engine/patch/BAudioTasks.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/units/BRenderThreadArea.h"
#include "formats/files/BAppSettings.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

int32_t ClampChannelCount(int32_t count)
{
    return std::clamp(count, 0, BEffectBase::kMaxChannels);
}

bool IsValidChannel(int32_t channel)
{
    return channel >= 0 && channel < BEffectBase::kMaxChannels;
}

} // namespace

BEffectBase::BEffectBase()
{
    // Without pool memory an array stays empty; the buffer users test the count.
    const int32_t threads = BAppSettings::Get().GetProcessingThreadCount();
    processBuffers.SetAllocator(GetGlobalEnginePool());
    processBuffers.Resize(threads);
    delayBuffers.SetAllocator(GetGlobalEnginePool());
    delayBuffers.Resize(threads);
}

BEffectBase::~BEffectBase() = default;

void BEffectBase::SetValue(float sampleRate)
{
    rate = sampleRate;
    Reset();
}

void BEffectBase::ResendCoreParameters()
{
    // Goes straight to SendCoreParameter, because SetCoreParameter would drop these values as
    // unchanged.
    for (int32_t slot = 0; slot < sentCoreCount; ++slot)
        SendCoreParameter(sentCoreIndices[slot], sentCoreValues[slot]);
}

// `other` must be a BEffectBase, as the cast is unchecked. Targets are copied on each call; the
// running levels jump only when this instance is idle and the source's change flag is raised.
void BEffectBase::CopyState(const BSoundObj& other)
{
    BSoundObj::CopyState(other);
    const auto& source = static_cast<const BEffectBase&>(other);
    outputLevelTarget = source.outputLevelTarget;
    dryLevelTarget = source.dryLevelTarget;
    routingIndex = source.routingIndex;
    if (source.parametersChanged != 0)
    {
        // An idle instance takes the new levels at once, a sounding one keeps smoothing.
        if (inputActive == 0)
        {
            outputLevel = source.outputLevelTarget;
            dryLevel = source.dryLevelTarget;
        }
        // Lowered on the source itself, so one change is picked up by one copy.
        source.parametersChanged = 0;
    }
}

// Levels jump to their targets, so the first block after a reset has no ramp. The delay rings are
// left alone, which means pending bus input survives.
void BEffectBase::Reset()
{
    ResetSmoothing();
    controlCountdown = 0;
    resetFlag = 1;
    inputActive = 0;
    dryDelay.clear();
}

// Sends a value only when it differs from the last one remembered for that index. Once
// kCoreParameterMemo indices are remembered, a further index is still sent, but on each call, and
// ResendCoreParameters does not repeat it.
void BEffectBase::SetCoreParameter(int32_t index, float value)
{
    if (index < 0 || index > INT16_MAX)
        return;
    // NaN has to go before the comparison below, since it never equals itself and would be sent
    // each time.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    int32_t slot = 0;
    while (slot < sentCoreCount && sentCoreIndices[slot] != index)
        ++slot;
    if (slot < sentCoreCount && sentCoreValues[slot] == value)
        return;
    SendCoreParameter(index, value);
    if (slot == sentCoreCount)
    {
        if (slot == kCoreParameterMemo)
            return;
        sentCoreIndices[slot] = static_cast<int16_t>(index);
        ++sentCoreCount;
    }
    sentCoreValues[slot] = value;
}

void BEffectBase::SetInputBuffer(float* buffer, int32_t channel)
{
    if (IsValidChannel(channel))
        inputs[channel] = buffer;
}

void BEffectBase::SetOutputBuffer(float* buffer, int32_t channel)
{
    if (IsValidChannel(channel))
        outputs[channel] = buffer;
}

// Copies pointers, not samples: afterwards each output is the input's own buffer, and a write to
// one changes the other.
void BEffectBase::PassThrough()
{
    std::copy(std::begin(inputs), std::end(inputs), std::begin(outputs));
}

float* BEffectBase::GetOutputBuffer(int32_t channel) const
{
    return IsValidChannel(channel) ? outputs[channel] : nullptr;
}

float* BEffectBase::GetInputBuffer(int32_t channel) const
{
    return IsValidChannel(channel) ? inputs[channel] : nullptr;
}

void BEffectBase::SetBlockSize(int32_t frames)
{
    blockLength = std::clamp(frames, 0, kProcessFrames);
}

void BEffectBase::SetChannelCount(int32_t count)
{
    inputChannelCount = ClampChannelCount(count);
    outputChannelCount = inputChannelCount;
}

void BEffectBase::SetInputChannelCount(int32_t count)
{
    inputChannelCount = ClampChannelCount(count);
}

void BEffectBase::SetOutputChannelCount(int32_t count)
{
    outputChannelCount = ClampChannelCount(count);
}

void BEffectBase::SetInputActive(bool active)
{
    inputActive = active ? 1 : 0;
}

bool BEffectBase::IsSounding() const
{
    return inputActive != 0 || HasPendingBusInput();
}

// Looks at ring 0 for the shape, which ResizeDelayBuffers gives to the others as well, then at
// each ring for unread frames, as any thread may have sent.
bool BEffectBase::HasPendingBusInput() const
{
    // Rings being resized are not read; the resize empties them anyway.
    if (suspended != 0 || delayBuffers.GetCount() == 0 || delayBuffers[0].channels <= 0 ||
        delayBuffers[0].frames <= 0)
        return false;
    for (int32_t t = 0; t < delayBuffers.GetCount(); ++t)
        if (delayBuffers[t].validFrames > 0)
            return true;
    return false;
}

// Sets the target only; OutputStage glides there over the following samples.
void BEffectBase::SetOutputGain(float gain)
{
    outputLevelTarget = gain;
}

void BEffectBase::ResetSmoothing()
{
    outputLevel = outputLevelTarget;
    dryLevel = dryLevelTarget;
}

void BEffectBase::CopyParameters(const BEffectBase& other)
{
    outputLevel = other.outputLevel;
    dryLevel = other.dryLevel;
}

// Input and output get the same row, so the effect works in place. A negative thread or a failed
// growth leaves the pointers as they were.
void BEffectBase::UseProcessBuffer(int32_t thread, int32_t channels)
{
    if (thread < 0)
        return;
    // An engine may run more threads than the settings named at construction.
    if (thread >= processBuffers.GetCount() && processBuffers.SetCount(thread + 1) != kMemOK)
        return;
    BMultiChannelProcessBuffer& buffer = processBuffers[thread];
    buffer.SetFrameCount(kProcessFrames);
    buffer.SetChannelCount(channels);
    const BMultiChannelProcessBuffer& first = processBuffers[0];
    for (int32_t c = 0; c < channels && c < kMaxChannels; ++c) {
        float* row = first.GetChannel(c);
        SetInputBuffer(row, c);
        SetOutputBuffer(row, c);
    }
}

bool BEffectBase::BusInputOpen() const
{
    return suspended == 0 && delayBuffers.GetCount() > 0 && delayBuffers[0].IsUsable();
}

// Each thread writes the ring of its own index, so senders on different threads do not meet in one
// ring. While the bus is closed or the index has no ring, the send is dropped.
void BEffectBase::AddToInputBus(BRenderThreadArea& context, int32_t delay, int32_t frames)
{
    const int32_t thread = context.threadIndex;
    if (!BusInputOpen() || thread < 0 || thread >= delayBuffers.GetCount())
        return;
    const float* rows[kMaxChannels] = {};
    for (int32_t c = 0; c < kMaxChannels; ++c)
        rows[c] = context.sendChannels[c];
    delayBuffers[thread].Write(rows, delay, std::clamp(frames, 0, kProcessFrames), false);
}

void BEffectBase::MergeProcessBuffers()
{
    if (processBuffers.GetCount() == 0)
        return;
    BMultiChannelProcessBuffer& first = processBuffers[0];
    for (int32_t t = 1; t < processBuffers.GetCount(); ++t) {
        BMultiChannelProcessBuffer& other = processBuffers[t];
        if (other.validFrames > 0)
            first.Merge(other);
        // Emptied once merged, or the next merge would take the same frames again.
        other.validFrames = 0;
    }
}

void BEffectBase::ResizeDelayBuffers(int32_t delayFrames, BAudioTaskQueue* queue)
{
    if (delayBuffers.GetCount() == 0 || !delayBuffers[0].NeedsResize(inputChannelCount, delayFrames))
        return;
    // Order matters: the flag goes up through the queue, the rings change, the flag comes down.
    // While it is up, BusInputOpen and HasPendingBusInput answer false, so the bus methods neither
    // read nor write the rings.
    RunAudioTask(queue, [this] { suspended = 1; });
    for (int32_t t = 0; t < delayBuffers.GetCount(); ++t) {
        BMultiChannelDelayBuffer& ring = delayBuffers[t];
        ring.SetChannelCount(inputChannelCount);
        ring.SetLatency(delayFrames);
    }
    RunAudioTask(queue, [this] { suspended = 0; });
}

// Needs at least one ring; both callers ensure that through BusInputOpen.
void BEffectBase::MergeDelayBuffers(int32_t frames)
{
    BMultiChannelDelayBuffer& first = delayBuffers[0];
    for (int32_t t = 1; t < delayBuffers.GetCount(); ++t)
        first.MergeFrom(delayBuffers[t], frames);
}

void BEffectBase::FeedSideChain(int32_t frames)
{
    if (!BusInputOpen() || processBuffers.GetCount() == 0)
        return;
    frames = std::clamp(frames, 0, kProcessFrames);
    // Merging comes first, because ReadOut is then called on ring 0 alone.
    MergeDelayBuffers(frames);
    BMultiChannelProcessBuffer& side = processBuffers[0];
    float* rows[kMaxChannels] = {};
    // Rows too short for the block take nothing; the ring still moves on.
    for (int32_t c = 0; c < kMaxChannels && side.frames >= frames; ++c)
        rows[c] = side.GetChannel(c);
    delayBuffers[0].ReadOut(rows, frames);
    side.validFrames = frames;
}

// The same fetch as FeedSideChain, but into the input buffers; channels past inputChannelCount get
// a null row.
void BEffectBase::ReadSendInput(int32_t frames)
{
    if (!BusInputOpen())
        return;
    frames = std::clamp(frames, 0, kProcessFrames);
    MergeDelayBuffers(frames);
    float* rows[kMaxChannels] = {};
    for (int32_t c = 0; c < std::min(inputChannelCount, kMaxChannels); ++c)
        rows[c] = inputs[c];
    delayBuffers[0].ReadOut(rows, frames);
}

namespace {

// One level ramp shared by every channel of a stage: decided once per call;
// while ramping each sample takes the running level, which then moves 1/180
// of the way to the target; settled, the target applies as a constant. Every
// channel starts from the level at entry; the level after the last channel stays.
float ApplyLevelRamp(const float* source, float* destination, int32_t frames, bool overwrite, float level,
                     float target, bool ramping)
{
    if (!ramping)
    {
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = overwrite ? target * source[i] : destination[i] + target * source[i];
        return level;
    }
    for (int32_t i = 0; i < frames; ++i)
    {
        destination[i] = overwrite ? level * source[i] : destination[i] + level * source[i];
        // From level 0 to target 1 the first samples take 0, 0.0056 and 0.0111, and after 180
        // samples the level is near 0.63. The steps shrink towards the target, and LevelChanged
        // decides when it counts as settled.
        level += (target - level) * 0.0055555557f;
    }
    return level;
}

} // namespace

void BEffectBase::DryStage(BRenderThreadArea& context, int32_t frames, bool overwrite, bool fromScratch)
{
    if (dryDisabled != 0)
        return;
    constexpr float kInaudible = 1.0f / 65536.0f;
    // 1/65536 is about -96 dB. Both target and running level must be below it, so a fade-out
    // finishes before the stage stops. The negated test also catches a NaN target. Clearing
    // dryPresent tells OutputStage there is nothing to add.
    if (!(dryLevelTarget >= kInaudible) && dryLevel < kInaudible)
    {
        dryPresent = 0;
        return;
    }
    frames = std::clamp(frames, 0, kProcessFrames);
    const int32_t channels = ClampChannelCount(outputChannelCount);
    const bool ramping = LevelChanged(dryLevel, dryLevelTarget);
    // Each channel restarts from this level; carrying dryLevel over would give later channels a
    // different ramp.
    const float start = dryLevel;
    const int32_t thread = context.threadIndex;
    const BMultiChannelProcessBuffer* buffer =
        thread >= 0 && thread < processBuffers.GetCount() ? &processBuffers[thread] : nullptr;
    float* rows[kMaxChannels] = {};
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        float* destination = buffer != nullptr ? buffer->GetChannel(ch) : nullptr;
        const float* source = fromScratch ? context.scratch[ch] : inputs[ch];
        // More outputs than inputs, or a channel the buffer lacks: nothing to carry.
        if (destination == nullptr || source == nullptr)
            continue;
        dryLevel = ApplyLevelRamp(source, destination, frames, overwrite, start, dryLevelTarget, ramping);
        rows[ch] = destination;
    }
    dryDelay.run(rows, channels, frames);
    dryPresent = 1;
}

void BEffectBase::OutputStage(BRenderThreadArea& context, int32_t frames, bool overwrite, bool fromInput)
{
    frames = std::clamp(frames, 0, kProcessFrames);
    const int32_t channels = ClampChannelCount(outputChannelCount);
    const bool ramping = LevelChanged(outputLevel, outputLevelTarget);
    const float start = outputLevel;
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        float* out = outputs[ch];
        const float* source = fromInput ? inputs[ch] : context.scratch[ch];
        if (out == nullptr || source == nullptr)
            continue;
        outputLevel = ApplyLevelRamp(source, out, frames, overwrite, start, outputLevelTarget, ramping);
    }
    // The dry signal is added after the wet pass, which with `overwrite` set would have replaced
    // it. It already carries its own level, so outputLevel does not scale it. It is read from the
    // buffer DryStage filled, so both stages need the same thread index.
    if (dryPresent == 0)
        return;
    const int32_t thread = context.threadIndex;
    if (thread < 0 || thread >= processBuffers.GetCount())
        return;
    const BMultiChannelProcessBuffer& dry = processBuffers[thread];
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        float* out = outputs[ch];
        const float* row = dry.GetChannel(ch);
        if (out == nullptr || row == nullptr)
            continue;
        for (int32_t i = 0; i < frames; ++i)
            out[i] += row[i];
    }
}
