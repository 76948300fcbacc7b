#pragma once
// The two roles each discovery strategy fills: making an endpoint known, and
// reporting every sighting of one.

#include "scrivo-common/ipc/ServiceEndpoint.h"

#include <functional>
#include <string>

namespace ov::scrivo::ipc {

class AnnouncerBase {
public:
    virtual ~AnnouncerBase() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Goes out with the next announcement.
    virtual void setInstanceInfo(std::string info) = 0;
};

class DiscovererBase {
public:
    using Handler = std::function<void(DiscoveredServiceEndpoint)>;
    virtual ~DiscovererBase() = default;

    void setDiscoveryHandler(Handler handler) { discoveryHandler_ = std::move(handler); }

protected:
    // On the thread that runs the discoverer's I/O context; dropped without a handler.
    void notifyDiscovered(DiscoveredServiceEndpoint endpoint)
    {
        if (discoveryHandler_)
            discoveryHandler_(std::move(endpoint));
    }

private:
    Handler discoveryHandler_;
};

} // namespace ov::scrivo::ipc
