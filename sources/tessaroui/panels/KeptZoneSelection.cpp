/*
 * Records the selection as zone indices rather than pointers, so Restore looks each one up again
 * in the program it is given.
 */
#include "tessaroui/panels/KeptZoneSelection.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

KeptZoneSelection KeptZoneSelection::Take(const BProgram& program)
{
    KeptZoneSelection taken;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        if (zone->selected != 0 && zone->userZone == 0) taken.zones.push_back(z);
    }
    // A current index that names no zone is kept as -1.
    taken.current = program.GetZone(program.selectedZoneIndex) != nullptr ? program.selectedZoneIndex : -1;
    return taken;
}

void KeptZoneSelection::Restore(BEngineOperations& engine, int32_t programIndex, BProgram& program) const
{
    // The voice start reads the flags.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    // Flags are only set here, not cleared: a zone selected in the meantime stays selected too.
    for (int32_t z : zones)
        if (BZone* zone = program.GetZone(z)) zone->selected = 1;
    if (program.GetZone(current) != nullptr) program.selectedZoneIndex = current;
}
