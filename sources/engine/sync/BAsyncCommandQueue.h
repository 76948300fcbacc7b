#pragma once
// The engine's queue of work the scripts leave for later (loading files,
// changing the object tree): the audio thread and the editing thread post,
// one consumer takes the records in order. Posting never waits and never
// allocates; a full queue drops the new record and counts it.

#include "memory/ZeroPageArray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct BAsyncCommand {
    static constexpr size_t kTextChars = 320;

    int64_t timeStamp = 0;
    int32_t code = 0;
    // The calling program index (slot x 128 + entry, -1 the multi).
    int32_t program = 0;
    int32_t args[3] = {};
    char texts[2][kTextChars + 1] = {};
    int32_t callerToken = 0;
    // The caller's compile: a script compiled again since is not the caller.
    uint64_t scriptSerial = 0;
    // The asynchronous id the script waits on, -1 none.
    int32_t asyncId = -1;
    int32_t result = 0;
    double numbers[2] = {};
};

class BAsyncCommandQueue {
public:
    static constexpr size_t kCapacity = 10000;

    BAsyncCommandQueue();
    ~BAsyncCommandQueue();
    BAsyncCommandQueue(const BAsyncCommandQueue&) = delete;
    BAsyncCommandQueue& operator=(const BAsyncCommandQueue&) = delete;

    // False, with the record dropped and counted, when kCapacity are pending.
    bool Post(const BAsyncCommand& command);
    // The oldest record into `out`; false when none is pending. One consumer.
    bool Take(BAsyncCommand& out);
    size_t GetPendingCount() const;
    uint32_t GetDroppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    // The cells lie in fresh zeroed pages, so that the 7 MB sized for the
    // worst burst hold memory only as far as records were ever posted.
    struct Cell {
        // Less the cell's index (all zero is the cell free for its first
        // position): the position it is free for, or that position + 1 once
        // filled. Reached through std::atomic_ref.
        size_t sequence;
        BAsyncCommand command;
    };
    static std::atomic_ref<size_t> SequenceOf(Cell& cell) { return std::atomic_ref<size_t>(cell.sequence); }

    ZeroPageArray<Cell> cells_;
    alignas(64) std::atomic<size_t> tail_{0};
    alignas(64) std::atomic<size_t> head_{0};
    std::atomic<uint32_t> dropped_{0};
};
