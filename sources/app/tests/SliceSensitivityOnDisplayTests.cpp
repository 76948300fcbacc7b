// The wave editor's slice sensitivity overlay in the running program on a
// test X server: the automatic grid's switch shows its two dotted lines; the
// upper one, dragged with the pointer, turns red over a shade and follows
// it; let go, the lines stay where they were dragged, the same distance from
// both edges.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/SineBurstWav.h"

#include <gtest/gtest.h>

#include <string>

namespace slice_sensitivity_on_display_tests {

constexpr uint32_t kRate = 48000;
// In the rack: the header's edit switch, the tab bar's wave-editor switch,
// the wave editor's "Auto" grid switch, and the overlay's top (the wave view
// under its time scale) with its upper line 28 of 70 pixels down at the
// sensitivity 0.4.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;
constexpr int kAutoSwitchX = 611;
constexpr int kAutoSwitchY = 204;
constexpr int kOverlayTop = 332;
constexpr int kUpperLineY = kOverlayTop + 28;
constexpr int kLineX = 400;

class SliceSensitivityOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        ASSERT_NO_FATAL_FAILURE(StartWithBeats(kRate, 0, "slicesensitivity"));
    }
};

TEST_F(SliceSensitivityOnDisplay, TheUpperLineDraggedDownMovesBothLinesInwards)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    ClickAt(kAutoSwitchX, kAutoSwitchY);
    ExpectGolden("slice-sensitivity-shown");
    MoveTo(kLineX, kUpperLineY + 2);
    Xdo({"mousedown", "1"});
    for (int dy : {5, 10, 15, 19})
        DragTo(kLineX, kUpperLineY + dy);
    ExpectGolden("slice-sensitivity-dragging");
    Xdo({"mouseup", "1"});
    ExpectGolden("slice-sensitivity-dragged");
}

} // namespace slice_sensitivity_on_display_tests
