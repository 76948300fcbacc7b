// The background loader: what voices and pool updates hand it, and its pass.

#include "engine/processing/BSampleBackgroundLoad.h"

#include "engine/processing/BWorkerThread.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/SampleMarkerAnalysis.h"

#include <atomic>
#include <shared_mutex>

namespace {

// Made at start-up: the first voice to ask must not allocate the stack on the
// audio thread, nor the loader's first pass the rest while a voice waits.
[[maybe_unused]] const bool backgroundLoadReadyAtStart = [] {
    GetSampleLoadStack();
    GetSampleResidencyQueue();
    BSamplePool::Get();
    return true;
}();

std::atomic<LowMemoryHandler> lowMemoryHandler{nullptr};
std::atomic<bool> lowMemory{false};

} // namespace

void SetLowMemoryHandler(LowMemoryHandler handler) { lowMemoryHandler.store(handler, std::memory_order_release); }

bool TakeLowMemoryFlag() { return lowMemory.exchange(false, std::memory_order_acq_rel); }

int32_t ServeBackgroundLoads()
{
    BSamplePool& pool = BSamplePool::Get();
    int32_t served = 0;
    bool outOfMemory = false;
    for (;;) {
        std::shared_lock<std::shared_mutex> guard(pool.GetLock());
        BSample* sample = GetSampleLoadStack().Pop();
        if (sample == nullptr)
            break;
        outOfMemory |= sample->UpdateResidency() == BSamplePool::kStatusNoMemory;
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
        outOfMemory |= entry.sample->UpdateResidency() == BSamplePool::kStatusNoMemory;
        PrepareWantedMarkerTables(*entry.sample);
        ++served;
    }
    if (outOfMemory) {
        lowMemory.store(true, std::memory_order_release);
        // The handler takes the pool's lock itself.
        if (LowMemoryHandler handler = lowMemoryHandler.load(std::memory_order_acquire))
            handler();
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
