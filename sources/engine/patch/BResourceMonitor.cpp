/*
 * Watches the script and performance view folders of one instrument and has the instrument
 * reloaded when a file in them changes. SetInstrument picks the folder and the slot; the monitor
 * then runs only while the debugging link is connected and the setting for automatic updates is
 * on. Events pass from OnFilesystemEvents to PostReload, which queues a job through the installed
 * poster, and the job calls the installed reload handler. One mutex serialises changes of the
 * watched folder and the running state, a second one guards the two hooks.
 */
#include "engine/patch/BResourceMonitor.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <string>

namespace {

using Path = std::filesystem::path;
using Event = OV::GP::FilesystemMonitor::FilesystemEvent;
using EventType = OV::GP::FilesystemEventType;

constexpr int64_t kMonitorSetting = 100;

// The folder of a plain path on this file system. Drive roots (none exist here)
// and other kinds of path (library placeholders, steps into monoliths or
// containers) name no folder.
Path ToFolderPath(const BPath& folder)
{
    Path path;
    if (!folder.ToFileSystemPath(path) || path.empty())
        return {};
    // If the path cannot be made absolute it is used as it stands.
    if (!folder.IsAbsolute()) {
        std::error_code error;
        Path absolute = std::filesystem::absolute(path, error);
        if (!error)
            path = std::move(absolute);
    }
    path = path.lexically_normal();
    // A trailing separator leaves an empty file name, so "/a/b/" is cut to "/a/b" and compares
    // equal to the same folder written without it. The bare root has no relative part and is left
    // alone.
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// The root counts as one element: "/" gives 1 and "/music" gives 2. A count below 2 thus means no
// folder or just the root, neither of which is watched.
int32_t ElementCount(const Path& path)
{
    int32_t count = 0;
    for (const Path& element : path)
        count += element.empty() ? 0 : 1;
    return count;
}

} // namespace

BResourceMonitor::BResourceMonitor(BModelServices* services, ov::scrivo::ScrivoDebuggingClient* link)
    : services_(services),
      link_(link),
      monitor_([this](std::vector<Event> events) { OnFilesystemEvents(std::move(events)); },
               OV::GP::FilesystemMonitorOptions{false, kMonitorSetting}),
      alive_(std::make_shared<BResourceMonitor*>(this))
{
    if (link_ != nullptr)
        linkConnection_ = link_->connectionStateChanged().connect([this](bool connected) { OnLinkStateChanged(connected); });
}

BResourceMonitor::~BResourceMonitor()
{
    // The link goes first, so that a late change of its state cannot start the monitor again.
    // Dropping the token last turns reload jobs still in the queue into no-ops.
    linkConnection_.disconnect();
    monitor_.stop();
    alive_.reset();
}

void BResourceMonitor::SetInstrument(int32_t slot, const BPath& folder)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    const Path root = ToFolderPath(folder);
    // With an unchanged folder the watches stay in place. Otherwise they are removed, which
    // empties the stored root and lets the block below add the new ones.
    if (root != resourceRoot_ || ElementCount(resourceRoot_) < 2) {
        monitor_.stop();
        RemoveWatches();
    }
    if (resourceRoot_.empty() && ElementCount(root) > 1) {
        monitor_.addPath(root / kScriptsFolder);
        monitor_.addPath(root / kPerformanceViewFolder);
        resourceRoot_ = root;
    }
    // The same folder may come with another slot when the instrument moved;
    // reloads must reach it there.
    if (!resourceRoot_.empty())
        watchedSlot_ = slot;
    UpdateRunningLocked(IsLinkConnected());
}

void BResourceMonitor::OnLinkStateChanged(bool connected)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    UpdateRunningLocked(connected);
}

// The caller holds the state mutex. The setting is read on each call, so a change to it takes
// effect with the next instrument or link event.
void BResourceMonitor::UpdateRunningLocked(bool connected)
{
    if (connected && BAppSettings::Get().enableResourceAutoUpdate && ElementCount(resourceRoot_) > 1)
        monitor_.start();
    else
        monitor_.stop();
}

void BResourceMonitor::RemoveWatches()
{
    if (!resourceRoot_.empty()) {
        monitor_.removePath(resourceRoot_ / kScriptsFolder);
        monitor_.removePath(resourceRoot_ / kPerformanceViewFolder);
    }
    resourceRoot_.clear();
    watchedSlot_ = -1;
}

bool BResourceMonitor::IsLinkConnected() const
{
    return link_ != nullptr && link_->isConnected();
}

void BResourceMonitor::OnFilesystemEvents(std::vector<Event> events)
{
    const int32_t slot = watchedSlot_.load();
    if (slot < 0)
        return;
    const Path scripts = resourceRoot_ / kScriptsFolder;
    const Path performanceView = resourceRoot_ / kPerformanceViewFolder;
    for (const Event& event : events) {
        bool reload = false;
        switch (event.type) {
        case EventType::FileAdded:
        case EventType::FileModified:
        case EventType::FileRemoved: {
            // Only direct children count: a file in a subfolder of the scripts folder has another
            // parent and causes no reload.
            const Path folder = event.path.parent_path();
            reload = folder == scripts || folder == performanceView;
            break;
        }
        case EventType::Overflow:
            // Changes in the two folders may be among the lost ones.
            reload = true;
            break;
        default:
            break;
        }
        // One reload picks up every change in the batch, so the remaining events need no look.
        if (reload) {
            PostReload(slot);
            return;
        }
    }
}

void BResourceMonitor::PostReload(int32_t slot)
{
    JobPoster poster;
    {
        // The hook is copied under the lock and called outside it. A poster that ran the job at
        // once would otherwise reach ReloadInstrument with the mutex still held and lock it a
        // second time.
        std::lock_guard<std::mutex> lock(hookMutex_);
        poster = jobPoster_;
    }
    if (!poster)
        return;
    std::weak_ptr<BResourceMonitor*> alive = alive_;
    poster([alive, slot] {
        // The job runs on the user-interface thread, which also destroys the
        // monitor, so the monitor cannot go away while the job uses it.
        if (const std::shared_ptr<BResourceMonitor*> self = alive.lock())
            (*self)->ReloadInstrument(slot);
    });
}

void BResourceMonitor::ReloadInstrument(int32_t slot)
{
    BBank* rack = services_ != nullptr ? services_->GetRack() : nullptr;
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    // The slot may have been emptied between the posting and the run of the job; there is then
    // nothing to reload.
    if (container == nullptr || container->GetProgramCount() == 0)
        return;
    ReloadHandler handler;
    {
        std::lock_guard<std::mutex> lock(hookMutex_);
        handler = reloadHandler_;
    }
    if (handler)
        handler(slot);
}

void BResourceMonitor::SetJobPoster(JobPoster poster)
{
    std::lock_guard<std::mutex> lock(hookMutex_);
    jobPoster_ = std::move(poster);
}

void BResourceMonitor::SetReloadHandler(ReloadHandler handler)
{
    std::lock_guard<std::mutex> lock(hookMutex_);
    reloadHandler_ = std::move(handler);
}
