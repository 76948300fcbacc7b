// Edits of a group that the engine makes under the slot's edit lock.

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BGroup.h"

int32_t BEngine::DeleteGroupZones(int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr || program->GetGroup(groupIndex) == nullptr)
        return -1;
    EditLock lock(*this, BBank::SlotOfProgram(programIndex));
    int32_t removed = 0;
    // A removal moves the next zone into this place: it is looked at again.
    for (int32_t z = 0; z < program->GetZoneCount();) {
        if (program->GetZone(z)->groupIndex == groupIndex && program->DeleteZone(z))
            ++removed;
        else
            ++z;
    }
    return removed;
}
