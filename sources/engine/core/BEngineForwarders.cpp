// The engine's operations that forward to a collaborator in more than one line.

#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"

bool BEngine::AddAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                            int32_t parameterId, int32_t kind, int32_t number, bool pushValue)
{
    return automation_.Add(programIndex, groupIndex, slot, genericIndex, parameterId, kind, number, pushValue);
}

bool BEngine::RemoveAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                               int32_t parameterId, int32_t kind, int32_t number)
{
    return automation_.Remove(programIndex, groupIndex, slot, genericIndex, parameterId, kind, number);
}

// The slot comes before the group here, while AddAutomation takes the group first. All are
// int32_t, so swapped arguments compile without a warning.
float BEngine::ReadAutomatedValue(int32_t programIndex, int32_t parameterId, int32_t slot, int32_t groupIndex,
                                  int32_t genericIndex)
{
    BParameterCell cell;
    // Asks for the normalized form, so the float is not in the parameter's own unit.
    GetEngineParameter(&cell, programIndex, parameterId, kValueNormalized, slot, groupIndex, genericIndex);
    return cell.GetFloat();
}

int32_t BEngine::CountScriptControls(int32_t programIndex, int32_t scriptSlot, int32_t kind) const
{
    return GetServices().GetScriptControlCount(programIndex, scriptSlot, kind);
}

void BEngine::RemoveScriptSlotAutomation(int32_t programIndex, int32_t scriptSlot, bool keepValid)
{
    automation_.RemoveScriptSlot(programIndex, scriptSlot, keepValid);
}

void BEngine::RemoveScriptCreatedAutomation(int32_t programIndex, int32_t scriptSlot)
{
    automation_.RemoveScriptCreated(programIndex, scriptSlot);
}

// Takes an automation id in place of a kind and number, and has no group index.
bool BEngine::AddScriptAutomation(int32_t programIndex, int32_t slot, int32_t parameterId, int32_t automationId,
                                  int32_t genericIndex)
{
    return automation_.AddScript(programIndex, slot, parameterId, automationId, genericIndex);
}

void BEngine::ApplyAutomationValue(float value, int32_t programIndex, int32_t groupIndex, int32_t slot,
                                   int32_t genericIndex, int32_t parameterId, int32_t gesture, int32_t hostArgument)
{
    automation_.ApplyValue(value, programIndex, groupIndex, slot, genericIndex, parameterId, gesture, hostArgument);
}

bool BEngine::SetScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                   const char* text)
{
    return controlHelp_.Set(programIndex, scriptSlot, kind, index, text);
}

// Index precedes kind here, the reverse of SetScriptControlHelp and ShowScriptControlHelp; mind
// the order when moving a call from one to another.
bool BEngine::FindScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind,
                                    std::string& text) const
{
    return controlHelp_.Find(programIndex, scriptSlot, index, kind, text);
}

void BEngine::ShowScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index)
{
    controlHelp_.Show(programIndex, scriptSlot, kind, index);
}

bool BEngine::GetScriptControlHelpText(std::string& text, uint64_t& serial) const
{
    return controlHelp_.GetShownText(text, serial);
}

int32_t BEngine::RemoveGroupEffect(int32_t programIndex, int32_t groupIndex, int32_t effectSlot, bool thisGroupOnly)
{
    return groupReset_.RemoveGroupEffect(programIndex, groupIndex, effectSlot, thisGroupOnly);
}

int32_t BEngine::NextModuleSerial()
{
    // fetch_add returns the value before the increment, so 1 is added again: a counter at 7
    // becomes 8 and 8 is returned. Concurrent callers get different numbers until the counter
    // wraps. The sum is unsigned because signed overflow would be undefined; after 2147483647
    // comes -2147483648. Relaxed order is enough for distinct numbers, but it orders no other
    // memory.
    return static_cast<int32_t>(static_cast<uint32_t>(moduleSerial_.fetch_add(1, std::memory_order_relaxed)) + 1u);
}

namespace {

// Wraps the engine's own EditLock in the abstract SlotEditLock, so that code knowing only
// BEngineOperations can hold one. The lock is a member and thus lives exactly as long as this
// object.
class HeldSlotEdit final : public BEngineOperations::SlotEditLock {
public:
    HeldSlotEdit(BEngine& engine, int32_t slot) : lock_(engine, slot) {}

private:
    BEngine::EditLock lock_;
};

} // namespace

std::unique_ptr<BEngineOperations::SlotEditLock> BEngine::LockSlotForEdit(int32_t slot)
{
    // The caller must keep the returned pointer for the whole edit; dropping the result ends the
    // lock at once.
    return std::make_unique<HeldSlotEdit>(*this, slot);
}


// The conversion to the base needs the full definition of BEngine, which this spares callers that
// have only a forward declaration.
BEngineOperations& FaceOf(BEngine& engine) { return engine; }

// A null engine gives a null face.
BEngineOperations* FaceOf(BEngine* engine) { return engine; }
