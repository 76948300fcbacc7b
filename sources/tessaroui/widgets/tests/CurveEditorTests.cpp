// The curve editor on a real engine's modulation target, worked by mouse
// events: what points move and how far, what right clicks add and remove,
// how far a segment bends and what the label says; and the impulse
// envelope's handles.

#include "tessaroui/widgets/CurveEditor.h"
#include "tessaroui/widgets/IREnvelope.h"

#include "WidgetTestSupport.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <cmath>
#include <memory>

namespace {

using widget_test::move;
using widget_test::placeOnForm;
using widget_test::press;
namespace UIA = OV::UIA;

// Used by the LFO set-up of both fixtures and written as the target kind of the blocks built by
// hand in the two-group test, so all those assignments modulate the same target.
constexpr int32_t kVolumeTarget = 2;

// Group 0, slot 0 holds a square LFO whose first assignment goes through a curve, and the editor
// shows that curve. At 200 by 100 pixels from the origin, a pixel (x, y) stands for position x /
// 200 and level 1 - y / 100; for example (100, 50) is (0.5, 0.5). Tests act through mouse events
// and then read the curve itself.
class CurveEditorTest : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        // A fatal assertion inside a helper leaves only that helper. The wrapper makes SetUp stop
        // too, before the lines below dereference a program or a group that was not made.
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        ASSERT_NO_FATAL_FAILURE(engine_test::SetSquareLfo(*program->GetGroup(0), kVolumeTarget, 0.5f, 2.0f));
        Entry().UseCurve();
        placeOnForm(editor, parent, {0, 0, 200, 100});
        editor.SetTarget(engine.get(), 0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The parent is declared after the editor and so is destroyed before it; detaching here
        // happens while both still exist.
        editor.detach();
        EngineWithSamples::TearDown();
    }

    // Looked up afresh on each call, so a test that switches the entry between curve and table
    // sees its present state.
    BModAssignment& Entry() { return program->GetGroup(0)->internalModulators.Get(0)->assignments[0]; }
    // The cast yields null when the entry holds something other than a curve, and the result is
    // dereferenced unchecked: call this only while the entry uses a curve.
    BModCurve& Curve() { return *dynamic_cast<BModCurve*>(Entry().curve.get()); }

    // A left drag from the point's pixel to (x, y), released there.
    void DragPoint(int32_t point, int32_t x, int32_t y)
    {
        int32_t px = 0;
        int32_t py = 0;
        // The editor itself is asked where the point is drawn, so the press hits it whatever the
        // margins or earlier drags have done to its place.
        ASSERT_TRUE(editor.PointPixel(point, px, py));
        ASSERT_TRUE(press(editor, px, py));
        ASSERT_EQ(editor.GetDragMode(), CurveEditor::kDraggingPoint);
        move(editor, x, y);
        press(editor, x, y, UIA::kButtonUp);
    }
    // Both halves of the click must be reported as handled, even where the click changes nothing.
    // The drag mode read afterwards tells whether a point was inserted, removed or neither.
    void RightClick(int32_t x, int32_t y)
    {
        EXPECT_TRUE(press(editor, x, y, UIA::kButtonDown, UIA::kRightButton));
        EXPECT_TRUE(press(editor, x, y, UIA::kButtonUp, UIA::kRightButton));
    }

    CurveEditor editor;
    control_test::RecordingParent parent;
};

TEST_F(CurveEditorTest, TheEndsMoveOnlyUpAndDownAndAreNeverRemoved)
{
    // A resize zeroes the graph's values: the editor draws its curve anew.
    editor.setRect({0, 0, 300, 100});
    // Five values to each pixel of the new width: 300 * 5 = 1500.
    ASSERT_EQ(editor.ValueCount(), 1500);
    // The curve rises in a straight line from 0 to 1, is squeezed into 0.065 to 1 and then scaled
    // by 0.98. Value i is taken at i / 1500, so the last one falls just short of the end, at about
    // 0.9794.
    EXPECT_FLOAT_EQ(editor.StoredValue(1499), 0.98f * (0.935f * 1499.0f / 1500.0f + 0.065f));
    // The sideways part of the drag is dropped for an end point; the level becomes 1 - 40 / 100 =
    // 0.6.
    DragPoint(0, 60, 40);
    EXPECT_EQ(Curve().points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(Curve().points[0].y, 0.6f) << "the raw fraction of the height";
    // 1 - 150 / 100 would be -0.5, which is cut to 0.
    DragPoint(1, 20, 150);
    EXPECT_EQ(Curve().points[1].x, 1.0f);
    EXPECT_EQ(Curve().points[1].y, 0.0f) << "below the field is level 0";
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kIdle);
    for (const int32_t end : {0, 1}) {
        int32_t x = 0;
        int32_t y = 0;
        // Both ends have been dragged by now, so their pixels are asked for again.
        ASSERT_TRUE(editor.PointPixel(end, x, y));
        RightClick(x, y);
        EXPECT_EQ(Curve().pointCount, 2) << end;
        EXPECT_EQ(editor.GetDragMode(), CurveEditor::kIdle) << "nothing removed, nothing inserted";
    }
}

TEST_F(CurveEditorTest, AnInnerPointStaysAPixelFromItsNeighboursAndGoesByARightClick)
{
    RightClick(100, 50);
    ASSERT_EQ(Curve().pointCount, 3);
    // The mode outlasts the release of the right button, which is why it can be checked after the
    // whole click.
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kInserted);
    EXPECT_FLOAT_EQ(Curve().points[1].x, 0.5f);
    EXPECT_FLOAT_EQ(Curve().points[1].y, 0.5f);
    EXPECT_EQ(Curve().points[1].c, 0.0f);
    // The inserted point has index 1 and the right end has moved on to index 2. The pointer leaves
    // the field on the left, and the point stops at 1 / 200 = 0.005, so the points keep their
    // order and never share a position.
    DragPoint(1, -40, 50);
    EXPECT_FLOAT_EQ(Curve().points[1].x, 0.005f) << "one pixel's worth from the first point";
    // The same limit on the other side: 1 - 1 / 200 = 0.995.
    DragPoint(1, 400, 50);
    EXPECT_FLOAT_EQ(Curve().points[1].x, 0.995f);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(editor.PointPixel(1, x, y));
    RightClick(x, y);
    EXPECT_EQ(Curve().pointCount, 2);
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kRemoved);
}

TEST_F(CurveEditorTest, ARightClickAtPositionOneOrOnAFullCurveInsertsNothing)
{
    // Pixel 200 of a width of 200 is position 1, where the right end already lies. A new point
    // needs a neighbour on its right.
    RightClick(200, 80);
    EXPECT_EQ(Curve().pointCount, 2) << "no point lies right of position 1";
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kIdle);
    while (Curve().pointCount < BModCurve::kMaxPoints) {
        const int32_t before = Curve().pointCount;
        // The count grows with each round, so the clicks fall at 152, 153 and so on: each is a new
        // position, right of the inner points already there.
        RightClick(150 + before, 90);
        // Has to be fatal: if an insertion were refused, the count would stay below the maximum
        // and the loop would not end.
        ASSERT_EQ(Curve().pointCount, before + 1);
    }
    // Well left of the inserted points, so the click hits none of them and it is the full curve
    // that refuses it.
    RightClick(120, 90);
    EXPECT_EQ(Curve().pointCount, BModCurve::kMaxPoints);
}

TEST_F(CurveEditorTest, ASegmentBendsUpToItsLimitsAndTheLabelShowsTheOppositeSign)
{
    // A drag of 300 pixels is three times the height, enough to reach the limit from either side.
    // The second round starts at the curvature 1 left by the first and must still get to -1.
    for (const auto& [dy, curvature, label] : {std::tuple{300, 1.0f, "#1: -100.0%"}, {-300, -1.0f, "#1: 100.0%"}}) {
        int32_t x = 0;
        int32_t y = 0;
        // Asked for in each round, as the segment has been bent since the last one.
        ASSERT_TRUE(editor.HandlePixel(0, x, y));
        ASSERT_TRUE(press(editor, x, y));
        ASSERT_EQ(editor.GetDragMode(), CurveEditor::kDraggingCurve);
        move(editor, x, y + dy);
        // A segment's curvature is kept in the point at its left, so segment 0 is read from point
        // 0, while the label counts from 1.
        EXPECT_EQ(Curve().points[0].c, curvature);
        EXPECT_EQ(editor.LabelText(), label);
        press(editor, x, y + dy, UIA::kButtonUp);
        EXPECT_EQ(editor.LabelText(), "");
    }
}

TEST_F(CurveEditorTest, APlainClickLeavesTheTargetAloneAndADragEndMarksItChanged)
{
    // Cleared by hand so that the check below sees only what the click does, not what the set-up
    // left.
    Entry().unstoredByte = 0;
    // Far above the middle of the straight curve, which passes through (100, 50), so the press
    // takes hold of nothing.
    press(editor, 100, 10);
    press(editor, 100, 10, UIA::kButtonUp);
    EXPECT_EQ(Entry().unstoredByte, 0);
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kIdle);
    // A drag cut short by the loss of the mouse still plays what it did.
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(editor.PointPixel(1, x, y));
    ASSERT_TRUE(press(editor, x, y));
    move(editor, x, 60);
    // No button release is sent: losing the capture alone must end the drag, keep the level
    // reached and mark the entry as changed.
    EXPECT_TRUE(editor.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0));
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kIdle);
    EXPECT_EQ(Entry().unstoredByte, 1);
    EXPECT_FLOAT_EQ(Curve().points[1].y, 0.4f);
}

TEST_F(CurveEditorTest, WithoutACurveNothingIsDrawnHitOrEdited)
{
    // From here on Curve() would dereference null, so this test uses the editor and the canvas
    // only. The target is set again so that the editor takes up the changed entry.
    Entry().UseTable();
    editor.SetTarget(engine.get(), 0, 0, 0, 0);
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_FALSE(editor.PointPixel(0, x, y));
    RightClick(100, 50);
    // Close to the lower left corner, where the first point of a fresh curve at level 0 would be.
    press(editor, 3, 94);
    EXPECT_EQ(editor.GetDragMode(), CurveEditor::kIdle);
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 200, 100, 0xff000000);
    widget_test::paintWhole(editor, canvas);
    // The canvas is exactly as large as the editor, so not even a background may be painted. The
    // fatal check stops at the first wrong pixel instead of reporting up to 20000.
    for (int32_t i = 0; i < 200 * 100; ++i) ASSERT_EQ(canvas.pixels()[i], 0xff000000u) << i;
}

// A curve editor too small for its points' margins, or of no size at all,
// still paints inside itself and takes clicks.
TEST_F(CurveEditorTest, TinyEditorsPaintInsideAndTakeClicks)
{
    // A 4 by 4 field and two empty ones. The clicks at (3, 3) lie inside the first only, yet all
    // must be taken. The curve is not reset between rounds.
    for (const OV::GP::Rect rect : {OV::GP::Rect{2, 2, 6, 6}, OV::GP::Rect{2, 2, 2, 2}, OV::GP::Rect{5, 5, 2, 2}}) {
        editor.setRect(rect);
        RightClick(3, 3);
        press(editor, 3, 3);
        move(editor, 40, 40);
        press(editor, 40, 40, UIA::kButtonUp);
        OV::UIA::Picture canvas;
        widget_test::prepareCanvas(canvas, 20, 20, 0xff000000);
        widget_test::paintWhole(editor, canvas);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                    // For an empty rectangle the condition above holds at every pixel, so all 400
                    // must stay black.
                    ASSERT_EQ(widget_test::pixel(canvas, x, y), 0xff000000u) << x << "," << y;
                }
    }
}

// With two groups edited together, a drag and an inserted point in the first
// group's curve reach the same modulation of the second (same id, another
// slot), never the other modulation in the slot the first group edits.
TEST_F(CurveEditorTest, EditsReachTheSameModulationOfTheOtherEditedGroupWhereverItsSlot)
{
    ASSERT_EQ(program->AddGroup(), 1);
    BGroup& first = *program->GetGroup(0);
    BGroup& second = *program->GetGroup(1);
    first.selectedForEdit = 1;
    second.selectedForEdit = 1;
    // The id is what ties the groups' modulations together: 7 is given to slot 3 of the second
    // group below, and 8 to its slot 0.
    first.internalModulators.Get(0)->modulationId = 7;
    // Builds an LFO with one curve assignment in the second group. Both blocks get the same kind
    // and target, so only the id tells them apart. The returned reference points into the block
    // and lasts only while its curve is not replaced.
    auto lfoWithCurve = [&](int32_t slot, int32_t id) -> BModCurve& {
        BParInternalMod* block = second.internalModulators.ResetSlot(slot);
        block->modulatorKind = BParInternalMod::kLFO;
        block->modulationId = id;
        block->assignments[0].targetKind = kVolumeTarget;
        block->assignmentCount = 1;
        block->assignments[0].UseCurve();
        return *dynamic_cast<BModCurve*>(block->assignments[0].curve.get());
    };
    const BModCurve& unrelated = lfoWithCurve(0, 8);
    const BModCurve& same = lfoWithCurve(3, 7);
    // Kept from before the drag, so the later check holds whatever level a fresh curve ends at.
    const float unrelatedEnd = unrelated.points[1].y;

    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(editor.PointPixel(1, x, y));
    DragPoint(1, x, 60);
    ASSERT_FLOAT_EQ(Curve().points[1].y, 0.4f);
    EXPECT_FLOAT_EQ(same.points[1].y, 0.4f) << "the same modulation, in slot 3";
    EXPECT_EQ(unrelated.points[1].y, unrelatedEnd) << "another modulation in slot 0";
    RightClick(100, 50);
    ASSERT_EQ(Curve().pointCount, 3);
    EXPECT_EQ(same.pointCount, 3);
    EXPECT_FLOAT_EQ(same.points[1].x, 0.5f);
    EXPECT_EQ(unrelated.pointCount, 2);
}

// A square LFO on the volume through the target's curve: with the curve as
// it comes the note swings between the LFO's halves; with both ends dragged
// to the same level in the editor the release hands the flat curve to the
// engine, and the next note holds one level, heard through the host.
class CurveHeardTest : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        // A constant sample has no level changes of its own, so a difference between the halves of
        // a note comes from the modulation. Its 200000 frames far exceed the 22050 rendered of a
        // note.
        ASSERT_NE(AddZone(sample_signals::Constant(200000, 0.5f)), nullptr);
        program_->RebuildKeyZoneTable();
        ASSERT_NO_FATAL_FAILURE(UseSquareLfo(kVolumeTarget, 1.0f, 2.0f));
        Group().internalModulators.Get(0)->assignments[0].UseCurve();
        // The curve was put in directly, so the group is told to rebuild. The test makes no such
        // call after its drags: there the editor's release has to do it.
        Group().RebuildModulation(true, true, false, true);
        placeOnForm(editor, parent, {0, 0, 200, 100});
        editor.SetTarget(rack_, 0, 0, 0, 0);
    }
    // The mean level of the LFO's first (up) and second (down) quarter
    // second of a note, in dB apart.
    double Swing()
    {
        NoteOn(0);
        const std::vector<float> heard = RenderLeft(22050, 441);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Two seconds are rendered and thrown away so that the released note does not sound into
        // the next measurement.
        RenderLeft(88200, 441);
        auto mean = [&](size_t from, size_t to) {
            double sum = 0.0;
            for (size_t i = from; i < to; ++i) sum += std::fabs(heard[i]);
            return sum / double(to - from);
        };
        // One LFO half lasts 44100 / 4 = 11025 frames. Both windows are 7000 frames long and stay
        // about 2000 away from the changes at 0, 11025 and 22050, so transitions do not count.
        const double up = mean(2000, 9000);
        const double down = mean(13000, 20000);
        // Two silent halves would both be raised to the 1e-9 floor below and give 0 dB, which
        // would look like a flat curve.
        EXPECT_GT(up + down, 1e-4) << "the note sounds";
        return 20.0 * std::log10(std::max(up, 1e-9) / std::max(down, 1e-9));
    }
    void DragPoint(int32_t point, int32_t y)
    {
        int32_t px = 0;
        int32_t py = 0;
        ASSERT_TRUE(editor.PointPixel(point, px, py));
        ASSERT_TRUE(press(editor, px, py));
        move(editor, px, y);
        press(editor, px, y, UIA::kButtonUp);
    }
    CurveEditor editor;
    control_test::RecordingParent parent;
};

TEST_F(CurveHeardTest, TheCurveDrawnFlatIsHeardAsOneLevel)
{
    const double before = Swing();
    // The sign is dropped because only the size of the swing matters; 3 dB is an amplitude ratio
    // of about 1.41.
    EXPECT_GT(std::fabs(before), 3.0) << "the LFO swings the level";
    ASSERT_NO_FATAL_FAILURE(DragPoint(0, 50));
    ASSERT_NO_FATAL_FAILURE(DragPoint(1, 50));
    const BModCurve& curve = *dynamic_cast<const BModCurve*>(Group().internalModulators.Get(0)->assignments[0].curve.get());
    ASSERT_FLOAT_EQ(curve.points[0].y, 0.5f);
    ASSERT_FLOAT_EQ(curve.points[1].y, 0.5f);
    EXPECT_NEAR(Swing(), 0.0, 0.1) << "flat: the LFO no longer moves the level";
}

class IREnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        placeOnForm(envelope, parent, {0, 0, 160, 100});
        envelope.addListener(&heard);
    }
    // Declared before the envelope and so destroyed after it: the listener outlives the control it
    // was added to.
    widget_test::NoticeLog<IREnvelopeNotice> heard;
    IREnvelope envelope;
    control_test::RecordingParent parent;
};

TEST_F(IREnvelopeTest, TheFirstDragPutsTheEndsAtZeroAndOneAndItsEndIsHeardOnce)
{
    EXPECT_EQ(envelope.positions[7], 0.875f);
    // 1 / 6 + 5 / 48 is 13 / 48, about 0.27, well below the level 1 that the drag sets.
    EXPECT_FLOAT_EQ(envelope.levels[3], 1.0f / 6.0f + 5.0f / 48.0f);
    const OV::GP::Rect box = envelope.HandleBox(3);
    ASSERT_TRUE(press(envelope, box.left + 2, box.top + 2));
    EXPECT_EQ(envelope.GetSelected(), 3);
    // Past the right edge and above the top, so both limits are met in one move: the neighbour's
    // position sideways and level 1 upwards.
    move(envelope, 300, -20);
    EXPECT_EQ(envelope.positions[3], envelope.positions[4]) << "no further than its neighbour";
    EXPECT_EQ(envelope.levels[3], 1.0f);
    // Handles 0 and 7 were not touched; dragging handle 3 is enough to put them at the ends.
    // Before it, handle 7 stood at 0.875.
    EXPECT_EQ(envelope.positions[7], 1.0f);
    EXPECT_EQ(envelope.positions[0], 0.0f);
    EXPECT_TRUE(heard.notices.empty());
    press(envelope, 300, -20, UIA::kButtonUp);
    ASSERT_EQ(heard.notices.size(), 1u);
    EXPECT_EQ(heard.notices[0].event, UIA::WindowEvent::kMouseButton);
    press(envelope, 300, -20, UIA::kButtonUp);
    EXPECT_EQ(heard.notices.size(), 1u) << "a release without a drag tells nothing";
}

TEST_F(IREnvelopeTest, APressBetweenHandlesTakesNoneAndTheBoxesStayInside)
{
    press(envelope, 150, 5);
    EXPECT_EQ(envelope.GetSelected(), -1);
    // The handles are put into opposite corners through the fields. A box centred there would
    // stick out of the 160 by 100 field, so it has to be shifted inwards.
    envelope.levels[0] = 1.0f;
    envelope.positions[7] = 1.0f;
    envelope.levels[7] = 0.0f;
    const OV::GP::Rect first = envelope.HandleBox(0);
    const OV::GP::Rect last = envelope.HandleBox(7);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(last.right, 160);
    EXPECT_EQ(last.bottom, 100);
}

} // namespace
