#include "abframework/WASAPIDriver.h"

#include "abframework/WASAPIDevice.h"
#include "abframework/WASAPIEndpoint.h"
#include "abframework/WASAPINotificationCatcher.h"

#include <algorithm>

namespace OV::HAF {

using platform::audio::EndpointFlow;
using platform::audio::EndpointInfo;
using platform::audio::kEndpointActive;
using platform::audio::kEndpointNotPresent;
using platform::audio::kEndpointUnplugged;

WASAPIDriver::WASAPIDriver(AudioEngine* engine, bool exclusive, std::shared_ptr<platform::audio::EndpointSystem> system)
    : AudioDriver<std::string>(engine), exclusive_(exclusive), system_(std::move(system))
{
}

// The catcher must not keep a driver that is gone.
WASAPIDriver::~WASAPIDriver() { releaseDevices(); }

bool WASAPIDriver::scanDevices()
{
    const platform::audio::EndpointListing listing(*system_);
    IMMNotificationCatcher::instance().refreshInterfaceLists(*system_);
    enumerator_ = system_;
    Endpoints present;
    Endpoints absent;
    for (uint32_t state : {kEndpointActive, kEndpointUnplugged, kEndpointNotPresent}) {
        std::vector<EndpointInfo> endpoints;
        if (!enumerator_->listEndpoints(state, endpoints))
            return false;
        for (const EndpointInfo& endpoint : endpoints)
            createEndpoint(endpoint, state, present, absent, true);
    }
    createDevices(present);
    createDevices(absent);
    // Also without a device: endpoints that come later are heard of.
    IMMNotificationCatcher::instance().listenFor(this);
    return true;
}

void WASAPIDriver::releaseDevices()
{
    if (enumerator_)
        IMMNotificationCatcher::instance().driverReleasing(this);
    AudioDriver<std::string>::releaseDevices();
}

bool WASAPIDriver::createEndpoint(const EndpointInfo& info, uint32_t state, Endpoints& present, Endpoints& absent,
                                  bool checkAbsentEndpoints)
{
    if (info.adapterName.empty() || info.description.empty() || info.id.empty())
        return false;
    // An absent endpoint counts only while the system still knows it.
    if (checkAbsentEndpoints && state == kEndpointNotPresent &&
        !IMMNotificationCatcher::instance().isKnownInterface(info.flow, info.id))
        return false;
    auto endpoint = std::make_unique<WASAPIEndpoint>(system_, info.adapterName, info.description, exclusive_,
                                                     info.flow == EndpointFlow::Capture, info.id, state);
    (state == kEndpointNotPresent ? absent : present).push_back(std::move(endpoint));
    return true;
}

void WASAPIDriver::createDevices(Endpoints& endpoints)
{
    while (!endpoints.empty()) {
        const std::string adapter = endpoints.front()->adapterName;
        Endpoints group;
        for (auto it = endpoints.begin(); it != endpoints.end();) {
            if ((*it)->adapterName != adapter) {
                ++it;
                continue;
            }
            // Ordered by description; an equal one after those already there.
            const auto place = std::upper_bound(group.begin(), group.end(), *it, [](const auto& a, const auto& b) {
                return a->description < b->description;
            });
            group.insert(place, std::move(*it));
            it = endpoints.erase(it);
        }
        auto* device = new WASAPIDevice(this, std::move(group));
        // A device with an endpoint that is disabled or away waits in the catcher.
        if (device->isComplete())
            addDevice(device);
        IMMNotificationCatcher::instance().deviceCreated(this, device);
    }
}

bool WASAPIDriver::hasDeviceWithEndpoint(const std::string& id) { return findDevice(id) != nullptr; }

void WASAPIDriver::announceDefaultDevice(const std::string& id)
{
    std::lock_guard lock(mutex_);
    if (AudioDevice* device = findDevice(id))
        engine_->deviceChanged(device);
}

void WASAPIDriver::withdrawDevice(WASAPIDevice* device)
{
    std::lock_guard lock(mutex_);
    const auto item = std::find(items_.begin(), items_.end(), static_cast<Item*>(device));
    if (item == items_.end())
        return;
    engine_->audioDeviceRemoved(device);
    items_.erase(item);
}

} // namespace OV::HAF
