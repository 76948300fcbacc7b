#include "gp/DeviceNotification.h"

#include "platform/DeviceWatcher.h"
#include "platform/MidiPorts.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace OV::GP {

namespace {

// Broadcasts kept while no UI thread takes them; the oldest go first.
constexpr size_t kMaxQueuedBroadcasts = 256;

struct DeviceListeners {
    std::recursive_mutex mutex;
    std::vector<DeviceNotificationListener*> listeners;

    static DeviceListeners& instance()
    {
        static DeviceListeners list;
        return list;
    }
};

struct BroadcastQueue {
    std::mutex mutex;
    std::deque<DeviceBroadcast> broadcasts;
    UiThreadPoster poster;
    // One delivery job in flight at a time: a burst costs one post.
    bool deliveryPosted = false;

    static BroadcastQueue& instance()
    {
        static BroadcastQueue queue;
        return queue;
    }
};

struct DeviceWatchers {
    std::mutex mutex;
    std::unique_ptr<platform::DeviceWatcher> devices;
    std::unique_ptr<platform::midi::PortWatcher> midiPorts;

    static DeviceWatchers& instance()
    {
        static DeviceWatchers watchers;
        return watchers;
    }
};

void postDelivery(BroadcastQueue& queue, std::unique_lock<std::mutex>& lock)
{
    if (!queue.poster || queue.deliveryPosted || queue.broadcasts.empty())
        return;
    queue.deliveryPosted = true;
    UiThreadPoster poster = queue.poster;
    lock.unlock();
    poster([] { deliverDeviceBroadcasts(); });
}

void postWatcherChange(const platform::DeviceChange& change)
{
    DeviceBroadcast broadcast;
    broadcast.removed = change.removed;
    if (change.kind == platform::DeviceChange::Kind::kVolume) {
        broadcast.type = DeviceBroadcast::Type::kVolume;
        broadcast.mountPoint = change.volume.mountPoint;
    } else {
        broadcast.type = DeviceBroadcast::Type::kDeviceInterface;
        broadcast.record = {change.subsystem, change.devicePath};
    }
    postDeviceBroadcast(std::move(broadcast));
}

} // namespace

bool startDeviceNotifications()
{
    // Made first, so that the watchers, should they outlive shut-down, stop
    // before the queue they post to goes.
    BroadcastQueue::instance();
    DeviceWatchers& watchers = DeviceWatchers::instance();
    std::lock_guard lock(watchers.mutex);
    if (!watchers.devices)
        watchers.devices = std::make_unique<platform::DeviceWatcher>(postWatcherChange);
    if (!watchers.midiPorts)
        watchers.midiPorts = std::make_unique<platform::midi::PortWatcher>([](bool removed) { notifyDeviceChange(removed); });
    return true;
}

void stopDeviceNotifications()
{
    std::unique_ptr<platform::DeviceWatcher> devices;
    std::unique_ptr<platform::midi::PortWatcher> midiPorts;
    {
        DeviceWatchers& watchers = DeviceWatchers::instance();
        std::lock_guard lock(watchers.mutex);
        devices = std::move(watchers.devices);
        midiPorts = std::move(watchers.midiPorts);
    }
    // Stopped outside the lock: a watcher's thread may be posting.
    devices.reset();
    midiPorts.reset();
    BroadcastQueue& queue = BroadcastQueue::instance();
    std::lock_guard lock(queue.mutex);
    queue.broadcasts.clear();
}

bool deviceNotificationsStarted()
{
    DeviceWatchers& watchers = DeviceWatchers::instance();
    std::lock_guard lock(watchers.mutex);
    return watchers.devices != nullptr;
}

void addDeviceNotificationListener(DeviceNotificationListener* listener)
{
    if (listener == nullptr)
        return;
    DeviceListeners& list = DeviceListeners::instance();
    std::lock_guard lock(list.mutex);
    list.listeners.push_back(listener);
}

void removeDeviceNotificationListener(DeviceNotificationListener* listener)
{
    DeviceListeners& list = DeviceListeners::instance();
    std::lock_guard lock(list.mutex);
    const auto found = std::find(list.listeners.begin(), list.listeners.end(), listener);
    if (found != list.listeners.end())
        list.listeners.erase(found);
}

void postDeviceBroadcast(DeviceBroadcast broadcast)
{
    BroadcastQueue& queue = BroadcastQueue::instance();
    std::unique_lock lock(queue.mutex);
    if (queue.broadcasts.size() == kMaxQueuedBroadcasts)
        queue.broadcasts.pop_front();
    queue.broadcasts.push_back(std::move(broadcast));
    postDelivery(queue, lock);
}

void notifyDeviceChange(bool removed)
{
    DeviceBroadcast broadcast;
    broadcast.removed = removed;
    postDeviceBroadcast(std::move(broadcast));
}

void setDeviceNotificationPoster(UiThreadPoster poster)
{
    BroadcastQueue& queue = BroadcastQueue::instance();
    std::unique_lock lock(queue.mutex);
    queue.poster = std::move(poster);
    // A job posted through the last poster may never run.
    queue.deliveryPosted = false;
    postDelivery(queue, lock);
}

void deliverDeviceBroadcasts()
{
    BroadcastQueue& queue = BroadcastQueue::instance();
    std::deque<DeviceBroadcast> broadcasts;
    {
        std::lock_guard lock(queue.mutex);
        broadcasts.swap(queue.broadcasts);
        queue.deliveryPosted = false;
    }
    for (const DeviceBroadcast& broadcast : broadcasts)
        dispatchDeviceBroadcast(broadcast);
}

void dispatchDeviceBroadcast(const DeviceBroadcast& broadcast)
{
    DeviceListeners& list = DeviceListeners::instance();
    std::lock_guard lock(list.mutex);
    std::vector<DeviceNotificationListener*>& listeners = list.listeners;
    // The length is read again before every call, and the walk steps on only
    // when the listener at the current place is still there: one that removed
    // itself does not cost its neighbour the call.
    for (size_t position = 0; position < listeners.size();) {
        DeviceNotificationListener* listener = listeners[position];
        switch (broadcast.type) {
        case DeviceBroadcast::Type::kVolume:
            listener->onVolumeChange(broadcast.removed, broadcast.mountPoint);
            break;
        case DeviceBroadcast::Type::kDeviceInterface:
            listener->onDeviceChange(broadcast.removed);
            if (position < listeners.size() && listeners[position] == listener)
                listener->onDeviceInterfaceChange(broadcast.removed, broadcast.record);
            break;
        case DeviceBroadcast::Type::kOther:
            listener->onDeviceChange(broadcast.removed);
            break;
        }
        if (position < listeners.size() && listeners[position] == listener)
            ++position;
    }
}

} // namespace OV::GP
