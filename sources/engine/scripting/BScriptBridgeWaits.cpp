// The engine's side of suspended script callbacks: the wait pool, the time
// base the waits count in, and their resumption inside the event stage.

#include "engine/scripting/BScriptBridge.h"

#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "script/BScriptParser.h"

#include <algorithm>

namespace {

constexpr int64_t kWaitScale = BEngineEvent::kTimeScale;

void ReleaseWaitEvent(ScriptWaitRecord& record)
{
    if (record.event != nullptr && record.event->holdCount > 0)
        --record.event->holdCount;
}

} // namespace

ScriptWaitRecord* BScriptBridge::AllocateWaitRecord()
{
    return waits_->Allocate();
}

void BScriptBridge::StopWaits(int32_t instanceId, int32_t flag)
{
    waits_->Stop(instanceId, flag);
}

bool BScriptBridge::IsAsyncIdPending(int32_t asyncId) const
{
    return waits_->IsAsyncPending(asyncId);
}

BScriptParser* BScriptBridge::FindScript(int32_t instrumentSlot, int32_t scriptSlot) const
{
    if (rack_ == nullptr || scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots)
        return nullptr;
    if (instrumentSlot < 0)
        return rack_->GetScriptEngine(scriptSlot);
    const BProgram* program = Program(instrumentSlot);
    return program != nullptr ? program->GetScriptEngine(scriptSlot) : nullptr;
}

void BScriptBridge::RemovePendingWaits(int32_t instrumentSlot, int32_t scriptSlot)
{
    // The audio thread walks the waits of every instrument each block, past
    // any slot's lock: the removal runs between two of its blocks.
    BAudioTaskQueue::Task removal([this, instrumentSlot, scriptSlot] {
        waits_->RemoveIf(
            [&](const ScriptWaitRecord& record) {
                return record.instrumentSlot == instrumentSlot && (scriptSlot < 0 || record.scriptSlot == scriptSlot);
            },
            ReleaseWaitEvent);
    });
    tasks_.RunSync(removal);
}

namespace {

// A wait of a stopped instrument, or of one a loader is editing, neither
// resumes nor ages, like its events.
bool IsWaitDeferred(BProcessingLocks& locks, const BBank* rack, const ScriptWaitRecord& record)
{
    const int32_t index = record.instrumentSlot;
    if (index < 0 || index >= BBank::kSlotCount * 128)
        return false;
    if (locks.IsSlotLocked(index / 128))
        return true;
    BProgramContainer* container = rack != nullptr ? rack->GetSlot(index / 128) : nullptr;
    return container != nullptr && container->GetBusyCounter().load(std::memory_order_acquire) > 0;
}

} // namespace

void BScriptBridge::ScheduleScriptWaits(int32_t frames)
{
    ApplyDueParameterWrites();
    // Most blocks have no wait: nothing to look up for them.
    if (waits_->GetPendingCount() == 0)
        return;
    const double tempo = host_.GetTempoBpm();
    const float rate = voiceRender_.GetSampleRate();
    const double beatsPerFrame = rate > 0.0f ? tempo / (60.0 * rate) : 0.0;
    waits_->ScheduleTickWaits(int64_t(frames) * kWaitScale, beatsPerFrame);
}

bool BScriptBridge::ResumeNextScriptWait(int64_t limit)
{
    if (waits_->GetPendingCount() == 0 ||
        render_.processingLockCount.load(std::memory_order_acquire) > 0)
        return false;
    BScriptWaitList& waits = *waits_;
    ScriptWaitRecord* record =
        waits.FindDue(limit, [&](const ScriptWaitRecord& r) {
            // A wait of a slot whose controls the front end is reading waits with its events.
            const bool controlsHeld =
                events_ == nullptr || r.instrumentSlot >= BBank::kSlotCount * 128 ||
                events_->HoldScriptControls(r.instrumentSlot < 0 ? BEventStage::kMultiScripts
                                                                 : r.instrumentSlot / 128);
            return !IsWaitDeferred(locks_, rack_.get(), r) && controlsHeld;
        });
    if (record == nullptr)
        return false;
    // Out of the list while it runs, out of the pool until it returns: a wait
    // the resumed callback makes gets another record.
    waits.Detach(record);
    BScriptParser* script = FindScript(record->instrumentSlot, record->scriptSlot);
    const BParScript* slot = nullptr;
    if (record->instrumentSlot < 0)
        slot = rack_ != nullptr ? rack_->GetScriptSlots().Get(record->scriptSlot) : nullptr;
    else if (BProgram* program = Program(record->instrumentSlot))
        slot = program->GetScriptSlot(record->scriptSlot);
    if (script != nullptr && (slot == nullptr || !slot->IsBypassed()))
        script->ResumeCallback(record); // the script lowers the event's wait count
    else
        ReleaseWaitEvent(*record);
    waits.Free(record);
    return true;
}

void BScriptBridge::AgeScriptWaits(int32_t frames)
{
    const BEngineRenderState& render = render_;
    if (waits_->GetPendingCount() == 0 || render.processingLockCount.load(std::memory_order_acquire) > 0)
        return;
    const double tempo = host_.GetTempoBpm();
    const float rate = voiceRender_.GetSampleRate();
    const double derived = rate > 0.0f ? frames * tempo / (60.0 * rate) : 0.0;
    double advance = 0.0;
    if (render.transportPlaying.load(std::memory_order_relaxed)) {
        const double end = render.songPositionEnd.load(std::memory_order_relaxed);
        advance = end - render.songPositionStart.load(std::memory_order_relaxed);
    }
    // A transport that jumped or stands says nothing about the time that passed.
    if (!(advance <= derived * 1.5 && advance >= derived * 0.5))
        advance = derived;
    waits_->Age(int64_t(frames) * kWaitScale, advance,
                      [&](const ScriptWaitRecord& r) { return IsWaitDeferred(locks_, rack_.get(), r); });
}
