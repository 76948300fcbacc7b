// The texts a port choice shows of the inputs playing on each MIDI port,
// on the interface with devices of the test's own.

#include "MidiTestDevices.h"
#include "StandAloneTestRig.h"

#include "abframework/MidiPortTexts.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

using namespace iface_testing;

namespace {

class MidiPortTextsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.open()); }
    void TearDown() override
    {
        host.close();
        deliverPostedEvents();
    }

    // A device of `type` on `port`, running unless `off`.
    void Add(const std::string& name, int32_t port, bool off = false,
             int32_t type = OV::HAF::MidiDevice::kInput)
    {
        devices_.push_back(std::make_unique<RecordingMidiDevice>(name, "test:" + name, type));
        host.midiDeviceAdded(devices_.back().get());
        std::list<OV::AB::LockedMidiDevice*> slots;
        host.getMidiDevices(slots);
        for (OV::AB::LockedMidiDevice* slot : slots) {
            if (slot->getName() != name)
                continue;
            slot->setPort(port);
            if (!off) {
                ASSERT_TRUE(slot->open() && slot->start());
            }
        }
    }

    SettingsFolder settings;
    TestInterface host{2, 2, {}};
    std::vector<std::unique_ptr<RecordingMidiDevice>> devices_;
};

TEST_F(MidiPortTextsTest, EachPortNamesItsFirstRunningInputAndOthersOnce)
{
    Add("Keys A", 0);
    Add("Keys B", 0);
    Add("Pads A", 1);
    Add("Pads B", 1);
    Add("Pads C", 1);
    // Neither an input switched off nor an output plays on a port.
    Add("Idle", 2, true);
    Add("Out", 2, false, OV::HAF::MidiDevice::kOutput);
    Add("Solo", 3);
    const std::array<std::string, 4> texts = OV::AB::midiInputPortTexts(&host);
    EXPECT_EQ(texts[0], "Keys A + others");
    EXPECT_EQ(texts[1], "Pads A + others");
    EXPECT_EQ(texts[2], "not available");
    EXPECT_EQ(texts[3], "Solo");
}

TEST_F(MidiPortTextsTest, WithoutTheInterfaceNoPortHasAnInput)
{
    Add("Keys", 0);
    for (const std::string& text : OV::AB::midiInputPortTexts(nullptr))
        EXPECT_EQ(text, "not available");
}

} // namespace
