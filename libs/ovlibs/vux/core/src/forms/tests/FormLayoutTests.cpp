/*
 * Drives forms through Probe controls and a TestContainer and checks the ordering, look-up,
 * attaching, resizing, painting and coordinate handling that result. Placed serves the plain form:
 * a test adds probes, initialises the form where attachment matters, changes something and asks
 * the form again. Rows serves the origin form, which reads its origin, viewport and scroll through
 * pointers, so a test can change them between two calls. The container records what the form asks
 * of it and adds (1000, 2000) to points on their way to window or screen coordinates.
 */
#include "FormTestParts.h"

#include "vux/core/src/forms/OriginForm.h"

#include <gtest/gtest.h>

#include <memory>

namespace form_layout_test {

using form_test::Probe;
using form_test::TestContainer;
using OV::GP::Point;
using OV::GP::Rect;
using OV::GP::Region;
using OV::UIA::Size;
using OV::VUX::Form;

struct Placed {
    Placed()
    {
        OV::GP::initRegionNodeAllocator();
        form.setOwner(&container);
    }
    Probe* add(const char* name, int32_t layer, int32_t id = 0)
    {
        // The form takes the probe over; a test deletes it through the form or not at all. All
        // probes start on the same 10 by 10 square, so they overlap until a test moves them.
        auto* probe = new Probe(name, {0, 0, 10, 10}, layer);
        probe->setId(id);
        form.addControl(probe);
        return probe;
    }
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        // The cast is unchecked, so nothing but a Probe may be added to this form.
        for (const OV::VUX::Control* control : form.controls()) names.push_back(static_cast<const Probe*>(control)->name);
        return names;
    }
    // Declared before the form, so it is destroyed after it and the owner pointer stays valid for
    // the form's whole life.
    TestContainer container;
    Form form;
};

// The list runs from the back to the front: a new control goes behind the higher layers but in
// front of its own layer, so threeB lands between threeA and five.
TEST(FormControls, ControlsKeepLayerOrderAndTheLatestOfALayerIsOnTop)
{
    Placed t;
    t.add("one", 1);
    t.add("threeA", 3, 9);
    t.add("five", 5);
    Probe* threeB = t.add("threeB", 3, 9);
    EXPECT_EQ(t.order(), (std::vector<std::string>{"one", "threeA", "threeB", "five"}));
    // Both layer 3 probes carry id 9; the look-up answers with the one further to the front.
    EXPECT_EQ(t.form.findControl(9), threeB);
    EXPECT_EQ(t.form.findControl(4), nullptr);
    EXPECT_TRUE(threeB->isEnabled() && threeB->isVisible());

    t.form.initialize();
    // Index 1 is threeA. Coming to the front moves it past threeB, but not past five, because the
    // move stays inside its layer.
    static_cast<Probe*>(t.form.controls()[1])->bringToFront();
    EXPECT_EQ(t.order(), (std::vector<std::string>{"one", "threeB", "threeA", "five"}));
    // Layer 6 is above five's layer 5, so threeB moves to the end of the list.
    threeB->setLayer(6);
    EXPECT_EQ(t.order(), (std::vector<std::string>{"one", "threeA", "five", "threeB"}));

    threeB->setTypeName("Label");
    EXPECT_EQ(t.form.findControlByTypeName("Label"), threeB);
    EXPECT_EQ(t.form.findControlByTypeName("label"), nullptr);

    // The first in list order answers the rectangle.
    threeB->setRect({5, 6, 30, 40});
    Rect out{1, 2, 3, 4};
    // After the moves threeA comes before threeB in the list, so id 9 gives threeA's square here
    // although findControl(9) prefers the frontmost.
    t.form.getControlRect(9, out);
    EXPECT_EQ(out, (Rect{0, 0, 10, 10}));
    // An unknown id leaves the output as it was, so the result of the call before is still there.
    t.form.getControlRect(77, out);
    EXPECT_EQ(out, (Rect{0, 0, 10, 10}));
    // The union of (0, 0, 10, 10) and (5, 6, 30, 40) is (0, 0, 30, 40).
    EXPECT_EQ(t.form.getControlsBounds(), (Rect{0, 0, 30, 40}));
    EXPECT_EQ(Form().getControlsBounds(), Rect{});
}

// Every look-up comes between two changes, so an answer kept from before a change shows.
TEST(FormControls, FindingByIdFollowsEveryChangeOfTheListAndOfTheIds)
{
    Placed t;
    Probe* low = t.add("low", 2, 7);
    EXPECT_EQ(t.form.findControl(7), low);
    Probe* high = t.add("high", 4, 7);
    EXPECT_EQ(t.form.findControl(7), high);
    t.form.initialize();
    // The frontmost of controls sharing an id answers, wherever the list moved it.
    low->setLayer(5);
    EXPECT_EQ(t.form.findControl(7), low);
    // Joining a layer counts as arriving last in it, so high goes in front of low, which is
    // already on layer 5.
    high->setLayer(5);
    EXPECT_EQ(t.form.findControl(7), high);
    low->bringToFront();
    EXPECT_EQ(t.form.findControl(7), low);
    // A new id is found at once, the old one goes with it, on attached controls and detached ones.
    low->setId(8);
    EXPECT_EQ(t.form.findControl(7), high);
    EXPECT_EQ(t.form.findControl(8), low);
    // This probe is never added to the form, so giving it id 7 must not change what the form finds
    // under 7.
    Probe loose("loose", {0, 0, 10, 10}, 3);
    loose.setId(7);
    EXPECT_EQ(t.form.findControl(7), high);
    high->setId(9);
    EXPECT_EQ(t.form.findControl(7), nullptr);
    EXPECT_EQ(t.form.findControl(9), high);
    // Removing hands the probe back alive with its id, which is why the same pointer can be added
    // again below and is found under 9.
    EXPECT_EQ(t.form.removeControl(9), high);
    EXPECT_EQ(t.form.findControl(9), nullptr);
    EXPECT_EQ(t.form.findControl(8), low);
    t.form.addControl(high);
    EXPECT_EQ(t.form.findControl(9), high);
    // This destroys low, so the pointer must not be used from here on.
    t.form.deleteControl(8);
    EXPECT_EQ(t.form.findControl(8), nullptr);
    EXPECT_EQ(t.form.findControl(9), high);
}

TEST(FormControls, ControlsAttachOnTheFirstInitialisationOrWhenAddedAfterIt)
{
    Placed t;
    Probe* early = t.add("early", 3);
    // Before the first initialisation a control is merely listed; it gets its parent when the form
    // initialises.
    EXPECT_EQ(early->getParent(), nullptr);
    t.form.initialize();
    EXPECT_EQ(early->getParent(), &t.form);
    Probe* late = t.add("late", 3);
    EXPECT_EQ(late->getParent(), &t.form);
    // Releasing and initialising again must keep the two controls, neither dropping them nor
    // listing them twice.
    t.form.release();
    t.form.initialize();
    EXPECT_EQ(t.form.controls().size(), 2u);
    t.form.deleteAllControls();
    EXPECT_TRUE(t.form.controls().empty());
}

TEST(FormSize, SizeLimitsAndAnchorsDecideWhereTheControlsGo)
{
    struct Case {
        const char* name;
        bool limited;
        Size minimum;
        int32_t anchors;
        Size to;
        Size size;
        Rect rect;
    };
    const Rect start{100, 50, 120, 70};
    // The form starts at 300 by 200. A centred control moves by half the growth, rounded down: 1
    // gives 0 and 2 gives 1. In the minimum case 310 by 150 is raised to 320 by 210, and the
    // growth of 20 and 10 goes to the right and bottom edges, 120 to 140 and 70 to 80. In the last
    // case both edges move by 10 and 20.
    const std::vector<Case> cases = {
        {"centred, 300 to 301 stays", true, {0, 0}, 3, {301, 200}, {301, 200}, start},
        {"centred, 300 to 302 moves 1", true, {0, 0}, 3, {302, 200}, {302, 200}, {101, 50, 121, 70}},
        {"without limits controls keep their place", false, {0, 0}, 3, {302, 200}, {302, 200}, start},
        {"below the minimum the minimum holds", true, {320, 210}, 0x11, {310, 150}, {320, 210}, {100, 50, 140, 80}},
        {"moved with the far edge", true, {0, 0}, 0x22, {310, 220}, {310, 220}, {110, 70, 130, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case, so the growth is measured from the starting size and not
        // from the previous case.
        Placed t;
        Probe* probe = t.add("anchored", 3);
        probe->setRect(start);
        probe->setAnchors(c.anchors);
        t.form.initialize();
        // The limit must be in place before the new size is set, because setSize is where the
        // minimum is applied.
        t.form.setMinimumSize(c.limited, c.minimum);
        t.form.setSize(c.to);
        EXPECT_EQ(t.form.getSize(), c.size);
        EXPECT_EQ(probe->getRect(), c.rect);
    }
}

TEST(FormSize, AnUnchangedLimitedSizeLaysOutAndRepaintsNothing)
{
    Placed t;
    t.form.initialize();
    t.form.setMinimumSize(true, {300, 200});
    Region dirty;
    // Takes away what initialising left dirty, so that the check below sees nothing but the effect
    // of setSize.
    t.form.collectDirtyRegion(dirty);
    // The minimum raises 250 by 150 to 300 by 200, the size the form already has, so there is
    // nothing to lay out.
    t.form.setSize({250, 150});
    EXPECT_EQ(t.form.getSize(), (Size{300, 200}));
    EXPECT_FALSE(t.form.collectDirtyRegion(dirty));
    // With the limit switched off the 10 by 10 passed along does not become the minimum.
    t.form.setMinimumSize(false, {10, 10});
    EXPECT_EQ(t.form.getMinimumSize(), (Size{300, 200}));
}

TEST(FormServices, ConversionsAndCursorGoThroughTheContainer)
{
    Placed t;
    Probe* probe = t.add("cursor", 3);
    t.form.initialize();
    Point point{1, 2};
    // The probe sits at the form's corner, so (1, 2) changes by the container's (1000, 2000)
    // alone.
    probe->pointToWindow(point);
    EXPECT_EQ(point, (Point{1001, 2002}));
    Rect rect{0, 0, 5, 5};
    t.form.formRectToScreen(rect);
    EXPECT_EQ(rect, (Rect{1000, 2000, 1005, 2005}));

    t.form.setCursorOwner(probe, 4);
    EXPECT_EQ(t.container.cursorForm, &t.form);
    EXPECT_EQ(t.container.cursor, 4);
    // Disabling the owner gives the cursor back through the form, which costs one reset; clearing
    // again without an owner must not add a second.
    probe->setEnabled(false);
    EXPECT_EQ(t.form.getCursorOwner(), nullptr);
    EXPECT_EQ(t.container.cursorResets, 1);
    t.form.clearCursorOwner();
    EXPECT_EQ(t.container.cursorResets, 1);

    probe->setEnabled(true);
    t.form.setHintControl(probe, 1);
    EXPECT_EQ(t.container.hintForm, &t.form);
    probe->hideHint();
    EXPECT_EQ(t.container.hintForm, nullptr);
}

TEST(FormServices, MarkersAreFoundFromTheTopDown)
{
    Placed t;
    Probe* low = t.add("low", 3);
    Probe* high = t.add("high", 5);
    low->setMarker(11);
    high->setMarker(12);
    t.form.initialize();
    int32_t marker = -1;
    EXPECT_EQ(t.form.findMarkedControlAt({5, 5}, &marker), high);
    EXPECT_EQ(marker, 12);
    // A disabled control is skipped when searching by point, so the one beneath answers, yet
    // findControlByMarker below still finds it.
    high->setEnabled(false);
    EXPECT_EQ(t.form.findMarkedControlAt({5, 5}, &marker), low);
    EXPECT_EQ(marker, 11);
    EXPECT_EQ(t.form.findMarkedControlAt({50, 5}, &marker), nullptr);
    EXPECT_EQ(t.form.findControlByMarker(12), high);
    EXPECT_EQ(t.form.findControlByMarker(-1), nullptr);
}

// A list control's rows: content at (10, 20) of the creator, seen through (0, 0, 50, 40) scrolled by (0, 5).
struct Rows {
    Rows()
    {
        OV::GP::initRegionNodeAllocator();
        form.setOwner(&container);
        probe = new Probe("row", {5, 5, 15, 15});
        probe->log = &log;
        form.addControl(probe);
        form.initialize();
    }
    // The form keeps pointers to these three values, so they stand before it and outlive it.
    Point origin{10, 20};
    Rect viewport{0, 0, 50, 40};
    Point scroll{0, 5};
    TestContainer container;
    OV::VUX::DETAIL::OriginForm form{&origin, &viewport, &scroll};
    Probe* probe;
    std::vector<std::string> log;
};

TEST(OriginForm, EventsArriveInTheCreatorsCoordinatesAndOnlyInsideTheView)
{
    Rows t;
    // The form takes its size from the viewport.
    EXPECT_EQ(t.form.getSize(), (Size{50, 40}));
    // Less the origin (10, 20), the point (17, 27) becomes (7, 7), inside the row. The record
    // passed in must keep its own 17.
    OV::UIA::MouseMoveRecord move{17, 27, 0};
    t.form.handleEvent(OV::UIA::WindowEvent::kMouseMove, &move);
    EXPECT_EQ(t.probe->lastPoint, (Point{7, 7}));
    EXPECT_EQ(move.x, 17);
    // Below the view: the row is left.
    move = {17, 46, 0};
    // The viewport shifted by the scroll reaches from y 5 to y 45, so 46 is outside. The row gets
    // a leave (1005) and no further move (1002).
    t.form.handleEvent(OV::UIA::WindowEvent::kMouseMove, &move);
    EXPECT_EQ(t.log, (std::vector<std::string>{"row:1002", "row:1004", "row:1005"}));
    EXPECT_EQ(t.form.getHoverControl(), nullptr);

    OV::VUX::HintQueryRecord query;
    query.point = {17, 46};
    t.form.setHint("rows");
    EXPECT_FALSE(t.form.handleEvent(OV::VUX::ToolkitEvent::kHintQuery, &query));
    // (1, 6) lies above and left of the origin but inside the shifted viewport, which is what
    // decides for hints.
    query.point = {1, 6};
    EXPECT_TRUE(t.form.handleEvent(OV::VUX::ToolkitEvent::kHintQuery, &query));
    EXPECT_EQ(query.text, "rows");

    Point point{0, 0};
    // The origin (10, 20) plus the container's (1000, 2000); the scroll takes no part.
    t.form.formPointToWindow(point);
    EXPECT_EQ(point, (Point{1010, 2020}));
}

// A record without a position (smaller than one) is passed on unread: the
// sanitizer build catches a read past it.
TEST(OriginForm, ARecordWithoutAPositionIsNotReadAsOne)
{
    Rows t;
    // Allocated on the heap at its exact size, so that a read beyond it falls outside the
    // allocation.
    auto query = std::make_unique<OV::UIA::QueryRecord>();
    t.form.handleEvent(OV::UIA::WindowEvent::kCloseQuery, query.get());
    EXPECT_TRUE(query->allow);
}

TEST(OriginForm, PaintAndDirtyRegionsAreShiftedByTheOriginAndClippedToTheView)
{
    Rows t;
    Region dirty;
    // The new form is dirty as a whole: the viewport shifted by the scroll is (0, 5, 50, 45), and
    // what lies right of and below the origin is (10, 20, 50, 45).
    ASSERT_TRUE(t.form.collectDirtyRegion(dirty));
    EXPECT_EQ(dirty.bounds(), (Rect{10, 20, 50, 45}));
    t.probe->invalidate(0);
    ASSERT_TRUE(t.form.collectDirtyRegion(dirty));
    EXPECT_EQ(dirty.bounds(), (Rect{15, 25, 25, 35}));

    // The form sees this through its pointer without being told. The view becomes (0, 5, 20, 30),
    // cut at the origin to (10, 20, 20, 30).
    t.viewport = {0, 0, 20, 25};
    OV::UIA::Picture picture;
    ASSERT_TRUE(picture.setSize(60, 60, true));
    picture.clear(0);
    t.form.paint(picture, Region(Rect{0, 0, 60, 60}));
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t got = picture.pixels()[y * 60 + x];
            // The content starts at the origin; nothing of it lies above or left of it.
            const bool inView = x >= 10 && x < 20 && y >= 20 && y < 30;
            // The whole row after the shift; the view cuts it to x 15 to 20 and y 25 to 30, hence
            // the test of inView first.
            const bool inRow = x >= 15 && x < 25 && y >= 25 && y < 35;
            const uint32_t expected = !inView ? 0u : inRow ? t.probe->colour : 0xFFB0B0B0u;
            ASSERT_EQ(got, expected) << x << "," << y;
        }
}

} // namespace form_layout_test
