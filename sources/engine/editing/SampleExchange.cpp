#include "engine/editing/SampleExchange.h"

#include "engine/core/BEngine.h"
#include "engine/core/BFormManager.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <string>

namespace sample_exchange {

constexpr int32_t kFixedGrid = 1;

void TellFailure(const BPath& file)
{
    const BPath name = file.GetFileName();
    std::string text = kCouldNotExchangeSample;
    text.replace(text.find("%s"), 2, name.GetElementName(0));
    BMessage::ShowMessageBox("", text, OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

} // namespace sample_exchange

int32_t IO_ExchangeSample(BEngine& engine, int32_t programIndex, int32_t zoneIndex, const BPath& file, bool load)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return -1;
    if (zone->GetSample() != nullptr && zone->GetSample()->path == file)
        return 0;
    int32_t result = 0;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        result = BEngine::LoadZoneSample(&engine, program, *zone, file, !load, true, nullptr, nullptr, false);
        if (result == BEngineTypes::kZoneSampleLoaded) {
            zone->GuessTempo();
            const BGroup* group = program->GetGroup(zone->groupIndex);
            if (group != nullptr && group->sourceMode.sourceMode == BParSrcMode::kBeatMachine)
                engine.SetZoneGridMode(programIndex, zoneIndex, sample_exchange::kFixedGrid);
        }
    }
    if (result != BEngineTypes::kZoneSampleLoaded) {
        sample_exchange::TellFailure(file);
        return -1;
    }
    engine.RecordUndoStep(programIndex, BEngine::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

bool ExchangeSampleWithDialog(BEngine& engine, int32_t programIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    const int32_t zoneIndex = program != nullptr ? program->selectedZoneIndex : -1;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    BFormManager* forms = engine.GetFormManager();
    if (zone == nullptr || zone->userZone != 0 || forms == nullptr)
        return false;
    const BPath previous = zone->GetSample() != nullptr ? zone->GetSample()->path : BPath();
    BPath chosen;
    forms->LocateSample(chosen, previous);
    if (chosen.IsEmpty() || chosen == previous)
        return false;
    // The new file is heard at once unless the zone was purged.
    const bool load = zone->purged == 0;
    if (IO_ExchangeSample(engine, programIndex, zoneIndex, chosen, load) == 0)
        return true;
    if (!previous.IsEmpty())
        IO_ExchangeSample(engine, programIndex, zoneIndex, previous, load);
    return false;
}
