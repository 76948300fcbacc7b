#include "scrivo-common/ipc/ServiceEndpoint.h"

#include "scrivo-common/ipc/ComputerIdParts.h"
#include "scrivo-common/ipc/LinkLog.h"

#include "platform/CpuIdentification.h"
#include "platform/NetworkAdapters.h"

namespace ov::scrivo::ipc {

uint64_t adapterPartOf(const std::vector<uint8_t>& hardwareAddress)
{
    // The first byte is the most significant; 6-byte addresses end in two zero bytes.
    uint64_t part = 0;
    for (size_t i = 0; i < 8; ++i)
        part = (part << 8) | (i < hardwareAddress.size() ? hardwareAddress[i] : 0u);
    return part;
}

uint64_t processorPartOf(uint32_t signature)
{
    const uint64_t model = (signature >> 4) & 0xF;
    const uint64_t stepping = signature & 0xF;
    return (model << 32) | stepping;
}

namespace {

uint64_t localAdapterPart()
{
    const platform::NetworkAdapterList list = platform::listNetworkAdapters();
    if (!list.error.empty()) {
        SCRIVO_LINK_LOG(spdlog::level::warn, "Cannot get network adapter list");
        return 0;
    }
    for (const platform::NetworkAdapter& adapter : list.adapters) {
        if (adapter.ethernet && !adapter.hardwareAddress.empty())
            return adapterPartOf(adapter.hardwareAddress);
    }
    SCRIVO_LINK_LOG(spdlog::level::warn, "No Ethernet adapter found");
    return 0;
}

} // namespace

ComputerId ComputerId::localComputerId()
{
    // Cached also when both parts are 0: a machine without Ethernet would
    // otherwise scan and log at every sighting.
    static const ComputerId local{localAdapterPart(), processorPartOf(platform::readCpuIdLeaf(1, 0).eax)};
    return local;
}

ServiceDiscoverySettings developerServiceSettings(std::string name, Version version)
{
    ServiceDiscoverySettings settings;
    settings.endpoint.name = std::move(name);
    settings.endpoint.version = version;
    return settings;
}

} // namespace ov::scrivo::ipc
