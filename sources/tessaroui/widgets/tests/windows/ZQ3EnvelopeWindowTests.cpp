// The multi-stage envelope editor in a real window on an X server of the
// program's own, worked by xdotool: a right click adds a stage where it
// lands, a left drag moves a point, a drag on the ruler scrolls, and the
// server shows the moved point. The UI thread's timers are stepped, so
// painting comes by ticks, never by waiting.

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "ProgramFormWindowTest.h"
#include "WindowTestServer.h"
#include "XServerReadBack.h"

#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"
#include "vux/core/src/forms/Form.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zq3_envelope_window_test {

using namespace window_tests;
using OV::GP::Point;

class Heard : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void*) override
    {
        if (code == OV::VUX::ControlNotice::kValueChanged) ++changes;
        if (code == ZQ3EnvelopeControl::kViewChanged) ++views;
        return false;
    }
    int32_t changes = 0;
    int32_t views = 0;
};

class ZQ3EnvelopeWindowTest : public ProgramFormWindowTest {
protected:
    void SetUp() override
    {
        ProgramFormWindowTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    void TearDown() override
    {
        if (editor != nullptr) editor->removeListener(&heard);
        ProgramFormWindowTest::TearDown();
    }

    // The form of the test's resource text in a window of its size, the
    // editor holding three stages of 100, 200 and 300 ms.
    void Open()
    {
        OV::VUX::Form* shown =
            LoadForm(testing_support::besideProgramText(TESSAROWIDGETS_WINDOW_TEST_DATA) + "/zq3envelope-window.txt");
        ASSERT_NE(shown, nullptr);
        editor = dynamic_cast<ZQ3EnvelopeControl*>(shown->findControl(1));
        ASSERT_NE(editor, nullptr);
        ZQ3EnvelopeControlBinding::Configure(*editor);
        for (const ZQ3Stage& stage : {ZQ3Stage{100.0f, 1.0f, 0.5f}, ZQ3Stage{200.0f, 0.25f, 0.3f},
                                      ZQ3Stage{300.0f, 0.0f, 0.7f}}) {
            editor->AddStage(stage);
            editor->SetStage(int32_t(editor->GetStages().size()) - 1, stage);
        }
        editor->addListener(&heard);
        ASSERT_NO_FATAL_FAILURE(ShowFrame(*shown));
    }

    void MoveTo(Point at)
    {
        server().run({"xdotool", "mousemove", "--window", window_, std::to_string(at.x), std::to_string(at.y)});
    }
    void Button(const char* action, int32_t button)
    {
        server().run({"xdotool", action, std::to_string(button)});
    }
    bool WaitFor(const std::function<bool()>& done) { return server().pumpUntil(done); }

    // A drag: pressed until the editor is in `mode`, moved until `moved`
    // says the editor took the move, let go until the gesture ended.
    void Drag(Point from, Point to, int32_t button, int32_t mode, const std::function<bool()>& moved)
    {
        MoveTo(from);
        Button("mousedown", button);
        ASSERT_TRUE(WaitFor([&] { return editor->GetDragMode() == mode; }));
        MoveTo(to);
        ASSERT_TRUE(WaitFor(moved));
        Button("mouseup", button);
        ASSERT_TRUE(WaitFor([&] { return editor->GetDragMode() == ZQ3EnvelopeControl::kNoDrag; }));
    }

    Heard heard;
    ZQ3EnvelopeControl* editor = nullptr;

    uint64_t Window() const { return xWindowOf(*frame_); }
};

TEST_F(ZQ3EnvelopeWindowTest, ClicksAndDragsOfTheMouseEditTheStagesAndTheServerShowsThem)
{
    // Inner area (4, 4) to (316, 105) at 4 ms a pixel: point 0 at (29, 4),
    // point 1 at (79, 79), point 2 at (154, 104).
    ASSERT_EQ(editor->PointOf(1), (Point{79, 79}));

    // A right click after the last point: a fourth stage there.
    MoveTo({200, 50});
    Button("click", 3);
    ASSERT_TRUE(WaitFor([&] { return heard.changes == 1; }));
    ASSERT_EQ(editor->GetStages().size(), 4u);
    EXPECT_FLOAT_EQ(editor->GetStages()[3].time, 184.0f);
    EXPECT_NEAR(editor->GetStages()[3].level, 0.54f, 1e-6);

    // Point 1 dragged to 248 ms (x 66) at level 0.5 (y 54).
    ASSERT_NO_FATAL_FAILURE(Drag(editor->PointOf(1), {66, 54}, 1, ZQ3EnvelopeControl::kDraggingPoint,
                                 [&] { return editor->GetStages()[1].level == 0.5f; }));
    EXPECT_FLOAT_EQ(editor->GetStages()[1].time, 148.0f);
    EXPECT_FLOAT_EQ(editor->GetStages()[1].level, 0.5f);
    EXPECT_EQ(editor->GetSelectedStage(), 1);
    // The server shows the selected point filled at its new place.
    timers.passes(1);
    EXPECT_TRUE(WaitFor([&] {
        return native_window_test::readPixels(Window(), {66, 54, 67, 55}).at(0) ==
               (ZQ3EnvelopeControl::kPointColour & 0xFFFFFFu);
    }));

    // The ruler dragged 50 pixels left: 200 ms later in view.
    ASSERT_NO_FATAL_FAILURE(
        Drag({200, 110}, {150, 110}, 1, ZQ3EnvelopeControl::kScrolling, [&] { return heard.views == 1; }));
    EXPECT_FLOAT_EQ(editor->GetScroll(), 200.0f);
    EXPECT_EQ(editor->PointOf(1).x, 66 - 50);

    // The window as the server shows it once the scrolled view is painted.
    timers.passes(1);
    ASSERT_TRUE(WaitFor([&] {
        return native_window_test::readPixels(Window(), {16, 54, 17, 55}).at(0) ==
               (ZQ3EnvelopeControl::kPointColour & 0xFFFFFFu);
    }));
    ServerImage shown = server().capture(Window());
    for (uint32_t& pixel : shown.pixels) pixel |= 0xFF000000u;
    testing_support::expectMatchesGoldenPicture(shown.pixels.data(), shown.width, shown.height,
                                                testing_support::besideProgramText(TESSAROWIDGETS_WINDOW_TEST_DATA),
                                                "zq3-envelope-window-scrolled", "tessarowidgets_window_tests", 8, 300);
}

} // namespace zq3_envelope_window_test
