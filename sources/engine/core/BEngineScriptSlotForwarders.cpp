// The script slot panel's and editor's writes, done by BScriptSlotEdits,
// and the editor's check of a source on a parser of its own.

#include "engine/core/BEngine.h"

#include "engine/parblocks/BParScript.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"

bool BEngine::SetShownScriptSlot(int32_t programIndex, int32_t scriptSlot)
{
    // Tested before the multi and program paths part, so neither can store an index outside the
    // stored slots.
    if (!BParScriptSlots::IsStoredSlot(scriptSlot))
        return false;
    // The multi's shown slot is the panels' alone: the audio thread never reads it.
    if (programIndex < 0) {
        if (rack_ == nullptr)
            return false;
        rack_->shownMultiScriptSlot = scriptSlot;
        return true;
    }
    // The guard is chosen by this slot number, so the range must be checked before the guard is
    // built.
    if (BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return false;
    // GetShownScriptSlot reads it under the slot's guard too.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = GetProgram(programIndex);
    // An empty slot is reported as false and nothing is remembered for a program loaded there
    // later.
    if (program == nullptr)
        return false;
    program->scriptIdxEdited = scriptSlot;
    return true;
}

bool BEngine::SetScriptSource(int32_t programIndex, int32_t scriptSlot, const char* text, bool apply)
{
    return scriptSlotEdits_.SetScriptSource(programIndex, scriptSlot, text, apply);
}

bool BEngine::SetScriptTitle(int32_t programIndex, int32_t scriptSlot, const char* title)
{
    return scriptSlotEdits_.SetScriptTitle(programIndex, scriptSlot, title);
}

bool BEngine::SetScriptBypass(int32_t programIndex, int32_t scriptSlot, bool bypass)
{
    return scriptSlotEdits_.SetScriptBypass(programIndex, scriptSlot, bypass);
}

bool BEngine::SetScriptLinkedFile(int32_t programIndex, int32_t scriptSlot, const char* fileName)
{
    return scriptSlotEdits_.SetScriptLinkedFile(programIndex, scriptSlot, fileName);
}

bool BEngine::SetScriptPassword(int32_t programIndex, int32_t scriptSlot, const char* password)
{
    return scriptSlotEdits_.SetScriptPassword(programIndex, scriptSlot, password);
}

BScriptCheck BEngine::CheckScriptSource(int32_t programIndex, int32_t scriptSlot, const std::string& text)
{
    // The parser lives only for this call and shares just the bridge and its lexer, so a source
    // with errors never replaces the script the slot is running.
    BScriptParser parser(&GetScriptBridge(), GetScriptBridge().GetScriptLexer());
    // The owner is set before compiling, so the source is checked as the script of this program
    // and slot.
    parser.SetOwner(programIndex, scriptSlot);
    parser.ResetUIControls();
    parser.Compile(text.c_str(), true, false);
    // The texts and line numbers are collected before the second reset and before the parser goes
    // away. The first warning is returned next to the error, so a source that compiles can still
    // report something.
    BScriptCheck check{parser.GetErrorText(), parser.GetErrorLine(), parser.GetFirstWarningText(),
                       parser.GetFirstWarningLine()};
    parser.ResetUIControls();
    return check;
}
