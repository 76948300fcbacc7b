#pragma once
// Tells whether a name is one of the script language's built-in variables or
// constants, and which: a symbol id. The main lexer hands these names over
// as plain variable names; the builders and the variable lookup ask here.
//
// Ids: 0..955 a `$` constant (index into ScriptIntegerConstants) or a `~`
// constant (0..3, index into ScriptRealConstants; the type character tells
// which table), 956.. a built-in variable (id - 956 is its number, which the
// runtime relies on), -1 anything else. Lookups are exact and case-sensitive.

#include <cstdint>
#include <string_view>

class ScriptSymbolIDScanner {
public:
    static constexpr int32_t kNotBuiltIn = -1;
    static constexpr int32_t kFirstVariableId = 956;
    static constexpr int32_t kVariableCount = 60;

    // The first scanner builds the shared name index.
    ScriptSymbolIDScanner();
    ScriptSymbolIDScanner(const ScriptSymbolIDScanner&) = delete;
    ScriptSymbolIDScanner& operator=(const ScriptSymbolIDScanner&) = delete;

    // The id of the whole name, type character included; a name that only
    // begins or extends a built-in name is not built in. Allocates nothing.
    int32_t GetSymbolId(std::string_view name) const;
};
