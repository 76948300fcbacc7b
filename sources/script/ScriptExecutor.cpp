// The statement executor: one flat loop over threaded statement lists, an
// explicit call stack for user functions, and suspension through wait records.
// Runs on the audio thread: fixed buffers only, nothing allocated or locked.
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"
#include "script/BScriptVariables.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"
#include "script/ScriptWaitRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

// Named, not anonymous: sources are compiled in batches, where helpers of
// different files must not meet.
namespace scriptexecutor {

using namespace ScriptKind;

// Decides which kinds Execute hands to ExecuteEventBuiltin. A new event built-in needs an entry
// here and a case there: listed here alone, it would fall into that switch's default and silently
// do nothing.
bool IsEventBuiltin(int32_t kind)
{
    switch (kind) {
    case kSetEventPar: case kGetEventPar: case kSetEventParArr: case kGetEventParArr:
    case kAllowGroup: case kDisallowGroup: case kIgnoreEvent: case kDontUseMachineMode:
    case kChangeTune: case kChangePan: case kChangeVol: case kChangeNote: case kChangeVelo:
    case kPlayNote: case kSetEventMark: case kGetEventMark: case kDeleteEventMark:
    case kSetKillPriority: case kFadeOut: case kFadeIn: case kNoteOff: case kGetEventIds:
    case kIgnoreController: case kSetController: case kSetRpn: case kSetNrpn:
    case kResetRlsTrigCounter: case kWillNeverTerminate: case kIgnoreMidi: case kSetMidi:
    case kRedirectMidi: case kRedirectOutput: case kCcDeliveryRequest:
        return true;
    default:
        return false;
    }
}

constexpr const char* kWaitPoolEmpty = "no free wait record: the callback ends at this wait";
constexpr const char* kAsyncPoolEmpty = "no free wait record: wait_async() has no effect";

// Integer steps wrap like the machine word instead of overflowing.
int32_t AddWrapped(int32_t value, int32_t delta)
{
    // Unsigned addition is defined to wrap, while signed overflow is undefined. INT32_MAX plus 1
    // becomes INT32_MIN, and a delta of -1 works as adding 0xFFFFFFFF.
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

// Stands in for the engine when a script runs without one: every answer harmless.
ScriptHost gNoHost;

// The callbacks by kind, as the author wrote them.
constexpr const char* kCallbackNames[BScriptParser::kCallbackTypeCount] = {
    "function",   "on note",   "on release", "on controller", "on poly_at",        "on init",
    "on ui_control", "on ui_update", "on pgs_changed", "on midi_in", "on rpn", "on nrpn",
    "on listener", "on async_complete", "on persistence_changed",
};

bool InRange(int32_t index, int32_t size)
{
    return index >= 0 && index < size;
}

} // namespace scriptexecutor

// Gives callers an object to call in every case, which is why the executor uses Host() without
// testing for null. The event built-ins read host_ directly and do test it.
ScriptHost& BScriptParser::Host() const
{
    using namespace scriptexecutor;
    return host_ != nullptr ? *host_ : gNoHost;
}

// Prepares the parser for one run of a callback, new or resumed. The flags are overwritten, not
// merged, so a started-note mark from the run before is gone. BeginWork comes last because it
// chooses the budget by runKind_.
void BScriptParser::SetRunState(int32_t kind, BEngineEvent* event, int32_t instanceId, int32_t callDepth,
                                uint8_t mayWait)
{
    runKind_ = kind;
    runEvent_ = event;
    instanceId_ = instanceId;
    callDepth_ = callDepth;
    mayWait_ = mayWait;
    runFlags_ = kRunFlagRunning;
    BeginWork();
}

// Outside the init callback the host's budget is used if there is one, and it is not restarted
// here, so work charged earlier still counts. The init callback, or a host without a budget, gets
// the parser's own, freshly started.
void BScriptParser::BeginWork()
{
    ScriptWorkBudget* shared = runKind_ != kInitCallback ? Host().GetScriptWorkBudget() : nullptr;
    if (shared != nullptr) {
        budget_ = shared;
        return;
    }
    ownBudget_.Start(runKind_ == kInitCallback ? kInitWorkBudget : kWorkBudget);
    budget_ = &ownBudget_;
}

int64_t BScriptParser::MicrosecondsToStamp(int64_t microseconds) const
{
    // Single precision, as the engine's other time conversions.
    const float units = static_cast<float>(microseconds) * 0.001024f * Host().GetScriptSampleRate();
    // At a rate of 48000, 1000 microseconds give 1000 * 0.001024 * 48000 = 49152 units. Anything
    // below 1 is raised to 1, so a wait moves time forward. The negated comparison also catches a
    // NaN, which a plain less-than test would let through to the cast.
    if (!(units >= 1.0f))
        return 1;
    // Far beyond any wait a sub-block clock reaches, and safe to add to a stamp.
    constexpr float kLongest = 4.0e18f;
    if (units >= kLongest)
        return static_cast<int64_t>(kLongest);
    return static_cast<int64_t>(units);
}

// Takes this instance's newest frame off the stack. Suspended instances leave their frames on the
// same stack, so the top one may belong to another: with owners A, B, A, B and A running, the
// third goes and the last B moves down. True with a null continuation means the call was its
// list's last statement; false means no frame was left, and the depth is reset to 0.
bool BScriptParser::PopCall(MPrsStatement*& continuation)
{
    continuation = nullptr;
    for (int32_t i = callStackTop_ - 1; i >= 0; --i) {
        if (callStack_[static_cast<size_t>(i)].instanceId != instanceId_)
            continue;
        continuation = callStack_[static_cast<size_t>(i)].continuation;
        std::copy(callStack_.begin() + i + 1, callStack_.begin() + callStackTop_, callStack_.begin() + i);
        --callStackTop_;
        callStack_[static_cast<size_t>(callStackTop_)] = CallFrame{};
        if (callDepth_ > 0)
            --callDepth_;
        return true;
    }
    callDepth_ = 0;
    return false;
}

bool BScriptParser::Advance(MPrsStatement* p, MPrsStatement*& next, bool hasResult)
{
    // The continuation link wins over next; it can lead out of a finished block, where next alone
    // would end the run.
    next = p->continuation != nullptr ? p->continuation : p->next;
    return Unwind(next, hasResult);
}

// Leaves functions whose end has been reached. It loops because a call may itself be the last
// statement of another function: the inner frame then holds null and the next turn pops the outer
// one. An exit coming up inside a function counts as its end too. With hasResult a null next pops
// nothing, since a built-in run for an expression must not return from the function around it.
bool BScriptParser::Unwind(MPrsStatement*& next, bool hasResult)
{
    using namespace scriptexecutor;
    while (callDepth_ > 0 && ((next == nullptr && !hasResult) || (next != nullptr && next->kind == kExit))) {
        if (!PopCall(next))
            return false;
    }
    return true;
}

// Finds where to resume after a wait, popping the frames of functions that the wait ends. A wait
// at the end of a function thus resumes in the caller. The pops are not undone, so callers must go
// on from the returned statement, not from p; null means nothing is left to run.
MPrsStatement* BScriptParser::FindWaitContinuation(MPrsStatement* p)
{
    MPrsStatement* next = p->continuation != nullptr ? p->continuation : p->next;
    while (next == nullptr && callDepth_ > 0) {
        if (!PopCall(next))
            break;
    }
    return next;
}

bool BScriptParser::ChargeWork(const MPrsStatement& statement)
{
    using namespace scriptexecutor;
    // A statement whose work is 0 or less still costs 1, so a loop made of such statements uses up
    // the budget as well.
    if (budget_->Charge(std::max(statement.work, 1)))
        return true;
    // The budget decides whether this stop is to be reported; otherwise the callback ends without
    // text.
    if (!budget_->TakeStopReport())
        return false;
    const bool known = runKind_ >= 0 && runKind_ < kCallbackTypeCount;
    char text[96];
    *fmt::format_to_n(text, sizeof text - 1, "{} stopped (too much work in one audio buffer, no wait statement)",
                      known ? kCallbackNames[runKind_] : "callback")
         .out = 0;
    ShowRuntimeWarning(text);
    return false;
}

// Must run when an instance ends early and will not be resumed. Frames left behind would keep
// taking room on the shared stack, whose size limits every later call. Those of other instances
// stay.
void BScriptParser::DropCallFrames()
{
    MPrsStatement* dropped = nullptr;
    while (PopCall(dropped)) {
    }
}

// Stores all that is needed to take up the callback later. The call frames are not copied: they
// stay on the stack and are found again by instanceId and callDepth. On false nothing has been
// changed, so the caller decides how to go on. The event's holdCount is raised once per wait
// record.
bool BScriptParser::Suspend(MPrsStatement* continuation, int64_t stamp, double beats, int32_t asyncId)
{
    ScriptWaitRecord* wait = Host().AllocateWaitRecord();
    if (wait == nullptr)
        return false;
    wait->timeStamp = stamp;
    wait->event = runEvent_;
    wait->continuation = continuation;
    wait->callbackKind = runKind_;
    wait->instrumentSlot = ownerSlot_;
    wait->scriptSlot = ownerScriptSlot_;
    wait->instanceId = instanceId_;
    wait->callDepth = callDepth_;
    wait->remainingBeats = beats;
    wait->mayWait = 1;
    wait->asyncId = asyncId;
    if (runEvent_ != nullptr)
        ++runEvent_->holdCount;
    runFlags_ &= ~kRunFlagRunning;
    return true;
}

void BScriptParser::AssignInt(const MPrsStatement* p, int32_t delta)
{
    using namespace scriptexecutor;
    // Arguments first, checks after.
    const int32_t first = EvalInt(p->e[0]);
    // Delta 0 means assignment, otherwise it is the step. The first expression is then the value
    // for a plain variable but the index for an array: x := 7 gives first 7, while a[3] := 7 gives
    // first 3 and second 7. A step has no value, so its first expression can be the index alone.
    const int32_t second = delta == 0 ? EvalInt(p->e[1]) : 0;
    lastAssignedElement_ = (delta == 0 ? p->e[1] : p->e[0]) != nullptr ? first : -1;
    VariableBase* target = GetUserVariable(p->var);
    if (target == nullptr)
        return;
    switch (target->kind) {
    case kKindInteger: {
        auto& variable = static_cast<Variable&>(*target);
        variable.value = delta == 0 ? first : AddWrapped(variable.value, delta);
        break;
    }
    case kKindPolyphonic: {
        // A polyphonic variable has one cell per event slot, so without a note or release event
        // there is no cell to choose and the assignment is dropped without a warning.
        if ((runKind_ != kNoteCallback && runKind_ != kReleaseCallback) || runEvent_ == nullptr ||
            !InRange(runEvent_->polySlot, VariablePoly::kEventSlots))
            break;
        int32_t& cell = static_cast<VariablePoly&>(*target).values[static_cast<size_t>(runEvent_->polySlot)];
        cell = delta == 0 ? first : AddWrapped(cell, delta);
        break;
    }
    case kKindIntArray: {
        auto& array = static_cast<VariableArray&>(*target);
        if (!InRange(first, array.elements.Size())) {
            ArrayIndexWarning(array.name.c_str(), array.elements.Size(), first, false);
            break;
        }
        int32_t& element = array.elements[first];
        element = delta == 0 ? second : AddWrapped(element, delta);
        break;
    }
    case kKindString:
    case kKindStringArray:
        if (delta == 0) {
            // An integer assigned to a text variable stores its decimal form.
            char text[16];
            // The longest value, -2147483648, takes 11 characters and the terminator, which fits
            // in 16. A plain text variable ignores the index passed on below.
            const int32_t value = target->kind == kKindString ? first : second;
            *fmt::format_to(text, "{}", value) = 0;
            AssignString(target, first, text);
        }
        break;
    default:
        // Constants never get here.
        if (IsControlVariableKind(target->kind))
            AssignControl(target->kind, static_cast<Variable&>(*target).value, first, second, delta);
        break;
    }
}

void BScriptParser::AssignReal(const MPrsStatement* p)
{
    using namespace scriptexecutor;
    const int32_t index = p->e[0] != nullptr ? EvalInt(p->e[0]) : 0;
    const double value = EvalReal(p->r1);
    lastAssignedElement_ = p->e[0] != nullptr ? index : -1;
    VariableBase* target = GetUserVariable(p->var);
    if (target == nullptr)
        return;
    if (target->kind == kKindReal) {
        static_cast<VariableReal&>(*target).value = value;
    } else if (target->kind == kKindRealArray) {
        auto& array = static_cast<VariableRealArray&>(*target);
        if (!InRange(index, array.elements.Size()))
            ArrayIndexWarning(array.name.c_str(), array.elements.Size(), index, false);
        else
            array.elements[index] = value;
    } else if (target->kind == kXYTypeCode) {
        // A coordinate of the pad: clamped to 0..1; an index outside is ignored.
        SetXYValueFromUI(static_cast<Variable&>(*target).value, index, value);
    }
}

void BScriptParser::AssignString(VariableBase* target, int32_t index, const char* text)
{
    using namespace scriptexecutor;
    if (target == nullptr)
        return;
    const auto length = static_cast<int32_t>(std::strlen(text));
    if (target->kind == kKindString) {
        auto& variable = static_cast<VariableString&>(*target);
        StoreScriptText(variable.text, text, static_cast<size_t>(length));
        // Read back from the stored text, not taken from the input, so the length agrees with what
        // the variable really holds.
        variable.length = static_cast<int32_t>(variable.text.GetLength());
    } else if (target->kind == kKindStringArray) {
        auto& array = static_cast<VariableStringArray&>(*target);
        if (!InRange(index, array.elements.Size()))
            ArrayIndexWarning(array.name.c_str(), array.elements.Size(), index, false);
        else
            StoreScriptText(array.elements[index], text, static_cast<size_t>(length));
    } else if (target->kind == kTextEditTypeCode) {
        if (UIControl* edit = GetControl(kTextEditKind, static_cast<Variable&>(*target).value)) {
            SetControlTextByStatement(*edit, kTextEditKind, text, false);
            MarkValuesChanged();
        }
    }
}

// The text buffers live in these frames, not in Execute's: a built-in whose
// value an expression takes runs Execute once more for every level of nesting.
void BScriptParser::ExecuteStringAssign(const MPrsStatement* p)
{
    const int32_t index = p->e[0] != nullptr ? EvalInt(p->e[0]) : 0;
    char text[MPrsStringExpr::kMaxText + 1];
    // The whole text is built in the local buffer before the target is touched, so a variable may
    // appear in the expression that is assigned to it.
    EvalString(p->s1, text);
    lastAssignedElement_ = p->e[0] != nullptr ? index : -1;
    AssignString(GetUserVariable(p->var), index, text);
}

void BScriptParser::ExecuteMessage(const MPrsStatement* p)
{
    char text[MPrsStringExpr::kMaxText + 1];
    EvalString(p->s1, text);
    // Cuts the message to kWarningLength characters. This needs kWarningLength to be no larger
    // than kMaxText, the buffer's last index.
    text[kWarningLength] = 0;
    PrintMessage(text);
}

// Must be kept in step with the switch in Execute, which uses it to tell handled kinds from
// unknown ones. A kind listed here without a case there would be skipped with no warning.
bool BScriptParser::IsExecutedStatement(int32_t kind) const
{
    using namespace scriptexecutor;
    // The kinds with a case of their own in Execute.
    switch (kind) {
    case kIntAssign: case kInc: case kDec: case kRealAssign: case kStringAssign: case kIf: case kWhile:
    case kSelect: case kCase: case kMessage: case kExit: case kCall: case kWait: case kWaitTicks:
    case kWaitAsync: case kStopWait: case kDetectPitch: case kDetectRms: case kDetectPeak:
    case kDetectLoudness: case kDetectInstrumentType: case kDetectDrumType: case kDetectSampleType:
    case kSort: case kResetVztTimer: case kReadPersistentVar: case kWatchArrayIdx: case kWatchNotification:
        return true;
    default:
        return IsControlBuiltin(kind) || IsEngineBuiltin(kind) || IsEventBuiltin(kind);
    }
}

// With a null result, runs the list from first until it ends, suspends or is stopped. With a
// result, runs exactly one statement for an expression and hands back its value. Returns 0 when
// the callback must not go on, which includes a wait, and 1 when the list simply ran out.
uint8_t BScriptParser::Execute(MPrsStatement* first, int32_t* result)
{
    using namespace scriptexecutor;
    const bool hasResult = result != nullptr;
    MPrsStatement* p = first;
    uint8_t proceed = 1;
    // Counts the passes of all while loops in this call together. A callback resumed through a new
    // call starts again from 0.
    int32_t loops = 0;
    while (p != nullptr) {
        currentLine_ = p->line;
        // A built-in that gives an expression its value was counted with the
        // statement that holds the expression.
        if (!hasResult && workCounted_ && !ChargeWork(*p)) {
            DropCallFrames();
            proceed = 0;
            break;
        }
        // Starts from the caller's number, so a statement that produces no value leaves it as it
        // was.
        int32_t value = hasResult ? *result : 0;
        MPrsStatement* next = nullptr;
        // Control flow that picks its next statement clears this; everything
        // else, and a construct that is left, goes on after the statement.
        bool sequence = true;

        switch (p->kind) {
        case kIntAssign:
            AssignInt(p, 0);
            break;
        case kInc:
            AssignInt(p, 1);
            break;
        case kDec:
            AssignInt(p, -1);
            break;
        case kRealAssign:
            AssignReal(p);
            break;
        case kStringAssign:
            ExecuteStringAssign(p);
            break;
        case kIf: {
            MPrsStatement* block = EvalCondition(p->e[0]) ? p->child : p->elseList;
            if (block != nullptr) {
                next = block;
                sequence = false;
            }
            break;
        }
        case kWhile: {
            // An empty body is skipped without evaluating the condition. Otherwise the loop has no
            // code of its own for repeating: the links at the body's end lead back to this
            // statement, which tests again.
            if (p->child == nullptr)
                break;
            const bool holds = EvalCondition(p->e[0]);
            if (loops >= kWhileLimit) {
                ReportRuntimeWarning("while loop terminated (too much iterations, no wait statement)");
            } else if (holds) {
                ++loops;
                next = p->child;
                sequence = false;
            }
            break;
        }
        case kSelect: {
            const int32_t selected = EvalInt(p->e[0]);
            for (MPrsStatement* branch = p->child; branch != nullptr; branch = branch->next) {
                if (branch->kind != kCase)
                    continue;
                // The bounds may be written in either order, so 10 to 5 matches like 5 to 10. The
                // first matching case wins, even with an empty body; later ones are then not
                // tried.
                const int32_t low = std::min(branch->flag, branch->caseHigh);
                const int32_t high = std::max(branch->flag, branch->caseHigh);
                if (selected < low || selected > high)
                    continue;
                if (branch->child != nullptr) {
                    next = branch->child;
                    sequence = false;
                }
                break;
            }
            break;
        }
        case kCase:
            break;
        case kMessage:
            ExecuteMessage(p);
            break;
        case kExit:
            sequence = false;
            // At depth 0 exit ends the callback; inside a function it returns to the caller.
            // Unwind follows because the caller may have nothing left to run either.
            if (callDepth_ == 0 || !PopCall(next) || !Unwind(next, hasResult))
                proceed = 0;
            break;
        case kCall: {
            // The stack also holds frames of suspended instances, so the limit can be met at a
            // small depth. The call is then skipped and the script goes on after it.
            if (callStackTop_ >= kCallStackSize) {
                ReportRuntimeWarning("function call tree too deep!");
                break;
            }
            MPrsStatement* after = p->continuation != nullptr ? p->continuation : p->next;
            callStack_[static_cast<size_t>(callStackTop_++)] = CallFrame{after, instanceId_};
            ++callDepth_;
            sequence = false;
            // A function without a body returns at once: the frame just pushed is popped again,
            // and Unwind handles a call that was the last statement.
            MPrsStatement* body = p->function != nullptr ? p->function->body : nullptr;
            if (body != nullptr)
                next = body;
            else if (!PopCall(next) || !Unwind(next, hasResult))
                proceed = 0;
            break;
        }
        case kWait:
        case kWaitTicks: {
            int32_t amount = EvalInt(p->e[0]);
            // The argument has been evaluated by now, so its side effects happen even when waiting
            // is not permitted and the statement is skipped.
            if (mayWait_ == 0)
                break;
            if (amount < 1) {
                ReportRuntimeWarning("wrong time parameter in wait statement!");
                amount = 1;
            }
            sequence = false;
            MPrsStatement* continuation = FindWaitContinuation(p);
            if (continuation == nullptr)
                break; // nothing left to wait for: the callback ends here
            // The wait counts from the event's time. For ticks the stamp stays there and the
            // length goes into beats, 960 ticks to one, so 480 gives 0.5; -1.0 marks a wait
            // without beats.
            const int64_t eventTime = runEvent_ != nullptr ? runEvent_->time : 0;
            int64_t stamp = eventTime;
            double beats = -1.0;
            if (p->kind == kWait)
                stamp += MicrosecondsToStamp(amount);
            else
                beats = amount / 960.0;
            if (stamp < 0) {
                ReportRuntimeWarning("faulty duration passed to wait()");
                stamp = 0;
            }
            proceed = 0;
            if (!Suspend(continuation, stamp, beats, -1)) {
                ReportRuntimeWarning(kWaitPoolEmpty);
                // Nothing will resume this instance: its frames must not stay behind.
                DropCallFrames();
            }
            break;
        }
        case kWaitAsync: {
            const int32_t asyncId = EvalInt(p->e[0]);
            // An id that is no longer pending needs no wait, and the script goes straight on.
            if (!Host().IsAsyncIdPending(asyncId))
                break;
            sequence = false;
            MPrsStatement* continuation = FindWaitContinuation(p);
            if (continuation == nullptr)
                break;
            if (Suspend(continuation, ScriptWaitRecord::kAsyncStamp, -1.0, asyncId)) {
                proceed = 0;
                break;
            }
            ReportRuntimeWarning(kAsyncPoolEmpty);
            // The frames were already popped while looking for the continuation, so the script
            // goes on from there. Advance would start from p's own links and lose its place in the
            // caller.
            next = continuation;
            if (!Unwind(next, hasResult))
                proceed = 0;
            break;
        }
        case kStopWait: {
            const int32_t instance = EvalInt(p->e[0]);
            const int32_t flag = EvalInt(p->e[1]);
            if (instance < 0)
                break;
            Host().StopWaits(instance, flag);
            // A callback that stops its own waits for good skips its later waits too.
            if (instance == instanceId_ && flag == 1)
                mayWait_ = 0;
            break;
        }
        case kDetectPitch:
        case kDetectRms:
        case kDetectPeak:
        case kDetectLoudness:
        case kDetectInstrumentType:
        case kDetectDrumType:
        case kDetectSampleType:
            value = RequestSampleAnalysis(*p);
            break;
        case kSort:
            SortArray(p->var, EvalInt(p->e[0]));
            break;
        case kResetVztTimer:
            ResetVztTimer();
            break;
        case kReadPersistentVar:
            // The target's name is passed on, not its value; an unresolved variable is skipped.
            if (const VariableBase* variable = GetUserVariable(p->var))
                ReadPersistentVar(variable->name.c_str());
            break;
        case kWatchArrayIdx:
            RunWatchArrayIndex(*p);
            break;
        case kWatchNotification:
            RunWatchNotification(*p);
            break;
        default:
            // The groups are tried in turn. An event built-in that succeeds falls through to the
            // last test, where IsExecutedStatement knows its kind and no warning is given.
            if (IsControlBuiltin(p->kind))
                ExecuteControlBuiltin(p, value);
            else if (IsEngineBuiltin(p->kind))
                ExecuteEngineBuiltin(p, value);
            else if (IsEventBuiltin(p->kind) && !ExecuteEventBuiltin(p, value)) {
                sequence = false;
                proceed = 0;
            } else if (!IsExecutedStatement(p->kind)) {
                char text[64];
                *fmt::format_to_n(text, sizeof text - 1, "statement kind {} is not run", p->kind).out = 0;
                ReportRuntimeWarning(text);
            }
            break;
        }

        // Leaves before any advancing: the statement's links belong to the list around the
        // expression, and the outer Execute follows them.
        if (hasResult) {
            *result = value;
            return proceed;
        }
        if (proceed == 0)
            break;
        // False means the depth counted a call for which the stack held no frame, so there is no
        // place to return to and the callback ends.
        if (sequence && !Advance(p, next, false)) {
            proceed = 0;
            break;
        }
        p = next;
    }
    return proceed;
}
