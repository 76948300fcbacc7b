#pragma once
// The names under which automation assignments store their target parameter:
// files carry the name, so that parameter ids may be renumbered. The names
// are those of the engine parameter name registry.

#include <cstdint>
#include <string_view>

// Null for an id without a name.
const char* GetAutomationParameterName(int32_t id);
// 0 for a name nobody knows; an older alternative name gives its id.
int32_t GetAutomationParameterIdByName(std::string_view name);
