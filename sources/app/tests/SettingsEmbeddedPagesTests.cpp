// The host's Audio and MIDI pages inside another form, as the options dialog
// shows them: controls of the types "ABAudioConfigSF" and "ABMidiConfigSF"
// made by the control factory load the pages' own forms on the
// application's interface.
#include "app/tests/SettingsPageRig.h"

#include "abframework/tests/MidiTestDevices.h"
#include "abframework/ui/EmbeddedSubFormControl.h"
#include "abframework/ui/ImpHAFMidiForm.h"
#include "abframework/ui/ImpHAFSoundCardForm.h"
#include "vux/core/src/ControlFactory.h"

#include <gtest/gtest.h>

namespace settings_embedded_pages_tests {

using OV::AB::ImpHAFMidiForm;
using OV::AB::ImpHAFSoundCardForm;

class EmbeddedPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.open());
        host.midiDeviceAdded(&keys);
        OV::AB::setEmbeddedPagesInterface(&host);
        OV::AB::registerEmbeddedPageControls();
        ASSERT_TRUE(resources.load(5000, 5000));
        holder.setResourceManager(&resources);
        holder.initialize();
        manager.appendForm(&holder, true);
    }
    void TearDown() override
    {
        manager.removeAllForms();
        holder.release();
        OV::AB::setEmbeddedPagesInterface(nullptr);
        host.close();
        iface_testing::deliverPostedEvents();
    }
    // A control of the type made by the factory, placed over the whole page.
    OV::VUX::SubFormControl* place(const char* type)
    {
        auto* control = dynamic_cast<OV::VUX::SubFormControl*>(OV::VUX::createControl(type));
        EXPECT_NE(control, nullptr) << type;
        if (control == nullptr) return nullptr;
        control->setRect({0, 0, 500, 265});
        holder.addControl(control);
        return control;
    }

    iface_testing::SettingsFolder settings;
    iface_testing::TestInterface host{2, 2, {{"Test", {{.name = "Card"}}}}};
    iface_testing::RecordingMidiDevice keys{"Keys", "usb-1"};
    OV::VUX::ResourceManager resources;
    container_test::HintRecordingManager manager;
    container_test::RecordingFrame frame{&manager};
    container_test::ProbeForm holder{OV::UIA::Size{500, 265}};
};

TEST_F(EmbeddedPages, TheMidiControlShowsTheMidiPageWithItsPortsAndBothSwitches)
{
    OV::VUX::SubFormControl* control = place("ABMidiConfigSF");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getFormId(), ImpHAFMidiForm::kFormId);
    auto* page = dynamic_cast<ImpHAFMidiForm*>(control->getSubForm());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isInitialised());
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(page->rows()[0]->getName(), "Keys");
    // Page flags 0: neither switch is kept off.
    EXPECT_TRUE(page->findControl(ImpHAFMidiForm::kInputsId)->isEnabled());
    EXPECT_TRUE(page->findControl(ImpHAFMidiForm::kOutputsId)->isEnabled());
}

TEST_F(EmbeddedPages, TheAudioControlShowsTheAudioPageOnTheInterface)
{
    OV::VUX::SubFormControl* control = place("ABAudioConfigSF");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getFormId(), ImpHAFSoundCardForm::kFormId);
    auto* page = dynamic_cast<ImpHAFSoundCardForm*>(control->getSubForm());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isInitialised());
    // Without a device the page opened one, as the dialog's does.
    EXPECT_FALSE(host.hasNoDevice());
}

} // namespace settings_embedded_pages_tests
