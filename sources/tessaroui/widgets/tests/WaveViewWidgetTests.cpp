// The wave view's widgets on their own: how many frames a waveform column
// covers, the time ruler's steps and label texts, the rubber band's band and
// history, and what the widgets draw without an instrument or with no room.
// The widgets over a real instrument are tried on the wave editor's panel.

#include "tessaroui/widgets/RubberBandZoom.h"
#include "tessaroui/widgets/SampleBoundary.h"
#include "tessaroui/widgets/SampleLoopsControl.h"
#include "tessaroui/widgets/SampleTimeScale.h"
#include "tessaroui/widgets/SelectionCtrl.h"
#include "tessaroui/widgets/WaveFormDisplay.h"
#include "tessaroui/widgets/tests/WidgetTestSupport.h"
#include "uia/KeyCodes.h"

#include <gtest/gtest.h>

#include <climits>

namespace wave_view_widget_test {
namespace {

namespace UIA = OV::UIA;
using widget_test::move;
using widget_test::paintWhole;
using widget_test::pixel;
using widget_test::placeOnForm;
using widget_test::prepareCanvas;
using widget_test::press;

// The blank-canvas checks compare against this exact value, so a widget that painted in the same
// colour would pass unnoticed.
constexpr uint32_t kCanvasColour = 0xff203040;

TEST(WaveFormDisplayColumns, ASampleThatWouldNotFillTheWidthIsStretchedNeverBelowOneFramePerColumn)
{
    struct Case {
        int32_t zoom;
        int64_t frames;
        int32_t columns;
        int32_t expected;
    };
    // The first row asks for 16 frames per column, but 1000 frames over 500 columns fill the width
    // only at 2, so 2 wins. With 100000 frames the fit is 200 and the requested 16 stands. No
    // frames, or a zoom of zero or less, gives 1, and zero columns leaves 16 as asked. The 2^40
    // row has a fit beyond 32 bits, which must not wrap when narrowed to the result.
    const Case cases[] = {
        {16, 1000, 500, 2},       {2, 1000, 500, 2},  {1, 1000, 500, 1},         {16, 100000, 500, 16},
        {16, 0, 500, 1},          {16, 1000, 0, 16},  {INT32_MAX, 1000, 500, 2}, {INT32_MAX, int64_t(1) << 40, 1, INT32_MAX},
        {0, 1000, 500, 1},        {-5, 1000, -3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaveFormDisplay::FramesPerColumn(c.zoom, c.frames, c.columns), c.expected)
            << c.zoom << " " << c.frames << " " << c.columns;
}

TEST(WaveFormDisplayLanes, AStereoSampleGetsTwoLanesTwoPixelsApart)
{
    WaveFormDisplay display;
    display.setRect({0, 10, 200, 110});
    display.visibleHeight = 100;
    EXPECT_EQ(display.LaneRect(0, 1), (OV::GP::Rect{0, 10, 200, 110}));
    // The gap comes out of the height before it is halved: (100 - 2) / 2 = 49, so the lanes span
    // 10 to 59 and 61 to 110.
    EXPECT_EQ(display.LaneRect(0, 2), (OV::GP::Rect{0, 10, 200, 59}));
    EXPECT_EQ(display.LaneRect(1, 2), (OV::GP::Rect{0, 61, 200, 110}));
}

TEST(SampleTimeScaleLabels, StepsAndTextsFollowTheVisibleDuration)
{
    // 800 pixels at 1 frame per pixel and 44.1 kHz: 18.1 ms in view.
    EXPECT_DOUBLE_EQ(SampleTimeScale::LabelStep(800.0 / 44100.0, 8), 0.005);
    // Ten seconds over 8 is 1.25, and the step goes up to the next round value, 2. The tolerance
    // allows for rounding in the computed step.
    EXPECT_NEAR(SampleTimeScale::LabelStep(10.0, 8), 2.0, 1e-12);
    // A view of centuries still ends its search.
    EXPECT_GT(SampleTimeScale::LabelStep(1e30, 8), 0.0);
    struct Case {
        double t;
        double step;
        const char* text;
    };
    // The step sets the decimals, so 1.25 at a step of 0.002 reads 1.250s. Whole-second steps cut
    // the fraction instead of rounding it: 125.7 is 2m5s, not 2m6s.
    const Case cases[] = {{0.0, 0.005, "0.0ms"},  {0.015, 0.005, "15.0ms"},  {1.25, 0.002, "1.250s"},
                          {1.25, 0.005, "1.25s"},  {2.5, 0.1, "2.5s"},        {60.5, 0.05, "1m0.50s"},
                          {90.0, 0.5, "1m30.0s"},  {125.7, 5.0, "2m5s"}};
    for (const Case& c : cases) EXPECT_EQ(SampleTimeScale::LabelText(c.t, c.step), c.text) << c.t << " " << c.step;
}

TEST(SampleTimeScaleBeats, EveryBeatIsLabelledUnlessLabelsWouldMeet)
{
    // 120 beats per minute at 44.1 kHz and 100 frames per pixel: 220.5 pixels a beat.
    EXPECT_EQ(SampleTimeScale::BeatLabelEvery(44100.0 * 60.0 / 120.0 / 100.0, 24), 1);
    // At 5 pixels a beat, 4 beats span only 20 of the 24 pixels needed, while 8 span 40. Five
    // beats would already fit with 25, so not every count is a candidate.
    EXPECT_EQ(SampleTimeScale::BeatLabelEvery(5.0, 24), 8);
    EXPECT_EQ(SampleTimeScale::BeatLabelEvery(5.0, 0), 1);
    // Beats of no width can never reach 24 pixels however many are skipped, so this checks that
    // the search still ends with a usable count.
    EXPECT_GT(SampleTimeScale::BeatLabelEvery(0.0, 24), 0);
}

class WaveViewWidgetTest : public ::testing::Test {
protected:
    control_test::RecordingParent parent;
    UIA::Picture canvas;
};

TEST_F(WaveViewWidgetTest, WithoutAnInstrumentOrRoomNothingIsDrawn)
{
    WaveFormDisplay display;
    SampleLoopsControl loops;
    SampleTimeScale scale;
    SelectionCtrl selection;
    SampleBoundary boundary;
    // With a buffer as wide as the control in place, a blank result cannot be put down to missing
    // peak storage.
    display.AllocatePeakBuffer(64);
    placeOnForm(display, parent, {0, 0, 64, 40});
    placeOnForm(loops, parent, {0, 0, 64, 40});
    placeOnForm(selection, parent, {0, 0, 64, 40});
    prepareCanvas(canvas, 64, 40, kCanvasColour);
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(&display), static_cast<OV::VUX::Control*>(&loops),
                                      static_cast<OV::VUX::Control*>(&selection)})
        paintWhole(*control, canvas);
    // The assertion stops at the first wrong pixel instead of reporting up to 2560 of them.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(pixel(canvas, x, y), kCanvasColour) << x << "," << y;
    EXPECT_EQ(loops.HitTest({10, 10}).kind, SampleLoopsControl::kNone);
    EXPECT_EQ(selection.HitTest({10, 10}), SelectionCtrl::kIdle);
    EXPECT_EQ(display.GetChannelCount(), 0);
    EXPECT_FALSE(press(loops, 10, 10));
    // The boundary was never placed on a form, so it must refuse the press without a parent or a
    // rectangle set.
    EXPECT_FALSE(press(boundary, 10, 38));
    // A ruler of no width draws its band only where it has room.
    placeOnForm(scale, parent, {10, 0, 10, 19});
    // The canvas still has its plain fill, as the earlier paints were shown to leave it untouched.
    // Column 10 is where a band would begin.
    paintWhole(scale, canvas);
    EXPECT_EQ(pixel(canvas, 10, 5), kCanvasColour);
    display.detach();
    loops.detach();
    selection.detach();
    scale.detach();
}

TEST_F(WaveViewWidgetTest, ABandReleasedWherePressedNotifiesAnEmptyBand)
{
    RubberBandZoom band;
    placeOnForm(band, parent, {0, 0, 100, 50});
    widget_test::NoticeLog<RubberBandZoom::Notice> log;
    band.addListener(&log);
    // Without Alt and outside zoom mode a press is not the band's.
    EXPECT_FALSE(press(band, 20, 20));
    EXPECT_TRUE(log.notices.empty());
    // The press helper always sends modifiers of 0, so the Alt presses need records built by hand.
    UIA::MouseButtonRecord altDown{20, 20, UIA::kKeyAlt, UIA::kLeftButton, UIA::kButtonDown};
    UIA::MouseButtonRecord altUp{20, 20, UIA::kKeyAlt, UIA::kLeftButton, UIA::kButtonUp};
    EXPECT_TRUE(band.handleEvent(UIA::WindowEvent::kMouseButton, &altDown, 0));
    EXPECT_TRUE(band.IsDrawing());
    EXPECT_TRUE(band.handleEvent(UIA::WindowEvent::kMouseButton, &altUp, 0));
    // Press and release together give exactly one notice, even though the band has no size.
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_EQ(band.GetBand(), (OV::GP::Rect{20, 20, 20, 20}));
    EXPECT_FALSE(band.IsDrawing());
    // A drag past the control's corner is held inside it.
    band.SetZoomMode(true);
    EXPECT_TRUE(press(band, 30, 10));
    EXPECT_TRUE(move(band, 500, -40));
    // The control is 100 by 50, so x stops at 99, its last column, and y at 0. The pointer ended
    // above the press at y 10, so the edges are swapped to keep top below bottom in value.
    EXPECT_EQ(band.GetBand(), (OV::GP::Rect{30, 0, 99, 10}));
    // The log is declared after the band and is destroyed first, so it is removed while both still
    // exist.
    band.removeListener(&log);
    band.detach();
}

TEST_F(WaveViewWidgetTest, AHorizontalOnlyBandFillsTheFullHeightAndTheHistoryStepsBack)
{
    RubberBandZoom band;
    placeOnForm(band, parent, {0, 0, 60, 40});
    band.SetZoomMode(true);
    band.SetHorizontalOnly(true);
    // The drag covers only rows 15 to 25, so colour in rows 0 and 39 can come only from the
    // horizontal-only mode. Column 40 lies outside the 10 to 30 span and must stay black.
    EXPECT_TRUE(press(band, 10, 15));
    EXPECT_TRUE(move(band, 30, 25));
    prepareCanvas(canvas, 60, 40, 0xff000000);
    paintWhole(band, canvas);
    EXPECT_NE(pixel(canvas, 20, 0), 0xff000000u);
    EXPECT_NE(pixel(canvas, 20, 39), 0xff000000u);
    EXPECT_EQ(pixel(canvas, 40, 20), 0xff000000u);

    OV::GP::Rect out{1, 2, 3, 4};
    // The drag above was never released and has left nothing in the history. A failed pop returns
    // -1 and must leave the caller's rectangle as it was, hence the recognisable 1 to 4.
    EXPECT_EQ(band.PopHistory(out), -1);
    EXPECT_EQ(out, (OV::GP::Rect{1, 2, 3, 4}));
    band.PushHistory({5, 6, 7, 8});
    band.PushHistory({9, 10, 11, 12});
    // The last rectangle pushed comes back first, and each pop removes its entry, so the third
    // finds the history empty again.
    EXPECT_EQ(band.PopHistory(out), 0);
    EXPECT_EQ(out, (OV::GP::Rect{9, 10, 11, 12}));
    EXPECT_EQ(band.PopHistory(out), 0);
    EXPECT_EQ(out, (OV::GP::Rect{5, 6, 7, 8}));
    EXPECT_EQ(band.PopHistory(out), -1);
    band.detach();
}

} // namespace
} // namespace wave_view_widget_test
