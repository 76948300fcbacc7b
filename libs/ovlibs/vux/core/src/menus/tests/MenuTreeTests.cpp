/*
 * Checks the entry classes and the tree that holds them: defaults and id storage, access by path,
 * and the order of destruction. A path lists child indexes from the root down, and the same walk
 * serves reading and adding. The last test builds nodes directly, with entries that log their own
 * end, because that order cannot be seen through the menu.
 */
#include "vux/core/src/menus/MenuDataTreeNode.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace menu_tree_test {

using OV::VUX::DETAIL::CheckboxMenuEntry;
using OV::VUX::DETAIL::CommonMenuEntry;
using OV::VUX::DETAIL::MenuDataTreeNode;
using OV::VUX::DETAIL::MenuEntry;
using OV::VUX::DETAIL::MenuPath;
using OV::VUX::DETAIL::SeparatorMenuEntry;
using OV::VUX::DETAIL::SubMenuMenuEntry;

// Writes its name into a shared log when it goes.
class LoggingEntry : public CommonMenuEntry {
public:
    // Keeps a reference, so the log must outlive the entry.
    LoggingEntry(std::string name, std::vector<std::string>& log) : CommonMenuEntry(name), log_(log) {}
    // label belongs to the base class and is still alive while this destructor's body runs.
    ~LoggingEntry() override { log_.push_back(label); }

private:
    std::vector<std::string>& log_;
};

TEST(MenuEntryTree, NewEntriesHaveTheirKindsAndDefaults)
{
    const CommonMenuEntry common;
    EXPECT_EQ(common.getKind(), 1);
    EXPECT_EQ(common.id, 0);
    EXPECT_EQ(common.idKind, 0);
    EXPECT_TRUE(common.enabled);
    EXPECT_TRUE(common.selectable);
    EXPECT_TRUE(common.label.empty());
    EXPECT_FALSE(common.action);

    const SeparatorMenuEntry separator;
    EXPECT_EQ(separator.getKind(), 3);
    // Unlike the other kinds, a separator starts out disabled and not selectable.
    EXPECT_FALSE(separator.enabled);
    EXPECT_FALSE(separator.selectable);
    EXPECT_EQ(SubMenuMenuEntry("More").getKind(), 2);
    const CheckboxMenuEntry check("Loop", 4);
    EXPECT_EQ(check.getKind(), 4);
    EXPECT_FALSE(check.checked);

    // A command id sits in the low half; a user value fills all 64 bits.
    CommonMenuEntry entry("Negative", -2);
    // -2 is stored as its 32-bit pattern 0xFFFFFFFE with the upper half zero, not sign-extended to
    // 64 bits; getCommandId turns the low half back into -2.
    EXPECT_EQ(entry.id, int64_t{0xFFFFFFFE});
    EXPECT_EQ(entry.getCommandId(), -2);
    // Bit 40 lies above the low half, so this value would be lost in a command id. idKind changes
    // from 0 to 1 to tell the two uses apart.
    entry.setUserValue(int64_t{1} << 40);
    EXPECT_EQ(entry.idKind, 1);
    EXPECT_EQ(entry.id, int64_t{1} << 40);
}

TEST(MenuEntryTree, PathsWalkFromTheRootAndBadIndicesThrowWithoutChange)
{
    OV::VUX::PopupMenuControl menu;
    EXPECT_EQ(menu.entryCount({}), 0);
    menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("Open", 1));
    menu.addMenuEntry({}, std::make_unique<SubMenuMenuEntry>("Recent"));
    // The path {1} names "Recent", so these two entries become {1, 0} and {1, 1} and the root's
    // count stays 2.
    menu.addMenuEntry({1}, std::make_unique<CommonMenuEntry>("a.wav", 10));
    menu.addMenuEntry({1}, std::make_unique<SeparatorMenuEntry>());
    EXPECT_EQ(menu.entryCount({}), 2);
    EXPECT_EQ(menu.entryCount({1}), 2);
    EXPECT_EQ(menu.entryKind({1}), 2);
    EXPECT_EQ(menu.entryKind({1, 1}), 3);
    EXPECT_EQ(static_cast<CommonMenuEntry*>(menu.entryAt({1, 0}))->label, "a.wav");
    // The root has depth 0, so an entry inside a sub-menu has depth 2.
    EXPECT_EQ(menu.treeRoot().child(1).child(0).depth(), 2);
    EXPECT_EQ(menu.treeRoot().child(1).child(0).parent(), &menu.treeRoot().child(1));

    // In turn: past the root's last index 1, below zero, past the last child of "Recent", and a
    // child of "Open", which has none.
    const MenuPath bad[] = {{2}, {-1}, {1, 2}, {0, 0}};
    for (const MenuPath& path : bad) {
        SCOPED_TRACE(path.size());
        try {
            menu.entryCount(path);
            ADD_FAILURE() << "no throw";
        } catch (const std::out_of_range& error) {
            // The exact text is part of the check, not just the exception type.
            EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
        }
        EXPECT_THROW(menu.entryAt(path), std::out_of_range);
        EXPECT_THROW(menu.entryKind(path), std::out_of_range);
        EXPECT_THROW(menu.addMenuEntry(path, std::make_unique<CommonMenuEntry>("x")), std::out_of_range);
    }
    // The failed additions above have left both levels as they were.
    EXPECT_EQ(menu.entryCount({}), 2);
    EXPECT_EQ(menu.entryCount({1}), 2);
    menu.clearMenu();
    EXPECT_EQ(menu.entryCount({}), 0);
}

TEST(MenuEntryTree, ANodeDeletesItsEntryBeforeItsChildren)
{
    // Declared outside the inner block, so it is still there when the tree is destroyed at the
    // block's end.
    std::vector<std::string> log;
    {
        MenuDataTreeNode root;
        MenuDataTreeNode& parent = root.createChild(std::make_unique<LoggingEntry>("parent", log));
        parent.createChild(std::make_unique<LoggingEntry>("first", log));
        // createChild returns the new node, so the chained call puts "grandchild" below "second"
        // and not below "parent".
        parent.createChild(std::make_unique<LoggingEntry>("second", log)).createChild(
            std::make_unique<LoggingEntry>("grandchild", log));
    }
    // A node's entry goes first, then its children in the order they were added, each with its
    // whole branch: "second" is followed by "grandchild".
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "first", "second", "grandchild"}));
}

} // namespace menu_tree_test
