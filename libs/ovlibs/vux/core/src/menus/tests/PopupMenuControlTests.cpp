#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/core/src/menus/StandardMenuControl.h"

#include "uia/KeyCodes.h"
#include "vux/core/src/controls/tests/StripPictures.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace popup_menu_control_test {

using namespace container_test;
using OV::VUX::EasyPopupMenuControl;
using OV::VUX::MenuPathNoticeRecord;
using OV::VUX::DETAIL::CommonMenuEntry;
using OV::VUX::DETAIL::MenuPath;
using OV::VUX::DETAIL::SeparatorMenuEntry;
using OV::VUX::DETAIL::StandardMenuControl;
using OV::VUX::DETAIL::SubMenuMenuEntry;

struct Heard {
    int32_t code;
    MenuPath path;
};

class PathLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        const auto* notice = static_cast<const MenuPathNoticeRecord*>(data);
        heard.push_back({code, notice->path != nullptr ? *notice->path : MenuPath{}});
        return false;
    }
    std::vector<MenuPath> paths(int32_t code) const
    {
        std::vector<MenuPath> out;
        for (const Heard& h : heard)
            if (h.code == code) out.push_back(h.path);
        return out;
    }
    std::vector<Heard> heard;
};

// A 300 x 200 window whose form manager shows the menu in its popup layer.
// Entries: Open, More (a sub-menu of three), a separator, Off (disabled), Locked
// (a disabled sub-menu).
struct MenuControlFixture : testing::Test {
    OV::VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{300, 200}};
    HintRecordingManager manager;
    RecordingFrame frame{&manager};
    EasyPopupMenuControl menu;
    PathLog log;

    void SetUp() override
    {
        frame.setResourceManager(&resources);
        form.setResourceManager(&resources);
        form.initialize();
        manager.appendForm(&form, true);
        menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("Open", 1));
        menu.addMenuEntry({}, std::make_unique<SubMenuMenuEntry>("More"));
        for (const char* label : {"One", "Two", "Three"})
            menu.addMenuEntry({1}, std::make_unique<CommonMenuEntry>(label, 10));
        menu.addMenuEntry({}, std::make_unique<SeparatorMenuEntry>());
        menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("Off", 3))->enabled = false;
        auto* locked = menu.addMenuEntry({}, std::make_unique<SubMenuMenuEntry>("Locked"));
        locked->enabled = false;
        menu.addMenuEntry({4}, std::make_unique<CommonMenuEntry>("Hidden", 20));
        menu.addListener(&log);
    }
    void TearDown() override
    {
        menu.dismiss();
        manager.removeAllForms();
    }

    void ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) manager.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
    }
    // The middle of a row of a page, in window coordinates.
    UIA::Point rowPoint(int32_t level, int32_t row)
    {
        StandardMenuControl* page = menu.levelPage(level);
        const OV::GP::Rect cell = page->getCellScreenRect(row, 0);
        const OV::GP::Rect& at = page->getRect();
        return {menu.getRect().left + at.left + cell.left + 4, menu.getRect().top + at.top + (cell.top + cell.bottom) / 2};
    }
    bool moveTo(UIA::Point point)
    {
        UIA::MouseMoveRecord record{point.x, point.y, 0};
        return manager.handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    bool click(UIA::Point point, int32_t action)
    {
        UIA::MouseButtonRecord record{point.x, point.y, 0, UIA::kLeftButton, action};
        return manager.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    bool key(uint32_t code)
    {
        UIA::KeyRecord record{code, -1, 1};
        return menu.handleEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    // The first move a page sees is where the pointer was; one row on is far
    // enough to count as a real move.
    void settle(int32_t level)
    {
        moveTo(rowPoint(level, 1));
        moveTo(rowPoint(level, 0));
    }
};

TEST_F(MenuControlFixture, OpeningShowsTheRootPageAsLargeAsTheControl)
{
    menu.openAt({10, 10}, &manager);
    ASSERT_EQ(menu.levelCount(), 1);
    EXPECT_TRUE(manager.isPopupShown());
    EXPECT_EQ(menu.getParent(), &manager.getPopupForm());
    StandardMenuControl* root = menu.levelPage(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getRowCount(), 5);
    EXPECT_EQ(root->getRect().left, 0);
    EXPECT_EQ(menu.getRect().left, 10);
    EXPECT_EQ(menu.getRect().width(), root->getRect().width());
    EXPECT_EQ(menu.getRect().height(), root->getRect().height());
    EXPECT_EQ(log.paths(100101), (std::vector<MenuPath>{{}}));

    // A press outside every page closes the popup.
    click({290, 190}, UIA::kButtonDown);
    EXPECT_EQ(menu.levelCount(), 0);
    EXPECT_FALSE(manager.isPopupShown());
    ticks(1);
    EXPECT_EQ(log.paths(100102), (std::vector<MenuPath>{{}}));
}

TEST_F(MenuControlFixture, ASubMenuOpensTenTicksAfterTheHighlightSettles)
{
    menu.openAt({10, 10}, &manager);
    settle(0);
    moveTo(rowPoint(0, 1));
    EXPECT_EQ(menu.levelPage(0)->highlightedRow(), 1);
    EXPECT_EQ(menu.pendingPath(), (MenuPath{1}));
    ticks(9);
    EXPECT_EQ(menu.levelCount(), 1);
    ticks(1);
    ASSERT_EQ(menu.levelCount(), 2);
    EXPECT_EQ(menu.levelPage(1)->levelPath(), (MenuPath{1}));
    EXPECT_EQ(log.paths(100103).back(), (MenuPath{1}));

    // Back to a plain row: the sub-menu closes ten ticks later, and moving on
    // within them starts the wait again.
    moveTo(rowPoint(0, 0));
    ticks(5);
    moveTo(rowPoint(0, 0)); // the same row: no restart
    ticks(4);
    EXPECT_EQ(menu.levelCount(), 2);
    ticks(1);
    EXPECT_EQ(menu.levelCount(), 1);

    moveTo(rowPoint(0, 1));
    ticks(6);
    moveTo(rowPoint(0, 0));
    ticks(9);
    EXPECT_EQ(menu.levelCount(), 1);
    EXPECT_EQ(menu.pendingPath(), (MenuPath{0}));
    ticks(1);
    EXPECT_EQ(menu.levelCount(), 1);
    EXPECT_EQ(menu.openCountdown(), -1);
}

TEST_F(MenuControlFixture, SmallMovesKeepTheHighlightAndDisabledRowsTakeNone)
{
    menu.openAt({10, 10}, &manager);
    StandardMenuControl* root = menu.levelPage(0);
    const UIA::Point first = rowPoint(0, 0);
    moveTo(first);
    moveTo({first.x + 3, first.y + 3}); // 18 squared pixels
    EXPECT_EQ(root->highlightedRow(), -1);
    moveTo(rowPoint(0, 1));
    EXPECT_EQ(root->highlightedRow(), 1);
    moveTo(rowPoint(0, 3)); // disabled
    EXPECT_EQ(root->highlightedRow(), 1);
    moveTo(rowPoint(0, 2)); // separator
    EXPECT_EQ(root->highlightedRow(), 1);
}

TEST_F(MenuControlFixture, ArrowKeysWrapPastRowsThatCannotBeSelected)
{
    menu.openAt({10, 10}, &manager);
    StandardMenuControl* root = menu.levelPage(0);
    const struct {
        uint32_t key;
        int32_t row;
    } steps[] = {{15, 0}, {15, 1}, {15, 0}, {14, 1}, {14, 0}};
    // Down from More skips the separator, Off and Locked and wraps to Open.
    for (const auto& step : steps) {
        EXPECT_TRUE(key(step.key));
        EXPECT_EQ(root->highlightedRow(), step.row) << step.key;
    }
    // Right opens the highlighted sub-menu on the next tick, Left closes it.
    key(15);
    EXPECT_TRUE(key(17));
    ticks(1);
    EXPECT_EQ(menu.levelCount(), 2);
    EXPECT_TRUE(key(16));
    EXPECT_EQ(menu.levelCount(), 1);
    EXPECT_TRUE(key(UIA::kKeyEsc));
    EXPECT_EQ(menu.levelCount(), 0);
    EXPECT_FALSE(manager.isPopupShown());
}

// Keys typed faster than the ticks: those after Right are for the sub-menu
// it opens, not for the row that opened it.
TEST_F(MenuControlFixture, KeysTypedBeforeTheNextTickGoToTheSubMenuRightOpened)
{
    menu.openAt({10, 10}, &manager);
    key(UIA::kKeyDown);
    key(UIA::kKeyDown);
    key(UIA::kKeyRight);
    EXPECT_TRUE(key(UIA::kKeyDown));
    ASSERT_EQ(menu.levelCount(), 2);
    EXPECT_EQ(menu.levelPage(0)->highlightedRow(), 1);
    EXPECT_EQ(menu.levelPage(1)->highlightedRow(), 0);
    EXPECT_TRUE(key(UIA::kKeyDown));
    EXPECT_TRUE(key(UIA::kKeyEnter));
    EXPECT_EQ(log.paths(100001), (std::vector<MenuPath>{{1, 1}}));
    EXPECT_FALSE(manager.isPopupShown());
    ticks(1);
}

TEST_F(MenuControlFixture, ActivationByKindOpensClosesOrDoesNothing)
{
    menu.openAt({10, 10}, &manager);
    int32_t ran = 0;
    menu.entryAt({0})->action = [&] { ++ran; };

    menu.activateEntry({2}); // separator
    EXPECT_EQ(menu.levelCount(), 1);
    EXPECT_TRUE(manager.isPopupShown());

    menu.activateEntry({1}); // sub-menu: opens on the next tick
    EXPECT_EQ(menu.levelCount(), 1);
    EXPECT_EQ(menu.openCountdown(), 0);
    ticks(1);
    EXPECT_EQ(menu.levelCount(), 2);

    menu.activateEntry({4}); // a disabled sub-menu never opens
    ticks(2);
    EXPECT_EQ(menu.levelCount(), 1);

    // A click on a plain row activates it: reported, run, closed.
    settle(0);
    click(rowPoint(0, 0), UIA::kButtonDown);
    click(rowPoint(0, 0), UIA::kButtonUp);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.paths(100001), (std::vector<MenuPath>{{2}, {1}, {4}, {0}}));
    EXPECT_EQ(menu.levelCount(), 0);
    EXPECT_FALSE(manager.isPopupShown());
    ticks(1);
}

TEST_F(MenuControlFixture, ASubPageThatWouldNotFitOpensLeftAndTheControlHoldsEveryPage)
{
    // Where there is room, right beside the parent page, level with the row
    // less the level offset.
    menu.openAt({10, 10}, &manager);
    menu.activateEntry({1});
    ticks(1);
    ASSERT_EQ(menu.levelCount(), 2);
    const OV::GP::Rect opener = menu.levelPage(0)->getCellScreenRect(1, 0);
    EXPECT_EQ(menu.levelPage(1)->getRect().left, menu.levelPage(0)->getRect().right);
    EXPECT_EQ(menu.levelPage(1)->getRect().top, opener.top - 10);
    menu.dismiss();

    menu.openAt({290, 10}, &manager);
    StandardMenuControl* root = menu.levelPage(0);
    // The root page is kept inside the form.
    EXPECT_EQ(menu.getRect().right, 300);
    const int32_t rootLeft = menu.getRect().left + root->getRect().left;
    menu.activateEntry({1});
    ticks(1);
    ASSERT_EQ(menu.levelCount(), 2);
    StandardMenuControl* sub = menu.levelPage(1);
    const int32_t subLeft = menu.getRect().left + sub->getRect().left;
    // Left of the parent page, touching it and covering none of it.
    EXPECT_GE(subLeft, 0);
    EXPECT_EQ(menu.getRect().left + sub->getRect().right, rootLeft);
    EXPECT_EQ(std::min(root->getRect().left, sub->getRect().left), 0);
    EXPECT_LE(menu.getRect().right, 300);
    // Its opener row stays lit in the root page.
    EXPECT_EQ(root->highlightedRow(), 1);
}

TEST(StandardMenuPage, CheckBoxFramesFollowStateAndALoneTickShowsOnlyOnCheckedRows)
{
    OV::VUX::PopupMenuControl owner;
    owner.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::CheckboxMenuEntry>("Off", 1, false));
    owner.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::CheckboxMenuEntry>("On", 2, true));
    owner.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::CheckboxMenuEntry>("Grey", 3, true))->enabled = false;
    OV::VUX::TESTS::StockPictures pictures;
    pictures.add(1, control_test::makeStrip(3, 6, 6));
    pictures.add(2, control_test::makeStrip(1, 6, 6));
    pictures.add(3, control_test::makeStrip(2, 6, 6));
    const struct {
        uint32_t picture;
        int32_t row;
        int32_t frame;
    } cases[] = {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {2, 0, -1}, {2, 1, 0}, {2, 2, 0}, {3, 0, 0}, {3, 1, 1}, {3, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " " << c.row);
        StandardMenuControl page(owner, {}, 0);
        page.setCheckPictureId(c.picture, &pictures);
        UIA::Picture picture;
        ASSERT_TRUE(picture.setSize(40, 10, true));
        picture.clear(0);
        page.paintCell(picture, c.row, 0, {2, 2, 38, 10});
        const int32_t drawn = control_test::frameOfColour(control_test::pixelAt(picture, 3, 3));
        if (c.frame < 0)
            EXPECT_TRUE(drawn < 0 || drawn > 2) << "a tick drawn on an unchecked row: frame " << drawn;
        else
            EXPECT_EQ(drawn, c.frame);
    }
}

} // namespace popup_menu_control_test
