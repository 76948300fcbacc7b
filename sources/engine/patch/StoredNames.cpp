/*
 * Translates between stored names and engine ids, and carries names that have no id through a load
 * and a later save. Reading looks the text up and lets KeepUnknownName decide whether to keep it;
 * writing looks the id up and lets StoredText fall back on the kept text. Parameters and targets
 * differ only in the registry they ask.
 */
#include "engine/patch/StoredNames.h"

#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "formats/serialization/PatchStreamContext.h"

#include <string>

namespace {

int32_t KeepUnknownName(int32_t id, std::string_view text, KeptName& kept, PatchStreamContext* context,
                        const char* what)
{
    // Clearing matters when a record is read again: an earlier unknown name would otherwise be
    // written out for id 0.
    if (id != 0 || text.empty()) {
        kept.Clear();
        return id;
    }
    kept.Keep(text);
    PatchStreamContext::ReportUnresolvedName(context, what, text);
    return 0;
}

// The result may point into kept, so it is valid only until that text is changed or destroyed.
const char* StoredText(int32_t id, const char* name, const KeptName& kept, PatchStreamContext* context,
                       const char* what)
{
    if (name != nullptr)
        return name;
    if (id == 0)
        return kept.Get() != nullptr ? kept.Get() : "";
    PatchStreamContext::ReportUnresolvedName(context, what, std::to_string(id));
    return "";
}

} // namespace

int32_t ReadParameterName(std::string_view text, KeptName& kept, PatchStreamContext* context)
{
    return KeepUnknownName(LookupParameterId(text), text, kept, context, "parameter name");
}

const char* ParameterNameToWrite(int32_t id, const KeptName& kept, PatchStreamContext* context)
{
    return StoredText(id, LookupParameterName(id), kept, context, "parameter id");
}

int32_t ReadTargetName(std::string_view text, KeptName& kept, PatchStreamContext* context)
{
    int32_t kind = 0;
    bool additive = true;
    LookupModTargetId(text, kind, additive);
    return KeepUnknownName(kind, text, kept, context, "target name");
}

const char* TargetNameToWrite(int32_t kind, const KeptName& kept, PatchStreamContext* context)
{
    return StoredText(kind, LookupModTargetName(kind), kept, context, "target kind");
}
