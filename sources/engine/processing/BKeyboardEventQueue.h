#pragma once
// Notes and controls played on the on-screen keyboard, on their way from the
// user interface to the audio thread. The interface fills free entries; once
// per block the audio thread turns every filled entry into an incoming MIDI
// message and frees it. No locks: an entry is claimed and handed over through
// its kind.

#include <atomic>
#include <cstdint>

class BKeyboardEventQueue {
public:
    static constexpr int32_t kEntries = 256;
    // Entry kinds: 0..127 a note (value > 0 velocity of a note-on, value <= 0
    // a note-off with velocity -value), or one of these.
    static constexpr int32_t kEmpty = -1;
    static constexpr int32_t kPitchBend = 128;     // value -8192..8191
    static constexpr int32_t kModulationWheel = 129;
    static constexpr int32_t kProgramChange = 130;

    struct Message {
        int32_t status = 0;
        int32_t data1 = 0;
        int32_t data2 = 0;
    };

    BKeyboardEventQueue();

    // User interface: queues one entry; `portChannel` is port x 16 + channel.
    // False when the kind is unknown or every entry is taken.
    bool Post(int32_t portChannel, int32_t kind, int32_t value, int32_t extra = 0);

    // Audio thread: hands every filled entry in entry order to
    // sink(status, data1, data2, port, extra) and frees it.
    template <typename Sink>
    int32_t Drain(Sink&& sink)
    {
        // Nothing posted (the usual block): no walk over the entries.
        if (posted_.load(std::memory_order_acquire) <= 0)
            return 0;
        int32_t count = 0;
        for (Entry& entry : entries_) {
            const int32_t kind = entry.kind.load(std::memory_order_acquire);
            if (kind < 0)
                continue;
            Message message;
            if (ToMessage(kind, entry.value, message)) {
                const int32_t portChannel = entry.portChannel;
                sink(message.status | (portChannel & 15), message.data1, message.data2, (portChannel >> 4) & 3,
                     entry.extra);
                ++count;
            }
            entry.kind.store(kEmpty, std::memory_order_release);
            posted_.fetch_sub(1, std::memory_order_relaxed);
        }
        return count;
    }

    // The MIDI message of one entry (channel 0); false for an unknown kind.
    static bool ToMessage(int32_t kind, int32_t value, Message& message);

private:
    static constexpr int32_t kClaimed = -2;

    struct Entry {
        std::atomic<int32_t> kind{kEmpty};
        int32_t portChannel = 0;
        int32_t value = 0;
        int32_t extra = 0;
    };

    Entry entries_[kEntries];
    // Entries filled and not yet drained; it may dip below zero for a moment
    // while a post that was drained already has yet to count itself.
    std::atomic<int32_t> posted_{0};
};
