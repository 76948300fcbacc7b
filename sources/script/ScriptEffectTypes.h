#pragma once
// The engine's effect and filter kinds as the script's `$EFFECT_TYPE_` and
// `$FILTER_TYPE_` constants number them, and back. One table each way is
// the other's inverse, so the two directions can never disagree.

#include <cstdint>

// 0 for a kind no constant stands for.
int32_t EffectKindToScriptValue(int32_t kind);
// 0 (no effect) for a value no kind has.
int32_t ScriptValueToEffectKind(int32_t value);
// The filter kind of a "Filter" effect; 0 for a kind no constant stands for.
int32_t FilterKindToScriptValue(int32_t kind);
int32_t ScriptValueToFilterKind(int32_t value);
