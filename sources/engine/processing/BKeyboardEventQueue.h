#pragma once
// Notes and controls played on the on-screen keyboard, on their way from the
// user interface to the audio thread. The interface fills free entries; once
// per block the audio thread turns every filled entry into an incoming MIDI
// message and frees it. No locks: an entry is claimed and handed over through
// its kind. A note release that finds every entry taken is kept per key
// instead: a lost release would leave the note hanging.

#include "engine/sync/BRestWake.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

class BKeyboardEventQueue {
public:
    static constexpr int32_t kEntries = 256;
    // Entry kinds: 0..127 a note (value > 0 velocity of a note-on, value <= 0
    // a note-off with velocity -value), or one of these.
    static constexpr int32_t kEmpty = -1;
    static constexpr int32_t kPitchBend = 128;     // value -8192..8191
    static constexpr int32_t kModulationWheel = 129;
    static constexpr int32_t kProgramChange = 130;
    // Any channel message: value = status | data1 << 8 | data2 << 16 (the
    // channel is the entry's).
    static constexpr int32_t kChannelMessage = 131;

    struct Message {
        int32_t status = 0;
        int32_t data1 = 0;
        int32_t data2 = 0;
    };

    BKeyboardEventQueue();

    // User interface: queues one entry; `portChannel` is port x 16 + channel,
    // `target` the program index the event is for (-1 every instrument on
    // the channel). False when the kind is unknown or, except for a note
    // release, every entry is taken.
    bool Post(int32_t portChannel, int32_t kind, int32_t value, int32_t extra = 0, int32_t target = -1);

    // Audio thread: hands every filled entry in entry order, then the kept
    // releases, to sink(status, data1, data2, port, extra[, target]) and
    // frees them.
    template <typename Sink>
    int32_t Drain(Sink&& sink)
    {
        int32_t count = 0;
        // Nothing posted (the usual block): no walk over the entries.
        if (posted_.load(std::memory_order_acquire) > 0) {
            for (Entry& entry : entries_) {
                const int32_t kind = entry.kind.load(std::memory_order_acquire);
                if (kind < 0)
                    continue;
                Message message;
                if (ToMessage(kind, entry.value, message)) {
                    const int32_t portChannel = entry.portChannel;
                    Deliver(sink, message.status | (portChannel & 15), message.data1, message.data2,
                            (portChannel >> 4) & 3, entry.extra, entry.target);
                    ++count;
                }
                entry.kind.store(kEmpty, std::memory_order_release);
                posted_.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        // Releases kept while the table was full come after what was filed
        // before them.
        uint64_t channels = keptChannels_.exchange(0, std::memory_order_acq_rel);
        for (; channels != 0; channels &= channels - 1) {
            const int32_t channel = std::countr_zero(channels);
            for (int32_t word = 0; word < 2; ++word) {
                uint64_t keys = keptKeys_[channel][word].exchange(0, std::memory_order_acq_rel);
                for (; keys != 0; keys &= keys - 1) {
                    const int32_t key = word * 64 + std::countr_zero(keys);
                    const int32_t kept = keptReleases_[channel][key].exchange(0, std::memory_order_acq_rel);
                    if (kept == 0)
                        continue;
                    Deliver(sink, 0x80 | (channel & 15), key, (kept & 0xFF) - 1, (channel >> 4) & 3, 0,
                            (kept >> 8) - 1);
                    ++count;
                }
            }
        }
        return count;
    }

    // Releases kept because the table was full, not yet drained.
    bool HasKeptReleases() const { return keptChannels_.load(std::memory_order_acquire) != 0; }
    // Nothing posted and no release kept: a drain would hand out nothing.
    bool IsEmpty() const { return posted_.load(std::memory_order_acquire) <= 0 && !HasKeptReleases(); }

    // The MIDI message of one entry (channel 0); false for an unknown kind.
    static bool ToMessage(int32_t kind, int32_t value, Message& message);

private:
    static constexpr int32_t kClaimed = -2;

    struct Entry {
        std::atomic<int32_t> kind{kEmpty};
        int32_t portChannel = 0;
        int32_t value = 0;
        int32_t extra = 0;
        int32_t target = -1;
    };

    template <typename Sink>
    static void Deliver(Sink& sink, int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t extra,
                        int32_t target)
    {
        if constexpr (std::is_invocable_v<Sink&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>)
            sink(status, data1, data2, port, extra, target);
        else
            sink(status, data1, data2, port, extra);
    }
    // Keeps a release for the next drain; the newest release of a key wins.
    void KeepRelease(int32_t portChannel, int32_t key, int32_t velocity, int32_t target);

    Entry entries_[kEntries];
    // Entries filled and not yet drained; it may dip below zero for a moment
    // while a post that was drained already has yet to count itself.
    BWakeAtomic<int32_t> posted_{0};
    // Kept releases: per channel and key (velocity + 1) | (target + 1) << 8,
    // 0 for none; the key and channel bits say where to look.
    std::atomic<int32_t> keptReleases_[64][128] = {};
    std::atomic<uint64_t> keptKeys_[64][2] = {};
    BWakeAtomic<uint64_t> keptChannels_{0};
};
