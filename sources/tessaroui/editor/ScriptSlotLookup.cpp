/*
 * Reads a stored slot from the rack for a negative program index and from that program otherwise,
 * with null passed on at each step.
 */
#include "tessaroui/editor/ScriptSlotLookup.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"

BParScript* FindShownScriptSlot(BEngineOperations* engine, int32_t programIndex, int32_t scriptSlot)
{
    if (engine == nullptr) return nullptr;
    if (programIndex < 0)
        return engine->GetRack() != nullptr ? engine->GetRack()->GetScriptSlots().GetStored(scriptSlot) : nullptr;
    BProgram* program = engine->GetProgram(programIndex);
    // An index without a program gives null, so callers test before use.
    return program != nullptr ? program->GetScriptSlots().GetStored(scriptSlot) : nullptr;
}
