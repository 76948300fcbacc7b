// The detect built-ins' side of the bridge: the request record each one
// makes, its way to the engine's dispatcher, and the completion that wakes
// the script that waits for it.

#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BEngineNotification.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "script/BScriptParser.h"

namespace {

BEngineNotification MakeAnalysisRecord(const ScriptHost::SampleAnalysisCall& request, int32_t asyncId)
{
    BEngineNotification record;
    record.kind = request.code;
    record.about[0] = request.instrumentSlot;
    record.about[1] = request.zone;
    record.about[2] = request.scriptSlot;
    record.about[3] = request.variable;
    BSampleAnalysisPayload payload;
    payload.asyncId = asyncId;
    payload.hasLine = 1;
    payload.line = request.line;
    payload.arrayIndex = request.arrayIndex;
    payload.scriptSerial = request.scriptSerial;
    record.SetPayload(payload);
    return record;
}

} // namespace

int32_t BScriptBridge::FindScriptZoneIndex(int32_t instrumentSlot, int32_t zoneId) const
{
    const BProgram* program = Program(instrumentSlot);
    if (program == nullptr)
        return -1;
    for (int32_t index = 0; index < program->GetZoneCount(); ++index) {
        const BZone* zone = program->GetZone(index);
        if (zone != nullptr && zone->uniqueID == zoneId)
            return index;
    }
    return -1;
}

void BScriptBridge::RunSampleAnalysisNow(const SampleAnalysisCall& request)
{
    host_.ExecuteRequest(MakeAnalysisRecord(request, -1));
}

int32_t BScriptBridge::QueueSampleAnalysis(const SampleAnalysisCall& request)
{
    BEngineNotificationQueue* queue = host_.GetNotificationQueue();
    if (queue == nullptr)
        return -1;
    const int32_t asyncId = requests_.NextAsyncId();
    if (queue->Push(MakeAnalysisRecord(request, asyncId)))
        return asyncId;
    // A full ring: the script learns it at once, and nothing may wait for the id.
    waits_->CompleteAsync(asyncId);
    return -1;
}

void BScriptBridge::CompleteScriptAsync(BScriptParser* script, int32_t asyncId, bool success)
{
    if (asyncId < 0)
        return;
    waits_->CompleteAsync(asyncId);
    if (script == nullptr)
        return;
    BEngineEvent& event = asyncCompleteEvent_;
    event = BEngineEvent{};
    // On the slot's channel, as the notes the callback plays are.
    event.channel = events_ != nullptr ? events_->SlotChannelOf(script->GetOwnerSlot()) : 0;
    event.data1 = asyncId;
    event.asyncExitStatus = success ? 1 : 0;
    script->RunCallback(BScriptParser::kAsyncCompleteCallback, &event);
}
