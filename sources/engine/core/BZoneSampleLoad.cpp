/*
 * Forwards a zone's sample load to ZoneSampleLoad::Load, handing over the engine's model services
 * in place of the engine, or null when there is no engine.
 */
#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/ZoneSampleLoad.h"

int32_t LoadZoneSample(BEngine* engine, BProgram* program, BZone& zone, const BPath& samplePath, bool purged,
                       bool keepLoops, const BSampleInfo* knownInfo, BAudioTaskQueue* taskQueue, bool ask)
{
    return ZoneSampleLoad::Load(engine != nullptr ? &engine->GetModelServices() : nullptr, program, zone, samplePath,
                                purged, keepLoops, knownInfo, taskQueue, ask);
}

