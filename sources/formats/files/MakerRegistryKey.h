#pragma once
// Opening a key below the maker's key "Software\\Orvelle\\".

#include <cstdint>
#include <string>

namespace OV::GP {
class Registry;
}

// Opens "Software\\Orvelle\\" + subKey with the given open flags; false when the
// key could not be opened.
bool OpenMakerRegistryKey(OV::GP::Registry& registry, const std::string& subKey, uint32_t mode);
