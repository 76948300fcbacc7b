/*
 * Keeps several delay lines end to end in a single block of pool memory. Allocate sizes the block
 * and points each channel at its own stretch of it; Clear silences it. The power-of-two length
 * lets an index wrap with the mask.
 */
#include "engine/effects/BDelayMemory.h"

#include "memory/SampleMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace {

// A line longer than this would not fit the block's byte count.
constexpr int32_t kLongestLine = 1 << 22;

} // namespace

BDelayMemory::BDelayMemory()
{
    storage_.SetAllocator(GetGlobalEnginePool());
}

bool BDelayMemory::Allocate(int32_t channels, int32_t length)
{
    channels = std::clamp(channels, 0, kMaxChannels);
    // 3000 becomes 4096 with mask 4095. The upper limit is itself a power of two, so rounding
    // cannot pass it.
    length = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::clamp(length, 1, kLongestLine))));
    if (storage_.IsAllocated() && channels == channelCount_ && length == length_)
        return true;
    storage_.Free();
    std::fill(std::begin(channels_), std::end(channels_), nullptr);
    channelCount_ = 0;
    // Length and mask are set even when no storage follows, so index wrapping still works.
    length_ = length;
    mask_ = length - 1;
    if (noStorage || channels == 0)
        return true;
    const auto bytes = static_cast<uint32_t>(sizeof(float)) * static_cast<uint32_t>(channels) *
                       static_cast<uint32_t>(length);
    if (storage_.Allocate(bytes, true) != kMemOK)
        return false;
    auto* first = static_cast<float*>(storage_.GetData());
    for (int32_t c = 0; c < channels; ++c)
        channels_[c] = first + static_cast<size_t>(c) * static_cast<size_t>(length);
    channelCount_ = channels;
    return true;
}

void BDelayMemory::Clear()
{
    if (IsAllocated())
        std::memset(storage_.GetData(), 0, sizeof(float) * static_cast<size_t>(channelCount_) * length_);
}
