/*
 * Holds usage events back until the tracking client is started, passes them on while it runs and
 * drops them once the exit has begun. A single state behind a mutex decides which of these
 * happens, and it only moves forward, so start and finish each take effect once. The lock is
 * released before the client is called.
 */
#include "usagedata/BUsageData.h"

#include "gp/KnownFolders.h"
#include "usagedata/Tracking.h"
#include "usagedata/TrackingClient.h"
#include "usagedata/TrackingConfiguration.h"
#include "usagedata/UsageMetrics.h"
#include "usagedata/UsageTimeTracker.h"

#include <filesystem>
#include <mutex>
#include <vector>

// The header repeats the bound as a plain number; this stops the build if it drifts from the
// client's sum, 1000 + 50 + 200 = 1250.
static_assert(BUsageData::kExitBoundMs == ov::zelk::kExitBoundMs);

namespace {

enum class FrontState { kNotStarted, kStarted, kFinished };

// The mutex guards both the state and the waiting events.
struct Front {
    std::mutex mutex;
    FrontState state = FrontState::kNotStarted;
    std::vector<ov::zelk::Event> early;
};
Front& front()
{
    // Built on first use, so even an event tracked during static initialisation finds it ready.
    static Front instance;
    return instance;
}

} // namespace

void BUsageData::track(ov::zelk::Event event)
{
    Front& usage = front();
    std::unique_lock lock(usage.mutex);
    if (usage.state == FrontState::kNotStarted) {
        usage.early.push_back(std::move(event));
        return;
    }
    const bool started = usage.state == FrontState::kStarted;
    lock.unlock();
    if (started)
        ov::zelk::track(std::move(event), 0);
}

void BUsageData::setGlobalProperty(const std::string& name, UsageValue value)
{
    ov::zelk::setProperty(name, std::move(value));
}

std::string BUsageData::offlineCachePath()
{
    std::string localData;
    if (!OV::GP::findKnownFolder(OV::GP::KnownFolderId::kLocalAppData, localData) || localData.empty())
        return {};
    const std::filesystem::path folder = std::filesystem::path(localData) / OV::GP::makerFolderName() / "Tessaro" / "UsageData";
    // With the error code a folder that cannot be made gives an empty path instead of an
    // exception, and an empty path turns the offline cache off.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::string() : (folder / "offlineCache").string();
}

void BUsageData::startUsageData(const std::string& applicationKey, int32_t flavour, UsageProductName productName)
{
    Front& usage = front();
    std::vector<ov::zelk::Event> early;
    {
        std::lock_guard lock(usage.mutex);
        if (usage.state != FrontState::kNotStarted)
            return;
        usage.state = FrontState::kStarted;
        // Taken under the same lock that sets the state, so no event can be added to the list
        // after it is emptied.
        early.swap(usage.early);
    }
    // The client sends neither event itself: the front sends both.
    ov::zelk::setSendApplicationStartEvent(false);
    ov::zelk::setSendApplicationEndEvent(false);
    ov::zelk::setOfflineCache(offlineCachePath(), kOfflineCacheLimit);
    ov::zelk::start(applicationKey, {6, 6, 1, 0}, unsigned(flavour), true);
    UsageTimeTracker& tracker = UsageTimeTracker::instance();
    tracker.countEditorOpened();
    registerUsageMetrics(tracker, std::move(productName));
    if (flavour == 0)
        ov::zelk::setProjectToken(ov::zelk::analyticsProjectToken());
    ov::zelk::track(ov::zelk::applicationStartEvent(), 0);
    // The early events follow "Application start" in the order they were made.
    for (ov::zelk::Event& event : early)
        ov::zelk::track(std::move(event), 0);
}

bool BUsageData::finishUsageData()
{
    return beginFinishUsageData()();
}

std::function<bool()> BUsageData::beginFinishUsageData()
{
    UsageTimeTracker& tracker = UsageTimeTracker::instance();
    // Stopping the timers comes before the end event is made, so that its figures include the
    // periods still open.
    for (const std::string& name : tracker.runningTimerNames())
        tracker.stopTimer(name);
    {
        Front& usage = front();
        std::lock_guard lock(usage.mutex);
        if (usage.state != FrontState::kStarted)
            return [] { return false; };
        usage.state = FrontState::kFinished;
    }
    auto delivered = ov::zelk::trackForWait(ov::zelk::applicationEndEvent(), 0);
    return [delivered = std::move(delivered)] {
        // The result is not needed: the shutdown must follow whether or not the end event got
        // through.
        delivered(ov::zelk::kEndEventWaitMs);
        return ov::zelk::shutdown();
    };
}

void BUsageData::setTransferAllowed(bool allowed)
{
    ov::zelk::setTransferAllowed(allowed);
}

bool BUsageData::isTransferAllowed()
{
    return ov::zelk::isUploadAllowed();
}

bool BUsageData::isStarted()
{
    std::lock_guard lock(front().mutex);
    return front().state == FrontState::kStarted;
}
