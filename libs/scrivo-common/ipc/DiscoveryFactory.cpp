#include "scrivo-common/ipc/DiscoveryFactory.h"

#include "scrivo-common/ipc/ServiceDiscoveryStrategy.h"
#include "scrivo-common/ipc/ShmemAnnouncer.h"
#include "scrivo-common/ipc/ShmemDiscoverer.h"

#include <stdexcept>

namespace ov::scrivo::ipc {

namespace {

void requireSharedMemory(ServiceDiscoveryStrategy strategy)
{
    if (strategy != ServiceDiscoveryStrategy::localSharedMemory)
        throw std::runtime_error("Discovery through \"" + toString(strategy) + "\" is not available");
}

} // namespace

std::unique_ptr<AnnouncerBase> makeAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings)
{
    if (!settings.endpoint.computerId.isSet())
        settings.endpoint.computerId = ComputerId::localComputerId();
    requireSharedMemory(settings.strategy);
    return std::make_unique<ShmemAnnouncer>(context, std::move(settings));
}

std::unique_ptr<DiscovererBase> makeDiscoverer(boost::asio::io_context& context, ServiceDiscoverySettings settings)
{
    requireSharedMemory(settings.strategy);
    return std::make_unique<ShmemDiscoverer>(context, std::move(settings));
}

} // namespace ov::scrivo::ipc
