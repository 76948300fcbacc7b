#include "gp/VolumeList.h"

#include "gp/FilePath.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace OV::GP {

namespace {

struct VolumeListenerEntry {
    std::string nameFilter;
    uint32_t kindMask = 0;
    VolumeListener* listener = nullptr;
};

struct Volumes {
    std::mutex mutex;
    bool started = false;
    std::vector<VolumeRecord> records;

    std::recursive_mutex listenerMutex;
    std::vector<VolumeListenerEntry> listeners;

    static Volumes& instance()
    {
        static Volumes volumes;
        return volumes;
    }

    // Callers hold the volume lock.
    void rescanLocked()
    {
        records.clear();
        for (platform::MountedVolume& volume : platform::mountedVolumes())
            records.push_back({std::move(volume.mountPoint), volume.kind});
    }
};

// "/mnt/a" holds "/mnt/a" and "/mnt/a/b", not "/mnt/ab".
bool mountPointHolds(const std::string& mountPoint, const std::string& path)
{
    if (path.compare(0, mountPoint.size(), mountPoint) != 0)
        return false;
    return mountPoint == "/" || path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

bool volumeQueried(const VolumeRecord& volume)
{
    return volume.kind != platform::kVolumeOptical && volume.kind != platform::kVolumeNetwork;
}

} // namespace

DeviceNotificationHelper& DeviceNotificationHelper::instance()
{
    static DeviceNotificationHelper helper;
    return helper;
}

void DeviceNotificationHelper::onVolumeChange(bool removed, const std::string& mountPoint)
{
    onVolumeChanged(removed ? 1 : 0, {mountPoint, platform::kVolumeUnknown});
}

bool startVolumeList()
{
    Volumes& volumes = Volumes::instance();
    {
        std::lock_guard lock(volumes.mutex);
        if (volumes.started)
            return true;
        volumes.started = true;
        volumes.rescanLocked();
    }
    addDeviceNotificationListener(&DeviceNotificationHelper::instance());
    return true;
}

void stopVolumeList()
{
    removeDeviceNotificationListener(&DeviceNotificationHelper::instance());
    Volumes& volumes = Volumes::instance();
    {
        std::lock_guard lock(volumes.mutex);
        volumes.started = false;
        volumes.records.clear();
    }
    std::lock_guard lock(volumes.listenerMutex);
    volumes.listeners.clear();
}

bool VolumeInfo::rescan()
{
    Volumes& volumes = Volumes::instance();
    std::lock_guard lock(volumes.mutex);
    volumes.rescanLocked();
    return !volumes.records.empty();
}

void VolumeInfo::removeListener(VolumeListener* listener) { removeVolumeListener(listener); }

uint32_t getVolumeCount()
{
    Volumes& volumes = Volumes::instance();
    std::lock_guard lock(volumes.mutex);
    return uint32_t(volumes.records.size());
}

bool getVolume(uint32_t index, VolumeRecord& out)
{
    Volumes& volumes = Volumes::instance();
    std::lock_guard lock(volumes.mutex);
    if (index >= volumes.records.size())
        return false;
    out = volumes.records[index];
    return true;
}

bool findVolumeOfPath(const FilePath& path, VolumeRecord& out)
{
    const std::string text = path.fullPath();
    Volumes& volumes = Volumes::instance();
    std::lock_guard lock(volumes.mutex);
    const VolumeRecord* best = nullptr;
    for (const VolumeRecord& record : volumes.records)
        if (mountPointHolds(record.name, text) && (best == nullptr || record.name.size() > best->name.size()))
            best = &record;
    if (best == nullptr)
        return false;
    out = *best;
    return true;
}

uint64_t getVolumeFreeKiB(const VolumeRecord& volume)
{
    return volumeQueried(volume) ? platform::volumeSpace(volume.name).freeBytes / 1024 : 0;
}

uint64_t getVolumeSizeKiB(const VolumeRecord& volume) { return platform::volumeSpace(volume.name).totalBytes / 1024; }

void addVolumeListener(VolumeListener* listener) { addVolumeListener(listener, {}, 0xFFFF); }

void addVolumeListener(VolumeListener* listener, const std::string& nameFilter, uint32_t kindMask)
{
    if (listener == nullptr)
        return;
    Volumes& volumes = Volumes::instance();
    std::lock_guard lock(volumes.listenerMutex);
    volumes.listeners.push_back({nameFilter, kindMask, listener});
}

void removeVolumeListener(VolumeListener* listener)
{
    Volumes& volumes = Volumes::instance();
    std::lock_guard lock(volumes.listenerMutex);
    const auto found = std::find_if(volumes.listeners.begin(), volumes.listeners.end(),
                                    [&](const VolumeListenerEntry& entry) { return entry.listener == listener; });
    if (found != volumes.listeners.end())
        volumes.listeners.erase(found);
}

void onVolumeChanged(int32_t change, const VolumeRecord& volume)
{
    Volumes& volumes = Volumes::instance();
    VolumeRecord changed = volume;
    {
        std::lock_guard lock(volumes.mutex);
        if (!volumes.started)
            return;
        if (change == 0)
            volumes.rescanLocked();
        const auto found = std::find_if(volumes.records.begin(), volumes.records.end(),
                                        [&](const VolumeRecord& record) { return record.name == volume.name; });
        if (found != volumes.records.end()) {
            changed.kind = found->kind;
            if (change == 1)
                volumes.records.erase(found);
        }
    }
    std::lock_guard lock(volumes.listenerMutex);
    // From the last registered to the first, by index: a listener that
    // removes itself leaves the ones before it where they were.
    for (size_t index = volumes.listeners.size(); index-- > 0;) {
        if (index >= volumes.listeners.size())
            continue;
        const VolumeListenerEntry entry = volumes.listeners[index];
        const bool nameMatches = entry.nameFilter.empty() || entry.nameFilter == changed.name;
        const bool kindMatches = entry.kindMask == 0 || (entry.kindMask & uint32_t(changed.kind)) != 0;
        if (nameMatches && kindMatches)
            entry.listener->volumeChanged(change, changed);
    }
}

} // namespace OV::GP
