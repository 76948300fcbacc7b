#pragma once
// The control callbacks the front end asks for when the user moves a script
// control: any thread fills one of 16 pending requests, the audio thread
// takes them at the end of a block, oldest first, and the next block's event
// stage runs them in that order (the callback run last is the one the user
// asked for last). A request that finds every entry taken is dropped; one
// that may merge joins a waiting request of the same control instead (a
// drag's moves: the callback reads the control as it is when it runs), which
// then counts as posted last.

#include <array>
#include <atomic>
#include <cstdint>

class BScriptControlCallbacks {
public:
    static constexpr int32_t kCapacity = 16;

    struct Request {
        int32_t instrumentIndex = -1;
        int32_t scriptSlot = 0;
        int32_t controlId = -1;
        int32_t controlKind = 0;
        // What a mouse area's callback reads: $OV_MOUSE_EVENT_TYPE and
        // $OV_MOUSE_OVER_CONTROL.
        int32_t mouseEventType = 0;
        int32_t mouseOver = 0;
    };

    // False when all 16 are waiting.
    bool Post(const Request& request, bool merge = false);
    // Audio thread: hands each ready request to `serve` and frees its entry;
    // a request `serve` cannot take yet (false) waits for the next call.
    template <typename Serve>
    void Take(Serve&& serve)
    {
        if (ready_.load(std::memory_order_acquire) == 0)
            return;
        // The waiting entries by the order they were posted in; one posted
        // meanwhile waits for the next call.
        std::array<int32_t, kCapacity> order{};
        int32_t waiting = 0;
        for (int32_t i = 0; i < kCapacity; ++i) {
            if (entries_[size_t(i)].state.load(std::memory_order_acquire) != kReady)
                continue;
            int32_t at = waiting++;
            for (; at > 0 && Sequence(order[size_t(at - 1)]) > Sequence(i); --at)
                order[size_t(at)] = order[size_t(at - 1)];
            order[size_t(at)] = i;
        }
        for (int32_t n = 0; n < waiting; ++n) {
            Entry& entry = entries_[size_t(order[size_t(n)])];
            // Claimed, so that a merging request never joins one being served.
            int32_t expected = kReady;
            if (!entry.state.compare_exchange_strong(expected, kTaking, std::memory_order_acq_rel))
                continue;
            const Request request{entry.instrumentIndex.load(std::memory_order_relaxed),
                                  entry.scriptSlot.load(std::memory_order_relaxed),
                                  entry.controlId.load(std::memory_order_relaxed),
                                  entry.controlKind.load(std::memory_order_relaxed),
                                  entry.mouseEventType.load(std::memory_order_relaxed),
                                  entry.mouseOver.load(std::memory_order_relaxed)};
            if (!serve(request)) {
                entry.state.store(kReady, std::memory_order_release);
                return;
            }
            entry.state.store(kFree, std::memory_order_release);
            ready_.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

private:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kFilling = 1;
    static constexpr int32_t kReady = 2;
    static constexpr int32_t kTaking = 3;
    bool Merge(const Request& request);
    uint64_t Sequence(int32_t entry) const { return entries_[size_t(entry)].sequence.load(std::memory_order_relaxed); }
    struct Entry {
        std::atomic<int32_t> state{kFree};
        // When it was posted (or last merged into), counted over all entries.
        std::atomic<uint64_t> sequence{0};
        std::atomic<int32_t> instrumentIndex{-1};
        std::atomic<int32_t> scriptSlot{0};
        std::atomic<int32_t> controlId{-1};
        std::atomic<int32_t> controlKind{0};
        std::atomic<int32_t> mouseEventType{0};
        std::atomic<int32_t> mouseOver{0};
    };
    std::array<Entry, kCapacity> entries_{};
    std::atomic<int32_t> ready_{0};
    std::atomic<uint64_t> posted_{0};
};
