// The step editor worked by mouse events: what its listeners hear of a
// press, of a drag that skips columns and of a line drawn with the right
// button, step by step, then the span, then that the edit is done; and an
// editor without width that hears nothing.

#include "tessaroui/widgets/StepEditor.h"

#include "WidgetTestSupport.h"

#include <vector>

namespace {

using widget_test::move;
using widget_test::placeOnForm;
using widget_test::press;
namespace UIA = OV::UIA;

// Eight steps of 10 pixels over a height of 101: y = 100 - 100 v.
class StepEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.SetStepCount(8);
        placeOnForm(editor, parent, {0, 0, 80, 101});
        editor.addListener(&log);
    }
    void TearDown() override
    {
        editor.removeListener(&log);
        editor.detach();
    }
    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> kinds;
        for (const StepEditor::Edit& edit : log.notices) kinds.push_back(edit.kind);
        return kinds;
    }
    std::vector<int32_t> StepsSet() const
    {
        std::vector<int32_t> steps;
        for (const StepEditor::Edit& edit : log.notices)
            if (edit.kind == StepEditor::kStepSet) steps.push_back(edit.step);
        return steps;
    }

    control_test::RecordingParent parent;
    StepEditor editor;
    widget_test::NoticeLog<StepEditor::Edit> log;
};

constexpr int32_t kStep = StepEditor::kStepSet;
constexpr int32_t kSpan = StepEditor::kLineSet;
constexpr int32_t kEnd = StepEditor::kEditDone;

TEST_F(StepEditorTest, APressTellsItsStepEvenUnchangedAndADragToTheNextStepOnlyThatStep)
{
    editor.SetValue(1, 1.0f);
    press(editor, 15, 0);
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{kStep, kEnd}));
    EXPECT_EQ(log.notices[0].step, 1);
    EXPECT_EQ(log.notices[0].value, 1.0f);
    log.notices.clear();
    move(editor, 25, 50);
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{kStep, kEnd}));
    EXPECT_EQ(log.notices[0].step, 2);
    EXPECT_EQ(editor.GetValue(2), 0.5f);
    log.notices.clear();
    move(editor, 26, 50);
    EXPECT_TRUE(log.notices.empty()) << "nothing changed";
    press(editor, 26, 50, UIA::kButtonUp);
}

// From step 1 at the top straight to step 6 at the bottom: the steps from 6
// back to 1 take the line's heights, then the span 1..6, then done.
TEST_F(StepEditorTest, ADragThatSkipsColumnsFillsThem)
{
    press(editor, 15, 0);
    log.notices.clear();
    move(editor, 65, 100);
    press(editor, 65, 100, UIA::kButtonUp);
    EXPECT_EQ(StepsSet(), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
    ASSERT_GE(log.notices.size(), 2u);
    const StepEditor::Edit& span = log.notices[log.notices.size() - 2];
    EXPECT_EQ(span.kind, kSpan);
    EXPECT_EQ(span.step, 1);
    EXPECT_EQ(span.value, 1.0f);
    EXPECT_EQ(span.lastStep, 6);
    EXPECT_EQ(span.lastValue, 0.0f);
    EXPECT_EQ(log.notices.back().kind, kEnd);
    for (int32_t step = 1; step <= 6; ++step) EXPECT_NEAR(editor.GetValue(step), 1.0f - float(step - 1) / 5.0f, 1e-6f);
}

// The right button's line is set when it is let go, its end where the
// pointer last was inside the editor; a right click alone sets one step.
TEST_F(StepEditorTest, ALineDrawnWithTheRightButtonIsSetOnRelease)
{
    press(editor, 5, 100, UIA::kButtonDown, UIA::kRightButton);
    move(editor, 40, 60);
    move(editor, 500, -40);
    EXPECT_TRUE(log.notices.empty()) << "nothing before the release";
    press(editor, 500, -40, UIA::kButtonUp, UIA::kRightButton);
    EXPECT_EQ(StepsSet(), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(Kinds().back(), kEnd);
    for (int32_t step = 0; step < 8; ++step) EXPECT_NEAR(editor.GetValue(step), float(step) / 7.0f, 1e-6f);

    log.notices.clear();
    press(editor, 35, 25, UIA::kButtonDown, UIA::kRightButton);
    press(editor, 35, 25, UIA::kButtonUp, UIA::kRightButton);
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{kStep, kSpan, kEnd}));
    EXPECT_EQ(editor.GetValue(3), 0.75f);
}

TEST_F(StepEditorTest, AnEditorWithoutWidthHearsNothing)
{
    editor.setRect({10, 0, 10, 101});
    press(editor, 10, 50);
    move(editor, 1000, 50);
    press(editor, 1000, 50, UIA::kButtonUp);
    press(editor, 10, 50, UIA::kButtonDown, UIA::kRightButton);
    press(editor, -1000, 50, UIA::kButtonUp, UIA::kRightButton);
    EXPECT_TRUE(log.notices.empty());
    UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 20, 101);
    widget_test::paintWhole(editor, canvas);
}

} // namespace
