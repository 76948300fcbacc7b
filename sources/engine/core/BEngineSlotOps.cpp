// The engine's named slot operations, forwarded to BSlotOperations.

#include "engine/core/BEngine.h"
#include "engine/core/BEngineGuards.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/editing/BZoneEnvelopeClipboard.h"
#include "engine/editing/ZoneFromFile.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/ResourceContainer.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace engine_slot_files {

// The files beside `file` whose upper-case extension is the same, in name order.
std::vector<std::filesystem::path> SiblingsOfKind(const std::filesystem::path& file, const std::string& extension)
{
    // The overloads taking an error code keep a missing or unreadable folder from throwing; the
    // list then holds what was found so far. A failed check of one entry only skips it, because
    // the increment that follows sets the code anew.
    std::error_code error;
    std::vector<std::filesystem::path> siblings;
    for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        // Compared in upper case, so Piano.qzi and BASS.QZI count as the same kind. The extension
        // passed in must already be upper case.
        if (BPath::FromFileSystemPath(it->path()).GetExtensionUpper() == extension)
            siblings.push_back(it->path());
    }
    // A directory is listed in no particular order, and FindAdjacentFile does a binary search on
    // the result, which needs it sorted.
    std::sort(siblings.begin(), siblings.end());
    return siblings;
}

// Kept in upper case without the dot, the form that GetExtensionUpper is compared in.
constexpr std::array<std::string_view, 11> kPatchExtensions = {"QZI", "QZM", "QZB", "QZG", "KIT", "KT2",
                                                                "KT3", "CEL", "CL3", "QJKT", "QJCL"};

// A linked script names a file inside the instrument's script folder: no
// folder of its own, nothing that climbs out.
bool IsPlainFileName(const std::string& name)
{
    // Both separators are refused on every platform: "lead.txt" passes, "../lead.txt" and
    // "sub\lead.txt" do not. An empty name, as in a slot without a link, fails as well.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// Larger texts are no script a slot can hold.
constexpr std::uintmax_t kLinkedScriptLimit = 8u << 20;

} // namespace engine_slot_files

bool BEngine::IsProgramSlotUsed(int32_t programIndex) const { return slotOps_->IsProgramSlotUsed(programIndex); }

const BLastTouchedParameter& LastTouchedParameterOf(BEngineOperations& engine)
{
    return engine.SlotOperations().LastTouched();
}

void BEngine::SetStatusText(const std::string& text) { slotOps_->Status().SetStatusText(text); }

BSlotStatus& BEngine::SlotStatus() { return slotOps_->Status(); }

int32_t BEngine::LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption)
{
    return slotOps_->LoadInstrument(programIndex, loadFlags, path, quietOption);
}

void BEngine::NewDefaultInstrument(int32_t programIndex) { slotOps_->NewDefaultInstrument(programIndex); }

int32_t BEngine::ClearSlot(int32_t slot) { return slotOps_->ClearSlot(slot); }

int32_t BEngine::RemoveProgram(int32_t programIndex) { return slotOps_->RemoveProgram(programIndex); }

int32_t BEngine::SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3,
                             int32_t o4, int32_t o5)
{
    return slotOps_->SaveProgram(slot, std::move(file), std::move(sampleFolder), o1, o2, o3, o4, o5);
}

// The group index is handed on as the second argument of SaveBankProgram, and the two paths are
// moved since they are this call's own copies.
int32_t BEngine::SaveGroup(int32_t programIndex, int32_t groupIndex, BPath file, BPath sampleFolder,
                           int32_t sampleMode, int32_t absolutePaths, int32_t compress)
{
    return slotOps_->SaveBankProgram(programIndex, groupIndex, std::move(file), std::move(sampleFolder), sampleMode,
                                     absolutePaths, compress);
}

int32_t BEngine::UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct)
{
    return slotOps_->UpdateSlotWithProgress(programIndex, groupIndex, selectedGroups, direct);
}

void BEngine::SetSlotMidiChannel(int32_t slot, int32_t channel) { slotOps_->SetSlotMidiChannel(slot, channel); }

int32_t BEngine::GetSlotMidiChannel(int32_t slot) const { return slotOps_->GetSlotMidiChannel(slot); }

void BEngine::SetSlotMute(int32_t slot, bool mute) { slotOps_->SetSlotMute(slot, mute); }

void BEngine::SetSlotSolo(int32_t slot, bool solo) { slotOps_->SetSlotSolo(slot, solo); }

int32_t BEngine::ResetSlotSoloMute(int32_t slot) { return slotOps_->ResetSlotSoloMute(slot); }

void BEngine::RemoveEmptyGroups(int32_t programIndex) { slotOps_->RemoveEmptyGroups(programIndex); }

void BEngine::SetEditedProgram(int32_t programIndex)
{
    // The status has to be set first: FollowEditedGroup reads the edited program back from it and
    // would otherwise pass on the previous one.
    slotOps_->Status().SetEditedProgram(programIndex);
    FollowEditedGroup();
}

// Tells the voice render which group is being edited. An index without a program counts as nothing
// edited and is passed on as -1, -1.
void BEngine::FollowEditedGroup()
{
    const int32_t edited = GetEditedProgram();
    const BProgram* program = edited >= 0 ? GetProgram(edited) : nullptr;
    if (program == nullptr)
        voiceRender_.SetCurrentGroup(-1, -1);
    else
        voiceRender_.SetCurrentGroup(edited, program->activeGroupIdx);
}

// A negative index stands for everything loaded at once. Otherwise whole slots are compared, not
// programs: with 128 programs per slot, loading index 130 also drops a cached envelope of program
// 200, since both lie in slot 1.
void BEngine::FollowLoadedInstrument(int32_t programIndex)
{
    // The loaded instrument's envelopes are new: a working copy of one is stale.
    BZoneEnvelopeEditCache& cache = GetZoneEnvelopeEditCache();
    // A negative index in the cache means that it holds no program's envelope, so there is nothing
    // to invalidate.
    if (cache.GetProgramIndex() >= 0 &&
        (programIndex < 0 || BBank::SlotOfProgram(programIndex) == BBank::SlotOfProgram(cache.GetProgramIndex())))
        cache.Invalidate();
    const int32_t edited = GetEditedProgram();
    if (edited >= 0 && (programIndex < 0 || BBank::SlotOfProgram(programIndex) == BBank::SlotOfProgram(edited)))
        voiceRender_.GetModulationMonitor().Clear();
    // Runs whatever was loaded, because the edited index may now lead to another program, with
    // another active group, or to none.
    FollowEditedGroup();
}

int32_t BEngine::GetEditedProgram() const { return slotOps_->Status().GetEditedProgram(); }

void BEngine::SetEngineBusy(bool busy) { slotOps_->Status().SetEngineBusy(busy); }

void BEngine::UpdateUsageFlag() { slotOps_->UpdateUsageFlag(); }

namespace {

// The programs an address stands for: the multi's for -1, the slot's for the
// address of a slot, else the one instrument.
template <typename Visit>
bool AnyProgramOfAddress(const BEngine& engine, int32_t programIndex, bool wholeSlot, Visit visit)
{
    BBank* const rack = engine.GetRack();
    if (rack == nullptr || programIndex >= BBank::kProgramIndexCount)
        return false;
    // A negative address spans all slots, any other only its own. An index beyond the last program
    // was turned away above, so the slot found here is in range.
    const int32_t first = programIndex < 0 ? 0 : BBank::SlotOfProgram(programIndex);
    const int32_t last = programIndex < 0 ? BBank::kSlotCount - 1 : first;
    // A single instrument is answered by its index alone, without a walk over the slot.
    if (programIndex >= 0 && !wholeSlot) {
        const BProgram* program = engine.GetProgram(programIndex);
        return program != nullptr && visit(*program);
    }
    for (int32_t s = first; s <= last; ++s) {
        const BProgramContainer* container = rack->GetSlot(s);
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (const BProgram* program = container->GetProgram(entry); program != nullptr && visit(*program))
                return true;
    }
    return false;
}

// Looks at the samples the zones refer to, whether or not they sound at the moment; one volatile
// sample is enough.
bool PlaysVolatileSample(const BProgram& program)
{
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        if (zone != nullptr && zone->GetSample() != nullptr && zone->GetSample()->isVolatile != 0)
            return true;
    }
    return false;
}

} // namespace

bool BEngine::IsProgramModified(int32_t programIndex) const
{
    const BBank* rack = GetRack();
    // Only the first index of a bank slot stands for the whole slot. With 128 programs per slot,
    // index 256 asks about all programs of slot 2 if it is a bank, while 257, or 256 in a slot of
    // another kind, asks about one instrument. The range test stands before GetSlot so that the
    // slot lookup is reached with a valid index only.
    const bool slotAddress = programIndex >= 0 && programIndex % BBank::kProgramsPerSlot == 0 && rack != nullptr &&
                             programIndex < BBank::kProgramIndexCount &&
                             rack->GetSlot(BBank::SlotOfProgram(programIndex))->slotKind == BProgramContainer::kKindBank;
    return AnyProgramOfAddress(*this, programIndex, slotAddress,
                               [](const BProgram& program) { return program.modified != 0; });
}

bool BEngine::HasVolatileSamples(int32_t programIndex) const
{
    // The whole-slot flag is fixed here, so any program index asks about all programs of its slot,
    // and a negative one about the whole multi.
    return AnyProgramOfAddress(*this, programIndex, true, PlaysVolatileSample);
}

// A negative groupIndex takes in every group. Even then a purged zone counts only if its group is
// selected for editing, so a purged zone in an unselected group gives false.
bool BEngine::HasPurgedZonesInEditedGroups(int32_t programIndex, int32_t groupIndex) const
{
    if (programIndex < 0) return false;
    // A script's purge runs on a worker.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    const BProgram* program = GetProgram(programIndex);
    if (program == nullptr) return false;
    for (int32_t i = 0, n = program->GetZoneCount(); i < n; ++i) {
        const BZone* zone = program->GetZone(i);
        if (zone == nullptr || zone->purged == 0 || (groupIndex >= 0 && zone->groupIndex != groupIndex)) continue;
        const BGroup* group = program->GetGroup(zone->groupIndex);
        if (group != nullptr && group->selectedForEdit != 0) return true;
    }
    return false;
}

BPath BEngine::GetProgramFilePath(int32_t programIndex) const
{
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    return program != nullptr ? program->filePath : BPath();
}

BPath BEngine::FindAdjacentFile(const BPath& path, bool next) const
{
    using namespace engine_slot_files;
    std::filesystem::path file;
    std::error_code error;
    // Only a patch file that is there has neighbours: the header's arrows, the
    // multi strip's and a script's next and previous loads all step this way.
    if (path.IsEmpty() || path.GetType() != BPath::kTypePlain || !path.ToFileSystemPath(file) ||
        !file.is_absolute() || !std::filesystem::is_regular_file(file, error))
        return BPath();
    const std::string extension = path.GetExtensionUpper();
    if (std::find(kPatchExtensions.begin(), kPatchExtensions.end(), extension) == kPatchExtensions.end())
        return BPath();
    // The folder is read again on each call, so files added or deleted between two steps are taken
    // into account.
    const std::vector<std::filesystem::path> siblings = SiblingsOfKind(file, extension);
    // Past either end the folder's other end follows.
    const auto at = std::lower_bound(siblings.begin(), siblings.end(), file);
    // The binary search returns the first path not less than the file, which may be a different
    // one. The match has to be exact: a path whose letter case differs from the listing, possible
    // where the file system ignores case, gives an empty result.
    if (at == siblings.end() || *at != file)
        return BPath();
    // With A, B and C in the folder, next from C is A and previous from A is C. The list cannot be
    // empty here, since the file itself was found in it.
    const auto found = next ? (at + 1 != siblings.end() ? at + 1 : siblings.begin())
                            : (at != siblings.begin() ? at - 1 : siblings.end() - 1);
    // A file alone of its kind wraps round to itself, which is reported as having no neighbour.
    return *found == file ? BPath() : BPath::FromFileSystemPath(*found);
}

namespace engine_slot_files {

// The name made one file element, whatever it holds, in the folder of `beside`.
BPath SavePathBeside(const BPath& beside, std::string name, const char* extension)
{
    // Characters that separate folders or that some file systems forbid become underscores: "Pad
    // 1/2: Soft" turns into "Pad 1_2_ Soft". After this the name can no longer reach into another
    // folder by a separator.
    for (char& c : name)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    // Tested before the extension is added; an empty name would otherwise become ".qzi" and pass
    // as a valid one.
    if (name.empty() || name == "." || name == "..")
        name = "untitled";
    if (extension != nullptr)
        name += extension;
    // Stays empty when there is no file to save beside, as with an instrument that has no path
    // yet; the result is then an empty path rather than one relative to the working directory.
    std::filesystem::path folder;
    if (!beside.IsEmpty() && beside.ToFileSystemPath(folder))
        folder = folder.parent_path();
    return folder.empty() ? BPath() : BPath::FromFileSystemPath(folder / name);
}

} // namespace engine_slot_files

// The proposed name comes from the instrument's own name and only the folder from its file, so a
// renamed instrument is offered under its new name.
BPath BEngine::GetInstrumentSavePath(int32_t programIndex, bool withExtension) const
{
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    if (program == nullptr)
        return BPath();
    return engine_slot_files::SavePathBeside(program->filePath, program->name.c_str(), withExtension ? ".qzi" : nullptr);
}

// Slots that are not banks get an empty path, even if they hold an instrument with a file.
BPath BEngine::GetBankSavePath(int32_t slot, bool withExtension) const
{
    const BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr || container->slotKind != BProgramContainer::kKindBank)
        return BPath();
    return engine_slot_files::SavePathBeside(container->filePath, container->GetName().c_str(),
                                             withExtension ? ".qzb" : nullptr);
}

// Fills text and returns true when the slot's linked script was found. RecompileScripts compares
// the result with the slot's present text to see whether the file changed, so loose and packed
// scripts follow the same rule of ending in a newline.
bool BEngine::ReadLinkedScriptSource(int32_t programIndex, int32_t scriptSlot, std::string& text) const
{
    using namespace engine_slot_files;
    BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    const BParScript* slot = program != nullptr ? program->GetScriptSlot(scriptSlot) : nullptr;
    if (slot == nullptr || !IsPlainFileName(slot->linkedFileName))
        return false;
    // The instrument's resources first, then the folder beside the instrument.
    std::vector<std::filesystem::path> folders;
    std::filesystem::path folder;
    if (!program->resourcesPath.IsEmpty() && program->resourcesPath.ToFileSystemPath(folder))
        folders.push_back(folder / "scripts");
    if (!program->filePath.IsEmpty() && program->filePath.ToFileSystemPath(folder))
        folders.push_back(folder.parent_path() / "scripts");
    std::error_code error;
    for (const std::filesystem::path& scripts : folders) {
        const std::filesystem::path file = scripts / slot->linkedFileName;
        // Only a file that is not there moves the search on. The first folder that has it decides:
        // if that file is too large or cannot be opened, the call fails without trying the next
        // folder or the packed resources.
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        // The limit is 8 << 20 = 8388608 bytes; a file of exactly that size is still read. It is
        // checked before reading, so an oversized file never reaches memory.
        if (error || size > kLinkedScriptLimit)
            return false;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An empty loose file therefore yields a single newline and counts as found, while empty
        // packed text is treated as not found below.
        if (text.empty() || text.back() != '\n')
            text += '\n';
        return true;
    }
    // A packed library keeps its scripts in its resource container.
    const BPath packed = resources::FindResourceFile(program->resourceFolders, slot->linkedFileName, resources::kScript);
    // Read into a local string so that the caller's text stays as it was when nothing usable is
    // found.
    std::string read = resources::ReadFileToString(packed);
    if (read.empty() || read.size() > kLinkedScriptLimit)
        return false;
    if (read.back() != '\n')
        read += '\n';
    text = std::move(read);
    return true;
}

// Builds a new instrument with one group and one zone per file, then swaps it in for the program
// at the index. Returns 0 on success and 4 on failure. The new program belongs to this function
// until InstallProgram accepts it, so each failure before that has to give it back to the pool.
int32_t BEngine::CreateInstrumentFromSamples(int32_t programIndex, const std::vector<BPath>& files)
{
    constexpr int32_t kFailed = 4;
    constexpr int16_t kFirstKey = 36;
    BBank* const rack = GetRack();
    if (rack == nullptr || files.empty() || programIndex < 0 || programIndex >= BBank::kProgramIndexCount)
        return kFailed;
    EngineNotifyGuard notify(*this);
    BProgram* fresh = BProgram::CreateInPool(GetGlobalEnginePool(), &modelServices_, &GetHandOver());
    if (fresh == nullptr)
        return kFailed;
    // Read aside: the slot keeps what it holds until every sample is there.
    bool read = fresh->AddGroup() == 0;
    const bool spread = files.size() > 1;
    const bool indexSamples = BAppSettings::Get().addFilesToDB && BAppSettings::Get().dbSearchSamples;
    for (size_t i = 0; read && i < files.size(); ++i) {
        if (indexSamples && files[i].GetType() == BPath::kTypePlain)
            UpdateInDatabase(files[i], true);
        BZone* zone = fresh->GetZone(fresh->AddZone(0));
        // Files take consecutive keys from 36 up, so 92 of them reach key 127. A 93rd would get
        // key 128, which the test below refuses before its sample is loaded, and the whole
        // instrument is then given up.
        const int16_t key = static_cast<int16_t>(kFirstKey + static_cast<int32_t>(i));
        read = zone != nullptr && key <= 127 &&
               LoadZoneSample(nullptr, nullptr, *zone, files[i], false, false, nullptr, nullptr, false) ==
                   kZoneSampleLoaded;
        if (!read)
            break;
        // A single sample covers the full keyboard with 60 as the key offered for its root;
        // several get one key each, the third file for instance low and high key 38.
        zone->lowKey = spread ? key : 0;
        zone->highKey = spread ? key : 127;
        zone->rootKey = static_cast<int16_t>(RootKeyOfNewZone(zone->GetSample()->info, spread ? key : 60));
        // Starts at 1 because a MIDI note-on with velocity 0 means note-off.
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
    }
    if (!read) {
        BProgram::DestroyInPool(fresh);
        return kFailed;
    }
    fresh->name = files.front().GetBaseName();
    fresh->SetProgramIndex(programIndex);
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    {
        // Removal, installation and routing happen under one edit lock on the slot, so others who
        // take that lock do not meet the state between the old program and the new. The lock ends
        // with the block, before FinishLoad runs.
        EditLock lock(*this, slot);
        rack->RemoveProgram(programIndex);
        BProgramContainer* container = rack->GetSlot(slot);
        // The remainder is the entry within the slot: with 128 programs per slot, index 300 is
        // entry 44 of slot 2. From success on, the container holds the program and it must not be
        // destroyed here.
        if (!container->InstallProgram(programIndex % BBank::kProgramsPerSlot, fresh)) {
            BProgram::DestroyInPool(fresh);
            return kFailed;
        }
        fresh->PostModulationRouting(GetAudioTaskQueue());
        // Sets the output the slot already has once more, now that the new program is in place.
        container->SetOutputChannel(container->outputIndex, true);
    }
    FinishLoad(programIndex, false, -1, true);
    // The steps recorded so far belong to the program that was replaced, so the history for this
    // index starts over.
    ResetUndoHistory(programIndex);
    return 0;
}
