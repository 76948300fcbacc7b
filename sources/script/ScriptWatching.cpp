// Watched variables: the registry that watch_var and watch_array_idx fill,
// the statements that report an assignment, and the reports themselves. The
// reports of a running callback are made on the audio thread: fixed
// buffers, look-ups only.
#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptLogRecord.h"
#include "script/ScriptUIControls.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

// Named, not anonymous: sources are compiled in batches.
namespace scriptwatching {

// The control type codes whose value reads as one integer.
bool IsIntegerControl(int32_t kind)
{
    switch (kind) {
    case 10: case 11: case 13: case 14: case 15: case 17: case 18:
        return true;
    default:
        return false;
    }
}

constexpr int32_t kTableTypeCode = 16;

template <typename... Args>
void FormatInto(char* out, size_t size, fmt::format_string<Args...> format, Args&&... args)
{
    // end.size is the length of the whole text, even when it was cut, so it must be limited before
    // it serves as an index. With size 8 and a text of 12 characters, 7 are written and the zero
    // goes to out[7]. size must be at least 1.
    const auto end = fmt::format_to_n(out, size - 1, format, std::forward<Args>(args)...);
    out[std::min(end.size, size - 1)] = 0;
}

} // namespace scriptwatching

// Returns the id of a user variable, or -1 once an error has been reported. Ids below
// kFirstUserVariableId are built-ins and get a message of their own.
int32_t BScriptParser::CheckWatchTarget(const char* builtin, const char* name)
{
    const int32_t id = FindVariable(name != nullptr ? name : "");
    const VariableBase* variable = GetUserVariable(id);
    // A constant is no variable to the variable look-up.
    if (id < 0 || (id >= kFirstUserVariableId &&
                   (variable == nullptr || variable->kind == kKindConstInteger || variable->kind == kKindConstReal))) {
        ReportCompileError(fmt::format("{}(): The watched variable is unknown!", builtin).c_str());
        return -1;
    }
    if (id < kFirstUserVariableId) {
        ReportCompileError(
            fmt::format("{}(): \"{}\" is a built-in variable and cannot be watched!", builtin, name).c_str());
        return -1;
    }
    return id;
}

void BScriptParser::WatchVariable(int token, const char* name)
{
    if (checkOnly_ || !CheckCallContext(token))
        return;
    const int32_t id = CheckWatchTarget("watch_var", name);
    if (id >= 0)
        watchList_.WatchVariable(id);
}

// The index is known only when the statement runs, so the whole variable is listed now:
// AddWatchStatement adds no report to assignments of an unlisted variable. RunWatchArrayIndex adds
// the index later.
int32_t BScriptParser::CheckWatchedArray(const char* name)
{
    const int32_t id = CheckWatchTarget("watch_array_idx", name);
    if (id < 0)
        return -1;
    if (WatchedElementCount(id) <= 0) {
        ReportCompileError("watch_array_idx(): The watched variable is not an array!");
        return -1;
    }
    watchList_.WatchVariable(id);
    return id;
}

// A table or XY variable stores only its control's index, so the count comes from the control. An
// unknown id or a missing control gives 0, which callers take as "not an array".
int32_t BScriptParser::WatchedElementCount(int32_t id)
{
    const VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return 0;
    if (variable->kind == scriptwatching::kTableTypeCode || variable->kind == kXYTypeCode) {
        const int32_t kind = script_controls::DeclareTypeToUIControlKind(variable->kind);
        const UIControl* control = GetControl(kind, static_cast<const Variable&>(*variable).value);
        if (control == nullptr)
            return 0;
        return kind == kXYKind ? static_cast<const UIXYControl&>(*control).valueCount
                               : static_cast<const UITableControl&>(*control).size;
    }
    return NumElements(id);
}

// The list is consulted while the tree is built, so an assignment built before its variable is
// listed gets no report. The assignment must not be chained yet, because its next pointer is
// overwritten.
MPrsStatement* BScriptParser::AddWatchStatement(int32_t id, MPrsStatement* assignment, bool hasElement)
{
    if (assignment == nullptr || !watchList_.IsListed(id))
        return assignment;
    auto* watch = NewNode<MPrsStatement>();
    watch->kind = ScriptKind::kWatchNotification;
    watch->line = assignment->line;
    watch->var = id;
    watch->flag = hasElement ? 1 : 0;
    assignment->next = watch;
    return assignment;
}

// The report goes in front of the body, so it shows the control's value before the callback's own
// statements can change it.
MPrsStatement* BScriptParser::PrependControlWatch(const MPrsCallback& callback, MPrsStatement* body)
{
    if (callback.kind != kUIControlCallback || !watchList_.IsVariableWatched(callback.controlId))
        return body;
    auto* watch = NewNode<MPrsStatement>();
    watch->kind = ScriptKind::kWatchNotification;
    watch->line = callback.line;
    watch->var = callback.controlId;
    return AppendStatement(watch, body);
}

// lastAssignedElement_ still belongs to the right assignment because AddWatchStatement puts this
// statement directly after it. An element of -1 stands for the variable as a whole.
void BScriptParser::RunWatchNotification(const MPrsStatement& statement)
{
    SendWatchReport(statement.var, statement.flag != 0 ? lastAssignedElement_ : -1, statement.line);
}

void BScriptParser::RunWatchArrayIndex(const MPrsStatement& statement)
{
    const int32_t index = EvalInt(statement.x);
    const int32_t count = WatchedElementCount(statement.var);
    if (count <= 0) {
        ReportRuntimeWarning("The watched variable is not an array!");
        return;
    }
    // With 8 elements, indices 0 to 7 are accepted. A bad index only warns, and the list stays as
    // it was.
    if (index < 0 || index >= count) {
        ReportRuntimeWarning("watch_array_idx(): the watched index is out of range!");
        return;
    }
    watchList_.WatchArrayIndex(statement.var, index);
}

void BScriptParser::ReportWatchedVariables()
{
    if (!IsWatchReported())
        return;
    watchList_.ForEach([this](int32_t id, int32_t element) { SendWatchReport(id, element, 0); });
}

void BScriptParser::ReportWatchedVariable(int32_t id)
{
    if (!IsWatchReported())
        return;
    const std::set<int32_t>* elements = FindWatchedIndexSet(watchList_, id);
    // No set means the variable is not watched. An empty set means it is watched as a whole and
    // gets one report with element -1; otherwise each listed element gets its own, in ascending
    // order.
    if (elements == nullptr)
        return;
    if (elements->empty())
        SendWatchReport(id, -1, 0);
    for (const int32_t element : *elements)
        SendWatchReport(id, element, 0);
}

bool BScriptParser::IsWatchReported() const
{
    return IsLogging(kLogWatching) && !watchList_.IsEmpty() && Host().IsScriptDebuggerAttached();
}

void BScriptParser::SendWatchReport(int32_t id, int32_t element, int32_t line)
{
    // Checked before any formatting, so an assignment nobody watches costs little. The text is
    // then built in a stack buffer, and an empty one is not sent.
    if (!IsWatchReported() || !watchList_.IsWatched(id, element))
        return;
    char text[ScriptLogRecord::kMaxText + 1];
    FormatWatchText(id, element, text, sizeof text);
    if (text[0] != 0)
        SendLogRecord(ScriptLogRecord::kWatch, text, false, line, id, element);
}

void BScriptParser::FormatWatchText(int32_t id, int32_t element, char* out, size_t size)
{
    using namespace scriptwatching;
    // Starting with an empty text makes every path that writes nothing, such as an unknown
    // variable, end without a report.
    out[0] = 0;
    const VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return;
    const char* name = variable->name.c_str();
    // An element of -1 is never inside, so an array reported as a whole reads "name changed",
    // while element 3 holding 7 reads "name[3]: 7".
    const bool inside = element >= 0 && element < WatchedElementCount(id);
    const auto changed = [&] { FormatInto(out, size, "{} changed", name); };
    switch (variable->kind) {
    case kKindInteger:
        FormatInto(out, size, "{}: {}", name, static_cast<const Variable&>(*variable).value);
        return;
    case kKindReal:
        FormatInto(out, size, "{}: {:f}", name, static_cast<const VariableReal&>(*variable).value);
        return;
    case kKindString:
        FormatInto(out, size, "{}: {}", name, static_cast<const VariableString&>(*variable).text.c_str());
        return;
    case kKindIntArray:
        if (!inside)
            return changed();
        FormatInto(out, size, "{}[{}]: {}", name, element, static_cast<const VariableArray&>(*variable).elements[element]);
        return;
    case kKindRealArray:
        if (!inside)
            return changed();
        FormatInto(out, size, "{}[{}]: {:f}", name, element,
                   static_cast<const VariableRealArray&>(*variable).elements[element]);
        return;
    case kKindStringArray:
        if (!inside)
            return changed();
        FormatInto(out, size, "{}[{}]: {}", name, element,
                   static_cast<const VariableStringArray&>(*variable).elements[element].c_str());
        return;
    case kKindPolyphonic:
        // Its per-event values have no element a report could name.
        return changed();
    default:
        break;
    }
    // For control variables this is the index of the record, not the value to show; the branches
    // below fetch that from the control. A menu thus reports its selected item's value.
    const int32_t index = static_cast<const Variable&>(*variable).value;
    if (IsIntegerControl(variable->kind)) {
        FormatInto(out, size, "{}: {}", name, ReadControlValue(variable->kind, index, 0));
    } else if (variable->kind == kTableTypeCode) {
        if (!inside)
            return changed();
        FormatInto(out, size, "{}[{}]: {}", name, element, ReadControlValue(variable->kind, index, element));
    } else if (variable->kind == kXYTypeCode) {
        // The pad's real values are read straight from its entries, since ReadControlValue returns
        // integers only.
        const UIControl* pad = GetControl(kXYKind, index);
        if (!inside || pad == nullptr)
            return changed();
        FormatInto(out, size, "{}[{}]: {:f}", name, element,
                   static_cast<const UIXYControl&>(*pad).entries[static_cast<size_t>(element)].value);
    } else if (variable->kind == kTextEditTypeCode) {
        if (const UIControl* edit = GetControl(kTextEditKind, index))
            FormatInto(out, size, "{}: {}", name, static_cast<const UITextEditControl&>(*edit).text.c_str());
    }
}
