#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/ToolkitMenuPresenter.h"

#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace toolkit_menu_presenter_test {

using namespace container_test;
using OV::VUX::PopupMenu;
using OV::VUX::ToolkitMenuPresenter;

// A window's side of the menus: greys "Paste" when asked and keeps the commands.
class RecordingHost : public OV::UIA::MenuHost {
public:
    void menuOpening(const OV::UIA::HMenu& menu) override
    {
        ++openings;
        OV::UIA::HMenu(menu).enableItem(102, false);
    }
    void menuCommand(int32_t command) override { commands.push_back(command); }
    int32_t openings = 0;
    std::vector<int32_t> commands;
};

struct PresenterFixture : testing::Test {
    OV::VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{300, 200}};
    HintRecordingManager manager;
    RecordingFrame frame{&manager};
    ToolkitMenuPresenter presenter;
    RecordingHost host;
    OV::UIA::HMenu edit;
    OV::UIA::HMenu more;
    OV::UIA::HMenu empty;

    void SetUp() override
    {
        frame.setResourceManager(&resources);
        form.setResourceManager(&resources);
        form.initialize();
        manager.appendForm(&form, true);
        edit.createPopupMenu();
        edit.insertItem(-1, "Copy\tCtrl+C", 101, OV::UIA::kMenuItemChecked, 0);
        edit.insertItem(-1, "Paste", 102, 0, 0);
        edit.insertSeparator(-1);
        more.createPopupMenu();
        more.insertItem(-1, "Inner", 201, 0, 0);
        edit.insertSubMenu(-1, "More", more);
        empty.createPopupMenu();
        edit.insertSubMenu(-1, "Nothing", empty);
    }
    void TearDown() override
    {
        presenter.forgetHost(host);
        manager.removeAllForms();
        OV::UIA::destroyMenu(edit.handle());
    }
    bool mouse(UIA::Point at, int32_t action)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, UIA::kLeftButton, action};
        return manager.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
};

TEST_F(PresenterFixture, ConvertsItemsSoGreyedAndEmptyOnesCannotBeChosen)
{
    const std::unique_ptr<PopupMenu> menu = ToolkitMenuPresenter::convert(edit);
    ASSERT_EQ(menu->itemCount(), 5);
    EXPECT_EQ(menu->getItem(0)->label, "Copy");
    EXPECT_EQ(menu->getItem(0)->id, 101);
    EXPECT_EQ(menu->getItemChecked(0), 1);
    EXPECT_FALSE(menu->getItem(1)->isSeparator);
    EXPECT_TRUE(menu->getItem(2)->isSeparator);
    EXPECT_TRUE(menu->getItem(2)->label.empty());
    ASSERT_NE(menu->getSubMenu(3), nullptr);
    EXPECT_EQ(menu->getSubMenu(3)->getItem(0)->id, 201);
    EXPECT_EQ(menu->getSubMenu(4), nullptr);
    EXPECT_TRUE(menu->getItem(4)->isSeparator);
    EXPECT_FALSE(menu->chooseItem(menu.get(), 4, 0, nullptr));
}

TEST_F(PresenterFixture, TheWindowUpdatesItemsFirstAndGetsTheChosenCommand)
{
    presenter.openIn(manager, host, edit, {40, 30});
    PopupMenu* menu = presenter.openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(manager.isPopupShown());
    // The menu and its sub-menus were offered for updating: Paste is greyed.
    EXPECT_EQ(host.openings, 3);
    EXPECT_TRUE(menu->getItem(1)->isSeparator);
    EXPECT_EQ(menu->openRect().left, 40);

    for (int32_t i = 0; i < 14; ++i) manager.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
    const UIA::Point paste{menu->itemRect().left + 5, menu->itemRect().top + menu->itemHeight(0) + 3};
    mouse(paste, UIA::kButtonUp);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_TRUE(menu->isOpen());

    const UIA::Point copy{menu->itemRect().left + 5, menu->itemRect().top + 3};
    mouse(copy, UIA::kButtonUp);
    EXPECT_EQ(host.commands, (std::vector<int32_t>{101}));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(manager.isPopupShown());
}

} // namespace toolkit_menu_presenter_test
