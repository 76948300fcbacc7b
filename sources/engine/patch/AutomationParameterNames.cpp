/*
 * Forwards the lookup in both directions to the engine parameter name registry, unchanged.
 */
#include "engine/patch/AutomationParameterNames.h"

#include "engine/parameters/ParameterNameRegistry.h"

const char* GetAutomationParameterName(int32_t id)
{
    return LookupParameterName(id);
}

int32_t GetAutomationParameterIdByName(std::string_view name)
{
    return LookupParameterId(name);
}
