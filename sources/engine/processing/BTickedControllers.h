#pragma once
// Controller values on their way to the slots' assignments (MIDI learn),
// each waiting for the tick of the engine's control grid at or after its
// frame, so that what a learned controller moves changes on the same frame
// at every buffer length. Audio thread only; a fixed room, no allocation.

#include <cstdint>

class BTickedControllers {
public:
    static constexpr int32_t kCapacity = 64;

    struct Entry {
        int64_t tick;
        int16_t slot;
        int16_t channel;
        int16_t controller;
        int16_t value;
    };

    // False when the room is full: the caller hands the value on at once.
    bool Add(const Entry& entry);
    // The entries due by the clock's `now`, in arrival order, each handed over once.
    template <class Apply>
    void TakeDue(int64_t now, Apply&& apply)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < count_; ++i) {
            const Entry entry = entries_[i];
            if (entry.tick <= now)
                apply(entry);
            else
                entries_[kept++] = entry;
        }
        count_ = kept;
    }
    // Drops the values for one slot, or for all (-1).
    void Drop(int32_t slot);
    bool IsEmpty() const { return count_ == 0; }

private:
    // Left uninitialised: only the counted entries are read.
    Entry entries_[kCapacity];
    int32_t count_ = 0;
};
