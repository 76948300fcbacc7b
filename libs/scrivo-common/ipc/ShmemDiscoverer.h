#pragma once
// Reads a service's shared-memory table every period and reports each fresh
// element. It never writes the table nor takes its lock over. On its owner's
// polling thread only.

#include "scrivo-common/ipc/DiscoveryRoles.h"
#include "scrivo-common/ipc/LinkClock.h"
#include "scrivo-common/ipc/LinkTimer.h"
#include "scrivo-common/ipc/ShmemAccess.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

namespace ov::scrivo::ipc {

class ShmemDiscoverer final : public DiscovererBase {
public:
    // Reads once at once (no handler can be set yet) and then every period.
    // Throws interprocess_exception when the table cannot be opened.
    ShmemDiscoverer(boost::asio::io_context& context, ServiceDiscoverySettings settings,
                    const LinkClock& clock = systemLinkClock());

    // One read: the records are copied out under the lock and reported after it.
    void readServiceEndpoints();

private:
    bool copyFresh(const ShmemEndpointTable& table, std::vector<DiscoveredServiceEndpoint>& fresh);

    std::unique_ptr<ShmemTableAccess> access_;
    uint64_t maxAge_;
    const LinkClock& clock_;
    bool reportedMalformed_ = false;
    LinkTimer timer_;
};

} // namespace ov::scrivo::ipc
