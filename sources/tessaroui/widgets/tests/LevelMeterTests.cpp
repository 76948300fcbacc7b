/*
 * Drives level meters through ticks and reads back their shown level, peak, dirty regions and
 * painted pixels. The fixture's tests attach a meter to a recording parent and count in meter
 * ticks; one test puts the meter on a real form and lets the form collect, paint and validate. The
 * look tests never attach the meter: they set its fields, call UpdateColors and paint it straight
 * onto a canvas. Where a test checks what a tick made dirty, it paints and validates first, since
 * earlier changes would otherwise still be in the region.
 */
#include "WidgetTestSupport.h"

#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/LevelMeter3.h"
#include "vux/core/src/forms/Form.h"

#include <gtest/gtest.h>

#include <memory>

using widget_test::paintWhole;
using widget_test::pixel;

namespace {

class MeterTest : public ::testing::Test {
protected:
    // 40 wide: 36 pixels of bar, a gap of 1 and a lamp of 3.
    void SetUp() override { widget_test::placeOnForm(meter, parent, {0, 0, 40, 8}); }
    // The meter leaves its parent while both still exist. The parent is also declared before the
    // meter, so it is destroyed after it.
    void TearDown() override { meter.detach(); }

    // One tick of the meter is two of the window.
    void meterTicks(int32_t count) { widget_test::windowTicks(parent, 2 * count); }

    control_test::RecordingParent parent;
    LevelMeter2 meter;
};

TEST_F(MeterTest, ATickOfTheMeterIsEverySecondTickOfTheWindow)
{
    // The first window tick must leave the level at 0, and the second is the meter's first own
    // tick.
    meter.target = 0.5f;
    widget_test::windowTicks(parent, 1);
    EXPECT_EQ(meter.shown, 0.0f);
    widget_test::windowTicks(parent, 1);
    EXPECT_EQ(meter.shown, 0.5f) << "the first tick after attaching shows the level at once (reset)";
    meter.detach();
    meter.target = 0.9f;
    // Four window ticks would be two meter ticks, enough to move the level from 0.5 towards 0.9 if
    // the parent still ticked the meter.
    widget_test::windowTicks(parent, 4);
    EXPECT_EQ(meter.shown, 0.5f) << "a detached meter is no timer client";
    // Attached again so that TearDown detaches an attached meter, as it does after the other
    // tests.
    meter.attach(&parent);
}

TEST_F(MeterTest, AFallMovesFortyPercentATickAndSnapsBelowAThousandth)
{
    // The first tick after attaching jumps to the level, so it is spent on reaching 1.0. Only the
    // ticks after it show the gradual fall.
    meter.target = 1.0f;
    meterTicks(1);
    meter.target = 0.0f;
    const float expected[] = {0.6f, 0.36f, 0.216f};
    for (const float level : expected) {
        meterTicks(1);
        // Each level is the one before times 0.6, so rounding may differ from the literals and the
        // comparison allows for it. The snap to 0 further down is compared exactly.
        EXPECT_FLOAT_EQ(meter.shown, level);
    }
    // 0.6^13 is still above 0.001; the 14th step lands below it and snaps.
    meterTicks(10);
    EXPECT_GT(meter.shown, 0.001f);
    meterTicks(1);
    EXPECT_EQ(meter.shown, 0.0f);

    meter.target = 0.7f;
    meterTicks(1);
    EXPECT_EQ(meter.shown, 0.7f) << "a rise shows on the next tick";
}

TEST_F(MeterTest, ThePeakHoldsTenTicksAfterItsLastRiseThenFallsToTheLevel)
{
    // The low level uses up the first tick after attaching, which shows any level at once. The
    // step to 0.8 is then an ordinary rise, and the hold is counted from it.
    meter.target = 0.1f;
    meterTicks(1);
    meter.target = 0.8f;
    meterTicks(1);
    meter.target = 0.2f;
    for (int32_t tick = 1; tick < 10; ++tick) {
        meterTicks(1);
        ASSERT_EQ(meter.peak, 0.8f) << "tick " << tick;
    }
    // Ticks 1 to 9 left the peak at 0.8; this tenth one ends the hold, and the peak drops in one
    // step to the level shown.
    meterTicks(1);
    EXPECT_EQ(meter.peak, meter.shown);
    EXPECT_LT(meter.peak, 0.8f);

    meter.drawPeak = 0;
    const float held = meter.peak;
    meter.target = 1.0f;
    // Twelve ticks are more than the ten of the hold, so neither the rise to 1.0 nor an expiring
    // hold may touch the peak.
    meterTicks(12);
    EXPECT_EQ(meter.peak, held) << "without a drawn peak it is not followed";
}

TEST_F(MeterTest, AnOverloadLightsTheLampForItsTicksThenRepaintsItUnlit)
{
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 40, 8);
    // Spends the first tick after attaching, so that its reset does not mix with the countdown of
    // the lamp.
    meterTicks(1);
    meter.overloadTicks = meter.overloadHold;
    meter.invalidate(0);
    paintWhole(meter, canvas);
    // Clears the dirty flags that invalidate set. Without this the check for 0 in the loop would
    // fail on its first tick.
    meter.validate();
    EXPECT_EQ(pixel(canvas, 38, 4), meter.overloadColor);
    const OV::GP::Rect lamp{37, 0, 40, 8};
    // Ticks 1 to 24 only count down and must ask for no repaint. The 25th brings overloadTicks to
    // 0 and makes the lamp dirty.
    for (int32_t tick = 1; tick < 25; ++tick) {
        meterTicks(1);
        ASSERT_EQ(meter.dirtyFlags(), 0u) << "tick " << tick;
    }
    meterTicks(1);
    EXPECT_EQ(meter.overloadTicks, 0);
    OV::GP::Region dirty;
    ASSERT_TRUE(meter.getDirtyRegion(dirty, meter.dirtyFlags()));
    EXPECT_TRUE(widget_test::regionCovers(dirty, lamp));
    EXPECT_FALSE(widget_test::regionCovers(dirty, {0, 0, 1, 1})) << "only the lamp repaints";
    paintWhole(meter, canvas);
    EXPECT_EQ(pixel(canvas, 38, 4), meter.trackColor);
}

TEST_F(MeterTest, AFallRepaintsOnlyTheStripBetweenTheOldAndTheNewBarEnd)
{
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 40, 8);
    // A full bar covers [0, 36) and puts the peak line on its last pixel, 35. It is painted and
    // validated so that the next tick's dirty region holds the fall alone.
    meter.target = 1.0f;
    meterTicks(1);
    paintWhole(meter, canvas);
    meter.validate();
    meter.target = 0.0f;
    meterTicks(1);
    OV::GP::Region dirty;
    ASSERT_TRUE(meter.getDirtyRegion(dirty, meter.dirtyFlags()));
    // 0.6 of 36 pixels is 22: the strip [22, 36) holds the held peak line at 35.
    EXPECT_EQ(dirty.bounds(), (OV::GP::Rect{22, 0, 36, 8}));
}

TEST(MeterOnAForm, TheFormRepaintsOnlyWhatTheMetersTickChanged)
{
    OV::GP::initRegionNodeAllocator();
    OV::VUX::Form form;
    form.setSize({100, 20});
    // The pointer is handed to the form and not deleted here; the test uses it only while the form
    // is alive.
    auto* meter = new LevelMeter2;
    meter->setRect({10, 5, 50, 13});
    form.addControl(meter);
    form.initialize();
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 100, 20);
    OV::GP::Region dirty;
    meter->target = 1.0f;
    // Two window ticks make one meter tick, the first after attaching, so the bar is at its full
    // 36 pixels, [10, 46) on the form.
    for (int32_t tick = 0; tick < 2; ++tick) form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    ASSERT_TRUE(form.collectDirtyRegion(dirty));
    form.paint(canvas, dirty);
    form.validate();
    EXPECT_EQ(pixel(canvas, 20, 8), meter->barColor);

    meter->target = 0.0f;
    for (int32_t tick = 0; tick < 2; ++tick) form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    // The same region object is passed to each collection. The exact bounds below therefore also
    // require that nothing from the previous, larger region is left in it.
    ASSERT_TRUE(form.collectDirtyRegion(dirty));
    // 0.6 of 36 pixels is 22, from the meter's left edge at 10.
    EXPECT_EQ(dirty.bounds(), (OV::GP::Rect{32, 5, 46, 13}));
    form.paint(canvas, dirty);
    form.validate();
    // Pixel 31 is the last of the bar, 32 the first of the uncovered track, and 45 is the left
    // edge at 10 plus the peak line's 35.
    EXPECT_EQ(pixel(canvas, 31, 8), meter->barColor);
    EXPECT_EQ(pixel(canvas, 32, 8), meter->trackColor);
    EXPECT_EQ(pixel(canvas, 45, 8), meter->peakColor) << "the held peak";
    for (int32_t tick = 0; tick < 2; ++tick) form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    ASSERT_TRUE(form.collectDirtyRegion(dirty));
    // 0.36 of 36 is 13: the strip [23, 32), and the held peak's line at 45.
    EXPECT_TRUE(widget_test::regionCovers(dirty, {23, 5, 32, 13}));
    EXPECT_TRUE(widget_test::regionCovers(dirty, {45, 5, 46, 13}));
    EXPECT_EQ(dirty.bounds(), (OV::GP::Rect{23, 5, 46, 13}));
    // The bounds span the gap between the two strips and so cannot show that it is left alone.
    // This check does: nothing in [32, 45) is repainted.
    EXPECT_EQ(dirty.containsRect({32, 5, 45, 13}), OV::GP::Region::Outside);
}

// What the meters draw, on one canvas: horizontal and vertical, dotted and
// filled track, with peak and lit lamp, and a see-through background.
TEST(MeterLook, HorizontalAndVerticalMetersWithTrackPeakAndLamp)
{
    OV::GP::initRegionNodeAllocator();
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 64, 48);
    struct Case {
        OV::GP::Rect rect;
        uint8_t vertical;
        uint8_t dotted;
        float shown;
        float peak;
        int32_t overload;
        uint32_t background;
    };
    const Case cases[] = {
        {{2, 2, 42, 8}, 0, 1, 0.5f, 0.75f, 0, 0xff5e5e5e},
        {{2, 10, 42, 16}, 0, 0, 0.25f, 0.5f, 5, 0xff5e5e5e},
        {{2, 18, 42, 24}, 0, 1, 0.0f, 0.0f, 0, 0x805e5e5e},
        {{46, 2, 52, 46}, 1, 1, 0.5f, 0.75f, 5, 0xff5e5e5e},
        {{55, 2, 61, 46}, 1, 0, 1.0f, 1.0f, 0, 0xff5e5e5e},
    };
    // Each case gets a new meter, so no field carries over. Without ticks, the given level, peak
    // and lamp count are painted just as they stand.
    for (const Case& c : cases) {
        LevelMeter2 meter;
        meter.setRect(c.rect);
        meter.vertical = c.vertical;
        meter.dottedTrack = c.dotted;
        meter.shown = c.shown;
        meter.peak = c.peak;
        meter.overloadTicks = c.overload;
        meter.barColor = 0xffe0e0e0;
        meter.peakColor = 0xffffd000;
        meter.backgroundColor = c.background;
        meter.UpdateColors();
        // Transparency follows the alpha byte of the background: 0x80 in the third case makes the
        // meter transparent, 0xff in the others does not.
        EXPECT_EQ(meter.isTransparent(), (c.background >> 24) < 255);
        paintWhole(meter, canvas);
    }
    widget_test::expectMatchesGolden(canvas, "level-meters");
}

TEST(MeterLook, AMeterTooShortForItsLampDrawsNoBarAndNeverFails)
{
    OV::GP::initRegionNodeAllocator();
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 8, 8, 0xff000000);
    // The sizes are no width, a width of 3 that the lamp alone would fill, and no height.
    for (const OV::GP::Rect rect : {OV::GP::Rect{0, 0, 0, 8}, OV::GP::Rect{0, 0, 3, 8}, OV::GP::Rect{0, 0, 8, 0}}) {
        LevelMeter2 meter;
        meter.setRect(rect);
        meter.barColor = 0xff00ff00;
        meter.UpdateColors();
        meter.target = 1.0f;
        // The meter has no parent to tick it, so the tick is called directly; it brings the full
        // level into the meter before painting.
        meter.tick();
        paintWhole(meter, canvas);
        OV::GP::Region opaque;
        // With a see-through background only the bar could count as opaque, so a false answer
        // shows that the bar has no pixels.
        meter.backgroundColor = 0x80000000;
        meter.UpdateColors();
        EXPECT_FALSE(meter.getOpaqueRegion(opaque)) << "no bar pixels, so nothing opaque";
        for (int32_t x = 0; x < 8; ++x) ASSERT_NE(pixel(canvas, x, 4), 0xff00ff00u);
    }
}

TEST(MeterLook, ASeeThroughMeterIsOpaqueOnlyOverItsBar)
{
    OV::GP::initRegionNodeAllocator();
    LevelMeter2 meter;
    meter.setRect({10, 0, 50, 8});
    meter.backgroundColor = 0x40000000;
    meter.UpdateColors();
    meter.shown = 0.5f;
    OV::GP::Region opaque;
    ASSERT_TRUE(meter.getOpaqueRegion(opaque));
    // Half of the 36 bar pixels is 18, so the bar covers [10, 28) from the left edge at 10.
    EXPECT_EQ(opaque.bounds(), (OV::GP::Rect{10, 0, 28, 8}));
    meter.shown = 0.0f;
    EXPECT_FALSE(meter.getOpaqueRegion(opaque));
}

// The output strips' meter: its background picture by style, grey bar and
// peak of the style, no track; the pictures are counted while attached.
TEST(StyledMeter, DrawsThePictureOfItsStyleAndGivesItBackOnDetach)
{
    OV::GP::initRegionNodeAllocator();
    OV::VUX::TESTS::StockPictures pictures;
    // Each picture has one plain colour of its own, so a single pixel tells which of them was
    // drawn.
    for (const auto& [id, colour] : {std::pair{LevelMeter3::kConnectedPicture, 0xff102030u},
                                     std::pair{LevelMeter3::kDisconnectedPicture, 0xff302010u}}) {
        auto picture = std::make_unique<OV::UIA::Picture>();
        picture->setSize(40, 8, true);
        picture->fillRect(0, 0, 40, 8, colour);
        pictures.add(id, std::move(picture));
    }
    control_test::RecordingParent parent;
    // The parent needs its pictures before the meter is placed, because attaching is when the
    // meter takes both of them, whichever style it shows.
    parent.pictures = &pictures;
    LevelMeter3 meter;
    widget_test::placeOnForm(meter, parent, {0, 0, 40, 8});
    EXPECT_EQ(meter.getTypeName(), "LevelMeter3");
    EXPECT_EQ(pictures.useCount(LevelMeter3::kConnectedPicture), 1);
    EXPECT_EQ(pictures.useCount(LevelMeter3::kDisconnectedPicture), 1);

    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 40, 8);
    meter.shown = 0.5f;
    paintWhole(meter, canvas);
    // At level 0.5 the bar is 18 pixels long: pixel 5 lies in it, 30 beyond it and 38 in the lamp.
    EXPECT_EQ(pixel(canvas, 5, 4), 0xffdcdcdcu);
    EXPECT_EQ(pixel(canvas, 30, 4), 0xff102030u) << "no track over the picture";
    EXPECT_EQ(pixel(canvas, 38, 4), 0xff102030u) << "an unlit lamp leaves the picture";

    // Style 0 switches to the other picture and bar colour without attaching again; the level
    // stays at 0.5, so the same three pixels can be compared.
    meter.SetStyle(0);
    meter.overloadTicks = 3;
    paintWhole(meter, canvas);
    EXPECT_EQ(pixel(canvas, 5, 4), 0xff888d90u);
    EXPECT_EQ(pixel(canvas, 30, 4), 0xff302010u);
    EXPECT_EQ(pixel(canvas, 38, 4), 0xffff4a41u) << "the lamp lights although no track is drawn";

    meter.detach();
    EXPECT_EQ(pictures.useCount(LevelMeter3::kConnectedPicture), 0);
    EXPECT_EQ(pictures.useCount(LevelMeter3::kDisconnectedPicture), 0);
}

} // namespace
