// The detect built-ins: a sample-analysis request for one zone of the
// script's instrument, and the results the engine's handler stores back.

#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"

#include <cstdio>

namespace {

// The request codes follow the built-ins' order.
constexpr int32_t kFirstAnalysisCode = 513;

bool ElementInRange(int32_t index, int32_t size)
{
    return index >= 0 && index < size;
}

} // namespace

// Operand e[0] is the zone id; x, when present, is the index of the array element that gets the
// result. The -1 used without x makes AcceptsResult expect a plain variable. Returns what the
// host's queue gives, or -1 when the zone is missing or init has already run the analysis.
int32_t BScriptParser::RequestSampleAnalysis(const MPrsStatement& call)
{
    const int32_t zoneId = EvalInt(call.e[0]);
    const int32_t arrayIndex = call.x != nullptr ? EvalInt(call.x) : -1;
    currentLine_ = call.line;
    ScriptHost& host = Host();
    const int32_t zone = host.FindScriptZoneIndex(ownerSlot_, zoneId);
    if (zone < 0) {
        // The audio thread runs this: the text is made without the heap.
        char text[48];
        // The longest id, -2147483648, gives 39 characters and the zero, which fits the 48 bytes.
        std::snprintf(text, sizeof text, "Zone with Id %d doesn't exist.", zoneId);
        ReportRuntimeWarning(text);
        return -1;
    }
    // Relies on the detect kinds staying consecutive in ScriptKind: kDetectPitch (166) gives 513,
    // kDetectRms (167) gives 514, kDetectSampleType (172) gives 519.
    const ScriptHost::SampleAnalysisCall request{kFirstAnalysisCode + (call.kind - ScriptKind::kDetectPitch),
                                                 ownerSlot_,
                                                 ownerScriptSlot_,
                                                 call.line,
                                                 zone,
                                                 call.var,
                                                 arrayIndex,
                                                 compileSerial_};
    // Init may take its time: the answer is there when the call returns.
    if (runKind_ == kInitCallback) {
        host.RunSampleAnalysisNow(request);
        return -1;
    }
    return host.QueueSampleAnalysis(request);
}

// Guards the casts in both store methods: the variable must exist and have exactly the kind that
// fits the result. Index -1 asks for a plain variable, any other for an element, so with 4
// elements 0 to 3 pass and 4 or -2 is refused.
bool BScriptParser::AcceptsResult(int32_t variable, int32_t arrayIndex, bool real) const
{
    const VariableBase* target = GetUserVariable(variable);
    if (target == nullptr)
        return false;
    if (arrayIndex == -1)
        return target->kind == (real ? kKindReal : kKindInteger);
    if (real)
        return target->kind == kKindRealArray &&
               ElementInRange(arrayIndex, static_cast<const VariableRealArray&>(*target).elements.Size());
    return target->kind == kKindIntArray &&
           ElementInRange(arrayIndex, static_cast<const VariableArray&>(*target).elements.Size());
}

// A result that doesn't fit its target is dropped without a warning, and the variable keeps its
// value.
void BScriptParser::StoreRealResult(int32_t variable, float value, int32_t /*line*/, int32_t arrayIndex)
{
    if (!AcceptsResult(variable, arrayIndex, true))
        return;
    VariableBase* target = GetUserVariable(variable);
    if (arrayIndex == -1)
        static_cast<VariableReal&>(*target).value = value;
    else
        static_cast<VariableRealArray&>(*target).elements[arrayIndex] = value;
}

// No conversion takes place: an integer result for a real variable is dropped.
void BScriptParser::StoreIntegerResult(int32_t variable, int32_t value, int32_t /*line*/, int32_t arrayIndex)
{
    if (!AcceptsResult(variable, arrayIndex, false))
        return;
    VariableBase* target = GetUserVariable(variable);
    if (arrayIndex == -1)
        static_cast<Variable&>(*target).value = value;
    else
        static_cast<VariableArray&>(*target).elements[arrayIndex] = value;
}
