#include "scrivo-common/ipc/DiscoveredEndpointTracker.h"

#include <algorithm>

namespace ov::scrivo::ipc {

DiscoveredEndpointTracker::DiscoveredEndpointTracker(boost::asio::io_context& context,
                                                     ServiceDiscoverySettings settings, EndpointSignals& signals,
                                                     const LinkClock& clock)
    : settings_(std::move(settings)),
      signals_(signals),
      clock_(clock),
      timer_(context, std::chrono::milliseconds(settings_.maxAgeMs), [this] {
          expireStale();
          timer_.schedule();
      })
{
}

void DiscoveredEndpointTracker::update(DiscoveredServiceEndpoint sighting)
{
    if (sighting.endpoint.name != settings_.endpoint.name ||
        sighting.endpoint.version.major != settings_.endpoint.version.major) {
        signals_.endpointIncompatible.emit(sighting);
        return;
    }
    const auto known = std::find_if(endpoints_.begin(), endpoints_.end(), [&](const DiscoveredServiceEndpoint& e) {
        return e.endpoint.port == sighting.endpoint.port && e.endpoint.computerId == sighting.endpoint.computerId &&
               e.address == sighting.address;
    });
    if (known == endpoints_.end()) {
        endpoints_.push_back(std::move(sighting));
        // A copy: a slot may add to the list while it runs.
        const DiscoveredServiceEndpoint added = endpoints_.back();
        signals_.endpointAdded.emit(added);
        return;
    }
    const bool changed = known->endpoint.instanceInfo != sighting.endpoint.instanceInfo;
    *known = std::move(sighting);
    if (changed) {
        const DiscoveredServiceEndpoint updated = *known;
        signals_.endpointChanged.emit(updated);
    }
}

void DiscoveredEndpointTracker::start() { timer_.schedule(); }

void DiscoveredEndpointTracker::stop() { timer_.cancel(); }

void DiscoveredEndpointTracker::expireStale()
{
    const int64_t now = clock_.systemTicks();
    const int64_t maxAgeTicks = settings_.maxAgeMs * 10000;
    std::vector<DiscoveredServiceEndpoint> kept;
    std::vector<DiscoveredServiceEndpoint> lost;
    for (DiscoveredServiceEndpoint& endpoint : endpoints_)
        (now - endpoint.timestamp < maxAgeTicks ? kept : lost).push_back(std::move(endpoint));
    endpoints_ = std::move(kept);
    for (const DiscoveredServiceEndpoint& endpoint : lost)
        signals_.endpointLost.emit(endpoint);
}

} // namespace ov::scrivo::ipc
