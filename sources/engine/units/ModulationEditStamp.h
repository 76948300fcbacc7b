#pragma once
// A counter bumped wherever a modulator's entries, chains or sharing are
// written: the voice render replays a held modulator's last pass only while
// it stands where it stood then.

#include <atomic>
#include <cstdint>

namespace modulation_edits {

inline std::atomic<uint32_t> editStamp{1};

inline void NoteEdit()
{
    editStamp.fetch_add(1, std::memory_order_acq_rel);
}

inline uint32_t CurrentStamp()
{
    return editStamp.load(std::memory_order_acquire);
}

} // namespace modulation_edits
