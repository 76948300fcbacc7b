#include "engine/scripting/BScriptSlotEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"

namespace {

BParScript* EditableScriptSlot(BEngineOperations& engine, int32_t programIndex, int32_t scriptSlot, BProgram*& program)
{
    program = nullptr;
    if (!BParScriptSlots::IsStoredSlot(scriptSlot) || engine.GetRack() == nullptr)
        return nullptr;
    if (programIndex < 0)
        return engine.GetRack()->GetScriptSlots().Get(scriptSlot);
    program = engine.GetProgram(programIndex);
    return program != nullptr ? program->GetScriptSlot(scriptSlot) : nullptr;
}

// A stored setting of the slot changed: the instrument counts as modified.
template <typename Change>
bool EditStoredSlot(BEngineOperations& engine, int32_t programIndex, int32_t scriptSlot, Change&& change)
{
    BProgram* program = nullptr;
    BParScript* slot = EditableScriptSlot(engine, programIndex, scriptSlot, program);
    if (slot == nullptr)
        return false;
    change(*slot);
    if (program != nullptr)
        program->modified = 1;
    return true;
}

} // namespace

bool BScriptSlotEdits::SetScriptSource(int32_t programIndex, int32_t scriptSlot, const char* text, bool apply)
{
    BProgram* program = nullptr;
    BParScript* slot = EditableScriptSlot(engine_, programIndex, scriptSlot, program);
    if (slot == nullptr)
        return false;
    slot->text = text != nullptr ? text : "";
    slot->edited = !apply;
    if (!apply)
        return true;
    slot->applyPending = true;
    if (program == nullptr) {
        engine_.RefreshMultiScripts(1u << scriptSlot);
        return true;
    }
    program->modified = 1;
    engine_.RecompileScripts(programIndex, false);
    engine_.InvalidatePerformanceView(programIndex);
    return true;
}

bool BScriptSlotEdits::SetScriptBypass(int32_t programIndex, int32_t scriptSlot, bool bypass)
{
    return EditStoredSlot(engine_, programIndex, scriptSlot, [&](BParScript& slot) { slot.SetBypass(bypass); });
}

bool BScriptSlotEdits::SetScriptTitle(int32_t programIndex, int32_t scriptSlot, const char* title)
{
    return EditStoredSlot(engine_, programIndex, scriptSlot,
                          [&](BParScript& slot) { slot.textA = title != nullptr ? title : ""; });
}

bool BScriptSlotEdits::SetScriptLinkedFile(int32_t programIndex, int32_t scriptSlot, const char* fileName)
{
    return EditStoredSlot(engine_, programIndex, scriptSlot,
                          [&](BParScript& slot) { slot.linkedFileName = fileName != nullptr ? fileName : ""; });
}

bool BScriptSlotEdits::SetScriptPassword(int32_t programIndex, int32_t scriptSlot, const char* text)
{
    BProgram* program = nullptr;
    BParScript* slot = EditableScriptSlot(engine_, programIndex, scriptSlot, program);
    if (slot == nullptr)
        return false;
    slot->SetPassword(text);
    return true;
}
