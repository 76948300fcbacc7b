#include "engine/core/BUndoRecorder.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/core/EngineNotifyGuard.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventList.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BHostBlockState.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/BUndoBufferStore.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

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

bool IsUndoableIndex(int32_t programIndex)
{
    return programIndex >= 0 && programIndex < BBank::kProgramIndexCount;
}

bool IsUndoEnabled() { return !BAppSettings::Get().disableUndo; }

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
// its name and file, and its slot's channel. The zone selection stays too
// while the zones are the same ones; a load would make the first zone
// current and leave the user on another zone than the one just edited.
struct UndoKeptState {
    uint8_t editorOpen[5] = {};
    int32_t selectedZone = -1;
    // Per zone: selected, and the envelope pens the editor has on.
    struct ZoneState {
        uint8_t selected = 0;
        uint16_t penMask = 0;
    };
    std::vector<ZoneState> zoneStates;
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
        selectedZone = program.selectedZoneIndex;
        zoneStates.resize(static_cast<size_t>(program.GetZoneCount()));
        for (int32_t z = 0; z < program.GetZoneCount(); ++z)
            zoneStates[static_cast<size_t>(z)] = {program.GetZone(z)->selected, program.GetZone(z)->zlePenMask};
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
        if (static_cast<size_t>(program.GetZoneCount()) != zoneStates.size())
            return;
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            program.GetZone(z)->selected = zoneStates[static_cast<size_t>(z)].selected;
            program.GetZone(z)->zlePenMask = zoneStates[static_cast<size_t>(z)].penMask;
        }
        program.selectedZoneIndex = selectedZone;
    }
};

} // namespace

const char* BUndoSteps::GetUndoActionText(int32_t action)
{
    constexpr int32_t count = static_cast<int32_t>(std::size(kUndoActionTexts));
    return action >= 0 && action < count ? kUndoActionTexts[action] : "";
}

int32_t BUndoRecorder::SlotChannelOf(const BBank* rack, int32_t programIndex)
{
    if (rack == nullptr || !IsUndoableIndex(programIndex))
        return 0;
    return std::max(static_cast<int32_t>(rack->slotNumbers[BBank::SlotOfProgram(programIndex)]) - 1, 0);
}

int32_t BUndoRecorder::QueueUiUpdateEvent(int32_t programIndex)
{
    update_.Offer(programIndex, [&] { return SlotChannelOf(engine_.GetRack(), programIndex); });
    return 0;
}

void BUndoRecorder::ServeUiUpdateEvent(BEventStage& stage, BEventList& posted)
{
    int32_t channel = 0;
    int32_t programIndex = 0;
    if (!update_.Take(channel, programIndex))
        return;
    const int32_t id = stage.GetMidiQueue().NextEventId();
    // The scripts hear of it in the next block's event stage.
    stage.QueueUiUpdate(channel, programIndex, -1, id);
    BEngineEvent* event = posted.Add();
    if (event == nullptr)
        return;
    event->kind = BHostBlockState::kUpdateEvent;
    event->channel = channel;
    event->instrumentIndex = programIndex;
    event->data1 = 0;
    event->data2 = 0;
    event->id = id;
}

void BUndoRecorder::RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2)
{
    RecordUndoStepMerging(programIndex, action, parameter1, parameter2,
                          action < BUndoBufferStore::kCoalescingActionLimit);
}

void BUndoRecorder::RecordDragUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2)
{
    RecordUndoStepMerging(programIndex, action, parameter1, parameter2, true);
}

void BUndoRecorder::RecordGestureEndUndoStep(int32_t programIndex, int32_t action, int32_t parameter1,
                                             int32_t parameter2)
{
    RecordUndoStepMerging(programIndex, action, parameter1, parameter2,
                          action < BUndoBufferStore::kCoalescingActionLimit, true);
}

void BUndoRecorder::EndUndoGesture(int32_t programIndex)
{
    if (!IsUndoableIndex(programIndex) || engine_.IsOnAudioThread())
        return;
    std::lock_guard lock(undoMutex_);
    BUndoBufferStore::Instance().CloseNewestStep(programIndex);
}

void BUndoRecorder::BeginCompoundUndoStep(int32_t programIndex)
{
    if (!IsUndoableIndex(programIndex))
        return;
    std::lock_guard lock(undoMutex_);
    if (compoundDepth_[programIndex] < UINT8_MAX)
        ++compoundDepth_[programIndex];
}

void BUndoRecorder::EndCompoundUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2,
                                        bool gestureEnd)
{
    if (!IsUndoableIndex(programIndex))
        return;
    {
        std::lock_guard lock(undoMutex_);
        if (compoundDepth_[programIndex] == 0 || --compoundDepth_[programIndex] != 0)
            return;
        const bool held = compoundHeld_[programIndex];
        compoundHeld_[programIndex] = false;
        if (!held) {
            // Nothing changed: no step, but a gesture still ends here.
            if (gestureEnd)
                BUndoBufferStore::Instance().CloseNewestStep(programIndex);
            return;
        }
    }
    RecordUndoStepMerging(programIndex, action, parameter1, parameter2, true, gestureEnd);
}

void BUndoRecorder::RecordUndoStepMerging(int32_t programIndex, int32_t action, int32_t parameter1,
                                          int32_t parameter2, bool merge, bool close)
{
    if (engine_.IsOnAudioThread()) {
        // A script's edit: the audio thread waits for no slot and writes no
        // file, and it plays no slot a load is replacing.
        if (BProgram* program = IsUndoableIndex(programIndex) ? engine_.GetProgram(programIndex) : nullptr)
            program->modified = 1;
        QueueUiUpdateEvent(programIndex);
        return;
    }
    // The program is saved as it is: no other thread replaces it meanwhile.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = IsUndoableIndex(programIndex) ? engine_.GetProgram(programIndex) : nullptr;
    if (program != nullptr)
        program->modified = 1;
    QueueUiUpdateEvent(programIndex);
    if (program == nullptr || !IsUndoEnabled())
        return;

    std::lock_guard lock(undoMutex_);
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    // A part of a compound step is saved with the whole; nothing would be
    // added for a restore's rebuild or an instrument without a history.
    if (compoundDepth_[programIndex] != 0) {
        compoundHeld_[programIndex] = true;
        return;
    }
    if (store.IsRestoring() || !store.HasHistory(programIndex))
        return;
    const BPath temp = GetUndoTempPatchPath();
    if (temp.IsEmpty())
        return;
    if (engine_.SaveUndoState(programIndex, temp) != 0) {
        // A step of a half-written or stale file would restore the wrong state.
        temp.DeleteFile();
        return;
    }
    store.AddStep(temp, action, parameter1, parameter2, programIndex, merge);
    if (close)
        store.CloseNewestStep(programIndex);
}

bool BUndoRecorder::UndoRedo(int32_t programIndex, int32_t steps)
{
    if (!IsUndoEnabled() || !IsUndoableIndex(programIndex) || steps == 0 || engine_.IsOnAudioThread())
        return false;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    BProcessingLocks::SlotGuard guard(locks_, slot);
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    // A step past either end must not even stop the slot's voices.
    const int64_t wanted = int64_t{store.GetPosition(programIndex)} + steps;
    if (engine_.GetProgram(programIndex) == nullptr || !store.HasHistory(programIndex) || wanted < 0 ||
        wanted > store.GetStepCount(programIndex))
        return false;
    EngineNotifyGuard busy(engine_);
    // The slot's guard, then the undo lock: the order of a load that records.
    BProcessingLocks::EditLock suspended(locks_, slot);
    std::lock_guard lock(undoMutex_);
    BProgram* program = engine_.GetProgram(programIndex);
    const BPath temp = GetUndoTempPatchPath();
    if (temp.IsEmpty() || !store.Restore(programIndex, temp, steps))
        return false;

    BBank& rack = *engine_.GetRack();
    UndoKeptState kept;
    kept.Take(*program, rack, slot);
    int32_t result = -1;
    {
        UndoRestoreScope restoring;
        result = engine_.RestoreUndoState(programIndex, temp);
    }
    if (result == 0) {
        if (BProgram* restored = engine_.GetProgram(programIndex))
            kept.PutBack(*restored, *engine_.GetRack(), slot);
        // The restored instrument brings back its own current group.
        engine_.FollowLoadedInstrument(programIndex);
    } else {
        // The instrument stayed as it was: so does the history's position.
        store.Restore(programIndex, temp, -steps);
    }
    temp.DeleteFile();
    return result == 0;
}

static_assert(BUndoRecorder::kOpenStepPrograms == BBank::kProgramIndexCount);

void BUndoRecorder::OpenUndoStep(int32_t programIndex)
{
    if (programIndex < 0 || programIndex >= kOpenStepPrograms)
        return;
    openSteps_[programIndex].store(1, std::memory_order_relaxed);
    anyOpenStep_.store(true, std::memory_order_release);
}

void BUndoRecorder::RecordOpenUndoSteps()
{
    if (!anyOpenStep_.exchange(false, std::memory_order_acquire))
        return;
    for (int32_t programIndex = 0; programIndex < kOpenStepPrograms; ++programIndex) {
        if (openSteps_[programIndex].exchange(0, std::memory_order_relaxed) != 0)
            RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, 0, 0);
    }
}

void BUndoRecorder::ResetUndoHistory(int32_t programIndex)
{
    if (!IsUndoEnabled() || engine_.IsOnAudioThread())
        return;
    if (programIndex >= 0) {
        if (IsUndoableIndex(programIndex))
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
    if (engine_.GetRack() == nullptr)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        BProcessingLocks::SlotGuard guard(locks_, slot);
        const BProgramContainer* container = engine_.GetRack()->GetSlot(slot);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
            if (container->GetProgram(entry) != nullptr)
                StartUndoHistory(slot * BBank::kProgramsPerSlot + entry);
    }
}

void BUndoRecorder::StartUndoHistory(int32_t programIndex)
{
    BProcessingLocks::SlotGuard guard(locks_, BBank::SlotOfProgram(programIndex));
    std::lock_guard lock(undoMutex_);
    BUndoBufferStore& store = BUndoBufferStore::Instance();
    const BPath temp = GetUndoTempPatchPath();
    // A restore's own rebuild starts no history: the history being walked stays.
    if (temp.IsEmpty() || store.IsRestoring() || engine_.GetProgram(programIndex) == nullptr)
        return;
    if (engine_.SaveUndoState(programIndex, temp) != 0) {
        temp.DeleteFile();
        // No base: an older history of the index would restore another instrument.
        store.Remove(programIndex);
        return;
    }
    store.Start(programIndex, temp);
}

void BUndoRecorder::DropUndoHistory(int32_t programIndex)
{
    std::lock_guard lock(undoMutex_);
    BUndoBufferStore::Instance().Remove(programIndex < 0 ? -1 : programIndex);
}
