/*
 * Replaces the sample file behind a zone. The neighbour and dialog commands both choose a path and
 * hand it to IO_ExchangeSample, which loads under the slot's edit lock and, after releasing it,
 * either tells the user or records the undo step. SwitchToCompressedSamples calls the loader
 * itself, so that many zones share one lock and one undo step. A zone that was purged stays purged
 * through the neighbour, dialog and compressed commands.
 */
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
#include "formats/files/BPathFileTypes.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sample_exchange {

constexpr int32_t kFixedGrid = 1;

// Puts the bare file name in place of the %s in the message, without its folder.
void TellFailure(const BPath& file)
{
    const BPath name = file.GetFileName();
    std::string text = kCouldNotExchangeSample;
    text.replace(text.find("%s"), 2, name.GetElementName(0));
    BMessage::ShowMessageBox("", text, OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

// The compressed copy beside a sample, empty when there is none.
BPath CompressedCopyOf(const BPath& sample)
{
    // A sample that is already in the compressed format has no further copy to move to.
    if (sample.GetExtensionUpper() == "QCW")
        return BPath();
    // Both spellings are tried because they name different files on a case-sensitive file system.
    for (const char* extension : {"qcw", "QCW"}) {
        BPath copy = sample;
        if (copy.ReplaceExtension(extension) && copy.Exists())
            return copy;
    }
    return BPath();
}

// The sample file before or after `file` in its folder, by name; empty at
// the folder's end or when `file` is not there.
BPath NeighbourSampleFile(const BPath& file, bool next)
{
    std::filesystem::path path;
    if (file.GetType() != BPath::kTypePlain || !file.ToFileSystemPath(path))
        return BPath();
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // The error-code forms keep a missing or unreadable folder from throwing: the loop just ends,
    // and the search below works on what was found so far.
    for (std::filesystem::directory_iterator it(path.parent_path(), error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error) && IsSampleFile(BPath::FromFileSystemPath(it->path()), false))
            found.push_back(it->path());
    // A directory is listed in no particular order, so before and after mean something only once
    // the paths are sorted.
    std::sort(found.begin(), found.end());
    const auto at = std::find(found.begin(), found.end(), path);
    if (at == found.end() || (next ? at + 1 == found.end() : at == found.begin()))
        return BPath();
    return BPath::FromFileSystemPath(next ? *(at + 1) : *(at - 1));
}

} // namespace sample_exchange

int32_t IO_ExchangeSample(BEngine& engine, int32_t programIndex, int32_t zoneIndex, const BPath& file, bool load)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return -1;
    // Returning here saves a reload and an undo step that would change nothing.
    // ExchangeSampleWithDialog relies on it when it puts the previous file back.
    if (zone->GetSample() != nullptr && zone->GetSample()->path == file)
        return 0;
    int32_t result = 0;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        // The loader takes the opposite flag, purged instead of load, hence the negation.
        result = LoadZoneSample(&engine, program, *zone, file, !load, true, nullptr, nullptr, false);
        if (result == BEngineTypes::kZoneSampleLoaded) {
            zone->GuessTempo();
            const BGroup* group = program->GetGroup(zone->groupIndex);
            // For a group in beat machine mode the zone also gets the fixed grid. This waits for a
            // successful load, so a failed exchange leaves the zone's grid mode alone.
            if (group != nullptr && group->sourceMode.sourceMode == BParSrcMode::kBeatMachine)
                engine.SetZoneGridMode(programIndex, zoneIndex, sample_exchange::kFixedGrid);
        }
    }
    // Reported after the lock's scope has ended, so the slot is not held while the message waits
    // for the user.
    if (result != BEngineTypes::kZoneSampleLoaded) {
        sample_exchange::TellFailure(file);
        return -1;
    }
    engine.RecordUndoStep(programIndex, BEngine::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

bool SelectNeighbourSample(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool next)
{
    BProgram* program = engine.GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->userZone != 0 || zone->GetSample() == nullptr)
        return false;
    // A copy of the path, since the exchange below replaces the sample it is read from.
    const BPath current = zone->GetSample()->path;
    const BGroup* group = program->GetGroup(zone->groupIndex);
    if (group != nullptr && group->sourceMode.sourceMode == BParSrcMode::kDFD) {
        std::string text = kCannotLoadInDFDMode;
        text.replace(text.find("%s"), 2, current.GetFileName().ToString());
        BMessage::ShowMessageBox("", text, OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    const BPath neighbour = sample_exchange::NeighbourSampleFile(current, next);
    // An empty neighbour means the folder's end or a file that was not found there, and the zone
    // is left alone.
    return !neighbour.IsEmpty() && IO_ExchangeSample(engine, programIndex, zoneIndex, neighbour, zone->purged == 0) == 0;
}

bool ExchangeSampleWithDialog(BEngine& engine, int32_t programIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    const int32_t zoneIndex = program != nullptr ? program->selectedZoneIndex : -1;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    BFormManager* forms = engine.GetFormManager();
    if (zone == nullptr || zone->userZone != 0 || forms == nullptr)
        return false;
    // Copied before the dialog, because it serves twice: as the place where the user starts and as
    // the file to return to after a failure.
    const BPath previous = zone->GetSample() != nullptr ? zone->GetSample()->path : BPath();
    BPath chosen;
    forms->LocateSample(chosen, previous);
    if (chosen.IsEmpty() || chosen == previous)
        return false;
    // The new file is heard at once unless the zone was purged.
    const bool load = zone->purged == 0;
    if (IO_ExchangeSample(engine, programIndex, zoneIndex, chosen, load) == 0)
        return true;
    // If the failed load left the old sample in place, this call finds the same path and returns
    // at once; otherwise it loads the old file again.
    if (!previous.IsEmpty())
        IO_ExchangeSample(engine, programIndex, zoneIndex, previous, load);
    return false;
}

int32_t SwitchToCompressedSamples(BEngine& engine, int32_t programIndex, int32_t zoneIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || (zoneIndex != -1 && program->GetZone(zoneIndex) == nullptr))
        return 0;
    // Each sample is looked at once; all its visited zones follow it.
    std::map<const BSamplePoolItem*, std::vector<BZone*>> bySample;
    // The zones are collected before any of them is loaded, because loading changes the sample
    // pointers that this grouping is keyed on.
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        BZone* zone = program->GetZone(z);
        if (zone == nullptr || zone->GetSample() == nullptr || zone->userZone != 0)
            continue;
        if (zoneIndex == -1 ? zone->selected != 0 : z == zoneIndex)
            bySample[zone->GetSample()].push_back(zone);
    }
    int32_t moved = 0;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        for (const auto& [sample, zones] : bySample) {
            // The old pool item is read here, before its zones leave it, and not again afterwards.
            const BPath copy = sample_exchange::CompressedCopyOf(sample->path);
            if (copy.IsEmpty())
                continue;
            for (BZone* zone : zones) {
                if (LoadZoneSample(&engine, program, *zone, copy, zone->purged != 0, true, nullptr, nullptr, false) ==
                    BEngineTypes::kZoneSampleLoaded)
                    ++moved;
            }
        }
    }
    // Recorded once for all the zones moved, and not at all when no compressed copy was found or
    // loaded.
    if (moved > 0)
        engine.RecordUndoStep(programIndex, BEngine::kUndoZonesModified, zoneIndex, 0);
    return moved;
}
