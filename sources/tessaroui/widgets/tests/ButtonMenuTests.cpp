/*
 * Drives the button menus and the standalone popup wrapper through forms and a form manager, with
 * no real window. An owner fills a PopupMenu; when the menu opens, its items become the entries of
 * a menu control, addressed by paths of indices. A choice there is written back into the popup,
 * reported to the listeners and, where asked for, shown as the button's caption. The record tests
 * instead load the wrapper from bytes put together by switchRecord and menuRecord, which have to
 * follow the order in which the control reads them.
 */
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/PopupMenuWrapper.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/core/src/tests/RecordBytes.h"
#include "vux/resource/ResourceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace button_menu_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using container_test::ProbeForm;
using container_test::RecordingFrame;
using record_bytes::Bytes;
using VUX::DETAIL::CommonMenuEntry;
using VUX::DETAIL::MenuEntry;
using VUX::DETAIL::MenuPath;

// The menu control takes over this id from its button.
constexpr int32_t kButtonId = 5;

// One notice as the owner heard it. The index starts at -2 because -1 is a value a real choice can
// report.
struct Heard {
    int32_t code;
    VUX::Control* openingMenu = nullptr;
    VUX::PopupMenu* chosenMenu = nullptr;
    int32_t chosenIndex = -2;
};

// What a wrapper's owner is told.
class ButtonLog : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        // What `data` points to depends on the code, so it is cast only after the code has been
        // checked.
        Heard heard{code};
        if (code == ButtonMenuControl2::kOpeningNotice)
            heard.openingMenu = static_cast<ButtonMenuOpeningRecord*>(data)->menu;
        if (code == ButtonMenuControl2::kChoiceNotice) {
            const auto* outer = static_cast<ButtonMenuChoiceRecord*>(data);
            // The button wraps the popup's own choice record in a record of its own, so the menu
            // and index lie one level further in.
            const auto* inner = static_cast<VUX::PopupMenuChoiceRecord*>(outer->trigger.event);
            heard.chosenMenu = inner->menu;
            heard.chosenIndex = inner->index;
        }
        log.push_back(heard);
        // Not consumed: the log only listens.
        return false;
    }
    std::vector<Heard> log;
};

// A wrapper in a form of a window's form manager, with a popup of each kind of item.
struct WrapperFixture : testing::Test {
    VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{200, 150}};
    VUX::FormManager manager;
    RecordingFrame frame{&manager};
    ButtonMenuControlWrapper* button = nullptr;
    VUX::PopupMenu* sub = nullptr;
    ButtonLog owner;

    void SetUp() override
    {
        // The form owns the button once it is added. A test that takes it out with removeControl
        // has to delete it itself.
        button = new ButtonMenuControlWrapper;
        button->setRect({40, 40, 100, 60});
        button->setId(kButtonId);
        button->setText("Mode");
        // Both need the resources before the form is initialized; without them the menu opens with
        // no page to show.
        frame.setResourceManager(&resources);
        form.setResourceManager(&resources);
        form.addControl(button);
        form.initialize();
        manager.appendForm(&form, true);
        button->addListener(&owner);

        // The items get the indices 0 One, 1 Two, 2 Loop, 3 separator, 4 More and 5 Nothing. The
        // paths in the tests use these, so {4, 1} is Deep check inside More.
        VUX::PopupMenu& popup = button->GetPopupMenu();
        popup.addItem("One", 101);
        popup.addItem("Two", 102);
        // Check state 1 is checked and 2 unchecked, so Loop starts unchecked and Deep check,
        // below, checked.
        popup.setItemChecked(popup.addItem("Loop", 103), 2);
        popup.addSeparator();
        auto more = std::make_unique<VUX::PopupMenu>();
        more->addItem("Deep", 201);
        more->setItemChecked(more->addItem("Deep check", 202), 1);
        // Kept before the ownership moves into the popup; the object stays where it is, so the
        // pointer remains good as long as the popup holds it.
        sub = more.get();
        popup.setSubMenu(popup.addItem("More", 104), std::move(more));
        // A sub-menu without items, which opening must turn into a disabled entry.
        popup.setSubMenu(popup.addItem("Nothing", 105), std::make_unique<VUX::PopupMenu>());
    }
    // The placement is shared by all button menus, so a test that changes it would otherwise
    // affect the ones after it.
    void TearDown() override { ButtonMenuControl2::menuPlacement = ButtonMenuControl2::kAtBottomLeft; }

    // Goes straight to the button, past the form manager; the answer tells whether the button took
    // the press.
    bool press(int32_t x, int32_t y)
    {
        UIA::MouseButtonRecord record = container_test::press(x, y);
        return button->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    bool key(uint32_t code)
    {
        UIA::KeyRecord record{code};
        return button->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    EasyPopupMenuControl& menu() { return button->getMenu(); }
    std::string currentLabel()
    {
        const auto* entry = dynamic_cast<const CommonMenuEntry*>(menu().getCurrentEntry());
        return entry != nullptr ? entry->label : "<none>";
    }
    int32_t count(int32_t code) const
    {
        int32_t n = 0;
        for (const Heard& h : owner.log) n += h.code == code ? 1 : 0;
        return n;
    }
};

TEST_F(WrapperFixture, OpeningLetsTheOwnerFillThePopupAndDisablesEmptySubMenus)
{
    EXPECT_EQ(menu().getId(), kButtonId);
    EXPECT_EQ(button->getPressOffset(), (OV::GP::Point{0, 0}));
    // The point lies inside the button, which spans 40 to 100 by 40 to 60.
    ASSERT_TRUE(press(50, 50));
    ASSERT_EQ(count(ButtonMenuControl2::kOpeningNotice), 1);
    EXPECT_EQ(owner.log[0].openingMenu, &button->GetPopupMenu());
    ASSERT_TRUE(menu().isAttached());
    // The separator counts as an entry too.
    EXPECT_EQ(menu().entryCount({}), 6);
    ASSERT_NE(menu().levelPage(0), nullptr);
    EXPECT_TRUE(menu().entryAt({4})->enabled);
    EXPECT_FALSE(menu().entryAt({5})->enabled);
}

// A press that comes as a double click (soon after a press in a dialog, say)
// opens a closed menu; on an open one it opens nothing more.
TEST_F(WrapperFixture, APressThatComesAsADoubleClickOpensTheClosedMenu)
{
    UIA::MouseButtonRecord doubled = container_test::press(50, 50);
    doubled.click = UIA::kDoubleClick;
    ASSERT_TRUE(button->onEvent(UIA::WindowEvent::kMouseButton, &doubled, 0));
    EXPECT_EQ(count(ButtonMenuControl2::kOpeningNotice), 1);
    ASSERT_TRUE(menu().isAttached());
    // The answer is left open here; what matters is that no second opening notice comes and that
    // the menu stays up.
    button->onEvent(UIA::WindowEvent::kMouseButton, &doubled, 0);
    EXPECT_EQ(count(ButtonMenuControl2::kOpeningNotice), 1);
    EXPECT_TRUE(menu().isAttached());
}

TEST_F(WrapperFixture, ChoicesWriteBackIntoThePopupAndReportTheHoldingMenu)
{
    ASSERT_TRUE(press(50, 50));
    // Drops the opening notice, so that the choice is the first entry of the log.
    owner.log.clear();

    menu().activateEntry({1});
    ASSERT_EQ(count(ButtonMenuControl2::kChoiceNotice), 1);
    EXPECT_EQ(owner.log[0].chosenMenu, &button->GetPopupMenu());
    // The button's record carries -1 for this choice; the position is read from the popup's
    // selection instead.
    EXPECT_EQ(owner.log[0].chosenIndex, -1);
    EXPECT_EQ(button->GetPopupMenu().selectedIndex(), 1);
    EXPECT_EQ(button->GetValue(), 1);
    EXPECT_EQ(currentLabel(), "Two");
    EXPECT_FALSE(menu().isAttached());
    // The caption follows only when asked to.
    EXPECT_EQ(button->getText(), "Mode");

    // A top-level check box flips between checked and unchecked.
    menu().activateEntry({2});
    EXPECT_EQ(button->GetPopupMenu().getItemChecked(2), 1);
    menu().activateEntry({2});
    EXPECT_EQ(button->GetPopupMenu().getItemChecked(2), 2);

    // Inside a sub-menu the selection moves there and a check box keeps its mode.
    menu().activateEntry({4, 1});
    EXPECT_EQ(owner.log.back().chosenMenu, sub);
    EXPECT_EQ(sub->selectedIndex(), 1);
    // The selection lies in one menu of the tree at a time, so choosing in the sub-menu clears the
    // top level.
    EXPECT_EQ(button->GetPopupMenu().selectedIndex(), -1);
    EXPECT_EQ(sub->getItemChecked(1), 1);
    // The value is now the position inside the sub-menu, not that of More in the top level.
    EXPECT_EQ(button->GetValue(), 1);
    EXPECT_EQ(currentLabel(), "Deep check");

    // Sub-menus and separators change nothing and report nothing.
    const size_t heard = owner.log.size();
    // More, which only opens its sub-menu, and then the separator.
    menu().activateEntry({4});
    menu().activateEntry({3});
    EXPECT_EQ(owner.log.size(), heard);
    EXPECT_EQ(sub->selectedIndex(), 1);
    EXPECT_EQ(sub->getItemChecked(1), 1);
    EXPECT_EQ(button->GetValue(), 1);
}

// The whole way through the window's events: the press opens, a move lights a
// row of the page and the release there chooses it.
TEST_F(WrapperFixture, ReleaseOnALitRowOfThePageChoosesIt)
{
    button->SetCaptionFollowsSelection(true);
    UIA::MouseButtonRecord down = container_test::press(50, 50);
    // Through the manager this time, which has to route the later events to the popup and not to
    // the button.
    ASSERT_TRUE(manager.handleEvent(UIA::WindowEvent::kMouseButton, &down));
    VUX::DETAIL::StandardMenuControl* page = menu().levelPage(0);
    ASSERT_NE(page, nullptr);
    const OV::GP::Rect cell = page->getCellScreenRect(1, 0);
    // The cell's rectangle is relative to the menu control, so the control's corner is added to
    // get the middle of the row in window coordinates.
    const OV::GP::Point at{menu().getRect().left + (cell.left + cell.right) / 2,
                           menu().getRect().top + (cell.top + cell.bottom) / 2};
    // Two moves, the first 10 pixels to the left of the target, so that the pointer travels over
    // the page before the release.
    for (const int32_t dx : {-10, 0}) {
        UIA::MouseMoveRecord move = container_test::moveTo(at.x + dx, at.y);
        manager.handleEvent(UIA::WindowEvent::kMouseMove, &move);
    }
    EXPECT_EQ(page->highlightedRow(), 1);
    UIA::MouseButtonRecord up{at.x, at.y, 0, UIA::kLeftButton, UIA::kButtonUp};
    manager.handleEvent(UIA::WindowEvent::kMouseButton, &up);
    EXPECT_EQ(button->GetValue(), 1);
    // The caption follows along because the fixture's "Mode" was given up for the selection at the
    // start of the test.
    EXPECT_EQ(button->getText(), "Two");
    EXPECT_EQ(count(ButtonMenuControl2::kChoiceNotice), 1);
    EXPECT_FALSE(manager.isPopupShown());
}

TEST_F(WrapperFixture, CaptionFollowsPlainEntriesOnly)
{
    button->SetCaptionFollowsSelection(true);
    // No selection anywhere: no current entry, the caption stays.
    button->SyncFromMenu();
    EXPECT_EQ(menu().getCurrentEntry(), nullptr);
    EXPECT_EQ(button->getText(), "Mode");

    // Setting the value selects the entry and updates the caption without the menu ever being
    // opened.
    button->SetValue(0);
    EXPECT_EQ(button->getText(), "One");
    menu().activateEntry({4, 0});
    EXPECT_EQ(button->getText(), "Deep");
    // More has a sub-menu, so it is no choice and the caption keeps the last plain entry.
    menu().activateEntry({4});
    EXPECT_EQ(button->getText(), "Deep");
    // A value past the entries leaves the caption as it was.
    button->SetValue(40);
    EXPECT_EQ(menu().getCurrentEntry(), nullptr);
    EXPECT_EQ(button->getText(), "Deep");
}

TEST_F(WrapperFixture, PlacementPutsTheMenuCornerEightPixelsOffTheButtonCorner)
{
    struct Case {
        int32_t placement;
        bool opens;
        OV::GP::Point corner;
    };
    // The button's corner is moved by -8 both ways: the top left (40, 40) gives (32, 32) for
    // placement 0, and the bottom left (40, 60) gives (32, 52) for placement 1. Other placements
    // open nothing and send no opening notice.
    const Case cases[] = {{0, true, {32, 32}}, {1, true, {32, 52}}, {2, false, {}}, {-1, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        ButtonMenuControl2::menuPlacement = c.placement;
        owner.log.clear();
        press(50, 50);
        ASSERT_EQ(menu().isAttached(), c.opens);
        EXPECT_EQ(count(ButtonMenuControl2::kOpeningNotice), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(menu().getRect().left, c.corner.x);
            EXPECT_EQ(menu().getRect().top, c.corner.y);
        }
        // Closing the menu and letting the mouse button go brings the control back to rest, so
        // that the next round begins with a fresh press.
        menu().dismiss();
        UIA::MouseButtonRecord release{50, 50, 0, UIA::kLeftButton, UIA::kButtonUp};
        button->onEvent(UIA::WindowEvent::kMouseButton, &release, 0);
    }
}

TEST_F(WrapperFixture, EscapeClosesAnOpenMenuAndIsASwitchKeyOtherwise)
{
    // A plain switch gives the expected answer, so the test asks for the same behaviour as the
    // base control's and not for a fixed result.
    VUX::SwitchControl plain;
    UIA::KeyRecord escape{1};
    const bool switchAnswer = plain.onEvent(UIA::WindowEvent::kKeyDown, &escape, 0);
    EXPECT_EQ(key(1), switchAnswer);
    EXPECT_FALSE(menu().isAttached());

    ASSERT_TRUE(press(50, 50));
    ASSERT_TRUE(menu().isAttached());
    EXPECT_TRUE(key(1));
    EXPECT_FALSE(menu().isAttached());
    EXPECT_FALSE(manager.isPopupShown());
}

TEST_F(WrapperFixture, DetachClosesTheMenuAndRemovesTheListener)
{
    ASSERT_TRUE(press(50, 50));
    // Taking the control out of the form detaches it, and that has to close the menu as well.
    form.removeControl(kButtonId);
    EXPECT_FALSE(menu().isAttached());
    EXPECT_FALSE(manager.isPopupShown());
    // No longer listening: an activation reaches nobody.
    owner.log.clear();
    // The menu control still exists and runs the activation, but the button no longer hears it and
    // so tells its owner nothing.
    menu().activateEntry({0});
    EXPECT_EQ(count(ButtonMenuControl2::kChoiceNotice), 0);
    // removeControl gave the ownership back.
    delete button;
}

// Without resources the menu control gets no sub-form and so no page, but it
// is in the popup layer all the same.
TEST(ButtonMenuControl2, DeletedWhileItsMenuShowsNoPageLeavesNothingInThePopupLayer)
{
    // No resource manager is set on the form or the frame, which is what leaves the menu without a
    // page.
    ProbeForm form{UIA::Size{200, 150}};
    VUX::FormManager manager;
    RecordingFrame frame{&manager};
    auto* button = new ButtonMenuControl2;
    button->setRect({40, 40, 100, 60});
    button->setId(kButtonId);
    form.addControl(button);
    form.initialize();
    manager.appendForm(&form, true);
    UIA::MouseButtonRecord record = container_test::press(50, 50);
    EXPECT_TRUE(button->onEvent(UIA::WindowEvent::kMouseButton, &record, 0));
    ASSERT_TRUE(manager.isPopupShown());
    // Unlike removeControl this destroys the button, and its menu with it, while the menu is still
    // in the popup layer.
    form.deleteControl(kButtonId);
    EXPECT_FALSE(manager.isPopupShown());
    // A control left behind here would be a pointer to a deleted menu.
    EXPECT_EQ(manager.getPopupForm().controls().size(), 0u);
}

TEST(WidgetTypes, ButtonMenusAreRegisteredApartFromTheToolkitsOwn)
{
    ASSERT_TRUE(VUX::initToolkit());
    RegisterWidgetTypes();
    // The names cross over: "ButtonMenu2" creates the ButtonMenuControl2 of these widgets, while
    // the name "ButtonMenuControl2" belongs to the toolkit's own control.
    std::unique_ptr<VUX::Control> plain(VUX::createControl("ButtonMenu2"));
    std::unique_ptr<VUX::Control> wrapper(VUX::createControl("ButtonMenuControlWrapper"));
    EXPECT_NE(dynamic_cast<ButtonMenuControl2*>(plain.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ButtonMenuControlWrapper*>(plain.get()), nullptr);
    EXPECT_NE(dynamic_cast<ButtonMenuControlWrapper*>(wrapper.get()), nullptr);
    std::unique_ptr<VUX::Control> toolkits(VUX::createControl("ButtonMenuControl2"));
    EXPECT_EQ(dynamic_cast<ButtonMenuControl2*>(toolkits.get()), nullptr);
    VUX::exitToolkit();
}

// The switch record of the toolkit's record tests, with the caption and state given.
Bytes switchRecord(std::string_view caption = "Mute", uint32_t state = 1)
{
    // `caption` goes into the panel's text further down; the "Mute" in this part stays whatever
    // the caller passes.
    Bytes b = record_bytes::control7(2, 2, 42, 22, 0, 0, 3, "Mute");
    b.u32(11).i32(2).i32(3).add(record_bytes::textPanel2(record_bytes::panel1(2, 0xFFB0B0B0, 60),
                                                         record_bytes::text2(4, 1, 1, caption), 1, 1, 1, 1));
    b.u32(state).u8(0).u8(1).u8(1).u8(0).u8(1).u32(5).u32(4).u32(10).u8(0).str("https://example.org/");
    return b;
}

// The count is passed apart from the entries, so that a test can promise more than the record
// holds.
Bytes menuRecord(uint32_t popupVersion, const Bytes& entries, uint32_t count)
{
    return Bytes().add(record_bytes::control7(0, 0, 0, 0, 1, 0, 3, "")).u32(popupVersion).u32(count).add(entries);
}

TEST(ButtonMenuWrapperRecord, EntriesAreReadAfterTheSwitchAndWrittenBackTheSameWay)
{
    // A kind byte leads each entry: 0 is followed by a label and an id, 1 is a separator with
    // nothing behind it.
    const Bytes entries = Bytes().u8(0).str("Sine").i32(1).u8(1).u8(0).str("Saw").i32(2);
    // The wrapper's part follows the switch: version 2, the byte that turns the caption on, then
    // the menu with its own version and count.
    const Bytes golden = Bytes(switchRecord()).u32(2).u8(1).add(menuRecord(1, entries, 3));

    ButtonMenuControlWrapper wrapper;
    ASSERT_TRUE(record_bytes::loadFrom(wrapper, golden));
    EXPECT_TRUE(wrapper.captionFollowsSelection());
    EasyPopupMenuControl& menu = wrapper.getMenu();
    ASSERT_EQ(menu.entryCount({}), 3);
    EXPECT_EQ(menu.entryKind({1}), MenuEntry::kSeparator);
    EXPECT_EQ(menu.entryAt({2})->getCommandId(), 2);
    // Loading makes the first entry current, and since the caption follows, "Sine" replaces the
    // "Mute" that the switch part brought along.
    EXPECT_EQ(menu.getCurrentEntry(), menu.entryAt({0}));
    EXPECT_EQ(wrapper.getText(), "Sine");
    // The record says 1, but the wrapper does not keep that state.
    EXPECT_EQ(wrapper.getState(), 0);
    VUX::PopupMenu& popup = wrapper.GetPopupMenu();
    ASSERT_EQ(popup.itemCount(), 3);
    EXPECT_EQ(popup.getItem(0)->label, "Sine");
    EXPECT_EQ(popup.getItem(0)->id, 1);
    EXPECT_TRUE(popup.getItem(1)->isSeparator);
    EXPECT_EQ(popup.getItem(2)->id, 2);

    // What is written reads back the same: a form resource may carry the control.
    ButtonMenuControlWrapper again;
    // Checked by reading it back into a second wrapper, not by comparing it with the golden bytes.
    const std::vector<uint8_t> written = record_bytes::savedBytes(wrapper);
    ASSERT_TRUE(record_bytes::loadFrom(again, written.data(), written.size()));
    EXPECT_TRUE(again.captionFollowsSelection());
    ASSERT_EQ(again.GetPopupMenu().itemCount(), 3);
    EXPECT_EQ(again.GetPopupMenu().getItem(2)->label, "Saw");
    EXPECT_EQ(again.GetPopupMenu().getItem(2)->id, 2);
    EXPECT_TRUE(again.GetPopupMenu().getItem(1)->isSeparator);
    EXPECT_EQ(again.getText(), "Sine");
    // Loading again replaces what the first load filled in.
    ASSERT_TRUE(record_bytes::loadFrom(wrapper, golden));
    // The reference taken earlier still holds, as the popup is refilled in place: 3 items, not 6.
    EXPECT_EQ(popup.itemCount(), 3);
    EXPECT_EQ(menu.entryCount({}), 3);
}

TEST(ButtonMenuWrapperRecord, OlderAndEmptyAndShortRecords)
{
    // Version 1 has no caption byte; no entries leave no current entry and the caption as read.
    ButtonMenuControlWrapper empty;
    ASSERT_TRUE(record_bytes::loadFrom(empty, Bytes(switchRecord()).u32(1).add(menuRecord(0, Bytes(), 0))));
    EXPECT_FALSE(empty.captionFollowsSelection());
    EXPECT_EQ(empty.getMenu().entryCount({}), 0);
    EXPECT_EQ(empty.getMenu().getCurrentEntry(), nullptr);
    EXPECT_EQ(empty.getText(), "Mute");

    // A count past the end reads what is there and fails.
    const Bytes cut = Bytes(switchRecord()).u32(2).u8(0).add(menuRecord(1, Bytes().u8(0).str("Sine").i32(1), 5));
    ButtonMenuControlWrapper shortened;
    EXPECT_FALSE(record_bytes::loadFrom(shortened, cut));
    // The entry read before the end stays in the menu control, but after a failed load the popup
    // is not filled from it.
    EXPECT_EQ(shortened.getMenu().entryCount({}), 1);
    EXPECT_EQ(shortened.GetPopupMenu().itemCount(), 0);
}

TEST(ButtonMenuWrapperRecordDeathTest, NewerEntryListEndsTheProgram)
{
    // Version 1 is read above; version 2 of the entry list is one too new.
    const Bytes record = Bytes(switchRecord()).u32(2).u8(0).add(menuRecord(2, Bytes(), 0));
    // The statement runs in a child process, so the exit with code 1 ends that one and not the
    // test run.
    EXPECT_EXIT(
        {
            ButtonMenuControlWrapper wrapper;
            record_bytes::loadFrom(wrapper, record);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Invalid PopupMenu control resource version!"));
}

// What the owner of a context menu is told, as by any drawn popup menu.
class ChoiceLog : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        if (code == VUX::PopupMenuNotice::kChosen) {
            // Here the data is the toolkit's choice record itself, without the outer record a
            // button puts around it.
            const auto* choice = static_cast<VUX::PopupMenuChoiceRecord*>(data);
            chosen.emplace_back(choice->menu, choice->index);
        }
        return false;
    }
    std::vector<std::pair<VUX::PopupMenu*, int32_t>> chosen;
};

TEST(PopupMenuWrapper, ShowsAsListMenuAndReportsTheChoiceAsItsOwn)
{
    VUX::ResourceManager resources;
    ProbeForm form{UIA::Size{200, 150}};
    VUX::FormManager manager;
    RecordingFrame frame{&manager};
    frame.setResourceManager(&resources);
    form.setResourceManager(&resources);
    form.initialize();
    manager.appendForm(&form, true);

    PopupMenuWrapper wrapper;
    wrapper.setId(9);
    ChoiceLog owner;
    wrapper.addListener(&owner);
    wrapper.addItem("Cut", 1);
    auto paste = std::make_unique<VUX::PopupMenu>();
    paste->addItem("Text", 2);
    paste->addItem("Image", 3);
    VUX::PopupMenu* pasteMenu = paste.get();
    wrapper.setSubMenu(wrapper.addItem("Paste as", 4), std::move(paste));
    wrapper.setItemChecked(wrapper.addItem("Snap", 5), 2);

    // Without a form to show in, the call does nothing.
    wrapper.ShowAt({30, 30}, nullptr);
    EXPECT_FALSE(wrapper.getMenuControl().isAttached());
    wrapper.ShowAt({30, 30}, &form);
    EasyPopupMenuControl& menu = wrapper.getMenuControl();
    ASSERT_TRUE(menu.isAttached());
    EXPECT_EQ(menu.getId(), 9);
    // The menu's corner lies 4 pixels up and to the left of the point asked for: 30 - 4 = 26.
    EXPECT_EQ(menu.getRect().left, 26);
    EXPECT_EQ(menu.getRect().top, 26);
    ASSERT_EQ(menu.entryCount({}), 3);

    menu.activateEntry({1});
    EXPECT_TRUE(owner.chosen.empty());
    menu.activateEntry({1, 1});
    ASSERT_EQ(owner.chosen.size(), 1u);
    // Reports the sub-menu that holds the item and the item's real index there, where a button's
    // record gave -1.
    EXPECT_EQ(owner.chosen[0], std::make_pair(pasteMenu, 1));
    EXPECT_EQ(pasteMenu->selectedIndex(), 1);
    EXPECT_FALSE(menu.isAttached());

    // The choice closed the menu, so it is shown again for the next one.
    wrapper.ShowAt({30, 30}, &form);
    menu.activateEntry({2});
    ASSERT_EQ(owner.chosen.size(), 2u);
    // For a top-level item the holding menu is the wrapper itself.
    EXPECT_EQ(owner.chosen[1], std::make_pair(static_cast<VUX::PopupMenu*>(&wrapper), 2));
    EXPECT_EQ(wrapper.getItemChecked(2), 1);
    // Choosing in the top level clears the selection left in the sub-menu.
    EXPECT_EQ(pasteMenu->selectedIndex(), -1);
}

} // namespace button_menu_test
