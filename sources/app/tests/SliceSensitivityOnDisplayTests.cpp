// The wave editor's slice sensitivity overlay in the running program on a
// test X server: the automatic grid's switch shows its two dotted lines; the
// upper one, dragged with the pointer, turns red over a shade and follows
// it; let go, the lines stay where they were dragged, the same distance from
// both edges. On the sync page the grid row's slider moves them too, and
// Alt and a click on "Lock" locks every slice.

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
// The sync page's tab, and on it the sensitivity slider and "Lock".
constexpr int kSyncTabX = 168;
constexpr int kSyncTabY = 204;
constexpr int kSliderX = 319;
constexpr int kSliderY = 304;
constexpr int kLockX = 526;
constexpr int kLockY = 304;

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
    WaitUntilSettled();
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

// A second of four hits of 6 kHz, an eighth of a second each, a quarter
// of a second apart: the automatic grid cuts it at the three after the
// start.
class SliceSyncPageOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        InstrumentSpec instrument;
        instrument.name = "Hits";
        home_.write("hits.wav", app_test::TonesWav(kRate, int(kRate / 8), {6000.0, 0.0, 6000.0, 0.0, 6000.0, 0.0, 6000.0, 0.0}, 0.5));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "hits.wav";
        ASSERT_NO_FATAL_FAILURE(
            StartWith(instrument, "hits.qzi", "slicesyncpage", {}, {"HOME=" + home_.path().string()}));
    }
};

// Dragged to its left end, the slider takes the overlay's lines to the
// edges (sensitivity 0) and cuts the grid again; Alt held, a click on
// "Lock" marks every slice locked and leaves the tool off.
TEST_F(SliceSyncPageOnDisplay, TheSlidersDragMovesTheLinesAndAltWithLockLocksEverySlice)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    ClickAt(kSyncTabX, kSyncTabY);
    ClickAt(kAutoSwitchX, kAutoSwitchY);
    ExpectGolden("slice-sensitivity-sync-page");
    MoveTo(kSliderX, kSliderY);
    Xdo({"mousedown", "1"});
    for (int dx : {5, 10, 20, 40, 60})
        DragTo(kSliderX - dx, kSliderY);
    Xdo({"mouseup", "1"});
    ExpectGolden("slice-sensitivity-slider-dragged");
    MoveTo(kLockX, kLockY);
    Xdo({"keydown", "alt"});
    Xdo({"click", "1"});
    Xdo({"keyup", "alt"});
    ExpectGolden("slice-sensitivity-all-locked");
}

} // namespace slice_sensitivity_on_display_tests
