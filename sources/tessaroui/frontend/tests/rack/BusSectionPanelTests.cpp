// The edit view's bus section: its switch shows the bus menu and the chosen
// bus's chain; an effect put into that chain from its slot menu is heard on
// that bus only.

#include "tessaroui/frontend/InstBusSectionModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kBusOutputBase = 1024;
constexpr int32_t kGnarlixType = 21;

class BusSectionTest : public EditorPanelTest {
protected:
    InstBusSectionModule* Section()
    {
        InstEditSubFormCtrl* host = edit->GetBusSectionHost();
        return host != nullptr ? dynamic_cast<InstBusSectionModule*>(host->getSubForm()) : nullptr;
    }
    IFXChainModule* BusChain()
    {
        InstEditSubFormCtrl* host = edit->GetBusChainHost();
        return host != nullptr ? dynamic_cast<IFXChainModule*>(host->getSubForm()) : nullptr;
    }
    // The bus menu opened by a press and `bus` chosen in it, as a user does.
    void ChooseBus(InstBusSectionModule& section, int32_t bus)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(section.findControl(InstBusSectionModule::kBusMenuId));
        ASSERT_NE(menu, nullptr);
        const UIA::Point at = CentreOf(section, *menu);
        Mouse(at, UIA::kButtonDown);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        ASSERT_EQ(popup.entryCount({}), 16);
        ASSERT_EQ(popup.entryAt({bus})->getCommandId(), bus);
        popup.activateEntry({bus});
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
};

TEST_F(BusSectionTest, TheSwitchShowsTheBusMenuAndTheChosenBussChainWhoseEffectIsHeardOnThatBusOnly)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    Group().output = kBusOutputBase + 2;
    const double dry = RmsDb(PlayNote(33));
    EXPECT_GT(dry, -30.0) << "the group plays through bus 3";

    ASSERT_NE(edit->GetBusSectionHost(), nullptr);
    ASSERT_NE(edit->GetBusChainHost(), nullptr);
    EXPECT_FALSE(edit->GetBusSectionHost()->isVisible()) << "the section starts closed";
    EXPECT_FALSE(edit->GetBusChainHost()->isVisible());
    ASSERT_NO_FATAL_FAILURE(Click(*edit, InstEdit::kBusSectionSwitchId));
    Tick();
    rack->UpdateLayout();
    EXPECT_EQ(Program().busSectionFlag, 1);
    EXPECT_TRUE(edit->GetBusSectionHost()->isVisible());
    EXPECT_TRUE(edit->GetBusChainHost()->isVisible());
    EXPECT_EQ(edit->GetBusChainHost()->getRect().top, edit->GetBusSectionHost()->getRect().bottom)
        << "the chain right under the menu";

    InstBusSectionModule* section = Section();
    ASSERT_NE(section, nullptr);
    Program().buses[2].name = "Drums";
    section->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*section, 2));
    EXPECT_EQ(Program().selectedBus, 2);
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(section->findControl(InstBusSectionModule::kBusMenuId));
    EXPECT_EQ(menu->getText(), "3 - Drums") << "the caption follows the choice";
    IFXChainModule* chain = BusChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetLocationKind(), InstEditModule::kFirstBusChain + 2) << "no new panel needed";

    UIA::Point at;
    EasyPopupMenuControl& slots = OpenSlotMenu(*chain, 0, at);
    ASSERT_EQ(slots.entryAt({4, 3})->getCommandId(), IFXChainModule::EffectCode(kGnarlixType, 0)) << "Stomps, Gnarlix";
    slots.activateEntry({4, 3});
    Mouse(at, UIA::kButtonUp);
    Tick();
    ASSERT_NE(Program().buses[2].effects[0], nullptr);
    EXPECT_EQ(Program().buses[2].effects[0]->effectType, kGnarlixType);
    for (int32_t other : {0, 1, 3})
        EXPECT_EQ(Program().buses[other].effects[0], nullptr) << "bus " << other + 1;
    EXPECT_EQ(Program().GetMainBus().effects[0], nullptr) << "not the insert chain";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("bus-section-one-effect", 420));

    for (uint32_t length : {1u, 17u, 441u})
        EXPECT_LT(RmsDb(PlayNote(length)), dry - 6.0) << "buffers of " << length << ", " << dry << " dB dry";
    // The group moved to another bus plays dry again: the effect is bus 3's.
    Group().output = kBusOutputBase + 5;
    EXPECT_NEAR(RmsDb(PlayNote(100)), dry, 0.5);

    // Closed again, the section hides its panels and the view shrinks.
    ASSERT_NO_FATAL_FAILURE(Click(*edit, InstEdit::kBusSectionSwitchId));
    Tick();
    EXPECT_EQ(Program().busSectionFlag, 0);
    EXPECT_FALSE(edit->GetBusSectionHost()->isVisible());
    EXPECT_FALSE(edit->GetBusChainHost()->isEnabled());
}

// A bus outside the sixteen changes nothing.
TEST_F(BusSectionTest, SelectingABusOutsideTheSixteenKeepsTheCurrentOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    engine->SelectBus(0, 7);
    for (int32_t bus : {-1, 16, 1000}) {
        engine->SelectBus(0, bus);
        EXPECT_EQ(Program().selectedBus, 7) << bus;
    }
}

} // namespace
} // namespace editor_panel_test
