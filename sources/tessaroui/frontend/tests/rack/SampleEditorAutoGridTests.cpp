// The automatic slice grid on the wave editor's "Sync / Slice" tab, as a
// user works it: a beat cut at its hits, fewer slices the longer the
// shortest slice typed into "Min Slice Duration", the sensitivity slider
// cutting the grid again with the overlay over the wave at the same value,
// Alt and a click on "Lock" or "Delete" for every marker, and "Drag Midi to
// Host" acting only on a click that began on it.

#include "engine/core/BEngineTypes.h"
#include "formats/files/BUndoBufferStore.h"
#include "tessaroui/editor/SliceGridControls.h"
#include "tessaroui/frontend/tests/rack/SampleEditorSyncSliceTestSetUp.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "tessaroui/widgets/SliceSensOverlay.h"
#include "uia/KeyCodes.h"
#include "vux/core/src/controls/SelectorControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace sample_editor_sync_slice_test {
namespace {

namespace grid = slice_grid_controls;

// A second of a beat at 44100 Hz over a faint noise floor: loud hits, two of
// them followed by a flam 30 ms later and one by a second hit 80 ms later,
// and soft ghost notes 75 ms or more away from the loud ones. Milliseconds.
// The sample's start counts as a hit: the first comes later than the
// shortest slices the test sets but one.
constexpr int32_t kLoudHits[] = {150, 300, 330, 550, 580, 800, 880};
constexpr int32_t kGhostHits[] = {225, 430, 680};
constexpr double kLoud = 0.7;
constexpr double kGhost = 0.02;

class SampleEditorAutoGridTest : public SampleEditorSyncSliceTest {
protected:
    void SetUp() override
    {
        sampleName_ = "beat";
        savedMinSlice_ = BAppSettings::Get().defaultMinSliceDuration;
        SampleEditorSyncSliceTest::SetUp();
    }
    void TearDown() override
    {
        SampleEditorSyncSliceTest::TearDown();
        BAppSettings::Get().defaultMinSliceDuration = savedMinSlice_;
    }
    sample_signals::Signal Sample() const override
    {
        sample_signals::Signal signal(1, std::vector<float>(size_t(kFileRate)));
        uint32_t noise = 777;
        for (float& frame : signal[0]) {
            noise = noise * 1664525u + 1013904223u;
            frame = float(int32_t(noise >> 25) - 64) / 32768.0f;
        }
        const auto hit = [&](int32_t ms, double level) {
            const int32_t at = ms * kFileRate / 1000;
            for (int32_t n = 0; n < 400; ++n)
                signal[0][size_t(at + n)] = float(level * std::exp(-n / 60.0) * (n % 2 ? -1 : 1));
        };
        for (int32_t ms : kLoudHits) hit(ms, kLoud);
        for (int32_t ms : kGhostHits) hit(ms, kGhost);
        return signal;
    }
    // The tab open and the grid made automatic with its switch.
    void OpenAutoGrid()
    {
        ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
        ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridAutoId));
        Tick();
        ASSERT_EQ(Program().GetZone(0)->gridMode, BZone::kGridAuto);
    }
    int32_t Markers() { return Program().GetZone(0)->slices.GetCount(); }
    VUX::SelectorControl& Slider()
    {
        auto* slider = dynamic_cast<VUX::SelectorControl*>(GridRow().findControl(grid::kSensitivityId));
        EXPECT_NE(slider, nullptr);
        return *slider;
    }
    SliceSensOverlay& Overlay()
    {
        auto* overlay = dynamic_cast<SliceSensOverlay*>(panel->findControl(SETempoSync::kSliceSensOverlayId));
        EXPECT_NE(overlay, nullptr);
        return *overlay;
    }
    // A left click on the page's control with Alt held, through the rack.
    void AltClick(int32_t controlId)
    {
        const OV::GP::Point at = RackPointOf(GridRow(), controlId);
        for (int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) {
            OV::UIA::MouseButtonRecord record{at.x, at.y, OV::UIA::kKeyAlt, OV::UIA::kLeftButton, click};
            rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
        }
        Tick();
    }
    // The pointer pressed at `from` on the slider, moved to `to` and let go
    // there (x in the slider's own columns).
    void DragSlider(int32_t from, int32_t to)
    {
        const OV::GP::Point middle = RackPointOf(GridRow(), grid::kSensitivityId);
        const int32_t left = middle.x - Slider().getRect().width() / 2;
        const auto send = [&](int32_t x, int32_t click) {
            OV::UIA::MouseButtonRecord record{left + x, middle.y, 0, OV::UIA::kLeftButton, click};
            rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
        };
        send(from, OV::UIA::kButtonDown);
        for (int32_t x = from; x != to; x += to > from ? 1 : -1) {
            OV::UIA::MouseMoveRecord record{left + x, middle.y, 0};
            rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
        }
        OV::UIA::MouseMoveRecord record{left + to, middle.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
        send(to, OV::UIA::kButtonUp);
        Tick();
    }

    int32_t savedMinSlice_ = 50;
};

// The automatic grid shows the slider and the shortest slice where the
// fixed grid's width was. The beat's ten hits are all cut at 10 ms; 50 ms
// drops the two flams, 100 ms also the hit 80 ms after another and the
// ghost 75 ms after the first hit, and 500 ms keeps only the hit just past
// half a second from the start. The setting follows the edit and is kept
// within 10 to 500 ms.
TEST_F(SampleEditorAutoGridTest, ALongerMinimumSliceDurationCutsTheBeatIntoFewerSlices)
{
    BAppSettings::Get().defaultMinSliceDuration = 50;
    ASSERT_NO_FATAL_FAILURE(OpenAutoGrid());
    for (int32_t id : {grid::kSensitivityId, grid::kMinSliceLabelId, grid::kMinSliceDurationId})
        EXPECT_TRUE(GridRow().findControl(id)->isVisible()) << id;
    for (int32_t id : {grid::kWidthNumeratorId, grid::kWidthDenominatorId, grid::kWidthHalfId, grid::kWidthDoubleId})
        EXPECT_FALSE(GridRow().findControl(id)->isVisible()) << id;
    EXPECT_TRUE(GridRow().findControl(grid::kMinSliceDurationId)->isEnabled());
    EXPECT_EQ(ShownOn(GridRow(), grid::kMinSliceDurationId), "50 ms");
    EXPECT_EQ(Markers(), 10) << "eight hits at the setting's 50 ms, the start and the end";
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-auto-grid-row"));

    // Slices: the hits, the start and the end.
    const struct {
        double typed;
        int32_t stored;
        int32_t markers;
    } cases[] = {{10, 10, 12}, {50, 50, 10}, {100, 100, 8}, {500, 500, 3}, {5, 10, 12}, {2000, 500, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("typed " + std::to_string(c.typed));
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(GridRow().findControl(grid::kMinSliceDurationId));
        ASSERT_NE(edit, nullptr);
        // Past the edit's own limits, as a text typed in.
        edit->setMinimum(VUX::AlphaNumericalValue::fromInt(-1000));
        edit->setMaximum(VUX::AlphaNumericalValue::fromInt(10000));
        ASSERT_NO_FATAL_FAILURE(TypeOn(GridRow(), grid::kMinSliceDurationId, c.typed));
        EXPECT_EQ(BAppSettings::Get().defaultMinSliceDuration, c.stored);
        EXPECT_EQ(Markers(), c.markers);
    }
    EXPECT_NEAR(Program().GetZone(0)->slices[1].position, 550 * kFileRate / 1000, 240);

    // The fixed grid shows its width again; the automatic grid chosen anew
    // cuts at the setting too.
    ASSERT_NO_FATAL_FAILURE(TypeOn(GridRow(), grid::kMinSliceDurationId, 100));
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridFixedId));
    Tick();
    EXPECT_TRUE(GridRow().findControl(grid::kWidthNumeratorId)->isVisible());
    EXPECT_FALSE(GridRow().findControl(grid::kSensitivityId)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->gridMode, BZone::kGridNone);
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridAutoId));
    Tick();
    EXPECT_EQ(Markers(), 8);
}

// Dragged to its left end the slider cuts the grid at sensitivity 0, where
// the ghost notes are no hits: the overlay over the wave shows the same
// value, the release is one undo step. The overlay dragged sets the slider.
TEST_F(SampleEditorAutoGridTest, TheSensitivitySliderCutsTheGridAgainAndTheOverlayFollows)
{
    BAppSettings::Get().defaultMinSliceDuration = 50;
    ASSERT_NO_FATAL_FAILURE(OpenAutoGrid());
    EXPECT_FLOAT_EQ(Slider().getValue(), 0.4f);
    EXPECT_EQ(Overlay().value, 0.4f);
    ASSERT_EQ(Markers(), 10);
    std::vector<int32_t> before;
    for (const BZone::Slice& slice : Program().GetZone(0)->slices) before.push_back(slice.position);

    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const int32_t width = Slider().getRect().width();
    DragSlider(width / 2, -20);
    EXPECT_EQ(Slider().getValue(), 0.0f);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 0.0f);
    EXPECT_EQ(Overlay().value, 0.0f);
    EXPECT_EQ(Overlay().margin, 0);
    EXPECT_EQ(Markers(), 7) << "the five loud hits left that are 50 ms apart";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "one step for the drag";
    std::vector<int32_t> after;
    for (const BZone::Slice& slice : Program().GetZone(0)->slices) after.push_back(slice.position);
    for (int32_t ms : kGhostHits)
        for (int32_t position : after) EXPECT_GT(std::abs(position - ms * kFileRate / 1000), 240) << ms;

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    Tick();
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 0.4f);
    EXPECT_FLOAT_EQ(Slider().getValue(), 0.4f);
    EXPECT_EQ(Markers(), 10);

    // The overlay's upper line dragged to the middle: 1, on the slider too.
    const int32_t line = Overlay().margin + 1;
    const int32_t middle = Overlay().getRect().height() / 2;
    MoveOnOverlay(line);
    ButtonOnOverlay(line, OV::UIA::kButtonDown);
    MoveOnOverlay(middle);
    EXPECT_EQ(Overlay().value, 1.0f);
    EXPECT_FLOAT_EQ(Slider().getValue(), 1.0f) << "while dragged";
    ButtonOnOverlay(middle, OV::UIA::kButtonUp);
    Tick();
    EXPECT_FLOAT_EQ(Slider().getValue(), 1.0f);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 1.0f);
}

// Alt and a click on "Lock" locks every slice but leaves the tool off; Alt
// and a click on "Delete" then removes nothing. One slice unlocked again,
// Alt and "Delete" removes only its marker, one undo step; a plain click
// still takes the tool.
TEST_F(SampleEditorAutoGridTest, AltAndAClickOnLockOrDeleteActsOnEveryMarker)
{
    ASSERT_NO_FATAL_FAILURE(OpenAutoGrid());
    const int32_t count = Markers();
    ASSERT_GT(count, 4);
    const auto locked = [&](int32_t i) {
        return (Program().GetZone(0)->slices[size_t(i)].flags & BEngineTypes::kSliceMuted) != 0;
    };
    SliceGrid* sliceGrid = panel->GetWaveView()->GetSliceGrid();
    ASSERT_NE(sliceGrid, nullptr);

    ASSERT_NO_FATAL_FAILURE(AltClick(grid::kLockToolId));
    for (int32_t i = 0; i + 1 < count; ++i) EXPECT_TRUE(locked(i)) << i;
    EXPECT_FALSE(locked(count - 1)) << "the end closes the table: no slice";
    EXPECT_EQ(SwitchState(GridRow(), grid::kLockToolId), 0);
    EXPECT_EQ(sliceGrid->toolMode, SliceGrid::kNormal);

    ASSERT_NO_FATAL_FAILURE(AltClick(grid::kRemoveToolId));
    EXPECT_EQ(Markers(), count) << "all locked";
    EXPECT_EQ(SwitchState(GridRow(), grid::kRemoveToolId), 0);

    engine->ToggleSliceMute(0, 0, 2);
    engine->ToggleSliceMute(0, 0, 3);
    ASSERT_FALSE(locked(2));
    const int32_t third = Program().GetZone(0)->slices[3].position;
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(AltClick(grid::kRemoveToolId));
    ASSERT_EQ(Markers(), count - 2);
    for (const BZone::Slice& slice : Program().GetZone(0)->slices) EXPECT_NE(slice.position, third);
    EXPECT_EQ(Program().GetZone(0)->slices[0].position, 0) << "the start stays";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Markers(), count);

    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kRemoveToolId));
    EXPECT_EQ(sliceGrid->toolMode, SliceGrid::kRemoveTool);
    EXPECT_EQ(Markers(), count);
}

// The button only acts on a click on it, which gives it the focus; a notice
// of it after a click elsewhere writes nothing and asks nothing.
TEST_F(SampleEditorAutoGridTest, DragMidiToHostActsOnlyWhileItHasTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(OpenAutoGrid());
    VUX::Control* button = Page().findControl(SETempoSync::kDragMidiId);
    ASSERT_NE(button, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kFindFreeKeysId));
    EXPECT_FALSE(button->isFocused());
    VUX::SwitchNoticeRecord notice{{OV::UIA::WindowEvent::kMouseButton, nullptr}, 0};
    Page().onControlEvent(SETempoSync::kDragMidiId, VUX::ControlNotice::kValueChanged, &notice);
    EXPECT_FALSE(std::filesystem::exists(MidiPath("beat")));
    EXPECT_TRUE(messages.empty());

    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    EXPECT_TRUE(button->isFocused());
    EXPECT_FALSE(button->hasCapture()) << "the drag took the pointer";
    EXPECT_TRUE(std::filesystem::exists(MidiPath("beat")));
}

} // namespace
} // namespace sample_editor_sync_slice_test
