/*
 * Follows device and volume broadcasts from the thread that posts them to the listeners on the UI
 * thread. Listeners write what they hear into a shared BroadcastsHeard, whose event tells the test
 * thread that a walk is over. Device listeners are called in the order of registration, volume
 * listeners in reverse, and in both walks one listener removes itself from inside its callback.
 * The tests register listeners before the UI thread starts and remove the remaining ones after it
 * has ended. The last test uses a real mount and is skipped where mounting is not permitted.
 */
#include "GuiThreadForTests.h"

#include "gp/DeviceNotification.h"
#include "gp/FilePath.h"
#include "gp/VolumeList.h"
#include "uia/InvokeInGuiThread.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What reached a listener and on which thread.
struct BroadcastsHeard {
    // Guards both vectors. They grow together, so the entry at one index in calls ran on the
    // thread at the same index in threads.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    platform::ManualResetEvent done;

    void add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        threads.push_back(std::this_thread::get_id());
    }
    // Hands out a copy made under the lock, so the comparison does not depend on later calls.
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Writes one line per call, such as "B:device arrived". It keeps only a reference to the record,
// which therefore has to outlive the listener.
class DeviceLog : public OV::GP::DeviceNotificationListener {
public:
    DeviceLog(std::string name, BroadcastsHeard& heard) : name_(std::move(name)), heard_(heard) {}
    bool removeSelf = false;
    void onDeviceChange(bool removed) override
    {
        heard_.add(name_ + ":device " + (removed ? "removed" : "arrived"));
        // Removal happens in the middle of the walk that is calling this listener; those after it
        // must still get their calls.
        if (removeSelf)
            OV::GP::removeDeviceNotificationListener(this);
    }
    void onDeviceInterfaceChange(bool removed, const OV::GP::DeviceInterfaceRecord& record) override
    {
        heard_.add(name_ + ":interface " + record.subsystem + (removed ? " removed" : " arrived"));
    }

private:
    std::string name_;
    BroadcastsHeard& heard_;
};

// Writes lines such as "last 0 /": the listener's name, the change (0 for an arrival, 1 for a
// removal) and the volume's name.
class VolumeLog : public OV::GP::VolumeListener {
public:
    // The walk ends with the listener that `endsWalk`.
    VolumeLog(std::string name, BroadcastsHeard& heard, bool endsWalk = false)
        : name_(std::move(name)), heard_(heard), endsWalk_(endsWalk)
    {
    }
    bool removeSelf = false;
    void volumeChanged(int32_t change, const OV::GP::VolumeRecord& volume) override
    {
        heard_.add(name_ + " " + std::to_string(change) + " " + volume.name);
        if (removeSelf)
            OV::GP::removeVolumeListener(this);
        // Set last, so that the line is recorded and a removal is done before the test thread
        // wakes up.
        if (endsWalk_)
            heard_.done.set();
    }

private:
    std::string name_;
    BroadcastsHeard& heard_;
    const bool endsWalk_;
};

// The application's loop with the UI job queue, on a thread of its own.
GuiThreadForTests uiThreadWithJobQueue()
{
    // Returned directly from the constructor call, so the object is built in the caller's variable
    // and is neither copied nor moved. The queue is created when the thread starts and destroyed
    // when it ends.
    return GuiThreadForTests([] { OV::UIA::InvokeInGuiThread::create(); },
                             [] { OV::UIA::InvokeInGuiThread::destroy(); });
}

TEST(DeviceBroadcastDelivery, DevicesPostedOnOtherThreadsReachTheListenersOnTheUiThread)
{
    BroadcastsHeard heard;
    DeviceLog a("A", heard);
    DeviceLog b("B", heard);
    DeviceLog c("C", heard);
    b.removeSelf = true;
    for (DeviceLog* listener : {&a, &b, &c})
        OV::GP::addDeviceNotificationListener(listener);
    {
        GuiThreadForTests ui = uiThreadWithJobQueue();
        ASSERT_TRUE(ui.opened());
        // Joined at once: both posts are made before the marker job below is queued, and the
        // marker relies on that order.
        std::thread([] {
            OV::GP::DeviceBroadcast broadcast;
            broadcast.type = OV::GP::DeviceBroadcast::Type::kDeviceInterface;
            broadcast.record = {"sound", "/sys/devices/sound/card1"};
            OV::GP::postDeviceBroadcast(broadcast);
            OV::GP::notifyDeviceChange(true);
        }).join();
        // The marker job runs after the delivery job the posts queued.
        std::thread([&] { OV::UIA::InvokeInGuiThread::Invoke([&] { heard.done.set(); }, false); }).join();
        ASSERT_TRUE(heard.done.waitFor(std::chrono::seconds(20)));
        // One listener gets both calls of an arrival, device then interface, before the next one
        // is called. B removes itself in its first call, so it hears neither the interface nor the
        // later removal, while C misses nothing.
        EXPECT_EQ(heard.snapshot(), (std::vector<std::string>{"A:device arrived", "A:interface sound arrived",
                                                              "B:device arrived", "C:device arrived",
                                                              "C:interface sound arrived", "A:device removed",
                                                              "C:device removed"}));
        for (std::thread::id thread : heard.threads)
            EXPECT_EQ(thread, ui.id());
    }
    // B is already gone through its own removal.
    OV::GP::removeDeviceNotificationListener(&a);
    OV::GP::removeDeviceNotificationListener(&c);
}

// The volume list hears of the mount through its helper on the UI thread and
// tells its listeners there, the last registered first.
void expectVolumeWalk(const std::function<void(const std::string&)>& mount,
                      const std::function<void(const std::string&)>& unmount, const std::string& point)
{
    BroadcastsHeard heard;
    // The walk runs from the last registered to the first, so "first" is the final one to be
    // called and the right one to signal the end.
    VolumeLog first("first", heard, true), middle("middle", heard), last("last", heard), elsewhere("elsewhere", heard);
    middle.removeSelf = true;
    OV::GP::addVolumeListener(&first);
    OV::GP::addVolumeListener(&middle);
    // Filtered to a different path, so it must not appear in either list.
    OV::GP::addVolumeListener(&elsewhere, "/elsewhere", 0);
    OV::GP::addVolumeListener(&last, point, platform::kVolumeFixed);
    {
        GuiThreadForTests ui = uiThreadWithJobQueue();
        ASSERT_TRUE(ui.opened());
        mount(point);
        ASSERT_TRUE(heard.done.waitFor(std::chrono::seconds(20)));
        EXPECT_EQ(heard.snapshot(), (std::vector<std::string>{"last 0 " + point, "middle 0 " + point, "first 0 " + point}));
        OV::GP::VolumeRecord volume;
        // The file need not exist; the path is matched to the volume it lies under.
        EXPECT_TRUE(OV::GP::findVolumeOfPath(OV::GP::FilePath(point + "/x"), volume));
        EXPECT_EQ(volume.name, point);
        // Without the reset the next wait would return at once on the signal of the first walk.
        heard.done.reset();
        unmount(point);
        ASSERT_TRUE(heard.done.waitFor(std::chrono::seconds(20)));
        // Two lines are added, not three, because "middle" left during the arrival.
        EXPECT_EQ(heard.snapshot(), (std::vector<std::string>{"last 0 " + point, "middle 0 " + point, "first 0 " + point,
                                                              "last 1 " + point, "first 1 " + point}));
        // After the unmount the path may fall to the volume that holds the folder, so finding one
        // is fine as long as it is not the old one.
        EXPECT_TRUE(!OV::GP::findVolumeOfPath(OV::GP::FilePath(point + "/x"), volume) || volume.name != point);
        for (std::thread::id thread : heard.threads)
            EXPECT_EQ(thread, ui.id());
    }
    for (VolumeLog* listener : {&first, &last, &elsewhere})
        OV::GP::removeVolumeListener(listener);
}

// Broadcasts as the watcher posts them, from a thread of its own.
void postVolume(bool removed, const std::string& point)
{
    // The join keeps the captured references valid and makes sure that the broadcast is posted
    // when the function returns.
    std::thread([&] {
        OV::GP::DeviceBroadcast broadcast;
        broadcast.type = OV::GP::DeviceBroadcast::Type::kVolume;
        broadcast.removed = removed;
        broadcast.mountPoint = point;
        OV::GP::postDeviceBroadcast(broadcast);
    }).join();
}

TEST(DeviceBroadcastDelivery, AnInjectedRemovalAndArrivalReachTheVolumeListenersOnTheUiThread)
{
    // The root, which the mount table lists again when its arrival is posted.
    OV::GP::startVolumeList();
    BroadcastsHeard heard;
    VolumeLog first("first", heard, true), middle("middle", heard), last("last", heard), elsewhere("elsewhere", heard),
        network("network", heard);
    middle.removeSelf = true;
    OV::GP::addVolumeListener(&first);
    OV::GP::addVolumeListener(&middle);
    OV::GP::addVolumeListener(&elsewhere, "/elsewhere", 0);
    // Filters by kind instead of path; the root counts as a fixed volume here, so this listener
    // stays silent.
    OV::GP::addVolumeListener(&network, "", platform::kVolumeNetwork);
    OV::GP::addVolumeListener(&last, "/", platform::kVolumeFixed);
    {
        GuiThreadForTests ui = uiThreadWithJobQueue();
        ASSERT_TRUE(ui.opened());
        // Nothing is unmounted; only the library's list changes. The removal comes first because
        // the list already holds the root from its start.
        postVolume(true, "/");
        ASSERT_TRUE(heard.done.waitFor(std::chrono::seconds(20)));
        OV::GP::VolumeRecord volume;
        // With the root out of the list no volume covers /proc; the posted arrival brings one
        // back.
        EXPECT_FALSE(OV::GP::findVolumeOfPath(OV::GP::FilePath(std::string("/proc")), volume));
        heard.done.reset();
        postVolume(false, "/");
        ASSERT_TRUE(heard.done.waitFor(std::chrono::seconds(20)));
        EXPECT_TRUE(OV::GP::findVolumeOfPath(OV::GP::FilePath(std::string("/proc")), volume));
        EXPECT_EQ(heard.snapshot(),
                  (std::vector<std::string>{"last 1 /", "middle 1 /", "first 1 /", "last 0 /", "first 0 /"}));
        for (std::thread::id thread : heard.threads)
            EXPECT_EQ(thread, ui.id());
    }
    for (VolumeLog* listener : {&first, &last, &elsewhere, &network})
        OV::GP::removeVolumeListener(listener);
    OV::GP::stopVolumeList();
}

// A real mount, seen by the library's own watcher.
TEST(DeviceBroadcastDelivery, ARealMountAndUnmountReachTheVolumeListenersOnTheUiThread)
{
    testing_support::TempFolder folder;
    const std::string point = folder.file("mounted");
    std::filesystem::create_directory(point);
    // A trial mount shows whether the process has the right to do this. It is undone before the
    // watcher starts, so the listeners do not hear of it.
    if (::mount("tessaro-test", point.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this process may not mount file systems";
    ::umount(point.c_str());
    ASSERT_TRUE(OV::GP::startDeviceNotifications());
    OV::GP::startVolumeList();
    // A failed ASSERT in these lambdas ends only the lambda; the walk then goes on to its wait,
    // which runs out.
    expectVolumeWalk([](const std::string& at) { ASSERT_EQ(::mount("tessaro-test", at.c_str(), "tmpfs", 0, "size=64k"), 0); },
                     [](const std::string& at) { ASSERT_EQ(::umount(at.c_str()), 0); }, point);
    OV::GP::stopVolumeList();
    // The unmount that follows matters only if the walk ended early with the folder still mounted.
    // Otherwise it fails, and its result is ignored.
    OV::GP::stopDeviceNotifications();
    ::umount(point.c_str());
}

} // namespace
