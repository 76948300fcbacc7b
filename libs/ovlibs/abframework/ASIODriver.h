#pragma once
// The driver for the machine's low-latency audio drivers: one device per
// installed driver, found by its driver id.

#include "abframework/ASIODriverRegistry.h"
#include "abframework/AudioDriver.h"

namespace OV::HAF {

class ASIODriver : public AudioDriver<int> {
public:
    explicit ASIODriver(AudioEngine* engine) : AudioDriver<int>(engine) {}
    // The devices point into the registry: they go first.
    ~ASIODriver() override { releaseDevices(); }

    static constexpr const char* kName = "ASIO";

    std::string getName() override { return kName; }
    bool scanDevices() override;

    ASIODriverRegistry& getRegistry() { return registry_; }

private:
    ASIODriverRegistry registry_;
};

} // namespace OV::HAF
