#include "scrivo-common/ipc/ShmemAccess.h"

#include <fmt/format.h>

namespace ov::scrivo::ipc {

std::string shmemNameStem(const ServiceDiscoverySettings& settings)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : settings.endpoint.name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return fmt::format("{}{}-{}", hash, settings.protocolVersion.major, settings.protocolVersion.minor);
}

std::unique_ptr<ShmemTableAccess> makeShmemAccess(const ServiceDiscoverySettings& settings)
{
    const std::string stem = shmemNameStem(settings);
    auto access = std::make_unique<ShmemTableAccess>(stem, 1048576, 1000000000, false);
    access->findOrConstruct(stem + "_obj", ShmemAllocator<ShmemEndpoint>(access->segmentManager()));
    return access;
}

} // namespace ov::scrivo::ipc
