// The consumer of the scripts' asynchronous command queue. The records wait
// for the UI thread's notification drain: a script that posts one also
// leaves one wake-up record there, and the drain runs every record pending.

#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BEngineNotification.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "engine/core/BEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BPath.h"
#include "script/BScriptParser.h"

#include <exception>

namespace scriptbridgeasync {

constexpr int32_t kCodeVoiceLimit = 503;
constexpr int32_t kCodeLoadPatch = 504;
constexpr int32_t kCodeSynchronise = 505;
constexpr int32_t kCodeUnloadSlot = 506;
constexpr int32_t kLastSlot = 63;
// The sample pool update that follows the groups' purge marks.
constexpr int32_t kScriptPurgeUpdate = 3;
constexpr int32_t kAsyncCodeSaveArray = 509;
constexpr int32_t kAsyncCodeLoadArray = 510;
constexpr int32_t kCodeSetSample = 661;
constexpr int32_t kCodeSetZonePar = 662;
constexpr int32_t kCodeLoadImpulseResponse = 657;

} // namespace scriptbridgeasync

void BScriptBridge::WakeAsyncCommandConsumer()
{
    if (asyncWakePosted_.exchange(true, std::memory_order_acq_rel))
        return;
    BEngineNotificationQueue* queue = host_.GetNotificationQueue();
    BEngineNotification wake;
    wake.kind = BEngineNotification::kScriptAsyncCommands;
    // A full ring: the next post tries again.
    if (queue == nullptr || !queue->Push(wake))
        asyncWakePosted_.store(false, std::memory_order_release);
}

void BScriptBridge::RunAsyncCommands()
{
    // Cleared first: a record posted from here on wakes the drain again.
    asyncWakePosted_.store(false, std::memory_order_release);
    BAsyncCommand command;
    while (asyncCommands_.Take(command)) {
        bool success = false;
        {
            BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(command.program));
            try {
                success = RunAsyncCommand(command);
            } catch (const std::exception&) {
                success = false;
            }
        }
        if (command.asyncId < 0)
            continue;
        BAudioTaskQueue::Task complete([&] {
            CompleteScriptAsync(FindCallingScript(command), command.asyncId, success);
        });
        try {
            tasks_.RunSync(complete);
        } catch (const std::exception&) {
            // The audio thread hung: the script stays waiting, as every edit would.
        }
    }
}

bool BScriptBridge::SynchroniseWithProcessing(int32_t slot)
{
    using namespace scriptbridgeasync;
    // Once through the lock: every block that was running has ended.
    if (slot < 0) {
        locks_.LockProcessing(false);
        locks_.UnlockProcessing();
    } else if (slot <= kLastSlot) {
        locks_.LockProgram(slot);
        locks_.UnlockProgram(slot);
    }
    return true;
}

bool BScriptBridge::LoadScriptPatch(int32_t slot, const char* path, int32_t step)
{
    using namespace scriptbridgeasync;
    if (slot < 0 || slot > kLastSlot)
        return false;
    const int32_t programIndex = slot * BBank::kProgramsPerSlot;
    BPath file;
    if (step == 0) {
        // Only a whole path names a file: a relative one has nothing it is relative to.
        file.SetFromString(path);
        if (file.IsEmpty() || !file.IsAbsolute())
            return false;
    } else {
        const BPath current = host_.GetProgramFilePath(programIndex);
        file = current.IsEmpty() ? BPath() : host_.FindAdjacentFile(current, step > 0);
        if (file.IsEmpty())
            return false;
    }
    // Quietly: a script's load asks no questions; a file that cannot be read
    // leaves the slot as it was.
    return host_.LoadInstrument(programIndex, 0, file, 1) == 0;
}

BScriptParser* BScriptBridge::FindCallingScript(const BAsyncCommand& command) const
{
    BScriptParser* script = FindScript(command.program, command.callerToken);
    return script != nullptr && script->GetCompileSerial() == command.scriptSerial ? script : nullptr;
}

bool BScriptBridge::RunAsyncCommand(const BAsyncCommand& command)
{
    using namespace scriptbridgeasync;
    if (command.code == kCodeVoiceLimit)
        return SetScriptVoiceLimit(command.program, command.args[0], command.args[1]);
    // The marked groups' samples go or come back, as an update of the
    // instrument's samples does for the groups a script purged.
    if (command.code == ScriptHost::kGroupsPurgedTask) {
        BProgram* program = Program(command.program);
        if (program == nullptr)
            return false;
        program->GetServices()->GetEngine()->UpdateSamplePool(command.program, false, kScriptPurgeUpdate, 0, nullptr);
        return true;
    }
    if (command.code == kCodeLoadPatch)
        return LoadScriptPatch(command.args[0], command.texts[0], command.args[1]);
    if (command.code == kCodeSynchronise)
        return SynchroniseWithProcessing(command.args[0]);
    if (command.code == kCodeUnloadSlot) {
        const int32_t slot = command.args[0];
        if (slot == -1)
            host_.EraseMulti();
        else if (slot >= 0 && slot <= kLastSlot && rack_ != nullptr && rack_->GetProgram(slot * 128) != nullptr)
            host_.ClearSlot(slot);
        return true;
    }
    if (command.code == kAsyncCodeSaveArray || command.code == kAsyncCodeLoadArray)
        return RunArrayFileCommand(command);
    if (command.code == kCodeSetSample)
        return ReplaceScriptZoneSample(command.program, command.args[0], command.texts[0]);
    if (command.code == kCodeSetZonePar)
        return SetScriptZoneParameter(command.program, command.args[0], command.args[1], command.args[2]);
    // The instrument's derived tables (zone order, key lookup, keyboard
    // colours) follow its zones; its scripts recompile only when their
    // generated part changed.
    if (command.code == ScriptHost::kZonesChangedTask) {
        BProgram* program = Program(command.program);
        if (program == nullptr)
            return false;
        program->GetServices()->GetEngine()->UpdateScripts(command.program);
        return true;
    }
    if (command.code == kCodeLoadImpulseResponse)
        return LoadScriptImpulseResponse(command.program, command.texts[0], command.args[0], command.args[1]);
    // set_engine_par's queued changes carry their parameter id as the code.
    if (ClassifyParameterId(command.code) != BParameterFamily::kNone)
        return RunEngineParameterCommand(command);
    return RunMidiFileCommand(command);
}
