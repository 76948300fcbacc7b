#include "engine/patch/BMultiChannelProcessBuffer.h"

#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"

#include <cstring>

namespace {

int64_t TotalFor(int32_t frames, int32_t channels)
{
    // Negative counts would multiply to a positive size.
    if (frames <= 0 || channels <= 0) return 0;
    return int64_t{frames} * int64_t{channels};
}

} // namespace

BMultiChannelProcessBuffer::BMultiChannelProcessBuffer(BMultiChannelProcessBuffer&& other) noexcept
    : samples(other.samples), frames(other.frames), channels(other.channels), validFrames(other.validFrames),
      position(other.position), pool_(other.pool_)
{
    other.samples = nullptr;
    other.pool_ = nullptr;
    other.frames = 0;
    other.channels = 0;
    other.validFrames = 0;
    other.position = 0;
}

BMultiChannelProcessBuffer::~BMultiChannelProcessBuffer()
{
    ReleaseSamples();
}

void BMultiChannelProcessBuffer::SetFrameCount(int32_t frameCount)
{
    const int64_t oldTotal = TotalFor(frames, channels);
    frames = frameCount;
    Resize(oldTotal);
}

void BMultiChannelProcessBuffer::SetChannelCount(int32_t channelCount)
{
    const int64_t oldTotal = TotalFor(frames, channels);
    channels = channelCount;
    Resize(oldTotal);
}

int64_t BMultiChannelProcessBuffer::GetSampleCount() const
{
    return samples != nullptr ? TotalFor(frames, channels) : 0;
}

float* BMultiChannelProcessBuffer::GetChannel(int32_t channel) const
{
    if (samples == nullptr || channel < 0 || channel >= channels || frames <= 0) return nullptr;
    return samples + int64_t{channel} * frames;
}

void BMultiChannelProcessBuffer::ReleaseSamples()
{
    if (samples != nullptr && pool_ != nullptr) pool_->Free(samples);
    samples = nullptr;
    pool_ = nullptr;
}

void BMultiChannelProcessBuffer::Resize(int64_t oldTotal)
{
    const int64_t total = TotalFor(frames, channels);
    // Unchanged size: keep what is there (a failed earlier allocation stays null).
    if (total == oldTotal) return;
    ReleaseSamples();
    if (total <= 0) return;

    BPoolMem* pool = GetGlobalEnginePool();
    if (pool == nullptr) return;
    const size_t bytes = static_cast<size_t>(total) * sizeof(float);
    void* block = pool->Allocate(bytes);
    if (block == nullptr) return;
    std::memset(block, 0, bytes);
    samples = static_cast<float*>(block);
    pool_ = pool;
}
