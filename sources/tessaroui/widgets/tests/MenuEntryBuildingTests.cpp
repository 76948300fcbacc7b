/*
 * Checks how menu entries are built from popup menus and from lists of module types. The popup
 * tests share one sample with every kind of item, turn it into an entry tree, and then compare,
 * copy, search and prune that tree. Entries are addressed by paths of indices, where {6, 2} is the
 * third child of the seventh entry and an empty path is the root. The module type tests build
 * category menus and compare labels and ids, first with a hidden feature off and then with it on.
 */
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ModuleTypeMenus.h"

#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "gp/FeatureSwitches.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace menu_entry_building_test {

namespace VUX = OV::VUX;
using VUX::DETAIL::CheckboxMenuEntry;
using VUX::DETAIL::CommonMenuEntry;
using VUX::DETAIL::MenuEntry;
using VUX::DETAIL::MenuPath;

std::string labelAt(VUX::PopupMenuControlBase& menu, const MenuPath& path)
{
    const auto* entry = dynamic_cast<const CommonMenuEntry*>(menu.entryAt(path));
    return entry != nullptr ? entry->label : std::string("<none>");
}

// Every kind of item a drawn popup menu holds.
void fillSample(VUX::PopupMenu& popup)
{
    // The ids differ from the positions, so a test that mixed up the two would fail.
    popup.addItem("Plain", "Second", 11);
    popup.setSeparator(popup.addItem("Heading", 12), true);
    popup.addSeparator();
    // Check states 1 and 2 both make the item a checkbox, 1 ticked and 2 not. Items without a
    // state become plain entries.
    popup.setItemChecked(popup.addItem("Checked", 13), 1);
    popup.setItemChecked(popup.addItem("Unchecked", 14), 2);
    // The value needs 37 bits, so it would not survive being stored in 32.
    popup.addObjectItem("Object", "", 0x123456789ALL);
    auto sub = std::make_unique<VUX::PopupMenu>();
    sub->addItem("Inner", 21);
    sub->addSeparator();
    sub->setItemChecked(sub->addItem("Inner check", 22), 1);
    popup.setSubMenu(popup.addItem("Sub", 15), std::move(sub));
    // The index is kept because it is used twice: for the empty sub menu and for the separator
    // flag, which disables the entry but leaves it a sub menu.
    const int32_t disabledSub = popup.addItem("Disabled sub", 16);
    popup.setSubMenu(disabledSub, std::make_unique<VUX::PopupMenu>());
    popup.setSeparator(disabledSub, true);
}

TEST(MenuEntryBuilding, PopupItemsBecomeEntriesOfTheirKind)
{
    VUX::PopupMenu popup;
    fillSample(popup);
    EasyPopupMenuControl menu;
    // An entry from before the rebuild. If the rebuild added to the menu and did not replace it,
    // the count would be 9 and every path would be one off.
    menu.addMenuEntry({}, std::make_unique<CommonMenuEntry>("stale"));
    RebuildMenuFromPopupMenu(popup, menu);

    struct Expected {
        MenuPath path;
        int32_t kind;
        const char* label;
        bool enabled;
        int64_t id;
        int32_t idKind;
    };
    // Sub menu entries have id 0 although their items were added with 15 and 16. An idKind of 1
    // marks an object's value, 0 a plain id.
    const Expected expected[] = {
        {{0}, MenuEntry::kCommon, "Plain", true, 11, 0},
        // Disabled with a label: a heading that cannot be chosen, not a separator.
        {{1}, MenuEntry::kCommon, "Heading", false, 12, 0},
        {{2}, MenuEntry::kSeparator, "<none>", false, 0, 0},
        {{3}, MenuEntry::kCheckbox, "Checked", true, 13, 0},
        {{4}, MenuEntry::kCheckbox, "Unchecked", true, 14, 0},
        {{5}, MenuEntry::kCommon, "Object", true, 0x123456789ALL, 1},
        {{6}, MenuEntry::kSubMenu, "Sub", true, 0, 0},
        {{6, 0}, MenuEntry::kCommon, "Inner", true, 21, 0},
        {{6, 1}, MenuEntry::kSeparator, "<none>", false, 0, 0},
        {{6, 2}, MenuEntry::kCheckbox, "Inner check", true, 22, 0},
        {{7}, MenuEntry::kSubMenu, "Disabled sub", false, 0, 0},
    };
    ASSERT_EQ(menu.entryCount({}), 8);
    EXPECT_EQ(menu.entryCount({6}), 3);
    EXPECT_EQ(menu.entryCount({7}), 0);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.label);
        const MenuEntry* entry = menu.entryAt(e.path);
        // Stops the test here, since the lines below read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getKind(), e.kind);
        EXPECT_EQ(labelAt(menu, e.path), e.label);
        EXPECT_EQ(entry->enabled, e.enabled);
        EXPECT_EQ(entry->id, e.id);
        EXPECT_EQ(entry->idKind, e.idKind);
    }
    EXPECT_TRUE(static_cast<const CheckboxMenuEntry*>(menu.entryAt({3}))->checked);
    EXPECT_FALSE(static_cast<const CheckboxMenuEntry*>(menu.entryAt({4}))->checked);

    // The second text wins only when asked for and not empty.
    EasyPopupMenuControl second;
    MenuPath root;
    // The path is passed as a variable and checked afterwards: the helper must leave it empty, as
    // it was.
    AddPopupMenuItems(popup, second, root, true);
    EXPECT_TRUE(root.empty());
    EXPECT_EQ(labelAt(second, {0}), "Second");
    EXPECT_EQ(labelAt(second, {5}), "Object");

    EXPECT_THROW(menu.entryAt({9}), std::out_of_range);
}

TEST(MenuEntryBuilding, CopyFindAndRemoveWorkOnWholeSubTrees)
{
    VUX::PopupMenu popup;
    fillSample(popup);
    EasyPopupMenuControl source;
    RebuildMenuFromPopupMenu(popup, source);
    // A secondary text and an action do not come from the popup. They are set here so that the
    // copy has them to carry over.
    source.entryAt({0})->secondaryText = "Ctrl+P";
    source.entryAt({5})->action = [] {};

    EasyPopupMenuControl copy;
    // The copy goes below a holder, so every path in it is the source's path with a 0 in front:
    // {6, 2} becomes {0, 6, 2}.
    copy.addMenuEntry({}, std::make_unique<VUX::DETAIL::SubMenuMenuEntry>("Holder"));
    copyEntriesFrom(copy, {0}, source, {});
    ASSERT_EQ(copy.entryCount({0}), 8);
    for (const MenuPath& path : {MenuPath{0}, MenuPath{2}, MenuPath{3}, MenuPath{5}, MenuPath{6, 2}, MenuPath{7}}) {
        MenuPath copied{0};
        copied.insert(copied.end(), path.begin(), path.end());
        const MenuEntry& from = *source.entryAt(path);
        const MenuEntry& to = *copy.entryAt(copied);
        EXPECT_EQ(to.getKind(), from.getKind());
        EXPECT_EQ(labelAt(copy, copied), labelAt(source, path));
        EXPECT_EQ(to.id, from.id);
        EXPECT_EQ(to.idKind, from.idKind);
        EXPECT_EQ(to.enabled, from.enabled);
        EXPECT_EQ(to.selectable, from.selectable);
        EXPECT_EQ(to.secondaryText, from.secondaryText);
        // Function objects cannot be compared with each other, so only whether an action is set is
        // checked.
        EXPECT_EQ(static_cast<bool>(to.action), static_cast<bool>(from.action));
    }
    EXPECT_TRUE(static_cast<const CheckboxMenuEntry*>(copy.entryAt({0, 6, 2}))->checked);

    MenuPath found;
    // The id is found two levels below the holder, so the search has to go down into sub menus.
    EXPECT_TRUE(findEntryPathById(copy, 22, found));
    EXPECT_EQ(found, (MenuPath{0, 6, 2}));
    // Starts with a value in it, to show that a failed search leaves the caller's path alone.
    MenuPath missing{0};
    EXPECT_FALSE(findEntryPathById(copy, 99, missing));
    EXPECT_EQ(missing, (MenuPath{0}));
    EXPECT_EQ(getEntryId(copy, {0, 3}), 13);
    // An empty path names the root, which is no entry, and gives -1.
    EXPECT_EQ(getEntryId(copy, {}), -1);

    const MenuPath objectPath{5};
    const MenuPath plainPath{0};
    // The event's path selects the entry. Only an object entry has a value; the plain one gives
    // nullopt here and its id below, and an event without a path gives -1.
    EXPECT_EQ(getEventEntryValue(source, {{}, &objectPath, nullptr}), 0x123456789ALL);
    EXPECT_EQ(getEventEntryValue(source, {{}, &plainPath, nullptr}), std::nullopt);
    EXPECT_EQ(getEventEntryId(source, {{}, &plainPath, nullptr}), 11);
    EXPECT_EQ(getEventEntryId(source, {{}, nullptr, nullptr}), -1);

    // The current entry lies in the branch about to be removed. Unless the removal clears it, the
    // menu would keep a pointer to an entry that no longer exists.
    copy.setCurrentEntry(copy.entryAt({0, 6, 0}));
    EXPECT_TRUE(removeChildren(copy, {0, 6}));
    EXPECT_EQ(copy.entryCount({0, 6}), 0);
    EXPECT_EQ(copy.getCurrentEntry(), nullptr);
    // Nothing is left below the entry, so the second call reports false. The entry itself stays,
    // and the holder still has its eight children.
    EXPECT_FALSE(removeChildren(copy, {0, 6}));
    EXPECT_EQ(copy.entryCount({0}), 8);
}

TEST(ModuleTypeMenus, ClassesGoIntoTheirCategoryAndSubtypesIntoOneSubMenu)
{
    // Narrow texts get more spaces, from seven for an empty one to none for three characters. The
    // fourth text is two letters of two bytes each and gets one space like "LP", so characters are
    // counted and not bytes.
    const std::pair<const char*, const char*> padded[] = {
        {"", "       "}, {"A", "A    "}, {"LP", "LP "}, {"\xc3\xa4\xc3\xa4", "\xc3\xa4\xc3\xa4 "}, {"HP2", "HP2"}};
    for (const auto& [text, expected] : padded) EXPECT_EQ(PadShortText(text), expected) << text;

    EasyPopupMenuControl menu;
    // Each pair is a category and a type. The third returns to category 3 and must join the
    // existing Delay menu, not open a second one.
    AppendModuleTypeEntries(menu, {}, {{3, 0x21}, {9, 0x22}, {3, 0x23}});
    ASSERT_EQ(menu.entryCount({}), 2);
    EXPECT_EQ(labelAt(menu, {0}), "Delay");
    EXPECT_EQ(labelAt(menu, {1}), "Effects");
    EXPECT_EQ(getEntryId(menu, {0}), -1);
    ASSERT_EQ(menu.entryCount({0}), 2);
    // An id is 0x40000 plus the type times 256: 0x21 gives 0x42100.
    EXPECT_EQ(getEntryId(menu, {0, 0}), 0x42100);
    EXPECT_EQ(getEntryId(menu, {0, 1}), 0x42300);
    EXPECT_EQ(getEntryId(menu, {1, 0}), 0x42200);
    // The name may be null, in which case the label is expected to be the padded empty text.
    const char* name = GetModuleTypeName(0x42100, false);
    EXPECT_EQ(labelAt(menu, {0, 0}), PadShortText(name != nullptr ? name : ""));

    AppendSubtypeSubMenu(menu, {}, "Q", {1, 2});
    ASSERT_EQ(menu.entryCount({}), 3);
    EXPECT_EQ(menu.entryKind({2}), MenuEntry::kSubMenu);
    EXPECT_EQ(labelAt(menu, {2}), "Q    ");
    // The subtype is in the lowest byte: 0x40000 plus 8 * 256 plus 1 is 0x40801.
    EXPECT_EQ(getEntryId(menu, {2, 0}), 0x40801);
    EXPECT_EQ(getEntryId(menu, {2, 1}), 0x40802);
}

// The labels of the entries below path.
std::vector<std::string> labelsBelow(VUX::PopupMenuControlBase& menu, const MenuPath& path)
{
    // Lists direct children only and does not go into sub menus.
    std::vector<std::string> labels;
    for (int32_t i = 0; i < menu.entryCount(path); ++i) {
        MenuPath entry = path;
        entry.push_back(i);
        labels.push_back(labelAt(menu, entry));
    }
    return labels;
}

// With the hidden switches off the insert menus follow their lists, the
// "Zeze DED" left out.
TEST(ModuleTypeMenus, TheInsertMenusFollowTheirListsWithoutTheHiddenType)
{
    // The switches are shared by the whole program, so they are reset in case something set them
    // earlier.
    OV::GP::FeatureSwitches::reset();
    EasyPopupMenuControl instrument;
    AppendModuleTypeEntries(instrument, {}, GetEffectTypeMenuList(EffectChainKind::InstrumentInsert));
    const std::vector<std::string> categories = {"Dynamics", "Amps", "Stomps", "Delay", "Reverb", "Modulation",
                                                 "Utilities"};
    // Stops on a mismatch, because the checks below rely on Utilities being at index 6.
    ASSERT_EQ(labelsBelow(instrument, {}), categories);
    const std::vector<std::string> utilities = {"Gainer", "Inverter", "Send Levels", "Stereo Modeller",
                                                "Surround Panner"};
    EXPECT_EQ(labelsBelow(instrument, {6}), utilities);
    EXPECT_EQ(getEntryId(instrument, {6, 0}), 0x40000 + 46 * 256);

    EasyPopupMenuControl group;
    AppendModuleTypeEntries(group, {}, GetEffectTypeMenuList(EffectChainKind::GroupInsert));
    const std::vector<std::string> groupCategories = {"Dynamics", "Amps", "Stomps", "Modulation", "Utilities"};
    ASSERT_EQ(labelsBelow(group, {}), groupCategories);
    // The group menu has no Delay and no Reverb, so Modulation moves up to index 3 and Utilities
    // to 4.
    EXPECT_EQ(labelsBelow(group, {3}), std::vector<std::string>{"Rotator"});
    EXPECT_EQ(labelsBelow(group, {4}).front(), "OMT Filter");
}

// With hidden switch 3 on (as the engine asks it) the instrument's Utilities
// end with the "Zeze DED", whose entry the engine then takes; a group's
// menu still has none.
TEST(ModuleTypeMenus, TheHiddenSwitchAddsTheZezeDedToTheInstrumentsUtilities)
{
    // The query is global and read while the lists are built, so it has to be in place before
    // them. It answers yes for this one feature only.
    BParFX::SetHiddenFeatureQuery([](int32_t feature) { return feature == BParFX::kCoreCellFeature; });
    EasyPopupMenuControl instrument;
    AppendModuleTypeEntries(instrument, {}, GetEffectTypeMenuList(EffectChainKind::InstrumentInsert));
    const std::vector<std::string> utilities = {"Gainer", "Inverter", "Send Levels", "Stereo Modeller",
                                                "Surround Panner", "Zeze DED"};
    EXPECT_EQ(labelsBelow(instrument, {6}), utilities);
    // The added type comes after the five others, at index 5, and its id follows the same rule as
    // theirs.
    EXPECT_EQ(getEntryId(instrument, {6, 5}), 0x40000 + BParFX::kCoreCell * 256);
    EasyPopupMenuControl group;
    AppendModuleTypeEntries(group, {}, GetEffectTypeMenuList(EffectChainKind::GroupInsert));
    for (const std::string& name : labelsBelow(group, {4}))
        EXPECT_NE(name, "Zeze DED");
    // Takes the query away again, so that tests run later in the same process do not see the extra
    // entry.
    BParFX::SetHiddenFeatureQuery(nullptr);
}

} // namespace menu_entry_building_test
