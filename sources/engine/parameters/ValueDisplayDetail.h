#pragma once

// Small pieces shared by the display-text families. Not part of the
// interface: only the value-display sources include it.

#include "engine/parameters/ValueDisplay.h"
#include "engine/parameters/ValueScaling.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ValueDisplay::detail
{
using ValueScaling::Clamp;
using ValueScaling::Clamp01;

// Texts are the same under every C locale: a decimal comma the locale put
// between two digits becomes a point again.
inline void UsePointDecimals(char* buffer)
{
    const char* point = std::localeconv()->decimal_point;
    if (buffer == nullptr || point == nullptr || point[0] == '\0' || point[1] != '\0' || point[0] == '.')
        return;
    for (char* c = buffer; *c != '\0'; ++c)
        if (*c == point[0] && c != buffer && c[-1] >= '0' && c[-1] <= '9' && c[1] >= '0' && c[1] <= '9')
            *c = '.';
}

template <typename... Args>
inline void Print(char* buffer, std::size_t size, const char* format, Args... args)
{
    if (buffer == nullptr || size == 0)
        return;
    std::snprintf(buffer, size, format, args...);
    UsePointDecimals(buffer);
}

inline void PrintWord(char* buffer, std::size_t size, const char* word)
{
    Print(buffer, size, "%s", word);
}

inline bool Equals(const char* text, const char* word)
{
    return text != nullptr && std::strcmp(text, word) == 0;
}

// Integer part of a display number; out-of-range values saturate instead of
// overflowing the conversion.
inline int TruncToInt(double x)
{
    if (!(x > -2.0e9))
        return x != x ? 0 : -2000000000;
    if (x > 2.0e9)
        return 2000000000;
    return static_cast<int>(x);
}

// Reads a number and applies a float scale, the way most parsers do.
inline bool ReadFloatText(const char* text, float& number)
{
    double d = 0.0;
    if (!ReadNumberText(text, d))
        return false;
    number = static_cast<float>(d);
    return true;
}

inline bool ReadKiloFloatText(const char* text, float& number)
{
    double d = 0.0;
    if (!ReadKiloNumberText(text, d))
        return false;
    number = static_cast<float>(d);
    return true;
}

// Stores a parsed value unless the conversion produced NaN.
inline bool Store(float result, float& value)
{
    if (std::isnan(result))
        return false;
    value = result;
    return true;
}

inline void FormatKiloChoice(float value, float magnitude, char* buffer, std::size_t size)
{
    if (magnitude >= 1000.0f)
        Print(buffer, size, "%5.1fk", static_cast<double>(value * 0.001f));
    else if (magnitude >= 1.0f)
        Print(buffer, size, "%5.1f", static_cast<double>(value));
    else
        Print(buffer, size, "%5.2f", static_cast<double>(value));
}

inline void FormatOneDecimal(float shown, char* buffer, std::size_t size)
{
    Print(buffer, size, "%3.1f", static_cast<double>(shown));
}
} // namespace ValueDisplay::detail
