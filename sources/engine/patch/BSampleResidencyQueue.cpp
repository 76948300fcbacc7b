/*
 * Keeps at most one entry per sample in an unsorted vector, with each operation under one mutex.
 * Setting a key again changes the entry in place, and the lowest key is searched for only when an
 * entry is taken.
 */
#include "engine/patch/BSampleResidencyQueue.h"

#include <algorithm>

void BSampleResidencyQueue::Set(BSample* sample, int64_t key)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (Entry& entry : entries_) {
        if (entry.sample == sample) {
            entry.key = key;
            return;
        }
    }
    entries_.push_back({sample, key});
}

bool BSampleResidencyQueue::Find(const BSample* sample, int64_t& key)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const Entry& entry : entries_) {
        if (entry.sample == sample) {
            key = entry.key;
            return true;
        }
    }
    return false;
}

bool BSampleResidencyQueue::PopFirst(Entry& entry)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (entries_.empty())
        return false;
    // Among equal keys the entry queued earliest wins: keys 5, 2, 2 give the second entry.
    auto first = std::min_element(entries_.begin(), entries_.end(),
                                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
    entry = *first;
    entries_.erase(first);
    return true;
}

void BSampleResidencyQueue::Withdraw(const BSample* sample)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(entries_, [&](const Entry& e) { return e.sample == sample; });
}

int32_t BSampleResidencyQueue::GetCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return int32_t(entries_.size());
}

BSampleResidencyQueue& GetSampleResidencyQueue()
{
    // Never destroyed, so samples that withdraw themselves during static clean-up still find it.
    static auto* queue = new BSampleResidencyQueue;
    return *queue;
}
