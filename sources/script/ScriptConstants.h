#pragma once
// The script language's named constants: the integer values of the `$` names,
// the real values of the `~` names, and the translation of engine-parameter
// constants into the engine's own parameter ids. The symbol-id scanner turns a
// name into an index into these tables; scripts never see the names' order.
// All of it is built at compile time and never changes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Symbol ids below this are integer constants; the built-in variables follow.
inline constexpr int32_t kScriptIntegerConstantCount = 956;
inline constexpr int32_t kScriptRealConstantCount = 4;
inline constexpr int32_t kEngineParIdTableSize = 620;

extern const std::array<int32_t, kScriptIntegerConstantCount> ScriptIntegerConstants;
extern const std::array<double, kScriptRealConstantCount> ScriptRealConstants;
// Indexed by the value of an `$ENGINE_PAR_` constant: the engine parameter id, or -1.
extern const std::array<int32_t, kEngineParIdTableSize> EngineParIdTable;

struct ScriptConstantName {
    std::string_view name;
    int32_t index;
};

// Every `$` name with its index into ScriptIntegerConstants, and every `~`
// name with its index into ScriptRealConstants.
std::span<const ScriptConstantName> ScriptIntegerConstantNames();
std::span<const ScriptConstantName> ScriptRealConstantNames();

// The engine parameter a script value means; none for values outside the
// table or without a parameter (only computed values can be such).
std::optional<int32_t> LookupEngineParId(int32_t constantValue);

// Parameters whose getter gives 0 or 1.
bool IsOnOffEngineParameter(int32_t engineParameterId);
// Parameters the engine-parameter built-ins do not serve.
bool IsUnsupportedEngineParameter(int32_t engineParameterId);
