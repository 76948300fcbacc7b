/*
 * Loads, saves, clears and reloads the contents of the rack's slots and sets their channel, mute
 * and solo. Loads and saves of files first claim the job flag and give -1 when they do not get it.
 * Where programs are removed, a slot guard covers the lookup and an edit lock the change, and the
 * references to the last touched and the edited program are dropped along with them. Mute and solo
 * changes end in ApplySoloMute, which runs the recomputation as an audio task.
 */
#include "engine/editing/BSlotOperations.h"

#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineGuards.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "engine/editing/BEditFollowUps.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/core/BFormManager.h"
#include "engine/core/BUIHandOver.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/RecentFiles.h"
#include "formats/files/UserFolders.h"
#include "uia/InvokeInGuiThread.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kDefaultInstrumentFile = "tessaro_def.qzi";

// Queued UI-thread jobs may name a program that is about to go; they run
// first. Only the UI thread may run them.
void RunQueuedUiJobsForSlotOps()
{
    if (OV::UIA::InvokeInGuiThread::isGuiThread())
        OV::UIA::InvokeInGuiThread::ProcessPending();
}

bool IsValidProgramIndex(int32_t programIndex)
{
    return programIndex >= 0 && programIndex < BBank::kProgramIndexCount;
}

// The keep-slot-settings flag for the life of a load into a slot in use.
class KeepSlotSettingsScope {
public:
    // With `keep` false the flag is left alone, so one that was already set stays set. Either way
    // the destructor puts the earlier value back, which lets scopes nest.
    KeepSlotSettingsScope(BSlotStatus& status, bool keep) : status_(status), previous_(status.IsKeepSlotSettings())
    {
        if (keep)
            status_.SetKeepSlotSettings(true);
    }
    ~KeepSlotSettingsScope() { status_.SetKeepSlotSettings(previous_); }
    KeepSlotSettingsScope(const KeepSlotSettingsScope&) = delete;
    KeepSlotSettingsScope& operator=(const KeepSlotSettingsScope&) = delete;

private:
    BSlotStatus& status_;
    bool previous_;
};

// The record and thunk of a sample reload as a progress job.
struct ReloadSamplesJob {
    BSlotOperations* operations = nullptr;
    int32_t programIndex = -1;
    int32_t groupIndex = -1;
    bool selectedGroups = false;
};

// `params` points to a job on the stack of UpdateSlotWithProgress, which must stay there until the
// run has ended. `progress` is null when no dialog is used.
int32_t RunReloadSamplesJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<ReloadSamplesJob*>(params);
    job.operations->ReloadSamples(job.programIndex, job.groupIndex, job.selectedGroups, progress);
    return 0;
}

} // namespace

bool BSlotOperations::IsProgramSlotUsed(int32_t programIndex) const
{
    return context_.operations.GetProgram(programIndex) != nullptr;
}

// Works the summary out from scratch and stops at the first program with the flag. It has to run
// again after a removal, as the program that went may have been the one that set it. Without a
// rack the result is false.
void BSlotOperations::UpdateUsageFlag()
{
    BBank* const rack = context_.operations.GetRack();
    bool any = false;
    for (int32_t s = 0; rack != nullptr && s < BBank::kSlotCount && !any; ++s) {
        const BProgramContainer* container = rack->GetSlot(s);
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount && !any; ++entry)
            if (const BProgram* program = container->GetProgram(entry))
                any = program->HasEffectFlag();
    }
    effectFlagSummary_ = any;
}

int32_t BSlotOperations::GetProcessingLockDepth() const
{
    return context_.locks.GetProcessingLockDepth();
}

// A momentary value: another thread may change the depth right after the read. A missing rack also
// gives 0, just like an unlocked slot.
int32_t BSlotOperations::GetSlotLockDepth(int32_t slot) const
{
    BBank* const rack = context_.operations.GetRack();
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    return container != nullptr ? container->lockCount.load(std::memory_order_acquire) : 0;
}

// Returns 0 when the file was loaded and -1 when the job flag is not owned or no file reader is
// installed; otherwise the code LoadPatchFile gave. The recent files and the database hear of
// successful loads alone.
int32_t BSlotOperations::LoadInstrument(int32_t programIndex, int32_t loadFlags, const BPath& path, int32_t quietOption)
{
    const BEngineTypes::SlotFileIO* io = BEngineStateIO::GetSlotFileIO();
    const EngineJobFlagGuard job(context_.operations.GetHandOver().jobFlag);
    // The flag is kept until the function returns, so it also covers the steps after the load. A
    // load that does not get it gives up at once instead of waiting.
    if (!job.Owns())
        return -1;
    EngineNotifyGuard notify(context_.operations);
    int32_t result = -1;
    if (io != nullptr) {
        EngineBusyFlagGuard busy(context_.operations);
        // The load guards its slots itself (a multi every slot, which no
        // thread may wait for while it holds one): here only the looks.
        bool slotInUse = false;
        {
            BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
            slotInUse = IsProgramSlotUsed(programIndex);
        }
        // While this scope holds the flag, SetSlotMidiChannel ignores its calls, so an instrument
        // loaded over another leaves the slot's channel as it was.
        KeepSlotSettingsScope keep(status_, slotInUse);
        // The option becomes two switches, quiet and asking with progress; any value other than
        // those two leaves both off.
        result = context_.followUps.LoadPatchFile(*io, programIndex, path, quietOption == BEngineTypes::kLoadQuiet,
                                                  quietOption == BEngineTypes::kLoadAskingWithProgress, true,
                                                  loadFlags != 0);
    }
    if (result == 0) {
        // A file read from another program's container is no file the database indexes.
        if (BAppSettings::Get().addFilesToDB && path.GetType() == BPath::kTypePlain)
            UpdateInDatabase(path, true);
        AddToRecentFiles(path);
        // The guard taken for the look at the slot was released before the load, so the views that
        // follow the new program need one of their own.
        BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
        context_.operations.InvalidatePerformanceView(programIndex);
        context_.operations.FollowLoadedInstrument(programIndex);
    }
    // Runs after a failed load too, so no text of the load is left standing.
    status_.SetStatusText(std::string());
    return result;
}

// Loads the default instrument file if there is one and otherwise makes a program with a single
// group. In both cases the program ends up without a file path and with the default volume.
void BSlotOperations::NewDefaultInstrument(int32_t programIndex)
{
    BBank* const rack = context_.operations.GetRack();
    if (!IsValidProgramIndex(programIndex))
        return;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    EngineNotifyGuard notify(context_.operations);
    // Covers the load as well as the program made in its place, so the slot does not resume
    // between the two.
    BProcessingLocks::EditLock lock(context_.locks, slot);

    bool loaded = false;
    BPath path = GetLocalAppDataDefaultFolder();
    std::filesystem::path plain;
    const BEngineTypes::SlotFileIO* io = BEngineStateIO::GetSlotFileIO();
    // The conditions run from left to right: Append extends `path` to the file itself before
    // ToFileSystemPath converts it.
    if (io != nullptr && !path.IsEmpty() && path.Append(BPath(kDefaultInstrumentFile, false)) &&
        path.ToFileSystemPath(plain)) {
        // With an error code, a missing or unreachable file gives false here instead of throwing.
        std::error_code error;
        // A result of 0 is not enough: the entry must also hold a program afterwards, or the
        // fallback below runs.
        if (std::filesystem::is_regular_file(plain, error))
            loaded = context_.followUps.LoadPatchFile(*io, programIndex, path, true, false, false, false) == 0 &&
                     IsProgramSlotUsed(programIndex);
    }

    BProgramContainer* container = rack->GetSlot(slot);
    if (!loaded) {
        status_.SetMultiModified(true);
        // A program that is still in the entry after a failed load is kept; a new one is made just
        // for an empty entry.
        if (!IsProgramSlotUsed(programIndex)) {
            BProgram* program = rack->CreateProgram(programIndex);
            if (program != nullptr) {
                program->AddGroup();
                program->PostModulationRouting(context_.tasks);
                container->SetOutputChannel(container->outputIndex, true);
                context_.followUps.FinishLoad(programIndex);
            }
        }
    }

    container->saveSettings.Reset();
    status_.SetStatusText(std::string());
    // Looked up again, because the load or CreateProgram may have put a new program there, or
    // none.
    if (BProgram* program = context_.operations.GetProgram(programIndex)) {
        // Untitled: a save asks for a name instead of writing over the default.
        program->filePath.Clear();
        program->sourceFile.Clear();
        program->volume = GetDefaultVolumeGain();
        program->instrumentIdentifier.reset();
    }
    // The base is the finished instrument: the first undo changes nothing of it.
    context_.undo.ResetUndoHistory(programIndex);
}

// Empties one slot without taking a lock or testing the index. ClearSlot does both before it calls
// this.
void BSlotOperations::EmptySlot(int32_t slot)
{
    BBank* const rack = context_.operations.GetRack();
    BProgramContainer* container = rack->GetSlot(slot);
    ForgetLastTouched(true);
    // Asked before the slot is cleared, since afterwards it would count as empty and the change
    // would go unmarked.
    if (container->GetProgramCount() > 0 || container->slotKind != BProgramContainer::kKindEmpty)
        status_.SetMultiModified(true);
    rack->ClearSlot(slot);
    container->Reset();
    context_.followUps.ClearKeyboardDisplay();
    // The edited slot is forgotten before FollowEditedGroup runs, so that the step no longer
    // starts from the slot just cleared.
    status_.ForgetEditedSlot(slot);
    context_.operations.FollowEditedGroup();
}

// A negative slot clears all of them and takes the locks with -1; an index past the last slot does
// nothing. The result is 0 in every case.
int32_t BSlotOperations::ClearSlot(int32_t slot)
{
    BBank* const rack = context_.operations.GetRack();
    if (slot >= BBank::kSlotCount || rack == nullptr)
        return 0;
    // Declared outside the block, because the controller pages are published after the locks in it
    // are released.
    bool heldSomething = false;
    {
        EngineNotifyGuard notify(context_.operations);
        BProcessingLocks::SlotGuard guard(context_.locks, slot < 0 ? -1 : slot);
        BProcessingLocks::EditLock lock(context_.locks, slot < 0 ? -1 : slot);
        RunQueuedUiJobsForSlotOps();
        const int32_t first = slot < 0 ? 0 : slot;
        const int32_t last = slot < 0 ? BBank::kSlotCount - 1 : slot;
        for (int32_t s = first; s <= last; ++s) {
            BProgramContainer* container = rack->GetSlot(s);
            // Read before EmptySlot, which would make every slot look empty. The flag gathers over
            // the loop, so one used slot is enough.
            heldSomething = heldSomething || container->GetProgramCount() > 0 ||
                            container->slotKind != BProgramContainer::kKindEmpty;
            EmptySlot(s);
        }
        // The effect summary and the solo state depend on all slots, so they are worked out once
        // after the loop.
        UpdateUsageFlag();
        ApplySoloMute();
        status_.SetStatusText(std::string());
    }
    // Slots that were empty from the start leave the pages as they were, so nothing is published
    // for them.
    if (heldSomething)
        context_.followUps.PublishControllerPages();
    return 0;
}

// Removes one program and leaves the others of its slot in place. An unused entry is no error and
// gives 0 as well.
int32_t BSlotOperations::RemoveProgram(int32_t programIndex)
{
    BBank* const rack = context_.operations.GetRack();
    // Taken before the test, so that the program found there cannot go before it is removed.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    if (!IsProgramSlotUsed(programIndex))
        return 0;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    ForgetLastTouched(false);
    {
        EngineNotifyGuard notify(context_.operations);
        BProcessingLocks::EditLock lock(context_.locks, slot);
        RunQueuedUiJobsForSlotOps();
        status_.SetMultiModified(true);
        // Counted while the program is still there: 1 means that the slot is about to become
        // empty, and then the solo and mute state is worked out again.
        const bool lastOne = rack->GetSlot(slot)->GetProgramCount() <= 1;
        rack->RemoveProgram(programIndex);
        UpdateUsageFlag();
        context_.followUps.ClearKeyboardDisplay();
        status_.ForgetEditedProgram(slot);
        context_.operations.FollowEditedGroup();
        if (lastOne)
            ApplySoloMute();
        status_.SetStatusText(std::string());
    }
    // The inner block has released the edit lock by now, while the slot guard is still held.
    context_.followUps.PublishControllerPages();
    return 0;
}

// Saves one slot, or the whole rack when `slot` is negative. The options are the sample mode (o1),
// absolute sample paths (o2), the program entry (o3), compression (o4) and keeping the folder
// structure (o5).
int32_t BSlotOperations::SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3,
                             int32_t o4, int32_t o5)
{
    const BEngineTypes::SlotFileIO* io = BEngineStateIO::GetSlotFileIO();
    const EngineJobFlagGuard job(context_.operations.GetHandOver().jobFlag);
    if (io == nullptr || slot >= BBank::kSlotCount || !job.Owns())
        return -1;
    BEngineTypes::SlotSaveRequest request;
    request.containerIndex = slot < 0 ? -1 : slot;
    request.programEntry = o3;
    // The request holds pointers to the two by-value parameters, which last until this function
    // returns.
    request.file = &file;
    request.sampleFolder = &sampleFolder;
    request.sampleMode = o1;
    request.absoluteSamplePaths = o2 != 0;
    request.compressSamples = o4 != 0;
    request.keepFolderStructure = o5 != 0;
    {
        // The programs written are the ones marked saved.
        BProcessingLocks::SlotGuard guard(context_.locks, request.containerIndex);
        // A failed save returns here, before the state is updated, so the programs keep their
        // modified mark and the file does not enter the recent list.
        const int32_t result = context_.followUps.SavePatchFile(*io, request);
        if (result != 0)
            return result;
        context_.operations.UpdateSlotState(request.containerIndex, false, false);
    }
    AddToRecentFiles(file);
    return 0;
}

// Saves one program without marking it as saved or adding the file to the recent list. The options
// are numbered differently from SaveProgram: o3 is compression here, and `kind` goes in as the
// group index.
int32_t BSlotOperations::SaveBankProgram(int32_t programIndex, int32_t kind, BPath file, BPath sampleFolder, int32_t o1,
                                 int32_t o2, int32_t o3)
{
    BBank* const rack = context_.operations.GetRack();
    const BEngineTypes::SlotFileIO* io = BEngineStateIO::GetSlotFileIO();
    const EngineJobFlagGuard job(context_.operations.GetHandOver().jobFlag);
    if (!job.Owns())
        return -1;
    // Held across the write, so the program tested on the next line stays in place until the file
    // is finished.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    if (io == nullptr || !IsProgramSlotUsed(programIndex))
        return -1;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    const BProgramContainer* container = rack->GetSlot(slot);
    BEngineTypes::SlotSaveRequest request;
    request.containerIndex = slot;
    request.groupIndex = kind;
    // A bank's entry, else the slot's one instrument.
    request.programEntry = container->slotKind == BProgramContainer::kKindBank ? programIndex % BBank::kProgramsPerSlot
                                                                              : -1;
    request.file = &file;
    request.sampleFolder = &sampleFolder;
    request.sampleMode = o1;
    request.absoluteSamplePaths = o2 != 0;
    request.compressSamples = o3 != 0;
    return context_.followUps.SavePatchFile(*io, request);
}

// Reads the samples of the chosen zones again. A negative group index takes every zone; otherwise
// `selectedGroups` chooses between the groups selected for editing and the one group named.
int32_t BSlotOperations::UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct)
{
    EngineBusyFlagGuard busy(context_.operations);
    const int32_t slot = IsValidProgramIndex(programIndex) ? BBank::SlotOfProgram(programIndex) : BBank::kSlotCount;
    // Held until the job has returned, also when a progress worker runs it. ReloadSamples nests
    // its own suspension inside this one.
    BProcessingLocks::EditLock lock(context_.locks, slot);
    ReloadSamplesJob job{this, programIndex, groupIndex, selectedGroups};
    BEngineDialogs* dialogs = context_.followUps.GetEngineDialogs();
    if (direct || dialogs == nullptr) {
        // Without a progress window the job runs right here, and the null progress makes
        // ReloadSamples skip its reports.
        FormUpdateGuard cursor(context_.operations.GetFormManager());
        RunReloadSamplesJob(nullptr, &job);
    } else {
        dialogs->RunWithProgress(RunReloadSamplesJob, &job, "Progress");
    }
    return 0;
}

void BSlotOperations::SetSlotMidiChannel(int32_t slot, int32_t channel)
{
    BBank* const rack = context_.operations.GetRack();
    // While the keep flag is set the call is dropped without a sign to the caller; see
    // KeepSlotSettingsScope.
    if (status_.IsKeepSlotSettings() || rack == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    // Values outside 0..64 are pulled to the nearest end: 70 is stored as 64 and -1 as 0.
    rack->slotNumbers[slot] = static_cast<uint16_t>(std::clamp(channel, 0, 64));
}

int32_t BSlotOperations::GetSlotMidiChannel(int32_t slot) const
{
    BBank* const rack = context_.operations.GetRack();
    if (rack == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return 0;
    // The stored unsigned number is read as a signed one: 0 to 64 come back unchanged, while a
    // stored 65535 would come back as -1.
    return static_cast<int16_t>(rack->slotNumbers[slot]);
}

void BSlotOperations::ApplySoloMute()
{
    // The render reads the flags every block: they change between two blocks.
    BAudioTaskQueue::Task recompute([this] {
        // The rack is not tested here, so this must be called with one in place.
        context_.operations.GetRack()->UpdateSlotSoloState();
        context_.followUps.RequestSoloMuteUpdate();
    });
    // The task object lives on this stack and captures `this`, so the function has to wait until
    // it has run.
    context_.tasks.RunSync(recompute);
}

void BSlotOperations::SetSlotMute(int32_t slot, bool mute)
{
    BBank* const rack = context_.operations.GetRack();
    if (rack == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    rack->slotFlags[slot][BBank::kSlotMute] = mute ? 1 : 0;
    ApplySoloMute();
}

// In solo mode 0, setting solo on slot 2 clears it on the other slots that hold programs. Slots
// without programs keep their flag, and in the other modes no other slot is touched.
void BSlotOperations::SetSlotSolo(int32_t slot, bool solo)
{
    BBank* const rack = context_.operations.GetRack();
    if (rack == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    // The solo mode that lets several slots solo at once keeps the others.
    if (BAppSettings::Get().soloMode == 0)
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (s != slot && rack->GetSlot(s)->GetProgramCount() > 0)
                rack->slotFlags[s][BBank::kSlotSolo] = 0;
    rack->slotFlags[slot][BBank::kSlotSolo] = solo ? 1 : 0;
    ApplySoloMute();
}

// Clears solo and then mute for one slot, with a recomputation after each. In solo mode 0 the solo
// of every slot holding a program goes too, while the mutes of the other slots stay.
int32_t BSlotOperations::ResetSlotSoloMute(int32_t slot)
{
    BBank* const rack = context_.operations.GetRack();
    if (rack == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return 0;
    rack->slotFlags[slot][BBank::kSlotSolo] = 0;
    // The solo mode that lets several slots solo at once keeps the others.
    if (BAppSettings::Get().soloMode == 0)
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (rack->GetSlot(s)->GetProgramCount() > 0)
                rack->slotFlags[s][BBank::kSlotSolo] = 0;
    ApplySoloMute();
    rack->slotFlags[slot][BBank::kSlotMute] = 0;
    ApplySoloMute();
    return 0;
}

// Removes the groups that no zone belongs to and keeps the active group index on the same group
// where that one survives.
void BSlotOperations::RemoveEmptyGroups(int32_t programIndex)
{
    BProgram* program = context_.operations.GetProgram(programIndex);
    if (program == nullptr)
        return;
    const int32_t groups = program->GetGroupCount();
    std::vector<bool> holdsZone(static_cast<size_t>(groups), false);
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const int32_t g = program->GetZone(z)->groupIndex;
        // A zone whose group index lies outside the list keeps no group alive, and it must not
        // index the vector.
        if (g >= 0 && g < groups)
            holdsZone[static_cast<size_t>(g)] = true;
    }
    const int32_t current = program->activeGroupIdx;
    std::vector<int32_t> empty;
    for (int32_t g = 0; g < groups; ++g)
        if (!holdsZone[static_cast<size_t>(g)])
            empty.push_back(g);
    // When no group has a zone, the active one is taken off the list so that the program keeps it.
    // With groups 0, 1 and 2 and group 1 active, 0 and 2 are removed.
    if (static_cast<int32_t>(empty.size()) == groups)
        std::erase(empty, current);
    // Leaves before the edit lock, so the slot is not suspended when there is nothing to remove.
    if (empty.empty())
        return;

    BProcessingLocks::EditLock lock(context_.locks, BBank::SlotOfProgram(programIndex));
    int32_t followed = current;
    // Goes from the highest index down, so a removal does not move the groups still to be removed.
    for (auto g = empty.rbegin(); g != empty.rend(); ++g) {
        // A group that was not removed moves no indexes, so `followed` must stay as it is.
        if (!program->RemoveEmptyGroup(*g))
            continue;
        // With group 4 active and groups 1 and 3 empty, removing 3 makes it 3 and removing 1 makes
        // it 2. If the active group itself goes, the value becomes -1 and stays there, as no later
        // index is below it.
        if (followed == *g)
            followed = -1;
        else if (followed > *g)
            --followed;
    }
    // Set before FollowEditedGroup, which should find the new index. A removed active group hands
    // over to group 0.
    program->activeGroupIdx = followed >= 0 ? followed : 0;
    context_.operations.FollowEditedGroup();
    // Still under the slot's lock: the lists must not reach the freed groups.
    context_.followUps.RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    program->PostModulationRouting(context_.tasks);
    context_.followUps.OnGroupCountChanged(*program);
    context_.followUps.UpdateScripts(programIndex);
}

// EmptySlot forgets the id as well, while RemoveProgram keeps it. The relaxed stores promise a
// reader on another thread no order between the values, so it may see some of them changed before
// the others.
void BSlotOperations::ForgetLastTouched(bool withId)
{
    lastTouched_.touched.store(0, std::memory_order_relaxed);
    lastTouched_.programIndex.store(-1, std::memory_order_relaxed);
    if (withId)
        lastTouched_.id.store(-1, std::memory_order_relaxed);
}
