#pragma once
// The one object of the process that hears of endpoints coming and going:
// the system's endpoint notifications and its device-change messages. It
// does all its work on a task thread of its own, one task at a time, and
// turns endpoints that arrived into devices once every endpoint of their
// adapter is there, at a rescan that waits for four timer ticks of quiet.
//
// It holds every device a driver of either mode created, listed or not; a
// device whose endpoint went away leaves its driver's list and comes back
// when the endpoint does. It starts with the first scan of a driver and
// shuts down with the first release of one; the next scan starts it again.
// One recursive mutex guards all its state, taken before a driver's mutex.

#include "abframework/WASAPIDriver.h"
#include "gp/DeviceNotification.h"
#include "gp/ThreadPool.h"
#include "uia/EventTarget.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace OV::HAF {

class WASAPIDriver::IMMNotificationCatcher : public platform::audio::EndpointNotificationClient,
                                             public GP::DeviceNotificationListener,
                                             public UIA::EventTarget {
public:
    static constexpr uint32_t kTimerIntervalMs = 667;
    // Ticks after the last change; the rescan runs on the next one.
    static constexpr int32_t kRescanTicks = 3;

    static IMMNotificationCatcher& instance();
    ~IMMNotificationCatcher() override;

    // The system's threads: each only takes note and hands on a task.
    void onDeviceStateChanged(const std::string& id, uint32_t state) override;
    void onDeviceAdded(const std::string& id) override;
    void onDeviceRemoved(const std::string& id) override;
    void onDefaultDeviceChanged(platform::audio::EndpointFlow flow, const std::string& id) override;
    void onDeviceListChanged(bool removed) override { onDeviceChange(removed); }
    // Any thread: a device came or went somewhere.
    void onDeviceChange(bool removed) override;
    // The UI thread's timer tick; never consumed.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // A driver's scan: the endpoints the system knows, and the catcher started.
    void refreshInterfaceLists(platform::audio::EndpointSystem& system);
    bool isKnownInterface(platform::audio::EndpointFlow flow, const std::string& id);
    // The driver hears of endpoints from here on: the catcher is registered
    // with its enumerator unless it is already (a failure is tried again).
    void listenFor(WASAPIDriver* driver);
    // A driver made a device, listed or not.
    void deviceCreated(WASAPIDriver* driver, WASAPIDevice* device);
    // A driver is released: the first one shuts the catcher down.
    void driverReleasing(WASAPIDriver* driver);

    // Until the tasks submitted so far have run; false when `limit` ran out.
    bool waitForTasks(std::chrono::milliseconds limit) { return taskPool_.waitIdle(limit); }
    int32_t getRescanCountdown() const { return rescanCountdown_.load(); }
    bool isRegistered();

private:
    IMMNotificationCatcher();

    void submit(std::function<void()> task);
    void refreshInterfaceListsLocked(platform::audio::EndpointSystem& system);
    // The task bodies.
    void rescan();
    void processStateChange(const std::string& id, uint32_t state);
    void processDeviceAdded(const std::string& id);
    void processDefaultChange(platform::audio::EndpointFlow flow, const std::string& id);
    bool handleStateChange(WASAPIDriver* driver, std::vector<WASAPIDevice*> devices, const std::string& id,
                           uint32_t state, bool exclusive);
    void buildPendingDevices(WASAPIDriver* driver, Endpoints& pending);
    void createPresentDevices(WASAPIDriver* driver, Endpoints& endpoints);

    std::recursive_mutex mutex_;
    std::vector<std::string> renderInterfaceIds_;
    std::vector<std::string> captureInterfaceIds_;
    std::map<std::string, std::vector<std::string>> siblings_;
    UIA::EventTimer* timer_ = nullptr;
    // -1 when idle; set by notifications, counted down by the timer.
    std::atomic<int32_t> rescanCountdown_{-1};
    std::string pendingDefaultId_;
    platform::audio::EndpointFlow pendingDefaultFlow_ = platform::audio::EndpointFlow::Render;
    Endpoints pendingExclusive_;
    Endpoints pendingShared_;
    std::vector<WASAPIDevice*> exclusiveDevices_;
    std::vector<WASAPIDevice*> sharedDevices_;
    WASAPIDriver* exclusiveDriver_ = nullptr;
    WASAPIDriver* sharedDriver_ = nullptr;
    bool started_ = false;
    bool cleanedUp_ = false;
    std::shared_ptr<platform::audio::EndpointSystem> registeredWith_;
    // Last, so that it goes first: its tasks use everything above.
    GP::ThreadPool taskPool_{1};
};

} // namespace OV::HAF
