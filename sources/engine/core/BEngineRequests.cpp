// The engine's one request dispatcher: every record that leaves the
// notification queue on the UI thread, and the requests scripts run at once.

#include "engine/core/BEngine.h"

#include "engine/core/BEngineNotification.h"
#include "engine/core/BSampleAnalysisRequest.h"
#include "engine/core/BSampleAnalysisWorker.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "script/BScriptParser.h"
#include "usagedata/UsageTimeTracker.h"

#include <exception>
#include <optional>

namespace engine_requests {

// A queued request runs on the analysis worker long after its script asked:
// it answers only the compile that made it, never a script that took its place.
void ExecuteSampleAnalysis(BEngine& engine, const BEngineNotification& record)
{
    const auto payload = record.GetPayload<BSampleAnalysisPayload>();
    const int32_t instrument = record.about[0];
    const int32_t scriptSlot = record.about[2];
    const bool queued = payload.asyncId != -1;
    BScriptBridge& bridge = engine.GetScriptBridge();
    // A queued request holds the slot against other editing threads; one run
    // at once is inside the script's own edit already.
    std::optional<BProcessingLocks::SlotGuard> guard;
    if (queued)
        guard.emplace(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(instrument));

    BScriptParser* script = instrument >= 0 ? bridge.FindScript(instrument, scriptSlot) : nullptr;
    if (script != nullptr && script->GetCompileSerial() != payload.scriptSerial)
        script = nullptr;
    bool result = false;
    try {
        if (script != nullptr)
            result = RunSampleAnalysisRequest(engine, record.kind, instrument, scriptSlot,
                                              payload.hasLine != 0 ? payload.line : -1, record.about[1],
                                              record.about[3], payload.arrayIndex);
    } catch (const std::exception&) {
        result = false;
    }
    if (!queued)
        return;
    BAudioTaskQueue::Task complete([&] { bridge.CompleteScriptAsync(script, payload.asyncId, result); });
    try {
        engine.GetAudioTaskQueue().RunSync(complete);
    } catch (const std::exception&) {
        // The audio thread hung: the script stays waiting, as every edit would.
    }
}

} // namespace engine_requests

bool BEngine::QueueAsyncNotice(int32_t value, int32_t programIndex, int32_t scriptSlot, int32_t asyncId)
{
    if (asyncId == -1 || notifications_ == nullptr)
        return false;
    BEngineNotification notice;
    notice.kind = BEngineNotification::kScriptAsyncNotice;
    notice.about[0] = programIndex < 0 ? -1 : programIndex;
    notice.about[1] = scriptSlot;
    notice.about[2] = asyncId;
    notice.about[3] = value;
    return notifications_->Push(notice);
}

void BEngine::ExecuteRequest(const BEngineNotification& record)
{
    if (record.kind == BEngineNotification::kScriptAsyncNotice) {
        BScriptBridge& bridge = GetScriptBridge();
        BAudioTaskQueue::Task complete([&] {
            // Looked up on the audio side: a script removed meanwhile is not called.
            bridge.CompleteScriptAsync(bridge.FindScript(record.about[0], record.about[1]), record.about[2],
                                       record.about[3] != 0);
        });
        try {
            GetAudioTaskQueue().RunSync(complete);
        } catch (const std::exception&) {
            // The audio thread hung: the script stays waiting, as every edit would.
        }
    } else if (record.kind == BEngineNotification::kParameterFollowUp)
        RunParameterFollowUp(record);
    else if (record.kind == BEngineNotification::kScriptAsyncCommands)
        GetScriptBridge().RunAsyncCommands();
    else if (BEngineNotification::IsCoalesced(record.kind))
        UsageTimeTracker::instance().countEngineNotification(record.kind);
    else if (BEngineNotification::IsSampleAnalysis(record.kind)) {
        if (record.GetPayload<BSampleAnalysisPayload>().asyncId == -1) {
            engine_requests::ExecuteSampleAnalysis(*this, record);
            return;
        }
        // A whole sample is read and analysed: not on the UI thread.
        if (analysisWorker_ == nullptr)
            analysisWorker_ = std::make_unique<BSampleAnalysisWorker>(
                [this](const BEngineNotification& queued) { engine_requests::ExecuteSampleAnalysis(*this, queued); });
        analysisWorker_->Post(record);
    }
}
