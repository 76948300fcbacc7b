/*
 * Keeps rows of floats in one pool block, mixes them, and runs delay rings on the same storage.
 * The setters note the old total, store the new count and leave it to Resize whether the block is
 * exchanged. In a ring, Write puts frames ahead of the read position, MergeFrom gathers another
 * thread's ring into this one, and ReadOut delivers and clears the block. MergeFrom and ReadOut
 * must get the same count for a block, since each moves one ring's position by it. No lock is
 * taken here, so callers must keep two threads off one buffer.
 */
#include "engine/patch/BMultiChannelProcessBuffer.h"

#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

int64_t TotalFor(int32_t frames, int32_t channels)
{
    // Negative counts would multiply to a positive size.
    if (frames <= 0 || channels <= 0) return 0;
    // Two 32-bit counts can multiply past 32 bits, so the product is formed in 64.
    return int64_t{frames} * int64_t{channels};
}

} // namespace

BMultiChannelProcessBuffer::BMultiChannelProcessBuffer(BMultiChannelProcessBuffer&& other) noexcept
    : samples(other.samples), frames(other.frames), channels(other.channels), validFrames(other.validFrames),
      pool_(other.pool_)
{
    // Without this both destructors would free the same samples.
    other.samples = nullptr;
    other.pool_ = nullptr;
    other.frames = 0;
    other.channels = 0;
    other.validFrames = 0;
}

BMultiChannelProcessBuffer::~BMultiChannelProcessBuffer()
{
    ReleaseSamples();
}

void BMultiChannelProcessBuffer::SetFrameCount(int32_t frameCount)
{
    // Taken before the new count is stored, because Resize compares it with the total after the
    // change.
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
    // Rows lie one after another: with 512 frames, channel 2 starts at float 1024. The product is
    // formed in 64 bits.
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
    // The old block goes back before the new one is asked for, so the two are not held together;
    // the old contents are lost even when the allocation then fails.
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

void BMultiChannelProcessBuffer::Merge(const BMultiChannelProcessBuffer& source)
{
    // With 256 valid source frames and 100 valid ones here, frames 0 to 99 are added, 100 to 255
    // are copied, and validFrames becomes 256.
    const int32_t count = std::min({source.validFrames, source.frames, frames});
    if (count <= 0)
        return;
    // Frames past this buffer's valid ones hold nothing of this block: copied, not added.
    const int32_t own = std::clamp(validFrames, 0, count);
    for (int32_t c = 0; c < channels; ++c) {
        float* to = GetChannel(c);
        const float* from = source.GetChannel(c);
        if (to == nullptr || from == nullptr)
            continue;
        for (int32_t i = 0; i < own; ++i)
            to[i] += from[i];
        std::copy(from + own, from + count, to + own);
    }
    validFrames = std::max(validFrames, count);
}

BMultiChannelDelayBuffer::BMultiChannelDelayBuffer(BMultiChannelDelayBuffer&& other) noexcept
    : BMultiChannelProcessBuffer(std::move(other)), position(other.position)
{
    // The base constructor took over only the base's fields, so other.position could still be read
    // after the std::move.
    other.position = 0;
}

// A delay of 100 needs 1124 frames with the block room and gets 1136, the next multiple of 16.
int32_t BMultiChannelDelayBuffer::LengthFor(int32_t delayFrames)
{
    if (delayFrames <= 0)
        return 0;
    // Rounded in 64 bits; a delay beyond the largest ring gets that ring,
    // whose storage the pool will refuse.
    const int64_t length = (int64_t{delayFrames} + kBlockRoom + 15) / 16 * 16;
    // 2147483632, the largest multiple of 16 an int32_t holds; without this cap the cast below
    // could not keep the value.
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max() / 16 * 16;
    return static_cast<int32_t>(std::min(length, kLargest));
}

bool BMultiChannelDelayBuffer::NeedsResize(int32_t channelCount, int32_t delayFrames) const
{
    // Shape, not only size: a ring of another channel count would feed the
    // wrong channels even with the same number of samples.
    return channels != channelCount || frames != LengthFor(delayFrames);
}

void BMultiChannelDelayBuffer::SetLatency(int32_t delayFrames)
{
    const int64_t oldTotal = TotalFor(frames, channels);
    frames = LengthFor(delayFrames);
    Resize(oldTotal);
    // Kept storage may hold the old ring's pending frames at other places.
    if (samples != nullptr)
        std::fill(samples, samples + GetSampleCount(), 0.0f);
    position = 0;
    validFrames = 0;
}

template <class Work>
void BMultiChannelDelayBuffer::ForEachRun(int32_t start, int32_t count, Work&& work) const
{
    // Needs start within the ring and count no larger than it, which the callers ensure by modulo
    // and clamp. In a ring of 1136, 512 frames from 1000 become 136 frames at 1000 and 376 at 0.
    const int32_t first = std::min(count, frames - start);
    work(start, 0, first);
    if (count > first)
        work(0, first, count - first);
}

void BMultiChannelDelayBuffer::Write(const float* const* rows, int32_t delay, int32_t count, bool copy)
{
    if (!IsUsable() || rows == nullptr)
        return;
    count = std::clamp(count, 0, frames);
    // The count is clamped first, so the upper bound here cannot be negative, which std::clamp
    // would not allow.
    delay = std::clamp(delay, 0, frames - count);
    if (count == 0)
        return;
    const int32_t start = static_cast<int32_t>((int64_t{position} + delay) % frames);
    for (int32_t c = 0; c < channels; ++c) {
        const float* from = rows[c];
        float* ring = GetChannel(c);
        if (from == nullptr)
            continue;
        ForEachRun(start, count, [&](int32_t at, int32_t offset, int32_t n) {
            if (copy) {
                std::copy(from + offset, from + offset + n, ring + at);
                return;
            }
            for (int32_t i = 0; i < n; ++i)
                ring[at + i] += from[offset + i];
        });
    }
    // An earlier write may already reach further ahead, so a shorter one must not lower the count.
    validFrames = std::max(validFrames, delay + count);
}

void BMultiChannelDelayBuffer::MergeFrom(BMultiChannelDelayBuffer& other, int32_t count)
{
    if (!IsUsable() || !other.IsUsable() || &other == this)
        return;
    count = std::clamp(count, 0, frames);
    // With nothing pending in the other ring there is nothing to add, but its position still moves
    // on to stay in step with this one.
    if (other.validFrames <= 0) {
        other.position = static_cast<int32_t>((int64_t{other.position} + count) % frames);
        return;
    }
    // Rings of one effect share their length; another would misplace the frames.
    if (other.frames != frames)
        return;
    position %= frames;
    other.position %= frames;
    for (int32_t c = 0; c < channels; ++c) {
        float* to = GetChannel(c);
        float* from = other.GetChannel(c);
        if (from == nullptr)
            continue;
        // The other ring's read position addresses both rings, so a frame keeps its place and with
        // it its delay.
        ForEachRun(other.position, count, [&](int32_t at, int32_t, int32_t n) {
            for (int32_t i = 0; i < n; ++i) {
                to[at + i] += from[at + i];
                from[at + i] = 0.0f;
            }
        });
    }
    other.position = static_cast<int32_t>((int64_t{other.position} + count) % frames);
    // Only `count` frames arrive here; the rest wait in the other ring. With 700 pending there and
    // a count of 512, this ring holds at least 512 and the other keeps 188.
    validFrames = std::max(validFrames, std::min(other.validFrames, count));
    other.validFrames = std::max(other.validFrames - count, 0);
}

void BMultiChannelDelayBuffer::ReadOut(float* const* rows, int32_t count)
{
    if (!IsUsable())
        return;
    count = std::clamp(count, 0, frames);
    position %= frames;
    for (int32_t c = 0; c < channels; ++c) {
        float* ring = GetChannel(c);
        float* to = rows != nullptr ? rows[c] : nullptr;
        ForEachRun(position, count, [&](int32_t at, int32_t offset, int32_t n) {
            if (to != nullptr)
                std::copy(ring + at, ring + at + n, to + offset);
            // Cleared even when the row is null: Write adds to what it finds, so frames left
            // behind would sound again once the ring comes round.
            std::fill(ring + at, ring + at + n, 0.0f);
        });
    }
    position = static_cast<int32_t>((int64_t{position} + count) % frames);
    validFrames = std::max(validFrames - count, 0);
}
