// What a loaded instrument settles on its own: stale assignments dropped,
// its resources found again, its modulation routes posted.

#include "engine/patch/BGroup.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "memory/BPoolMem.h"
#include "engine/parblocks/BParFXSendKinds.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterAppliesToModule.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/ResourceContainer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool IsExistingFolder(const std::filesystem::path& path)
{
    // The error_code overload does not throw; a path that cannot be queried counts as no folder.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

namespace {

// Keeps the records `keeps` accepts, in order; the number dropped. A record
// whose parameter is unknown (negative id) always goes.
template <class Keeps>
int32_t DropRecords(BHeapArray<BAutomationObject>& records, Keeps&& keeps)
{
    // Compacts in place: of five records with 1 and 3 refused, records 2 and 4 move down to places
    // 1 and 2, and kept ends at 3. The sign of the id is tested first, so `keeps` can convert it
    // to unsigned.
    const int32_t count = records.GetCount();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (records[i].parameterId < 0 || !keeps(records[i]))
            continue;
        if (kept != i)
            records[kept] = records[i];
        ++kept;
    }
    if (kept == count)
        return 0;
    // Shrinking moves the kept entries into a block of their own; when that
    // block cannot be had the dropped ones stay at the end, without a target.
    if (records.Reallocate(static_cast<uint32_t>(size_t(kept) * records.GetElementSize())) != 0) {
        // The tail still holds old records, some of them copies of kept ones. An id of -1 makes
        // the next pass drop them, and 0 is returned because the array's count has not changed.
        for (int32_t i = kept; i < count; ++i)
            records[i].parameterId = -1;
        return 0;
    }
    return count - kept;
}

bool IdInRange(int32_t id, int32_t low, int32_t high)
{
    return id >= low && id <= high;
}

// The module type code of an effect block; -1 for none or an empty slot.
int32_t EffectCodeOf(const BParFX* block)
{
    if (block == nullptr || block->effectType == BParFX::kNone)
        return -1;
    // The filter's type, cut to its low byte, goes into the code for filter blocks alone; other
    // effects pass 0 there.
    return MakeModuleTypeCode(4, block->effectType, block->effectType == BParFX::kFilter ? block->filter.filterType & 0xFF : 0);
}

// The chain an instrument-level record's generic index names; null for none.
const BParameterArraySer<BParFX, 8>* ChainOfRecord(BProgram& program, const BChainSelection& selection)
{
    switch (selection.chain) {
    case BChainKind::kMain: return &program.GetMainBus().effects;
    case BChainKind::kAux: return &program.GetAuxBus().effects;
    case BChainKind::kBus: return &program.buses[selection.bus].effects;
    default: return nullptr;
    }
}

std::atomic<BProgram::LoadedReporter> g_loadedReporter{nullptr};

} // namespace

// Tests a record by the range its id lies in: insert effects, internal modulators or the source
// mode. An id outside these three ranges, such as 17 or 400, is kept untested. The slot's range is
// checked before the slot is used for a lookup, so a record with a wild slot is dropped without
// reading past the array.
int32_t BGroup::PurgeStaleParameterAssignments()
{
    const int32_t sourceModeCode = MakeModuleTypeCode(3, sourceMode.sourceMode & 0xFF, 0);
    return DropRecords(automation, [&](const BAutomationObject& record) {
        const int32_t id = record.parameterId;
        const int32_t slot = record.slot;
        if (IdInRange(id, 19, 322))
            return IdInRange(slot, 0, kInsertEffectSlots - 1) &&
                   ParameterAppliesToModule(uint32_t(id), EffectCodeOf(insertEffects.Get(slot)));
        if (IdInRange(id, 431, 466))
            return IdInRange(slot, 0, kInternalModulators - 1) &&
                   ParameterAppliesToModule(uint32_t(id), GetRequestedTypeCode(slot));
        if (IdInRange(id, 2, 16))
            return ParameterAppliesToModule(uint32_t(id), sourceModeCode);
        return true;
    });
}

// Works as the group version does, but the record's generic index first has to be decoded into a
// chain. Ids 19 to 322 look in that chain; ids 325 to 409 do so only if SendIdsUseChainSlot says
// so, and otherwise look in sendEffects. A selection that names no chain drops the record.
int32_t BProgram::PurgeStaleParameterAssignments()
{
    return DropRecords(automation_, [&](const BAutomationObject& record) {
        const int32_t id = record.parameterId;
        const BChainSelection selection = DecodeChainSelector(record.genericIndex);
        const bool insertId = IdInRange(id, 19, 322);
        if (insertId || IdInRange(id, 325, 409)) {
            const BParameterArraySer<BParFX, 8>* chain =
                insertId || SendIdsUseChainSlot(selection) ? ChainOfRecord(*this, selection) : &sendEffects;
            return chain != nullptr && IdInRange(record.slot, 0, 7) &&
                   ParameterAppliesToModule(uint32_t(id), EffectCodeOf(chain->Get(record.slot)));
        }
        // These two ids are kept only where the generic index selects a bus; they have no effect
        // slot to test.
        if (id == 418 || id == 419)
            return selection.chain == BChainKind::kBus;
        return true;
    });
}


void BProgram::SetLoadedReporter(LoadedReporter reporter)
{
    g_loadedReporter.store(reporter);
}

void BProgram::ReportLoaded() const
{
    // Loaded once into a local, so the pointer tested is the pointer called even if
    // SetLoadedReporter runs in between.
    const LoadedReporter reporter = g_loadedReporter.load();
    if (reporter == nullptr)
        return;
    // The time stays 0 for a program without a source file and for a file whose time cannot be
    // read.
    int64_t modified = 0;
    if (!sourceFile.IsEmpty() && !sourceFile.GetFileTime(modified, 2))
        modified = 0;
    reporter(programIndex_, libraryID, sourceFile.IsEmpty() ? std::string() : sourceFile.ToString(), modified);
}

// Depends on resourceFolders, so LocateInstrumentResources has to run first when the instrument's
// place has changed. The return statements inside leave the lambda for one convolution only; the
// remaining ones are still visited.
void BProgram::ReresolveImpulseResponses()
{
    const BPath folder = sourceFile.IsEmpty() ? BPath() : sourceFile.GetFolder();
    ForEachConvolution([&](BParFXIRC& irc) {
        if (irc.impulseResponse.IsEmpty())
            return;
        // A relative reference is taken from the instrument's own folder; without a source file it
        // stays as it was stored.
        if (!folder.IsEmpty())
            irc.impulseResponse.MakeAbsolute(folder);
        // The loose resources first, then the packed ones; the last try
        // leaves an unresolved reference as the resolver leaves it.
        const BPath response = irc.impulseResponse;
        // Both references are saved because the resolver gets the block itself and may rewrite
        // them. Each folder's try then starts from the same stored paths instead of from the last
        // failure.
        const BPath alternative = irc.alternativePath;
        // With no resource folders known, a single empty path stands in, so that the resolver
        // still gets one try.
        const std::vector<BPath> folders = resourceFolders.empty() ? std::vector<BPath>{BPath()} : resourceFolders;
        for (const BPath& resources : folders) {
            irc.impulseResponse = response;
            irc.alternativePath = alternative;
            if (BParFX::ResolveImpulseFile(irc, resources)) {
                LoadImpulseResponse(irc);
                return;
            }
        }
    });
}

// Rebuilds both results from nothing. The folder passed in wins over the source file's, and the
// library's content folder supplies loose resources only if the first place had none. The order of
// resourceFolders, loose before packed, is the order in which ReresolveImpulseResponses searches.
void BProgram::LocateInstrumentResources(const BPath& instrumentFolder)
{
    resourcesPath.Clear();
    resourceFolders.clear();
    std::filesystem::path candidate;
    std::filesystem::path libraryFolder;
    const BPath folder = !instrumentFolder.IsEmpty() ? instrumentFolder
                         : sourceFile.IsEmpty()      ? BPath()
                                                     : sourceFile.GetFolder();
    if (!folder.IsEmpty() && folder.ToFileSystemPath(candidate)) {
        // Has to come before "Resources" is appended, since candidate is changed in place and the
        // library is looked for from the instrument's folder.
        libraryFolder = resources::FindLibraryFolder(candidate);
        candidate /= "Resources";
        if (IsExistingFolder(candidate))
            resourcesPath = BPath::FromFileSystemPath(candidate, true);
    }
    const BLibraryInfo* library = libraryID != 0 ? BLibraryInfo::Find(libraryID, 0) : nullptr;
    if (library != nullptr && library->GetContentFolder().ToFileSystemPath(candidate)) {
        // The folder found from the instrument's place keeps priority. As above, candidate is
        // copied before it is extended.
        if (libraryFolder.empty())
            libraryFolder = candidate;
        candidate /= "Resources";
        if (resourcesPath.IsEmpty() && IsExistingFolder(candidate))
            resourcesPath = BPath::FromFileSystemPath(candidate, true);
    }
    if (!resourcesPath.IsEmpty())
        resourceFolders.push_back(resourcesPath);
    if (const BPath packed = resources::FindPackedResources(libraryFolder); !packed.IsEmpty())
        resourceFolders.push_back(packed);
}

// Tries the icon inside the library's info file first, then loose in its Info folder, with TGA
// before PNG in both. The early returns give an empty path; otherwise a returned path need not
// exist, so callers have to check. With no icon anywhere, the result is the loose InstIcon.png.
BPath BProgram::FindInstrumentIcon() const
{
    if (libraryID == 0)
        return BPath();
    // A packed library keeps its 16-bit code in the product identifier.
    const uint32_t code = libraryProductId & 0xFFFF;
    // A code of 0 skips this lookup; a code that finds nothing falls back to the search by
    // libraryID below.
    const BLibraryInfo* library = code != 0 ? BLibraryInfo::Find(50736, code) : nullptr;
    if (library == nullptr)
        library = BLibraryInfo::Find(libraryID, 0);
    if (library == nullptr)
        return BPath();
    std::filesystem::path folder;
    if (!library->GetContentFolder().ToFileSystemPath(folder))
        return BPath();
    const BPath infoFile = BPath::FromFileSystemPath(folder / (library->GetName() + "_info.qzx"));
    BPath tried;
    for (const char* name : {"InstIcon.tga", "InstIcon.png"}) {
        const BPath inner = BPath::FromFileSystemPath(std::filesystem::path("Info") / name);
        if (tried.MakeMonolithPath(infoFile, inner) && tried.Exists())
            return tried;
    }
    for (const char* name : {"InstIcon.tga", "InstIcon.png"}) {
        tried = BPath::FromFileSystemPath(folder / "Info" / name);
        if (tried.Exists())
            return tried;
    }
    // The last path tried stands even when nothing is there.
    return tried;
}

bool BProgram::HasEffectFlag() const
{
    // The cast lets the non-const bus accessors be used from a const method; the effects are only
    // read. Groups come last and the first hit ends the search.
    auto& self = const_cast<BProgram&>(*this);
    if (AnyEffectTempoSynced(self.GetMainBus().effects))
        return true;
    for (int32_t b = 0; b < kBusCount; ++b)
        if (AnyEffectTempoSynced(self.buses[b].effects))
            return true;
    if (AnyEffectTempoSynced(sendEffects) || AnyEffectTempoSynced(self.GetAuxBus().effects))
        return true;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        if (const BGroup* group = GetGroup(g); group != nullptr && AnyEffectTempoSynced(group->insertEffects))
            return true;
    return false;
}

// Gathers the routes of all groups before touching the routing, then replaces the whole set in one
// call, so no mixture of old and new groups is handed over.
void BProgram::PostModulationRouting(BAudioTaskQueue& queue)
{
    std::vector<BModulationRouting::Route> routes;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        if (const BGroup* group = GetGroup(g))
            BModulationRouting::CollectGroupRoutes(*group, g, routes);
    modulationRouting_.Replace(std::move(routes), &queue);
}

bool BProgram::AddModulationRoute(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue)
{
    return modulationRouting_.Add(type, key, group, slot, queue);
}

bool BProgram::RemoveModulationRoute(int32_t type, int32_t key, int32_t group, int32_t slot, BAudioTaskQueue* queue)
{
    return modulationRouting_.Remove(type, key, group, slot, queue);
}

void BProgram::RefreshModulationRoutes(const BGroup& group, bool direct)
{
    // A program counts as placed only if looking up its own index leads back to this very object.
    // Otherwise, or when the caller asks for the direct way, the refresh gets a null queue.
    const bool placed = services_ != nullptr && services_->GetProgram(GetProgramIndex()) == this;
    BAudioTaskQueue* queue = placed && !direct ? &services_->GetAudioTaskQueue() : nullptr;
    // The routing addresses groups by index, so the group is found by its address first. A group
    // that is not in this program changes nothing.
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        if (GetGroup(g) == &group) {
            modulationRouting_.RefreshGroup(group, g, queue);
            return;
        }
}
