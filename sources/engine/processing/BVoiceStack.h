#pragma once
// The lock-free stack through which the block render hands voices to the
// processing threads. One 64-bit word: the top voice's address in bits 0-47
// and a tag in bits 48-63 advanced on every push and pop, so a voice that was
// popped and pushed again between a reader's load and its swap is never taken
// for the old head.

#include "engine/core/LiveValue.h"
#include "engine/processing/BVoice.h"

#include <atomic>
#include <cstdint>

class BVoiceStack {
public:
    static constexpr uint64_t kAddressMask = (uint64_t(1) << 48) - 1;

    // Audio thread only, before the stage fans out.
    void Push(BVoice* voice)
    {
        uint64_t head = head_.load(std::memory_order_relaxed);
        for (;;) {
            // A helper woken late may still read the link of a voice it saw.
            WriteLive(voice->next, Address(head));
            const uint64_t wanted = Pack(voice, Tag(head) + 1);
            if (head_.compare_exchange_weak(head, wanted, std::memory_order_release, std::memory_order_relaxed))
                return;
        }
    }

    // Any processing thread while the stage runs; null when empty.
    BVoice* Pop()
    {
        uint64_t head = head_.load(std::memory_order_acquire);
        for (;;) {
            BVoice* voice = Address(head);
            if (voice == nullptr)
                return nullptr;
            // A stale link fails the swap below, but is read while the block
            // may relink the voice.
            const uint64_t wanted = Pack(ReadLive(voice->next), Tag(head) + 1);
            if (head_.compare_exchange_weak(head, wanted, std::memory_order_acquire, std::memory_order_acquire))
                return voice;
        }
    }

    // Single-threaded pop: plain load and store.
    BVoice* PopSingle()
    {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        BVoice* voice = Address(head);
        if (voice != nullptr)
            head_.store(Pack(voice->next, Tag(head) + 1), std::memory_order_relaxed);
        return voice;
    }

    bool IsEmpty() const { return (head_.load(std::memory_order_acquire) & kAddressMask) == 0; }
    uint16_t GetTag() const { return Tag(head_.load(std::memory_order_relaxed)); }

private:
    static BVoice* Address(uint64_t word) { return reinterpret_cast<BVoice*>(static_cast<uintptr_t>(word & kAddressMask)); }
    static uint16_t Tag(uint64_t word) { return static_cast<uint16_t>(word >> 48); }
    static uint64_t Pack(const BVoice* voice, uint16_t tag)
    {
        return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(voice)) & kAddressMask) | (uint64_t(tag) << 48);
    }

    std::atomic<uint64_t> head_{0};
};
