/*
 * Checks a position gauge and a progress bar both by their state and by the pixels they paint into
 * a canvas. The gauge tests set a value, paint, and compare the marker's place and the region
 * reported for repainting, which depends on where the last paint left the marker. The progress
 * tests attach the bar to a recording parent, drive its busy block with window ticks and count
 * painted pixels. A bar without width is ticked and painted on its own, with no parent.
 */
#include "WidgetTestSupport.h"

#include "tessaroui/widgets/HValueGauge.h"
#include "tessaroui/widgets/ProgressBar.h"
#include "vux/resource/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using widget_test::paintWhole;
using widget_test::pixel;

namespace {

// The rectangle is 102 wide, so the marker travels 100 pixels from x = 10. For 0.004 the sum is
// 0.4 + 0.5 = 0.9, cut to 0, so the marker stays at 10; for 0.006 it is 1.1, which gives 11.
// Values below 0, above 1 and NaN give -1, meaning no marker.
TEST(PositionGauge, MarkerPositionLookAndHiddenOutsideTheUnitRange)
{
    OV::GP::initRegionNodeAllocator();
    HValueGauge gauge;
    gauge.setRect({10, 0, 112, 12});
    struct Case {
        float value;
        int32_t x;
    };
    // left + trunc((width - 2) * value + 0.5)
    for (const Case c : {Case{0.0f, 10}, Case{0.5f, 60}, Case{1.0f, 110}, Case{0.004f, 10}, Case{0.006f, 11},
                         Case{-0.01f, -1}, Case{1.01f, -1}, Case{std::numeric_limits<float>::quiet_NaN(), -1}}) {
        gauge.value = c.value;
        EXPECT_EQ(gauge.markerPosition(), c.x) << c.value;
    }

    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 120, 12);
    gauge.color = 0xffffffff;
    gauge.value = 0.5f;
    paintWhole(gauge, canvas);
    // At a width of 2 there is no travel left, so even the value 1 puts the marker at the left
    // edge, x = 10. The canvas isn't cleared in between, so the reference picture holds both
    // markers.
    gauge.setRect({10, 0, 12, 12});
    gauge.value = 1.0f;
    paintWhole(gauge, canvas);
    widget_test::expectMatchesGolden(canvas, "position-gauge");
    EXPECT_TRUE(gauge.isTransparent());
    OV::GP::Region opaque;
    ASSERT_TRUE(gauge.getOpaqueRegion(opaque));
    EXPECT_EQ(opaque.bounds(), (OV::GP::Rect{10, 0, 12, 12}));
    // With an opaque colour the whole rectangle was reported as opaque. An alpha below 0xff leaves
    // no opaque region, and the call returns false.
    gauge.color = 0x60ffffff;
    EXPECT_FALSE(gauge.getOpaqueRegion(opaque));
}

// Painting stores the marker's place in markerX, and the dirty region joins that old strip to the
// one for the new value. The paint must therefore come before the change. Markers at 50 and 150
// give strips from two pixels left of the marker to four right of it: 48 to 54 and 148 to 154.
TEST(PositionGauge, AMoveRepaintsTheOldAndTheNewMarkerStripOnly)
{
    OV::GP::initRegionNodeAllocator();
    HValueGauge gauge;
    gauge.setRect({0, 0, 202, 10});
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 202, 10);
    gauge.value = 0.25f;
    paintWhole(gauge, canvas);
    EXPECT_EQ(gauge.markerX, 50);
    gauge.value = 0.75f;
    gauge.invalidate(0);
    OV::GP::Region dirty;
    ASSERT_TRUE(gauge.getDirtyRegion(dirty, gauge.dirtyFlags()));
    EXPECT_TRUE(widget_test::regionCovers(dirty, {48, 0, 54, 10}));
    EXPECT_TRUE(widget_test::regionCovers(dirty, {148, 0, 154, 10}));
    EXPECT_EQ(dirty.bounds(), (OV::GP::Rect{48, 0, 154, 10}));
    // The bounds would be the same for one wide rectangle; only this check shows that the gap
    // between the strips is left alone.
    EXPECT_FALSE(widget_test::regionCovers(dirty, {54, 0, 148, 10}));

    gauge.value = 2.0f;
    paintWhole(gauge, canvas);
    EXPECT_EQ(gauge.markerX, -1) << "a hidden marker leaves no strip to repaint";
    EXPECT_FALSE(gauge.getDirtyRegion(dirty, OV::VUX::Control::kAllDirty));
}

class ProgressTest : public ::testing::Test {
protected:
    // The font is registered and the parent knows the fonts before the bar is placed, because
    // attaching looks the font up.
    void SetUp() override
    {
        fonts.add(132, std::make_unique<OV::VUX::Font>());
        parent.fonts = &fonts;
        bar.setFontId(132);
        widget_test::placeOnForm(bar, parent, {0, 0, 200, 10});
    }
    // Detaching gives back the font and the timer while the fonts and the parent still exist.
    void TearDown() override { bar.detach(); }

    OV::VUX::TESTS::StockFonts fonts;
    control_test::RecordingParent parent;
    ProgressBar bar;
};

// The block is 40 wide on a bar of 200, so its last offset is 160, reached after 40 steps of 4. It
// rests there with the step unchanged. Only the next tick, which would pass the end, turns the
// step to -4 and moves the block to 156.
TEST_F(ProgressTest, TheBusyBlockCrossesTheBarInFortyTicksAndComesBack)
{
    EXPECT_EQ(fonts.useCount(132), 1) << "the font is resolved on attach";
    bar.busyOffset = 0;
    bar.busyStep = 4;
    bar.busy = 1;
    // Each tick of the bar is two of the window.
    widget_test::windowTicks(parent, 2 * 40);
    EXPECT_EQ(bar.busyOffset, 160);
    EXPECT_EQ(bar.busyStep, 4);
    widget_test::windowTicks(parent, 2);
    EXPECT_EQ(bar.busyStep, -4) << "at the far end the step turns";
    EXPECT_EQ(bar.busyOffset, 156);
    EXPECT_NE(bar.dirtyFlags(), 0u);

    // Clears the flags left by the busy ticks, so that the zero below shows that idle ticks ask
    // for no repaint.
    bar.validate();
    bar.busy = 0;
    widget_test::windowTicks(parent, 4);
    EXPECT_EQ(bar.busyOffset, 156) << "out of busy mode the block stays";
    EXPECT_EQ(bar.dirtyFlags(), 0u);

    bar.detach();
    EXPECT_EQ(fonts.useCount(132), 0);
    EXPECT_FALSE(parent.timers.contains(&bar, 0));
    // Leaves the bar attached, as SetUp did, for TearDown to detach.
    bar.attach(&parent);
}

// A negative progress changes the text alone. The drawn width is rounded and clamped: 0.0025 of
// 200 is 0.5 and lights one pixel, 1.5 stops at 200, and NaN lights none.
TEST_F(ProgressTest, SetProgressKeepsTheOldValueForANegativeOneAndDrawsTheRoundedBar)
{
    bar.barColor = 0xff1e1e1e;
    bar.SetProgress(0.5f, "half");
    bar.SetProgress(-1.0f, "still half");
    EXPECT_EQ(bar.progress, 0.5f);
    EXPECT_EQ(bar.text, "still half");
    struct Case {
        float progress;
        int32_t lit;
    };
    for (const Case c : {Case{0.5f, 100}, Case{0.0f, 0}, Case{0.0025f, 1}, Case{1.5f, 200},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        OV::UIA::Picture canvas;
        widget_test::prepareCanvas(canvas, 200, 10, 0xffffffff);
        bar.progress = c.progress;
        paintWhole(bar, canvas);
        int32_t lit = 0;
        while (lit < 200 && pixel(canvas, lit, 5) == 0xff1e1e1eu) ++lit;
        EXPECT_EQ(lit, c.lit) << c.progress;
    }

    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 200, 10, 0xffffffff);
    // Progress is still NaN from the loop's last case, so the block comes from busyOffset alone:
    // 40 pixels, 20 to 59.
    bar.busy = 1;
    bar.busyOffset = 20;
    paintWhole(bar, canvas);
    EXPECT_EQ(pixel(canvas, 19, 5), 0xffffffffu);
    EXPECT_EQ(pixel(canvas, 20, 5), 0xff1e1e1eu);
    EXPECT_EQ(pixel(canvas, 59, 5), 0xff1e1e1eu);
    EXPECT_EQ(pixel(canvas, 60, 5), 0xffffffffu);
}

// Left equals right here, so any share of the width is a share of zero. The absolute value accepts
// the block on either side of its swing.
TEST(ProgressBarEdges, ABarWithNoWidthTicksAndPaintsWithoutDividing)
{
    OV::GP::initRegionNodeAllocator();
    ProgressBar bar;
    bar.setRect({5, 0, 5, 10});
    bar.busy = 1;
    bar.busyStep = 3;
    bar.barColor = 0xff000000;
    for (int32_t i = 0; i < 3; ++i) bar.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(std::abs(bar.busyOffset), 3) << "the step turns every tick, it never runs away";
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 10, 10, 0xffffffff);
    paintWhole(bar, canvas);
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(pixel(canvas, x, 5), 0xffffffffu);
}

} // namespace
