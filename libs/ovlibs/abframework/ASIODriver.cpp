#include "abframework/ASIODriver.h"

#include "abframework/ASIODevice.h"

#include <memory>

namespace OV::HAF {

namespace {
// A generic wrapper over the system sound API, not a card of its own.
constexpr const char* kASIODirectXWrapperName = "ASIO DirectX Full Duplex Driver";
} // namespace

bool ASIODriver::scanDevices()
{
    for (int32_t id = 0; id < registry_.getCount(); ++id) {
        auto device = std::make_unique<ASIODevice>(this, id, &registry_);
        if (device->getName() == kASIODirectXWrapperName) continue;
        addDevice(device.release());
    }
    return true;
}

} // namespace OV::HAF
