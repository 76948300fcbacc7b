#include "vux/core/src/menus/PopupMenu.h"

#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/forms/Form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace popup_menu_test {

using OV::GP::Point;
using OV::GP::Rect;
using OV::UIA::MouseButtonRecord;
using OV::UIA::MouseMoveRecord;
using OV::VUX::NoticeTrigger;
using OV::VUX::PopupMenu;
using OV::VUX::PopupMenuChoiceRecord;
namespace Event = OV::UIA::WindowEvent;

struct Heard {
    int32_t code;
    int32_t trigger;
    int32_t index;
    PopupMenu* menu;
};

class MenuLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        const auto* trigger = static_cast<const NoticeTrigger*>(data);
        if (code == OV::VUX::PopupMenuNotice::kChosen) {
            const auto* choice = static_cast<const PopupMenuChoiceRecord*>(data);
            heard.push_back({code, trigger->code, choice->index, choice->menu});
        } else {
            heard.push_back({code, trigger->code, -1, nullptr});
        }
        return false;
    }
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> out;
        for (const Heard& h : heard) out.push_back(h.code);
        return out;
    }
    std::vector<Heard> heard;
};

// A 200 x 150 form without fonts: a row is 12 pixels (10 + spacing 2), a
// separator 3. The menu covers the form, so a right press anywhere opens it.
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setSize({200, 150});
        form.initialize();
        menu = new PopupMenu();
        menu->setRect({0, 0, 200, 150});
        menu->setFixedWidth(50);
        menu->addListener(&log);
        form.addControl(menu);
    }
    void TearDown() override
    {
        if (menu->isOpen()) menu->closeAll();
        form.release();
    }

    bool button(int32_t button, int32_t click, Point at)
    {
        MouseButtonRecord record{at.x, at.y, 0, button, click};
        return form.handleEvent(Event::kMouseButton, &record, 0);
    }
    bool release(Point at) { return button(OV::UIA::kLeftButton, OV::UIA::kButtonUp, at); }
    bool move(Point at)
    {
        MouseMoveRecord record{at.x, at.y, 0};
        return form.handleEvent(Event::kMouseMove, &record, 0);
    }
    void ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    }
    // Opened at (10, 10): rows start at y 14 (the margin), 12 pixels each.
    void openAtTen()
    {
        menu->open({10, 10}, nullptr, false, true);
        ticks(14);
    }
    static Point row(int32_t index) { return {20, 14 + 12 * index + 5}; }

    OV::VUX::Form form;
    PopupMenu* menu = nullptr;
    MenuLog log;
};

TEST_F(PopupMenuTest, TheReleaseOfTheOpeningClickChoosesNothingWithinSevenTimerEvents)
{
    menu->addItem("Copy", 1);
    menu->addItem("Paste", 2);
    EXPECT_TRUE(button(OV::UIA::kRightButton, OV::UIA::kButtonDown, row(0)));
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(PopupMenu::openRootMenu(), menu);
    EXPECT_EQ(form.getCaptureControl(), menu);

    // Twelve form ticks are at most six timer events: still guarded.
    ticks(12);
    EXPECT_TRUE(button(OV::UIA::kRightButton, OV::UIA::kButtonUp, row(0)));
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(log.heard.empty());

    ticks(2);
    // The menu opened at the pointer.
    EXPECT_TRUE(release({menu->itemRect().left + 5, menu->itemRect().top + 12 + 5}));
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(log.codes(), (std::vector<int32_t>{100001, 100101}));
    EXPECT_EQ(log.heard[0].index, 1);
    EXPECT_EQ(log.heard[0].trigger, 1000);
    EXPECT_EQ(menu->selectedIndex(), 1);
    EXPECT_EQ(PopupMenu::openRootMenu(), nullptr);
    EXPECT_EQ(form.getCaptureControl(), nullptr);
}

TEST_F(PopupMenuTest, APressEndsTheGuardSoItsReleaseChooses)
{
    menu->addItem("Copy", 1);
    menu->open({10, 10}, nullptr, false, true);
    button(OV::UIA::kLeftButton, OV::UIA::kButtonDown, row(0));
    release(row(0));
    EXPECT_EQ(log.codes(), (std::vector<int32_t>{100001, 100101}));
}

TEST_F(PopupMenuTest, PlacementKeepsTheMenuInsideItsForm)
{
    struct Case {
        const char* name;
        int32_t items;
        int32_t fixedWidth;
        Point at;
        Rect expected;
        bool scrolls;
    };
    // Three rows: 36 + 2 x 4 margin + 1 shadow = 45 high, 50 + 9 = 59 wide.
    const Case cases[] = {
        {"fits", 3, 50, {10, 10}, {10, 10, 69, 55}, false},
        {"20 from the right edge", 3, 50, {180, 10}, {141, 10, 200, 55}, false},
        {"past the bottom", 3, 50, {10, 140}, {10, 105, 69, 150}, false},
        {"left of and above the form", 3, 50, {-5, -5}, {0, 0, 59, 45}, false},
        {"wider than the form", 3, 300, {30, 10}, {0, 10, 200, 55}, false},
        // 20 rows are 249 high: the menu scrolls and gains 12 + 4 pixels.
        {"taller than the form", 20, 50, {10, 10}, {10, 0, 85, 150}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu->clear();
        for (int32_t i = 0; i < c.items; ++i) menu->addItem("Item", i);
        menu->setFixedWidth(c.fixedWidth);
        menu->open(c.at, nullptr, false, false);
        EXPECT_EQ(menu->openRect(), c.expected);
        EXPECT_EQ(menu->scrollBarVisible(), c.scrolls);
        EXPECT_EQ(menu->getRect(), c.expected);
        menu->closeAll();
        // Closed, the control is back where its form put it.
        EXPECT_EQ(menu->getRect(), (Rect{0, 0, 200, 150}));
    }
}

TEST_F(PopupMenuTest, ChoosingTogglesCheckedItemsAndLeavesOthersAlone)
{
    menu->addItem("Checked", 1);
    menu->setItemChecked(0, 1);
    menu->addItem("Unchecked", 2);
    menu->setItemChecked(1, 2);
    menu->addItem("Plain", 3);
    const int32_t expected[] = {2, 1, 0};
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        log.heard.clear();
        menu->open({10, 10}, nullptr, false, true);
        EXPECT_TRUE(menu->chooseItem(menu, index, 0, nullptr));
        EXPECT_EQ(menu->getItemChecked(index), expected[index]);
        EXPECT_TRUE(menu->choiceMade());
        EXPECT_FALSE(menu->isOpen());
        ASSERT_EQ(log.codes(), (std::vector<int32_t>{100001, 100101}));
        EXPECT_EQ(log.heard[0].index, index);
        EXPECT_EQ(log.heard[0].menu, menu);
    }
    EXPECT_FALSE(menu->setItemChecked(3, 1));
    EXPECT_EQ(menu->getItemChecked(-1), 0);
}

TEST_F(PopupMenuTest, AReleaseOutsideClosesEverythingAndReportsOnlyTheClose)
{
    menu->addItem("Open", 1);
    openAtTen();
    EXPECT_TRUE(release({150, 120}));
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(log.codes(), (std::vector<int32_t>{100101}));
    EXPECT_EQ(log.heard[0].trigger, 1000);
    EXPECT_FALSE(menu->choiceMade());
    EXPECT_EQ(PopupMenu::openRootMenu(), nullptr);

    // Losing the capture closes with its own trigger.
    log.heard.clear();
    openAtTen();
    menu->handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0);
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(log.codes(), (std::vector<int32_t>{100101}));
    EXPECT_EQ(log.heard[0].trigger, 100001);
}

TEST_F(PopupMenuTest, SeparatorsHeadingsAndSubMenuParentsCannotBeChosen)
{
    menu->addItem("Plain", 1); // y 14..26
    menu->addSeparator(); // 26..29
    const int32_t heading = menu->addItem("Heading", 3); // 29..41
    menu->setSeparator(heading, true);
    const int32_t parent = menu->addItem("More", 4); // 41..53
    auto sub = std::make_unique<PopupMenu>();
    sub->addItem("Deep", 5);
    menu->setSubMenu(parent, std::move(sub));
    EXPECT_EQ(menu->itemHeight(1), 3);
    EXPECT_EQ(menu->itemHeight(heading), 12);

    openAtTen();
    for (const Point at : {Point{20, 27}, Point{20, 35}, Point{20, 47}}) {
        SCOPED_TRACE(at.y);
        EXPECT_TRUE(release(at));
        EXPECT_TRUE(menu->isOpen());
    }
    EXPECT_TRUE(log.heard.empty());
    // A heading is highlighted like any row, a separator clears the highlight.
    move({20, 35});
    EXPECT_EQ(menu->highlightedIndex(), heading);
    move({20, 27});
    EXPECT_EQ(menu->highlightedIndex(), -1);
}

TEST_F(PopupMenuTest, SubMenusCascadeAndTheirChoiceComesFromTheRoot)
{
    menu->addItem("Plain", 1);
    const int32_t parent = menu->addItem("More", 2);
    auto sub = std::make_unique<PopupMenu>();
    sub->setFixedWidth(50);
    sub->addItem("First", 10);
    sub->addItem("Second", 11);
    PopupMenu* subMenu = sub.get();
    menu->setSubMenu(parent, std::move(sub));
    EXPECT_EQ(subMenu->root(), menu);

    openAtTen();
    EXPECT_TRUE(move(row(1)));
    ASSERT_TRUE(subMenu->isOpen());
    // Beside the parent row: right edge + 1, top + margin + the rows above.
    EXPECT_EQ(subMenu->openRect().left, 70);
    EXPECT_EQ(subMenu->openRect().top, 26);
    EXPECT_EQ(menu->getRect().right, subMenu->openRect().right);

    // A move within the margins changes nothing; another row closes the cascade.
    EXPECT_FALSE(move({12, 20}));
    EXPECT_TRUE(subMenu->isOpen());
    move(row(0));
    EXPECT_FALSE(subMenu->isOpen());

    move(row(1));
    ASSERT_TRUE(subMenu->isOpen());
    const Point second{subMenu->openRect().left + 10, subMenu->itemRect().top + 12 + 5};
    move(second);
    EXPECT_EQ(PopupMenu::hoverMenu(), subMenu);
    EXPECT_TRUE(release(second));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(subMenu->isOpen());
    ASSERT_EQ(log.codes(), (std::vector<int32_t>{100001, 100101}));
    EXPECT_EQ(log.heard[0].menu, subMenu);
    EXPECT_EQ(log.heard[0].index, 1);

    std::string path;
    EXPECT_TRUE(menu->getSelectionPath(path));
    EXPECT_EQ(path, "\\More\\Second");
    EXPECT_EQ(menu->findMenuWithSelection(), subMenu);
    EXPECT_TRUE(menu->selectItemById(1));
    EXPECT_EQ(menu->findMenuWithSelection(), menu);
    EXPECT_EQ(subMenu->selectedIndex(), -1);
    EXPECT_FALSE(menu->selectItemById(99));
    EXPECT_FALSE(menu->getSelectionPath(path));
    EXPECT_EQ(path, "\\");
}

// Without room right of its parent, a sub-menu opens left of it, leaving the
// parent's rows uncovered; with no room there either it takes the roomier
// side, narrowed to it, and still covers none of them.
TEST_F(PopupMenuTest, ASubMenuWithoutRoomOnTheRightOpensLeftOfItsParent)
{
    menu->addItem("Plain", 1);
    const int32_t parent = menu->addItem("More", 2);
    auto sub = std::make_unique<PopupMenu>();
    sub->setFixedWidth(50);
    sub->addItem("First", 10);
    PopupMenu* subMenu = sub.get();
    menu->setSubMenu(parent, std::move(sub));
    struct Case {
        int32_t openX;
        int32_t fixedWidth;
        Rect parentRect;
        int32_t subLeft, subRight;
    };
    // Menus are 59 wide; the form is 200.
    const Case cases[] = {{10, 50, {10, 10, 69, 43}, 70, 129},
                          {130, 50, {130, 10, 189, 43}, 70, 129},
                          {40, 130, {40, 10, 179, 43}, 0, 39},
                          {10, 130, {10, 10, 149, 43}, 150, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openX);
        menu->setFixedWidth(c.fixedWidth);
        menu->open({c.openX, 10}, nullptr, false, true);
        ticks(14);
        ASSERT_EQ(menu->openRect(), c.parentRect);
        EXPECT_TRUE(move({c.openX + 10, 14 + 12 + 5}));
        ASSERT_TRUE(subMenu->isOpen());
        EXPECT_EQ(subMenu->openRect().left, c.subLeft);
        EXPECT_EQ(subMenu->openRect().right, c.subRight);
        EXPECT_EQ(subMenu->openRect().top, 26);
        menu->closeAll();
    }
}

TEST_F(PopupMenuTest, ATallMenuScrollsByWheelAndThumbWithinItsContent)
{
    // 20 rows of 12 in an item area 141 high: the offset runs from -99 to 0.
    for (int32_t i = 0; i < 20; ++i) menu->addItem("Item", i);
    menu->setItemTooltip(0, "The first");
    openAtTen();
    ASSERT_TRUE(menu->scrollBarVisible());
    EXPECT_EQ(menu->itemRect().height(), 141);
    const auto wheel = [&](int32_t delta, uint32_t modifiers) {
        OV::UIA::WheelRecord record{20, 20, modifiers, delta, 1};
        return form.handleEvent(Event::kMouseWheel, &record, 0);
    };
    EXPECT_TRUE(wheel(-120, 0));
    EXPECT_EQ(menu->scrollOffset().y, -12);
    for (int32_t i = 0; i < 9; ++i) wheel(-120, 0);
    EXPECT_EQ(menu->scrollOffset().y, -99);
    // With Control a notch turns a page.
    wheel(120, OV::UIA::kKeyCtrl);
    EXPECT_EQ(menu->scrollOffset().y, 0);

    // The thumb (x 71..79, y 6..84) drags the content by the view's ratio.
    EXPECT_TRUE(button(OV::UIA::kLeftButton, OV::UIA::kButtonDown, {75, 20}));
    move({75, 59});
    EXPECT_EQ(menu->scrollOffset().y, -66);
    EXPECT_TRUE(release({75, 59}));
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(log.heard.empty());

    // The hovered row's tooltip answers the hint query.
    menu->setScrollOffset(0);
    move({20, 8});
    OV::VUX::HintQueryRecord query;
    EXPECT_TRUE(menu->handleEvent(OV::VUX::ToolkitEvent::kHintQuery, &query, 0));
    EXPECT_EQ(query.text, "The first");
}

TEST_F(PopupMenuTest, BuildingAnswersIndicesAndRefusesOnesOutOfRange)
{
    EXPECT_EQ(menu->appendEmptyItem(), 0);
    EXPECT_EQ(menu->getItem(0)->id, -1);
    EXPECT_EQ(menu->addItem("Label", "Short", 7), 1);
    EXPECT_EQ(menu->getItemCaption(1), "Short");
    EXPECT_EQ(menu->addObjectItem("Object", "", int64_t{1} << 40), 2);
    EXPECT_TRUE(menu->getItem(2)->isObject);
    EXPECT_EQ(menu->getItemCaption(2), "Object");
    EXPECT_EQ(menu->findItemIndexById(7), 1);
    EXPECT_EQ(menu->findItemIndexById(8), -1);
    EXPECT_FALSE(menu->setItemText(3, "x"));
    EXPECT_FALSE(menu->setSeparator(-1, true));
    EXPECT_FALSE(menu->setSubMenu(5, std::make_unique<PopupMenu>()));
    EXPECT_FALSE(menu->chooseItem(menu, 9, 0, nullptr));
    menu->clear();
    EXPECT_EQ(menu->itemCount(), 0);
    EXPECT_EQ(menu->selectedIndex(), -1);
}

TEST_F(PopupMenuTest, DrawsFrameShadowHighlightAndNothingWhileClosed)
{
    PopupMenu::setDefaultStyle(1, 0xFFF8F8F8, 0xFFCFCFCF, 0xFF000001, 0xFF000000, false);
    auto* styled = new PopupMenu();
    PopupMenu::setDefaultStyle(1, 0xFFB0B0B0, 0xFFFFFFFF, 0xFF0F0F0F, 0xFFF0F0F0, false);
    styled->setId(2);
    styled->setFixedWidth(50);
    styled->addItem("A", 1);
    styled->addItem("B", 2);
    form.addControl(styled);

    OV::UIA::Picture picture;
    ASSERT_TRUE(picture.setSize(200, 150, true));
    picture.clear(0);
    styled->draw(picture);
    EXPECT_EQ(picture.pixels()[20 * 200 + 20], 0u);

    styled->open({10, 10}, nullptr, false, true);
    move(row(1));
    styled->draw(picture);
    const auto at = [&](int32_t x, int32_t y) { return picture.pixels()[y * 200 + x]; };
    EXPECT_EQ(at(11, 11), 0xFFF8F8F8u); // margin
    EXPECT_EQ(at(20, 20), 0xFFF8F8F8u); // row 0
    EXPECT_EQ(at(20, 30), 0xFFCFCFCFu); // row 1, highlighted
    EXPECT_EQ(at(68, 20), 0xFF000001u); // right shadow
    // Two rows: 10 + 24 + 9 = 43 at the bottom.
    EXPECT_EQ(at(30, 42), 0xFF000001u); // bottom shadow
    EXPECT_EQ(at(10, 42), 0u); // the shadow is offset: the corners stay clear
    EXPECT_EQ(at(68, 10), 0u);
    styled->closeAll();
    form.deleteControl(2);
}

} // namespace popup_menu_test
