#pragma once
// Samples whose residency a pool update changed, for the background loader;
// the sample withdraws itself when it goes.

#include <cstdint>
#include <mutex>
#include <vector>

class BSample;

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
