/*
 * Checks how a host loads and saves its audio device, sample rate, block size, delay compensation
 * and MIDI device list. Most tests write registry values, build a host with made-up devices, call
 * one of its load methods and look at the device that resulted. Others save from a running host
 * and inspect the stored values, or load them into a second host. Where it matters what would
 * survive a crash, the settings file is read from disk instead of through the registry functions.
 */
#include "MidiTestDevices.h"
#include "StandAloneTestRig.h"

using namespace iface_testing;

namespace {

constexpr const char* kDevice = "AB2 AudioDevice";

// A value as the settings file on disk holds it.
std::optional<std::string> savedText(const std::string& name)
{
    // A store of its own, loaded anew on each call, sees what has reached the disk and not what
    // the running program holds in memory. A value that is missing or not a string gives nullopt,
    // which differs from a blank string.
    platform::SettingsStore store(platform::SettingsStore::userStorePath());
    store.load();
    const platform::SettingsValue* value = store.find("Software\\Orvelle\\Tessaro Application", name);
    if (value == nullptr || value->type != platform::SettingsValueType::kString) return std::nullopt;
    return value->bytes;
}

void forget(std::initializer_list<const char*> names)
{
    for (const char* name : names) OV::GP::deleteRegistryValue(name, false);
}

class InterfaceSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { deliverPostedEvents(); }

    SettingsFolder settings;
};

// With no device stored, loading reports failure without opening one, yet the device value then
// exists on disk as a blank string.
TEST_F(InterfaceSettingsTest, FirstStartOpensNothingAndLeavesTheDeviceValueBlank)
{
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}}}});
    ASSERT_TRUE(host.open());
    EXPECT_FALSE(host.loadAudioSettings());
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_EQ(host.getSuspendCount(), 0);
    EXPECT_EQ(savedText(kDevice), "");
}

// The device name is blanked on disk before the driver is called and written back once the device
// has opened. If the driver brings the program down in between, the next start finds a blank name
// and does not open the device again.
TEST_F(InterfaceSettingsTest, StoredDeviceOpensWithItsValueBlankOnDisk)
{
    OV::GP::writeRegistryString(kDevice, "Alpha Card", 0);
    OV::GP::writeRegistryUInt("AB2 AudioBlockSize", 256, 0);
    TestInterface host(2, 2, {{"Alpha", {{.name = "Other"}, {.name = "Card", .bufferSizeSettable = true}}}});
    ASSERT_TRUE(host.open());
    std::optional<std::string> whileOpening;
    // The hook runs inside the device's open call, the moment at which the disk must hold the
    // blank. Had it not run, whileOpening would be nullopt and the comparison would fail.
    host.device(0, 1).onOpen = [&] { whileOpening = savedText(kDevice); };

    EXPECT_TRUE(host.loadAudioSettings());
    EXPECT_EQ(whileOpening, "") << "a crash in the driver must not bring the device back";
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &host.device(0, 1));
    EXPECT_TRUE(host.isDeviceRunning());
    EXPECT_EQ(host.getOutputMap(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(host.getBlockSize(), 256u);
    EXPECT_EQ(savedText(kDevice), "Alpha Card");
}

// The device here does not declare its buffer size settable, so the stored 256 is ignored and the
// host adopts the device's 1024.
TEST_F(InterfaceSettingsTest, BlockSizeIsLeftToDevicesThatChooseTheirOwn)
{
    OV::GP::writeRegistryString(kDevice, "Alpha Card", 0);
    OV::GP::writeRegistryUInt("AB2 AudioBlockSize", 256, 0);
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card", .bufferSize = 1024}}}});
    ASSERT_TRUE(host.open());
    EXPECT_TRUE(host.loadAudioSettings());
    EXPECT_EQ(host.getBlockSize(), 1024u);
}

// A device that is merely absent must not lose its stored name, or it would not reopen once it is
// back. The second driver guards the matching: "Gone Alpha" contains the same two words, but the
// stored text is driver name first, then device name.
TEST_F(InterfaceSettingsTest, MissingDeviceKeepsItsNameForTheNextStart)
{
    OV::GP::writeRegistryString(kDevice, "Alpha Gone", 0);
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}}}, {"Gone", {{.name = "Alpha"}}}});
    ASSERT_TRUE(host.open());
    EXPECT_FALSE(host.loadAudioSettings());
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_EQ(host.device(0, 0).openAttempts, 0);
    EXPECT_EQ(savedText(kDevice), "Alpha Gone");
}

// The rate is looked up under the older name first, then under the current one, and falls back to
// 44100 when neither exists or the value is 0. The device is then asked to switch; if it refuses,
// as with 96000 here, its own 48000 stands and is what gets saved.
TEST_F(InterfaceSettingsTest, StoredRateIsUsedUnlessTheDeviceRefusesIt)
{
    struct Case {
        const char* what;
        std::optional<uint32_t> older;
        std::optional<uint32_t> stored;
        DeviceSpec device;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"older name preferred", 48000, 44100, {.name = "Card", .rate = 44100}, 48000},
        {"nothing stored", {}, {}, {.name = "Card", .rate = 48000}, 44100},
        {"zero counts as 44100", {}, 0, {.name = "Card", .rate = 48000}, 44100},
        {"refused: the device keeps its own",
         {},
         96000,
         {.name = "Card", .rate = 48000, .refusedRates = {96000}},
         48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saving at the end of each case stores a rate, which would otherwise be found by the next
        // case.
        forget({"AB2 SampleRate", "AB2 AudioSampleRate"});
        OV::GP::writeRegistryString(kDevice, "Alpha Card", 0);
        if (c.older) OV::GP::writeRegistryUInt("AB2 SampleRate", *c.older, 0);
        if (c.stored) OV::GP::writeRegistryUInt("AB2 AudioSampleRate", *c.stored, 0);
        TestInterface host(2, 2, {{"Alpha", {c.device}}});
        ASSERT_TRUE(host.open());
        EXPECT_TRUE(host.loadAudioSettings());
        EXPECT_EQ(host.device(0, 0).rate, c.expected);
        EXPECT_EQ(host.getDeviceSampleRate(), uint32_t(c.expected));
        // Loading deletes the older value. If it stayed, it would keep overriding the rate saved
        // under the current name.
        EXPECT_EQ(storedNumber("AB2 SampleRate"), std::nullopt);

        host.saveSettings();
        EXPECT_EQ(storedNumber("AB2 AudioSampleRate"), uint32_t(c.expected));
        EXPECT_EQ(storedNumber("AB2 AudioBlockSize"), 512u);
        EXPECT_EQ(storedText(kDevice), "Alpha Card");
        host.close();
        deliverPostedEvents();
    }
}

// A value above 300 is replaced by 0, not lowered to 300. 4000000000 does not fit a signed 32-bit
// integer and would turn into -294967296, which passes a plain upper limit, so the range has to be
// checked before or despite the conversion.
TEST_F(InterfaceSettingsTest, StoredDelayCompensationAboveTheLimitCountsAsNone)
{
    TestInterface host(2, 2, {});
    for (const auto& [stored, loaded] : {std::pair{301u, 0}, {300u, 300}, {0u, 0}, {4000000000u, 0}}) {
        OV::GP::writeRegistryUInt("AB2 MasterDelayComp", stored, 0);
        host.loadMasterDelayCompensation();
        EXPECT_EQ(host.getMasterDelayCompensation(), loaded) << stored;
    }
    host.setMasterDelayCompensation(150);
    host.saveSettings();
    EXPECT_EQ(storedNumber("AB2 MasterDelayComp"), 150u);
}

// Running devices and those waiting to return are saved as a gapless numbered list; stopped ones
// are left out. With ports 0 and 2 stopped and port 3 removed while running, the entries become 0:
// Port 1, 1: Port 3, 2: Port 4.
TEST_F(InterfaceSettingsTest, SavedMidiListHoldsTheRunningAndWaitingDevices)
{
    // Declared outside the block because the host is handed raw pointers: the devices have to
    // outlive it.
    std::vector<std::unique_ptr<RecordingMidiDevice>> ports;
    {
        TestInterface host(2, 2, {});
        ASSERT_TRUE(host.open());
        for (int i = 0; i < 5; ++i) {
            const int32_t type = i == 4 ? RecordingMidiDevice::kOutput : RecordingMidiDevice::kInput;
            ports.push_back(
                std::make_unique<RecordingMidiDevice>("Port " + std::to_string(i), "id-" + std::to_string(i), type));
            host.midiDeviceAdded(ports.back().get());
        }
        std::list<OV::AB::LockedMidiDevice*> slots;
        host.getMidiDevices(slots);
        int index = 0;
        for (OV::AB::LockedMidiDevice* slot : slots) {
            ASSERT_TRUE(slot->open() && slot->start());
            // Gives the slots ports 10 to 14 in list order, so that a port number found later
            // tells which device it belonged to.
            slot->setPort(10 + index++);
        }
        host.saveSettings();
        EXPECT_EQ(storedText("AB2 MidiDevice4 Name"), "Port 4");
        EXPECT_EQ(storedText("AB2 MidiDevice4 UID"), "id-4");
        EXPECT_EQ(storedNumber("AB2 MidiDevice4 PortID"), 14u);
        EXPECT_EQ(storedNumber("AB2 MidiDevice4 Type"), 1u);

        // Two stop; one goes away while running and waits for its return.
        slots.front()->stop();
        (*std::next(slots.begin(), 2))->stop();
        host.midiDeviceRemoved(ports[3].get());
        host.saveSettings();
        host.close();
        deliverPostedEvents();
    }
    EXPECT_EQ(storedText("AB2 MidiDevice2 Name"), "Port 4");
    // The first save wrote five entries and the second three. The surplus ones must be deleted, or
    // loading would run on into them.
    EXPECT_EQ(storedText("AB2 MidiDevice3 Name"), std::nullopt);
    EXPECT_EQ(storedNumber("AB2 MidiDevice3 PortID"), std::nullopt);

    settings.restart();
    TestInterface host(2, 2, {});
    ASSERT_TRUE(host.open());
    host.loadMidiSettings();
    std::list<OV::AB::LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    std::vector<std::string> names;
    for (OV::AB::LockedMidiDevice* slot : slots) {
        names.push_back(slot->getName());
        // None of the devices has been announced to this host, so the loaded slots carry stored
        // names, ports and types and wait for their devices to appear.
        EXPECT_TRUE(slot->isWaitingToOpen());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Port 1", "Port 3", "Port 4"}));
    EXPECT_EQ(slots.back()->getPort(), 14);
    EXPECT_EQ(slots.back()->getType(), 1);
}

// Loading reads entries from 0 upwards and stops at the first one without a usable port. Entry 2
// is complete but lies behind the gap, so just "A" is loaded. A stored -4711 is treated the same
// as a missing port.
TEST_F(InterfaceSettingsTest, MidiListEndsAtTheFirstIncompleteEntry)
{
    const auto store = [](int n, const char* name, std::optional<int32_t> port) {
        const std::string prefix = "AB2 MidiDevice" + std::to_string(n) + " ";
        OV::GP::writeRegistryString(prefix + "Name", name, 0);
        OV::GP::writeRegistryString(prefix + "UID", std::string("uid ") + name, 0);
        if (port) OV::GP::writeRegistryInt(prefix + "PortID", *port, 0);
        OV::GP::writeRegistryUInt(prefix + "Type", 0, 0);
    };
    for (const auto& missing : {std::optional<int32_t>{}, std::optional<int32_t>{-4711}}) {
        settings.restart();
        // The store helper writes no port when given nullopt, so a port left under this name would
        // make entry 1 complete.
        forget({"AB2 MidiDevice1 PortID"});
        store(0, "A", 1);
        store(1, "B", missing);
        store(2, "C", 3);
        TestInterface host(2, 2, {});
        host.loadMidiSettings();
        std::list<OV::AB::LockedMidiDevice*> slots;
        host.getMidiDevices(slots);
        ASSERT_EQ(slots.size(), 1u);
        EXPECT_EQ(slots.front()->getName(), "A");
    }
}

} // namespace
