/*
 * Builds small menu trees and checks what insertion, search, flag changes, accelerator
 * registration and destruction do to them. The menu objects here are handles: a menu placed in
 * another can still be filled and inspected through its own handle, and changes made through the
 * bar show there. Placing a menu as a submenu ties its life to the menu that holds it, so
 * destroying the bar invalidates the handles of everything below it. Menus that a test creates but
 * does not place in a tree must be destroyed by that test.
 */
#include "uia/Accelerators.h"
#include "uia/Menu.h"

#include <gtest/gtest.h>

namespace menu_tests {

using namespace OV::UIA;

// Modifier bits as they appear in a shortcut, combined with a key code by OR: kCtrl | 0x10005 is
// Ctrl+F5.
constexpr uint32_t kCtrl = 0x20000000;
constexpr uint32_t kShift = 0x10000000;

// A File menu with an Export submenu in a menu bar; destroyed with the test.
struct MenuTree : ::testing::Test {
    // The tests rely on these positions: File holds Open 0, a separator 1, Export 2 and Quit 3;
    // Export holds Audio 0 and Patch 1. Patch starts with its check mark, flag 0x02.
    MenuTree()
    {
        bar.createMenuBar();
        file.createPopupMenu();
        exportMenu.createPopupMenu();
        file.insertItem(-1, "Open", 10, 0, kCtrl | 'O');
        file.insertSeparator(-1);
        exportMenu.insertItem(-1, "Audio", 20, 0, 0);
        exportMenu.insertItem(-1, "Patch", 21, 0x02, kCtrl | kShift | 'E');
        file.insertSubMenu(-1, "Export", exportMenu);
        file.insertItem(-1, "Quit", 30002, 0, 0);
        bar.insertSubMenu(-1, "File", file);
    }
    // Destroying the bar takes File and Export with it. The cycle test has destroyed the bar by
    // then, so here the call must also cope with a stale handle.
    ~MenuTree() override { destroyMenu(bar.handle()); }

    HMenuBar bar;
    HPopupMenu file;
    HPopupMenu exportMenu;
};

// Appending with -1 returns the new count, while an explicit position comes back as given.
// Inserting at 0 moves First and the separator up by one, and position 9 in a menu of three items
// lands at index 3.
TEST(Menu, InsertReturnsThePositionOrTheNewCount)
{
    HPopupMenu menu;
    menu.createPopupMenu();
    EXPECT_EQ(menu.insertItem(-1, "First", 1, 0, 0), 1);
    EXPECT_EQ(menu.insertSeparator(-1), 2);
    EXPECT_EQ(menu.insertItem(0, "Zeroth", 2, 0, 0), 0);
    EXPECT_EQ(menu.insertItem(9, "Beyond", 3, 0, 0), 9) << "the requested position; the item is appended";
    ASSERT_EQ(menu.itemCount(), 4);
    EXPECT_EQ(menu.item(0)->command, 2);
    EXPECT_EQ(menu.item(1)->command, 1);
    EXPECT_EQ(menu.item(2)->kind, MenuItem::Kind::kSeparator);
    EXPECT_EQ(menu.item(3)->command, 3);
    // Asking for a position past the end gives an empty result.
    EXPECT_FALSE(menu.item(4));
    destroyMenu(menu.handle());
}

// The stored text is the label, a tab and the shortcut's text. A shortcut of modifiers alone has
// no text, so Held gets no tab, yet its shortcut value is kept.
TEST(Menu, ItemTextCarriesTheShortcutAfterATab)
{
    HPopupMenu menu;
    menu.createPopupMenu();
    menu.insertItem(-1, "Refresh", 1, 0, kCtrl | 0x10005);   // Ctrl+F5
    menu.insertItem(-1, "Save As", 2, 0, kCtrl | kShift | 'S');
    menu.insertItem(-1, "Held", 3, 0, kCtrl | kShift);         // modifiers only
    menu.insertItem(-1, "Plain", 4, 0x01 | 0x08, 0);
    EXPECT_EQ(menu.item(0)->text, "Refresh\tCtrl+F5");
    EXPECT_EQ(menu.item(1)->text, "Save As\tCtrl+Shift+S");
    EXPECT_EQ(menu.item(2)->text, "Held");
    EXPECT_EQ(menu.item(2)->shortcut, kCtrl | kShift);
    EXPECT_EQ(menu.item(3)->text, "Plain");
    // Flags are stored as passed in. The 0x01 bit is the grey one.
    EXPECT_EQ(menu.item(3)->flags, 0x09u);
    EXPECT_FALSE(menu.item(3)->isEnabled());
    destroyMenu(menu.handle());
}

// The walk goes down File into Export before it reaches Edit, so Export's Patch is found although
// Edit's item lies one level higher.
TEST_F(MenuTree, FindItemSearchesSubmenusDepthFirstInItemOrder)
{
    // A later item of the bar with a command that also sits deeper in File.
    HPopupMenu edit;
    edit.createPopupMenu();
    edit.insertItem(-1, "Patch again", 21, 0, 0);
    bar.insertSubMenu(-1, "Edit", edit);

    const auto patch = bar.findItem(21);
    ASSERT_TRUE(patch);
    // The result names the menu that directly holds the item and the position within that menu.
    EXPECT_EQ(patch->menu.handle(), exportMenu.handle());
    EXPECT_EQ(patch->position, 1);
    const auto quit = bar.findItem(30002);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->menu.handle(), file.handle());
    EXPECT_EQ(quit->position, 3);
    EXPECT_FALSE(bar.findItem(0)) << "separators and submenus are no items to find";
    EXPECT_FALSE(bar.findItem(99));
}

// Grey is 0x01 and the check mark 0x02, each changed without touching the other: Patch goes from
// 0x02 to 0x03 when greyed and to 0x01 when unchecked.
TEST_F(MenuTree, EnableAndCheckItemReachNestedSubmenus)
{
    bar.enableItem(20, false);
    EXPECT_FALSE(exportMenu.item(0)->isEnabled());
    bar.enableItem(21, false);
    EXPECT_EQ(exportMenu.item(1)->flags, 0x03u) << "greying keeps the check mark";
    bar.enableItem(20, true);
    EXPECT_TRUE(exportMenu.item(0)->isEnabled());
    bar.enableItem(99, false); // no such item: nothing changes
    EXPECT_TRUE(file.item(0)->isEnabled());
    bar.checkItem(21, false);
    EXPECT_EQ(exportMenu.item(1)->flags, OV::UIA::kMenuItemGrayed) << "the check goes, the grey stays";
    bar.checkItem(20, true);
    EXPECT_EQ(exportMenu.item(0)->flags, OV::UIA::kMenuItemChecked);
    bar.checkItem(99, true);
    EXPECT_EQ(file.item(0)->flags, 0u);
}

// The bar's own items are registered first, then File's, then Export's, and each registration
// replaces an earlier one for the same shortcut. Ctrl+O thus goes from 11 to 10, and to 12 once
// Export has it too.
TEST_F(MenuTree, AcceleratorsRegisterBreadthFirstAndTheLaterItemWins)
{
    // Ctrl+O again on a later, shallower item: it replaces File's Open. Deeper
    // in Export, a third Ctrl+O comes last in the walk and wins over both.
    bar.insertItem(-1, "Open Recent", 11, 0, kCtrl | 'O');
    const auto accelerators = createAcceleratorManager();
    accelerators->set(0x10001, 999); // cleared by the registration
    registerMenuAccelerators(bar, *accelerators);
    EXPECT_EQ(accelerators->lookup(kCtrl | 'O'), 10) << "File's item is walked after the bar's";
    EXPECT_EQ(accelerators->lookup(kCtrl | kShift | 'E'), 21);
    EXPECT_EQ(accelerators->lookup(0x10001), 0);
    EXPECT_EQ(accelerators->lookup(0), 0) << "items without a shortcut register nothing";

    exportMenu.insertItem(-1, "Deep Open", 12, 0, kCtrl | 'O');
    // Registration clears the manager first, so calling it again after a menu change rebuilds the
    // whole set.
    registerMenuAccelerators(bar, *accelerators);
    EXPECT_EQ(accelerators->lookup(kCtrl | 'O'), 12);
}

// A refused insertion returns the unchanged count. Refused are a menu within itself, directly or
// through a submenu, a menu that already has a parent, and a menu bar.
TEST_F(MenuTree, SubmenusCannotFormCyclesAndDieWithTheirMenu)
{
    HPopupMenu loose;
    loose.createPopupMenu();
    EXPECT_EQ(file.insertSubMenu(-1, "Self", file), 4) << "refused: the count is unchanged";
    HPopupMenu inner;
    inner.createPopupMenu();
    EXPECT_EQ(loose.insertSubMenu(-1, "Inner", inner), 1);
    EXPECT_EQ(inner.insertSubMenu(-1, "Around", loose), 0) << "refused: loose holds inner";
    EXPECT_EQ(loose.insertSubMenu(-1, "Twice", exportMenu), 1) << "Export already has its place";
    HMenuBar otherBar;
    otherBar.createMenuBar();
    EXPECT_EQ(loose.insertSubMenu(-1, "Bar", otherBar), 1);

    destroyMenu(exportMenu.handle()); // a submenu goes only with its menu
    EXPECT_TRUE(exportMenu.isValid());
    destroyMenu(bar.handle());
    EXPECT_FALSE(bar.isValid());
    EXPECT_FALSE(file.isValid());
    EXPECT_FALSE(exportMenu.isValid());
    // Stale handles find and change nothing.
    EXPECT_EQ(file.insertItem(-1, "Late", 1, 0, 0), -1);
    EXPECT_EQ(file.itemCount(), 0);
    EXPECT_FALSE(file.findItem(10));
    // loose and otherBar are outside the fixture's tree and are destroyed here; inner goes with
    // loose.
    destroyMenu(loose.handle());
    EXPECT_FALSE(inner.isValid());
    destroyMenu(otherBar.handle());
}

} // namespace menu_tests
