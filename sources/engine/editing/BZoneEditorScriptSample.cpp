// A script's set_sample: a zone, found by its id, takes the named sample
// file or is left without one.
#include "engine/editing/BZoneEditor.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"

namespace {

// Null entries are skipped, the first match wins, and an unknown id gives null, which
// ReplaceZoneSample turns into a false result.
BZone* ZoneWithId(BProgram& program, int32_t zoneId)
{
    for (BZone* zone : program.GetZones())
        if (zone != nullptr && zone->uniqueID == zoneId)
            return zone;
    return nullptr;
}

// A relative name (not one inside a monolith) lies beside the instrument's file.
BPath ResolveSamplePath(const BProgram& program, const std::string& text)
{
    BPath path;
    path.SetFromString(text);
    if (path.IsAbsolute() || path.GetType() == BPath::kTypeMonolith)
        return path;
    // parent_path() drops the file name, so an instrument saved as /a/b/x makes the sample "s.wav"
    // resolve to /a/b/s.wav.
    const BPath folder =
        BPath::FromFileSystemPath(program.GetDefaultSavePath().ToFileSystemPath().parent_path(), true);
    BPath resolved = BPath::ResolveAgainst(path, folder);
    resolved.Normalize();
    return resolved;
}

} // namespace

bool BZoneEditor::ReplaceZoneSample(int32_t programIndex, int32_t zoneId, const std::string& path)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? ZoneWithId(*program, zoneId) : nullptr;
    if (zone == nullptr)
        return false;
    BPath file;
    if (!path.empty())
        file = ResolveSamplePath(*program, path);
    // An empty path leaves the file empty, so it counts as unusable and takes the same way as a
    // missing file: the zone loses its sample.
    const bool usable = !file.IsEmpty() && file.Exists() && IsSampleFile(file, false);

    bool loaded = false;
    bool released = false;
    {
        // The edit lock spans just the load, the detach and the grid; the path and file checks
        // above are done before it is taken.
        BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
        if (usable)
            loaded = ZoneSampleLoad::Load(&context_.model, program, *zone, file, zone->purged != 0, true, nullptr,
                                          nullptr, false) == BEngineTypes::kZoneSampleLoaded;
        // Without the new sample the zone is left empty, not with the old one.
        if (!loaded && zone->GetSample() != nullptr) {
            zone->DetachSample();
            released = true;
        }
        // Grid positions are frames worked out from the sample's rate and length, so a beat
        // machine zone needs them computed anew for the new sample.
        const BGroup* group = program->GetGroup(zone->groupIndex);
        if (loaded && group != nullptr && group->sourceMode.sourceMode == BParSrcMode::kBeatMachine)
            ComputeZoneFixedGrid(*zone);
    }
    program->refreshFlags[0].store(1);
    program->refreshFlags[1].store(1);
    if (released)
        ++program->changeCounter;
    // Clearing with an empty path always counts as success here, even if the zone had no sample; a
    // named file succeeds only when it was loaded.
    return path.empty() || loaded;
}
