#include "engine/core/BEngineRegistry.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/processing/BWorkerThread.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace {

struct EngineRegistry {
    std::shared_mutex lock;
    int32_t count = 0;
    std::vector<BEngine*> engines;
    BStreamingThread streaming;
    BBackgroundLoader loader;
};

EngineRegistry& registry()
{
    static EngineRegistry shared;
    return shared;
}

} // namespace

void BEngineRegistry::PurgeForLowMemory(int64_t budget)
{
    // Skipped while an engine comes or goes: the next load that fails asks again.
    TryForEachEngine([&](BEngine& engine) {
        if (budget > 0)
            budget -= engine.PurgeUnplayedZones(budget);
    });
}

void BEngineRegistry::Add(BEngine& engine)
{
    EngineRegistry& shared = registry();
    std::unique_lock<std::shared_mutex> lock(shared.lock);
    if (shared.count == 0) {
        // What the loader cannot load for lack of memory makes room first.
        SetLowMemoryHandler([] { PurgeForLowMemory(); });
        shared.streaming.Start();
        platform::raiseThreadPriority(shared.streaming.GetKernelThreadId());
        shared.loader.Start();
    }
    ++shared.count;
    shared.engines.push_back(&engine);
}

void BEngineRegistry::Remove(BEngine& engine)
{
    EngineRegistry& shared = registry();
    std::unique_lock<std::shared_mutex> lock(shared.lock);
    const auto found = std::find(shared.engines.begin(), shared.engines.end(), &engine);
    if (found == shared.engines.end())
        return;
    shared.engines.erase(found);
    if (--shared.count == 0) {
        // The loader may still hand work to the streamer, so it stops first.
        shared.loader.Stop();
        shared.streaming.Stop();
        // Nothing serves requests any more: a sample read now reads only
        // what is resident, and waiting requests are forgotten.
        GetStreamRequestStack().serveNow.store(nullptr, std::memory_order_release);
        DropPendingStreamRequests();
    }
}

int32_t BEngineRegistry::GetEngineCount()
{
    EngineRegistry& shared = registry();
    std::shared_lock<std::shared_mutex> lock(shared.lock);
    return shared.count;
}

std::vector<BEngine*> BEngineRegistry::GetEngines()
{
    EngineRegistry& shared = registry();
    std::shared_lock<std::shared_mutex> lock(shared.lock);
    return shared.engines;
}

bool BEngineRegistry::TryForEachEngine(const std::function<void(BEngine&)>& visit)
{
    EngineRegistry& shared = registry();
    std::shared_lock<std::shared_mutex> lock(shared.lock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    for (BEngine* engine : shared.engines)
        visit(*engine);
    return true;
}

BStreamingThread& BEngineRegistry::GetStreamingThread() { return registry().streaming; }

BBackgroundLoader& BEngineRegistry::GetBackgroundLoader() { return registry().loader; }
