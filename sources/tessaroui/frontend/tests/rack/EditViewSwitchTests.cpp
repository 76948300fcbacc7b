// The edit view's editor keys and its sections: F5 to F8 switch the group,
// mapping, wave and script editors on and off again, with Shift or Ctrl
// held they do nothing; a section closed before the view is left is still
// closed when the instrument's view opens again; a navigation 500 pixels
// away scrolls by a quarter of the distance while far, then by 20 pixels,
// then the rest.

#include "tessaroui/editor/InstSeparatorModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "uia/KeyCodes.h"

#include <vector>

namespace editor_panel_test {
namespace {

class EditViewSwitchTest : public EditorPanelTest {
protected:
    void PressKey(uint32_t key)
    {
        UIA::KeyRecord record{key, -1, 1};
        rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
        Tick();
        rack->UpdateLayout();
    }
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
