/*
 * Drives the two menu buttons with mouse, key and tick events through a real form manager and
 * checks their menus, notices and captions. The fixture is a template over the button class, so
 * the drawn menu of ButtonMenuControl and the entry tree of ButtonMenuControl2 share one setup.
 * Events enter through the manager, while ButtonLog records the notice codes the button sends, in
 * order. The drawn-menu tests also cover who holds the popup layer when another control takes it
 * or an open menu is deleted.
 */
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include "uia/KeyCodes.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace button_menu_test {

using namespace container_test;
using OV::VUX::ButtonMenuChoiceRecord;
using OV::VUX::ButtonMenuControl;
using OV::VUX::ButtonMenuControl2;
using OV::VUX::ButtonMenuOpeningRecord;
using OV::VUX::PopupMenu;
using OV::VUX::DETAIL::CommonMenuEntry;
using OV::VUX::DETAIL::SubMenuMenuEntry;

// Records the codes and can step in at two of them: fill runs on 100101, before the menu shows,
// and chosenIndex receives the index on 100001. The data pointer is cast by the code alone, so
// each code must come with its own record type.
class ButtonLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        codes.push_back(code);
        if (code == 100101 && fill) fill(static_cast<ButtonMenuOpeningRecord*>(data));
        if (code == 100001 && chosenIndex != nullptr)
            *chosenIndex = static_cast<const ButtonMenuChoiceRecord*>(data)->selectedIndex;
        // False leaves the event unclaimed, so the log only watches.
        return false;
    }
    std::vector<int32_t> codes;
    std::function<void(ButtonMenuOpeningRecord*)> fill;
    int32_t* chosenIndex = nullptr;
};

// A button at (20, 30)-(80, 50) on a 300 x 200 form shown by a form manager.
template <typename Button> struct ButtonMenuFixture : testing::Test {
    OV::VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{300, 200}};
    HintRecordingManager manager;
    RecordingFrame frame{&manager};
    Button* button = nullptr;
    ButtonLog log;

    void SetUp() override
    {
        // Manager and form id aside, the order matters to the test: resources are set before
        // initialize, and the button is complete before the form is shown.
        frame.setResourceManager(&resources);
        form.setResourceManager(&resources);
        form.initialize();
        button = new Button();
        button->setId(5);
        button->setRect({20, 30, 80, 50});
        button->addListener(&log);
        form.addControl(button);
        manager.appendForm(&form, true);
    }
    // The forms are taken out while form, frame and manager are all still alive; the members are
    // destroyed after this.
    void TearDown() override { manager.removeAllForms(); }

    bool mouse(UIA::Point at, int32_t action)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, UIA::kLeftButton, action};
        return manager.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    bool moveTo(UIA::Point at)
    {
        UIA::MouseMoveRecord record{at.x, at.y, 0};
        return manager.handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    void ticks(int32_t count)
    {
        // Time in these tests is counted in ticks sent by hand, so nothing depends on the clock.
        for (int32_t i = 0; i < count; ++i) manager.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
    }
};

using DrawnButtonMenu = ButtonMenuFixture<ButtonMenuControl>;
using ListButtonMenu = ButtonMenuFixture<ButtonMenuControl2>;

TEST_F(DrawnButtonMenu, APressLetsTheListenerFillTheMenuAndAChoiceBecomesTheCaption)
{
    button->setCaptionFollowsSelection(true);
    // Runs at the press through the opening record. The clear keeps a repeated opening from adding
    // the items twice. "Sine" has the caption "Sin", while "Square" has an empty one and so falls
    // back to its label.
    log.fill = [](ButtonMenuOpeningRecord* opening) {
        auto* menu = static_cast<PopupMenu*>(opening->menu);
        menu->clear();
        menu->setFixedWidth(50);
        menu->addItem("Sine", "Sin", 1);
        menu->addItem("Square", "", 2);
    };
    int32_t chosen = -1;
    log.chosenIndex = &chosen;

    EXPECT_TRUE(mouse({30, 35}, UIA::kButtonDown));
    PopupMenu& menu = button->menu();
    ASSERT_TRUE(menu.isOpen());
    // The listener is asked to fill the menu (100101) before 100004 is sent.
    EXPECT_EQ(log.codes, (std::vector<int32_t>{100101, 100004}));
    EXPECT_TRUE(manager.isPopupShown());
    EXPECT_EQ(menu.getParent(), &manager.getPopupForm());
    // Position mode 0 by default: at the button's top-left.
    EXPECT_EQ(menu.openRect().left, 20);
    EXPECT_EQ(menu.openRect().top, 30);

    // The release of the opening press is guarded.
    EXPECT_TRUE(mouse({30, 35}, UIA::kButtonUp));
    EXPECT_TRUE(menu.isOpen());
    // After these ticks the guard is over, so the next release counts as a choice.
    ticks(14);
    // Adding 12 passes the first item and 5 more lands inside the second, which is why index 1 is
    // expected below.
    const UIA::Point square{menu.itemRect().left + 5, menu.itemRect().top + 12 + 5};
    moveTo(square);
    EXPECT_TRUE(mouse(square, UIA::kButtonUp));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(manager.isPopupShown());
    // This is the position in the menu, not the item's value, which is 2.
    EXPECT_EQ(button->selectedIndex(), 1);
    EXPECT_EQ(chosen, 1);
    // The caption is the item's, or its label when it has none.
    EXPECT_EQ(button->getText(), "Square");
    EXPECT_EQ(button->gestureDepth(), 0u);
    // The choice notice 100001 comes before the closing notice 100005, so a listener learns the
    // result first.
    EXPECT_EQ(log.codes, (std::vector<int32_t>{100101, 100004, 100001, 100005}));
}

TEST_F(DrawnButtonMenu, EscapeClosesTheMenuBelowTheButtonAndCancelsTheGesture)
{
    button->setPositionMode(1);
    button->menu().addItem("Only", 1);
    mouse({30, 35}, UIA::kButtonDown);
    ASSERT_TRUE(button->menu().isOpen());
    // Mode 1 puts the menu's top at the button's bottom edge, 50, where the default mode used its
    // top, 30.
    EXPECT_EQ(button->menu().openRect().top, 50);
    UIA::KeyRecord esc{UIA::kKeyEsc, -1, 1};
    // The key goes to the button itself, which passes it on to its open menu.
    EXPECT_TRUE(button->handleEvent(UIA::WindowEvent::kKeyDown, &esc, 0));
    EXPECT_FALSE(button->menu().isOpen());
    EXPECT_EQ(button->gestureDepth(), 0u);
    // -1 means that no item was chosen: Escape closes without a selection.
    EXPECT_EQ(button->selectedIndex(), -1);
    EXPECT_EQ(button->getPressedCount(), 0);

    // A mode out of range opens nothing and leaves no press or gesture behind.
    button->setPositionMode(7);
    mouse({30, 35}, UIA::kButtonDown);
    EXPECT_FALSE(button->menu().isOpen());
    EXPECT_EQ(button->gestureDepth(), 0u);
    EXPECT_EQ(button->getPressedCount(), 0);
}

TEST_F(DrawnButtonMenu, AnotherPopupTakingTheLayerEndsTheOpenMenu)
{
    button->menu().addItem("Only", 1);
    mouse({30, 35}, UIA::kButtonDown);
    ASSERT_TRUE(button->menu().isOpen());
    // This control lives on the stack, so the layer must be closed again before the test ends.
    ProbeControl other(UIA::Rect{0, 0, 10, 10});
    other.setId(9);
    ASSERT_TRUE(manager.showPopup(&other));
    // Taking the layer closes the menu as a normal close would: no root menu stays registered, the
    // gesture ends and 100005 is sent.
    EXPECT_FALSE(button->menu().isOpen());
    EXPECT_EQ(PopupMenu::openRootMenu(), nullptr);
    EXPECT_EQ(button->gestureDepth(), 0u);
    EXPECT_EQ(log.codes.back(), 100005);
    // Closing the menu later must not close the popup that took its place.
    button->menu().closeAll();
    EXPECT_TRUE(manager.isPopupShown());
    // The id 9 shows that the layer still holds the other control and not the button's menu.
    EXPECT_EQ(manager.getPopupControlId(), 9);
    manager.closePopup();

    // A context menu of the form comes back to it when the form next speaks to it.
    auto* context = new PopupMenu();
    context->setId(6);
    context->setRect({100, 100, 200, 150});
    context->addItem("Cut", 1);
    form.addControl(context);
    // Opening moves the menu from its form into the popup layer; its old parent and rectangle must
    // be kept for the way back.
    context->open({120, 110}, &form, true, true);
    ASSERT_TRUE(manager.showPopup(&other));
    EXPECT_FALSE(context->isOpen());
    manager.closePopup();
    // The return is not immediate when the layer was taken away: these ticks give the form the
    // chance to take the menu back.
    ticks(2);
    EXPECT_EQ(context->getParent(), &form);
    EXPECT_EQ(context->getRect(), (OV::GP::Rect{100, 100, 200, 150}));
}

TEST_F(DrawnButtonMenu, AContextMenuDeletedWhileOpenInThePopupLayerLeavesNothingBehind)
{
    auto* context = new PopupMenu();
    context->setId(6);
    context->setRect({100, 100, 200, 150});
    context->addItem("Cut", 1);
    form.addControl(context);
    context->open({120, 110}, &form, true, true);
    ASSERT_TRUE(manager.isPopupShown());
    EXPECT_EQ(context->getParent(), &manager.getPopupForm());
    // Deletes the menu by its id while the layer is still its parent, so its destruction has to
    // empty the layer and clear the open root menu.
    form.deleteControl(6);
    EXPECT_FALSE(manager.isPopupShown());
    EXPECT_EQ(PopupMenu::openRootMenu(), nullptr);
    // Ticks and a release at the old place check that neither manager nor form still reaches for
    // the deleted menu.
    ticks(3);
    mouse({120, 115}, UIA::kButtonUp);

    // Closed normally, a hosted menu goes back to its form with its rectangle.
    auto* again = new PopupMenu();
    again->setId(7);
    again->setRect({100, 100, 200, 150});
    again->addItem("Copy", 1);
    form.addControl(again);
    again->open({120, 110}, &form, true, true);
    // Unlike the case where another popup takes the layer, closeAll brings the menu home at once,
    // without a tick.
    again->closeAll();
    EXPECT_FALSE(manager.isPopupShown());
    EXPECT_EQ(again->getParent(), &form);
    EXPECT_EQ(again->getRect(), (OV::GP::Rect{100, 100, 200, 150}));
}

TEST_F(ListButtonMenu, ALevelOpeningSwitchesOnAndTheChoiceIsRemembered)
{
    button->setCaptionFollowsSelection(true);
    auto& menu = button->menu();
    // An empty path adds to the root and {1} adds below the second root entry. The tree is Low at
    // 0, More at 1 with Deep inside, and High at 2.
    menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("Low", 1));
    menu.addMenuEntry({}, std::make_unique<SubMenuMenuEntry>("More"));
    menu.addMenuEntry({1}, std::make_unique<CommonMenuEntry>("Deep", 2));
    menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("High", 3));

    EXPECT_TRUE(mouse({30, 35}, UIA::kButtonDown));
    ASSERT_EQ(menu.levelCount(), 1);
    EXPECT_EQ(button->getState(), 1);
    // This button reports an opened level with 100102, where the drawn menu's button sends 100004.
    EXPECT_EQ(log.codes, (std::vector<int32_t>{100101, 100102}));
    // Position mode 1 by default: below the button.
    EXPECT_EQ(menu.getRect().top, 50);

    // A sub-menu entry is not shown as the caption and keeps the menu open.
    menu.activateEntry({1});
    // The path is remembered even though this entry only leads to a sub-menu.
    EXPECT_EQ(button->chosenPath(), (OV::VUX::DETAIL::MenuPath{1}));
    EXPECT_TRUE(button->getText().empty());
    EXPECT_EQ(menu.levelCount(), 1);

    menu.activateEntry({2});
    // Index 2 is the position of "High" in the root, not its command id 3.
    EXPECT_EQ(button->selectedEntry(), 2);
    EXPECT_EQ(button->getText(), "High");
    EXPECT_EQ(menu.levelCount(), 0);
    EXPECT_EQ(button->getState(), 0);
    EXPECT_EQ(log.codes.back(), 100103);
    // Both activations count, the one of the sub-menu entry included.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 100001), 2);
    ticks(1);
}

} // namespace button_menu_test
