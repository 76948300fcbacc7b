#include "abframework/WinMidiDriver.h"
#include "abframework/WinMidiInputDevice.h"
#include "abframework/WinMidiOutputDevice.h"
#include "abframework/WinMidiPortOutputDevice.h"
#include "abframework/WinMidiStreamOutputDevice.h"

#include "ab/HostTime.h"

#include "FakeMidiOutputs.h"
#include "JackTestClient.h"
#include "JackTestServer.h"
#include "abframework/JackCycleClock.h"
#include "abframework/JackDriver.h"
#include "MidiRecordingEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using abframework_testing::EventBuffer;
using abframework_testing::FakeMidiOutputs;
using OV::HAF::WinMidiDriver;
using OV::HAF::WinMidiOutputDevice;
using testing_support::MidiRecordingEngine;

std::vector<std::string> outputNames(const WinMidiDriver& driver)
{
    std::vector<std::string> names;
    for (WinMidiOutputDevice* device : driver.getOutputs())
        names.push_back(device->getName());
    return names;
}

// The driver over a port list of the test's own; scans run without the
// timer and the notifications, and list no inputs.
struct FakeOutputsDriver {
    FakeOutputsDriver()
    {
        auto owned = std::make_unique<FakeMidiOutputs>();
        outputs = owned.get();
        driver.useMidiOutputs(std::move(owned));
    }

    MidiRecordingEngine engine;
    WinMidiDriver driver{&engine};
    FakeMidiOutputs* outputs;
};

TEST(WinMidiDriverOutputs, DuplicatesCountUpAndTheRemainingPortTakesOverTheFirstName)
{
    FakeOutputsDriver rig;
    rig.outputs->addPort(0, "Keys", "keys-a:Keys 20:0");
    rig.outputs->addPort(1, "Keys", "keys-b:Keys 21:0");
    rig.outputs->addPort(4, "Pads", "pads:Pads 22:0");
    ASSERT_TRUE(rig.driver.enumerateDevices());
    EXPECT_EQ(outputNames(rig.driver), (std::vector<std::string>{"Keys", "Keys #2", "Pads"}));
    EXPECT_EQ(rig.engine.added,
              (std::vector<std::string>{"WinMidi Output Keys", "WinMidi Output Keys #2", "WinMidi Output Pads"}));
    for (WinMidiOutputDevice* device : rig.driver.getOutputs()) {
        EXPECT_EQ(device->getType(), OV::HAF::MidiDevice::kOutput);
        EXPECT_NE(dynamic_cast<OV::HAF::WinMidiStreamOutputDevice*>(device), nullptr) << "the stream device by default";
    }
    EXPECT_EQ(rig.driver.findDevice(4), rig.driver.getOutputs()[2]);

    WinMidiOutputDevice* keys = rig.driver.getOutputs()[0];
    WinMidiOutputDevice* pads = rig.driver.getOutputs()[2];
    keys->setPort(5);
    ASSERT_TRUE(keys->open());
    ASSERT_TRUE(keys->start());
    abframework_testing::FakeConnection* keysConnection = rig.outputs->lastConnection;

    // The first Keys goes: the second is now the first of its name, and the
    // open, running device of that name follows it to its port.
    rig.outputs->ports.clear();
    rig.outputs->addPort(0, "Pads", "pads:Pads 22:0");
    rig.outputs->addPort(1, "Keys", "keys-b:Keys 21:0");
    ASSERT_TRUE(rig.driver.enumerateDevices());
    EXPECT_EQ(rig.driver.getOutputs(), (std::vector<WinMidiOutputDevice*>{pads, keys}));
    EXPECT_EQ(rig.engine.removed, std::vector<std::string>{"WinMidi Output Keys #2"});
    EXPECT_EQ(rig.engine.added.size(), 3u);
    EXPECT_EQ(keys->getIndex(), 1u);
    EXPECT_EQ(pads->getIndex(), 0u);
    EXPECT_TRUE(keys->isOpen());
    EXPECT_TRUE(keys->isRunning());
    EXPECT_EQ(keys->getPort(), 5);
    EXPECT_EQ(keysConnection->systemName, "keys-b:Keys 21:0");
    EXPECT_EQ(keysConnection->reconnects, 1);

    // A port missing at one scan comes back with a new device.
    rig.outputs->ports.pop_back();
    ASSERT_TRUE(rig.driver.enumerateDevices());
    rig.outputs->addPort(1, "Keys", "keys-b:Keys 21:0");
    ASSERT_TRUE(rig.driver.enumerateDevices());
    EXPECT_EQ(rig.engine.removed, (std::vector<std::string>{"WinMidi Output Keys #2", "WinMidi Output Keys"}));
    EXPECT_EQ(rig.engine.added.back(), "WinMidi Output Keys");
    ASSERT_EQ(rig.driver.getOutputs().size(), 2u);
    EXPECT_FALSE(rig.driver.getOutputs()[1]->isOpen());

    rig.driver.releaseDevices();
    EXPECT_TRUE(rig.driver.getOutputs().empty());
    EXPECT_EQ(rig.engine.removed.size(), 4u);
}

TEST(WinMidiDriverOutputs, WhileUsePortOutputIsOnTheScanMakesPortDevices)
{
    FakeOutputsDriver rig;
    rig.outputs->addPort(0, "Synth", "synth:Synth");
    OV::HAF::usePortOutput = true;
    const bool scanned = rig.driver.enumerateDevices();
    OV::HAF::usePortOutput = false;
    ASSERT_TRUE(scanned);
    ASSERT_EQ(rig.driver.getOutputs().size(), 1u);
    EXPECT_NE(dynamic_cast<OV::HAF::WinMidiPortOutputDevice*>(rig.driver.getOutputs()[0]), nullptr);
    EXPECT_EQ(rig.engine.added, std::vector<std::string>{"WinMidi Output Synth"});
}

// The real thing through Jack: an input and an output of one name are each
// named by client and port, known by their port's name alone to the
// settings of older versions, and a buffer sent to the output reaches the
// port, in order and whole.
TEST(WinMidiDriverOutputs, AJackOutputReceivesWhatTheDeviceSends)
{
    TESSARO_REQUIRE_JACK();
    testing_support::JackTestClient sender("outputs-sender");
    testing_support::JackTestClient receiver("outputs-receiver");
    ASSERT_FALSE(sender.addMidiOut("Keys").empty());
    ASSERT_FALSE(receiver.addMidiIn("Keys").empty());
    ASSERT_TRUE(sender.activate());
    ASSERT_TRUE(receiver.activate());
    MidiRecordingEngine engine;
    OV::HAF::JackDriver jack(&engine);
    ASSERT_TRUE(jack.scanDevices());
    WinMidiDriver driver(&engine, &jack.getMidiPorts(), "Outputs In");
    ASSERT_TRUE(driver.scanDevices());
    ASSERT_EQ(driver.getInputs().size(), 1u);
    EXPECT_EQ(driver.getInputs()[0]->getName(), "outputs-sender:Keys");
    EXPECT_EQ(driver.getInputs()[0]->getFormerUniqueId(), "WinMidi Input Keys");
    EXPECT_EQ(outputNames(driver), std::vector<std::string>{"outputs-receiver:Keys"}) << "our own input port is left out";
    EXPECT_EQ(driver.getOutputs()[0]->getFormerUniqueId(), "WinMidi Output Keys");
    EXPECT_NE(std::find(engine.added.begin(), engine.added.end(), "WinMidi Output outputs-receiver:Keys"),
              engine.added.end());

    WinMidiOutputDevice* keys = driver.getOutputs()[0];
    ASSERT_TRUE(keys->open());
    ASSERT_TRUE(keys->start());
    // The program's cycle starts have settled, as they have once it has
    // played for a moment: a time then maps onto a frame the same way from
    // one cycle to the next.
    const uint32_t started = receiver.frameTime();
    const uint32_t settled = 2 * OV::HAF::JackCycleClock::kSettlingCycles * testing_support::JackTestServer::kPeriod;
    for (int i = 0; i < 1000 && receiver.frameTime() - started < settled; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EventBuffer events;
    // Far enough ahead that a busy machine cannot make them late: each goes
    // out on the frame its time gives.
    const uint64_t soon = OV::AB::currentTimeUs() + 200000;
    events.shortMessage(soon, 0x90, 60, 100).shortMessage(soon + 2000, 0xC0, 5).shortMessage(soon + 4000, 0x80, 60, 0);
    EXPECT_TRUE(keys->send(events.list()));
    for (int i = 0; i < 1000 && receiver.received().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<testing_support::JackTestClient::ReceivedEvent> received = receiver.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].bytes, (abframework_testing::Bytes{0x90, 60, 100}));
    EXPECT_EQ(received[1].bytes, (abframework_testing::Bytes{0xC0, 5}));
    EXPECT_EQ(received[2].bytes, (abframework_testing::Bytes{0x80, 60, 0}));
    // 2 ms apart, on the frames their times give (within the rounding to
    // the frame).
    EXPECT_NEAR(double(received[1].frame - received[0].frame), 96.0, 1.0);
    EXPECT_NEAR(double(received[2].frame - received[1].frame), 96.0, 1.0);
    EXPECT_EQ(keys->getRefusedCount(), 0u);
    keys->stop();
    keys->close();
    driver.releaseDevices();
}

} // namespace
