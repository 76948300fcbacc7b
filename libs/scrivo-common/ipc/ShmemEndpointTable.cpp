#include "scrivo-common/ipc/ShmemAccess.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>

namespace ov::scrivo::ipc {

std::string shmemNameStem(const ServiceDiscoverySettings& settings)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](std::string_view text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
    };
    add(settings.endpoint.name);
    // Test programs run side by side give their services tables of their
    // own, so that no program finds another test's peer.
    if (const char* table = std::getenv("TESSARO_LINK_TABLE"); table != nullptr && *table != '\0') {
        add("/");
        add(table);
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
