/*
 * Checks that a MIDI device slot of the host outlives the device object in it, and how a
 * configuration is laid over the slots. The tests add and remove recording devices as a driver
 * would, then look at both sides: the device for its open, running and port state, the slot for
 * its device pointer and whether it waits to open. A slot that waits starts the matching device
 * when it arrives, which links the unplugging tests to the configuration test.
 */
#include "MidiTestDevices.h"
#include "StandAloneTestRig.h"

using namespace iface_testing;
using OV::AB::LockedMidiDevice;
using OV::AB::MidiDeviceEntry;

namespace {

std::vector<LockedMidiDevice*> slotsOf(OV::AB::InterfaceHAF& host)
{
    // Tests index this copy by the order in which devices were added, so a slot made later must
    // come after the existing ones.
    std::list<LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    return {slots.begin(), slots.end()};
}

class MidiDeviceSlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.open());
        host.setDefaultMidiPort(0);
    }
    // Events are delivered after the close, so that those posted by closing are handled while the
    // host still exists.
    void TearDown() override
    {
        host.close();
        deliverPostedEvents();
    }

    // Declared before the host, so it is constructed first and destroyed last.
    SettingsFolder settings;
    TestInterface host{2, 2, {}};
};

TEST_F(MidiDeviceSlotTest, ReturningDeviceTakesUpWhereItWas)
{
    RecordingMidiDevice keys("Keys", "usb-1");
    RecordingMidiDevice pads("Pads", "usb-2");
    host.midiDeviceAdded(&keys);
    host.midiDeviceAdded(&pads);
    ASSERT_EQ(slotsOf(host).size(), 2u);
    // The references are kept across removal and return, so the slot objects themselves must stay
    // alive and be reused.
    LockedMidiDevice& keysSlot = *slotsOf(host)[0];
    LockedMidiDevice& padsSlot = *slotsOf(host)[1];
    EXPECT_EQ(keys.getPort(), 0);
    EXPECT_FALSE(keys.isOpen()) << "a new device stays closed";
    ASSERT_TRUE(keysSlot.open() && keysSlot.start());
    keysSlot.setPort(3);
    // Opened but not started: after removal this slot must not wait, and its returning device
    // stays closed.
    ASSERT_TRUE(padsSlot.open());

    host.midiDeviceRemoved(&keys);
    host.midiDeviceRemoved(&pads);
    EXPECT_FALSE(keys.isOpen());
    EXPECT_FALSE(pads.isOpen());
    EXPECT_EQ(keysSlot.getDevice(), nullptr);
    EXPECT_TRUE(keysSlot.isWaitingToOpen());
    EXPECT_FALSE(padsSlot.isWaitingToOpen());

    // The driver makes new objects for the ports that come back.
    RecordingMidiDevice keysAgain("Keys", "usb-1");
    RecordingMidiDevice padsAgain("Pads", "usb-2");
    host.midiDeviceAdded(&keysAgain);
    host.midiDeviceAdded(&padsAgain);
    EXPECT_EQ(slotsOf(host).size(), 2u);
    EXPECT_EQ(keysSlot.getDevice(), &keysAgain);
    EXPECT_TRUE(keysAgain.isRunning());
    // Port 3 was set on the slot while the old object was in it; the new object must receive it.
    EXPECT_EQ(keysAgain.getPort(), 3);
    EXPECT_FALSE(keysSlot.isWaitingToOpen());
    EXPECT_EQ(padsSlot.getDevice(), &padsAgain);
    EXPECT_FALSE(padsAgain.isOpen());
}

TEST(MidiDeviceSlots, DeviceUnderANewIdReopensWhenItsNameWasRunning)
{
    struct Case {
        const char* what;
        bool wasRunning;
        bool uniqueIdOnly;
        bool interfaceOpen;
        bool reopened;
    };
    const Case cases[] = {
        {"was running", true, false, true, true},
        {"was not running", false, false, true, false},
        {"device matches by id only", true, true, true, false},
        {"interface not started", true, false, false, false},
    };
    SettingsFolder settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestInterface host(2, 2, {});
        if (c.interfaceOpen) ASSERT_TRUE(host.open());
        RecordingMidiDevice first("Keys", "usb-1");
        host.midiDeviceAdded(&first);
        // The slot starts even where the host was not opened, so in that case only the host's
        // state prevents the reopening.
        if (c.wasRunning) ASSERT_TRUE(slotsOf(host)[0]->open() && slotsOf(host)[0]->start());
        host.midiDeviceRemoved(&first);

        RecordingMidiDevice moved("Keys", "usb-7", RecordingMidiDevice::kInput, c.uniqueIdOnly);
        host.midiDeviceAdded(&moved);
        // The new id gets a slot of its own beside the old one, even when the name match reopens
        // it.
        EXPECT_EQ(slotsOf(host).size(), 2u);
        EXPECT_EQ(moved.isRunning(), c.reopened);
        if (c.interfaceOpen) host.close();
        deliverPostedEvents();
    }
}

TEST_F(MidiDeviceSlotTest, ConfigurationOpensNamedDevicesWaitsForAbsentOnesAndClosesOthers)
{
    RecordingMidiDevice keys("Keys", "usb-1");
    RecordingMidiDevice pads("Pads", "usb-2");
    RecordingMidiDevice out("Keys", "usb-1-out", RecordingMidiDevice::kOutput);
    host.midiDeviceAdded(&keys);
    host.midiDeviceAdded(&pads);
    host.midiDeviceAdded(&out);
    // Running beforehand, so that the configuration, which does not name it, has something to
    // close.
    ASSERT_TRUE(slotsOf(host)[1]->open() && slotsOf(host)[1]->start());

    std::vector<MidiDeviceEntry> entries = {
        {.uniqueId = "usb-1", .name = "Keys", .type = 0, .port = 2},
        {.uniqueId = "usb-9", .name = "Drums", .type = 0, .port = 4},
        // Matches the Keys input by name too: the later port wins.
        {.uniqueId = "", .name = "Keys", .type = 0, .port = 6},
    };
    host.applyMidiConfiguration(entries, true, true, true, true);
    // An entry counts as matched even when its device is absent, as with Drums.
    for (const MidiDeviceEntry& entry : entries) EXPECT_TRUE(entry.matched) << entry.name;

    EXPECT_TRUE(keys.isRunning());
    EXPECT_EQ(keys.getPort(), 6);
    EXPECT_FALSE(pads.isOpen());
    EXPECT_EQ(pads.getPort(), -1);
    EXPECT_FALSE(out.isOpen()) << "same name, other type";
    const std::vector<LockedMidiDevice*> slots = slotsOf(host);
    // Three devices were added; the absent Drums gets the fourth slot, which its device fills
    // later without adding a fifth.
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[3]->getName(), "Drums");
    EXPECT_EQ(slots[3]->getDevice(), nullptr);
    EXPECT_TRUE(slots[3]->isWaitingToOpen());

    RecordingMidiDevice drums("Drums", "usb-9");
    host.midiDeviceAdded(&drums);
    EXPECT_EQ(slotsOf(host).size(), 4u);
    EXPECT_TRUE(drums.isRunning());
    EXPECT_EQ(drums.getPort(), 4);
}

TEST_F(MidiDeviceSlotTest, MatchedDeviceThatCannotStartIsClosedAgain)
{
    class OpensButWillNotStart : public RecordingMidiDevice {
    public:
        using RecordingMidiDevice::RecordingMidiDevice;
        // Opening is inherited and only the start fails, so a device left open after that failure
        // would show here.
        bool start() override { return false; }
    };
    OpensButWillNotStart keys("Keys", "usb-1");
    host.midiDeviceAdded(&keys);
    std::vector<MidiDeviceEntry> entries = {{.uniqueId = "usb-1", .name = "Keys", .type = 0, .port = 1}};
    host.applyMidiConfiguration(entries, true, true, true, true);
    EXPECT_FALSE(keys.isOpen());
}

} // namespace
