#pragma once
// Turns the stream of sightings of one service into a list of its live
// endpoints and the events of their coming, changing and going. On the
// service client's polling thread only.

#include "scrivo-common/ipc/LinkClock.h"
#include "scrivo-common/ipc/LinkTimer.h"
#include "scrivo-common/ipc/ServiceEndpoint.h"
#include "scrivo-common/ipc/Signal.h"

#include <boost/asio/io_context.hpp>

#include <vector>

namespace ov::scrivo::ipc {

using EndpointSignal = Signal<const DiscoveredServiceEndpoint&>;

struct EndpointSignals {
    EndpointSignal endpointAdded;
    EndpointSignal endpointIncompatible;
    EndpointSignal endpointLost;
    EndpointSignal endpointChanged;
};

class DiscoveredEndpointTracker {
public:
    DiscoveredEndpointTracker(boost::asio::io_context& context, ServiceDiscoverySettings settings,
                              EndpointSignals& signals, const LinkClock& clock = systemLinkClock());

    void update(DiscoveredServiceEndpoint sighting);
    // The expiry check runs every maxAge from start until stop.
    void start();
    void stop();
    // Drops, and reports lost, the endpoints not seen for maxAge.
    void expireStale();

    const std::vector<DiscoveredServiceEndpoint>& endpoints() const { return endpoints_; }

private:
    std::vector<DiscoveredServiceEndpoint> endpoints_;
    ServiceDiscoverySettings settings_;
    EndpointSignals& signals_;
    const LinkClock& clock_;
    LinkTimer timer_;
};

} // namespace ov::scrivo::ipc
