#pragma once
// One count for the whole process, raised after every change of what decides
// where a voice's channels go: a group's output matrix, an instrument's output
// width, a group list. The voice render keeps its routing decisions while the
// count stands where it read it; a raise nobody needed only costs one look-up.

#include <atomic>
#include <cstdint>

namespace routing_edits {

inline std::atomic<uint64_t> editCount{1};

// Before reading what it decides on: a change whose raise is seen is read
// whole.
inline uint64_t Count()
{
    return editCount.load(std::memory_order_acquire);
}

// After the change is written.
inline void Raise()
{
    editCount.fetch_add(1, std::memory_order_release);
}

} // namespace routing_edits
