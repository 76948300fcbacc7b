/*
 * Thin layer over the modulation-target registry, turning kinds into stored names and back.
 */
#include "engine/parblocks/ModTargetStoredNames.h"

#include "engine/parameters/ModTargetNameRegistry.h"

const char* GetEngineParameterName(int32_t kind)
{
    return LookupModTargetName(kind);
}

int32_t GetEngineParameterIdByName(std::string_view name, bool* upperFlag)
{
    int32_t kind = 0;
    bool additive = true;
    LookupModTargetId(name, kind, additive);
    // The flag is optional for callers.
    if (upperFlag != nullptr)
        *upperFlag = additive;
    return kind;
}
