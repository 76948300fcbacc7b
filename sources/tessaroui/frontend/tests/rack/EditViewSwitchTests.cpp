// The edit view's editor keys and its sections: F5 to F8 switch the group,
// mapping, wave and script editors on and off again, with Shift or Ctrl
// held they do nothing; a section closed before the view is left is still
// closed when the instrument's view opens again; a navigation 500 pixels
// away scrolls by a quarter of the distance while far, then by 20 pixels,
// then the rest.

#include "engine/parblocks/BParScript.h"
#include "tessaroui/editor/InstSeparatorModule.h"
#include "tessaroui/editor/ScriptModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "uia/KeyCodes.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <vector>

namespace editor_panel_test {
namespace {

class EditViewSwitchTest : public EditorPanelTest {
protected:
    int32_t ScrollTop() const { return -edit->getScrollOffset().y; }
};

TEST_F(EditViewSwitchTest, TheFunctionKeysSwitchTheirEditorsAndIgnoreShiftAndCtrl)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    struct Case {
        int32_t function;
        uint8_t BProgram::*flag;
        InstEditSubFormCtrl* (InstEdit::*host)() const;
    };
    const Case cases[] = {{5, &BProgram::editorOpenGroup, nullptr},
                          {6, &BProgram::editorOpenMap, &InstEdit::GetMappingEditorHost},
                          {7, &BProgram::editorOpenSample, &InstEdit::GetWaveEditorHost},
                          {8, &BProgram::editorOpenScript, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(Program().*c.flag, 0);
        for (uint32_t held : {UIA::kKeyShift, UIA::kKeyCtrl}) PressKey(UIA::keyF(c.function) | held);
        EXPECT_EQ(Program().*c.flag, 0) << "a modifier held";
        PressKey(UIA::keyF(c.function));
        EXPECT_EQ(Program().*c.flag, 1);
        if (c.host != nullptr) {
            EXPECT_TRUE((edit->*c.host)()->isVisible());
        }
        PressKey(UIA::keyF(c.function));
        EXPECT_EQ(Program().*c.flag, 0);
        if (c.host != nullptr) {
            EXPECT_FALSE((edit->*c.host)()->isVisible());
        }
    }
    // Asked for what it already shows, the group and script setters leave the flag alone.
    edit->SetGroupEditorShown(false);
    edit->SetScriptEditorShown(false);
    EXPECT_EQ(Program().editorOpenGroup, 0);
    EXPECT_EQ(Program().editorOpenScript, 0);
}

// The tab bar's script editor switch and F8 open and close the script slots
// above the source, for an instrument with a script as for one without.
TEST_F(EditViewSwitchTest, TheScriptEditorSwitchAndF8ShowTheScriptSlotsAboveTheSource)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    const OV::VUX::Control* slots = edit->findControl(InstEdit::kScriptPanelId);
    ASSERT_NE(slots, nullptr);
    ASSERT_NE(edit->GetScriptSlotPanel(), nullptr);
    const int32_t tabBarBottom = edit->findControl(InstEdit::kTabBarId)->getRect().bottom;
    const auto* toggle = dynamic_cast<const OV::VUX::SwitchControl*>(edit->findControl(InstEdit::kScriptEditorSwitchId));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(slots->isVisible());
    EXPECT_EQ(edit->GetSourceHost()->getRect().top, tabBarBottom);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kScriptEditorSwitchId));
    Tick();
    rack->UpdateLayout();
    EXPECT_EQ(Program().editorOpenScript, 1);
    EXPECT_EQ(toggle->getState(), 1);
    ASSERT_TRUE(slots->isVisible());
    EXPECT_EQ(slots->getRect().top, tabBarBottom);
    EXPECT_GT(slots->getRect().height(), 0);
    EXPECT_EQ(edit->GetSourceHost()->getRect().top, slots->getRect().bottom);

    PressKey(UIA::keyF(8));
    EXPECT_EQ(Program().editorOpenScript, 0);
    EXPECT_EQ(toggle->getState(), 0);
    EXPECT_FALSE(slots->isVisible());
    EXPECT_EQ(edit->GetSourceHost()->getRect().top, tabBarBottom);

    BParScript& script = *Program().GetScriptSlot(0);
    script.text = "on init\nmessage(\"\")\nend on\n";
    script.applyPending = true;
    engine->RecompileScripts(0, false);
    ASSERT_EQ(script.compileError, "");
    NotifyInstrument();
    rack->UpdateLayout();
    EXPECT_FALSE(slots->isVisible()) << "a script alone leaves the editor closed";
    PressKey(UIA::keyF(8));
    EXPECT_TRUE(slots->isVisible());
    EXPECT_EQ(edit->GetScriptSlotPanel()->GetTab(0)->getText(), ScriptModule::kEditedTab);
}

// The send section closed by its bar, the view left for the rack list and
// opened again: the section is still closed, the main bar under the send bar.
TEST_F(EditViewSwitchTest, ASectionClosedBeforeTheViewIsLeftIsClosedWhenItOpensAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    auto* bar = dynamic_cast<InstSeparatorModule*>(edit->GetSeparator(3)->getSubForm());
    ASSERT_NE(bar, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*bar, InstSeparatorModule::kTitleId));
    Tick();
    ASSERT_EQ(Program().sfxVisible, 0);

    engine->SetEditedProgram(-1);
    const ModuleNotification all{-1, 0};
    multi->NotifyFormManager(&all, true);
    Tick();
    ASSERT_FALSE(multi->IsEditMode());
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EXPECT_EQ(Program().sfxVisible, 0);
    EXPECT_EQ(Program().ifxVisible, 1);
    EXPECT_FALSE(edit->GetSendChainHost()->isVisible());
    EXPECT_TRUE(edit->GetInsertChainHost()->isVisible());
    EXPECT_EQ(edit->GetSeparator(4)->getRect().top, edit->GetSeparator(3)->getRect().bottom - 1);
}

// The mapping editor 500 pixels above the view's top: each tick scrolls a
// quarter of what is left while 80 or more, 20 while more than 20, then the rest.
TEST_F(EditViewSwitchTest, ANavigationFiveHundredPixelsAwayScrollsInTheStepsOfItsDistance)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    rack->setSize({kRackWidth, 450});
    Program().busSectionFlag = 1;
    Program().editorOpenMap = 1;
    NotifyInstrument();
    rack->UpdateLayout();
    const int32_t mapTop = edit->GetMappingEditorHost()->getRect().top;
    ASSERT_GT(edit->getView().height(), edit->GetMappingEditorHost()->getRect().height() + 15) << "not too tall";
    edit->setScrollPosition({0, -(mapTop + 500)}, false);
    ASSERT_EQ(ScrollTop(), mapTop + 500) << "the column is long enough";

    edit->NavigateTo(InstEdit::kNavigateMappingEditor);
    std::vector<int32_t> steps;
    for (int32_t tick = 0; tick < 30 && edit->GetNavigationState() != 0; ++tick) {
        const int32_t before = ScrollTop();
        edit->StepNavigationScroll();
        if (ScrollTop() != before) steps.push_back(before - ScrollTop());
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{125, 93, 70, 53, 39, 30, 22, 20, 20, 20, 8}));
    EXPECT_EQ(ScrollTop(), mapTop);
    EXPECT_EQ(edit->GetNavigationState(), 0);
}

} // namespace
} // namespace editor_panel_test
