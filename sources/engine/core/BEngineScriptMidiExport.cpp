// The script MIDI export areas the scripted panel drags out as files. The
// slot's guard keeps the instrument and its MIDI data while they are read.
#include "engine/core/BEngine.h"

#include "engine/editing/MidiExports.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BPath.h"

#include <string>

std::string BEngine::GetScriptMidiExportAreaName(int32_t programIndex, int32_t area)
{
    if (programIndex < 0 || BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return {};
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    const BProgram* program = GetProgram(programIndex);
    const BMidiObject* object = program != nullptr ? program->GetMidiObject() : nullptr;
    return object != nullptr ? object->GetExportAreaName(area) : std::string();
}

bool BEngine::WriteScriptMidiExport(int32_t programIndex, const BPath& path, int32_t area)
{
    if (programIndex < 0 || BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return false;
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    return area >= 0 && SaveMidiObject(*this, programIndex, path, uint32_t(area));
}
