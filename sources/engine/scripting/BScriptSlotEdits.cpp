/*
 * Looks up the stored slot for a program index and a script slot, then writes one setting into it.
 * A negative index means the multi, whose slots belong to the rack and have no program to mark as
 * modified. SetScriptSource with apply set is the only write here that asks for a recompile. The
 * shown slot of an instrument and its performance view slot are fields of the program, reached
 * under the guard of its processing slot. The rebuild flag is an atomic that
 * SetPerformanceViewSlot raises and TakePerformanceViewChanged takes.
 */
#include "engine/scripting/BScriptSlotEdits.h"
#include "engine/core/BEngine.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/core/BScriptControlAccess.h"
#include "script/BScriptParser.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"

namespace {

// Gives two results: the slot, and through `program` the instrument that owns it. Callers test the
// slot first; a null `program` beside a valid slot then means the multi.
BParScript* EditableScriptSlot(BEngineOperations& engine, int32_t programIndex, int32_t scriptSlot, BProgram*& program)
{
    program = nullptr;
    // The rack is tested before the multi's branch dereferences it; without one, instrument slots
    // are refused as well.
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

// Without `apply` the text is only stored and flagged as edited, and no recompile is requested.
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
    // Set before the branch, so both the multi's refresh and the instrument's recompile start with
    // it raised.
    slot->applyPending = true;
    if (program == nullptr) {
        // Takes a mask with one bit per script slot: slot 3 passes 8.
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

// The title is kept in `textA`; null stores an empty one.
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

int32_t BScriptSlotEdits::GetShownScriptSlot(int32_t programIndex)
{
    if (programIndex < 0)
        return engine_.GetRack() != nullptr ? engine_.GetRack()->shownMultiScriptSlot : 0;
    // Tested before the guard is built, since the guard is given this same slot number.
    if (BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return 0;
    BProcessingLocks::SlotGuard guard(engine_.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    // Looked up only once the guard is held, so the pointer is not one fetched before the wait for
    // it.
    const BProgram* program = engine_.GetProgram(programIndex);
    // A file may name any number here; one outside the five slots shows the first.
    const int32_t slot = program != nullptr ? program->scriptIdxEdited : 0;
    // A stored 3 is returned as it is, a stored 7 or -1 becomes 0; the program's field itself is
    // not corrected.
    return slot >= 0 && slot < BScriptControlAccess::kShownScriptSlots ? slot : 0;
}

bool BScriptSlotEdits::SetShownScriptSlot(int32_t programIndex, int32_t scriptSlot)
{
    if (!BParScriptSlots::IsStoredSlot(scriptSlot))
        return false;
    // The multi's shown slot is the panels' alone: the audio thread never reads it.
    if (programIndex < 0) {
        if (engine_.GetRack() == nullptr)
            return false;
        engine_.GetRack()->shownMultiScriptSlot = scriptSlot;
        return true;
    }
    if (BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return false;
    // GetShownScriptSlot reads it under the slot's guard too.
    BProcessingLocks::SlotGuard guard(engine_.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return false;
    program->scriptIdxEdited = scriptSlot;
    return true;
}

// Accepts only a slot whose bit is set in the program's view mask: with mask 5, slots 0 and 2 pass
// and slot 1 is refused.
bool BScriptSlotEdits::SetPerformanceViewSlot(int32_t programIndex, int32_t scriptSlot)
{
    if (programIndex < 0 || BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return false;
    BProcessingLocks::SlotGuard guard(engine_.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = engine_.GetProgram(programIndex);
    // The range test has to precede the shift, which is undefined for a negative count.
    if (program == nullptr || scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots ||
        ((program->GetPerfViewMask() >> scriptSlot) & 1u) == 0)
        return false;
    program->SetPerfViewScriptIndex(static_cast<int16_t>(scriptSlot));
    // Stored with release after the index, so a reader whose acquiring exchange sees the 1 also
    // sees the new index.
    program->perfViewRebuild.store(1, std::memory_order_release);
    return true;
}

// Reading clears the flag: several changes between two calls are reported once, and the next call
// returns false.
bool BScriptSlotEdits::TakePerformanceViewChanged(int32_t programIndex)
{
    BProgram* program = programIndex >= 0 ? engine_.GetProgram(programIndex) : nullptr;
    return program != nullptr && program->perfViewRebuild.exchange(0, std::memory_order_acq_rel) != 0;
}

// Compiles the text in a local parser and never looks up the stored slot, so neither its text nor
// its flags are written here.
BScriptCheck BScriptSlotEdits::CheckScriptSource(int32_t programIndex, int32_t scriptSlot, const std::string& text)
{
    BScriptParser parser(&engine_.GetScriptBridge(), engine_.GetScriptBridge().GetScriptLexer());
    parser.SetOwner(programIndex, scriptSlot);
    parser.ResetUIControls();
    parser.Compile(text.c_str(), true, false);
    // Errors and warnings are collected before the controls are reset again and the parser goes
    // out of scope.
    BScriptCheck check{parser.GetErrorText(), parser.GetErrorLine(), parser.GetFirstWarningText(),
                       parser.GetFirstWarningLine()};
    parser.ResetUIControls();
    return check;
}
