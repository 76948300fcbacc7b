// The order a rack page shows its slots in, as the page's header drag changes it.

#include "engine/editing/BSlotStatus.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"

bool MoveSlotDisplayPosition(BEngineOperations& engine, int32_t page, int32_t slot, int32_t position)
{
    BBank* rack = engine.GetRack();
    if (rack == nullptr || !rack->MoveInRackPageOrder(page, slot, position)) return false;
    // The order is the multi's, written with it.
    engine.SlotStatus().SetMultiModified(true);
    return true;
}
