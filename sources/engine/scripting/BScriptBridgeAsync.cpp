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

#include "engine/core/BEngineDialogs.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <atomic>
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
constexpr int32_t kCodeSetLoopPar = 663;
constexpr int32_t kCodeLoadImpulseResponse = 657;
constexpr const char* kPatchNotLoadable = "patch file not found or not loadable";

// One update with a progress window at a time, process-wide; a request
// meanwhile does nothing.
std::atomic<bool> purgeUpdateFree{true};

// Bytes of sample data an update of the instrument (negative: every slot) touches.
double PurgeUpdateSize(const BEngine& engine, int32_t programIndex)
{
    double bytes = 0.0;
    const auto add = [&bytes](const BProgram& program) {
        for (int32_t z = 0; z < program.GetZoneCount(); ++z)
            if (const BZone* zone = program.GetZone(z); zone != nullptr && zone->GetSample() != nullptr)
                bytes += double(std::max<int64_t>(zone->GetSample()->info.dataLength, 0));
    };
    if (programIndex >= 0) {
        if (const BProgram* program = engine.GetProgram(programIndex))
            add(*program);
        return bytes;
    }
    for (int32_t index = 0; index < BBank::kProgramIndexCount; ++index)
        if (const BProgram* program = engine.GetProgram(index))
            add(*program);
    return bytes;
}

// Above this many bytes the update shows its progress.
constexpr double kPurgeProgressBytes = 104857.6;

} // namespace scriptbridgeasync

bool UpdatePurgedGroupSamples(BEngine& engine, int32_t programIndex)
{
    using namespace scriptbridgeasync;
    double bytes = 0.0;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
        if (programIndex >= 0 && engine.GetProgram(programIndex) == nullptr)
            return false;
        bytes = PurgeUpdateSize(engine, programIndex);
    }
    bool expected = true;
    if (!purgeUpdateFree.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        return true;
    BEngineDialogs* dialogs = engine.GetEngineDialogs();
    try {
        if (dialogs != nullptr && bytes > kPurgeProgressBytes) {
            dialogs->RunWithProgress(
                [&engine, programIndex, bytes](VUXProgressDialogFrontend* progress) {
                    engine.UpdateSamplePool(programIndex, false, kScriptPurgeUpdate, int32_t(std::min(bytes, 2e9)),
                                            progress);
                },
                "Progress");
        } else {
            engine.UpdateSamplePool(programIndex, false, kScriptPurgeUpdate, 0, nullptr);
        }
    } catch (...) {
        purgeUpdateFree.store(true, std::memory_order_release);
        throw;
    }
    purgeUpdateFree.store(true, std::memory_order_release);
    return true;
}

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
        if (command.code == ScriptHost::kGroupsPurgedTask) {
            // Outside the slot's guard: the update may run on the progress
            // worker, which takes the guard itself.
            BEngine* engine = nullptr;
            {
                BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(command.program));
                if (BProgram* program = Program(command.program))
                    engine = program->GetServices()->GetEngine();
            }
            try {
                success = engine != nullptr && UpdatePurgedGroupSamples(*engine, command.program);
            } catch (const std::exception&) {
                success = false;
            }
        } else {
            BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(command.program));
            // The calling instrument was removed since: nothing of its runs,
            // and whoever waits for it learns that it failed.
            const bool callerGone = command.program >= 0 && Program(command.program) == nullptr;
            try {
                success = !callerGone && RunAsyncCommand(command);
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
            file = BPath();
    } else {
        const BPath current = host_.GetProgramFilePath(programIndex);
        file = current.IsEmpty() ? BPath() : host_.FindAdjacentFile(current, step > 0);
    }
    // Quietly: a script's load asks no questions; a file that cannot be read
    // leaves the slot as it was, and the status line says so.
    if (!file.IsEmpty() && host_.LoadInstrument(programIndex, 0, file, 1) == 0)
        return true;
    SetScriptStatusText(kPatchNotLoadable);
    return false;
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
    if (command.code == kCodeSetLoopPar)
        return SetScriptZoneLoopParameter(command.program, command.args[0], command.args[1], command.args[2],
                                          command.numbers[0]);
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
    // A multi script's response is for a rack output, whose owner the command carries.
    if (command.code == kCodeLoadImpulseResponse)
        return LoadScriptImpulseResponse(command.program < 0 ? command.args[2] : command.program, command.texts[0],
                                         command.args[0], command.args[1]);
    // set_engine_par's queued changes carry their parameter id as the code.
    if (ClassifyParameterId(command.code) != BParameterFamily::kNone)
        return RunEngineParameterCommand(command);
    return RunMidiFileCommand(command);
}
