#pragma once
// Translations of the texts that GUI resources carry, from the "resources"
// catalogue of the user-interface language; a text the catalogue lacks is its
// own translation.

#include "gp/Translator.h"

#include <string>

namespace OV::GP {

inline const std::string& ResourceTextCatalogue(const std::string& source)
{
    return getResourcesCatalogue().translateText(source);
}

} // namespace OV::GP
