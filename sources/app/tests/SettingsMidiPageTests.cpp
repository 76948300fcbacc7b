// The settings dialog's MIDI page from the program's form: a click in a
// row's status opens the status menu, and a click on one of its items
// switches the port off or on; with the outputs shows the clock switch.
#include "app/tests/SettingsPageRig.h"

#include "abframework/LockedMidiDevice.h"
#include "abframework/MidiDevice.h"
#include "abframework/tests/MidiTestDevices.h"
#include "abframework/ui/ImpHAFMidiForm.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <gtest/gtest.h>

namespace settings_midi_page_tests {

using OV::AB::ImpHAFMidiForm;
using settings_page_rig::PageRig;

class MidiPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.open());
        host.setDefaultMidiPort(0);
        host.midiDeviceAdded(&keys);
        host.midiDeviceAdded(&pads);
        host.midiDeviceAdded(&synth);
        rig = std::make_unique<PageRig>(resources, page, ImpHAFMidiForm::kFormId);
        list = dynamic_cast<OV::VUX::ListControl2*>(page.findControl(ImpHAFMidiForm::kListId));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(page.rows().size(), 2u);
    }
    void TearDown() override
    {
        rig.reset();
        page.release();
        host.close();
        iface_testing::deliverPostedEvents();
    }
    // A status cell clicked, then the menu's item `index` clicked; where the
    // menu lay in the window.
    OV::GP::Rect choose(int32_t row, int32_t index)
    {
        rig->click(rig->cellCentre(*list, row, ImpHAFMidiForm::kStatusColumn));
        OV::VUX::PopupMenu* menu = OV::VUX::PopupMenu::openRootMenu();
        EXPECT_NE(menu, nullptr) << "the status menu does not open";
        if (menu == nullptr || menu->itemCount() <= index) return {};
        const OV::GP::Rect lay = menu->openRect();
        rig->ticks(10);
        rig->click(PageRig::itemCentre(*menu, index));
        EXPECT_EQ(OV::VUX::PopupMenu::openRootMenu(), nullptr) << "the menu stays open";
        return lay;
    }
    // What the window repaints now.
    OV::GP::Region dirty()
    {
        OV::GP::Region region;
        rig->manager.collectWindowDirtyRegion(region);
        return region;
    }

    iface_testing::SettingsFolder settings;
    iface_testing::TestInterface host{2, 2, {}};
    iface_testing::RecordingMidiDevice keys{"Keys", "usb-1"};
    iface_testing::RecordingMidiDevice pads{"Pads", "usb-2"};
    iface_testing::RecordingMidiDevice synth{"synth:midi_in", "usb-3", OV::HAF::MidiDevice::kOutput};
    OV::VUX::ResourceManager resources;
    ImpHAFMidiForm page{host, 0};
    std::unique_ptr<PageRig> rig;
    OV::VUX::ListControl2* list = nullptr;
};

TEST_F(MidiPage, OnFromTheStatusMenuOpensAndStartsThePortAndOffClosesIt)
{
    EXPECT_EQ(list->getCellText(1, ImpHAFMidiForm::kStatusColumn), "Off");
    choose(1, 1);
    EXPECT_TRUE(pads.isOpen());
    EXPECT_TRUE(pads.isRunning());
    EXPECT_FALSE(keys.isOpen()) << "another row's port";
    EXPECT_EQ(list->getCellText(1, ImpHAFMidiForm::kStatusColumn), "On");
    EXPECT_EQ(host.getSuspendCount(), 0) << "the processing hold is lowered again";

    choose(1, 0);
    EXPECT_FALSE(pads.isRunning());
    EXPECT_FALSE(pads.isOpen());
    EXPECT_EQ(list->getCellText(1, ImpHAFMidiForm::kStatusColumn), "Off");
}

// The window repaints where the menu was, which the popup layer no longer
// shows, and the status cell the choice changed.
TEST_F(MidiPage, AChoiceRepaintsWhereTheMenuWasAndTheStatusCell)
{
    dirty();
    const OV::GP::Rect menu = choose(0, 1);
    ASSERT_FALSE(menu.isEmpty());
    const OV::GP::Region repainted = dirty();
    EXPECT_EQ(repainted.containsRect(menu), OV::GP::Region::Inside);
    const OV::UIA::Point cell = rig->cellCentre(*list, 0, ImpHAFMidiForm::kStatusColumn);
    EXPECT_EQ(repainted.containsRect({cell.x, cell.y, cell.x + 1, cell.y + 1}), OV::GP::Region::Inside);
}

// A port that will not open stays closed and reads "Off".
TEST_F(MidiPage, APortThatWillNotOpenStaysOff)
{
    keys.openFails = true;
    choose(0, 1);
    EXPECT_FALSE(keys.isOpen());
    EXPECT_EQ(list->getCellText(0, ImpHAFMidiForm::kStatusColumn), "Off");
    EXPECT_EQ(host.getSuspendCount(), 0);
}

// The clock switch shows with the outputs only, and sends MIDI clock to
// them while it is on.
TEST_F(MidiPage, TheOutputsShowTheClockSwitchWhichTurnsClockOutOnAndOff)
{
    auto* clock = dynamic_cast<OV::VUX::SwitchControl*>(page.findControl(ImpHAFMidiForm::kClockOutId));
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->isVisible()) << "with the inputs";
    const auto centre = [](const OV::VUX::Control& control) {
        const OV::GP::Rect& at = control.getRect();
        return OV::UIA::Point{settings_page_rig::kPagesAt.x + (at.left + at.right) / 2,
                              settings_page_rig::kPagesAt.y + (at.top + at.bottom) / 2};
    };
    rig->click(centre(*page.findControl(ImpHAFMidiForm::kOutputsId)));
    ASSERT_EQ(page.rows().size(), 1u);
    EXPECT_EQ(list->getCellText(0, ImpHAFMidiForm::kNameColumn), "synth:midi_in");
    ASSERT_TRUE(clock->isVisible());
    choose(0, 1);
    EXPECT_TRUE(synth.isRunning());
    EXPECT_EQ(list->getCellText(0, ImpHAFMidiForm::kStatusColumn), "On");

    rig->click(centre(*clock));
    EXPECT_TRUE(host.getMidiClockOut());
    EXPECT_EQ(clock->getState(), 1);
    rig->click(centre(*clock));
    EXPECT_FALSE(host.getMidiClockOut());
    EXPECT_EQ(clock->getState(), 0);

    rig->click(centre(*page.findControl(ImpHAFMidiForm::kInputsId)));
    EXPECT_FALSE(clock->isVisible());
}

} // namespace settings_midi_page_tests
