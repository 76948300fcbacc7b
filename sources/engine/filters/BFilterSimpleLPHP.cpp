/*
 * Joins two filters into one by passing set-up, state copies and activity changes to both, while
 * the wrapper's own base fields are kept in step. Both halves receive the same buffer pointers, so
 * rendering them one after the other forms a series only when input and output share memory. After
 * a block the halves' ringing flags are merged, so a caller sees a single filter.
 */
#include "engine/filters/BFilterSimpleLPHP.h"

void BFilterSimpleLPHP::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    lowPass.SetValue(sampleRate);
    highPass.SetValue(sampleRate);
}

void BFilterSimpleLPHP::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    lowPass.SetValueDirect(sampleRate);
    highPass.SetValueDirect(sampleRate);
}

// The cast is unchecked, so other must be a BFilterSimpleLPHP; each half copies from its
// counterpart.
void BFilterSimpleLPHP::CopyState(const BSoundObj& other)
{
    BFilterBase_MF::CopyState(other);
    const auto& source = static_cast<const BFilterSimpleLPHP&>(other);
    lowPass.CopyState(source.lowPass);
    highPass.CopyState(source.highPass);
}

void BFilterSimpleLPHP::Reset()
{
    BFilterBase_MF::Reset();
    lowPass.Reset();
    highPass.Reset();
}

void BFilterSimpleLPHP::SetInputBuffer(float* buffer, int32_t channel)
{
    BFilterBase_MF::SetInputBuffer(buffer, channel);
    lowPass.SetInputBuffer(buffer, channel);
    highPass.SetInputBuffer(buffer, channel);
}

void BFilterSimpleLPHP::SetOutputBuffer(float* buffer, int32_t channel)
{
    BFilterBase_MF::SetOutputBuffer(buffer, channel);
    lowPass.SetOutputBuffer(buffer, channel);
    highPass.SetOutputBuffer(buffer, channel);
}

void BFilterSimpleLPHP::PassThrough()
{
    BFilterBase_MF::PassThrough();
    lowPass.PassThrough();
    highPass.PassThrough();
}

void BFilterSimpleLPHP::SetBlockSize(int32_t frames)
{
    BFilterBase_MF::SetBlockSize(frames);
    lowPass.SetBlockSize(frames);
    highPass.SetBlockSize(frames);
}

void BFilterSimpleLPHP::SetChannelCount(int32_t count)
{
    BFilterBase_MF::SetChannelCount(count);
    lowPass.SetChannelCount(count);
    highPass.SetChannelCount(count);
}

void BFilterSimpleLPHP::SetInputChannelCount(int32_t count)
{
    BFilterBase_MF::SetInputChannelCount(count);
    lowPass.SetInputChannelCount(count);
    highPass.SetInputChannelCount(count);
}

void BFilterSimpleLPHP::SetOutputChannelCount(int32_t count)
{
    BFilterBase_MF::SetOutputChannelCount(count);
    lowPass.SetOutputChannelCount(count);
    highPass.SetOutputChannelCount(count);
}

// Goes to the halves alone; the base version is not called.
void BFilterSimpleLPHP::OnSendBlock()
{
    lowPass.OnSendBlock();
    highPass.OnSendBlock();
}

void BFilterSimpleLPHP::SetInputActive(bool active)
{
    BFilterBase_MF::SetInputActive(active);
    lowPass.SetInputActive(active);
    highPass.SetInputActive(active);
}

// The order is fixed: run first, the low-pass half would miss the high-pass half's work.
void BFilterSimpleLPHP::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    highPass.ProcessBlock(context, overwrite);
    lowPass.ProcessBlock(context, overwrite);
    // One half still ringing is enough: 0 | 1 gives 1.
    ringing = static_cast<uint8_t>(lowPass.ringing | highPass.ringing);
    resetFlag = 0;
}

void BFilterSimpleLPHP::GetMagnitudeResponse(double* values, int32_t count)
{
    lowPass.GetPartResponse(values, count, true);
    highPass.GetPartResponse(values, count, false);
}

// Cutoff and resonance are read from the low-pass half, so the wrapper's own base values are not
// snapped here.
void BFilterSimpleLPHP::SnapParameters()
{
    lowPass.SnapParameters();
    highPass.SnapParameters();
}
