/*
 * Exercises how a host routes instrument channels to device channels, and how that routing is
 * stored and found again. Routing comes from three sources: the text form given to parseRouting,
 * numbered registry values kept under a driver and device name, and a binary routing file whose
 * path sits in the registry. A route map has one entry per instrument channel, holding a device
 * channel or -1 for no connection. The tests preload settings or change routes, select a device of
 * a made-up driver, then compare the maps, the device's enable flags and the stored values.
 */
#include "StandAloneTestRig.h"

#include "TempFolder.h"
#include "gp/TextConversion.h"

#include <filesystem>

using namespace iface_testing;

namespace {

using Map = std::vector<int32_t>;

// Holds the path of a routing file. The path stays stored when the file was applied and is blanked
// when it could not be.
constexpr const char* kRoutingFile = "AB2 AudioIO UserConfigFile";

// The key is the driver name, a space and the device name; the index is the instrument channel and
// the stored number the device channel. outputValue("Alpha Card", 3) gives "AB2 OutputChannel
// Alpha Card 3".
std::string outputValue(const std::string& key, int index)
{
    return "AB2 OutputChannel " + key + " " + std::to_string(index);
}

std::string inputValue(const std::string& key, int index)
{
    return "AB2 InputChannel " + key + " " + std::to_string(index);
}

// Returning nullopt keeps a missing value apart from a stored 0 or -1, which the checks for
// deleted values depend on.
std::optional<int32_t> storedChannel(const std::string& name)
{
    int32_t value = 0;
    if (!OV::GP::readRegistryInt(name, 0, value, 0)) return std::nullopt;
    return value;
}

void appendUInt32(std::string& bytes, uint32_t value)
{
    // Shifting by 0, 8, 16 and 24 puts the lowest byte first whatever the machine's byte order: 5
    // becomes 05 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((value >> shift) & 0xFF));
}

// One string of the routing file: a u32 count of UTF-16 code units, then the
// units, both little-endian.
void appendText(std::string& bytes, const std::u16string& text)
{
    appendUInt32(bytes, uint32_t(text.size()));
    for (const char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
}

// The three texts follow each other without header or terminator, so offsets follow from the name
// lengths. With "Alpha" the device count starts at 4 + 5 * 2 = 14; with "Card" after it the
// routing count starts at 14 + 4 + 4 * 2 = 26. The damaged files below are patched at these
// offsets.
std::string routingFile(const std::u16string& driver, const std::u16string& device, const std::u16string& routing)
{
    std::string bytes;
    appendText(bytes, driver);
    appendText(bytes, device);
    appendText(bytes, routing);
    return bytes;
}

class InterfaceRoutingStoreTest : public ::testing::Test {
protected:
    // Runs after the hosts local to the test are gone but before the settings and files members
    // are destroyed, so events still queued are handled while both folders exist.
    void TearDown() override { deliverPostedEvents(); }

    SettingsFolder settings;
    testing_support::TempFolder files;
};

// Parsing first drops the existing routes and then applies items from left to right. It stops at
// the first malformed item but keeps what came before: "O0 1,I0x1,O1 0" fails with output 0 on
// device channel 1, and its last item is not applied. Text without a single item fails too, while
// "none" succeeds and connects nothing.
TEST_F(InterfaceRoutingStoreTest, RoutingTextConnectsExactlyTheItemsItNames)
{
    struct Case {
        const char* text;
        bool parsed;
        Map inputs;
        Map outputs;
    };
    // In the case with empty items, " O2 2" begins with a space instead of O and is therefore
    // skipped like "X0 1" and the lowercase "o1 1". "O3 " has no digits after its space and so
    // lands on device channel 0.
    const std::vector<Case> cases = {
        {"I0 1,O1 0,", true, {1, -1}, {-1, 0, -1, -1}},
        {"I0 0,I1 1,O0 2,O1 3,", true, {0, 1}, {2, 3, -1, -1}},
        {"none", true, {-1, -1}, {-1, -1, -1, -1}},
        {"", false, {-1, -1}, {-1, -1, -1, -1}},
        {"I0x1", false, {-1, -1}, {-1, -1, -1, -1}},
        {"O0 1,I0x1,O1 0", false, {-1, -1}, {1, -1, -1, -1}},
        {"O 1", false, {-1, -1}, {-1, -1, -1, -1}},
        {"O2", false, {-1, -1}, {-1, -1, -1, -1}},
        // Empty items and other letters are skipped; a missing device channel is 0.
        {",,X0 1,o1 1, O2 2,O3 ,I1 1", true, {-1, 1}, {-1, -1, -1, 0}},
        // Beyond the instrument nothing happens; beyond the device nothing is connected.
        {"O4 0,I9 0,O0 4,O1 99999999999999999999,O99999999999 1,O2 1", true, {-1, -1}, {-1, -1, 1, -1}},
        // The channel is what its digits say.
        {"O0 3x", true, {-1, -1}, {3, -1, -1, -1}},
        // One device channel, one instrument channel: the later item wins.
        {"O0 2,O1 2", true, {-1, -1}, {-1, 2, -1, -1}},
    };
    TestInterface host(2, 4, {{"Alpha", {{.name = "Card", .outputs = 4}}}});
    ASSERT_TRUE(host.open());
    RecordingAudioDevice& card = host.device(0, 0);
    ASSERT_TRUE(host.selectAudioDevice(&card, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case starts from a straight routing, so a -1 in the result shows that parsing
        // removed a connection and not that none had existed.
        for (uint32_t i = 0; i < 4; ++i) host.setRoute(i, int32_t(i), true);
        for (uint32_t i = 0; i < 2; ++i) host.setRoute(i, int32_t(i), false);
        EXPECT_EQ(host.parseRouting(c.text), c.parsed);
        EXPECT_EQ(host.getInputMap(), c.inputs);
        EXPECT_EQ(host.getOutputMap(), c.outputs);
        // A device output is enabled exactly when some instrument output feeds it. For "O0 2,O1 2"
        // that leaves device output 2 on and the other three off.
        for (int32_t channel = 0; channel < 4; ++channel) {
            const bool fed = std::find(c.outputs.begin(), c.outputs.end(), channel) != c.outputs.end();
            EXPECT_EQ(card.outputsEnabled[size_t(channel)], fed) << "device output " << channel;
        }
        for (uint32_t output = 0; output < 4; ++output)
            EXPECT_EQ(host.instrument->isOutputConnected(output), c.outputs[output] >= 0) << "output " << output;
    }
}

// Saving writes a value for a connected channel and deletes the value of an unconnected one. A
// leftover value would reconnect the channel at the next start.
TEST_F(InterfaceRoutingStoreTest, SavingKeepsOnlyTheConnectedChannels)
{
    TestInterface host(2, 4, {{"Alpha", {{.name = "Card", .outputs = 4}}}});
    ASSERT_TRUE(host.open());
    // The value names are built from the current device, so without one there is nothing to save
    // under.
    EXPECT_FALSE(host.saveDeviceChannelKeys());
    host.chooseAudioDevice(&host.device(0, 0));
    // Written after the device was chosen, so it does not affect the current map. It gives saving
    // something to delete: without it, the check for output 3 would also pass if unconnected
    // channels were merely skipped.
    OV::GP::writeRegistryInt(outputValue("Alpha Card", 3), 3, 0);
    ASSERT_TRUE(host.setRoute(3, -1, true));
    ASSERT_TRUE(host.setRoute(0, 2, true)); // takes device output 2 from output 2
    ASSERT_TRUE(host.setRoute(1, -1, false));

    host.saveSettings();
    EXPECT_EQ(storedChannel(outputValue("Alpha Card", 0)), 2);
    EXPECT_EQ(storedChannel(outputValue("Alpha Card", 1)), 1);
    EXPECT_EQ(storedChannel(outputValue("Alpha Card", 2)), std::nullopt);
    EXPECT_EQ(storedChannel(outputValue("Alpha Card", 3)), std::nullopt) << "deleted, not -1";
    EXPECT_EQ(storedChannel(inputValue("Alpha Card", 0)), 0);
    EXPECT_EQ(storedChannel(inputValue("Alpha Card", 1)), std::nullopt);

    // The next start brings it back.
    host.close();
    deliverPostedEvents();
    settings.restart();
    TestInterface next(2, 4, {{"Alpha", {{.name = "Card", .outputs = 4}}}});
    ASSERT_TRUE(next.open());
    ASSERT_TRUE(next.loadAudioSettings());
    // Outputs 2 and 3 have no value and stay unconnected. The straight default routing does not
    // fill them in, because other channels of this device do have values.
    EXPECT_EQ(next.getOutputMap(), (Map{2, 1, -1, -1}));
    EXPECT_EQ(next.getInputMap(), (Map{0, -1}));
    EXPECT_EQ(next.device(0, 0).outputsEnabled, (std::vector<bool>{false, true, true, false}));
}

// The straight default applies when no usable value exists for the device, inputs and outputs
// taken together. In the second case the stored outputs alone leave both inputs at -1, and channel
// 5 is dropped because the device has just two outputs. Each default also ends at the device's
// channel count: with one input, the second instrument input stays at -1.
TEST_F(InterfaceRoutingStoreTest, StoredValuesAreLimitedToTheDevicesChannels)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> outputValues;
        Map outputs;
        Map inputs;
    };
    const std::vector<Case> cases = {
        {"nothing stored: each channel to its own", {}, {0, 1, -1, -1}, {0, -1}},
        {"channels the device lacks", {{0, 1}, {1, 5}, {3, 0}}, {1, -1, -1, 0}, {-1, -1}},
        {"a stored -1 counts as nothing stored", {{2, -1}}, {0, 1, -1, -1}, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one settings folder, so the output values of the previous case have to
        // go first.
        for (int i = 0; i < 4; ++i) OV::GP::deleteRegistryValue(outputValue("Alpha Card", i), false);
        for (const auto& [index, channel] : c.outputValues)
            OV::GP::writeRegistryInt(outputValue("Alpha Card", index), channel, 0);
        TestInterface host(2, 4, {{"Alpha", {{.name = "Card", .inputs = 1, .outputs = 2}}}});
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
        EXPECT_EQ(host.getOutputMap(), c.outputs);
        EXPECT_EQ(host.getInputMap(), c.inputs);
        host.close();
        deliverPostedEvents();
    }
}

// The older value names carry no device name. The first device selected takes them over, in
// preference to values under its own name, and they are deleted so that the next device does not
// inherit them.
TEST_F(InterfaceRoutingStoreTest, OlderValuesAreTakenOverOnceAndDeleted)
{
    OV::GP::writeRegistryInt("AB2 OutputChannel 0", 1, 0);
    OV::GP::writeRegistryInt("AB2 OutputChannel 1", 0, 0);
    OV::GP::writeRegistryInt("AB2 InputChannel 1", 0, 0);
    OV::GP::writeRegistryInt(outputValue("Alpha Card", 0), 0, 0); // the older values win
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}, {.name = "Other"}}}});
    ASSERT_TRUE(host.open());

    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    EXPECT_EQ(host.getOutputMap(), (Map{1, 0}));
    // Input 0 has no older value and is left unconnected, since the older values as a set replace
    // the default routing.
    EXPECT_EQ(host.getInputMap(), (Map{-1, 0}));
    for (const char* name : {"AB2 OutputChannel 0", "AB2 OutputChannel 1", "AB2 InputChannel 0", "AB2 InputChannel 1"})
        EXPECT_EQ(storedChannel(name), std::nullopt) << name;

    // Taken over by the device that loaded them; the next device has its own.
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 1), true));
    EXPECT_EQ(host.getOutputMap(), (Map{0, 1}));
    // Switching to the other device saved the routing of the one being left, so the taken-over 1
    // has replaced the 0 stored at the start.
    EXPECT_EQ(storedChannel(outputValue("Alpha Card", 0)), 1);
    EXPECT_EQ(storedChannel(inputValue("Alpha Card", 0)), std::nullopt);
}

TEST_F(InterfaceRoutingStoreTest, EachDeviceGetsBackItsRoutingWhenSelectedAgain)
{
    TestInterface host(2, 4, {{"Alpha", {{.name = "One"}, {.name = "Two", .inputs = 4, .outputs = 4}}}});
    ASSERT_TRUE(host.open());
    RecordingAudioDevice& one = host.device(0, 0);
    RecordingAudioDevice& two = host.device(0, 1);
    host.chooseAudioDevice(&one);
    ASSERT_EQ(host.getOutputMap(), (Map{0, 1, -1, -1}));
    // Output 0 takes device channel 1 away from output 1, giving {1, -1, -1, -1}; the next line
    // then puts output 1 on the freed channel 0, which completes the swap.
    host.setRoute(0, 1, true);
    host.setRoute(1, 0, true);
    host.setRoute(1, -1, false);

    host.chooseAudioDevice(&two);
    EXPECT_FALSE(one.isOpen());
    EXPECT_EQ(host.getOutputMap(), (Map{0, 1, 2, 3}));
    EXPECT_EQ(host.getInputMap(), (Map{0, 1}));
    EXPECT_EQ(storedChannel(outputValue("Alpha One", 0)), 1);
    EXPECT_EQ(storedChannel(outputValue("Alpha One", 1)), 0);
    EXPECT_EQ(storedChannel(inputValue("Alpha One", 1)), std::nullopt);
    host.setRoute(2, -1, true);
    host.setRoute(0, 3, false);

    // Clears the flags recorded during the first selection, so that the check further down sees
    // what selecting the device again has enabled.
    one.outputsEnabled.assign(2, false);
    host.chooseAudioDevice(&one);
    EXPECT_EQ(host.getOutputMap(), (Map{1, 0, -1, -1}));
    EXPECT_EQ(host.getInputMap(), (Map{0, -1}));
    EXPECT_EQ(one.outputsEnabled, (std::vector<bool>{true, true}));
    EXPECT_EQ(one.inputsEnabled, (std::vector<bool>{true, false}));

    host.chooseAudioDevice(&two);
    EXPECT_EQ(host.getOutputMap(), (Map{0, 1, -1, 3}));
    EXPECT_EQ(host.getInputMap(), (Map{3, 1}));

    // A withdrawn current device keeps the routing it had.
    host.setRoute(3, 2, true);
    // Plugging and unplugging are reported from a thread other than the test's. The routing must
    // already be stored when the unplug call returns, because it is checked before any posted
    // event is delivered.
    std::thread([&] { host.driver(0).unplug(1); }).join();
    EXPECT_TRUE(host.hasNoDevice());
    EXPECT_EQ(storedChannel(outputValue("Alpha Two", 3)), 2);
    EXPECT_EQ(storedChannel(outputValue("Alpha Two", 2)), std::nullopt);
    std::thread([&] { host.driver(0).plugIn(1); }).join();
    // The return of the device is checked after the posted events have run. It then becomes
    // current again with output 3 on channel 2, as it was when withdrawn.
    deliverPostedEvents();
    EXPECT_EQ(host.getCurrentDevice().getDevice(), &two);
    EXPECT_EQ(host.getOutputMap(), (Map{0, 1, -1, 2}));
    EXPECT_EQ(host.getInputMap(), (Map{3, 1}));
}

// The file's names are UTF-16 and the registry's are UTF-8, so they must be converted before they
// can match. The device name is 8 units long in the file (6 plus the surrogate pair) and 10 bytes
// in the registry.
TEST_F(InterfaceRoutingStoreTest, RoutingFileOfTheStartupDeviceIsAppliedAndKept)
{
    // The device name needs a surrogate pair in UTF-16.
    const std::string path = files.file("routing.cfg");
    files.write("routing.cfg", routingFile(u"Alpha", u"Karte \U0001F3B9", u"I1 0,O0 1,O1 0,"));
    OV::GP::writeRegistryString(kRoutingFile, path, 0);
    OV::GP::writeRegistryString("AB2 AudioDevice", "Alpha Karte \xF0\x9F\x8E\xB9", 0);
    OV::GP::writeRegistryInt(outputValue("Alpha Karte \xF0\x9F\x8E\xB9", 0), 0, 0); // the file wins
    TestInterface host(2, 2, {{"Alpha", {{.name = "Karte \xF0\x9F\x8E\xB9"}}}});
    ASSERT_TRUE(host.open());

    ASSERT_TRUE(host.loadAudioSettings());
    EXPECT_EQ(host.getOutputMap(), (Map{1, 0}));
    EXPECT_EQ(host.getInputMap(), (Map{-1, 0}));
    EXPECT_EQ(storedText(kRoutingFile), path);
    // Rereads the settings from disk, so the second check does not rest on values held in memory.
    settings.reloadWithoutSaving();
    EXPECT_EQ(storedText(kRoutingFile), path) << "written back and saved";
}

// A file that is missing, damaged or meant for another device leaves selection working from the
// stored channel values. Its path is blanked, in memory and on disk, so later starts do not try it
// again.
TEST_F(InterfaceRoutingStoreTest, RoutingFileThatDoesNotFitIsNotTriedAgain)
{
    std::string cut = routingFile(u"Alpha", u"Card", u"O0 1,O1 0,");
    // Removes the last unit and half of the one before it and a further byte's share of neither
    // text count: the count still promises 10 units, but 17 of their 20 bytes remain.
    cut.resize(cut.size() - 3);
    std::string hugeDevice = routingFile(u"Alpha", u"", u"");
    // As a byte length this count, doubled, no longer fits in 32 bits, so a reader has to compare
    // it with the bytes left without wrapping.
    hugeDevice.replace(14, 4, "\xFF\xFF\xFF\xFF", 4);
    std::string hugeRouting = routingFile(u"Alpha", u"Card", u"O0 1");
    // The explicit length is needed because the replacement begins with a zero byte and would
    // otherwise be taken as an empty string.
    hugeRouting.replace(26, 4, "\x00\x00\x00\x40", 4);
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"no such file", std::nullopt},
        {"another device", routingFile(u"Alpha", u"Other", u"O0 1,O1 0,")},
        {"another driver", routingFile(u"Beta", u"Card", u"O0 1,O1 0,")},
        {"no driver name", routingFile(u"", u"Card", u"O0 1,O1 0,")},
        {"a malformed item", routingFile(u"Alpha", u"Card", u"O0 1,O1x0,")},
        {"no routing text", routingFile(u"Alpha", u"Card", u"")},
        {"cut inside the routing text", cut},
        {"cut inside a count", std::string("\x05\x00\x00\x00" "A\0l\0p\0h\0a\0" "\x04\x00", 16)},
        {"device name count past the end", hugeDevice},
        {"routing text count past the end", hugeRouting},
        {"empty", std::string()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        settings.restart();
        const std::string path = files.file("routing.cfg");
        // Removes the file the previous case wrote, since a case without bytes needs the path to
        // lead nowhere.
        std::filesystem::remove(path);
        if (bytes) files.write("routing.cfg", *bytes);
        OV::GP::writeRegistryString(kRoutingFile, path, 0);
        // Crossed input values make it visible which source won: {1, 0} can come neither from the
        // default routing nor from the files. With just inputs stored, the outputs must end at -1,
        // which also shows that "O0 1" from the malformed file did not survive.
        OV::GP::writeRegistryInt(inputValue("Alpha Card", 0), 1, 0);
        OV::GP::writeRegistryInt(inputValue("Alpha Card", 1), 0, 0);
        TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}, {.name = "Other"}}}});
        ASSERT_TRUE(host.open());

        ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
        EXPECT_EQ(host.getInputMap(), (Map{1, 0})) << "the routing values apply";
        EXPECT_EQ(host.getOutputMap(), (Map{-1, -1}));
        EXPECT_EQ(storedText(kRoutingFile), "");
        settings.reloadWithoutSaving();
        EXPECT_EQ(storedText(kRoutingFile), "") << "blanked on disk";
        host.close();
        deliverPostedEvents();
    }
}

TEST_F(InterfaceRoutingStoreTest, RoutingFileIsReadAsAPlainFileOnly)
{
    // A container-item path names no item here: the file of that very name is read.
    const std::string name = "routing.bin<item";
    files.write(name, routingFile(u"Alpha", u"Card", u"none"));
    files.write("routing.bin", routingFile(u"Alpha", u"Card", u"O0 1"));
    TestInterface host(2, 2, {{"Alpha", {{.name = "Card"}}}});
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), true));
    EXPECT_TRUE(host.loadRoutingFromFile(OV::GP::utf8ToWide(files.file(name))));
    EXPECT_EQ(host.getOutputMap(), (Map{-1, -1}));
    // A folder cannot be read as a routing file; the call fails and the map stays as the previous
    // load left it.
    EXPECT_FALSE(host.loadRoutingFromFile(OV::GP::utf8ToWide(files.folderText())));
    EXPECT_EQ(host.getOutputMap(), (Map{-1, -1}));
}

} // namespace
