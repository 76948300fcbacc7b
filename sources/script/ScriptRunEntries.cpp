/*
 * Runs a script's callbacks for events and picks waiting ones up again. RunCallback finds the
 * callback, sets the run state (kind, event, instance, flags) and executes the body;
 * ResumeCallback takes that state from a wait record and executes the continuation instead. Both
 * first fill the affected-groups list when a note or release callback reads it, and both return
 * runFlags_. An init run ends by applying the stored values, other runs and resumptions by posting
 * the tasks they deferred.
 */
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"
#include "script/ScriptHost.h"
#include "script/ScriptInstanceCounter.h"
#include "script/ScriptTree.h"
#include "script/ScriptWaitRecord.h"

#include <algorithm>
#include <limits>

namespace run_entries {


// The registry's records may or may not carry a body and a control yet; a
// record without them runs nothing and names no control.
template <typename Record>
MPrsStatement* RunEntryBodyOf(const Record& record)
{
    if constexpr (requires { record.body; })
        return record.body;
    else
        return nullptr;
}

template <typename Record>
bool RunEntryNamesControl(const Record& record, int32_t controlId)
{
    if constexpr (requires { record.controlId; })
        return record.controlId == controlId;
    else
        return false;
}

} // namespace run_entries

ScriptInstanceCounter& ScriptInstanceCounter::Shared()
{
    static ScriptInstanceCounter counter;
    return counter;
}

// The first matching record wins. `found` and the body are separate answers: a callback without a
// body still counts as found, so RunCallback sets up the run and, for init, does the closing work.
BScriptParser::RunTarget BScriptParser::FindCallbackToRun(int32_t kind, const BEngineEvent& event) const
{
    const size_t count = GetCallbackCount(kind);
    for (size_t index = 0; index < count; ++index) {
        const auto& record = GetCallback(kind, index);
        // A UI event names its control by the control variable's id.
        if (kind != kUIControlCallback || run_entries::RunEntryNamesControl(record, event.data1))
            return {true, run_entries::RunEntryBodyOf(record)};
    }
    return {};
}

// Hands the old buffer back to the caller. The count goes to 0 because it described the old
// buffer; a null buffer or a negative capacity gives capacity 0, which makes ComputeGroupsAffected
// return early.
int32_t* BScriptParser::ReplaceGroupsAffectedBuffer(int32_t* buffer, int32_t capacity)
{
    int32_t* previous = groupsAffected_;
    groupsAffected_ = buffer;
    groupsAffectedCapacity_ = buffer != nullptr ? std::max(capacity, 0) : 0;
    groupsAffectedCount_ = 0;
    return previous;
}

// One exchange reads and clears the mark, so a change marked by another thread in between can't be
// lost.
bool BScriptParser::TakeValuesChanged()
{
    return valuesChanged_.exchange(0, std::memory_order_acq_rel) != 0;
}

bool BScriptParser::TakeInitRan()
{
    const bool ran = initRan_ != 0;
    initRan_ = 0;
    return ran;
}

// Needs runEvent_, so both callers store the event first. The count is zeroed before the early
// return: without a host or a buffer the list is empty, not left over from the last note.
void BScriptParser::ComputeGroupsAffected()
{
    groupsAffectedCount_ = 0;
    if (host_ == nullptr || groupsAffected_ == nullptr || groupsAffectedCapacity_ == 0)
        return;
    const int32_t count =
        host_->ComputeGroupsAffected(ownerSlot_, runEvent_->channel, runEvent_->data1, runEvent_->data2,
                                     runEvent_->source, groupsAffected_, groupsAffectedCapacity_);
    // With room for 64 groups, an answer of 70 becomes 64 and -1 becomes 0.
    groupsAffectedCount_ = std::clamp(count, 0, groupsAffectedCapacity_);
}

void BScriptParser::PostDeferredTask()
{
    if (deferredTask_ == 0)
        return;
    // The flags tell about this run only: a later run must not post again.
    const uint8_t tasks = deferredTask_;
    deferredTask_ = 0;
    if (host_ == nullptr)
        return;
    if ((tasks & kZonesChangedFlag) != 0) {
        ScriptHost::AsyncCommand command;
        command.code = ScriptHost::kZonesChangedTask;
        PostAsyncCommand(command);
    }
    if ((tasks & kGroupsPurgedFlag) != 0) {
        ScriptHost::AsyncCommand command;
        command.code = ScriptHost::kGroupsPurgedTask;
        command.asyncId = purgeAsyncId_;
        PostAsyncCommand(command, false);
    }
}

int32_t BScriptParser::RunCallback(int32_t kind, BEngineEvent* event)
{
    // User functions are entered by call only; every run needs its event record.
    if (kind <= 0 || kind >= kCallbackTypeCount || event == nullptr)
        return 0;
    deferredTask_ = 0;

    const bool init = kind == kInitCallback;
    const bool instrumentScript = !IsMultiScript();
    // Without an init callback this run returns at the search below and never gets to the closing
    // init block, so the zone count is set to 0 here.
    if (init && instrumentScript) {
        userZoneIds_.clear();
        if (!HasInitCallback() && host_ != nullptr)
            host_->SetScriptUserZoneCount(ownerSlot_, ownerScriptSlot_, 0);
    }

    const RunTarget target = FindCallbackToRun(kind, *event);
    if (!target.found)
        return 0;

    runKind_ = kind;
    runEvent_ = event;
    // Each new run takes its own id; ResumeCallback puts the saved one back.
    instanceId_ = ScriptInstanceCounter::Shared().Take();
    mayWait_ = 1;

    if (init) {
        MarkLayoutChanged();
        initRan_ = 1;
        callStackTop_ = 0;
        callDepth_ = 0;
    }
    const bool noteKind = kind == kNoteCallback || kind == kReleaseCallback;
    if (noteKind && readsGroupsAffected_)
        ComputeGroupsAffected();
    if (kind == kMidiInCallback) {
        slotsAffectedCount_ = 0;
        if (host_ != nullptr) {
            const int32_t count = host_->ComputeSlotsAffected(event->channel, slotsAffected_.data(), kMaxSlotsAffected);
            slotsAffectedCount_ = std::clamp(count, 0, kMaxSlotsAffected);
        }
    }

    runFlags_ = kRunFlagRunning;
    callDepth_ = 0;
    BeginWork();
    if (target.body != nullptr)
        Execute(target.body, nullptr);

    if (init) {
        // Comes after the body, so stored values win over what init assigned. Lines that
        // read_persistent_var() restored during the body have left storedValues_ and aren't
        // applied a second time.
        ApplyStoredValues();
        ReportWatchedVariables();
        if (host_ != nullptr) {
            host_->RememberScriptTransportState();
            if (userZoneIds_.empty() && instrumentScript)
                host_->SetScriptUserZoneCount(ownerSlot_, ownerScriptSlot_, 0);
            host_->RefreshScriptSlot(ownerSlot_, ownerScriptSlot_);
        }
    } else {
        PostDeferredTask();
    }
    return runFlags_;
}

int32_t BScriptParser::ResumeCallback(ScriptWaitRecord* wait)
{
    if (wait == nullptr || wait->event == nullptr || wait->callbackKind <= 0 ||
        wait->callbackKind >= kCallbackTypeCount)
        return 0;
    // A resumption starts clean, whatever an earlier run left behind.
    deferredTask_ = 0;

    BEngineEvent* event = wait->event;
    runEvent_ = event;
    if (wait->timeStamp < 0) {
        event->time = 0;
        ReportRuntimeWarning("faulty time stamp after resuming from wait()");
    } else {
        // The 64-bit stamp is capped, not cut: 3,000,000,000 becomes 2,147,483,647 rather than a
        // negative time.
        event->time = static_cast<int32_t>(std::min<int64_t>(wait->timeStamp, std::numeric_limits<int32_t>::max()));
    }

    runKind_ = wait->callbackKind;
    instanceId_ = wait->instanceId;
    callDepth_ = wait->callDepth;
    mayWait_ = wait->mayWait;
    if (event->holdCount > 0)
        --event->holdCount;

    // The list is worked out again because other note runs may have refilled the shared buffer
    // during the wait.
    const bool noteKind = runKind_ == kNoteCallback || runKind_ == kReleaseCallback;
    if (noteKind && readsGroupsAffected_)
        ComputeGroupsAffected();

    runFlags_ = kRunFlagRunning;
    // A wait that ends inside a buffer draws on that buffer's budget.
    BeginWork();
    if (wait->continuation != nullptr)
        Execute(wait->continuation, nullptr);

    PostDeferredTask();
    return runFlags_;
}
