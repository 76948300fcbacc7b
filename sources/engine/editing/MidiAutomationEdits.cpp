/*
 * Adds, removes and looks up the automation records that tie a MIDI controller or host automation
 * number to a parameter. Adding and removing first ask whether the location is a linked bus, and
 * if so repeat the engine call for the whole bus range. The lookup walks the rack slots in order,
 * using the list links inside the records as its only state between calls.
 */
#include "engine/editing/MidiAutomationEdits.h"

#include "engine/editing/EffectSlotEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BAutomationLists.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

namespace {

// Holds for the instrument's own buses only: with a group index of 0 or more the location is never
// treated as linked.
bool IsLinkedBus(const BProgram* program, int32_t groupIndex, int32_t location)
{
    using namespace effect_chain_code;
    return groupIndex < 0 && program != nullptr && program->busLinkFlag != 0 && location >= kFirstBus &&
           location <= kLastBus;
}

BSlotListHead* automationListOf(const BEngineOperations& engine, int32_t slot, int32_t kind, int32_t number)
{
    BProgramContainer* container = engine.GetRack() != nullptr ? engine.GetRack()->GetSlot(slot) : nullptr;
    return container != nullptr ? FindAutomationList(*container, kind, number) : nullptr;
}

} // namespace

void AssignMidiAutomation(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t moduleSlot,
                          int32_t location, int32_t parameterId, int32_t kind, int32_t number, bool singleGroup)
{
    const BProgram* program = engine.GetProgram(programIndex);
    // Linked buses move together: one bus learnt alone would drift from the others.
    if (IsLinkedBus(program, groupIndex, location)) {
        for (int32_t bus = effect_chain_code::kFirstBus; bus <= effect_chain_code::kLastBus; ++bus)
            engine.AddAutomation(programIndex, groupIndex, moduleSlot, bus, parameterId, kind, number, true);
        return;
    }
    engine.AddAutomation(programIndex, groupIndex, moduleSlot, location, parameterId, kind, number, true);
    // A group parameter is also assigned in the other groups selected for editing, at the same
    // module slot and location. The named group was served above, whether selected or not, and is
    // skipped here.
    if (groupIndex < 0 || singleGroup || program == nullptr) return;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        const BGroup* group = program->GetGroup(g);
        if (g == groupIndex || group == nullptr || group->selectedForEdit == 0) continue;
        engine.AddAutomation(programIndex, g, moduleSlot, location, parameterId, kind, number, true);
    }
}

bool RemoveAutomationAssignment(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                int32_t moduleSlot, int32_t location, int32_t parameterId, int32_t kind,
                                int32_t number)
{
    if (!IsLinkedBus(engine.GetProgram(programIndex), groupIndex, location))
        return engine.RemoveAutomation(programIndex, groupIndex, moduleSlot, location, parameterId, kind, number);
    bool removed = false;
    // The call stands left of the || so that it runs for each bus; the other way round, the first
    // success would end the removals.
    for (int32_t bus = effect_chain_code::kFirstBus; bus <= effect_chain_code::kLastBus; ++bus)
        removed = engine.RemoveAutomation(programIndex, groupIndex, moduleSlot, bus, parameterId, kind, number) ||
                  removed;
    return removed;
}

// Start with a null `previous` and pass each result back in until null comes. `previous` must
// still be in its list, as its link is read.
const BAutomationObject* FindAutomationAssignment(const BEngineOperations& engine, const BAutomationObject* previous,
                                                  int32_t number, int32_t kind)
{
    // Other kinds get -1, so no number passes the test below.
    const int32_t last = kind == BAutomationObject::kKindMidiController ? 127
                         : kind == BAutomationObject::kKindHostAutomation ? 1023
                                                                          : -1;
    if (number < 0 || number > last) return nullptr;
    int32_t slot = 0;
    if (previous != nullptr) {
        if (previous->listNext != nullptr) return previous->listNext;
        // The previous record's list ended: go on with the next rack slot's.
        for (; slot < BBank::kSlotCount; ++slot) {
            const BSlotListHead* list = automationListOf(engine, slot, kind, number);
            if (list != nullptr && list->last == previous) break;
        }
        // If `previous` ended the list of slot 3, the search resumes at slot 4. If no list ends
        // with it, `slot` is already past the last one and the result is null.
        ++slot;
    }
    for (; slot < BBank::kSlotCount; ++slot) {
        const BSlotListHead* list = automationListOf(engine, slot, kind, number);
        if (list != nullptr && list->first != nullptr) return list->first;
    }
    return nullptr;
}
