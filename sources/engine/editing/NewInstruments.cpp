#include "engine/editing/NewInstruments.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"

namespace new_instruments {

constexpr int32_t kSlotsPerPage = 16;
constexpr int32_t kPages = BBank::kSlotCount / kSlotsPerPage;

bool IsFree(BBank& rack, int32_t slot) { return !rack.GetSlot(slot)->IsInUse(); }

} // namespace new_instruments

int32_t NewDefaultInstrument(BEngine& engine)
{
    using namespace new_instruments;
    BBank* rack = engine.GetRack();
    if (rack == nullptr || rack->rackPage < 0 || rack->rackPage >= kPages)
        return -1;
    const int32_t start = rack->rackPage * kSlotsPerPage;
    int32_t slot = -1;
    for (int32_t i = 0; i < BBank::kSlotCount && slot < 0; ++i)
        if (const int32_t s = (start + i) % BBank::kSlotCount; IsFree(*rack, s))
            slot = s;
    if (slot < 0)
        return -1;
    rack->rackPage = slot / kSlotsPerPage;
    const int32_t programIndex = slot * BBank::kProgramsPerSlot;
    engine.NewDefaultInstrument(programIndex);
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return -1;
    program->name = "New (default)";
    engine.SetSlotMute(slot, false);
    return programIndex;
}

int32_t NewInstrumentBank(BEngine& engine)
{
    using namespace new_instruments;
    BBank* rack = engine.GetRack();
    if (rack == nullptr)
        return -1;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        if (!IsFree(*rack, slot))
            continue;
        BProgramContainer& container = *rack->GetSlot(slot);
        // The voices' channel storage is sized for the slot's output.
        container.SetOutputChannel(container.outputIndex, true);
        container.slotKind = BProgramContainer::kKindBank;
        container.volume = GetDefaultVolumeGain();
        engine.SetStatusText(std::string());
        return slot;
    }
    return -1;
}
