#pragma once
// Follows the "scripts" and "performance_view" folders of one instrument's
// resource folder while the authoring tool is connected, so that script and
// panel files edited outside the sampler are picked up: a change there has the
// instrument's scripts reloaded on the user-interface thread.

#include "gp/FilesystemMonitor.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BEngine;
class BModelServices;
class BPath;

namespace ov::scrivo {
class ScrivoDebuggingClient;
}

class BResourceMonitor {
public:
    static constexpr const char* kScriptsFolder = "scripts";
    static constexpr const char* kPerformanceViewFolder = "performance_view";

    using Job = std::function<void()>;
    // Hands a job to the user-interface thread; called from the monitor's thread.
    using JobPoster = std::function<void(Job)>;
    // Reloads the instrument of a slot; runs on the user-interface thread.
    using ReloadHandler = std::function<void(int32_t slot)>;

    // Subscribes to the link's connection signal when a link is given; without
    // one the authoring tool counts as disconnected and nothing is watched.
    explicit BResourceMonitor(BModelServices* services, ov::scrivo::ScrivoDebuggingClient* link = nullptr);
    BResourceMonitor(const BResourceMonitor&) = delete;
    BResourceMonitor& operator=(const BResourceMonitor&) = delete;
    // Drops the subscription and stops the watching thread; jobs still waiting
    // on the user-interface thread then do nothing.
    ~BResourceMonitor();

    // User-interface thread: watches the resources of the instrument in `slot`
    // whose resource folder is `folder`, and starts or stops watching by the
    // link state and the "enableResourceAutoUpdate" setting.
    void SetInstrument(int32_t slot, const BPath& folder);

    // The monitor's handler, on its own thread: a file added, changed or
    // removed directly inside one of the two folders (or a lost change record)
    // posts one reload job for the watched slot.
    void OnFilesystemEvents(std::vector<OV::GP::FilesystemMonitor::FilesystemEvent> events);

    // Starts watching when connected, the setting is on and a folder is set;
    // otherwise stops.
    void OnLinkStateChanged(bool connected);

    // The job posted by a change: when the slot still holds an instrument, the
    // reload handler runs for it.
    void ReloadInstrument(int32_t slot);

    // Without a poster no job can reach the user-interface thread and changes
    // are dropped; without a handler the job only checks the slot.
    void SetJobPoster(JobPoster poster);
    void SetReloadHandler(ReloadHandler handler);

    BModelServices* GetServices() const { return services_; }
    // Empty when nothing is watched.
    const std::filesystem::path& GetResourceRoot() const { return resourceRoot_; }
    int32_t GetWatchedSlot() const { return watchedSlot_.load(); }
    bool IsMonitorRunning() const { return monitor_.isRunning(); }

private:
    void RemoveWatches();
    // Starts or stops the monitor; the caller holds stateMutex_.
    void UpdateRunningLocked(bool connected);
    bool IsLinkConnected() const;
    void PostReload(int32_t slot);

    BModelServices* services_;
    ov::scrivo::ScrivoDebuggingClient* link_;
    OV::GP::FilesystemMonitor monitor_;
    // Changed only while the monitor is stopped, so that its thread reads it
    // without a lock.
    std::filesystem::path resourceRoot_;
    std::atomic<int32_t> watchedSlot_{-1};
    boost::signals2::scoped_connection linkConnection_;

    // Serialises SetInstrument and the link handler.
    std::mutex stateMutex_;
    std::mutex hookMutex_;
    JobPoster jobPoster_;
    ReloadHandler reloadHandler_;
    // Jobs hold a weak reference, so that one that runs after the monitor is
    // gone does nothing.
    std::shared_ptr<BResourceMonitor*> alive_;
};
