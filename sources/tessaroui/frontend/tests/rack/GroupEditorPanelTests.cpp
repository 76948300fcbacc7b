// The group editor that F5 opens above the edit view's editors: its list
// renames a group in place (Enter keeps, Escape gives the name back), its
// Edit menu runs the group commands, "Edit All Groups" edits every group,
// the voice-group line edits the current group's voice group, and under
// "Group Start Options" a controller criterion made from the row's menus
// and fields lets the group sound only while the pedal is down (heard
// through the host's render entry).

#include "engine/editing/GroupRemoval.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BVoiceLimit.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/editor/GroupEditorModule.h"
#include "tessaroui/editor/GroupListForm.h"
#include "tessaroui/editor/StartCriteriaForms.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/GroupDropData.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <filesystem>

namespace editor_panel_test {
namespace {

class GroupEditorTest : public EditorPanelTest {
protected:
    // F5 in the edit view, as a user opens the editor.
    void OpenGroupEditor()
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        PressKey(UIA::keyF(5));
        ASSERT_EQ(Program().editorOpenGroup, 1);
        ASSERT_NE(edit->GetGroupEditorHost(), nullptr);
        ASSERT_TRUE(edit->GetGroupEditorHost()->isVisible());
        ASSERT_NE(Editor(), nullptr);
        ASSERT_NE(Editor()->GetGroupList(), nullptr);
    }
    GroupEditorModule* Editor()
    {
        InstEditSubFormCtrl* host = edit->GetGroupEditorHost();
        return host != nullptr ? dynamic_cast<GroupEditorModule*>(host->getSubForm()) : nullptr;
    }
    GroupListForm& List() { return *Editor()->GetGroupList(); }
    // Groups up to `count`, named "Group n", the first current.
    void MakeGroups(int32_t count)
    {
        while (Program().GetGroupCount() < count) ASSERT_GE(Program().AddGroup(), 0);
        for (int32_t g = 0; g < count; ++g) Program().GetGroup(g)->name = "Group " + std::to_string(g + 1);
        NotifyInstrument();
        rack->UpdateLayout();
    }
    // A click with the modifiers on group `index`'s name in the list.
    void ClickGroup(int32_t index, uint32_t modifiers = 0, int32_t click = UIA::kButtonDown)
    {
        OV::VUX::LabelControl* name = List().GetNameLabel(index);
        ASSERT_NE(name, nullptr);
        const UIA::Point at = InRack(CentreOf(List(), *name));
        UIA::MouseButtonRecord record{at.x, at.y, modifiers, UIA::kLeftButton, click};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
        Tick();
    }
    void DoubleClickGroup(int32_t index)
    {
        for (int32_t click : {UIA::kButtonDown, UIA::kButtonUp, UIA::kDoubleClick, UIA::kButtonUp})
            ASSERT_NO_FATAL_FAILURE(ClickGroup(index, 0, click));
    }
    void Type(OV::VUX::TextEditControl& field, const std::string& text, uint32_t endKey)
    {
        field.selectAll();
        field.onEvent(UIA::WindowEvent::kTextInput, const_cast<char*>(text.c_str()), 0);
        UIA::KeyRecord key{endKey, -1, 1};
        field.onEvent(UIA::WindowEvent::kKeyDown, &key, 0);
        Tick();
    }
    // The menu opened by a press on it and the entry with `id` chosen, as a user does.
    void Choose(VUX::Form& form, int32_t menuId, int32_t id)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(menuId));
        ASSERT_NE(menu, nullptr) << menuId;
        const UIA::Point at = CentreOf(form, *menu);
        Mouse(at, UIA::kButtonDown);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        int32_t index = -1;
        for (int32_t i = 0; i < popup.entryCount({}); ++i)
            if (popup.entryAt({i}) != nullptr && popup.entryAt({i})->getCommandId() == id) index = i;
        ASSERT_GE(index, 0) << "no entry " << id << " in menu " << menuId;
        popup.activateEntry({index});
        Mouse(at, UIA::kButtonUp);
        Tick();
        rack->UpdateLayout();
    }
    // A number typed into a value edit of the form, Enter ending it.
    void TypeValue(VUX::Form& form, int32_t editId, int32_t value)
    {
        auto* edit = dynamic_cast<BasicValueEdit*>(form.findControl(editId));
        ASSERT_NE(edit, nullptr) << editId;
        ASSERT_NE(edit->subForm, nullptr);
        edit->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(value), true, 0, nullptr, true);
        Tick();
    }
    // The editor's Edit menu opened by a press and group command `command` chosen.
    void ChooseGroupCommand(int32_t command)
    {
        auto* menu = dynamic_cast<ButtonMenuControl2*>(Editor()->findControl(GroupEditorModule::kEditMenuId));
        ASSERT_NE(menu, nullptr);
        const UIA::Point at = CentreOf(*Editor(), *menu);
        Mouse(at, UIA::kButtonDown);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        int32_t index = -1;
        for (int32_t i = 0; i < popup.entryCount({}); ++i)
            if (popup.entryAt({i}) != nullptr &&
                popup.entryAt({i})->getCommandId() == GroupEditorModule::kGroupCommandIdBase + command)
                index = i;
        ASSERT_GE(index, 0) << command;
        popup.activateEntry({index});
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    StartCritRouterForm* Row(int32_t row)
    {
        auto* host = dynamic_cast<InstEditSubFormCtrl*>(Editor()->findControl(GroupEditorModule::kCriteriaRowIds[row]));
        return host != nullptr ? dynamic_cast<StartCritRouterForm*>(host->getSubForm()) : nullptr;
    }
    int32_t ShownRows()
    {
        int32_t shown = 0;
        for (int32_t id : GroupEditorModule::kCriteriaRowIds) shown += Editor()->findControl(id)->isVisible() ? 1 : 0;
        return shown;
    }
};

// F5 shows the editor above the source, whose top follows its height; the
// list shows every group with the current one lit.
TEST_F(GroupEditorTest, FFiveShowsTheGroupEditorWithItsListAboveTheSource)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EXPECT_FALSE(edit->GetGroupEditorHost()->isVisible());
    ASSERT_NO_FATAL_FAILURE(MakeGroups(6));
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    EXPECT_EQ(List().GetRowCount(), 6);
    EXPECT_EQ(List().GetNameLabel(5)->getText(), "Group 6");
    EXPECT_EQ(List().GetNameLabel(4)->getRect().top, List().GetNameLabel(0)->getRect().top + GroupListForm::kRowHeight)
        << "four to a row";
    const OV::GP::Rect host = edit->GetGroupEditorHost()->getRect();
    EXPECT_EQ(host.height(), Editor()->GetPanelHeight());
    EXPECT_EQ(edit->GetSourceHost()->getRect().top, host.bottom);
    ExpectEditView("group-editor", 360);
    PressKey(UIA::keyF(5));
    EXPECT_FALSE(edit->GetGroupEditorHost()->isVisible());
    EXPECT_EQ(edit->GetSourceHost()->getRect().top, host.top);
}

// A double click puts the edit over the name; Enter keeps what was typed
// (one undo step), Escape gives the old name back; either way the row's
// name shows again.
TEST_F(GroupEditorTest, ARenameInTheListKeepsItsTextOnEnterAndRevertsOnEscape)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(DoubleClickGroup(1));
    OV::VUX::TextEditControl* field = List().GetRenameEdit();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(List().GetRenamedGroup(), 1);
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(List().GetNameLabel(1)->isVisible());
    EXPECT_EQ(field->getText(), "Group 2");
    EXPECT_EQ(field->getRect(), List().GetNameLabel(1)->getRect());

    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    Type(*field, "A/B:C", UIA::kKeyEnter);
    EXPECT_EQ(Program().GetGroup(1)->name, "A/B:C");
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 1) << "one step for the new name";
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(List().GetNameLabel(1)->isVisible());
    EXPECT_EQ(List().GetNameLabel(1)->getText(), "A/B:C");

    ASSERT_NO_FATAL_FAILURE(DoubleClickGroup(2));
    const int32_t undoAtEscape = BUndoBufferStore::Instance().GetStepCount(0);
    Type(*field, "Never kept", UIA::kKeyEsc);
    EXPECT_EQ(Program().GetGroup(2)->name, "Group 3");
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoAtEscape) << "none for a name given back";
    EXPECT_EQ(List().GetRenamedGroup(), -1);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(List().GetNameLabel(2)->isVisible());
    EXPECT_EQ(List().GetNameLabel(2)->getText(), "Group 3");

}

// A name of 100,000 characters (and a byte that is no UTF-8) stays inside
// its row, drawn and renamed without harm.
TEST_F(GroupEditorTest, AHugeNameStaysInsideItsRow)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(2));
    const std::string huge = std::string(100000, 'x') + "\xC0";
    Program().GetGroup(1)->name = huge;
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    const OV::GP::Rect row = List().GetNameLabel(1)->getRect();
    EXPECT_EQ(row.width(), List().GetNameLabel(0)->getRect().width());
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(kRackWidth, 360, true));
    rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, 360}));
    EXPECT_EQ(List().GetNameLabel(1)->getRect(), row);
    ASSERT_NO_FATAL_FAILURE(DoubleClickGroup(1));
    ASSERT_EQ(List().GetRenamedGroup(), 1);
    EXPECT_EQ(List().GetRenameEdit()->getRect(), row);
    Type(*List().GetRenameEdit(), "short", UIA::kKeyEsc);
    EXPECT_EQ(Program().GetGroup(1)->name, huge);
}

// Clicks in the list: a plain click makes the group current and clears the
// marks, Ctrl toggles a mark (never the current group's), Shift marks the
// run from the current group; the current group's edit box stays on.
TEST_F(GroupEditorTest, ClicksInTheListMakeCurrentAndMarkGroups)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(6));
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(ClickGroup(2));
    EXPECT_EQ(Program().activeGroupIdx, 2);
    ASSERT_NO_FATAL_FAILURE(ClickGroup(0, UIA::kKeyCtrl));
    ASSERT_NO_FATAL_FAILURE(ClickGroup(2, UIA::kKeyCtrl));
    EXPECT_EQ(Program().GetGroup(0)->selectedInGroupEditor, 1);
    EXPECT_EQ(Program().GetGroup(2)->selectedInGroupEditor, 0) << "the current group is not marked by Ctrl";
    ASSERT_NO_FATAL_FAILURE(ClickGroup(5, UIA::kKeyShift));
    for (int32_t g = 0; g < 6; ++g)
        EXPECT_EQ(Program().GetGroup(g)->selectedInGroupEditor, g == 1 ? 0 : 1) << g << ": 2 to 5 and the earlier 0";
    EXPECT_EQ(List().GetLastClickedGroup(), 5);
    ASSERT_NO_FATAL_FAILURE(ClickGroup(4));
    EXPECT_EQ(Program().activeGroupIdx, 4);
    for (int32_t g = 0; g < 6; ++g) EXPECT_EQ(Program().GetGroup(g)->selectedInGroupEditor, 0) << g;

    // The current group's edit box cannot be cleared; another's toggles.
    Program().GetGroup(4)->selectedForEdit = 1;
    ASSERT_NO_FATAL_FAILURE(ClickControl(List(), GroupListForm::kEditFlagBaseId + 4));
    EXPECT_EQ(Program().GetGroup(4)->selectedForEdit, 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(List(), GroupListForm::kEditFlagBaseId + 1));
    Tick();
    EXPECT_EQ(Program().GetGroup(1)->selectedForEdit, 1);

    // The arrows move the current group, four to a row; right on the last stays.
    PressKey(UIA::kKeyUp);
    EXPECT_EQ(Program().activeGroupIdx, 0);
    PressKey(UIA::kKeyLeft);
    EXPECT_EQ(Program().activeGroupIdx, 0);
    PressKey(UIA::kKeyDown);
    PressKey(UIA::kKeyRight);
    EXPECT_EQ(Program().activeGroupIdx, 5);
    PressKey(UIA::kKeyRight);
    EXPECT_EQ(Program().activeGroupIdx, 5);
}

// A group made current takes the edit flag along, so the next edit reaches
// the group the editor shows: a single flag moves; of several, the new
// current group takes the old current group's.
TEST_F(GroupEditorTest, TheCurrentGroupTakesTheEditFlagAlong)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(4));
    for (int32_t g = 0; g < 4; ++g) Program().GetGroup(g)->selectedForEdit = g == 0 ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    const auto edited = [&] {
        std::vector<int32_t> flags;
        for (int32_t g = 0; g < 4; ++g) flags.push_back(Program().GetGroup(g)->selectedForEdit);
        return flags;
    };
    ASSERT_NO_FATAL_FAILURE(ClickGroup(2));
    EXPECT_EQ(Program().activeGroupIdx, 2);
    EXPECT_EQ(edited(), (std::vector<int32_t>{0, 0, 1, 0})) << "a click";
    PressKey(UIA::kKeyLeft);
    EXPECT_EQ(Program().activeGroupIdx, 1);
    EXPECT_EQ(edited(), (std::vector<int32_t>{0, 1, 0, 0})) << "an arrow key";
    ASSERT_NO_FATAL_FAILURE(ClickControl(List(), GroupListForm::kEditFlagBaseId + 3));
    Tick();
    ASSERT_EQ(edited(), (std::vector<int32_t>{0, 1, 0, 1}));
    PressKey(UIA::kKeyLeft);
    EXPECT_EQ(edited(), (std::vector<int32_t>{1, 0, 0, 1})) << "of two, the current one's flag moves";
    PressKey(UIA::kKeyRight);
    PressKey(UIA::kKeyRight);
    PressKey(UIA::kKeyRight);
    EXPECT_EQ(Program().activeGroupIdx, 3);
    EXPECT_EQ(edited(), (std::vector<int32_t>{0, 0, 1, 1})) << "an edited group made current keeps the others";
}

// "Edit All Groups" gives every group its edit flag; off, only the current
// keeps it; "Group Solo" is the instrument's. The Edit menu's "Duplicate"
// and copy-then-paste add groups, as do Ctrl+D and "Create Empty Group".
TEST_F(GroupEditorTest, EditAllGroupsAndTheEditMenusCommandsActOnTheGroups)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kEditAllGroupsId));
    Tick();
    for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(Program().GetGroup(g)->selectedForEdit, 1) << g;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kEditAllGroupsId));
    Tick();
    for (int32_t g = 0; g < 3; ++g) EXPECT_EQ(Program().GetGroup(g)->selectedForEdit, g == 0 ? 1 : 0) << g;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kGroupSoloId));
    Tick();
    EXPECT_EQ(Program().groupSolo, 1) << "the instrument's group solo";

    // The menu lists the same commands as the edit view's group menu.
    auto* menu = dynamic_cast<ButtonMenuControl2*>(Editor()->findControl(GroupEditorModule::kEditMenuId));
    ASSERT_NE(menu, nullptr);
    const auto chooseCommand = [&](int32_t command) { ChooseGroupCommand(command); };
    ASSERT_NO_FATAL_FAILURE(chooseCommand(kDuplicateSelectedGroups));
    EXPECT_EQ(Program().GetGroupCount(), 4);
    // The copy holds the edited groups (the duplicate is one) and the current.
    int32_t edited = 0;
    for (const BGroup* group : Program().GetGroups()) edited += group->selectedForEdit != 0 ? 1 : 0;
    ASSERT_EQ(edited, 2);
    ASSERT_NO_FATAL_FAILURE(chooseCommand(kCopySelectedGroups));
    ASSERT_NO_FATAL_FAILURE(chooseCommand(kPasteGroupsWithSamples));
    EXPECT_EQ(Program().GetGroupCount(), 6);
    EXPECT_EQ(Program().GetGroup(4)->name, Program().GetGroup(0)->name);
    EXPECT_EQ(List().GetRowCount(), 6) << "the list follows";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kCreateEmptyGroupId));
    Tick();
    EXPECT_EQ(Program().GetGroupCount(), 7);
    EXPECT_EQ(List().GetRowCount(), 7);

    // Ctrl+D duplicates as the menu does; a right click opens the menu.
    ASSERT_NO_FATAL_FAILURE(ClickGroup(6));
    for (int32_t i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kEditAllGroupsId));
    Tick();
    PressKey(UIA::kKeyCtrl | 'D');
    EXPECT_EQ(Program().GetGroupCount(), 8);
    ASSERT_FALSE(menu->getMenu().isAttached());
    const UIA::Point inList = CentreOf(List(), *List().GetNameLabel(0));
    Mouse(inList, UIA::kButtonDown, UIA::kRightButton);
    Mouse(inList, UIA::kButtonUp, UIA::kRightButton);
    EXPECT_TRUE(menu->getMenu().isAttached());
}

// "Delete selected groups" asks first when a group holds zones; on OK the
// group goes with every zone it held, and the zones of the others stay
// with their groups, renumbered.
TEST_F(GroupEditorTest, DeletingAGroupFromTheEditMenuTakesItsZonesWithIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
    for (const int32_t g : {1, 1, 2}) ASSERT_GE(Program().AddZone(g), 0);
    ASSERT_EQ(Program().GetZoneCount(), 4);
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(ClickGroup(1));
    for (int32_t g = 0; g < 3; ++g) Program().GetGroup(g)->selectedForEdit = g == 1 ? 1 : 0;
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ChooseGroupCommand(kDeleteSelectedGroups));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kRemoveGroupsQuestion);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "Group 3");
    ASSERT_EQ(Program().GetZoneCount(), 2);
    EXPECT_EQ(Program().GetZone(0)->groupIndex, 0);
    EXPECT_EQ(Program().GetZone(1)->groupIndex, 1);
    EXPECT_EQ(List().GetRowCount(), 2) << "the list follows";
}

// Without a voice group both limits show "???" and the three menus "-";
// chosen, the group plays in it and the limits typed are its.
TEST_F(GroupEditorTest, TheVoiceGroupLineEditsTheCurrentGroupsVoiceGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    const auto shownText = [&](int32_t id) {
        return dynamic_cast<BasicValueEdit*>(Editor()->findControl(id))->subForm->valueEdit->shownText();
    };
    const auto menuText = [&](int32_t id) {
        return dynamic_cast<ButtonMenuControlWrapper*>(Editor()->findControl(id))->getText();
    };
    ASSERT_EQ(Group().voiceGroup, -1);
    EXPECT_EQ(shownText(GroupEditorModule::kMaxVoicesEditId), "???");
    EXPECT_EQ(shownText(GroupEditorModule::kFadeTimeEditId), "???");
    for (int32_t id : {GroupEditorModule::kStealingModeMenuId, GroupEditorModule::kPreferReleasedMenuId,
                       GroupEditorModule::kExclusionGroupMenuId})
        EXPECT_EQ(menuText(id), "-") << id;

    ASSERT_NO_FATAL_FAILURE(Choose(*Editor(), GroupEditorModule::kVoiceGroupMenuId, 3));
    EXPECT_EQ(Group().voiceGroup, 3);
    EXPECT_EQ(menuText(GroupEditorModule::kVoiceGroupMenuId), "voice grp. v003");
    ASSERT_NO_FATAL_FAILURE(TypeValue(*Editor(), GroupEditorModule::kMaxVoicesEditId, 7));
    ASSERT_NO_FATAL_FAILURE(Choose(*Editor(), GroupEditorModule::kStealingModeMenuId, BVoiceLimit::kKillNewest));
    ASSERT_NO_FATAL_FAILURE(Choose(*Editor(), GroupEditorModule::kExclusionGroupMenuId, 5));
    const BVoiceLimit& limit = Program().GetVoiceLimit(3);
    EXPECT_EQ(limit.maxNumVoices, 7);
    EXPECT_EQ(limit.mode, BVoiceLimit::kKillNewest);
    EXPECT_EQ(limit.exclusionGroup, 5);
    EXPECT_EQ(menuText(GroupEditorModule::kExclusionGroupMenuId), "6");
    EXPECT_EQ(shownText(GroupEditorModule::kMaxVoicesEditId).find("7") != std::string::npos, true);
}

// "Select by MIDI" makes the group of the played note's zone current.
TEST_F(GroupEditorTest, SelectByMidiMakesThePlayedZonesGroupCurrent)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(2));
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(ClickGroup(1));
    ASSERT_EQ(Program().activeGroupIdx, 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kSelectByMidiId));
    Tick();
    PlayNote(64);
    Tick();
    EXPECT_EQ(Program().activeGroupIdx, 0) << "the only zone is group 1's";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kSelectByMidiId));
    Tick();
    ASSERT_NO_FATAL_FAILURE(ClickGroup(1));
    PlayNote(64);
    Tick();
    EXPECT_EQ(Program().activeGroupIdx, 1) << "switched off, notes select nothing";
}

// "Group Start Options" shows one row for no criterion and one more per
// criterion set, never five; "always" hides the connector.
TEST_F(GroupEditorTest, TheStartOptionsShowOneRowMoreThanTheCriteriaInUse)
{
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    EXPECT_EQ(ShownRows(), 0);
    const int32_t closedHeight = Editor()->GetPanelHeight();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kStartOptionsId));
    Tick();
    rack->UpdateLayout();
    EXPECT_EQ(ShownRows(), 1);
    EXPECT_GT(Editor()->GetPanelHeight(), closedHeight);
    EXPECT_FALSE(Row(0)->findControl(StartCritRouterForm::kConnectorMenuId)->isVisible());
    for (int32_t row = 0; row < 4; ++row) {
        ASSERT_NE(Row(row), nullptr);
        ASSERT_NO_FATAL_FAILURE(Choose(*Row(row), StartCritRouterForm::kModeMenuId, BParStartCriteria::kOnKey + row));
        EXPECT_EQ(Group().startCriteria[row].kind, BParStartCriteria::kOnKey + row);
        EXPECT_EQ(ShownRows(), std::min(row + 2, 4));
        EXPECT_TRUE(Row(row)->findControl(StartCritRouterForm::kConnectorMenuId)->isVisible());
    }
    const char* expected[] = {StartCriteriaSubForm_Key::kTypeName, StartCriteriaSubForm_CC::kTypeName,
                              StartCriteriaSubForm_RoundRobin::kTypeName, StartCriteriaSubForm_Default::kTypeName};
    EXPECT_NE(dynamic_cast<StartCriteriaSubForm_Key*>(Row(0)->GetSubForm()), nullptr) << expected[0];
    EXPECT_NE(dynamic_cast<StartCriteriaSubForm_CC*>(Row(1)->GetSubForm()), nullptr) << expected[1];
    EXPECT_NE(dynamic_cast<StartCriteriaSubForm_RoundRobin*>(Row(2)->GetSubForm()), nullptr) << expected[2];
    EXPECT_NE(dynamic_cast<StartCriteriaSubForm_Default*>(Row(3)->GetSubForm()), nullptr) << expected[3];
    ExpectEditView("group-editor-start-criteria", 420);

    // The round-robin place shows from 1 and is stored from 0.
    ASSERT_NO_FATAL_FAILURE(TypeValue(*Row(2)->GetSubForm(), StartCriteriaSubForm_RoundRobin::kPositionId, 1));
    EXPECT_EQ(Group().startCriteria[2].roundRobinValue, 0);
    ASSERT_NO_FATAL_FAILURE(TypeValue(*Row(2)->GetSubForm(), StartCriteriaSubForm_RoundRobin::kPositionId, 3));
    EXPECT_EQ(Group().startCriteria[2].roundRobinValue, 2);

    // The key row turned into a controller row changes that row only.
    ASSERT_NO_FATAL_FAILURE(Choose(*Row(0), StartCritRouterForm::kModeMenuId, BParStartCriteria::kOnController));
    EXPECT_NE(dynamic_cast<StartCriteriaSubForm_CC*>(Row(0)->GetSubForm()), nullptr);
    EXPECT_NE(dynamic_cast<StartCriteriaSubForm_RoundRobin*>(Row(2)->GetSubForm()), nullptr);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kStartOptionsId));
    Tick();
    EXPECT_EQ(ShownRows(), 0);
    EXPECT_EQ(Editor()->GetPanelHeight(), closedHeight);
}

// Row 0 set to "start on controller" with CC# 64 between 64 and 127 through
// its menu and fields: the note is silent with the pedal up and sounds with
// it down.
TEST_F(GroupEditorTest, AControllerCriterionLetsTheGroupSoundOnlyWithThePedalDown)
{
    const double open = RmsDb(PlayNote(333));
    ASSERT_GT(open, -30.0) << "the group sounds without a criterion";
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kStartOptionsId));
    Tick();
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(Choose(*Row(0), StartCritRouterForm::kModeMenuId, BParStartCriteria::kOnController));
    InstEditModule* values = Row(0)->GetSubForm();
    ASSERT_NE(dynamic_cast<StartCriteriaSubForm_CC*>(values), nullptr);
    ASSERT_NO_FATAL_FAILURE(TypeValue(*values, StartCriteriaSubForm_CC::kControllerId, 64));
    ASSERT_NO_FATAL_FAILURE(TypeValue(*values, StartCriteriaSubForm_CC::kLowValueId, 64));
    ASSERT_NO_FATAL_FAILURE(TypeValue(*values, StartCriteriaSubForm_CC::kHighValueId, 127));
    const BParStartCriteria& criterion = Group().startCriteria[0];
    EXPECT_EQ(criterion.kind, BParStartCriteria::kOnController);
    EXPECT_EQ(criterion.controller[0], 64);
    EXPECT_EQ(criterion.controller[1], 64);
    EXPECT_EQ(criterion.controller[2], 127);

    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 64, 0));
    const double pedalUp = RmsDb(PlayNote(333));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 64, 127));
    const double pedalDown = RmsDb(PlayNote(333));
    EXPECT_LT(pedalUp, -100.0) << "silent with the pedal up";
    EXPECT_NEAR(pedalDown, open, 0.5) << "as loud as without a criterion with the pedal down";
}

// A slice trigger offers the sliced zones of the other groups ("zone #1
// (sine)"), a grid of four points three slices; "no zone" stores -1 and
// leaves only "no slice".
TEST_F(GroupEditorTest, ASliceTriggerOffersTheOtherGroupsSlicedZonesAndTheirSlices)
{
    Program().GetZone(0)->slices = SliceTable{{0, 0.0f, 0}, {1000, 1000.0f, 0}, {2000, 2000.0f, 0}, {3000, 3000.0f, 0}};
    ASSERT_NO_FATAL_FAILURE(MakeGroups(2));
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(ClickGroup(1));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Editor(), GroupEditorModule::kStartOptionsId));
    Tick();
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(Choose(*Row(0), StartCritRouterForm::kModeMenuId, BParStartCriteria::kSliceTrigger));
    auto* slice = dynamic_cast<StartCriteriaSubForm_Slice*>(Row(0)->GetSubForm());
    ASSERT_NE(slice, nullptr);
    const auto menuOf = [&](int32_t id) -> OV::VUX::PopupMenu& {
        return dynamic_cast<ButtonMenuControlWrapper*>(slice->findControl(id))->GetPopupMenu();
    };
    OV::VUX::PopupMenu& zones = menuOf(StartCriteriaSubForm_Slice::kZoneMenuId);
    ASSERT_EQ(zones.itemCount(), 2);
    EXPECT_EQ(zones.getItem(0)->id, -1);
    EXPECT_EQ(zones.getItem(1)->label, "zone #1 (sine)");
    EXPECT_EQ(zones.getItem(1)->id, 0);
    ASSERT_NO_FATAL_FAILURE(Choose(*slice, StartCriteriaSubForm_Slice::kZoneMenuId, 0));
    EXPECT_EQ(Program().GetGroup(1)->startCriteria[0].slice[0], 0);
    OV::VUX::PopupMenu& slices = menuOf(StartCriteriaSubForm_Slice::kSliceMenuId);
    ASSERT_EQ(slices.itemCount(), 4);
    EXPECT_EQ(slices.getItem(3)->label, "slice #3 / 3");
    EXPECT_EQ(slices.getItem(3)->id, 2);
    ASSERT_NO_FATAL_FAILURE(Choose(*slice, StartCriteriaSubForm_Slice::kSliceMenuId, 2));
    EXPECT_EQ(Program().GetGroup(1)->startCriteria[0].slice[1], 2);
    ASSERT_NO_FATAL_FAILURE(Choose(*slice, StartCriteriaSubForm_Slice::kZoneMenuId, -1));
    EXPECT_EQ(Program().GetGroup(1)->startCriteria[0].slice[0], -1);
    EXPECT_EQ(menuOf(StartCriteriaSubForm_Slice::kSliceMenuId).itemCount(), 1);

    // The zone's own group is not offered its zone.
    ASSERT_NO_FATAL_FAILURE(ClickGroup(0));
    Row(0)->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(Choose(*Row(0), StartCritRouterForm::kModeMenuId, BParStartCriteria::kSliceTrigger));
    slice = dynamic_cast<StartCriteriaSubForm_Slice*>(Row(0)->GetSubForm());
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(dynamic_cast<ButtonMenuControlWrapper*>(slice->findControl(StartCriteriaSubForm_Slice::kZoneMenuId))
                  ->GetPopupMenu()
                  .itemCount(),
              1);
}

// Group files dragged onto the list join the instrument as new groups; a
// file that is no group adds none and is told.
TEST_F(GroupEditorTest, GroupFilesDroppedOnTheListJoinAsNewGroups)
{
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    Group().name = "Dropped";
    const std::filesystem::path saved = folder.path() / "Dropped.qzg";
    ASSERT_EQ(engine->SaveGroup(0, 0, BPath::FromFileSystemPath(saved), BPath(), 0, 0, 0), 0);
    const std::filesystem::path junk = folder.path() / "junk.qzg";
    std::ofstream(junk, std::ios::binary) << "no group";
    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    UIA::FileListClipBoardFormat list;
    list.files.emplace_back(saved.string());
    list.files.emplace_back(junk.string());
    const UIA::Point at = InRack(CentreOf(List(), *List().GetNameLabel(0)));
    UIA::Event drag;
    drag.x = at.x;
    drag.y = at.y;
    drag.offeredEffects = UIA::Event::kDropCopy | UIA::Event::kDropMove;
    drag.data = UIA::DETAIL::DirectDataObject::create(list);
    const size_t told = messages.size();
    EXPECT_TRUE(rack_test::DragAndDrop(*rack, drag));
    Tick();
    UIA::installDragDropDelegate(nullptr);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "Dropped");
    EXPECT_EQ(List().GetRowCount(), 2);
    ASSERT_EQ(messages.size(), told + 1) << "the file that is no group";
    EXPECT_NE(messages.back().find("junk.qzg"), std::string::npos) << messages.back();
}

// The groups dragged out of the database tab's groups join in the order
// they were selected.
TEST_F(GroupEditorTest, GroupsFromTheDatabaseTabJoinInTheirOrder)
{
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    // First: the payload takes its format's id from the windowing layer.
    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    auto payload = std::make_shared<GroupDropData>();
    for (const char* name : {"Second", "First"}) {
        Group().name = name;
        const std::filesystem::path saved = folder.path() / (std::string(name) + ".qzg");
        ASSERT_EQ(engine->SaveGroup(0, 0, BPath::FromFileSystemPath(saved), BPath(), 0, 0, 0), 0);
        payload->AddPath(BPath::FromFileSystemPath(saved));
    }
    UIA::InternalClipBoardFormat internal;
    internal.dragObject = UIA::addLiveDragObject(payload);
    const UIA::Point at = InRack(CentreOf(List(), *List().GetNameLabel(0)));
    UIA::Event drag;
    drag.x = at.x;
    drag.y = at.y;
    drag.offeredEffects = UIA::Event::kDropCopy;
    drag.data = UIA::DETAIL::DirectDataObject::create(internal);
    EXPECT_TRUE(rack_test::DragAndDrop(*rack, drag));
    UIA::removeLiveDragObject(internal.dragObject);
    Tick();
    UIA::installDragDropDelegate(nullptr);
    ASSERT_EQ(Program().GetGroupCount(), 3);
    EXPECT_EQ(Program().GetGroup(1)->name, "Second");
    EXPECT_EQ(Program().GetGroup(2)->name, "First");
}

TEST_F(GroupEditorTest, AGroupLightsInTheListWhileItsNoteSounds)
{
    ASSERT_NO_FATAL_FAILURE(OpenGroupEditor());
    ASSERT_NO_FATAL_FAILURE(MakeGroups(2));
    const auto look = [&](int32_t index) {
        VUX::LabelControl& name = *List().GetNameLabel(index);
        return std::pair{name.item().colour(), name.getFontId()};
    };
    const auto render = [&](int32_t buffers) {
        for (int32_t b = 0; b < buffers; ++b) ASSERT_TRUE(host->renderBuffer(100));
        Tick();
    };
    ASSERT_EQ(look(0), std::pair(GroupListForm::kCurrentColour, uint32_t(GroupListForm::kCurrentFont)));

    // The sine's note held: its group, the current one, turns amber.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    ASSERT_NO_FATAL_FAILURE(render(20));
    ASSERT_EQ(Group().GetPlayingVoiceCount(), 1);
    EXPECT_EQ(look(0), std::pair(GroupListForm::kPlayingCurrentColour, uint32_t(GroupListForm::kCurrentFont)));
    EXPECT_EQ(look(1), std::pair(GroupListForm::kBackgroundColour, uint32_t(GroupListForm::kPlainFont)));
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Editor(), "group-list-current-playing"));
    // Another group made current: the sounding one's name takes the playing font.
    ASSERT_NO_FATAL_FAILURE(ClickGroup(1));
    ASSERT_NO_FATAL_FAILURE(render(1));
    EXPECT_EQ(look(0), std::pair(GroupListForm::kBackgroundColour, uint32_t(GroupListForm::kPlayingFont)));
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Editor(), "group-list-other-playing"));

    // Released: dark again once its voice has gone.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int32_t b = 0; b < 2000 && Group().GetPlayingVoiceCount() > 0; ++b) ASSERT_TRUE(host->renderBuffer(100));
    ASSERT_EQ(Group().GetPlayingVoiceCount(), 0);
    Tick();
    EXPECT_EQ(look(0), std::pair(GroupListForm::kBackgroundColour, uint32_t(GroupListForm::kPlainFont)));
}

} // namespace
} // namespace editor_panel_test
