/*
 * Forwards time-stretch calls to the one kit instance held in `instance_`, whose quality was fixed
 * when the wrapper was constructed. Without an instance, calls that move audio answer -1, while
 * size queries and settings answer 0. CreateInstance fills the wrapper and DestroyInstance empties
 * it. All wrappers share one byte counter, which grows only through CreateInstance.
 */
#include "engine/machines/BTM3ElastiqueWrapper.h"

#include <atomic>

namespace {
// Relaxed atomics keep the sum whole across threads but order no other memory. Instances created
// at the same time on different threads add to the same total.
std::atomic<int64_t> g_kitByteCounter{0};
}  // namespace

BTM3ElastiqueBaseWrapper::~BTM3ElastiqueBaseWrapper() = default;

int64_t BTM3ElastiqueBaseWrapper::GetKitByteCounter()
{
    return g_kitByteCounter.load(std::memory_order_relaxed);
}

void BTM3ElastiqueBaseWrapper::SetKitByteCounter(int64_t bytes)
{
    g_kitByteCounter.store(bytes, std::memory_order_relaxed);
}

// The old instance goes before the new one is made, so the wrapper never holds two. If creation
// fails it stays empty and the counter is unchanged.
int32_t BTM3ElastiqueBaseWrapper::CreateInstance(int32_t channels, float sampleRate)
{
    instance_.reset();
    int64_t bytes = 0;
    instance_ = platform::TimeStretcher::Create(quality_, channels, sampleRate, &bytes);
    if (!instance_)
        return -1;
    g_kitByteCounter.fetch_add(bytes, std::memory_order_relaxed);
    return 0;
}

// Touches neither `instance_` nor the byte counter; the caller owns the result until it passes it
// to ExchangeInstance.
std::unique_ptr<platform::TimeStretcher> BTM3ElastiqueBaseWrapper::MakeInstance(int32_t channels,
                                                                                float sampleRate) const
{
    return platform::TimeStretcher::Create(quality_, channels, sampleRate);
}

int32_t BTM3ElastiqueBaseWrapper::DestroyInstance()
{
    if (!instance_)
        return -1;
    instance_.reset();
    return 0;
}

int32_t BTM3ElastiqueBaseWrapper::ProcessBlock(const float* const* input, int32_t frames, float* const* output)
{
    return instance_ ? instance_->ProcessBlock(input, frames, output) : -1;
}

int32_t BTM3ElastiqueBaseWrapper::GetPrimingFrames()
{
    return instance_ ? instance_->GetPrimingFrames() : -1;
}

// Any non-zero flag reaches the kit as true.
int32_t BTM3ElastiqueBaseWrapper::ProcessBlockFlagged(const float* const* input, int32_t frames,
                                                      float* const* output, int32_t flag)
{
    return instance_ ? instance_->ProcessBlockFlagged(input, frames, output, flag != 0) : -1;
}

int32_t BTM3ElastiqueBaseWrapper::RunProcessStep()
{
    return instance_ ? instance_->RunProcessStep() : -1;
}

int32_t BTM3ElastiqueBaseWrapper::SubmitInput(const float* const* input, int32_t frames)
{
    return instance_ ? instance_->SubmitInput(input, frames) : -1;
}

int32_t BTM3ElastiqueBaseWrapper::FetchOutput(float* const* output)
{
    return instance_ ? instance_->FetchOutput(output) : -1;
}

// Answers 0 rather than -1 here, so a loop over the step count simply does not run when there is
// no instance.
int32_t BTM3ElastiqueBaseWrapper::GetProcessStepCount()
{
    return instance_ ? instance_->GetProcessStepCount() : 0;
}

int32_t BTM3ElastiqueBaseWrapper::GetFirstInputFramesNeeded()
{
    return instance_ ? instance_->GetFirstInputFramesNeeded() : 0;
}

int32_t BTM3ElastiqueBaseWrapper::GetInputFramesNeeded()
{
    return instance_ ? instance_->GetInputFramesNeeded() : 0;
}

int32_t BTM3ElastiqueBaseWrapper::GetMaxInputFrames(float minFactor, float maxFactor)
{
    return instance_ ? instance_->GetMaxInputFrames(minFactor, maxFactor) : 0;
}

// The kit may overwrite the caller's stretch through the reference. Without an instance the
// requested value stays as it was; the third argument is ignored.
int32_t BTM3ElastiqueBaseWrapper::SetStretchAndPitch(float* stretch, float pitch, int32_t)
{
    if (!instance_ || stretch == nullptr)
        return 0;
    return instance_->SetStretchAndPitch(*stretch, pitch);
}

void BTM3ElastiqueBaseWrapper::ResetKit()
{
    if (instance_)
        instance_->Reset();
}

double BTM3ElastiqueBaseWrapper::GetInputPosition()
{
    return instance_ ? instance_->GetInputPosition() : 0.0;
}

int32_t BTM3ElastiqueBaseWrapper::FetchRemainingOutput(float* const* output)
{
    return instance_ ? instance_->FetchRemainingOutput(output) : -1;
}

int32_t BTM3ElastiqueProWrapper::SetFormantFactors(float envelope, float shift)
{
    return instance_ ? instance_->SetFormantFactors(envelope, shift) : 0;
}

int32_t BTM3ElastiqueProWrapper::SetKitEnvelopeOrder(int32_t order)
{
    return instance_ ? instance_->SetEnvelopeOrder(order) : 0;
}
