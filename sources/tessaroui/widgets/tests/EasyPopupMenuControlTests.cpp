// The application's menu control on a form of a window's form manager: a
// press on it while its menu is closed opens the menu where it lies, and its
// pages carry the application's check-mark and arrow offsets.

#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/MenuPageStyle.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace easy_popup_menu_control_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using container_test::ProbeForm;
using container_test::RecordingFrame;
using VUX::DETAIL::CommonMenuEntry;

// The frame is built from the manager's address, so the manager is declared ahead of it and, as
// members die in reverse order, outlives it.
struct OnAForm : testing::Test {
    VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{200, 150}};
    VUX::FormManager manager;
    RecordingFrame frame{&manager};
    EasyPopupMenuControl* menu = nullptr;

    // The menu gets its id, rectangle and both entries before it joins the form. The form in turn
    // has its resource manager and control before initialize(), and is appended to the manager
    // last, so that the manager receives a finished form.
    void SetUp() override
    {
        menu = new EasyPopupMenuControl;
        menu->setId(7);
        menu->setRect({30, 40, 90, 60});
        menu->addMenuEntry({}, std::make_unique<CommonMenuEntry>("One"));
        menu->addMenuEntry({}, std::make_unique<CommonMenuEntry>("Two"));
        frame.setResourceManager(&resources);
        form.setResourceManager(&resources);
        form.addControl(menu);
        form.initialize();
        manager.appendForm(&form, true);
    }
    // A test may end with the popup still open, so the menu is closed first, and only then are the
    // forms taken from the manager.
    void TearDown() override
    {
        menu->close();
        manager.removeAllForms();
    }
    // The point (40, 50) lies inside the control's rectangle {30, 40, 90, 60}, so the kind of
    // click alone decides the result. The return value tells whether the control took the event.
    bool pressOnMenu(int32_t click)
    {
        UIA::MouseButtonRecord record = container_test::press(40, 50);
        record.click = click;
        return menu->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
};

TEST_F(OnAForm, APressOnTheClosedControlOpensItsMenuAndAReleaseDoesNot)
{
    // The release is tried first, while the menu is certainly still closed. After the press it
    // would prove nothing about opening.
    EXPECT_FALSE(pressOnMenu(UIA::kButtonUp));
    EXPECT_EQ(menu->levelCount(), 0);
    ASSERT_TRUE(pressOnMenu(UIA::kButtonDown));
    EXPECT_EQ(menu->levelCount(), 1);
    EXPECT_TRUE(manager.isPopupShown());
    EXPECT_EQ(manager.getPopupControlId(), 7);
    // Its top-left corner is where the control lay on the form.
    EXPECT_EQ(menu->getRect().left, 30);
    EXPECT_EQ(menu->getRect().top, 40);
    ASSERT_NE(menu->levelPage(0), nullptr);
    // One row for each of the two entries added in SetUp.
    EXPECT_EQ(menu->levelPage(0)->getRowCount(), 2);
}

TEST(MenuPageStyle, CheckMarkAndArrowOffsetsComeWithTheirPictures)
{
    EasyPopupMenuControl owner;
    VUX::DETAIL::StandardMenuControl page(owner, {}, 0);
    // Without a picture manager both offsets are zero. The same page is then styled again with
    // one, which shows that a later call replaces the offsets of an earlier one.
    StyleMenuPage(page, nullptr, 0xFFCFCFCF);
    EXPECT_EQ(page.checkOffset(), (OV::GP::Point{0, 0}));
    EXPECT_EQ(page.arrowOffset(), (OV::GP::Point{0, 0}));
    VUX::PictureManager pictures;
    StyleMenuPage(page, &pictures, 0xFFCFCFCF);
    EXPECT_EQ(page.checkOffset(), (OV::GP::Point{6, 5}));
    EXPECT_EQ(page.arrowOffset(), (OV::GP::Point{8, 0}));
}

} // namespace easy_popup_menu_control_test
