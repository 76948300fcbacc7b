#include "scrivo-common/ipc/DiscoveryFactory.h"

#include "scrivo-common/ipc/MulticastAnnouncer.h"
#include "scrivo-common/ipc/MulticastDiscoverer.h"
#include "scrivo-common/ipc/ShmemAnnouncer.h"
#include "scrivo-common/ipc/ShmemDiscoverer.h"

namespace ov::scrivo::ipc {

std::unique_ptr<AnnouncerBase> makeAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings)
{
    if (!settings.endpoint.computerId.isSet())
        settings.endpoint.computerId = ComputerId::localComputerId();
    // Any other strategy is a multicast one; an unknown value throws there.
    if (settings.strategy != ServiceDiscoveryStrategy::localSharedMemory)
        return std::make_unique<MulticastAnnouncer>(context, std::move(settings));
    return std::make_unique<ShmemAnnouncer>(context, std::move(settings));
}

std::unique_ptr<DiscovererBase> makeDiscoverer(boost::asio::io_context& context, ServiceDiscoverySettings settings)
{
    if (settings.strategy != ServiceDiscoveryStrategy::localSharedMemory)
        return std::make_unique<MulticastDiscoverer>(context, settings);
    return std::make_unique<ShmemDiscoverer>(context, std::move(settings));
}

} // namespace ov::scrivo::ipc
