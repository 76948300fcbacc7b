/*
 * Lays out one block of floats as equally long delay lines and hands out pointers to their starts.
 * ShapeOf gives the clamped counts and total size that sizing, owning and borrowing share, and
 * Carve walks the block to match. Only storage_ owns memory; data_ and the rows merely point into
 * it or into a borrowed block, so they are cleared when it goes.
 */
#include "engine/effects/surround/SurroundDelayLines.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

struct Shape {
    int32_t sources, speakers, length;
    int64_t floats;
};

Shape ShapeOf(int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length)
{
    Shape shape{std::clamp(sources, 0, SurroundDelayLines::kMaxSources),
                std::clamp(speakers, 0, SurroundDelayLines::kMaxSpeakers), std::max(length, 0), 0};
    // Two sources on six speakers with both kinds on make 12 + 3 = 15 rows, or 1500 floats at
    // length 100. Doppler keeps its spare row even with no sources.
    const int64_t rows = (speakerDelays ? int64_t(shape.sources) * shape.speakers : 0) + (doppler ? shape.sources + 1 : 0);
    shape.floats = rows * shape.length;
    return shape;
}

} // namespace

int64_t SurroundDelayLines::BytesFor(int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length)
{
    return ShapeOf(sources, speakers, speakerDelays, doppler, length).floats * int64_t(sizeof(float));
}

bool SurroundDelayLines::Allocate(int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length)
{
    // Freed first, so a failure below leaves null rows rather than the old lines.
    Free();
    const Shape shape = ShapeOf(sources, speakers, speakerDelays, doppler, length);
    // The byte count is passed on as 32 bits, so a larger size is refused before the cast could
    // cut it down.
    if (shape.floats == 0 || shape.floats * int64_t(sizeof(float)) > std::numeric_limits<uint32_t>::max())
        return false;
    if (storage_.Allocate(static_cast<uint32_t>(shape.floats * sizeof(float)), true) != kMemOK)
        return false;
    Carve(static_cast<float*>(storage_.GetData()), shape.sources, shape.speakers, speakerDelays, doppler, shape.length,
          shape.floats);
    return true;
}

bool SurroundDelayLines::Borrow(float* memory, int64_t bytes, int32_t sources, int32_t speakers, bool speakerDelays,
                                bool doppler, int32_t length)
{
    ClearRows();
    const Shape shape = ShapeOf(sources, speakers, speakerDelays, doppler, length);
    if (storage_.IsAllocated() || memory == nullptr || shape.floats == 0 ||
        bytes < shape.floats * int64_t(sizeof(float)))
        return false;
    Carve(memory, shape.sources, shape.speakers, speakerDelays, doppler, shape.length, shape.floats);
    Clear();
    return true;
}

// Checks no bounds: the rows handed out must be those ShapeOf counted. In the 1500-float example,
// pair (1, 2) starts at float 800 and the first Doppler line at 1200.
void SurroundDelayLines::Carve(float* data, int32_t sources, int32_t speakers, bool speakerDelays, bool doppler,
                               int32_t length, int64_t floats)
{
    float* next = data;
    if (speakerDelays) {
        for (int32_t s = 0; s < sources; ++s)
            for (int32_t k = 0; k < speakers; ++k, next += length)
                speakerRows_[s][k] = next;
    }
    if (doppler) {
        for (int32_t s = 0; s <= sources; ++s, next += length)
            dopplerRows_[s] = next;
    }
    data_ = data;
    length_ = length;
    floats_ = floats;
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
    data_ = nullptr;
    length_ = 0;
    floats_ = 0;
}

void SurroundDelayLines::Clear()
{
    if (data_ != nullptr)
        std::memset(data_, 0, static_cast<size_t>(floats_) * sizeof(float));
}

bool SurroundDelayLines::CopyContents(const SurroundDelayLines& other)
{
    if (&other == this || data_ == nullptr || other.data_ == nullptr || floats_ != other.floats_ ||
        length_ != other.length_)
        return false;
    // Equal totals do not prove equal carving: 2 x 6 and 3 x 4 pairs both make 12 lines. Once the
    // pair rows match, the Doppler lines must match too.
    for (int32_t s = 0; s < kMaxSources; ++s)
        for (int32_t k = 0; k < kMaxSpeakers; ++k)
            if ((speakerRows_[s][k] == nullptr) != (other.speakerRows_[s][k] == nullptr))
                return false;
    std::memcpy(data_, other.data_, static_cast<size_t>(floats_) * sizeof(float));
    return true;
}
