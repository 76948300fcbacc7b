/*
 * Drives a pane with presses, moves, wheel turns and ticks, then compares its rectangles, scroll
 * offset and call log with numbers worked out for a small host rectangle. TestPane plays the host:
 * its log shows the order of the calls, and time passes only when a test calls tick(). A press can
 * start a step, ticks repeat it, and a release or a lost capture ends it. Clamped offsets run from
 * zero down to view size minus content size, so scrolling down or right makes them more negative.
 * Rectangles are left, top, right, bottom, with the last two exclusive.
 */
#include "TestPane.h"

#include "uia/Picture.h"
#include "vux/resource/tests/StockResources.h"
#include "vux/core/src/detail/StaticScrollablePaneInitializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pane_test {

using OV::GP::Point;
using OV::GP::Rect;
using Pane = OV::VUX::DETAIL::ScrollablePane;

// Bars are 12 pixels thick and a track stops 3 pixels short of each end of its bar. A vertical bar
// alone therefore leaves a view 88 wide and a track from 3 to 97.
TEST(ScrollablePane, TheLayoutShowsTheBarsTheContentNeeds)
{
    struct Case {
        const char* name;
        int32_t contentWidth;
        int32_t contentHeight;
        // Mode 0 keeps the bar hidden even for 300 pixels of content, 1 goes by need, and 2 shows
        // it even for 10 pixels.
        int32_t verticalMode;
        // With 2 the vertical track ends at 85 instead of 97 although no horizontal bar is there:
        // the corner's 12 pixels stay reserved.
        int32_t cornerMode;
        bool horizontalShown;
        bool verticalShown;
        Rect view;
        Rect verticalTrack; // checked when shown
    };
    // Showing one bar shrinks the view for the other. Content of 101 x 100 is one pixel too wide;
    // the horizontal bar then cuts the view to 88 high, where 100 no longer fits, so the vertical
    // bar follows. Checking each axis once against the full rectangle would miss that.
    const Case cases[] = {
        {"content as tall as the view", 50, 100, 1, 1, false, false, {0, 0, 100, 100}, {}},
        {"one pixel taller", 50, 101, 1, 1, false, true, {0, 0, 88, 100}, {88, 3, 100, 97}},
        {"the horizontal bar brings the vertical one", 101, 100, 1, 1, true, true, {0, 0, 88, 88}, {88, 3, 100, 85}},
        {"never", 50, 300, 0, 1, false, false, {0, 0, 100, 100}, {}},
        {"always", 10, 10, 2, 1, false, true, {0, 0, 88, 100}, {88, 3, 100, 97}},
        {"one bar keeps the corner free", 50, 300, 1, 2, false, true, {0, 0, 88, 100}, {88, 3, 100, 85}},
    };
    for (const Case& c : cases) {
        TestPane pane({0, 0, 100, 100}, c.contentWidth, c.contentHeight);
        // Writing this field lays nothing out, and the mode setter does nothing when the mode
        // stays the same, so the explicit updateLayout() below is what puts the corner mode into
        // effect in every case.
        pane.cornerMode = c.cornerMode;
        pane.setVerticalScrollBarMode(c.verticalMode);
        pane.updateLayout();
        EXPECT_EQ(pane.isHorizontalShown(), c.horizontalShown) << c.name;
        EXPECT_EQ(pane.isVerticalShown(), c.verticalShown) << c.name;
        EXPECT_EQ(pane.getView(), c.view) << c.name;
        if (c.verticalShown) {
            EXPECT_EQ(pane.part(Pane::kVerticalTrack).rect, c.verticalTrack) << c.name;
        }
    }
}

TEST(ScrollablePane, MarginsAndInsetsKeepTheBarsAndTheViewFromTheEdges)
{
    TestPane pane({10, 20, 110, 120}, 1000, 1000);
    pane.setMarginLeft(1);
    pane.setMarginTop(2);
    pane.setMarginRight(3);
    pane.setMarginBottom(4);
    pane.setViewInsetLeft(5);
    pane.setViewInsetTop(6);
    // The margins cut the host to 11, 22, 107, 116 and the bars take 12 pixels from the right and
    // bottom, which gives 95 and 104. The view insets then move only the left and top edges: 11 +
    // 5 = 16 and 22 + 6 = 28.
    EXPECT_EQ(pane.getView(), (Rect{16, 28, 95, 104}));
    // Tracks start from the margins and not from the view insets: 22 + 3 = 25 at the top, and 104
    // - 3 = 101 at the bottom, above the corner.
    EXPECT_EQ(pane.part(Pane::kVerticalTrack).rect, (Rect{95, 25, 107, 101}));
    EXPECT_EQ(pane.part(Pane::kHorizontalTrack).rect, (Rect{14, 104, 92, 116}));
    EXPECT_EQ(pane.part(Pane::kCorner).rect, (Rect{95, 104, 107, 116}));
}

TEST(ScrollablePane, ThumbsFollowTheViewTheContentAndTheOffset)
{
    TestPane pane({0, 0, 100, 100}, 50, 1000);
    // Track 88..100 x 3..97, the thumb's area 90..98 x 5..95.
    EXPECT_EQ(pane.part(Pane::kVerticalThumb).rect, (Rect{90, 5, 98, 14}));
    // The thumb is 90 * 100 / 1000 = 9 pixels long. At 450 of 1000 it has moved 40.5 pixels, cut
    // to 40, so it starts at 5 + 40 = 45.
    pane.setScrollPosition({0, -450}, false);
    EXPECT_EQ(pane.part(Pane::kVerticalThumb).rect, (Rect{90, 45, 98, 54}));
    pane.setScrollPosition({0, -5000}, false);
    // The lowest offset is 100 - 1000 = -900, where the thumb ends exactly at the end of its area,
    // 95.
    EXPECT_EQ(pane.getScrollOffset(), (Point{0, -900}));
    EXPECT_EQ(pane.part(Pane::kVerticalThumb).rect, (Rect{90, 86, 98, 95}));
    pane.setScrollPosition({7, 40}, false);
    // Both parts are clamped to zero: 40 lies above the content's top, and content 50 wide has
    // nothing to scroll sideways.
    EXPECT_EQ(pane.getScrollOffset(), (Point{0, 0}));
    // Exact positions are taken as they are.
    pane.setScrollPosition({7, 40}, true);
    EXPECT_EQ(pane.getScrollOffset(), (Point{7, 40}));

    // The minimum length, and no thumb at all on a track shorter than it.
    TestPane tall({0, 0, 100, 100}, 50, 100000);
    // The proportional length would be 90 * 100 / 100000, less than one pixel, so the minimum of 4
    // applies.
    EXPECT_EQ(tall.part(Pane::kVerticalThumb).rect.height(), 4);
    // A host 12 pixels high leaves a track from 3 to 9 and, inside the thumb insets of 2, only 2
    // pixels for a thumb that needs at least 4.
    TestPane shortTrack({0, 0, 50, 12}, 10, 1000);
    ASSERT_TRUE(shortTrack.isVerticalShown());
    EXPECT_TRUE(shortTrack.part(Pane::kVerticalThumb).rect.isEmpty());
    // Without a thumb the track still takes presses and pages, so the content stays reachable.
    EXPECT_TRUE(shortTrack.press(44, 7));
    EXPECT_EQ(shortTrack.getStepKind(), Pane::kPageDownStep);
}

TEST(ScrollablePane, AHeldTrackPressPagesAtOnceThenFromTheTenthTickUntilTheThumbReachesThePoint)
{
    struct Case {
        int32_t pressY;
        // The first entry is the offset right after the press, so entry n belongs to tick n.
        std::vector<int32_t> offsets; // after the press, then after each tick
    };
    // The press pages at once and ticks 1 to 9 change nothing; tick 10 and those after it page
    // again. At -700 the thumb covers 77 only as its exclusive end, still short of 80. At -800 it
    // spans 77 to 86 and covers the point, so paging stops.
    std::vector<int32_t> toPoint{-100, -100, -100, -100, -100, -100, -100, -100, -100, -100, -200, -300, -400,
                                 -500, -600, -700, -800, -800, -800};
    // Near the end it stops at the content's end.
    std::vector<int32_t> toEnd(toPoint.begin(), toPoint.begin() + 17);
    // The first 17 entries end with the first -800. A press at 96 lies below the thumb's last
    // possible pixel, so here the clamp at -900 stops the movement and not the thumb reaching the
    // point.
    toEnd.insert(toEnd.end(), {-900, -900, -900});
    const Case cases[] = {{80, toPoint}, {96, toEnd}};
    for (const Case& c : cases) {
        TestPane pane({0, 0, 100, 100}, 50, 1000);
        EXPECT_TRUE(pane.press(94, c.pressY));
        EXPECT_TRUE(pane.captured);
        // The host hears of the step before the timer is asked for. Ten is the page-down kind, and
        // the first page has already been scrolled by now without a log entry of its own.
        EXPECT_EQ(pane.log, (std::vector<std::string>{"begin 10", "timer 0 1"}));
        std::vector<int32_t> seen{pane.getScrollOffset().y};
        while (seen.size() < c.offsets.size()) {
            // A tick during a step counts as handled even when it scrolls nothing, as in the wait
            // before the tenth.
            EXPECT_TRUE(pane.tick());
            seen.push_back(pane.getScrollOffset().y);
        }
        EXPECT_EQ(seen, c.offsets) << c.pressY;
        EXPECT_EQ(pane.getStepKind(), Pane::kPageDownStep) << "paging stopped, the press goes on";
        EXPECT_TRUE(pane.release(94, c.pressY));
        EXPECT_FALSE(pane.captured);
        EXPECT_EQ(pane.getStepKind(), Pane::kNoStep);
        EXPECT_EQ(pane.log.back(), "end");
        // Ending runs in this order: the timer is cancelled first, then the host is told. A host
        // that starts something new on the end call would otherwise have its timer cancelled
        // behind it.
        EXPECT_EQ(pane.log[pane.log.size() - 2], "cancel 0");
        // Without a step a release is the host's.
        EXPECT_FALSE(pane.release(94, c.pressY));
        // A late tick after the release must not page again.
        pane.tick();
        EXPECT_EQ(pane.getScrollOffset().y, c.offsets.back());
    }
}

// The grab area is wider than what is drawn, so a thumb of a few pixels can still be hit. Just
// outside it a press pages towards the pointer.
TEST(ScrollablePane, AShortThumbIsGrabbedOverSixteenPixels)
{
    struct Case {
        int32_t y;
        int32_t kind;
    };
    // A 10-pixel thumb at 45..55: grabbed from 42 to 57.
    const Case cases[] = {{41, Pane::kPageUpStep}, {42, Pane::kVerticalThumbDrag}, {50, Pane::kVerticalThumbDrag},
                          {57, Pane::kVerticalThumbDrag}, {58, Pane::kPageDownStep}};
    for (const Case& c : cases) {
        // Each case needs its own pane, because a press leaves a step running and a page step also
        // moves the thumb. The length is 90 * 100 / 900 = 10 pixels, and an offset of -400 puts it
        // at 5 + 40 = 45.
        TestPane pane({0, 0, 100, 100}, 50, 900);
        pane.setScrollPosition({0, -400}, false);
        ASSERT_EQ(pane.part(Pane::kVerticalThumb).rect, (Rect{90, 45, 98, 55}));
        EXPECT_TRUE(pane.press(94, c.y));
        EXPECT_EQ(pane.getStepKind(), c.kind) << c.y;
        EXPECT_EQ(pane.log.front(), "begin " + std::to_string(c.kind)) << c.y;
    }
}

// A notch is 120 units and moves 10 pixels; with Ctrl it moves a page, the view's 88 pixels.
TEST(ScrollablePane, TheWheelStepsByLinesOrPagesAlongTheAxisItsModeChooses)
{
    struct Case {
        // Mode 1 scrolls along the wheel's own axis and 2 along the other one. Mode 0 leaves the
        // event to the host, while 3 takes it without scrolling.
        int32_t mode;
        int32_t delta;
        bool vertical;
        uint32_t modifiers;
        bool used;
        // Down a page from -50 gives -50 - 88 = -138. Up a page would give +38, which is clamped
        // to 0.
        Point offset;
    };
    // From (-50, -50) in an 88 x 88 view.
    const Case cases[] = {
        {1, -120, true, 0, true, {-50, -60}},
        {1, 120, true, 0, true, {-50, -40}},
        {1, -120, false, 0, true, {-60, -50}},
        {1, -240, true, 0, true, {-50, -70}},
        {1, -120, true, OV::UIA::kKeyCtrl, true, {-50, -138}},
        {1, 120, false, OV::UIA::kKeyCtrl, true, {0, -50}},
        {2, -120, true, 0, true, {-60, -50}},
        {2, -120, false, 0, true, {-50, -60}},
        {0, -120, true, 0, false, {-50, -50}},
        {3, -120, true, 0, true, {-50, -50}},
    };
    for (const Case& c : cases) {
        TestPane pane({0, 0, 100, 100}, 1000, 1000);
        pane.setScrollPosition({-50, -50}, false);
        pane.wheelMode = c.mode;
        // The return value matters apart from the offset: modes 0 and 3 both leave the view where
        // it is, and only the result tells the host whether to pass the wheel on.
        EXPECT_EQ(pane.wheel(c.delta, c.vertical, c.modifiers), c.used) << c.mode << " " << c.delta;
        EXPECT_EQ(pane.getScrollOffset(), c.offset) << c.mode << " " << c.delta << " " << c.vertical;
    }

    // A third of a notch at a time: the fractions add up.
    TestPane pane({0, 0, 100, 100}, 1000, 1000);
    std::vector<int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        // Forty units are 3.33 pixels. The running sums 3.33, 6.67 and 10 show as 3, 7 and 10;
        // rounding each turn on its own would end at 9.
        pane.wheel(-40);
        seen.push_back(pane.getScrollOffset().y);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{-3, -7, -10}));
}

// The scroll distance is the pointer's distance times content over view, here 1000 / 100 = 10 per
// pixel, and a tenth of that with Shift.
TEST(ScrollablePane, AThumbDragFollowsThePointerAndShiftMakesItFineFromWhereItIs)
{
    struct Move {
        int32_t x;
        uint32_t modifiers;
        int32_t offset;
    };
    // Changing Shift during a drag starts a new reference point. At 28 Shift has just gone down,
    // so the offset stays at -100; ten more pixels then add only 10. At 48 Shift is released and
    // -110 stays; ten pixels later the full 100 are added.
    struct Case {
        const char* name;
        uint32_t pressModifiers;
        std::vector<Move> moves;
    };
    const uint32_t shift = OV::UIA::kKeyShift;
    // The horizontal thumb is 5..14 on a 100-pixel view of 1000 pixels.
    const Case cases[] = {
        {"plain", 0, {{18, 0, -100}, {8, 0, 0}, {-50, 0, 0}}},
        {"Shift from the press", shift, {{18, shift, -10}, {28, shift, -20}}},
        {"Shift pressed and let go during the drag",
         0,
         {{18, 0, -100}, {28, shift, -100}, {38, shift, -110}, {48, 0, -110}, {58, 0, -210}}},
    };
    for (const Case& c : cases) {
        TestPane pane({0, 0, 100, 100}, 1000, 50);
        ASSERT_EQ(pane.part(Pane::kHorizontalThumb).rect, (Rect{5, 90, 14, 98}));
        EXPECT_TRUE(pane.press(8, 94, c.pressModifiers));
        EXPECT_EQ(pane.getStepKind(), Pane::kHorizontalThumbDrag);
        for (const Move& move : c.moves) {
            EXPECT_TRUE(pane.move(move.x, 94, move.modifiers));
            EXPECT_EQ(pane.getScrollOffset().x, move.offset) << c.name << " at " << move.x;
        }
        // The release is taken at any position, here far from the thumb, because the step belongs
        // to the captured pointer and not to what lies under it. A drag asks for no timer, so the
        // log holds only its start and end.
        EXPECT_TRUE(pane.release(0, 0));
        EXPECT_EQ(pane.log, (std::vector<std::string>{"begin 1", "end"})) << c.name;
    }

    // With Ctrl the drag reports shares of the view instead of scrolling.
    TestPane pane({0, 0, 100, 100}, 1000, 50);
    // Ctrl counts at the press: the moves below no longer carry it and still report shares.
    EXPECT_TRUE(pane.press(8, 94, OV::UIA::kKeyCtrl));
    pane.move(-42, 94);
    pane.move(-42, 94, shift);
    EXPECT_EQ(pane.getScrollOffset().x, 0);
    // The pointer went 50 pixels left in a view 100 wide, which is reported as +0.5. With Shift at
    // the same place the whole distance is scaled again, to a twentieth, without a new reference
    // point.
    EXPECT_EQ(pane.fractions, (std::vector<float>{0.5f, 0.025f}));
    EXPECT_TRUE(pane.release(0, 0));
    // This kind of drag has its own end hook; the usual start and end calls must not appear.
    EXPECT_EQ(pane.log, (std::vector<std::string>{"immediate 0", "immediate 0", "immediate end"}));
    // Without a step moves are the host's.
    EXPECT_FALSE(pane.move(20, 20));
}

// Buttons are 12 pixels along the bar with gaps of 3, and the track gets what remains between or
// beside them.
TEST(ScrollablePane, ButtonLayoutsPlaceTheButtonsAndShortenTheTrack)
{
    struct Case {
        int32_t layout;
        // In layout 1, style 1 puts both buttons at the start, 2 puts both at the end, and 0 puts
        // one at each end. With style 1 they span 3 to 15 and 18 to 30, so the track begins at 33.
        int32_t style;
        int32_t leftButton;  // left edges along the horizontal bar; each 12 wide
        int32_t rightButton;
        Rect track;
        int32_t lineLeft = 0;
        int32_t lineRight = 0;
    };
    const Case cases[] = {
        {1, 1, 3, 18, {33, 88, 97, 100}},
        {1, 2, 70, 85, {3, 88, 67, 100}},
        {1, 0, 3, 85, {18, 88, 82, 100}},
        {2, 0, 70, 85, {3, 88, 67, 100}},
        {3, 0, 70, 85, {18, 88, 55, 100}, 3, 58},
    };
    for (const Case& c : cases) {
        TestPane pane({0, 0, 100, 100}, 1000, 50);
        pane.buttonStyle = c.style;
        pane.setButtonLayout(c.layout);
        EXPECT_EQ(pane.part(Pane::kLeftButton).rect, (Rect{c.leftButton, 88, c.leftButton + 12, 100})) << c.layout;
        EXPECT_EQ(pane.part(Pane::kRightButton).rect, (Rect{c.rightButton, 88, c.rightButton + 12, 100})) << c.layout;
        EXPECT_EQ(pane.part(Pane::kHorizontalTrack).rect, c.track) << c.layout << " " << c.style;
        if (c.layout == 3) {
            // Layout 3 adds a pair of line buttons around the track. The right one spans 58 to 70
            // and touches the left button at 70 with no gap, while 3 pixels separate it from the
            // track's end at 55.
            EXPECT_EQ(pane.lineButton(Pane::kLineLeft).rect, (Rect{c.lineLeft, 88, c.lineLeft + 12, 100}));
            EXPECT_EQ(pane.lineButton(Pane::kLineRight).rect, (Rect{c.lineRight, 88, c.lineRight + 12, 100}));
        }
    }
}

// A stepping button acts on the press and repeats by timer. A held button in layout 2 only waits,
// and its hook runs on the release.
TEST(ScrollablePane, ButtonsStepInLayoutOneAndCallTheHostOnReleaseInLayoutTwo)
{
    TestPane stepping({0, 0, 100, 100}, 1000, 50);
    stepping.setButtonLayout(1);
    EXPECT_TRUE(stepping.press(90, 94)); // the right button
    // One line is 10 pixels, scrolled at the press itself, before any tick.
    EXPECT_EQ(stepping.getScrollOffset().x, -10);
    EXPECT_TRUE(stepping.release(90, 94));
    EXPECT_TRUE(stepping.press(5, 94));
    EXPECT_EQ(stepping.getScrollOffset().x, 0);
    EXPECT_TRUE(stepping.release(5, 94));
    EXPECT_EQ(stepping.log, (std::vector<std::string>{"begin 4", "timer 0 1", "cancel 0", "end", "begin 3",
                                                      "timer 0 1", "cancel 0", "end"}));

    TestPane zooming({0, 0, 100, 100}, 1000, 50);
    zooming.setButtonLayout(2);
    const int32_t before = zooming.invalidations;
    EXPECT_TRUE(zooming.press(75, 94)); // button 4, left of button 5
    EXPECT_EQ(zooming.getStepKind(), Pane::kLeftButtonHeld);
    EXPECT_TRUE(zooming.captured);
    // The held button has to be repainted in its pressed look even though nothing scrolls.
    EXPECT_GT(zooming.invalidations, before);
    // Twenty ticks are past the wait of a repeating step, so a repeat started by mistake would
    // show here.
    for (int i = 0; i < 20; ++i)
        zooming.tick();
    EXPECT_EQ(zooming.getScrollOffset().x, 0);
    // No start call and no timer either: holding this button is not a scroll for the host.
    EXPECT_TRUE(zooming.log.empty());
    EXPECT_TRUE(zooming.release(75, 94));
    EXPECT_EQ(zooming.log, (std::vector<std::string>{"plus x"}));
    EXPECT_FALSE(zooming.captured);
    EXPECT_EQ(zooming.getScrollOffset().x, 0);

    // The corner takes the press; the view does not.
    TestPane both({0, 0, 100, 100}, 1000, 1000);
    EXPECT_TRUE(both.press(95, 95));
    // A press on the corner is used up without starting a step, so it does not fall through to
    // whatever lies behind the bars.
    EXPECT_EQ(both.getStepKind(), Pane::kNoStep);
    EXPECT_FALSE(both.press(40, 40));
    // Only the left button works the bars; a right press on the vertical track goes back to the
    // host.
    EXPECT_FALSE(both.press(95, 40, 0, OV::UIA::kRightButton));
}

// Capture can go without a release, for instance to another window. The step must end then, or
// ticks would go on scrolling.
TEST(ScrollablePane, LosingTheCaptureEndsAStep)
{
    TestPane pane({0, 0, 100, 100}, 50, 1000);
    pane.press(94, 80);
    EXPECT_TRUE(pane.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr));
    EXPECT_EQ(pane.getStepKind(), Pane::kNoStep);
    EXPECT_EQ(pane.log.back(), "end");
    // With no step left the event is still reported as handled, and it is harmless to send it
    // twice.
    EXPECT_TRUE(pane.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr));
    EXPECT_FALSE(pane.handleEvent(1100, nullptr));
}

TEST(ScrollablePane, SettersLayOutAndRepaintOnlyOnAChange)
{
    TestPane pane({0, 0, 100, 100}, 50, 1000);
    auto counts = [&pane] { return std::pair{pane.layouts, pane.invalidations}; };
    const auto start = counts();
    // Negative sizes are ignored, and 1 is the mode the pane already has. None of the three calls
    // may cost a layout or a repaint.
    pane.setMarginLeft(-1);
    pane.setButtonGap(-5);
    pane.setVerticalScrollBarMode(1);
    EXPECT_EQ(counts(), start);
    pane.setMarginLeft(2);
    EXPECT_EQ(counts(), (std::pair{start.first + 1, start.second + 1}));

    // The default of 3 becomes 0 on all four edges, which is a change. The same value again and
    // the negative one are then ignored.
    pane.setBarEndInsets(0);
    const auto zeroed = counts();
    pane.setBarEndInsets(0);
    pane.setBarEndInsets(-1);
    EXPECT_EQ(counts(), zeroed);
    EXPECT_EQ(pane.getBarEndInsets(), (Pane::Edges{0, 0, 0, 0}));

    // Store-only setters.
    pane.setColor(0xFF112233);
    pane.setBarsFillMode(1);
    pane.setPartsFillMode(2);
    pane.setBarThickness(9);
    EXPECT_EQ(counts(), zeroed);
    for (int32_t index : {Pane::kHorizontalThumb, Pane::kVerticalThumb, Pane::kLeftButton, Pane::kDownButton})
        EXPECT_EQ(pane.part(index).item.colour(), 0xFF112233u) << index;
    EXPECT_EQ(pane.lineButton(Pane::kLineUp).item.colour(), 0xFF112233u);
    for (int32_t index : {Pane::kHorizontalTrack, Pane::kVerticalTrack, Pane::kCorner})
        EXPECT_EQ(pane.part(index).item.colour(), Pane::kTrackColour) << index;
    EXPECT_EQ(pane.part(Pane::kCorner).item.fillMode(), 1);
    EXPECT_EQ(pane.part(Pane::kVerticalTrack).item.fillMode(), 1);
    EXPECT_EQ(pane.part(Pane::kUpButton).item.fillMode(), 2);
    // The new thickness is written straight into the size of the bar parts, so it can be read back
    // before any layout has used it.
    EXPECT_EQ(pane.part(Pane::kVerticalTrack).rect.width(), 9);
    EXPECT_EQ(pane.part(Pane::kCorner).rect.height(), 9);

    // Unlike setBarThickness(), this one lays out and repaints. The view is 100 - 2 for the margin
    // - 12 = 86 wide.
    pane.applyBarThickness(12);
    EXPECT_EQ(pane.getView().width(), 86);
    // Two is the current thumb inset, so this adds nothing; the single layout and repaint counted
    // below come from applyBarThickness().
    pane.setThumbInsets(2, 2);
    EXPECT_EQ(counts(), (std::pair{zeroed.first + 1, zeroed.second + 1}));
    pane.setThumbInsets(0, 0);
    // The thumb insets cost a repaint but no layout.
    EXPECT_EQ(counts(), (std::pair{zeroed.first + 1, zeroed.second + 2}));
}

TEST(ScrollablePane, TheTemplateHoldsTheDefaultsAndIsCopiedWithoutPictures)
{
    const auto& defaults = OV::VUX::staticScrollablePane;
    EXPECT_EQ(defaults.part(Pane::kVerticalThumb).item.colour(), Pane::kThumbColour);
    EXPECT_EQ(defaults.part(Pane::kVerticalThumb).item.fillMode(), 1);
    EXPECT_EQ(defaults.part(Pane::kVerticalTrack).item.fillMode(), 0);
    EXPECT_EQ(defaults.part(Pane::kCorner).item.colour(), Pane::kTrackColour);
    EXPECT_EQ(defaults.part(Pane::kVerticalTrack).rect.width(), 12);
    EXPECT_EQ(defaults.getBarEndInsets(), (Pane::Edges{3, 3, 3, 3}));

    // Declared before the panes, so it outlives them: locals are destroyed in reverse order and
    // the panes hold pictures from it.
    OV::VUX::TESTS::StockPictures pictures;
    auto thumb = std::make_unique<OV::UIA::Picture>();
    ASSERT_TRUE(thumb->setSize(8, 8, true));
    ASSERT_TRUE(pictures.add(5, std::move(thumb)));
    TestPane source({0, 0, 100, 100}, 50, 1000);
    source.pictures = &pictures;
    source.setPart2PictureId(5);
    source.setButtonLayout(3);
    source.setMarginTop(4);
    ASSERT_EQ(pictures.useCount(5), 1);

    TestPane copy({0, 0, 100, 100}, 50, 1000);
    // Copying the look takes over picture ids and settings but no picture, so the use count stays
    // at the source's 1. A copied pointer without its own use would dangle once the source
    // released the picture.
    copy.copyLookFrom(source);
    EXPECT_EQ(copy.part(Pane::kVerticalThumb).item.pictureId(), 5u);
    EXPECT_EQ(copy.part(Pane::kVerticalThumb).item.picture(), nullptr);
    EXPECT_EQ(copy.getButtonLayout(), 3);
    EXPECT_EQ(copy.getMargins().top, 4);
    EXPECT_EQ(pictures.useCount(5), 1);
    // Attached, it takes the picture through its host.
    copy.pictures = &pictures;
    copy.attachResources(&pictures);
    EXPECT_NE(copy.part(Pane::kVerticalThumb).item.picture(), nullptr);
    EXPECT_EQ(pictures.useCount(5), 2);
    copy.releaseResources(&pictures);
    source.releaseResources(&pictures);
    // Each pane gives back exactly the one use it took, from 2 down to 0.
    EXPECT_EQ(pictures.useCount(5), 0);
}

} // namespace pane_test

namespace pane_test {

TEST(ScrollablePane, AStepAlwaysMovesByWhatItsKindMeansNow)
{
    // A page is the view's height at the time of the step, not at the last page step.
    TestPane pane({0, 0, 100, 100}, 50, 1000);
    pane.press(94, 90);
    pane.release(94, 90);
    EXPECT_EQ(pane.getScrollOffset().y, -100);
    // The pane reads its host rectangle through a pointer, so this takes effect with the next
    // layout. The page is now 50, and the second press goes from -100 to -150 instead of -200.
    pane.hostRect = {0, 0, 100, 50};
    pane.updateLayout();
    pane.press(94, 40);
    pane.release(94, 40);
    EXPECT_EQ(pane.getScrollOffset().y, -150);

    // The wheel meanwhile does not change what a held line button repeats.
    TestPane held({0, 0, 100, 100}, 50, 1000);
    held.setButtonLayout(1);
    held.press(94, 90); // the lower button
    EXPECT_EQ(held.getStepKind(), Pane::kLineDownStep);
    EXPECT_EQ(held.getScrollOffset().y, -10);
    // The wheel scrolls a page of 100 in the middle of a held line step. If both shared one stored
    // distance, the repeat below would move 100 instead of 10.
    EXPECT_TRUE(held.wheel(-120, true, OV::UIA::kKeyCtrl));
    EXPECT_EQ(held.getScrollOffset().y, -110);
    // The tenth tick is the first one that repeats, so exactly one line is added.
    for (int i = 0; i < 10; ++i)
        held.tick();
    EXPECT_EQ(held.getScrollOffset().y, -120);
}

TEST(ScrollablePane, PaintingALineButtonAloneRepaintsIt)
{
    // Has to come before the first Region is built, since region nodes come from this allocator.
    OV::GP::initRegionNodeAllocator();
    TestPane pane({0, 0, 100, 100}, 1000, 50);
    pane.setButtonLayout(3);
    const Rect lineRight = pane.lineButton(Pane::kLineRight).rect;
    ASSERT_EQ(lineRight, (Rect{58, 88, 70, 100}));
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(100, 100, true));
    canvas.clear(0xFF000000);
    // Only the button's rectangle is marked for repainting, so painting has to test the line
    // buttons against the region as well as the main parts.
    pane.paintBars(canvas, OV::GP::Region(lineRight));
    // Its outline in the button colour; nothing outside it.
    EXPECT_EQ(canvas.pixels()[88 * 100 + 58], Pane::kThumbColour);
    EXPECT_EQ(canvas.pixels()[88 * 100 + 57], 0xFF000000u);
    // Column 70 is the first one outside, because right edges are exclusive. The left button
    // begins there and must stay unpainted.
    EXPECT_EQ(canvas.pixels()[88 * 100 + 70], 0xFF000000u);
}

} // namespace pane_test
