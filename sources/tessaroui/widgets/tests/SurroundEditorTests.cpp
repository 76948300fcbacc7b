// The surround panner's position editor worked by mouse events: which
// source a press takes, where the link modes put the other sources, what
// the listeners hear, and a drag past the field's edge.

#include "tessaroui/widgets/SurroundEditor.h"

#include "WidgetTestSupport.h"

#include <cmath>

namespace {

using widget_test::move;
using widget_test::placeOnForm;
using widget_test::press;

class SurroundEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        placeOnForm(editor, parent, {0, 0, 200, 200});
        editor.addListener(&heard);
    }
    void TearDown() override { editor.detach(); }
    void Sources(std::initializer_list<std::pair<float, float>> places)
    {
        editor.SetSourceCount(int32_t(places.size()));
        int32_t i = 0;
        for (const auto& [x, y] : places) editor.SetSource(i++, x, y);
    }
    // Drags source 0 from its middle by (dx, dy) pixels.
    void DragFirst(int32_t dx, int32_t dy)
    {
        const OV::GP::Rect box = editor.SourceRect(0);
        const int32_t x = (box.left + box.right) / 2;
        const int32_t y = (box.top + box.bottom) / 2;
        press(editor, x, y);
        move(editor, x + dx, y + dy);
        press(editor, x + dx, y + dy, OV::UIA::kButtonUp);
    }
    void ExpectSources(const std::vector<std::pair<float, float>>& places, float tolerance = 1e-4f)
    {
        ASSERT_EQ(editor.GetSourceCount(), int32_t(places.size()));
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_NEAR(editor.SourceX(int32_t(i)), places[i].first, tolerance) << i;
            EXPECT_NEAR(editor.SourceY(int32_t(i)), places[i].second, tolerance) << i;
        }
    }

    control_test::RecordingParent parent;
    SurroundEditor editor;
    widget_test::NoticeLog<SurroundEditorNotice> heard;
};

// The sources placed from the first by each link mode: the table's cases.
TEST_F(SurroundEditorTest, ApplyingALinkModeArrangesTheSourcesAroundTheFirst)
{
    const struct {
        int32_t sources, mode;
        std::vector<std::pair<float, float>> placed;
    } cases[] = {
        {4, 2, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}},
        {2, 3, {{0.2f, 0.2f}, {0.8f, 0.2f}}},
        {1, 3, {{0.5f, 0.2f}}},
        {5, 5, {{0.2f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}, {0.8f, 0.2f}, {0.2f, 0.2f}}},
        {3, 4, {{0.2f, 0.2f}, {0.2f, 0.8f}, {0.2f, 0.2f}}},
        {3, 0, {{0.2f, 0.2f}, {0.2f, 0.2f}, {0.2f, 0.2f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        editor.SetSourceCount(c.sources);
        for (int32_t i = 0; i < c.sources; ++i) editor.SetSource(i, 0.5f, 0.5f);
        editor.SetLinkMode(c.mode);
        heard.notices.clear();
        editor.PlaceFirstSource();
        editor.ApplyLinkMode();
        ExpectSources(c.placed, 1e-3f);
        ASSERT_EQ(heard.notices.size(), size_t(c.sources)) << "every source reported";
        for (int32_t i = 0; i < c.sources; ++i) EXPECT_EQ(heard.notices[size_t(i)].source, i);
    }
}

// A press takes the lower-numbered of two overlapping sources; a press
// between sources drags nothing; a drag past the edge stops at 0 or 1;
// individual mode moves only the dragged source.
TEST_F(SurroundEditorTest, APressTakesTheLowerSourceAndADragStopsAtTheEdge)
{
    editor.SetLinkMode(6);
    Sources({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.1f, 0.9f}});
    DragFirst(-400, 400);
    ExpectSources({{0.0f, 1.0f}, {0.5f, 0.5f}, {0.1f, 0.9f}});
    ASSERT_FALSE(heard.notices.empty());
    EXPECT_EQ(heard.notices.front().sourceCode, OV::UIA::WindowEvent::kMouseMove);

    heard.notices.clear();
    press(editor, 150, 30);
    EXPECT_EQ(editor.DraggedSource(), -1) << "nothing under the pointer";
    move(editor, 60, 60);
    press(editor, 60, 60, OV::UIA::kButtonUp);
    EXPECT_TRUE(heard.notices.empty());
}

// Mode 2 with four sources, the dragged one to the top centre: the others
// at quarter turns on its circle; mode 1 moves all by the same step.
TEST_F(SurroundEditorTest, TheCircleAndTogetherModesFollowTheDraggedSource)
{
    editor.SetLinkMode(2);
    Sources({{0.5f, 0.25f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
    DragFirst(0, 0);
    // Clockwise on the screen: right, bottom, left.
    const float r = std::hypot(editor.SourceX(0) - 0.5f, editor.SourceY(0) - 0.5f);
    EXPECT_NEAR(r, 0.25f, 0.01f);
    EXPECT_NEAR(editor.SourceX(1), 0.5f + r, 0.01f);
    EXPECT_NEAR(editor.SourceY(1), 0.5f, 0.01f);
    EXPECT_NEAR(editor.SourceY(2), 0.5f + r, 0.01f);
    EXPECT_NEAR(editor.SourceX(3), 0.5f - r, 0.01f);

    editor.SetLinkMode(1);
    Sources({{0.2f, 0.2f}, {0.4f, 0.3f}});
    const float before[2] = {editor.SourceX(1), editor.SourceY(1)};
    DragFirst(30, 20);
    EXPECT_NEAR(editor.SourceX(1) - before[0], editor.SourceX(0) - 0.2f, 1e-5f);
    EXPECT_NEAR(editor.SourceY(1) - before[1], editor.SourceY(0) - 0.2f, 1e-5f);
}

// A zero-width editor and a huge guide scale draw nothing outside it.
TEST_F(SurroundEditorTest, ADegenerateFieldDrawsNothingOutside)
{
    OV::UIA::Picture canvas;
    for (const OV::GP::Rect& rect : {OV::GP::Rect{50, 50, 50, 150}, OV::GP::Rect{50, 50, 150, 150}}) {
        widget_test::prepareCanvas(canvas, 200, 200);
        editor.setRect(rect);
        editor.SetGuideScale(1e9f);
        Sources({{2.0f, -1.0f}});
        editor.SetSpeakerCount(1);
        editor.SetSpeaker(0, 0.5f, 0.5f, "L", true);
        widget_test::paintWhole(editor, canvas);
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                    ASSERT_EQ(widget_test::pixel(canvas, x, y), 0xff203040u) << x << "," << y;
                }
    }
}

} // namespace
