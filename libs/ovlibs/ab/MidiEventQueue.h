#pragma once
// A fixed pool of 500 MIDI events handed from any thread to the audio
// thread without locks: producers push, one consumer drains the events
// oldest first. A full queue refuses the event.

#include "ab/MidiEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace OV::AB {

class MidiEventQueue {
public:
    static constexpr uint16_t kSlots = 500;

    MidiEventQueue();
    MidiEventQueue(const MidiEventQueue&) = delete;
    MidiEventQueue& operator=(const MidiEventQueue&) = delete;
    ~MidiEventQueue();

    // Any thread; false when no slot is free.
    bool push(const MidiEvent& event) noexcept;
    // The one consumer: every event pushed before the call, oldest first;
    // returns how many. Events pushed meanwhile wait for the next drain.
    template <class Callback>
    uint32_t drain(Callback&& callback) noexcept
    {
        uint32_t count = 0;
        for (uint16_t slot = takePending(); slot != kSlots;) {
            // The slot is free again before the callback runs, so a callback
            // that pushes back into this queue finds room even when it was full.
            const MidiEvent event = eventAt(slot);
            slot = releaseAndNext(slot);
            callback(event);
            ++count;
        }
        return count;
    }

private:
    // Takes the pending chain and reverses it into push order; its first slot.
    uint16_t takePending() noexcept;
    // Frees the slot; the slot after it in push order.
    uint16_t releaseAndNext(uint16_t slot) noexcept;
    const MidiEvent& eventAt(uint16_t slot) const noexcept;

    struct Storage;
    std::unique_ptr<Storage> storage_;
};

} // namespace OV::AB
