/*
 * Sends device broadcasts and volume changes to recording listeners and compares the exact
 * sequence of calls. The listeners of a test append to one shared vector, so the order between
 * listeners is checked along with what each one hears: device listeners are called in registration
 * order, volume listeners in the reverse. Registrations, the poster and the volume list are
 * reached through free functions and outlast a single call, so the order of setup and cleanup
 * within a test matters.
 */
#include "gp/DeviceNotification.h"
#include "gp/FilePath.h"
#include "gp/VolumeList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using OV::GP::DeviceBroadcast;

// Writes each call as "<name>:<call>" into a shared log.
class DeviceCallLog : public OV::GP::DeviceNotificationListener {
public:
    DeviceCallLog(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    // Unregisters even if the listener has already removed itself, as B does in the walk test, so
    // a second removal has to be harmless.
    ~DeviceCallLog() override { OV::GP::removeDeviceNotificationListener(this); }

    // Optional hook, run after the call is logged, so the entry is there even when the hook
    // unregisters the listener.
    std::function<void()> onDevice;

    void onDeviceChange(bool removed) override
    {
        log_.push_back(name_ + ":device " + (removed ? "removed" : "arrived"));
        if (onDevice)
            onDevice();
    }
    void onDeviceInterfaceChange(bool removed, const OV::GP::DeviceInterfaceRecord& record) override
    {
        log_.push_back(name_ + ":interface " + record.subsystem + (removed ? " removed" : " arrived"));
    }
    void onVolumeChange(bool removed, const std::string& mountPoint) override
    {
        log_.push_back(name_ + ":volume " + mountPoint + (removed ? " removed" : " arrived"));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// The subsystem "usb" shows up in the log entries; the device path does not.
DeviceBroadcast interfaceBroadcast(bool removed)
{
    DeviceBroadcast broadcast;
    broadcast.type = DeviceBroadcast::Type::kDeviceInterface;
    broadcast.removed = removed;
    broadcast.record = {"usb", "/sys/devices/usb1/1-1"};
    return broadcast;
}

TEST(DeviceNotification, EachKindOfBroadcastReachesTheListenersInRegistrationOrder)
{
    std::vector<std::string> log;
    DeviceCallLog a("A", log);
    DeviceCallLog b("B", log);
    OV::GP::addDeviceNotificationListener(&a);
    OV::GP::addDeviceNotificationListener(&b);
    // A null listener must add no call: the log expected below holds entries of A and B alone.
    OV::GP::addDeviceNotificationListener(nullptr);

    OV::GP::dispatchDeviceBroadcast(interfaceBroadcast(false));
    DeviceBroadcast volume;
    volume.type = DeviceBroadcast::Type::kVolume;
    volume.removed = true;
    volume.mountPoint = "/media/Stick";
    OV::GP::dispatchDeviceBroadcast(volume);
    // A broadcast left at its default type produces just the general device call.
    DeviceBroadcast other;
    OV::GP::dispatchDeviceBroadcast(other);
    // An interface broadcast makes two calls on A, the general one and then the one with the
    // record, before B hears anything. A volume broadcast makes the volume call alone.
    EXPECT_EQ(log, (std::vector<std::string>{"A:device arrived", "A:interface usb arrived", "B:device arrived",
                                             "B:interface usb arrived", "A:volume /media/Stick removed",
                                             "B:volume /media/Stick removed", "A:device arrived",
                                             "B:device arrived"}));
}

TEST(DeviceNotification, AListenerThatRemovesItselfInItsCallbackDoesNotStopTheWalk)
{
    std::vector<std::string> log;
    DeviceCallLog a("A", log);
    DeviceCallLog b("B", log);
    DeviceCallLog c("C", log);
    for (DeviceCallLog* listener : {&a, &b, &c})
        OV::GP::addDeviceNotificationListener(listener);
    // B goes away between its own two calls, so the dispatcher has to notice the removal before it
    // makes the second one.
    b.onDevice = [&] { OV::GP::removeDeviceNotificationListener(&b); };

    OV::GP::dispatchDeviceBroadcast(interfaceBroadcast(true));
    // B hears of the device, not of its interface, and C still hears both.
    EXPECT_EQ(log, (std::vector<std::string>{"A:device removed", "A:interface usb removed", "B:device removed",
                                             "C:device removed", "C:interface usb removed"}));
    log.clear();
    OV::GP::dispatchDeviceBroadcast(interfaceBroadcast(false));
    EXPECT_EQ(log, (std::vector<std::string>{"A:device arrived", "A:interface usb arrived", "C:device arrived",
                                             "C:interface usb arrived"}));
}

TEST(DeviceNotification, BroadcastsWaitForAPosterAndAreDeliveredWhereItRunsThem)
{
    std::vector<std::string> log;
    DeviceCallLog a("A", log);
    OV::GP::addDeviceNotificationListener(&a);
    std::vector<std::function<void()>> jobs;
    // Joining the thread guarantees that the broadcast has been queued before the log is checked;
    // without a poster it just waits.
    std::thread([] { OV::GP::notifyDeviceChange(false); }).join();
    EXPECT_TRUE(log.empty());
    // Setting a poster while a broadcast is waiting posts a job for it at once.
    OV::GP::setDeviceNotificationPoster([&](std::function<void()> job) { jobs.push_back(std::move(job)); });
    ASSERT_EQ(jobs.size(), 1u);
    // A burst costs one job.
    std::thread([] {
        OV::GP::notifyDeviceChange(true);
        OV::GP::notifyDeviceChange(false);
    }).join();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(log.empty());
    // The single job delivers all three waiting broadcasts in the order they were notified, on the
    // thread that runs it.
    jobs.front()();
    EXPECT_EQ(log, (std::vector<std::string>{"A:device arrived", "A:device removed", "A:device arrived"}));
    // The queue was emptied by the first job, so the next broadcast needs a new one.
    OV::GP::notifyDeviceChange(true);
    EXPECT_EQ(jobs.size(), 2u);
    // The poster refers to the local jobs vector and must be cleared before that is destroyed. The
    // second job never ran, so its broadcast is delivered by hand rather than left in the queue
    // for a later test.
    OV::GP::setDeviceNotificationPoster({});
    OV::GP::deliverDeviceBroadcasts();
}

// Writes "<name> <change> <volume> <kind>" for each call.
class VolumeLog : public OV::GP::VolumeListener {
public:
    VolumeLog(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::function<void()> onChange;
    void volumeChanged(int32_t change, const OV::GP::VolumeRecord& volume) override
    {
        // With a change of 1 for a removal and 0 for an arrival, the fixed root volume going away
        // gives "any 1 / 1" for a listener named "any"; the last number is the volume's kind.
        log_.push_back(name_ + " " + std::to_string(change) + " " + volume.name + " " + std::to_string(volume.kind));
        if (onChange)
            onChange();
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Starts the list for each test and stops it afterwards, as several tests erase "/" from it. The
// plain VolumeList test below relies on finding it stopped and empty.
class VolumeListTest : public ::testing::Test {
protected:
    void SetUp() override { OV::GP::startVolumeList(); }
    void TearDown() override { OV::GP::stopVolumeList(); }
};

TEST_F(VolumeListTest, TheRootIsListedAsAFixedVolumeWithFreeSpace)
{
    OV::GP::VolumeRecord root;
    ASSERT_TRUE(OV::GP::findVolumeOfPath(OV::GP::FilePath(std::string("/")), root));
    EXPECT_EQ(root.name, "/");
    EXPECT_EQ(root.kind, platform::kVolumeFixed);
    EXPECT_GT(OV::GP::getVolumeSizeKiB(root), 0u);
    EXPECT_GT(OV::GP::getVolumeFreeKiB(root), 0u);
    EXPECT_GE(OV::GP::getVolumeCount(), 1u);
    OV::GP::VolumeRecord first;
    EXPECT_TRUE(OV::GP::getVolume(0, first));
    // Valid indexes end at the count minus one, so the count itself is refused.
    EXPECT_FALSE(OV::GP::getVolume(OV::GP::getVolumeCount(), first));
    // Network and optical volumes are not asked for their space.
    EXPECT_EQ(OV::GP::getVolumeFreeKiB({"/", platform::kVolumeNetwork}), 0u);
    EXPECT_EQ(OV::GP::getVolumeFreeKiB({"/", platform::kVolumeOptical}), 0u);
}

TEST_F(VolumeListTest, APathOfAPseudoFileSystemBelongsToTheRoot)
{
    // /proc is not listed, so its paths are on the root's volume, until that goes.
    OV::GP::VolumeRecord volume;
    ASSERT_TRUE(OV::GP::findVolumeOfPath(OV::GP::FilePath(std::string("/proc/self")), volume));
    EXPECT_EQ(volume.name, "/");
    // The entry is erased by its name; the kind of 0 passed here does not have to match the listed
    // one.
    OV::GP::onVolumeChanged(1, {"/", 0});
    EXPECT_FALSE(OV::GP::findVolumeOfPath(OV::GP::FilePath(std::string("/proc/self")), volume));
}

TEST_F(VolumeListTest, ARemovalTellsTheMatchingListenersLastRegisteredFirst)
{
    std::vector<std::string> log;
    VolumeLog any("any", log), root("root", log), other("other", log), fixedOnly("fixed", log), network("network", log);
    // An empty name or a kind of 0 matches anything, so "any" hears everything, while the others
    // filter by mount point or by kind.
    OV::GP::addVolumeListener(&any);
    OV::GP::addVolumeListener(&root, "/", 0);
    OV::GP::addVolumeListener(&other, "/elsewhere", 0);
    OV::GP::addVolumeListener(&fixedOnly, "", platform::kVolumeFixed);
    OV::GP::addVolumeListener(&network, "", platform::kVolumeNetwork);
    OV::GP::addVolumeListener(nullptr);
    const uint32_t before = OV::GP::getVolumeCount();

    // The removal erases "/" and gives its kind to the listeners.
    OV::GP::DeviceNotificationHelper::instance().onVolumeChange(true, "/");
    // The call passed no kind, yet the fixed-only listener matches: the kind 1 comes from the
    // erased entry. "network" and "other" fail their filters.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed 1 / 1", "root 1 / 1", "any 1 / 1"}));
    EXPECT_EQ(OV::GP::getVolumeCount(), before - 1);

    // An arrival reads the table again and finds the kind there.
    log.clear();
    OV::GP::DeviceNotificationHelper::instance().onVolumeChange(false, "/");
    EXPECT_EQ(log, (std::vector<std::string>{"fixed 0 / 1", "root 0 / 1", "any 0 / 1"}));
    EXPECT_EQ(OV::GP::getVolumeCount(), before);

    // A rescan reads the table again without telling anyone.
    log.clear();
    OV::GP::onVolumeChanged(1, {"/", 0});
    ASSERT_EQ(OV::GP::getVolumeCount(), before - 1);
    EXPECT_TRUE(OV::GP::VolumeInfo::rescan());
    EXPECT_EQ(OV::GP::getVolumeCount(), before);
    // Only the removal was logged, although the rescan brought "/" back into the list.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed 1 / 1", "root 1 / 1", "any 1 / 1"}));

    // Listeners can be removed through either function. Of those left, "other" and "network" still
    // do not match, so "any" alone is told.
    OV::GP::VolumeInfo::removeListener(&fixedOnly);
    OV::GP::removeVolumeListener(&root);
    log.clear();
    OV::GP::onVolumeChanged(1, {"/", 0});
    EXPECT_EQ(log, (std::vector<std::string>{"any 1 / 1"}));
}

TEST_F(VolumeListTest, AListenerThatRemovesItselfDoesNotStopTheWalk)
{
    std::vector<std::string> log;
    VolumeLog first("first", log), middle("middle", log), last("last", log);
    for (VolumeLog* listener : {&first, &middle, &last})
        OV::GP::addVolumeListener(listener);
    // The walk runs from the last registered to the first, so "first" is still to be called when
    // "middle" drops out.
    middle.onChange = [&] { OV::GP::removeVolumeListener(&middle); };
    OV::GP::onVolumeChanged(1, {"/", 0});
    EXPECT_EQ(log, (std::vector<std::string>{"last 1 / 1", "middle 1 / 1", "first 1 / 1"}));
    log.clear();
    OV::GP::onVolumeChanged(0, {"/", 0});
    EXPECT_EQ(log, (std::vector<std::string>{"last 0 / 1", "first 0 / 1"}));
}

TEST(VolumeList, NothingIsToldBeforeTheListStarts)
{
    std::vector<std::string> log;
    VolumeLog any("any", log);
    OV::GP::addVolumeListener(&any);
    // Before the list starts, a change is dropped even though a matching listener is registered.
    OV::GP::onVolumeChanged(1, {"/", 0});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(OV::GP::getVolumeCount(), 0u);
    // VolumeLog does not unregister itself, and no fixture stops the list here, so the listener is
    // removed before it is destroyed.
    OV::GP::removeVolumeListener(&any);
}

} // namespace
