// The WASAPI drivers over a fake system: which devices a scan makes of the
// endpoints, and how the notification catcher follows endpoints that are
// unplugged, go, come back, arrive one after the other or become the
// default, with its rescan after four quiet timer ticks. The catcher's
// tasks are waited for; its timer ticks are given by the test.

#include "FakeEndpointSystem.h"
#include "RecordingAudioEngine.h"

#include "abframework/WASAPIDevice.h"
#include "abframework/WASAPIDriver.h"
#include "abframework/WASAPINotificationCatcher.h"

#include <gtest/gtest.h>

namespace OV::HAF {
namespace {

using namespace testsupport;
using platform::audio::kEndpointActive;
using platform::audio::kEndpointDisabled;
using platform::audio::kEndpointNotPresent;
using platform::audio::kEndpointUnplugged;
using Catcher = WASAPIDriver::IMMNotificationCatcher;

class DefaultRecordingEngine : public RecordingAudioEngine {
public:
    // Keeps the name and not the pointer, so the record can be read after the device is gone.
    void deviceChanged(AudioDevice* device) override { changed.push_back(device->getName()); }
    std::vector<std::string> changed;
};

class WASAPIDriverTest : public testing::Test {
protected:
    // The notification catcher is a single instance shared by the tests, so both drivers go before
    // the next test begins.
    void TearDown() override
    {
        exclusive.reset();
        shared.reset();
    }

    void Scan()
    {
        // Shared comes before exclusive here and in the scans below, so the names recorded in
        // engine.added start with the shared driver's devices.
        shared = std::make_unique<WASAPIDriver>(&engine, false, system);
        exclusive = std::make_unique<WASAPIDriver>(&engine, true, system);
        EXPECT_TRUE(shared->scanDevices());
        EXPECT_TRUE(exclusive->scanDevices());
    }
    static Catcher& catcher() { return Catcher::instance(); }
    // The tasks run apart from the test, so results may be checked only after this wait. A failed
    // assertion here leaves this function alone; the calling test goes on.
    static void Settle() { ASSERT_TRUE(catcher().waitForTasks(std::chrono::seconds(20))); }
    // Timer ticks as the UI thread gives them, each task done before the next.
    static void Tick(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            // The tick is handed straight to the catcher, so no real timer decides when a rescan
            // falls due.
            catcher().handleEvent(UIA::EventTarget::kTimerEvent);
            Settle();
        }
    }
    WASAPIDevice* Listed(WASAPIDriver& driver, const std::string& id)
    {
        // An id that belongs to no listed device gives a null pointer, which the cast leaves null.
        return static_cast<WASAPIDevice*>(driver.findDevice(id));
    }

    std::shared_ptr<FakeEndpointSystem> system = std::make_shared<FakeEndpointSystem>();
    DefaultRecordingEngine engine;
    std::unique_ptr<WASAPIDriver> shared;
    std::unique_ptr<WASAPIDriver> exclusive;
};

TEST_F(WASAPIDriverTest, WithoutEndpointsAScanListsNothingButListensForEndpointsToCome)
{
    system->registrationFails = true;
    Scan();
    EXPECT_TRUE(engine.added.empty());
    EXPECT_FALSE(catcher().isRegistered());
    system->registrationFails = false;
    // The second scan of the same driver makes up for the failed registration; no new driver is
    // needed.
    EXPECT_TRUE(shared->scanDevices());
    EXPECT_TRUE(catcher().isRegistered()) << "a failed registration is tried again";
    EXPECT_EQ(shared->getName(), "WASAPI (Shared Mode)");
    EXPECT_EQ(exclusive->getName(), "WASAPI (Exclusive Mode)");
}

TEST_F(WASAPIDriverTest, TheEndpointsOfOneAdapterMakeOneDeviceOrderedByDescription)
{
    system->add(Endpoint("out", "USB Card", "Speakers", EndpointFlow::Render));
    system->add(Endpoint("mic", "USB Card", "Microphone", EndpointFlow::Capture));
    system->add(Endpoint("line", "USB Card", "Line In", EndpointFlow::Capture));
    system->add(Endpoint("hdmi", "Graphics", "HDMI", EndpointFlow::Render));
    Scan();
    // Two adapters in two modes give four announcements, the shared pair first.
    EXPECT_EQ(engine.added, (std::vector<std::string>{"USB Card", "Graphics", "USB Card", "Graphics"}));
    WASAPIDevice* card = Listed(*shared, "mic");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Listed(*shared, "out"), card);
    ASSERT_EQ(card->getInputEndpoints().size(), 2u);
    // "Microphone" was added first, yet "Line In" leads: the order comes from the descriptions,
    // not from the system's list.
    EXPECT_EQ(card->getInputEndpoints()[0]->description, "Line In");
    EXPECT_EQ(card->getInputEndpoints()[1]->description, "Microphone");
    ASSERT_EQ(card->getOutputEndpoints().size(), 1u);
    EXPECT_FALSE(card->isExclusive());
    ASSERT_NE(Listed(*exclusive, "mic"), nullptr);
    EXPECT_TRUE(Listed(*exclusive, "mic")->isExclusive());
    EXPECT_NE(Listed(*exclusive, "mic"), card) << "a device per mode";
    EXPECT_TRUE(catcher().isRegistered());
}

TEST_F(WASAPIDriverTest, AnAbsentEndpointIsHeldWhileTheSystemKnowsItAndDroppedOtherwise)
{
    FakeEndpoint known = Endpoint("known", "Dock", "Speakers", EndpointFlow::Render, kEndpointNotPresent);
    FakeEndpoint forgotten = Endpoint("forgotten", "Old Card", "Speakers", EndpointFlow::Render, kEndpointNotPresent);
    // Both endpoints are absent. This flag is the only difference that matters: the system no
    // longer knows this one, so no device is held for it.
    forgotten.registered = false;
    system->add(known);
    system->add(forgotten);
    Scan();
    EXPECT_TRUE(engine.added.empty()) << "neither is listed";
    // Both endpoints come alive, but only the held device can answer. No timer tick is given, so
    // this happens without a rescan.
    system->setState("known", kEndpointActive);
    system->setState("forgotten", kEndpointActive);
    Settle();
    EXPECT_EQ(engine.added, (std::vector<std::string>{"Dock", "Dock"})) << "the held device comes, in both modes";
    EXPECT_EQ(Listed(*shared, "forgotten"), nullptr);
}

TEST_F(WASAPIDriverTest, AnUnpluggedJackKeepsTheDeviceAndARemovedAdapterComesBackAsTheSameDevice)
{
    system->add(Endpoint("out", "USB Card", "Speakers", EndpointFlow::Render));
    system->add(Endpoint("in", "USB Card", "Microphone", EndpointFlow::Capture));
    Scan();
    WASAPIDevice* device = Listed(*shared, "out");
    ASSERT_NE(device, nullptr);
    // Cleared so that the check at the end sees only the return, not the first scan.
    engine.added.clear();

    system->setState("in", kEndpointUnplugged);
    Settle();
    EXPECT_EQ(Listed(*shared, "out"), device);
    EXPECT_TRUE(engine.removed.empty());

    system->setState("in", kEndpointDisabled);
    Settle();
    EXPECT_EQ(Listed(*shared, "out"), device) << "disabling changes no device";
    EXPECT_EQ(catcher().getRescanCountdown(), Catcher::kRescanTicks) << "but arms the rescan";

    // The device goes with its output although the input is merely disabled. Both drivers announce
    // it, hence two removals.
    system->setState("out", kEndpointNotPresent);
    Settle();
    EXPECT_EQ(Listed(*shared, "out"), nullptr);
    EXPECT_EQ(engine.removed, (std::vector<std::string>{"USB Card", "USB Card"}));

    system->setState("out", kEndpointActive);
    Settle();
    // The pointer is compared on purpose: the driver keeps a removed device and lists it again,
    // where a new object would have lost its state.
    EXPECT_EQ(Listed(*shared, "out"), device) << "the same device object";
    EXPECT_EQ(engine.added, (std::vector<std::string>{"USB Card", "USB Card"}));
}

TEST_F(WASAPIDriverTest, AnArrivedEndpointBecomesADeviceAtTheRescanOnTheFourthQuietTick)
{
    Scan();
    system->arrive(Endpoint("new", "New Card", "Speakers", EndpointFlow::Render));
    Settle();
    EXPECT_EQ(catcher().getRescanCountdown(), Catcher::kRescanTicks);
    Tick(3);
    EXPECT_TRUE(engine.added.empty());
    // Another message in the burst: four more quiet ticks.
    catcher().onDeviceChange(false);
    // The count begins anew with the message, so these three ticks, six in all, are not yet
    // enough; the next one is the fourth quiet one.
    Tick(3);
    EXPECT_TRUE(engine.added.empty());
    Tick(1);
    EXPECT_EQ(engine.added, (std::vector<std::string>{"New Card", "New Card"}));
    // -1 means that no rescan is pending.
    EXPECT_EQ(catcher().getRescanCountdown(), -1);
    // Twice the usual wait, so that a countdown which armed itself again would show.
    Tick(8);
    EXPECT_EQ(engine.added.size(), 2u) << "one rescan";
}

TEST_F(WASAPIDriverTest, AnAdapterWhoseEndpointsArriveOneAfterTheOtherWaitsForTheLast)
{
    Scan();
    FakeEndpoint render = Endpoint("usb-out", "USB Card", "Speakers", EndpointFlow::Render);
    // The endpoint names a sibling the system does not have yet, and that makes the rescan hold
    // back the device.
    render.siblings = {"usb-in"};
    FakeEndpoint capture = Endpoint("usb-in", "USB Card", "Microphone", EndpointFlow::Capture);
    capture.siblings = {"usb-out"};
    system->arrive(render);
    Settle();
    Tick(4);
    EXPECT_TRUE(engine.added.empty()) << "its capture endpoint is still to come";
    system->arrive(capture);
    Settle();
    // The second arrival arms a countdown of its own, and at its end both endpoints go into one
    // device.
    Tick(4);
    ASSERT_EQ(engine.added, (std::vector<std::string>{"USB Card", "USB Card"}));
    WASAPIDevice* device = Listed(*shared, "usb-out");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getInputEndpoints().size(), 1u);
    EXPECT_EQ(device->getOutputEndpoints().size(), 1u);
}

TEST_F(WASAPIDriverTest, ANewDefaultOutputIsAnnouncedOnceItsDeviceExistsAndANewDefaultInputIsDropped)
{
    system->add(Endpoint("speakers", "Card", "Speakers", EndpointFlow::Render));
    Scan();
    system->setDefault(EndpointFlow::Render, "speakers");
    Settle();
    // One announcement for two drivers, as only the shared device follows the default endpoint.
    EXPECT_EQ(engine.changed, std::vector<std::string>{"Card"});

    // Both endpoints become the default before any rescan, so the announcement has to be
    // remembered until the device exists.
    system->arrive(Endpoint("dock", "Dock", "Speakers", EndpointFlow::Render));
    system->setDefault(EndpointFlow::Render, "dock");
    system->arrive(Endpoint("dock-mic", "Dock Mic", "Microphone", EndpointFlow::Capture));
    system->setDefault(EndpointFlow::Capture, "dock-mic");
    Settle();
    EXPECT_EQ(engine.changed.size(), 1u) << "no device holds either yet";
    Tick(4);
    Settle();
    // The rescan creates the devices of both endpoints, but only the output is announced; "Dock
    // Mic" does not appear.
    EXPECT_EQ(engine.changed, (std::vector<std::string>{"Card", "Dock"}));
    EXPECT_TRUE(Listed(*shared, "dock")->usesDefaultOutputEndpoint());
    EXPECT_FALSE(Listed(*exclusive, "dock")->usesDefaultOutputEndpoint()) << "exclusive devices hold no default";
}

TEST_F(WASAPIDriverTest, AFailedListCreatesNoDeviceAndAReleaseAnnouncesEveryRemoval)
{
    for (const char* name : {"A", "B", "C"})
        system->add(Endpoint(name, std::string("Card ") + name, "Speakers", EndpointFlow::Render));
    system->listFails = true;
    shared = std::make_unique<WASAPIDriver>(&engine, false, system);
    // A failed list is reported to the caller, and the same driver can scan again once the system
    // answers.
    EXPECT_FALSE(shared->scanDevices());
    EXPECT_TRUE(engine.added.empty());
    system->listFails = false;
    EXPECT_TRUE(shared->scanDevices());
    EXPECT_EQ(engine.added.size(), 3u);
    shared->releaseDevices();
    EXPECT_EQ(engine.removed, (std::vector<std::string>{"Card A", "Card B", "Card C"}));
    EXPECT_EQ(shared->findDevice("A"), nullptr);
    // The shared driver is the only one made in this test, so releasing its devices also ends the
    // registration for notifications.
    EXPECT_FALSE(catcher().isRegistered());
}

} // namespace
} // namespace OV::HAF
