#include "engine/core/BBackgroundSampleLoads.h"
#include "engine/core/BBackgroundLoadCounters.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleMarkerAnalysis.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/processing/BWorkerThread.h"

#include <algorithm>
#include <chrono>
#include <shared_mutex>

void BBackgroundSampleLoads::LoadSampleNow(BSample& sample)
{
    std::shared_lock<std::shared_mutex> guard(BSamplePool::Get().GetLock());
    sample.UpdateResidency();
    PrepareWantedMarkerTables(sample);
}

bool BBackgroundSampleLoads::RequestBackgroundLoad(BSample& sample)
{
    if (sample.pendingLoads.fetch_add(1, std::memory_order_acq_rel) != 0)
        return false;
    if (!GetSampleLoadStack().Push(&sample)) {
        // Not queued: the next voice on the sample tries again.
        sample.pendingLoads.store(0, std::memory_order_release);
        counters_.CountOverflow();
        return false;
    }
    counters_.CountRequest();
    BEngineRegistry::GetBackgroundLoader().Wake();
    return true;
}

int32_t BBackgroundSampleLoads::QueueBackgroundResidency(BProgram* program)
{
    if (program == nullptr)
        return 0;
    using namespace std::chrono;
    const int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    constexpr int64_t kLoadKeyFloor = 1000000;
    BSampleResidencyQueue& queue = GetSampleResidencyQueue();
    int32_t queued = 0;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample == nullptr)
            continue;
        const bool resident = sample->IsDataResident();
        int64_t key = 0;
        const bool known = queue.Find(sample, key);
        if (resident && zone->purged != 0) {
            if (!known || key < zone->purgeStamp)
                queue.Set(sample, now);
            ++queued;
        } else if (!resident && zone->purged == 0) {
            if (!known)
                queue.Set(sample, std::max(zone->purgeStamp, kLoadKeyFloor));
            else if (zone->purgeStamp > key)
                queue.Set(sample, zone->purgeStamp);
            ++queued;
        }
        // Resident and wanted, or purged and not resident: nothing changes.
    }
    if (queued > 0)
        BEngineRegistry::GetBackgroundLoader().Wake();
    return queued;
}
