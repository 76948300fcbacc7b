#pragma once
// The product's name before a text: its version for the about box and the
// automation server, a keyword's base name for the automation keywords.

#include <string>

inline constexpr const char* kProductLabelName = "Tessaro";

// "Tessaro " and the text.
inline std::string ProductNameWithVersion(const std::string& text)
{
    return std::string(kProductLabelName) + " " + text;
}
