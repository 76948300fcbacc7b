#include "engine/effects/surround/SurroundDelayLines.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool SurroundDelayLines::Allocate(int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length)
{
    Free();
    sources = std::clamp(sources, 0, kMaxSources);
    speakers = std::clamp(speakers, 0, kMaxSpeakers);
    length = std::max(length, 0);
    const int64_t rows = (speakerDelays ? int64_t(sources) * speakers : 0) + (doppler ? sources + 1 : 0);
    const int64_t floats = rows * length;
    if (floats == 0 || floats * int64_t(sizeof(float)) > std::numeric_limits<uint32_t>::max())
        return false;
    if (storage_.Allocate(static_cast<uint32_t>(floats * sizeof(float)), true) != kMemOK)
        return false;
    float* next = static_cast<float*>(storage_.GetData());
    if (speakerDelays) {
        for (int32_t s = 0; s < sources; ++s)
            for (int32_t k = 0; k < speakers; ++k, next += length)
                speakerRows_[s][k] = next;
    }
    if (doppler) {
        for (int32_t s = 0; s <= sources; ++s, next += length)
            dopplerRows_[s] = next;
    }
    length_ = length;
    floats_ = floats;
    return true;
}

void SurroundDelayLines::Free()
{
    storage_.Free();
    ClearRows();
}

void SurroundDelayLines::ClearRows()
{
    for (auto& row : speakerRows_)
        std::fill(std::begin(row), std::end(row), nullptr);
    std::fill(std::begin(dopplerRows_), std::end(dopplerRows_), nullptr);
    length_ = 0;
    floats_ = 0;
}

void SurroundDelayLines::Clear()
{
    if (storage_.IsAllocated())
        std::memset(storage_.GetData(), 0, static_cast<size_t>(floats_) * sizeof(float));
}

bool SurroundDelayLines::CopyContents(const SurroundDelayLines& other)
{
    if (&other == this || !storage_.IsAllocated() || !other.storage_.IsAllocated() || floats_ != other.floats_ ||
        length_ != other.length_)
        return false;
    for (int32_t s = 0; s < kMaxSources; ++s)
        for (int32_t k = 0; k < kMaxSpeakers; ++k)
            if ((speakerRows_[s][k] == nullptr) != (other.speakerRows_[s][k] == nullptr))
                return false;
    std::memcpy(storage_.GetData(), other.storage_.GetData(), static_cast<size_t>(floats_) * sizeof(float));
    return true;
}
