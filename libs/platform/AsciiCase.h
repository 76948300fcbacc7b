#pragma once
// Letter case folded for look-ups by name: A-Z to a-z, every other byte kept,
// never by the locale (whose Turkish I has no ASCII lower case).

#include <string>
#include <string_view>

namespace platform {

inline std::string toLowerASCII(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace platform
