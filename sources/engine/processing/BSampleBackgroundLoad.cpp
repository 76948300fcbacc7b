// The background loader: what voices and pool updates hand it, and its pass.

#include "engine/processing/BSampleBackgroundLoad.h"

#include "engine/processing/BWorkerThread.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/SampleMarkerAnalysis.h"

#include <algorithm>
#include <shared_mutex>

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
    static auto* queue = new BSampleResidencyQueue;
    return *queue;
}

namespace {

// Made at start-up: the first voice to ask must not allocate the stack on the
// audio thread, nor the loader's first pass the rest while a voice waits.
[[maybe_unused]] const bool backgroundLoadReadyAtStart = [] {
    GetSampleLoadStack();
    GetSampleResidencyQueue();
    BSamplePool::Get();
    return true;
}();

} // namespace

int32_t ServeBackgroundLoads()
{
    BSamplePool& pool = BSamplePool::Get();
    int32_t served = 0;
    for (;;) {
        std::shared_lock<std::shared_mutex> guard(pool.GetLock());
        BSample* sample = GetSampleLoadStack().Pop();
        if (sample == nullptr)
            break;
        sample->UpdateResidency();
        // From here on a voice that finds the data missing queues it again.
        sample->pendingLoads.store(0, std::memory_order_release);
        PrepareWantedMarkerTables(*sample);
        ++served;
    }
    for (;;) {
        std::shared_lock<std::shared_mutex> guard(pool.GetLock());
        BSampleResidencyQueue::Entry entry{};
        if (!GetSampleResidencyQueue().PopFirst(entry))
            break;
        entry.sample->UpdateResidency();
        PrepareWantedMarkerTables(*entry.sample);
        ++served;
    }
    return served;
}

namespace {
std::atomic<int32_t> g_loadSaveActivity{0};
}

void BLoadSaveActivity::Raise() { g_loadSaveActivity.fetch_add(1, std::memory_order_acq_rel); }

void BLoadSaveActivity::Lower()
{
    int32_t count = g_loadSaveActivity.load(std::memory_order_acquire);
    // Never below zero: an unmatched lower changes nothing.
    while (count > 0 && !g_loadSaveActivity.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
    if (count == 1)
        if (BBackgroundLoader* loader = BBackgroundLoader::Current())
            loader->Wake();
}

int32_t BLoadSaveActivity::Count() { return g_loadSaveActivity.load(std::memory_order_acquire); }

namespace {

std::atomic<BBackgroundLoader*> g_currentLoader{nullptr};

}

BBackgroundLoader::BBackgroundLoader() : BWorkerThread("BGLoading")
{
    g_currentLoader.store(this, std::memory_order_release);
}

BBackgroundLoader::~BBackgroundLoader()
{
    BBackgroundLoader* self = this;
    g_currentLoader.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

BBackgroundLoader* BBackgroundLoader::Current() { return g_currentLoader.load(std::memory_order_acquire); }

void BBackgroundLoader::Serve()
{
    // What arrives meanwhile waits: the last load or save to end wakes us.
    if (BLoadSaveActivity::Count() > 0)
        return;
    ServeBackgroundLoads();
}
