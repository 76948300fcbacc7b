#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/MenuPageStyle.h"

#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/StandardMenuControl.h"

#include <gtest/gtest.h>

#include <memory>

namespace menu_page_style_test {

using namespace OV::VUX::DETAIL;

// A label starts beyond the check column and ends before the arrow column on
// a level that has them, and keeps a plain margin on a level that has not.
TEST(MenuPageStyle, TextInsetsMakeRoomForMarksAndArrowsOnlyWhereTheLevelHasThem)
{
    EasyPopupMenuControl menu;
    menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("Plain", 1));
    menu.addMenuEntry({}, std::make_unique<SubMenuMenuEntry>("Sub"));
    menu.addMenuEntry({1}, std::make_unique<CheckboxMenuEntry>("Mark", 2, true));
    menu.addMenuEntry({1}, std::make_unique<SubMenuMenuEntry>("Deeper"));
    menu.addMenuEntry({1, 1}, std::make_unique<CommonMenuEntry>("Leaf", 3));
    menu.addMenuEntry({1, 1}, std::make_unique<SeparatorMenuEntry>());

    struct Case {
        MenuPath level;
        int32_t left;
        int32_t right;
    };
    // Without pictures a mark's column is the stand-in width, at offset 0.
    constexpr int32_t kBeside = StandardMenuControl::kMissingPictureWidth + 6;
    const Case cases[] = {{{}, 21, kBeside}, {{1}, kBeside, kBeside}, {{1, 1}, 21, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level.size());
        StandardMenuControl page(menu, c.level, 0);
        StyleMenuPage(page, nullptr, 0xFF123456);
        EXPECT_EQ(page.getCellItem(0).insetLeft(), c.left);
        EXPECT_EQ(page.getCellItem(0).insetRight(), c.right);
        EXPECT_EQ(page.getCellItem(0).insetTop(), 1);
        EXPECT_EQ(page.getCellItem(0).insetBottom(), 1);
        EXPECT_EQ(page.getMargins(), (ScrollablePane::Edges{4, 8, 4, 8}));
        EXPECT_EQ(page.part(ScrollablePane::kVerticalThumb).item.pictureId(), 978u);
    }
}

} // namespace menu_page_style_test
