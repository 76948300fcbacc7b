// The bus section's instrument state: the shown and selected bus, solo,
// edit-all, the buses' names and what their meters read.

#include "engine/editing/BBusSectionEdits.h"

#include "engine/patch/BInsertBus.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>

namespace {

bool isNumberedBus(int32_t bus)
{
    return bus >= 0 && bus < BProgram::kBusCount;
}

// The render reads the soloed bus on its own; the flag and the selection
// stay the editor's.
void publishSoloedBus(BProgram& program)
{
    // Gives -1 when solo is off or the selected index is out of range. With solo on and bus 3
    // selected it stores 3; turning solo off stores -1 while selectedBus stays 3.
    const int32_t soloed = program.busSolo != 0 && isNumberedBus(program.selectedBus) ? program.selectedBus : -1;
    program.soloedBus.store(soloed, std::memory_order_relaxed);
}

} // namespace

void BBusSectionEdits::SetSectionFlag(int32_t programIndex, int32_t kind, uint8_t value)
{
    // Taken before the lookup, so the program is found and written under the same guard.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = model_.GetProgram(programIndex);
    // A kind for which SectionFlag returns null is ignored, just as a missing program is.
    if (uint8_t* flag = program != nullptr ? program->SectionFlag(kind) : nullptr)
        *flag = value;
}

void BBusSectionEdits::SetBusSectionFlag(int32_t programIndex, uint8_t value)
{
    SetSectionFlag(programIndex, kSectionBuses, value);
}

void BBusSectionEdits::SelectBus(int32_t programIndex, int32_t bus)
{
    if (!isNumberedBus(bus))
        return;
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    if (BProgram* program = model_.GetProgram(programIndex)) {
        program->selectedBus = bus;
        // Solo follows the selection: with solo on, going from bus 2 to bus 5 publishes 5 at once.
        publishSoloedBus(*program);
    }
}

void BBusSectionEdits::SetBusSolo(int32_t programIndex, bool on)
{
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    if (BProgram* program = model_.GetProgram(programIndex)) {
        program->busSolo = on ? 1 : 0;
        // Must come after the flag is written, since the published index is worked out from it.
        publishSoloedBus(*program);
    }
}

void BBusSectionEdits::SetEditAllBuses(int32_t programIndex, bool on)
{
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = model_.GetProgram(programIndex);
    // Compared as on or off, so any non-zero stored value counts as on, and a call that changes
    // nothing leaves the instrument unmodified.
    if (program == nullptr || (program->busLinkFlag != 0) == on)
        return;
    // Stored with the instrument.
    program->busLinkFlag = on ? 1 : 0;
    program->modified = 1;
}

bool BBusSectionEdits::SetBusName(int32_t programIndex, int32_t bus, const std::string& name)
{
    if (!isNumberedBus(bus))
        return false;
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = model_.GetProgram(programIndex);
    if (program == nullptr)
        return false;
    // An unchanged name does not mark the instrument modified, yet the call still returns true.
    if (program->buses[bus].name != name) {
        program->buses[bus].name = name;
        program->modified = 1;
    }
    return true;
}

bool BBusSectionEdits::IsBusActive(int32_t programIndex, int32_t bus) const
{
    // One 16-bit word of bus bits: buses past 15 have none.
    const BProgram* program = model_.GetProgram(programIndex);
    // The division truncates towards zero, so -1 / 16 is 0 and negatives need their own test; 15 /
    // 16 is 0 and passes, 16 / 16 is 1 and fails.
    if (program == nullptr || bus < 0 || bus / 16 != 0)
        return false;
    return (program->busUseTable >> (bus % 16) & 1u) != 0;
}

// A negative bus reads the separate displayedBusLevels row. The caller's array must hold
// kMetersPerRow floats; on -1 it is left untouched.
int32_t BBusSectionEdits::GetBusLevels(int32_t programIndex, int32_t bus, float* levels) const
{
    const BProgram* program = model_.GetProgram(programIndex);
    if (program == nullptr || levels == nullptr || bus >= BProgram::kBusCount)
        return -1;
    // Written by the render's meter step; a float is read whole.
    const float* row = bus < 0 ? program->displayedBusLevels : program->displayedLevels[bus];
    std::copy(row, row + BProgram::kMetersPerRow, levels);
    return BProgram::kMetersPerRow;
}
