/*
 * Moves frames out of the machine's linear output buffers between its read and write indices.
 * Nothing wraps: reading only advances the read index, and the space comes back when Clear sets
 * both to zero.
 */
#include "engine/machines/TM3OutputFifo.h"

#include "engine/machines/BTimeMachine3.h"

#include <algorithm>
#include <cstring>

int32_t TM3OutputFifo::Available() const
{
    return std::max(machine_.outputWriteIndex - machine_.outputReadIndex, 0);
}

bool TM3OutputFifo::Read(float* const* destination, int32_t n, int32_t offset)
{
    if (n <= 0)
        return true;
    if (Available() < n)
        return false;
    const int32_t channels = std::clamp(machine_.outputChannelsUsed, 0, BTimeMachine3::kMaxChannels);
    for (int32_t c = 0; c < channels; ++c) {
        float* to = destination[c];
        if (to == nullptr)
            continue;
        // A channel without a buffer gives silence, so the destination never keeps stale frames.
        const float* from = machine_.outputChannels[c];
        if (from != nullptr)
            std::memcpy(to + offset, from + machine_.outputReadIndex, sizeof(float) * static_cast<size_t>(n));
        else
            std::memset(to + offset, 0, sizeof(float) * static_cast<size_t>(n));
    }
    machine_.outputReadIndex += n;
    return true;
}

int32_t TM3OutputFifo::MoveAll(float* const* destination, int32_t offset)
{
    // Asking for exactly what is held means Read cannot come up short.
    const int32_t n = Available();
    Read(destination, n, offset);
    Clear();
    return n;
}

void TM3OutputFifo::Clear()
{
    machine_.outputWriteIndex = 0;
    machine_.outputReadIndex = 0;
}

void TM3OutputFifo::Commit(int32_t frames)
{
    // With 1000 of 4096 frames written, at most 3096 more count.
    if (frames > 0 && frames <= machine_.outputLength - machine_.outputWriteIndex)
        machine_.outputWriteIndex += frames;
}
