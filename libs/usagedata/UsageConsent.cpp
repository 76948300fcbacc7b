#include "usagedata/UsageConsent.h"

#include "gp/RegistryBackEnd.h"

#include <cstdint>

namespace {

constexpr const char* kConsentName = "zelk-allow-transfer";

} // namespace

bool IsUsageDataEnabled()
{
    uint32_t allowed = 0;
    OV::GP::readRegistryUInt(kConsentName, 0, allowed, 0);
    return allowed != 0;
}

void SetUsageDataEnabled(bool enabled)
{
    OV::GP::writeRegistryUInt(kConsentName, enabled ? 1 : 0, 0);
    OV::GP::flushRegistry();
}
