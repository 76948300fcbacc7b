// The settings dialog's main form from the program's form: the application
// keeps the Routing tab off, dimmed, yet there; without that flag the tab
// shows the Routing page.
#include "abframework/tests/StandAloneTestRig.h"
#include "abframework/ui/ImpHAFSetupDialog.h"
#include "abframework/ui/SetupFormControls.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <gtest/gtest.h>

namespace settings_main_form_tests {

using OV::AB::ImpHAFSetupDialog;
using OV::AB::MainSetupForm;

class SettingsMainForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(host.selectAudioDevice(&host.device(0, 0), false));
        ASSERT_TRUE(resources.load(ImpHAFSetupDialog::kPictureSet, ImpHAFSetupDialog::kFontSet));
    }
    void TearDown() override
    {
        host.close();
        iface_testing::deliverPostedEvents();
    }
    // The main form loaded into the dialog's own form manager, as the dialog does before it runs.
    void load(ImpHAFSetupDialog& dialog)
    {
        dialog.setResourceManager(&resources);
        dialog.mainForm().setResourceManager(&resources);
        ASSERT_TRUE(dialog.formManager()->appendFormFromResource(&dialog.mainForm(), MainSetupForm::kFormId, true));
    }
    OV::VUX::SwitchControl& tab(ImpHAFSetupDialog& dialog, int32_t id)
    {
        return dynamic_cast<OV::VUX::SwitchControl&>(*dialog.mainForm().findControl(id));
    }

    iface_testing::SettingsFolder settings;
    iface_testing::TestInterface host{2, 2, {{"Test", {{.name = "Card"}}}}};
    OV::VUX::ResourceManager resources;
};

TEST_F(SettingsMainForm, TheApplicationsFlagsKeepTheRoutingTabOffAndDimmed)
{
    ImpHAFSetupDialog dialog(host);
    load(dialog);
    OV::VUX::SwitchControl& routing = tab(dialog, MainSetupForm::kRoutingTabId);
    EXPECT_FALSE(routing.isEnabled());
    EXPECT_EQ(routing.getFontId(), OV::AB::kDimmedFontId);
    // The tab's picture gives it its size.
    EXPECT_EQ(routing.getRect().width(), 80);
    EXPECT_EQ(dialog.mainForm().shownPage(), &dialog.mainForm().audioPage());
    // A notification does not bring it back.
    dialog.mainForm().onEvent(OV::AB::ConfigurationChanged, nullptr, 0);
    EXPECT_FALSE(routing.isEnabled());
    EXPECT_TRUE(tab(dialog, MainSetupForm::kMidiTabId).isEnabled());
}

TEST_F(SettingsMainForm, WithoutTheFlagTheRoutingTabShowsTheRoutingPage)
{
    ImpHAFSetupDialog dialog(host, nullptr, 0);
    load(dialog);
    OV::VUX::SwitchControl& routing = tab(dialog, MainSetupForm::kRoutingTabId);
    EXPECT_TRUE(routing.isEnabled());
    dialog.mainForm().onControlEvent(MainSetupForm::kRoutingTabId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(dialog.mainForm().shownPage(), &dialog.mainForm().routingPage());
    EXPECT_TRUE(dialog.mainForm().routingPage().isActive());
    EXPECT_FALSE(dialog.mainForm().midiPage().isActive()) << "the MIDI page shares the form id, not the place";
}

} // namespace settings_main_form_tests
