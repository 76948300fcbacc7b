#include "gp/DeviceNotification.h"

#include "platform/MidiPorts.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace OV::GP {

namespace {

struct DeviceChangeDispatcher {
    std::mutex mutex;
    std::vector<DeviceNotificationListener*> listeners;
    std::unique_ptr<platform::midi::PortWatcher> watcher;

    static DeviceChangeDispatcher& instance()
    {
        static DeviceChangeDispatcher dispatcher;
        return dispatcher;
    }

    void dispatch(bool removed)
    {
        std::lock_guard lock(mutex);
        for (DeviceNotificationListener* listener : listeners)
            listener->onDeviceChange(removed);
    }
};

} // namespace

void addDeviceNotificationListener(DeviceNotificationListener* listener)
{
    if (listener == nullptr)
        return;
    DeviceChangeDispatcher& dispatcher = DeviceChangeDispatcher::instance();
    std::lock_guard lock(dispatcher.mutex);
    dispatcher.listeners.push_back(listener);
    if (!dispatcher.watcher)
        dispatcher.watcher = std::make_unique<platform::midi::PortWatcher>([&dispatcher](bool removed) { dispatcher.dispatch(removed); });
}

void removeDeviceNotificationListener(DeviceNotificationListener* listener)
{
    DeviceChangeDispatcher& dispatcher = DeviceChangeDispatcher::instance();
    std::unique_ptr<platform::midi::PortWatcher> idle;
    {
        std::lock_guard lock(dispatcher.mutex);
        auto found = std::find(dispatcher.listeners.begin(), dispatcher.listeners.end(), listener);
        if (found == dispatcher.listeners.end())
            return;
        dispatcher.listeners.erase(found);
        if (dispatcher.listeners.empty())
            idle = std::move(dispatcher.watcher);
    }
    // Stopped outside the lock: its thread may be waiting for it to dispatch.
    idle.reset();
}

void notifyDeviceChange(bool removed) { DeviceChangeDispatcher::instance().dispatch(removed); }

} // namespace OV::GP
