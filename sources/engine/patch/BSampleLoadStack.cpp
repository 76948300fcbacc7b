/*
 * Hands samples over to a loader through a fixed set of slots, each slot index travelling from the
 * free stack to the queued stack and back. Push fills the slot before queueing its index, and Pop
 * empties it before freeing the index. Withdraw only clears the pointer, so Pop can meet empty
 * slots.
 */
#include "engine/patch/BSampleLoadStack.h"

BSampleLoadStack::BSampleLoadStack()
{
    for (uint32_t i = 0; i < kSlots; ++i)
        samples_[i].store(nullptr, std::memory_order_relaxed);
    for (uint32_t i = kSlots; i-- > 0;)
        free_.Push(i);
}

bool BSampleLoadStack::Push(BSample* sample)
{
    const uint32_t slot = free_.Pop();
    if (slot == platform::TaggedIndexStack::kNone)
        return false;
    samples_[slot].store(sample, std::memory_order_release);
    queued_.Push(slot);
    return true;
}

BSample* BSampleLoadStack::Pop()
{
    for (;;) {
        const uint32_t slot = queued_.Pop();
        if (slot == platform::TaggedIndexStack::kNone)
            return nullptr;
        BSample* sample = samples_[slot].exchange(nullptr, std::memory_order_acq_rel);
        // Freed only after the exchange: a Push reusing the slot earlier could have its new sample
        // wiped.
        free_.Push(slot);
        if (sample != nullptr)
            return sample;
    }
}

int32_t BSampleLoadStack::Withdraw(const BSample* sample)
{
    // The slot stays queued, empty: the loader frees it when it comes by.
    int32_t taken = 0;
    for (auto& entry : samples_) {
        BSample* expected = const_cast<BSample*>(sample);
        if (entry.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            ++taken;
    }
    return taken;
}

BSampleLoadStack& GetSampleLoadStack()
{
    // Never destroyed: voices may still ask during the process's static clean-up.
    static auto* stack = new BSampleLoadStack;
    return *stack;
}
