#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/ZoneSampleLoad.h"

int32_t BEngine::LoadZoneSample(BEngine* engine, BProgram* program, BZone& zone, const BPath& samplePath,
                                bool purged, bool keepLoops, const BSampleInfo* knownInfo,
                                BAudioTaskQueue* taskQueue, bool ask)
{
    return ZoneSampleLoad::Load(engine != nullptr ? &engine->GetModelServices() : nullptr, program, zone, samplePath,
                                purged, keepLoops, knownInfo, taskQueue, ask);
}

void BEngine::RequestSlotSampleLoad(int32_t slot)
{
    if (slot >= 0 && slot < BBank::kSlotCount)
        slotLoadRequests_.fetch_or(uint64_t(1) << slot, std::memory_order_acq_rel);
}
