// The group, zone and slice reads of instrument scripts: find_group,
// find_mod, find_target, find_zone, group_name, get_sample_length and the
// slice built-ins, and output_channel_name. What they read belongs to the
// instrument or the rack: through the host.
#include "script/BScriptParser.h"

#include "script/ScriptHost.h"
#include "script/ScriptTree.h"

#include <cstdio>

namespace script_zone_queries {

using namespace ScriptKind;
using SliceQuery = ScriptHost::SliceQuery;

// A table row that ties an expression kind to the question put to the host. ofGroup says whether
// the first operand counts groups or zones: kSliceStart and kZoneSliceStart both ask for kStart
// and differ in this flag alone.
struct SliceForm {
    int32_t kind;
    SliceQuery query;
    bool ofGroup;
};

constexpr SliceForm kSliceForms[] = {
    {kNumSlices, SliceQuery::kCount, true},
    {kSliceStart, SliceQuery::kStart, true},
    {kSliceLength, SliceQuery::kLength, true},
    {kSliceIdxLoopStart, SliceQuery::kLoopStart, true},
    {kSliceIdxLoopEnd, SliceQuery::kLoopEnd, true},
    {kSliceLoopCount, SliceQuery::kLoopCount, true},
    {kNumSlicesZone, SliceQuery::kCount, false},
    {kZoneSliceStart, SliceQuery::kStart, false},
    {kZoneSliceLength, SliceQuery::kLength, false},
    {kZoneSliceIdxLoopStart, SliceQuery::kLoopStart, false},
    {kZoneSliceIdxLoopEnd, SliceQuery::kLoopEnd, false},
    {kZoneSliceLoopCount, SliceQuery::kLoopCount, false},
    {kGetSampleLength, SliceQuery::kSampleLength, false},
};

// Null means the kind is no slice read, which IsZoneQuery uses as its membership test. A kind
// added to kSliceForms is therefore recognized and answered without further code here.
const SliceForm* FindSliceForm(int32_t kind)
{
    for (const SliceForm& form : kSliceForms)
        if (form.kind == kind)
            return &form;
    return nullptr;
}

// "<what> "<name>" not found - index will be invalid!"
struct NotFound {
    NotFound(const char* what, const char* name)
    {
        std::snprintf(text, sizeof text, "%s \"%s\" not found - index will be invalid!", what, name);
    }
    // The fixed words with "object", the longest subject used here, take 45 characters including
    // the closing zero, so a name of kMaxText characters still fits. snprintf cuts a longer one.
    char text[MPrsStringExpr::kMaxText + 64];
};

} // namespace script_zone_queries

bool BScriptParser::IsZoneQuery(int32_t kind)
{
    using namespace script_zone_queries;
    return kind == kFindGroup || kind == kFindModOrTarget || FindSliceForm(kind) != nullptr;
}

int32_t BScriptParser::EvalZoneQuery(const MPrsExpression& x)
{
    using namespace script_zone_queries;
    // Operands are evaluated before the host check, so their side effects happen in a multi script
    // too. The line is set after them and replaces whatever line they left behind.
    const int32_t owner = x.e1 != nullptr ? EvalInt(x.e1) : 0;
    const int32_t index = x.e2 != nullptr ? EvalInt(x.e2) : -1;
    char name[MPrsStringExpr::kMaxText + 1] = {};
    if (x.s1 != nullptr)
        EvalString(x.s1, name, sizeof name);
    currentLine_ = x.line;
    // A multi script has no groups or zones of its own.
    if (host_ == nullptr || IsMultiScript())
        return 0;
    if (x.kind == kFindGroup || x.kind == kFindModOrTarget) {
        const int32_t found = x.kind == kFindGroup ? host_->FindScriptGroup(ownerSlot_, name)
                                                   : host_->FindScriptModulation(ownerSlot_, owner, index, name);
        if (found >= 0)
            return found;
        // The temporary lives until the call returns, so its text can be passed as a pointer.
        ReportRuntimeWarning(NotFound(x.kind == kFindGroup ? "group" : "object", name).text);
        return 0;
    }
    const SliceForm* form = FindSliceForm(x.kind);
    return form != nullptr ? host_->GetScriptSliceValue(ownerSlot_, owner, form->ofGroup, form->query, index) : 0;
}

// Without a host, or in a multi script, the zone counts as not found: a warning and -1, where
// EvalZoneQuery returns 0 silently.
int32_t BScriptParser::FindZoneQuery(const char* name)
{
    const int32_t found = host_ != nullptr && !IsMultiScript() ? host_->FindScriptZoneBySampleName(ownerSlot_, name) : -1;
    if (found < 0)
        ReportRuntimeWarning(script_zone_queries::NotFound("zone", name).text);
    return found;
}

void BScriptParser::GroupNameQuery(const MPrsStringExpr& x, char* out, size_t size)
{
    // Emptied first, so the caller has a valid empty string when the host is not asked. A size of
    // 0 has no room even for the closing zero.
    if (size > 0)
        out[0] = 0;
    const int32_t group = x.e[0] != nullptr ? EvalInt(x.e[0]) : -1;
    if (host_ != nullptr && !IsMultiScript())
        host_->GetScriptGroupName(ownerSlot_, group, out, size);
}

void BScriptParser::OutputChannelNameQuery(const MPrsStringExpr& x, char* out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    const int32_t output = x.e[0] != nullptr ? EvalInt(x.e[0]) : -1;
    // Multi scripts are answered too, and the call takes no owner slot.
    if (host_ != nullptr)
        host_->GetScriptOutputChannelName(output, out, size);
}
