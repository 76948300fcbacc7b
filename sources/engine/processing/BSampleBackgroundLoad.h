#pragma once
// The background loader's two inputs. Voices that start on a sample whose data
// is not in memory push it on a lock-free stack (the audio thread may not wait
// or allocate); pool updates queue samples whose residency must change, by
// key, under a lock. The loader thread ("BGLoading") serves both; while it
// works on a sample it holds the sample pool's shared lock, so the sample
// cannot be destroyed under it.

#include "platform/TaggedIndexStack.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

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

// Samples whose data should follow their zones' purge flags, served lowest key
// first.
class BSampleResidencyQueue {
public:
    struct Entry {
        BSample* sample;
        int64_t key;
    };

    // Queues the sample with `key`, or gives its entry that key.
    void Set(BSample* sample, int64_t key);
    // The key of the sample's entry; false when it is not queued.
    bool Find(const BSample* sample, int64_t& key);
    // Takes the entry of the lowest key out; false when empty.
    bool PopFirst(Entry& entry);
    void Withdraw(const BSample* sample);
    int32_t GetCount();

private:
    std::mutex lock_;
    std::vector<Entry> entries_;
};

BSampleResidencyQueue& GetSampleResidencyQueue();

// One pass of the background loader on the calling thread: loads every sample
// voices asked for, then serves the residency queue. The number of samples
// served.
int32_t ServeBackgroundLoads();
