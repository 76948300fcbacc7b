#include "abframework/WinMidiDriver.h"

#include "ab/HostTime.h"
#include "abframework/JackCycleClock.h"
#include "abframework/JackDriver.h"
#include "abframework/WinMidiInputDevice.h"

#include "JackTestClient.h"
#include "JackTestServer.h"
#include "MidiRecordingEngine.h"
#include "SteppedTimers.h"
#include "UiThreadPump.h"
#include "uia/InvokeInGuiThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;
using OV::AB::MidiEvent;
using OV::HAF::JackDriver;
using OV::HAF::WinMidiDriver;
using OV::HAF::WinMidiInputDevice;
using testing_support::JackMidiSender;
using testing_support::MidiRecordingEngine;
using Bytes = std::vector<uint8_t>;

// Drives the driver's timer as the UI thread's loop would, one tick a call.
class DriverTimerTicks {
public:
    void tick() { timers_.passPeriodOf(WinMidiDriver::kTimerIntervalMs); }

private:
    testing_support::SteppedTimers timers_;
};

std::vector<std::string> displayNames(const WinMidiDriver& driver)
{
    std::vector<std::string> names;
    for (WinMidiInputDevice* device : driver.getInputs())
        names.push_back(device->getName());
    return names;
}

uint32_t noteOn(uint8_t key, uint8_t velocity) { return 0x20900000u | uint32_t(key) << 8 | velocity; }

// The program's Jack client, as the engine's driver set makes it, with the
// MIDI driver listing its ports.
struct JackMidiRig {
    explicit JackMidiRig(MidiRecordingEngine& engine, const char* ownPort)
        : jack(&engine), driver(&engine, &jack.getMidiPorts(), ownPort)
    {
    }
    ~JackMidiRig() { driver.releaseDevices(); }
    bool scan() { return jack.scanDevices() && driver.scanDevices(); }

    JackDriver jack;
    WinMidiDriver driver;
};

// The library's device watchers and the UI job queue on this thread, as the
// program's start-up makes them: the system's notifications reach the
// drivers on this thread, in its pumps.
struct DeviceNotificationScope {
    DeviceNotificationScope()
    {
        OV::UIA::InvokeInGuiThread::create();
        OV::GP::startDeviceNotifications();
    }
    ~DeviceNotificationScope()
    {
        OV::GP::stopDeviceNotifications();
        OV::UIA::InvokeInGuiThread::destroy();
    }
};

// The device is open and running on its port; false otherwise.
bool openAndStart(WinMidiInputDevice* device, int32_t port)
{
    device->setPort(port);
    return device->open() && device->start();
}

// Two clients' ports of one name are two devices, each named by client and
// port, which older settings knew as "Keys" and "Keys #2". When the first
// goes, the second keeps its own name: it is not taken for the one that went.
TEST(WinMidiDriver, PortsOfOneNameAreNamedByTheirClientsAndTheRemainingOneKeepsItsName)
{
    TESSARO_REQUIRE_JACK();
    MidiRecordingEngine engine;
    JackMidiSender first("keys-first");
    JackMidiSender second("keys-second");
    ASSERT_FALSE(first.addPort("Keys").empty());
    ASSERT_FALSE(second.addPort("Keys").empty());
    JackMidiRig rig(engine, "Duplicates In");
    ASSERT_TRUE(rig.scan());
    WinMidiDriver& driver = rig.driver;

    EXPECT_EQ(displayNames(driver), (std::vector<std::string>{"keys-first:Keys", "keys-second:Keys"}));
    EXPECT_EQ(engine.added, (std::vector<std::string>{"WinMidi Input keys-first:Keys", "WinMidi Input keys-second:Keys",
                                                      "WinMidi Input Tessaro Virtual Input (Jack)"}));
    ASSERT_EQ(driver.getInputs().size(), 2u);
    EXPECT_EQ(driver.getInputs()[0]->getFormerUniqueId(), "WinMidi Input Keys");
    EXPECT_EQ(driver.getInputs()[1]->getFormerUniqueId(), "WinMidi Input Keys #2");
    WinMidiInputDevice* keys = driver.getInputs()[1];
    ASSERT_TRUE(openAndStart(keys, 4));

    first.removePort("Keys");
    EXPECT_TRUE(driver.enumerateDevices());
    EXPECT_EQ(driver.getInputs(), std::vector<WinMidiInputDevice*>{keys});
    EXPECT_EQ(engine.removed, std::vector<std::string>{"WinMidi Input keys-first:Keys"});
    EXPECT_EQ(keys->getUniqueId(), "WinMidi Input keys-second:Keys");
    EXPECT_EQ(keys->getFormerUniqueId(), "WinMidi Input Keys");
    EXPECT_TRUE(keys->isRunning());

    second.send("Keys", {0x90, 61, 100});
    const std::vector<MidiRecordingEngine::Received> received = engine.waitForEvents(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].device, keys);
    EXPECT_EQ(received[0].event.port, 4);
    EXPECT_EQ(received[0].event.message, noteOn(61, 100));
}

TEST(WinMidiDriver, ABurstOfNotificationsGivesOneScanOnTheFourthTickAndAPortThatStaysKeepsItsDevice)
{
    TESSARO_REQUIRE_JACK();
    MidiRecordingEngine engine;
    JackMidiSender sender("burst-sender");
    ASSERT_FALSE(sender.addPort("Old").empty());
    ASSERT_FALSE(sender.addPort("Keys").empty());
    DriverTimerTicks ticks; // before the driver, which starts its timer when it scans
    DeviceNotificationScope notifications;
    JackMidiRig rig(engine, "Burst In");
    ASSERT_TRUE(rig.scan());
    WinMidiDriver& driver = rig.driver;
    ASSERT_EQ(displayNames(driver), (std::vector<std::string>{"burst-sender:Old", "burst-sender:Keys"}));
    WinMidiInputDevice* keys = driver.getInputs()[1];
    EXPECT_EQ(keys->getIndex(), 1u);
    ASSERT_TRUE(openAndStart(keys, 7));
    const size_t addedAtStart = engine.added.size();

    // The system's own notification comes through the port watcher.
    // Added first: Jack hands a new port the place of one that went.
    ASSERT_FALSE(sender.addPort("Pads").empty());
    sender.removePort("Old");
    EXPECT_TRUE(testing_support::pumpUiUntil([&] { return driver.getRescanCountdown() == WinMidiDriver::kRescanTicks; }));
    ASSERT_EQ(driver.getRescanCountdown(), WinMidiDriver::kRescanTicks);
    std::this_thread::sleep_for(300ms); // any later poll of the same changes has come
    OV::UIA::InvokeInGuiThread::ProcessPending();

    driver.onDeviceChange(false);
    ticks.tick();
    driver.onDeviceChange(true);
    ticks.tick();
    driver.onDeviceChange(false);
    for (int tick = 1; tick <= 3; ++tick) {
        ticks.tick();
        EXPECT_EQ(engine.added.size(), addedAtStart) << "scanned on tick " << tick;
        EXPECT_TRUE(engine.removed.empty()) << "scanned on tick " << tick;
    }
    ticks.tick();
    EXPECT_EQ(engine.added.size(), addedAtStart + 1);
    EXPECT_EQ(engine.added.back(), "WinMidi Input burst-sender:Pads");
    EXPECT_EQ(engine.removed, std::vector<std::string>{"WinMidi Input burst-sender:Old"});
    EXPECT_EQ(driver.getRescanCountdown(), -1);
    ticks.tick();
    ticks.tick();
    EXPECT_EQ(driver.getRescanCountdown(), -1);
    EXPECT_EQ(engine.added.size(), addedAtStart + 1);

    ASSERT_EQ(displayNames(driver), (std::vector<std::string>{"burst-sender:Keys", "burst-sender:Pads"}));
    EXPECT_EQ(driver.getInputs()[0], keys);
    EXPECT_EQ(keys->getIndex(), 0u);
    EXPECT_TRUE(keys->isOpen());
    EXPECT_TRUE(keys->isRunning());
    EXPECT_EQ(keys->getPort(), 7);
    sender.send("Keys", {0x90, 62, 90});
    const std::vector<MidiRecordingEngine::Received> received = engine.waitForEvents(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].device, keys);
    EXPECT_EQ(received[0].event.port, 7);
}

TEST(WinMidiDriver, NotesArriveOnceInOrderStampedByTheirFrames)
{
    TESSARO_REQUIRE_JACK();
    MidiRecordingEngine engine;
    testing_support::JackTestClient sender("notes-sender");
    ASSERT_FALSE(sender.addMidiOut("Keys").empty());
    ASSERT_TRUE(sender.activate());
    JackMidiRig rig(engine, "Notes In");
    ASSERT_TRUE(rig.scan());
    ASSERT_EQ(rig.driver.getInputs().size(), 1u);
    WinMidiInputDevice* keys = rig.driver.getInputs()[0];
    ASSERT_TRUE(openAndStart(keys, 2));
    // Sent once the program's client has run for a while, as it has when
    // someone plays.
    const uint32_t settled = sender.frameTime() + 2 * OV::HAF::JackCycleClock::kSettlingCycles * sender.bufferSize();
    while (int32_t(sender.frameTime() - settled) < 0)
        std::this_thread::sleep_for(10ms);

    // Offsets inside the period, and one past it (written on its last frame).
    const std::vector<uint32_t> offsets = {0, 1, 17, 100, 255, 400, 3, 254};
    for (size_t i = 0; i < offsets.size(); ++i)
        sender.sendAt(0, offsets[i], {0x90, uint8_t(60 + i), 100});
    ASSERT_TRUE(sender.waitSent());
    const std::vector<MidiRecordingEngine::Received> received = engine.waitForEvents(offsets.size());
    const std::vector<testing_support::JackTestClient::SentEvent> sent = sender.sent();
    ASSERT_EQ(sent.size(), offsets.size());
    ASSERT_EQ(received.size(), offsets.size());
    const uint32_t rate = sender.sampleRate();
    for (size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        const MidiEvent& event = received[i].event;
        EXPECT_EQ(event.kind, MidiEvent::kShortMessage);
        EXPECT_EQ(event.size, 40u);
        EXPECT_EQ(event.frameOffset, 0u);
        EXPECT_EQ(event.port, 2);
        EXPECT_EQ(event.message, noteOn(uint8_t(60 + i), 100));
        if (i == 0)
            continue;
        // The time between two notes is that of the frames between them,
        // give or take what smoothing the cycles' wake-ups leaves.
        const double frames = double(sent[i].frame - sent[0].frame);
        const double stamped = double(event.hostTime - received[0].event.hostTime);
        EXPECT_NEAR(stamped, frames * 1e6 / rate, 1000.0);
    }
}

TEST(WinMidiDriver, ActiveSensingIsDroppedStreamsAreParsedAndSysExPassesOnlyWhenAccepted)
{
    TESSARO_REQUIRE_JACK();
    MidiRecordingEngine engine;
    JackMidiSender sender("stream-sender");
    ASSERT_FALSE(sender.addPort("Keys").empty());
    JackMidiRig rig(engine, "Stream In");
    ASSERT_TRUE(rig.scan());
    WinMidiDriver& driver = rig.driver;
    ASSERT_EQ(driver.getInputs().size(), 1u);
    WinMidiInputDevice* keys = driver.getInputs()[0];
    ASSERT_TRUE(openAndStart(keys, 3));

    const Bytes identityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const std::vector<Bytes> sent = {
        {0x90, 0x3C, 0x64},
        {0xFE},
        {0xF8},
        {0x90, 0x3D, 0x64, 0x3D, 0x00}, // running status: a stream for the parser
        identityRequest,                // not accepted: assembled, then dropped
        {0xFA},
        {0x80, 0x3C, 0x00},
    };
    for (const Bytes& message : sent)
        sender.send("Keys", message);
    const std::vector<uint32_t> expected = {0x20903C64, 0x10F80000, 0x20903D64, 0x20903D00, 0x10FA0000, 0x20803C00};
    std::vector<MidiRecordingEngine::Received> received = engine.waitForEvents(expected.size());
    ASSERT_TRUE(sender.waitSent());
    std::this_thread::sleep_for(50ms);
    received = engine.waitForEvents(expected.size() + 1, 0ms);
    std::vector<uint32_t> messages;
    for (const auto& r : received) {
        messages.push_back(r.event.message);
        EXPECT_EQ(r.event.port, 3);
    }
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(engine.waitForSysEx(1, 0ms).empty());

    // 2 MiB in pieces, as a port delivers a long dump: the parser drops it
    // whole and stays ready for the next message.
    engine.acceptSysEx = true;
    constexpr size_t kPiece = 4096;
    constexpr size_t kHugeLength = 2u << 20;
    for (size_t offset = 0; offset < kHugeLength; offset += kPiece) {
        Bytes piece(kPiece, 0x11);
        if (offset == 0)
            piece[0] = 0xF0;
        if (offset + kPiece >= kHugeLength)
            piece.back() = 0xF7;
        sender.send("Keys", std::move(piece));
    }
    ASSERT_TRUE(sender.waitSent(30s));
    // A slow build may still be working through the dump and miss a cycle
    // or two of what follows; the small message is sent until one arrives.
    std::vector<std::shared_ptr<OV::AB::MidiSysExEvent>> sysEx;
    for (int attempt = 0; attempt < 20 && sysEx.empty(); ++attempt) {
        sender.send("Keys", identityRequest);
        sysEx = engine.waitForSysEx(1, 500ms);
    }
    ASSERT_FALSE(sysEx.empty());
    for (const auto& record : sysEx)
        EXPECT_EQ(record->length, 3u) << "only the small message passes";
    EXPECT_EQ(sysEx[0]->port, 3);
    EXPECT_EQ(sysEx[0]->manufacturerId[0], 0x7E);
}

TEST(WinMidiDriver, OwnPortFollowsTheDeviceRulesAndReceivesWhileRunning)
{
    TESSARO_REQUIRE_JACK();
    MidiRecordingEngine engine;
    JackMidiRig rig(engine, "Rules In");
    ASSERT_TRUE(rig.scan());
    WinMidiDriver& driver = rig.driver;
    WinMidiInputDevice* own = driver.getVirtualInput();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getName(), "Tessaro Virtual Input (Jack)");
    EXPECT_EQ(own->getUniqueId(), "WinMidi Input Tessaro Virtual Input (Jack)");
    EXPECT_EQ(engine.added, std::vector<std::string>{"WinMidi Input Tessaro Virtual Input (Jack)"});
    EXPECT_FALSE(own->requiresUniqueIdMatch());
    EXPECT_FALSE(own->sendSysEx(nullptr));

    EXPECT_FALSE(own->start());
    EXPECT_EQ(own->stop(), 0);
    EXPECT_EQ(own->close(), 0);
    own->setPort(9);
    ASSERT_TRUE(own->open());
    EXPECT_FALSE(own->open());
    ASSERT_TRUE(own->start());
    EXPECT_FALSE(own->start());
    EXPECT_EQ(own->close(), 1);
    EXPECT_TRUE(own->isOpen());
    EXPECT_TRUE(own->isRunning());

    JackMidiSender sender("rules-sender");
    ASSERT_FALSE(sender.addPort("out").empty());
    const std::vector<std::string> ours = sender.findPorts(":Rules In$", true);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_TRUE(sender.connect("out", ours[0]));
    sender.send("out", {0xB0, 0x40, 0x7F});
    std::vector<MidiRecordingEngine::Received> received = engine.waitForEvents(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].device, own);
    EXPECT_EQ(received[0].event.port, 9);
    EXPECT_EQ(received[0].event.message, 0x20B0407Fu);

    EXPECT_EQ(own->stop(), 0);
    EXPECT_FALSE(own->isRunning());
    EXPECT_EQ(own->stop(), 0);
    sender.send("out", {0xB0, 0x40, 0x00});
    ASSERT_TRUE(sender.waitSent());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine.waitForEvents(2, 0ms).size(), 1u) << "a stopped device passes nothing";
    EXPECT_EQ(own->close(), 0);
    EXPECT_FALSE(own->isOpen());
}

TEST(WinMidiDriver, TheEngineCreatesItAndHearsOfEveryRemovalInListOrder)
{
    TESSARO_REQUIRE_JACK();
    MidiRecordingEngine engine;
    JackMidiSender sender("release-sender");
    ASSERT_FALSE(sender.addPort("Keys").empty());
    ASSERT_FALSE(sender.addPort("Pads").empty());
    ASSERT_TRUE(engine.startDrivers());
    ASSERT_EQ(engine.getMidiDrivers().size(), 1u);
    EXPECT_EQ(engine.getMidiDrivers()[0]->getName(), "WinMidi");
    EXPECT_EQ(engine.added, (std::vector<std::string>{"WinMidi Input release-sender:Keys", "WinMidi Input release-sender:Pads",
                                                      "WinMidi Input Tessaro Virtual Input (Jack)"}));
    auto* driver = static_cast<WinMidiDriver*>(engine.getMidiDrivers()[0].get());
    ASSERT_TRUE(openAndStart(driver->getInputs()[1], 1));

    engine.stopDrivers();
    EXPECT_EQ(engine.removed, engine.added);
    EXPECT_TRUE(engine.getMidiDrivers().empty());
}

} // namespace
