// Building a menu tree by path: plain, checkbox and sub-menu entries, their
// padded texts and indexes, and a path through a missing child.

#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace menu_entry_helper_test {

using OV::VUX::PopupMenuControl;
using OV::VUX::DETAIL::CheckboxMenuEntry;
using OV::VUX::DETAIL::CommonMenuEntry;
using OV::VUX::DETAIL::MenuEntry;
using OV::VUX::DETAIL::MenuPath;

// The cast is unchecked, so the path must name an entry derived from CommonMenuEntry. A separator
// would not do.
std::string labelAt(PopupMenuControl& menu, const MenuPath& path)
{
    return static_cast<CommonMenuEntry*>(menu.entryAt(path))->label;
}

TEST(PopupMenuEntryHelpers, EntriesAreAppendedAtTheirPathWithPaddedTexts)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // Short texts are padded with spaces: seven for an empty text, four for one character, one for
    // two and none for three. The last case is one character of two UTF-8 bytes and gets four
    // spaces like "A", so characters are counted, not bytes.
    for (const Case& c : {Case{"", "       "}, Case{"A", "A    "}, Case{"Ab", "Ab "}, Case{"Abc", "Abc"},
                          Case{"\xc3\xa4", "\xc3\xa4    "}}) {
        PopupMenuControl menu;
        EXPECT_EQ(menu.addEntry({}, c.text, "ignored", 7), 0);
        EXPECT_EQ(labelAt(menu, {0}), c.shown) << c.text;
        const MenuEntry* entry = menu.entryAt({0});
        EXPECT_EQ(entry->getKind(), MenuEntry::kCommon);
        // The third argument does not reach the entry, as the empty secondary text below shows;
        // the 7 becomes the command id.
        EXPECT_EQ(entry->getCommandId(), 7);
        EXPECT_TRUE(entry->enabled);
        EXPECT_TRUE(entry->secondaryText.empty());
    }

    PopupMenuControl menu;
    EXPECT_EQ(menu.addEntry({}, "First", "", 1), 0);
    // The result is the index among the siblings: 1 after "First" at 0.
    EXPECT_EQ(menu.addCheckboxEntry({}, "Ticked", true, 2), 1);
    EXPECT_EQ(menu.addCheckboxEntry({}, "Clear", false, 3), 2);
    EXPECT_TRUE(static_cast<CheckboxMenuEntry*>(menu.entryAt({1}))->checked);
    EXPECT_FALSE(static_cast<CheckboxMenuEntry*>(menu.entryAt({2}))->checked);
    EXPECT_EQ(menu.entryKind({1}), MenuEntry::kCheckbox);

    // Receives the path of the new sub-menu, {3} after three entries, which can then serve as the
    // parent path for further calls.
    MenuPath sub;
    menu.addSubMenu(sub, {}, "Sub", 4);
    EXPECT_EQ(sub, (MenuPath{3}));
    EXPECT_EQ(menu.entryKind({3}), MenuEntry::kSubMenu);
    // Counting starts again at 0 inside the sub-menu, so "Inner" is {3, 0} and "Deeper" next to it
    // is {3, 1}.
    EXPECT_EQ(menu.addEntry(sub, "Inner", "", 5), 0);
    EXPECT_EQ(labelAt(menu, {3, 0}), "Inner");
    MenuPath deeper;
    menu.addSubMenu(deeper, sub, "Deeper", 6);
    EXPECT_EQ(deeper, (MenuPath{3, 1}));
    EXPECT_EQ(menu.addCheckboxEntry(deeper, "Leaf", true, 8), 0);
    EXPECT_EQ(menu.entryAt({3, 1, 0})->getCommandId(), 8);
}

TEST(PopupMenuEntryHelpers, APathThroughAMissingChildAddsNothing)
{
    PopupMenuControl menu;
    menu.addEntry({}, "Only", "", 1);
    MenuPath sub{5};
    // The root holds one entry, so 1 and -1 are out of range, and {0, 3} fails at its second step
    // because "Only" has no children.
    for (const MenuPath& path : {MenuPath{1}, MenuPath{0, 3}, MenuPath{-1}}) {
        EXPECT_THROW(menu.addEntry(path, "X", "", 2), std::out_of_range);
        EXPECT_THROW(menu.addCheckboxEntry(path, "X", true, 2), std::out_of_range);
        EXPECT_THROW(menu.addSubMenu(sub, path, "X", 2), std::out_of_range);
        EXPECT_EQ(sub, (MenuPath{5})) << "the out path is left as it was";
    }
    EXPECT_EQ(menu.entryCount({}), 1);
    // An existing entry without children has the count 0; it does not throw.
    EXPECT_EQ(menu.entryCount({0}), 0);
}

} // namespace menu_entry_helper_test
