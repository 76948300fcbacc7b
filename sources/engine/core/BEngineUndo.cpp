// Undo steps and edit notifications.

#include "engine/core/BEngine.h"
#include "engine/core/BEngineGuards.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/processing/BEventStage.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/BUndoBufferStore.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

namespace {

std::atomic<const BEngine::UndoStateIO*> g_undoStateIO{nullptr};

constexpr const char* kUndoActionTexts[] = {
    "value changed (%s)",
    "loop start modified",
    "loop end modified",
    "loop count modified",
    "loop x-fade modified",
    "loop tune modified",
    "slice(s) modified",
    "slicer sensitivity modified",
    "sample start modified",
    "sample end modified",
    "",
    "loop type modified",
    "loop modified",
    "zone(s) modified",
    "zone(s) deleted",
    "zone(s) pasted",
    "group(s) deleted",
    "group(s) pasted",
    "zone(s) moved to new group",
    "group(s) added",
    "beat machine activated",
    "script applied",
    "modulator(s) added",
    "modulator target(s) added",
    "group effect(s) added",
    "instrument insert effect(s) added",
    "instrument send effect(s) added",
    "group effect(s) removed",
    "instrument insert effect(s) removed",
    "instrument send effect(s) removed",
    "instrument master effect(s) added",
    "instrument master effect(s) removed",
    "modulator(s) removed",
    "modulator target(s) removed",
    "zone(s) auto-mapped",
    "zone(s) auto-spread",
    "unspecified action",
};

bool IsInstrumentIndex(int32_t programIndex)
{
    return programIndex >= 0 && programIndex < BBank::kProgramIndexCount;
}

bool IsUndoEnabled() { return !BAppSettings::Get().disableUndo; }

// The slot's MIDI channel less one; omni and indexes outside the rack give 0.
int32_t UndoSlotChannel(const BEngine& engine, int32_t programIndex)
{
    const BBank* rack = engine.GetRack();
    if (rack == nullptr || !IsInstrumentIndex(programIndex))
        return 0;
    return std::max(static_cast<int32_t>(rack->slotNumbers[BBank::SlotOfProgram(programIndex)]) - 1, 0);
}

// Restoring marks the history and holds the sample pool for as long as the
// instrument is rebuilt, also when the rebuild throws.
class UndoRestoreScope {
public:
    UndoRestoreScope()
    {
        BSamplePool::Get().SuspendUpdates(true);
        BUndoBufferStore::Instance().SetRestoring(true);
    }
    ~UndoRestoreScope()
    {
        BUndoBufferStore::Instance().SetRestoring(false);
        BSamplePool::Get().SuspendUpdates(false);
    }
    UndoRestoreScope(const UndoRestoreScope&) = delete;
    UndoRestoreScope& operator=(const UndoRestoreScope&) = delete;
};

// What a restore must not take back: the editor's view of the instrument,
// its name and file, and its slot's channel.
struct UndoKeptState {
    uint8_t editorOpen[5] = {};
    std::string name;
    std::string soundName;
    BPath filePath;
    uint8_t modified = 0;
    uint16_t slotChannel = 0;

    void Take(BProgram& program, const BBank& rack, int32_t slot)
    {
        editorOpen[0] = program.editorOpenMap;
        editorOpen[1] = program.editorOpenSample;
        editorOpen[2] = program.editorOpenGroup;
        editorOpen[3] = program.editorOpenScript;
        editorOpen[4] = program.editorOpenProp;
        name = program.name;
        soundName = program.GetSoundInfo().soundName;
        filePath = program.filePath;
        modified = program.modified;
        slotChannel = rack.slotNumbers[slot];
    }
    void PutBack(BProgram& program, BBank& rack, int32_t slot) const
    {
        program.editorOpenMap = editorOpen[0];
        program.editorOpenSample = editorOpen[1];
        program.editorOpenGroup = editorOpen[2];
        program.editorOpenScript = editorOpen[3];
        program.editorOpenProp = editorOpen[4];
        program.name = name;
        program.GetSoundInfo().soundName = soundName;
        program.filePath = filePath;
        program.modified = modified;
        rack.slotNumbers[slot] = slotChannel;
    }
};

} // namespace

const char* BEngine::GetUndoActionText(int32_t action)
{
    constexpr int32_t count = static_cast<int32_t>(std::size(kUndoActionTexts));
    return action >= 0 && action < count ? kUndoActionTexts[action] : "";
}

void BEngine::SetUndoStateIO(const UndoStateIO* io) { g_undoStateIO.store(io); }

int32_t BEngine::SaveUndoState(int32_t programIndex, const BPath& path)
{
    const UndoStateIO* io = g_undoStateIO.load();
    if (io == nullptr || io->save == nullptr || GetProgram(programIndex) == nullptr || path.IsEmpty())
        return -1;
    return io->save(*this, programIndex, path);
}

int32_t BEngine::RestoreUndoState(int32_t programIndex, const BPath& path)
{
    const UndoStateIO* io = g_undoStateIO.load();
    if (io == nullptr || io->restore == nullptr || !IsInstrumentIndex(programIndex) || path.IsEmpty())
        return -1;
    return io->restore(*this, programIndex, path);
}

int32_t BEngine::QueueUiUpdateEvent(int32_t programIndex)
{
    // One event pending absorbs further requests: it keeps the first
    // request's channel and index.
    int32_t expected = kUiUpdateFree;
    if (!uiUpdateState_.compare_exchange_strong(expected, kUiUpdateWriting, std::memory_order_acquire))
        return 0;
    uiUpdateChannel_.store(UndoSlotChannel(*this, programIndex), std::memory_order_relaxed);
    uiUpdateProgram_.store(programIndex, std::memory_order_relaxed);
    // Published only now: the audio thread never reads half-written values.
    uiUpdateState_.store(kUiUpdatePublished, std::memory_order_release);
    return 0;
}

void BEngine::ServeUiUpdateEvent()
{
    if (uiUpdateState_.load(std::memory_order_acquire) != kUiUpdatePublished)
        return;
    const int32_t channel = uiUpdateChannel_.load(std::memory_order_relaxed);
    const int32_t programIndex = uiUpdateProgram_.load(std::memory_order_relaxed);
    uiUpdateState_.store(kUiUpdateFree, std::memory_order_release);
    const int32_t id = eventStage_->GetMidiQueue().NextEventId();
    // The scripts hear of it in the next block's event stage.
    eventStage_->QueueUiUpdate(channel, programIndex, -1, id);
    BEngineEvent* event = hostBlock_.posted.Add();
    if (event == nullptr)
        return;
    event->kind = BHostBlockState::kUpdateEvent;
    event->channel = channel;
    event->instrumentIndex = programIndex;
    event->data1 = 0;
    event->data2 = 0;
    event->id = id;
}

void BEngine::RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2)
{
    RecordUndoStepMerging(programIndex, action, parameter1, parameter2,
                          action < BUndoBufferStore::kCoalescingActionLimit);
}

void BEngine::RecordDragUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2)
{
    RecordUndoStepMerging(programIndex, action, parameter1, parameter2, true);
}

void BEngine::RecordUndoStepMerging(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2,
                                    bool merge)
{
    if (IsOnAudioThread()) {
        // A script's edit: the audio thread waits for no slot and writes no
        // file, and it plays no slot a load is replacing.
        if (BProgram* program = IsInstrumentIndex(programIndex) ? GetProgram(programIndex) : nullptr)
            program->modified = 1;
        QueueUiUpdateEvent(programIndex);
        return;
    }
    // The program is saved as it is: no other thread replaces it meanwhile.
    SlotGuard guard(*this, GuardedSlotOf(programIndex));
    BProgram* program = IsInstrumentIndex(programIndex) ? GetProgram(programIndex) : nullptr;
    if (program != nullptr)
        program->modified = 1;
    QueueUiUpdateEvent(programIndex);
    if (program == nullptr || !IsUndoEnabled())
        return;

    std::lock_guard lock(undoMutex_);
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    // Nothing would be added: no save either (a restore's rebuild, or an
    // instrument without a history).
    if (store.IsRestoring() || !store.HasHistory(programIndex))
        return;
    const BPath temp = GetUndoTempPatchPath();
    if (temp.IsEmpty())
        return;
    if (SaveUndoState(programIndex, temp) != 0) {
        // A step of a half-written or stale file would restore the wrong state.
        temp.DeleteFile();
        return;
    }
    store.AddStep(temp, action, parameter1, parameter2, programIndex, merge);
}

bool BEngine::UndoRedo(int32_t programIndex, int32_t steps)
{
    if (!IsUndoEnabled() || !IsInstrumentIndex(programIndex) || steps == 0 || IsOnAudioThread())
        return false;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    SlotGuard guard(*this, slot);
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    // A step past either end must not even stop the slot's voices.
    const int64_t wanted = int64_t{store.GetPosition(programIndex)} + steps;
    if (GetProgram(programIndex) == nullptr || !store.HasHistory(programIndex) || wanted < 0 ||
        wanted > store.GetStepCount(programIndex))
        return false;
    EngineNotifyGuard busy(*this);
    // The slot's guard, then the undo lock: the order of a load that records.
    EditLock suspended(*this, slot);
    std::lock_guard lock(undoMutex_);
    BProgram* program = GetProgram(programIndex);
    const BPath temp = GetUndoTempPatchPath();
    if (temp.IsEmpty() || !store.Restore(programIndex, temp, steps))
        return false;

    UndoKeptState kept;
    kept.Take(*program, *rack_, slot);
    int32_t result = -1;
    {
        UndoRestoreScope restoring;
        result = RestoreUndoState(programIndex, temp);
    }
    if (result == 0) {
        if (BProgram* restored = GetProgram(programIndex))
            kept.PutBack(*restored, *rack_, slot);
    } else {
        // The instrument stayed as it was: so does the history's position.
        store.Restore(programIndex, temp, -steps);
    }
    temp.DeleteFile();
    return result == 0;
}

void BEngine::ResetUndoHistory(int32_t programIndex)
{
    if (!IsUndoEnabled() || IsOnAudioThread())
        return;
    if (programIndex >= 0) {
        if (IsInstrumentIndex(programIndex))
            StartUndoHistory(programIndex);
        return;
    }
    {
        std::lock_guard lock(undoMutex_);
        // A restore's own rebuild starts no history: the history being walked stays.
        if (BUndoBufferStore::Instance().IsRestoring())
            return;
        BUndoBufferStore::Instance().Remove(-1);
    }
    if (rack_ == nullptr)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        SlotGuard guard(*this, slot);
        const BProgramContainer* container = rack_->GetSlot(slot);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
            if (container->GetProgram(entry) != nullptr)
                StartUndoHistory(slot * BBank::kProgramsPerSlot + entry);
    }
}

void BEngine::StartUndoHistory(int32_t programIndex)
{
    SlotGuard guard(*this, BBank::SlotOfProgram(programIndex));
    std::lock_guard lock(undoMutex_);
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    const BPath temp = GetUndoTempPatchPath();
    // A restore's own rebuild starts no history: the history being walked stays.
    if (temp.IsEmpty() || store.IsRestoring() || GetProgram(programIndex) == nullptr)
        return;
    if (SaveUndoState(programIndex, temp) != 0) {
        temp.DeleteFile();
        // No base: an older history of the index would restore another instrument.
        store.Remove(programIndex);
        return;
    }
    store.Start(programIndex, temp);
}

void BEngine::DropUndoHistory(int32_t programIndex)
{
    std::lock_guard lock(undoMutex_);
    BUndoBufferStore::Instance().Remove(programIndex < 0 ? -1 : programIndex);
}

void BEngine::InvalidatePerformanceView(int32_t programIndex)
{
    if (programIndex >= 0) {
        if (BProgram* program = GetProgram(programIndex))
            program->perfViewRebuild.store(1, std::memory_order_release);
        return;
    }
    if (rack_ == nullptr)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        const BProgramContainer* container = rack_->GetSlot(slot);
        if (container == nullptr || container->slotKind == BProgramContainer::kKindBank)
            continue;
        for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry) {
            if (BProgram* program = container->GetProgram(entry)) {
                program->perfViewRebuild.store(1, std::memory_order_release);
                break;
            }
        }
    }
}

void BEngine::QueueUiMidiEvent(int32_t programIndex, int32_t code, int32_t value, bool thisInstrumentOnly,
                               int32_t channel)
{
    if (channel < 0)
        channel = UndoSlotChannel(*this, programIndex);
    if (channel >= BBank::kMidiPortCount * BBank::kMidiChannelCount)
        return;
    const int32_t target = thisInstrumentOnly && IsInstrumentIndex(programIndex) ? programIndex : -1;
    render_.keyboardQueue.Post(channel, code, value, 0, target);
}
