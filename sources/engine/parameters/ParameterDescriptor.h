#pragma once

#include <cstddef>
#include <cstdint>

// The four conversions a parameter descriptor names. All are plain free
// functions without state, so the descriptor table stays constant data.
//
// Stored value -> control position (0..1, or -1..1 when bipolar).
using ParameterToNormalizedFn = float (*)(float value);
// Control position -> stored value.
using ParameterFromNormalizedFn = float (*)(float normalized);
// Stored value -> display text (number only, the unit is shown separately).
// Always writes a zero-terminated text into the caller's buffer when size > 0.
using ParameterToTextFn = void (*)(float value, char* buffer, std::size_t size);
// Typed text -> stored value. Returns false, leaving value untouched, when the
// text cannot be read (no number, no known word) or reads as no finite value.
using ParameterFromTextFn = bool (*)(const char* text, float& value);

// Buffer size that holds every display text a descriptor produces.
inline constexpr std::size_t kParameterTextSize = 32;

struct BParameterDescriptor
{
    const char* label;                     // nullptr for an empty entry
    ParameterToNormalizedFn ToNormalized;  // all four conversions are set, or none
    ParameterFromNormalizedFn FromNormalized;
    ParameterToTextFn ToText;
    ParameterFromTextFn FromText;
    const char* unit;                      // never nullptr in a filled entry ("" for none)
    bool bipolar;
    int32_t modTargetKind;                 // 0: not a modulation target
    float defaultValue;                    // in stored-value units

    bool HasConversions() const { return ToNormalized != nullptr && FromNormalized != nullptr; }
};
