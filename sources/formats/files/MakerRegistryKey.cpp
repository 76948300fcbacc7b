#include "formats/files/MakerRegistryKey.h"

#include "gp/Registry.h"

bool OpenMakerRegistryKey(OV::GP::Registry& registry, const std::string& subKey, uint32_t mode)
{
    return registry.open("Software\\Orvelle\\" + subKey, mode);
}
