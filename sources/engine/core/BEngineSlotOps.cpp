// Operations on whole rack slots: loading an instrument into a slot, the
// default instrument, clearing a slot, removing one program, saving, the
// slot's MIDI channel, mute and solo, and the reload of a slot's samples.

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineGuards.h"
#include "engine/core/BFormManager.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/RecentFiles.h"
#include "formats/files/UserFolders.h"
#include "uia/InvokeInGuiThread.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>

namespace {

std::atomic<const BEngine::SlotFileIO*> g_slotFileIO{nullptr};

constexpr const char* kDefaultInstrumentFile = "tessaro_def.qzi";
constexpr size_t kStatusTextLimit = 255;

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
    KeepSlotSettingsScope(BEngine& engine, bool keep) : engine_(engine), previous_(engine.IsKeepSlotSettings())
    {
        if (keep)
            engine_.SetKeepSlotSettings(true);
    }
    ~KeepSlotSettingsScope() { engine_.SetKeepSlotSettings(previous_); }
    KeepSlotSettingsScope(const KeepSlotSettingsScope&) = delete;
    KeepSlotSettingsScope& operator=(const KeepSlotSettingsScope&) = delete;

private:
    BEngine& engine_;
    bool previous_;
};

} // namespace

void BEngine::SetSlotFileIO(const SlotFileIO* io) { g_slotFileIO.store(io); }

bool BEngine::IsProgramSlotUsed(int32_t programIndex) const { return GetProgram(programIndex) != nullptr; }

void BEngine::SetStatusText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(statusTextMutex_);
        statusText_.assign(text, 0, std::min(text.size(), kStatusTextLimit));
    }
    statusTextChanged_.store(true, std::memory_order_release);
}

std::string BEngine::GetStatusText() const
{
    std::lock_guard<std::mutex> lock(statusTextMutex_);
    return statusText_;
}

void BEngine::SetEditedProgram(int32_t programIndex)
{
    editedProgram_ = IsValidProgramIndex(programIndex) ? programIndex : -1;
    editedSlot_ = editedProgram_ >= 0 ? BBank::SlotOfProgram(editedProgram_) : -1;
}

void BEngine::UpdateUsageFlag()
{
    bool any = false;
    for (int32_t s = 0; rack_ != nullptr && s < BBank::kSlotCount && !any; ++s) {
        const BProgramContainer* container = rack_->GetSlot(s);
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount && !any; ++entry)
            if (const BProgram* program = container->GetProgram(entry))
                any = program->HasEffectFlag();
    }
    effectFlagSummary_ = any;
}

int32_t BEngine::GetProcessingLockDepth() const
{
    return render_.processingLockCount.load(std::memory_order_acquire);
}

int32_t BEngine::GetSlotLockDepth(int32_t slot) const
{
    const BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    return container != nullptr ? container->lockCount.load(std::memory_order_acquire) : 0;
}

int32_t BEngine::LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption)
{
    const SlotFileIO* io = g_slotFileIO.load();
    EngineNotifyGuard notify(*this);
    int32_t result = -1;
    if (io != nullptr) {
        EngineBusyFlagGuard busy(*this);
        // The load guards its slots itself (a multi every slot, which no
        // thread may wait for while it holds one): here only the looks.
        bool slotInUse = false;
        {
            SlotGuard guard(*this, GuardedSlotOf(programIndex));
            slotInUse = IsProgramSlotUsed(programIndex);
        }
        KeepSlotSettingsScope keep(*this, slotInUse);
        result = io->loadPatch(*this, programIndex, path, quietOption != 0, true, loadFlags != 0);
    }
    if (result == 0) {
        AddToRecentFiles(path);
        SlotGuard guard(*this, GuardedSlotOf(programIndex));
        InvalidatePerformanceView(programIndex);
    }
    SetStatusText(std::string());
    return result;
}

void BEngine::NewDefaultInstrument(int32_t programIndex)
{
    if (!IsValidProgramIndex(programIndex))
        return;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    EngineNotifyGuard notify(*this);
    EditLock lock(*this, slot);

    bool loaded = false;
    BPath path = GetLocalAppDataDefaultFolder();
    std::filesystem::path plain;
    const SlotFileIO* io = g_slotFileIO.load();
    if (io != nullptr && !path.IsEmpty() && path.Append(BPath(kDefaultInstrumentFile, false)) &&
        path.ToFileSystemPath(plain)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(plain, error))
            loaded = io->loadPatch(*this, programIndex, path, true, false, false) == 0 &&
                     IsProgramSlotUsed(programIndex);
    }

    BProgramContainer* container = rack_->GetSlot(slot);
    if (!loaded) {
        SetMultiModified(true);
        if (!IsProgramSlotUsed(programIndex)) {
            BProgram* program = rack_->CreateProgram(programIndex);
            if (program != nullptr) {
                // The scripts answer to this program index from now on.
                program->SetInstrumentSlot(programIndex);
                if (container->slotKind == BProgramContainer::kKindEmpty)
                    container->slotKind = BProgramContainer::kKindInstrument;
                std::vector<uint16_t>& entries = container->GetBankEntries();
                const uint16_t entry = static_cast<uint16_t>(programIndex % BBank::kProgramsPerSlot);
                if (std::find(entries.begin(), entries.end(), entry) == entries.end())
                    entries.push_back(entry);
                program->AddGroup();
                program->PostModulationRouting(GetAudioTaskQueue());
                container->SetOutputChannel(container->outputIndex, true);
                FinishLoad(programIndex, false, -1, false);
            }
        }
    }

    container->saveSettings.Reset();
    SetStatusText(std::string());
    if (BProgram* program = GetProgram(programIndex)) {
        // Untitled: a save asks for a name instead of writing over the default.
        program->filePath.Clear();
        program->sourceFile.Clear();
        program->volume = GetDefaultVolumeGain();
        program->instrumentIdentifier.reset();
    }
    // The base is the finished instrument: the first undo changes nothing of it.
    ResetUndoHistory(programIndex);
}

void BEngine::EmptySlot(int32_t slot)
{
    BProgramContainer* container = rack_->GetSlot(slot);
    lastTouched_.touched.store(0, std::memory_order_relaxed);
    lastTouched_.programIndex.store(-1, std::memory_order_relaxed);
    lastTouched_.id.store(-1, std::memory_order_relaxed);
    if (container->GetProgramCount() > 0 || container->slotKind != BProgramContainer::kKindEmpty)
        SetMultiModified(true);
    for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
        if (container->GetProgram(entry) != nullptr)
            undo_->DropUndoHistory(slot * BBank::kProgramsPerSlot + entry);
    BAudioTaskQueue::Task emptyKind([container] { container->slotKind = BProgramContainer::kKindEmpty; });
    GetAudioTaskQueue().RunSync(emptyKind);
    for (int32_t entry = BProgramContainer::kProgramCount - 1; entry >= 0; --entry)
        if (container->GetProgram(entry) != nullptr)
            rack_->RemoveProgram(slot * BBank::kProgramsPerSlot + entry);
    container->Reset();
    ClearKeyboardDisplay(true);
    if (editedSlot_ == slot)
        editedSlot_ = -1;
    if (editedProgram_ >= 0 && BBank::SlotOfProgram(editedProgram_) == slot)
        editedProgram_ = -1;
}

int32_t BEngine::ClearSlot(int32_t slot)
{
    if (slot >= BBank::kSlotCount || rack_ == nullptr)
        return 0;
    bool heldSomething = false;
    {
        EngineNotifyGuard notify(*this);
        SlotGuard guard(*this, slot < 0 ? -1 : slot);
        EditLock lock(*this, slot < 0 ? -1 : slot);
        RunQueuedUiJobsForSlotOps();
        const int32_t first = slot < 0 ? 0 : slot;
        const int32_t last = slot < 0 ? BBank::kSlotCount - 1 : slot;
        for (int32_t s = first; s <= last; ++s) {
            BProgramContainer* container = rack_->GetSlot(s);
            heldSomething = heldSomething || container->GetProgramCount() > 0 ||
                            container->slotKind != BProgramContainer::kKindEmpty;
            EmptySlot(s);
        }
        UpdateUsageFlag();
        ApplySoloMute();
        SetStatusText(std::string());
    }
    if (heldSomething && GetHostInterface() != nullptr)
        PublishControllerPages(true, false);
    return 0;
}

int32_t BEngine::RemoveProgram(int32_t programIndex)
{
    SlotGuard guard(*this, GuardedSlotOf(programIndex));
    if (!IsProgramSlotUsed(programIndex))
        return 0;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    const int32_t entry = programIndex % BBank::kProgramsPerSlot;
    lastTouched_.touched.store(0, std::memory_order_relaxed);
    lastTouched_.programIndex.store(-1, std::memory_order_relaxed);
    {
        EngineNotifyGuard notify(*this);
        EditLock lock(*this, slot);
        RunQueuedUiJobsForSlotOps();
        SetMultiModified(true);
        undo_->DropUndoHistory(programIndex);
        BProgramContainer* container = rack_->GetSlot(slot);
        std::vector<uint16_t>& entries = container->GetBankEntries();
        entries.erase(std::remove(entries.begin(), entries.end(), static_cast<uint16_t>(entry)), entries.end());
        const bool lastOne = container->GetProgramCount() <= 1;
        if (lastOne || container->slotKind == BProgramContainer::kKindInstrument) {
            BAudioTaskQueue::Task emptyKind([container] { container->slotKind = BProgramContainer::kKindEmpty; });
            GetAudioTaskQueue().RunSync(emptyKind);
        }
        rack_->RemoveProgram(programIndex);
        UpdateUsageFlag();
        ClearKeyboardDisplay(true);
        if (editedSlot_ == slot)
            editedSlot_ = -1;
        editedProgram_ = -1;
        if (lastOne)
            ApplySoloMute();
        SetStatusText(std::string());
    }
    if (GetHostInterface() != nullptr)
        PublishControllerPages(true, false);
    return 0;
}

int32_t BEngine::SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3,
                             int32_t o4, int32_t o5)
{
    const SlotFileIO* io = g_slotFileIO.load();
    if (io == nullptr || slot >= BBank::kSlotCount)
        return -1;
    SlotSaveRequest request;
    request.containerIndex = slot < 0 ? -1 : slot;
    request.programEntry = o3;
    request.file = &file;
    request.sampleFolder = &sampleFolder;
    request.sampleMode = o1;
    request.absoluteSamplePaths = o2 != 0;
    request.compressSamples = o4 != 0;
    request.keepFolderStructure = o5 != 0;
    const int32_t result = io->savePatch(*this, request);
    if (result != 0)
        return result;
    AddToRecentFiles(file);
    UpdateSlotState(slot < 0 ? -1 : slot, false, false);
    return 0;
}

int32_t BEngine::SaveBankProgram(int32_t programIndex, int32_t kind, BPath file, BPath sampleFolder, int32_t o1,
                                 int32_t o2, int32_t o3)
{
    const SlotFileIO* io = g_slotFileIO.load();
    if (io == nullptr || !IsProgramSlotUsed(programIndex))
        return -1;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    const BProgramContainer* container = rack_->GetSlot(slot);
    SlotSaveRequest request;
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
    return io->savePatch(*this, request);
}

int32_t BEngine::ReloadGroupSamples(int32_t programIndex, int32_t groupIndex, bool selectedGroups)
{
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    const int32_t zones = program->GetZoneCount();
    int32_t reloaded = 0;
    for (int32_t z = 0; z < zones; ++z) {
        BZone* zone = program->GetZone(z);
        if (zone == nullptr || !zone->HasSample())
            continue;
        const BGroup* group = program->GetGroup(zone->groupIndex);
        const bool chosen = groupIndex >= 0     ? zone->groupIndex == groupIndex
                            : selectedGroups    ? group != nullptr && group->selectedForEdit != 0
                                                : true;
        if (!chosen)
            continue;
        const BPath path = zone->GetSample()->path;
        SetStatusText("reloading sample " + std::to_string(reloaded + 1) + " / " + std::to_string(zones));
        // The zone leaves its item first, so that an item no other zone
        // shares is read from the file again.
        BSamplePool::Get().ReleaseZone(*zone);
        if (LoadZoneSample(this, program, *zone, path, false, true, nullptr, nullptr, false) == kZoneSampleLoaded)
            ++reloaded;
    }
    return reloaded;
}

int32_t BEngine::UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct)
{
    EngineBusyFlagGuard busy(*this);
    const int32_t slot = IsValidProgramIndex(programIndex) ? BBank::SlotOfProgram(programIndex) : BBank::kSlotCount;
    EditLock lock(*this, slot);
    auto reload = [this, programIndex, groupIndex, selectedGroups] {
        ReloadGroupSamples(programIndex, groupIndex, selectedGroups);
    };
    if (direct || engineDialogs_ == nullptr) {
        FormUpdateGuard cursor(formManager_);
        reload();
    } else {
        engineDialogs_->RunWithProgress(reload, "Progress");
    }
    return 0;
}

void BEngine::SetSlotMidiChannel(int32_t slot, int32_t channel)
{
    if (IsKeepSlotSettings() || rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    rack_->slotNumbers[slot] = static_cast<uint16_t>(std::clamp(channel, 0, 64));
}

int32_t BEngine::GetSlotMidiChannel(int32_t slot) const
{
    if (rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return 0;
    return static_cast<int16_t>(rack_->slotNumbers[slot]);
}

void BEngine::ApplySoloMute()
{
    // The render reads the flags every block: they change between two blocks.
    BAudioTaskQueue::Task recompute([this] {
        rack_->UpdateSoloMute();
        render_.muteRequest.store(true, std::memory_order_release);
    });
    GetAudioTaskQueue().RunSync(recompute);
}

void BEngine::SetSlotMute(int32_t slot, bool mute)
{
    if (rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    rack_->slotFlags[slot][BBank::kSlotMute] = mute ? 1 : 0;
    ApplySoloMute();
}

void BEngine::SetSlotSolo(int32_t slot, bool solo)
{
    if (rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return;
    rack_->slotFlags[slot][BBank::kSlotSolo] = solo ? 1 : 0;
    ApplySoloMute();
}

int32_t BEngine::ResetSlotSoloMute(int32_t slot)
{
    if (rack_ == nullptr || slot < 0 || slot >= BBank::kSlotCount)
        return 0;
    rack_->slotFlags[slot][BBank::kSlotSolo] = 0;
    // The solo mode that lets several slots solo at once keeps the others.
    if (BAppSettings::Get().soloMode == 0)
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (rack_->GetSlot(s)->GetProgramCount() > 0)
                rack_->slotFlags[s][BBank::kSlotSolo] = 0;
    ApplySoloMute();
    rack_->slotFlags[slot][BBank::kSlotMute] = 0;
    ApplySoloMute();
    return 0;
}

void BEngine::RemoveEmptyGroups(int32_t programIndex)
{
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr)
        return;
    const int32_t groups = program->GetGroupCount();
    std::vector<bool> holdsZone(static_cast<size_t>(groups), false);
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const int32_t g = program->GetZone(z)->groupIndex;
        if (g >= 0 && g < groups)
            holdsZone[static_cast<size_t>(g)] = true;
    }
    const int32_t current = program->activeGroupIdx;
    std::vector<int32_t> empty;
    for (int32_t g = 0; g < groups; ++g)
        if (!holdsZone[static_cast<size_t>(g)])
            empty.push_back(g);
    if (static_cast<int32_t>(empty.size()) == groups)
        std::erase(empty, current);
    if (empty.empty())
        return;

    EditLock lock(*this, BBank::SlotOfProgram(programIndex));
    int32_t followed = current;
    for (auto g = empty.rbegin(); g != empty.rend(); ++g) {
        if (!program->RemoveEmptyGroup(*g))
            continue;
        if (followed == *g)
            followed = -1;
        else if (followed > *g)
            --followed;
    }
    program->activeGroupIdx = followed >= 0 ? followed : 0;
    program->PostModulationRouting(GetAudioTaskQueue());
    OnGroupCountChanged(*program);
    UpdateScripts(programIndex);
}
