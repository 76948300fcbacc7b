#pragma once
// The process-wide list of mounted volumes and the listeners told when one
// comes or goes. The list is kept current by the library's own device
// listener (DeviceNotificationHelper), which hears of mounts and unmounts on
// the UI thread. The list, its listeners and each lock of theirs are apart:
// any thread may query.

#include "gp/DeviceNotification.h"
#include "platform/MountedVolumes.h"

#include <cstdint>
#include <string>

namespace OV::GP {

class FilePath;

// A mount point and its kind (platform::VolumeKind).
struct VolumeRecord {
    std::string name;
    int32_t kind = platform::kVolumeUnknown;
};

class VolumeListener {
public:
    virtual ~VolumeListener() = default;
    // change 0: the volume arrived; 1: it was removed.
    virtual void volumeChanged(int32_t change, const VolumeRecord& volume) = 0;
};

// The library's listener: keeps the list current and tells the volume listeners.
class DeviceNotificationHelper : public DeviceNotificationListener {
public:
    static DeviceNotificationHelper& instance();
    void onVolumeChange(bool removed, const std::string& mountPoint) override;
};

// Start-up: scans the volumes and registers the helper. Always true.
bool startVolumeList();
// Shut-down: unregisters the helper, forgets the volumes and the listeners.
void stopVolumeList();

namespace VolumeInfo {
// Reads the mount table again; false when no volume is listed.
bool rescan();
// As removeVolumeListener.
void removeListener(VolumeListener* listener);
} // namespace VolumeInfo

uint32_t getVolumeCount();
bool getVolume(uint32_t index, VolumeRecord& out);
// The volume whose mount point holds the path (the deepest one).
bool findVolumeOfPath(const FilePath& path, VolumeRecord& out);
// Free space for this user; 0 for optical and network volumes (not asked)
// and when the query fails.
uint64_t getVolumeFreeKiB(const VolumeRecord& volume);
uint64_t getVolumeSizeKiB(const VolumeRecord& volume);

// Every volume of every kind; a null listener is ignored.
void addVolumeListener(VolumeListener* listener);
// Only volumes named `nameFilter` (empty: all) whose kind shares a bit with
// `kindMask` (0: any).
void addVolumeListener(VolumeListener* listener, const std::string& nameFilter, uint32_t kindMask);
void removeVolumeListener(VolumeListener* listener);

// The UI thread: a volume arrived (0) or was removed (1). Updates the list
// and tells the matching listeners, the last registered first. Nothing
// before startVolumeList.
void onVolumeChanged(int32_t change, const VolumeRecord& volume);

} // namespace OV::GP
