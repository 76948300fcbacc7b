/*
 * Loads menu controls from hand-built byte records and compares what they save with the expected
 * bytes. The helpers append fields in the order of the record, and the button records are made by
 * nesting: switch record, version, optional flag, then the menu's control part and items. Older
 * versions must load and be saved in the newest layout, while newer ones end the program with a
 * message.
 */
#include "vux/core/src/menus/ButtonMenuControl.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/tests/RecordBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace menu_record_test {

using namespace record_bytes;
using OV::VUX::ButtonMenuControl;
using OV::VUX::ButtonMenuControl2;
using OV::VUX::PopupMenu;
using OV::VUX::DETAIL::CommonMenuEntry;

// A switch record, newest layout.
Bytes switchRecord()
{
    Bytes b = control7(2, 2, 42, 22, 0, 0, 3, "Mode");
    b.u32(11).i32(2).i32(3).add(textPanel2(panel1(2, 0xFFB0B0B0, 60), text2(4, 1, 1, "Mode"), 1, 1, 1, 1));
    b.u32(1).u8(0).u8(1).u8(1).u8(0).u8(1).u32(5).u32(4).u32(10).u8(0).str("");
    return b;
}

// Open (5), a separator, Quit (9).
Bytes popupMenuItems(uint32_t version = 1)
{
    // After version and count, an item starts with one byte: 0 is followed by a label and an id,
    // while 1 marks a separator and has nothing after it. The count of 3 includes the separator.
    return Bytes().u32(version).u32(3).u8(0).str("Open").i32(5).u8(1).u8(0).str("Quit").i32(9);
}

// The default version 1 loads; the death test passes 2 to get a record that is refused.
Bytes popupMenuRecord(uint32_t version = 1)
{
    return control7(0, 0, 80, 60, 1, 0, 7, "").add(popupMenuItems(version));
}

TEST(MenuRecords, PopupMenuReadsItsItemsAndWritesTheSameBytes)
{
    PopupMenu menu;
    const Bytes record = popupMenuRecord();
    ASSERT_TRUE(loadFrom(menu, record));
    ASSERT_EQ(menu.itemCount(), 3);
    EXPECT_EQ(menu.getItem(0)->label, "Open");
    EXPECT_EQ(menu.getItem(0)->id, 5);
    // The record has no field for a caption, so it stays empty after loading.
    EXPECT_TRUE(menu.getItem(0)->caption.empty());
    EXPECT_TRUE(menu.getItem(1)->isSeparator);
    EXPECT_EQ(menu.getItem(2)->id, 9);
    EXPECT_EQ(savedBytes(menu), record.data);

    // An object item writes 0 for its value.
    menu.addObjectItem("Object", "", 12345);
    // The count rises from 3 to 4 and the new item follows the loaded ones; 12345 does not appear
    // in the bytes.
    const Bytes written = control7(0, 0, 80, 60, 1, 0, 7, "")
                              .u32(1).u32(4).u8(0).str("Open").i32(5).u8(1).u8(0).str("Quit").i32(9)
                              .u8(0).str("Object").i32(0);
    EXPECT_EQ(savedBytes(menu), written.data);
}

TEST(MenuRecords, ButtonMenuNestsTheMenuAfterItsVersionAndFlag)
{
    // The 2 is the button's own version and the 1 its flag, read as captionFollowsSelection. The
    // complete popup record with its own version follows.
    const Bytes newest = Bytes(switchRecord()).u32(2).u8(1).add(popupMenuRecord());
    ButtonMenuControl button;
    ASSERT_TRUE(loadFrom(button, newest));
    EXPECT_TRUE(button.captionFollowsSelection());
    EXPECT_EQ(button.menu().itemCount(), 3);
    EXPECT_EQ(savedBytes(button), newest.data);

    // Version 1 has no flag; it is written in the newest layout.
    ButtonMenuControl old;
    ASSERT_TRUE(loadFrom(old, Bytes(switchRecord()).u32(1).add(popupMenuRecord())));
    EXPECT_FALSE(old.captionFollowsSelection());
    // The record read with version 1 is saved with version 2 and a flag byte of 0, so the saved
    // bytes differ from the loaded ones.
    EXPECT_EQ(savedBytes(old), Bytes(switchRecord()).u32(2).u8(0).add(popupMenuRecord()).data);
}

TEST(MenuRecords, ListMenuButtonFillsItsEntryTreeAndReadsBackWhatItWrites)
{
    // Here the menu's control part and its items are added separately, but their order is the same
    // as in a popup record.
    const Bytes newest = Bytes(switchRecord()).u32(2).u8(1).add(control7(0, 0, 10, 10, 1, 0, 3, "")).add(popupMenuItems());
    ButtonMenuControl2 button;
    ASSERT_TRUE(loadFrom(button, newest));
    auto& menu = button.menu();
    ASSERT_EQ(menu.entryCount({}), 3);
    // The flat items become root entries: a plain item has kind 1 and a separator kind 3.
    EXPECT_EQ(menu.entryKind({0}), 1);
    EXPECT_EQ(static_cast<CommonMenuEntry*>(menu.entryAt({0}))->label, "Open");
    EXPECT_EQ(menu.entryAt({0})->getCommandId(), 5);
    EXPECT_EQ(menu.entryKind({1}), 3);
    EXPECT_EQ(menu.getId(), OV::VUX::PopupMenuControlBase::kControlId);
    EXPECT_EQ(savedBytes(button), newest.data);

    // Any version is read; below 2 there is no flag.
    ButtonMenuControl2 old;
    ASSERT_TRUE(loadFrom(old, Bytes(switchRecord()).u32(1).add(control7(0, 0, 10, 10, 1, 0, 3, "")).add(popupMenuItems())));
    EXPECT_EQ(old.menu().entryCount({}), 3);
    // The three entries have the indexes 0 to 2, so 2 selects "Quit" and 3 is refused with false.
    EXPECT_TRUE(old.selectEntry(2));
    EXPECT_FALSE(old.selectEntry(3));
}

TEST(MenuRecordsDeathTest, NewerVersionsEndTheProgramWithTheirMessages)
{
    struct Case {
        std::function<bool(const Bytes&)> load;
        Bytes record;
        const char* message;
    };
    // The first two records carry a version that is too new in the outer control. In the last two
    // the button's version 2 is accepted and the nested items' version 2 is not, so the popup's
    // message is expected.
    const Case cases[] = {
        {[](const Bytes& b) { PopupMenu c; return loadFrom(c, b); }, popupMenuRecord(2),
         "Invalid PopupMenu control resource version!"},
        {[](const Bytes& b) { ButtonMenuControl c; return loadFrom(c, b); },
         Bytes(switchRecord()).u32(3).u8(0).add(popupMenuRecord()), "Invalid ButtonMenu control resource version!"},
        {[](const Bytes& b) { ButtonMenuControl c; return loadFrom(c, b); },
         Bytes(switchRecord()).u32(2).u8(0).add(popupMenuRecord(2)), "Invalid PopupMenu control resource version!"},
        {[](const Bytes& b) { ButtonMenuControl2 c; return loadFrom(c, b); },
         Bytes(switchRecord()).u32(2).u8(0).add(control7(0, 0, 10, 10, 1, 0, 3, "")).add(popupMenuItems(2)),
         "Invalid PopupMenu control resource version!"},
    };
    // Each load runs in a child process that must exit with code 1, so the loop can go on with the
    // next case.
    for (const Case& c : cases)
        EXPECT_EXIT(c.load(c.record), testing::ExitedWithCode(1), testing::HasSubstr(c.message)) << c.message;
}

} // namespace menu_record_test
