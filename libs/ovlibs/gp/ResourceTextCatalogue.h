#pragma once
// Translations of the texts that GUI resources carry, for the user-interface
// language. No catalogue is installed yet, so every text is its own translation.

#include <string>

namespace OV::GP {

inline const std::string& ResourceTextCatalogue(const std::string& source)
{
    return source;
}

} // namespace OV::GP
