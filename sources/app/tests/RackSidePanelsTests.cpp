// The rack's master panel and keyboard on the main frame built from the
// program's resources: the header's workspace menu and the F-keys show and
// hide them, the rack places the master panel above the instruments and the
// keyboard below them, and the keyboard takes the quick-load panel's place.
// The side panels are made where they are first shown.

#include "app/BApp.h"
#include "engine/core/BInstrument.h"
#include "platform/WavFileAudioDriver.h"
#include "tessaroui/browser/QuickLoadModule.h"
#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/KeyboardModule.h"
#include "tessaroui/frontend/MasterModule.h"
#include "tessaroui/frontend/OutputSection.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/panels/Module.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace rack_side_panels_tests {

using Panel = RackContainerForm::SidePanel;

// Drives a real main frame without an X display of the test's own: SetUp builds it, then the tests
// change panels through Choose (the menu's path) or Key (the frame's key handler) and read back
// the manager's flags, the menu's checks and the rack's hosts. rack_ and strip_ are borrowed from
// the frame, so they are good only from BuildMainFrame until manager_ is reset.
class RackSidePanels : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app_.Start(platform::audio::kWavFileDeviceName));
        ASSERT_TRUE(resources_.load(1, 1));
        manager_ = std::make_unique<TessaroFormManager>();
        // The manager is given pointers to the running app's engine and to the loaded resources,
        // so both must be ready before the frame is built and must outlive the manager.
        manager_->SetEngine(&app_.GetRack()->Engine());
        manager_->SetFrameResources(&resources_);
        // The flags are set before BuildMainFrame so that the frame comes up with all four side
        // panels hidden; the first test relies on that to find their forms not yet made.
        manager_->outputsVisible = manager_->masterVisible = manager_->keyboardVisible = manager_->quickloadVisible = 0;
        manager_->insertsVisible = manager_->showBrowser = manager_->showInfoBar = 1;
        manager_->ResetViewSizes();
        ASSERT_TRUE(manager_->BuildMainFrame());
        rack_ = manager_->GetRackContainer();
        ASSERT_NE(rack_, nullptr);
        strip_ = dynamic_cast<HeaderControls*>(manager_->GetHeader()->GetFullStrip()->getSubForm());
        ASSERT_NE(strip_, nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the manager still points at the resources and the engine, so it
        // goes first.
        manager_.reset();
        resources_.unload();
        app_.Stop(false);
    }
    // The entry chosen as the menu does it: opened, its check toggled, then the strip told.
    void Choose(int32_t item)
    {
        // The opening notice comes before the entry is read, so the greyed test and the toggle
        // below work on the menu as the strip leaves it for this opening.
        strip_->onControlEvent(HeaderControls::kWorkspaceMenuId, OV::VUX::ButtonMenuNotice::kOpening, nullptr);
        OV::VUX::PopupMenu& menu = strip_->GetWorkspaceMenu()->menu();
        // A failure here returns from Choose alone; the calling test carries on, and its later
        // expectations fail as well.
        ASSERT_FALSE(menu.getItem(item)->isSeparator) << "entry " << item << " is greyed";
        // A check state of 1 is on and 2 is off. An entry at 1 goes to 2, and one at any other
        // value goes to 1.
        menu.setItemChecked(item, menu.getItemChecked(item) == 1 ? 2 : 1);
        OV::VUX::ButtonMenuChoiceRecord record;
        record.selectedIndex = item;
        strip_->onControlEvent(HeaderControls::kWorkspaceMenuId, OV::VUX::ButtonMenuNotice::kChosen, &record);
    }
    // Goes straight to the manager's event handler, past the strip and its menu, so a flag changed
    // this way is the key's own doing.
    void Key(uint32_t key)
    {
        OV::UIA::KeyRecord record{key, -1, 1};
        manager_->handleEvent(OV::UIA::WindowEvent::kKeyDown, &record);
    }
    // Tells of the host control, not of the panel inside it: a host exists while its form is still
    // unmade, and a missing host counts as hidden.
    bool Shown(Panel panel) const
    {
        const OV::VUX::SubFormControl* host = rack_->GetSidePanelHost(panel);
        return host != nullptr && host->isVisible();
    }
    // Reads the mark without sending an opening notice first, so it is the state the last action
    // left.
    int32_t Checked(int32_t item) const { return strip_->GetWorkspaceMenu()->menu().getItemChecked(item); }

    BApp app_;
    OV::VUX::ResourceManager resources_;
    std::unique_ptr<TessaroFormManager> manager_;
    RackContainerForm* rack_ = nullptr;
    HeaderControls* strip_ = nullptr;
};

// A hidden panel is not made until the menu first shows it; the menu offers it all the same.
TEST_F(RackSidePanels, TheWorkspaceMenuShowsTheMasterPanelAboveAndTheKeyboardBelowTheRack)
{
    for (const Panel panel : {Panel::kMaster, Panel::kOutputs, Panel::kKeyboard, Panel::kQuickLoad}) {
        EXPECT_TRUE(rack_->HasSidePanel(panel)) << int(panel);
        EXPECT_EQ(rack_->GetSidePanelHost(panel)->getSubForm(), nullptr) << int(panel) << " made while hidden";
        EXPECT_FALSE(Shown(panel)) << int(panel);
    }

    Choose(1);
    EXPECT_EQ(manager_->masterVisible, 1);
    EXPECT_EQ(Checked(1), 1);
    ASSERT_TRUE(Shown(Panel::kMaster));
    EXPECT_NE(dynamic_cast<MasterModule*>(rack_->GetSidePanelHost(Panel::kMaster)->getSubForm()), nullptr);
    // Showing one panel must not make the others.
    EXPECT_EQ(rack_->GetSidePanelHost(Panel::kKeyboard)->getSubForm(), nullptr);
    const OV::GP::Rect master = rack_->GetSidePanelHost(Panel::kMaster)->getRect();
    EXPECT_EQ(master.top, 0);
    EXPECT_EQ(master.width(), rack_->getSize().width);

    Choose(4);
    EXPECT_EQ(manager_->keyboardVisible, 1);
    ASSERT_TRUE(Shown(Panel::kKeyboard));
    const OV::GP::Rect keyboard = rack_->GetSidePanelHost(Panel::kKeyboard)->getRect();
    EXPECT_EQ(keyboard.bottom, rack_->getSize().height) << "at the bottom of the rack";
    // Control 1 lies between the two panels. Its top must meet the master panel's bottom exactly,
    // as measured before the keyboard appeared, while its bottom may stop short of the keyboard.
    const auto* multi = dynamic_cast<const OV::VUX::SubFormControl*>(rack_->findControl(1));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getRect().top, master.bottom);
    EXPECT_LE(multi->getRect().bottom, keyboard.top);
    auto* keys = dynamic_cast<KeyboardModule*>(rack_->GetSidePanelHost(Panel::kKeyboard)->getSubForm());
    ASSERT_NE(keys, nullptr);
    // Five octaves and the closing C are 61 keys, and 61 % 12 is 1; 60 keys would give 0 and end
    // on a B.
    EXPECT_EQ(keys->GetVisibleKeys() % 12, 1) << "whole octaves and the closing C";

    Choose(1);
    EXPECT_EQ(manager_->masterVisible, 0);
    EXPECT_FALSE(Shown(Panel::kMaster));
    // Shown again, it is the panel made the first time.
    const OV::VUX::Form* made = rack_->GetSidePanelHost(Panel::kMaster)->getSubForm();
    Choose(1);
    ASSERT_TRUE(Shown(Panel::kMaster));
    // The same pointer as before shows that hiding kept the form instead of discarding it.
    EXPECT_EQ(rack_->GetSidePanelHost(Panel::kMaster)->getSubForm(), made);
    EXPECT_EQ(rack_->GetSidePanelHost(Panel::kMaster)->getRect().width(), rack_->getSize().width);
}

TEST_F(RackSidePanels, TheWorkspaceMenuMakesTheOutputSectionAndTheQuickLoadPanelWhereItShowsThem)
{
    Choose(3);
    EXPECT_EQ(manager_->outputsVisible, 1);
    ASSERT_TRUE(Shown(Panel::kOutputs));
    EXPECT_NE(dynamic_cast<OutputModule*>(rack_->GetSidePanelHost(Panel::kOutputs)->getSubForm()), nullptr);
    EXPECT_EQ(rack_->GetSidePanelHost(Panel::kOutputs)->getRect().bottom, rack_->getSize().height);
    // The quick-load form stays null until its own entry is chosen, even with another bottom panel
    // showing.
    EXPECT_EQ(rack_->GetQuickLoadForm(), nullptr);

    Choose(5);
    EXPECT_EQ(manager_->quickloadVisible, 1);
    ASSERT_TRUE(Shown(Panel::kQuickLoad));
    EXPECT_NE(dynamic_cast<QuickLoadModule*>(rack_->GetQuickLoadForm()), nullptr);
    EXPECT_EQ(rack_->GetSidePanelHost(Panel::kQuickLoad)->getRect().bottom, rack_->getSize().height);
    EXPECT_FALSE(Shown(Panel::kOutputs)) << "the quick-load panel takes the section's place";
}

TEST_F(RackSidePanels, TheKeyboardEntryTakesTheQuickLoadsPlaceButF3OnlyToggles)
{
    // Set directly, with no menu or key involved, so that the choice below has a flag to clear.
    manager_->quickloadVisible = 1;
    Choose(4);
    EXPECT_EQ(manager_->quickloadVisible, 0);
    EXPECT_EQ(manager_->keyboardVisible, 1);
    EXPECT_EQ(Checked(4), 1);
    EXPECT_EQ(Checked(5), 2);

    // The same starting point as before the menu choice, quick-load on and keyboard off, so the
    // two ways can be compared.
    manager_->quickloadVisible = 1;
    manager_->keyboardVisible = 0;
    Key(OV::UIA::keyF(3));
    EXPECT_EQ(manager_->keyboardVisible, 1);
    EXPECT_EQ(manager_->quickloadVisible, 1);
}

TEST_F(RackSidePanels, TheFKeysToggleThePanelsOnlyWithoutModifiers)
{
    // Each row names its flag by member pointer, so one loop can read whichever flag the key
    // belongs to.
    const struct {
        uint32_t key;
        uint8_t TessaroFormManager::*flag;
        bool toggles;
    } cases[] = {
        {OV::UIA::keyF(4), &TessaroFormManager::masterVisible, true},
        {OV::UIA::keyF(3), &TessaroFormManager::keyboardVisible, true},
        {OV::UIA::keyF(2), &TessaroFormManager::outputsVisible, true},
        {OV::UIA::keyF(1), &TessaroFormManager::showBrowser, true},
        {OV::UIA::keyF(4) | OV::UIA::kKeyShift, &TessaroFormManager::masterVisible, false},
        {OV::UIA::keyF(3) | OV::UIA::kKeyCtrl, &TessaroFormManager::keyboardVisible, false},
        {OV::UIA::keyF(4) | OV::UIA::kKeyAlt, &TessaroFormManager::masterVisible, false},
    };
    // The rows share one frame and their effects add up: F4 takes the master flag from 0 to 1, so
    // Shift+F4 later must leave it at 1. The expected value is therefore worked out from the flag
    // just before each key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const uint8_t before = (*manager_).*c.flag;
        Key(c.key);
        EXPECT_EQ((*manager_).*c.flag, c.toggles ? (before != 0 ? 0 : 1) : before);
    }
    // F9 with a modifier still toggles the info bar.
    const uint8_t info = manager_->showInfoBar;
    Key(OV::UIA::keyF(9) | OV::UIA::kKeyShift);
    EXPECT_NE(manager_->showInfoBar, info);
    EXPECT_TRUE(Shown(Panel::kMaster) == (manager_->masterVisible != 0));
    // Each key made the panel it showed first.
    for (const Panel panel : {Panel::kMaster, Panel::kKeyboard, Panel::kOutputs}) {
        // Each of these three flags began at 0 and was flipped once by its plain key, so all three
        // panels end up shown together.
        EXPECT_TRUE(Shown(panel)) << int(panel);
        EXPECT_NE(dynamic_cast<Module*>(rack_->GetSidePanelHost(panel)->getSubForm()), nullptr) << int(panel);
    }
}

} // namespace rack_side_panels_tests
