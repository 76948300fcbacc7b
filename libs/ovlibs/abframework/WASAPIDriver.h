#pragma once
// The system's audio endpoints as devices, in shared mode or in exclusive
// mode (two drivers of this class). The endpoints of one adapter make one
// device; the engine hears of every device that is listed or withdrawn and
// of the device that holds a new default endpoint. Endpoints that come and
// go while the program runs reach the drivers through the one
// IMMNotificationCatcher of the process.

#include "abframework/AudioDriver.h"
#include "platform/AudioEndpoints.h"
#include "platform/DesktopAudioEndpoints.h"

#include <memory>
#include <string>
#include <vector>

namespace OV::HAF {

class WASAPIDevice;
struct WASAPIEndpoint;

class WASAPIDriver : public AudioDriver<std::string> {
public:
    using Endpoints = std::vector<std::unique_ptr<WASAPIEndpoint>>;
    class IMMNotificationCatcher;

    WASAPIDriver(AudioEngine* engine, bool exclusive,
                 std::shared_ptr<platform::audio::EndpointSystem> system = platform::audio::desktopEndpointSystem());
    ~WASAPIDriver() override;

    static constexpr const char* kSharedName = "WASAPI (Shared Mode)";
    static constexpr const char* kExclusiveName = "WASAPI (Exclusive Mode)";

    std::string getName() override { return exclusive_ ? kExclusiveName : kSharedName; }
    // True when every endpoint state could be listed.
    bool scanDevices() override;
    // Shuts the catcher down and deletes the devices, each announced as removed.
    void releaseDevices() override;

    bool isExclusive() const { return exclusive_; }
    // Null until the first scan.
    const std::shared_ptr<platform::audio::EndpointSystem>& getEnumerator() const { return enumerator_; }

    // For the catcher and the devices; each takes the driver's mutex.
    bool createEndpoint(const platform::audio::EndpointInfo& info, uint32_t state, Endpoints& present,
                        Endpoints& absent, bool checkAbsentEndpoints);
    // Empties the list into devices, one per adapter.
    void createDevices(Endpoints& endpoints);
    bool hasDeviceWithEndpoint(const std::string& id);
    using AudioDriver<std::string>::addDevice;
    void announceDefaultDevice(const std::string& id);
    // Out of the list, announced as removed; the device stays alive.
    void withdrawDevice(WASAPIDevice* device);

private:
    const bool exclusive_;
    const std::shared_ptr<platform::audio::EndpointSystem> system_;
    std::shared_ptr<platform::audio::EndpointSystem> enumerator_;
};

} // namespace OV::HAF
