#pragma once
// Samples that voices started on while their data was not in memory, for the
// background loader. The audio thread pushes here: no lock, no allocation.

#include "platform/TaggedIndexStack.h"

#include <atomic>
#include <cstdint>

class BSample;

class BSampleLoadStack {
public:
    static constexpr uint32_t kSlots = 1024;

    BSampleLoadStack();
    BSampleLoadStack(const BSampleLoadStack&) = delete;
    BSampleLoadStack& operator=(const BSampleLoadStack&) = delete;

    // Any thread, the audio thread included: no lock, no allocation. False when
    // every slot is taken.
    bool Push(BSample* sample);
    // The next queued sample; null when none is left. A slot whose sample was
    // withdrawn is skipped.
    BSample* Pop();
    // Takes back every queued entry of `sample`, leaving the other samples'
    // entries queued; the number taken back.
    int32_t Withdraw(const BSample* sample);
    bool IsEmpty() const { return queued_.IsEmpty(); }

private:
    std::atomic<BSample*> samples_[kSlots];
    std::atomic<uint32_t> links_[kSlots];
    platform::TaggedIndexStack free_{links_};
    platform::TaggedIndexStack queued_{links_};
};

BSampleLoadStack& GetSampleLoadStack();
