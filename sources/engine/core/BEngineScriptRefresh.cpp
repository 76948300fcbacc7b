// Bringing the rack's scripts and the tables derived from its zones up to
// date after edits and loads. Editing or loading thread.

#include "engine/core/BEngine.h"
#include "engine/patch/BKeyboardModel.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/SystemScriptSettings.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/SystemScriptGenerator.h"

#include <algorithm>

namespace script_refresh {

// The programs an update covers: one program, or every program of one slot
// (of all slots for a negative index) in the order they were installed.
template <class Visit>
void ForEachCoveredProgram(BBank& rack, int32_t index, bool bank, Visit&& visit)
{
    if (!bank) {
        if (BProgram* program = rack.GetProgram(index))
            visit(*program);
        return;
    }
    const int32_t first = index < 0 ? 0 : index;
    const int32_t last = index < 0 ? BBank::kSlotCount - 1 : index;
    for (int32_t s = first; s <= last; ++s) {
        BProgramContainer* container = rack.GetSlot(s);
        for (const uint16_t entry : container->GetBankEntries())
            if (BProgram* program = container->GetProgram(entry))
                visit(*program);
    }
}

// The generated scripts would change, or a slot waits to be applied.
bool ScriptsOutOfDate(BProgram& program)
{
    SystemScriptTexts probe = program.GetSystemScripts();
    if (GenerateSystemScripts(ReadSystemScriptSettings(program), probe, true))
        return true;
    for (int32_t s = 0; s < BProgram::kScriptSlots; ++s) {
        const BParScript* slot = program.GetScriptSlot(s);
        if (slot->applyPending || slot->replacementPending)
            return true;
    }
    return false;
}

void RefreshDerivedTables(BProgram& program)
{
    program.RebuildKeyZoneTable();
    program.RebuildZoneOrder();
    program.RebuildMorphMaps();
    program.GetKeyboardModel().UpdateMappedKeys();
    program.GetKeyboardModel().UpdateKeySwitches();
}

} // namespace script_refresh

void BEngine::UpdateScripts(int32_t index, bool bank, bool force)
{
    // An init callback that asks for an update while its recompile runs finds it done.
    if (rack_ == nullptr || BScriptBridge::IsRecompiling())
        return;
    if (index < 0) {
        index = -1;
        bank = true;
    } else if (index >= (bank ? BBank::kSlotCount : BBank::kProgramIndexCount)) {
        return;
    }
    bool recompile = force;
    if (!recompile && index >= 0)
        script_refresh::ForEachCoveredProgram(*rack_, index, bank, [&recompile](BProgram& program) {
            recompile = recompile || script_refresh::ScriptsOutOfDate(program);
        });
    script_refresh::ForEachCoveredProgram(*rack_, index, bank, [this, recompile](BProgram& program) {
        script_refresh::RefreshDerivedTables(program);
        // A recompile resizes the scripts' group arrays itself; an unchanged
        // count hands out nothing. A held one runs later: until then the
        // running scripts' arrays follow the groups.
        if (!recompile || recompileHold_.IsOpen())
            OnGroupCountChanged(program);
    });
    if (recompile)
        RecompileScripts(index, bank && index >= 0);
}

// The running scripts to the engine's new rate, on the thread that changed
// it. Not rebuilt: a rebuild stops the engine, ending every held note, and
// throws away the waits and values the scripts hold, while only their waits
// and queued events count in frames (the scripts read the rate as they run).
void BEngine::ReinitialiseScripts(float previousRate)
{
    scriptBridge_->FollowSampleRate(previousRate, GetSampleRate());
}
