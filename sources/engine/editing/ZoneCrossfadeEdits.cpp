#include "engine/editing/ZoneCrossfadeEdits.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/LiveValue.h"

bool RemoveZoneCrossfades(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool velocity)
{
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return false;
    int16_t& low = velocity ? zone->fadeLowVelo : zone->fadeLowKey;
    int16_t& high = velocity ? zone->fadeHighVelo : zone->fadeHighKey;
    if (low == 0 && high == 0)
        return false;
    // Notes start from these meanwhile.
    WriteLive(low, int16_t{0});
    WriteLive(high, int16_t{0});
    ++program->changeCounter;
    program->modified = 1;
    return true;
}
