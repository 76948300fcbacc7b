/*
 * Each test builds a host from a list of drivers with fake devices, acts on it, and checks both
 * the host's answers and what the devices recorded. Listener events, reported rates and the
 * reopening of a returning device wait until deliverPostedEvents() runs on the test's thread, so
 * checks before and after that call differ on purpose. The hosts of one test share its settings
 * folder, which is how a device name stored by one start-up reaches the next.
 */
#include "StandAloneTestRig.h"

#include <sys/wait.h>
#include <unistd.h>

#include "ab/MasterClockLink.h"
#include "ab/MasterClockMidi.h"

#include <thread>

using namespace iface_testing;
using OV::AB::InterfaceEvent;

namespace {

// The setting that holds the name of the device a start-up search is about to open. It is erased
// when the search ends, so a name found at start-up belongs to a device that took the process
// down.
constexpr const char* kProblematic = "AB2 ProblematicStartupDevice";

class StandAloneInterfaceTest : public ::testing::Test {
protected:
    // By now the test's own host has been destroyed. Draining the queue keeps leftover events out
    // of the next test.
    void TearDown() override { deliverPostedEvents(); }

    SettingsFolder settings;
};

TEST_F(StandAloneInterfaceTest, QueriesWithoutADeviceAnswerDefaults)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Silent", .rate = 0, .outputLatency = 256}}}});
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_EQ(host.getSampleRate(), 48000u);
    EXPECT_EQ(host.getBlockSize(), 0u);
    EXPECT_EQ(host.getOutputLatencyUs(), 0);
    EXPECT_FALSE(host.isDeviceRunning());
    EXPECT_EQ(host.getDeviceChannelChoices(false), 1);

    // A device that reports rate 0 gives no latency instead of dividing by it.
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    // The default of 48000 stands for a missing device. A selected device that reports 0 is quoted
    // as it is, so callers have to expect a zero rate.
    EXPECT_EQ(host.getSampleRate(), 0u);
    EXPECT_EQ(host.getOutputLatencyUs(), 0);
    host.device(0, 0).rate = 48000;
    // The new rate counts without selecting the device again: 256 * 1000000 / 48000 = 5333.3.
    EXPECT_EQ(host.getOutputLatencyUs(), 5333); // 256 frames at 48 kHz, truncated
    // One choice for no connection plus one per device output: 1 + 2 = 3, against the single
    // choice without a device above.
    EXPECT_EQ(host.getDeviceChannelChoices(false), 3);
}

TEST_F(StandAloneInterfaceTest, QueriesAnswerDefaultsWhileADeviceSwitchHoldsTheLock)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .rate = 96000, .bufferSize = 256}}}});
    ASSERT_TRUE(host.open());
    platform::SharedTimedMutex lock;
    // This wrapper is separate from the host's current device and uses a lock of the test's own,
    // so the test can hold the writer side while it asks.
    OV::AB::LockedAudioDevice current(&lock);
    current.setDevice(&host.device(0, 0));
    ASSERT_TRUE(current.open() && current.start());
    uint32_t rate = 0;
    uint32_t frames = 1;
    EXPECT_TRUE(current.getSampleRate(rate));
    EXPECT_EQ(rate, 96000u);

    std::unique_lock writer(lock); // a switch in progress: nothing waits for it
    // A getter that cannot have the lock returns false but still overwrites its argument: the
    // 96000 read above becomes 48000, and the 1 in frames becomes 0. A caller that ignores the
    // result gets a default, not a stale value.
    EXPECT_FALSE(current.getSampleRate(rate));
    EXPECT_EQ(rate, 48000u);
    EXPECT_FALSE(current.getBufferSize(frames));
    EXPECT_EQ(frames, 0u);
    EXPECT_FALSE(current.isRunning());
    EXPECT_FALSE(current.setSampleRate(44100));
    writer.unlock();
    // The device ran all along. The false above meant only that the lock was taken.
    EXPECT_TRUE(current.isRunning());
    current.stop();
    EXPECT_EQ(current.getDeviceName(), "Card");
    EXPECT_EQ(current.getDriverName(), "Alpha");
}

TEST_F(StandAloneInterfaceTest, ExchangedClockBecomesTheTransportOfBothSides)
{
    TestInterface host(2, 2, {});
    OV::AB::TimeInfo info;
    host.getTimeInfo(&info);
    EXPECT_EQ(info.flags, 0x3000u);
    EXPECT_EQ(info.tempo, 120.0f);
    EXPECT_EQ(info.numerator, 4);
    EXPECT_EQ(info.denominator, 4);

    OV::AB::SyncedClock* first = host.masterClock();
    auto other = std::make_shared<OV::AB::MasterClockMidi>(&host, 90.0f);
    other->setLatencyMs(40);
    // The exchange hands back the clock it replaced. The pointer in `first` is only compared,
    // because the returned temporary may be the last owner of that clock.
    EXPECT_EQ(host.exchangeMasterClock(other).get(), first);
    EXPECT_EQ(host.masterClock(), other.get());
    EXPECT_EQ(host.getMasterClock(), other.get());
    // The 40 was set on the clock and not on the host, so the compensation comes with whichever
    // clock is current.
    EXPECT_EQ(host.getMasterDelayCompensation(), 40);
    host.getTimeInfo(&info);
    EXPECT_EQ(info.tempo, 90.0f);

    // Only a master clock can drive the host.
    EXPECT_EQ(host.exchangeMasterClock(std::make_shared<OV::AB::SyncedClock>(&host, 60.0f)), nullptr);
    // A successful exchange returns the previous clock, so null marks a refusal, and the clock in
    // use stays.
    EXPECT_EQ(host.masterClock(), other.get());
}

// The Link clock waits beside the MIDI clock; each configuration change
// gives it the device's output latency and a fresh host-time filter.
TEST_F(StandAloneInterfaceTest, ConfigurationChangesGiveTheLinkClockTheOutputLatency)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .rate = 48000, .outputLatency = 256}}}});
    const std::shared_ptr<OV::AB::MasterClockLink> link = host.getLinkClock();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getTempo(), 120.0f);
    EXPECT_NE(host.getMasterClock(), link.get());
    EXPECT_FALSE(link->getSession().isEnabled());

    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    // The configuration change that carries the latency is posted, so it has to be delivered
    // before the checks.
    deliverPostedEvents();
    EXPECT_EQ(link->getOutputLatencyUs(), 5333);
    EXPECT_TRUE(link->isHostTimeFilterResetPending());
}

// A Link clock first asked for once the device plays is made then, with the
// latency the device's configuration gave, and stays the one clock.
TEST_F(StandAloneInterfaceTest, ALinkClockMadeAfterTheDeviceOpenedHasItsOutputLatency)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .rate = 48000, .outputLatency = 256}}}});
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    deliverPostedEvents();

    const std::shared_ptr<OV::AB::MasterClockLink> link = host.getLinkClock();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getOutputLatencyUs(), 5333);
    EXPECT_FALSE(link->getSession().isEnabled());
    EXPECT_EQ(host.getLinkClock(), link);
}

TEST_F(StandAloneInterfaceTest, MasterDelayCompensationStaysWithinTheDialogsRange)
{
    TestInterface host(2, 2, {});
    // Values are clamped to 0 to 200: 250 is stored as 200 and -5 as 0, while 120 and the limit
    // 200 pass unchanged.
    for (const auto& [asked, stored] : {std::pair{250, 200}, {-5, 0}, {120, 120}, {200, 200}}) {
        host.setMasterDelayCompensation(asked);
        EXPECT_EQ(host.getMasterDelayCompensation(), stored) << asked;
    }
}

TEST_F(StandAloneInterfaceTest, EventsReachTheListenersOnlyWhileOpen)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}}}});
    RecordingListener listener;
    host.addListener(&listener);
    EXPECT_FALSE(host.handleEvent(InterfaceEvent::ConfigurationChanged));

    ASSERT_TRUE(host.open());
    deliverPostedEvents();
    // Drops whatever opening the host reported, so that later checks see only what the steps below
    // cause.
    listener.events.clear();
    EXPECT_TRUE(host.handleEvent(InterfaceEvent::MidiConfigurationChanged));
    // These two codes are answered with false although the host is open, so the result depends on
    // the code as well as on the open state.
    EXPECT_FALSE(host.handleEvent(15707));
    EXPECT_FALSE(host.handleEvent(15714));

    // A default-device notification: a configuration change, no switch.
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    deliverPostedEvents();
    listener.events.clear();
    host.deviceChanged(nullptr);
    EXPECT_TRUE(listener.events.empty()) << "delivered only by the UI thread's loop";
    deliverPostedEvents();
    EXPECT_EQ(listener.events, std::vector<int32_t>{InterfaceEvent::ConfigurationChanged});
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &host.device(0, 0));
    EXPECT_TRUE(host.isDeviceRunning());

    host.close();
    listener.events.clear();
    EXPECT_FALSE(host.handleEvent(InterfaceEvent::ConfigurationChanged));
    deliverPostedEvents();
    EXPECT_TRUE(listener.events.empty());
    // The listener is declared after the host and destroyed before it, so the host must let go of
    // the pointer first.
    host.removeListener(&listener);
}

TEST_F(StandAloneInterfaceTest, ReturningDeviceRunsAgainAtItsRateWithItsRouting)
{
    // Both drivers offer a device of the same name, so the name alone cannot tell which one has
    // returned.
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}}}, {"Beta", {{.name = "Card"}}}});
    ASSERT_TRUE(host.open());
    RecordingAudioDevice& card = host.device(0, 0);
    host.chooseAudioDevice(&card);
    ASSERT_TRUE(host.setSampleRate(96000));
    // The crossed routes turn the initial map {0, 1} into {1, -1} and then {1, 0}. A restored map
    // therefore cannot be mistaken for a fresh default.
    host.setRoute(0, 1, true);
    host.setRoute(1, 0, true);
    const std::vector<int32_t> routing = host.getOutputMap();

    // Drivers report from threads of their own.
    std::thread([&] { host.driver(0).unplug(0); }).join();
    // The removal takes effect before the driver's call returns, with nothing delivered in
    // between. The name is kept, so the device can be recognised when it comes back.
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_FALSE(card.isOpen());
    EXPECT_EQ(host.getCurrentDevice().getDeviceName(), "Card");

    // The same name from another driver is only listed.
    std::thread([&] { host.driver(1).unplug(0); }).join();
    std::thread([&] { host.driver(1).plugIn(0); }).join();
    deliverPostedEvents();
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_EQ(host.device(1, 0).openAttempts, 0);

    // The device returns at another rate and with its outputs off, so the checks below show the
    // host putting both back and not the device having kept them.
    card.rate = 44100; // as a device comes back from the driver
    card.outputsEnabled.assign(2, false);
    const int attempts = card.openAttempts;
    std::thread([&] { host.driver(0).plugIn(0); }).join();
    // Plugging in merely posts the reopening. The device is opened during the delivery below, on
    // this thread, as openThread confirms.
    EXPECT_EQ(card.openAttempts, attempts) << "opened on the driver's thread";
    deliverPostedEvents();
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &card);
    EXPECT_EQ(card.openThread, std::this_thread::get_id());
    EXPECT_TRUE(card.isRunning());
    EXPECT_EQ(card.rate, 96000);
    EXPECT_EQ(host.getDeviceSampleRate(), 96000u);
    EXPECT_EQ(host.getOutputMap(), routing);
    EXPECT_EQ(card.outputsEnabled, (std::vector<bool>{true, true}));
}

TEST_F(StandAloneInterfaceTest, ReportedRateReachesTheEngineOnTheUiThread)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}}}});
    ASSERT_TRUE(host.open());
    host.chooseAudioDevice(&host.device(0, 0));
    ASSERT_EQ(host.getDeviceSampleRate(), 44100u);
    RecordingListener listener;
    host.addListener(&listener);
    deliverPostedEvents();
    listener.events.clear();

    std::thread([&] { host.sampleRateChanged(&host.device(0, 0), 48000); }).join();
    // The report is still waiting in the queue, so the engine keeps the old rate. Delivery then
    // moves engine and instrument together and sends the listener a single event.
    EXPECT_EQ(host.getDeviceSampleRate(), 44100u);
    deliverPostedEvents();
    EXPECT_EQ(host.getDeviceSampleRate(), 48000u);
    EXPECT_EQ(host.instrument->rate, 48000u);
    EXPECT_EQ(listener.events, std::vector<int32_t>{InterfaceEvent::ConfigurationChanged});
    host.removeListener(&listener);
}

TEST_F(StandAloneInterfaceTest, RefusedRateRollsBackEngineAndDevice)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .refusedRates = {96000}}}}});
    ASSERT_TRUE(host.open());
    RecordingAudioDevice& card = host.device(0, 0);
    host.chooseAudioDevice(&card);
    // This differs from the 44100 the device begins with, so the rollback below is shown to return
    // to the last working rate and not to the first.
    ASSERT_TRUE(host.setSampleRate(48000));
    EXPECT_TRUE(card.isRunning());

    EXPECT_FALSE(host.setSampleRate(96000));
    // After a refusal the device, the engine and the instrument must agree on one rate again, and
    // the device must be running.
    EXPECT_EQ(card.rate, 48000);
    EXPECT_EQ(host.getDeviceSampleRate(), 48000u);
    EXPECT_EQ(host.getInstrumentSampleRate(), 48000u);
    EXPECT_EQ(host.instrument->rate, 48000u);
    EXPECT_TRUE(card.isRunning());
}

TEST_F(StandAloneInterfaceTest, BlockSizeChangesRestartARunningDevice)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .bufferSize = 512}}}});
    ASSERT_TRUE(host.open());
    host.chooseAudioDevice(&host.device(0, 0));
    host.setBlockSize(128);
    EXPECT_EQ(host.getBlockSize(), 128u);
    EXPECT_TRUE(host.isDeviceRunning());
}

TEST_F(StandAloneInterfaceTest, FailedSelectionLeavesNothingCurrentAndNothingConnected)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Good"}, {.name = "Broken", .openFails = true}}}});
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{0, 1}));

    // A device its driver has not listed is refused before the current one is touched, so the good
    // device goes on running.
    RecordingAudioDevice stranger(&host.driver(0), {.name = "Unlisted"});
    EXPECT_FALSE(host.selectAudioDevice(&stranger, true));
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &host.device(0, 0));
    EXPECT_TRUE(host.isDeviceRunning());

    // A listed device that fails to open is different: the previous one has been closed and does
    // not come back, and both maps fall to -1.
    EXPECT_FALSE(host.selectAudioDevice(&host.device(0, 1), true));
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_FALSE(host.device(0, 0).isOpen());
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(host.getInputMap(), (std::vector<int32_t>{-1, -1}));
}

// One start-up search: expectedAttempts runs parallel to devices, and expectedCurrent is an index
// into them.
struct StartupCase {
    const char* what;
    std::vector<DeviceSpec> devices;
    std::string stored; // the name a previous run left behind
    std::vector<int> expectedAttempts;
    int expectedCurrent; // -1: none
};

TEST_F(StandAloneInterfaceTest, StartupSearchResumesAfterAProblematicDevice)
{
    // The search tries the driver's devices in order and stops at the first that opens. A stored
    // name found in the list makes it begin just after that device: with A, B, C and "B" stored,
    // only C is tried. A stored name that is not in the list has no effect. In the last case the
    // first device is passed over without an attempt and Z fails, so nothing is current.
    const std::vector<StartupCase> cases = {
        {"nothing stored", {{.name = "A"}, {.name = "B"}, {.name = "C"}}, "", {1, 0, 0}, 0},
        {"stored name skips it and all before", {{.name = "A"}, {.name = "B"}, {.name = "C"}}, "B", {0, 0, 1}, 2},
        {"stale name leaves every device a candidate", {{.name = "A"}, {.name = "B"}}, "Gone", {1, 0}, 0},
        {"failures go on to the next", {{.name = "A", .openFails = true}, {.name = "B"}}, "", {1, 1}, 1},
        {"the last device stored: no candidate", {{.name = "A"}, {.name = "B"}}, "B", {0, 0}, -1},
        {"never tried at start-up",
         {{.name = "ASIO Digidesign Driver 2"}, {.name = "Z", .openFails = true}},
         "",
         {0, 1},
         -1},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stored.empty()) OV::GP::writeRegistryString(kProblematic, c.stored, 0);
        TestInterface host(2, 2, {{"Alpha", c.devices}, {"Beta", {{.name = "Elsewhere"}}}});
        ASSERT_TRUE(host.open());
        host.openStartupDevice("Alpha");
        for (size_t i = 0; i < c.devices.size(); ++i)
            EXPECT_EQ(host.device(0, i).openAttempts, c.expectedAttempts[i]) << c.devices[i].name;
        // The search stays with the driver it was given, even when no device there opens.
        EXPECT_EQ(host.device(1, 0).openAttempts, 0);
        EXPECT_EQ(host.getCurrentDevice().getDevice(),
                  c.expectedCurrent < 0 ? nullptr : &host.device(0, size_t(c.expectedCurrent)));
        if (c.expectedCurrent >= 0) {
            EXPECT_TRUE(host.isDeviceRunning());
        }
        // The name is erased after a search that found nothing too. Left behind, it would make the
        // next start skip devices needlessly, and here it would leak into the next case through
        // the shared settings.
        EXPECT_EQ(storedText(kProblematic), std::nullopt);
    }

    // Skipped by the search, but the user may choose it.
    TestInterface host(2, 2, {{"Alpha", {{.name = "ASIO Digidesign Driver 2"}}}});
    ASSERT_TRUE(host.open());
    host.openStartupDevice("");
    EXPECT_TRUE(host.hasNoDevice());
    host.chooseAudioDevice(&host.device(0, 0));
    EXPECT_TRUE(host.isDeviceRunning());
}

TEST_F(StandAloneInterfaceTest, StartupSearchFallsBackToThePreviousDevice)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Old"}}}, {"Beta", {{.name = "New", .openFails = true}}}});
    ASSERT_TRUE(host.open());
    host.chooseAudioDevice(&host.device(0, 0));
    host.openStartupDevice("Beta");
    EXPECT_EQ(host.device(1, 0).openAttempts, 1);
    // When no device of the requested driver opens, the device used before is current and running
    // again, although it belongs to another driver. A failed selectAudioDevice() leaves none.
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &host.device(0, 0));
    EXPECT_TRUE(host.isDeviceRunning());
}

TEST_F(StandAloneInterfaceTest, DeviceThatKillsTheProcessInOpenIsSkippedNextTime)
{
    const std::vector<DriverSpec> drivers = {
        {"Alpha", {{.name = "A"}, {.name = "Crash", .abortsInOpen = true}, {.name = "C"}}}};
    // The abort needs a process of its own. The parent then examines what the child left in the
    // settings on disk.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        TestInterface host(2, 2, drivers);
        host.open();
        // The first device must fail, or the search would stop there and not reach the one that
        // aborts. The change is made to the child's device and not to `drivers`, so the parent's
        // first device could still open.
        host.device(0, 0).spec.openFails = true;
        host.openStartupDevice("Alpha");
        _exit(0); // not reached: the second device aborts
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that reached _exit(0) would have ended without a signal, so this also proves that
    // the abort took place.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The parent's settings in memory know nothing of what the child wrote, so they are read
    // again. The name can be there only if it was saved before the device was opened, as an abort
    // leaves no chance to save afterwards.
    settings.reloadWithoutSaving();
    EXPECT_EQ(storedText(kProblematic), "Crash");
    TestInterface host(2, 2, drivers);
    ASSERT_TRUE(host.open());
    host.openStartupDevice("Alpha"); // would abort this process if it tried the device again
    // The first device would open here, yet it is not tried: "Crash" has index 1, so the search
    // resumes at index 2.
    EXPECT_EQ(host.device(0, 0).openAttempts, 0);
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &host.device(0, 2));
    EXPECT_EQ(storedText(kProblematic), std::nullopt);
    settings.reloadWithoutSaving();
    EXPECT_EQ(storedText(kProblematic), std::nullopt) << "the deletion is saved";
}

TEST_F(StandAloneInterfaceTest, RoutingGivesEachDeviceChannelOneInstrumentChannel)
{
    TestInterface host(2, 4, {{"Alpha", {{.name = "Card", .outputs = 4}}}});
    ASSERT_TRUE(host.open());
    RecordingAudioDevice& card = host.device(0, 0);
    RoutingInstrument& instrument = *host.instrument;
    host.chooseAudioDevice(&card);
    // The index is the instrument's output and the value is the device channel that it feeds, with
    // -1 for none.
    ASSERT_EQ(host.getOutputMap(), (std::vector<int32_t>{0, 1, 2, 3}));

    host.setRoute(1, 2, true); // outputs 1 and 2 both want device output 2
    // The later request wins: output 2 loses device channel 2 and falls to -1. Device channel 1,
    // which output 1 has left, has no source any more and is switched off.
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{0, 2, -1, 3}));
    EXPECT_FALSE(instrument.isOutputConnected(2));
    EXPECT_FALSE(card.outputsEnabled[1]);

    // Output 0 moves from device channel 0 to 2 and pushes output 1 off it. Channel 2 has to stay
    // enabled through the handover, while channel 0 goes off.
    ASSERT_TRUE(host.setRoute(0, 2, true));
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{2, -1, -1, 3}));
    EXPECT_TRUE(instrument.isOutputConnected(0));
    EXPECT_FALSE(instrument.isOutputConnected(1));
    EXPECT_TRUE(card.outputsEnabled[2]) << "still fed, now by output 0";
    EXPECT_FALSE(card.outputsEnabled[0]);

    // A device channel the device does not have disconnects.
    ASSERT_TRUE(host.setRoute(3, 7, true));
    EXPECT_EQ(host.getOutputMap()[3], -1);
    EXPECT_FALSE(instrument.isOutputConnected(3));
    EXPECT_FALSE(card.outputsEnabled[3]);

    // The instrument's outputs are 0 to 3, so 4 is refused and the map stays as it was. An unknown
    // device channel, as above, is accepted and disconnects.
    EXPECT_FALSE(host.setRoute(4, 0, true));
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{2, -1, -1, -1}));

    // Menu choice 0 is "- not connected -", choice n is device channel n - 1.
    host.setRouteFromMenu(1, 3, false);
    // Choice 3 is device channel 2, which output 0 held, so a menu choice takes a channel over
    // just as setRoute() does.
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{-1, 2, -1, -1}));
    EXPECT_TRUE(instrument.isOutputConnected(1));
    host.setRouteFromMenu(1, 0, false);
    EXPECT_EQ(host.getOutputMap()[1], -1);
    EXPECT_FALSE(card.outputsEnabled[2]);
    // With true as the last argument the menu acts on inputs. Choice 2 is device input 1, so the
    // input map goes from {0, 1} to {1, -1} and device input 0 is switched off.
    host.setRouteFromMenu(0, 2, true);
    EXPECT_EQ(host.getInputMap(), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(card.inputsEnabled, (std::vector<bool>{false, true}));

    host.resetRouting();
    EXPECT_EQ(host.getInputMap(), (std::vector<int32_t>{-1, -1}));
    // Without an open device nothing can be connected.
    card.close();
    // The call still returns true with the device closed, so success does not mean connected. The
    // map has to be read to find out.
    ASSERT_TRUE(host.setRoute(0, 1, true));
    EXPECT_EQ(host.getOutputMap()[0], -1);
}

TEST_F(StandAloneInterfaceTest, EngineChannelsAreNamedAfterBusAndSpeaker)
{
    TestInterface host(0, 9, {});
    host.instrument->outputBuses = {{"Main", 2}, {"Click", 1}, {"Room", 7}};
    ASSERT_TRUE(host.open());
    // Indices run on across the buses: Main has 0 and 1, Click has 2 and Room has 3 to 8, so index
    // 6 is Room's fourth channel. A bus of one channel gets no speaker name added.
    const std::vector<std::pair<int32_t, const char*>> names = {
        {0, "Main L"}, {1, "Main R"}, {2, "Click"}, {3, "Room L"}, {6, "Room LFE"}, {8, "Room Rs"}};
    for (const auto& [index, expected] : names) {
        std::string name;
        EXPECT_TRUE(host.getOutputChannelName(index, &name)) << index;
        EXPECT_EQ(name, expected);
    }
    // The old text shows that a failing query clears the string and does not leave it alone.
    std::string name = "left over";
    EXPECT_FALSE(host.getOutputChannelName(9, &name));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(host.getInputChannelName(0, &name));
    host.instrument->outputBuses[1].name.clear();
    // Index 2 is still in range, but a bus without a name gives its channel none, and the query
    // fails.
    EXPECT_FALSE(host.getOutputChannelName(2, &name));
}

TEST_F(StandAloneInterfaceTest, UsableRatesAreThoseTheInstrumentCanRunFrom)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .rates = {11025, 44100, 48000, 96000, 32000}}}}});
    host.instrument->accepted = {48000};
    ASSERT_TRUE(host.open());
    // The entry put in beforehand shows that the list is emptied even when there is no device to
    // ask.
    std::vector<uint32_t> rates{1};
    host.getUsableSampleRates(rates);
    EXPECT_TRUE(rates.empty());
    host.chooseAudioDevice(&host.device(0, 0));
    host.getUsableSampleRates(rates);
    // The instrument accepts 48000 alone, yet other device rates are listed, so a usable rate need
    // not be one it accepts itself. 11025 is dropped, and the rest keep the device's order.
    EXPECT_EQ(rates, (std::vector<uint32_t>{44100, 48000, 96000, 32000}));
}

} // namespace
