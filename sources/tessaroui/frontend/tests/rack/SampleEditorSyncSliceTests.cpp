// The wave editor's "Sync / Slice" tab in the edit view as the program builds
// it, on a rack a host plays through its own render entry: the tab shows the
// page, the grid cuts the zone into quarters, "Drag Midi to Host" writes the
// slices as a MIDI file read back note for note and maps each slice to a key
// that plays it; the length edits and the sync switches change the zone and
// its group; the transport over a slice picked in the wave view plays,
// locks and removes it.

#include "engine/core/BEngineTypes.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/MidiFile.h"
#include "tessaroui/editor/SliceGridControls.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "tessaroui/frontend/tests/rack/SampleEditorSyncSliceTestSetUp.h"
#include "tessaroui/widgets/SliceSensOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace sample_editor_sync_slice_test {
namespace {

// Grid on, auto-find off, base key 48: the file holds one note a slice on
// keys 48 to 51 a quarter note apart, and those keys play the slices, heard
// at 17 and 441 frames and at 48 kHz; the source zone still plays the
// whole sample.
TEST_F(SampleEditorSyncSliceTest, DragMidiToHostWritesTheSlicesNotesAndMapsEachSliceToItsKey)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    EXPECT_EQ(ShownOnPage(SETempoSync::kFadeEditId), "4.0") << "the setting of 4000 in milliseconds";
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    ASSERT_EQ(messages.size(), 1u) << "the grid is off";
    EXPECT_EQ(messages[0].rfind("You need to enable the Wave Editor's grid function", 0), 0u) << messages[0];
    EXPECT_FALSE(std::filesystem::exists(MidiPath()));
    EXPECT_EQ(Program().GetGroupCount(), 1);

    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    EXPECT_EQ(SwitchState(TabArea(*panel), LoopEditSubForm::kGridId), 1);
    EXPECT_EQ(SwitchState(TabArea(*panel), LoopEditSubForm::kGridFixedId), 1);
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 5) << "four quarters and the end";

    const auto font = [&](int32_t id) {
        return dynamic_cast<const VUX::SwitchControl*>(Page().findControl(id))->getFontId();
    };
    EXPECT_EQ(font(SETempoSync::kFindFreeKeysId), SETempoSync::kOnFont);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kFindFreeKeysId));
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kFindFreeKeysId), 0);
    EXPECT_EQ(font(SETempoSync::kFindFreeKeysId), SETempoSync::kOffFont);
    ASSERT_TRUE(Page().findControl(SETempoSync::kBaseKeyEditId)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBaseKeyEditId, 48));
    EXPECT_EQ(BAppSettings::Get().defMapBaseKey, 48);
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kFadeEditId, 2.0));
    EXPECT_EQ(BAppSettings::Get().defMapFadeTime, 2000);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    EXPECT_EQ(messages.size(), 1u);

    OV::MEDIA::MidiFile file;
    ASSERT_TRUE(file.readFile(OV::GP::FilePath(MidiPath().string()))) << file.error();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0]->name, "tones");
    std::vector<std::string> notes;
    for (const OV::MEDIA::MidiMessageEvent& event : file.tracks[0]->events)
        notes.push_back(std::to_string(event.status()) + " " + std::to_string(event.data1()) + " at " +
                        std::to_string(event.time.units()));
    // One bar of 4/4 over the second: 240 beats a minute, a slice a beat.
    constexpr int64_t kBeat = OV::MEDIA::BeatTickTime::kTicksPerBeat;
    std::vector<std::string> expected;
    for (int32_t k = 0; k < 4; ++k) {
        expected.push_back("144 " + std::to_string(48 + k) + " at " + std::to_string(k * kBeat));
        expected.push_back("128 " + std::to_string(48 + k) + " at " + std::to_string((k + 1) * kBeat));
    }
    EXPECT_EQ(notes, expected);
    ASSERT_FALSE(file.tempoMeter.empty());
    EXPECT_NEAR(file.tempoMeter[0].tempo, 240.0, 0.01);

    ASSERT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetGroup(1)->name, "slices mapped");
    EXPECT_EQ(Program().GetGroup(1)->zoneCount, 4);
    for (const uint32_t length : {17u, 441u})
        ASSERT_NO_FATAL_FAILURE(ExpectKeysPlayTheirSlices({48, 49, 50, 51}, length));
    engine->SetSampleRate(48000.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectKeysPlayTheirSlices({48, 49, 50, 51}, 100));
    const std::vector<float> whole = Strike(60, 100, 48000);
    EXPECT_GT(sample_signals::ToneLevelDb(whole, kTones[3], 40000, 4000, 48000.0), -30.0) << "the source plays on";
}

// Auto-find on a keyboard the source zone fills: asked, Yes moves the zone
// up out of keys 0 to 3 and nothing is written yet; the next press maps the
// slices there.
class SampleEditorSyncSliceFullKeyboardTest : public SampleEditorSyncSliceTest {
protected:
    void SetUp() override
    {
        lowKey_ = 0;
        SampleEditorSyncSliceTest::SetUp();
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonYes};
        });
    }
};

TEST_F(SampleEditorSyncSliceFullKeyboardTest, WithoutFreeKeysTheZonesAreMovedOnYesAndTheNextPressMapsTheSlices)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kFindFreeKeysId), 1);
    EXPECT_FALSE(Page().findControl(SETempoSync::kBaseKeyEditId)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Insufficient key space!\n\nShould Tessaro automatically adjust", 0), 0u);
    EXPECT_EQ(Program().GetZone(0)->lowKey, 4);
    EXPECT_EQ(Program().GetGroupCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(MidiPath()));

    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDragMidiId));
    Tick();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(MidiPath()));
    ASSERT_EQ(Program().GetGroupCount(), 2);
    ASSERT_NO_FATAL_FAILURE(ExpectKeysPlayTheirSlices({0, 1, 2, 3}, 33));
}

// The length edits: the ticks and beats typed are the zone's length read
// back; bars typed start the beats and ticks afresh. The sync switches move
// the group into the beat machine and the duvu duzavud evu and back, the
// lit one in the bold face.
TEST_F(SampleEditorSyncSliceTest, TheLengthEditsAndSyncSwitchesChangeTheZoneAndItsGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    EXPECT_EQ(ShownOnPage(SETempoSync::kBarsEditId), "1.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kBeatsEditId), "0.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kTicksEditId), "000");
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBeatsEditId, 3));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kTicksEditId, 120));
    int32_t bars = 0, beats = 0, ticks = 0;
    engine->GetZoneLength(0, 0, bars, beats, ticks);
    EXPECT_EQ(std::vector<int32_t>({bars, beats, ticks}), std::vector<int32_t>({1, 3, 120}));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SETempoSync::kBarsEditId, 4));
    EXPECT_EQ(ShownOnPage(SETempoSync::kBarsEditId), "4.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kBeatsEditId), "0.");
    EXPECT_EQ(ShownOnPage(SETempoSync::kTicksEditId), "000");

    const auto font = [&](int32_t id) {
        return dynamic_cast<const VUX::SwitchControl*>(Page().findControl(id))->getFontId();
    };
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kBeatMachineSwitchId));
    Tick();
    const BGroup& group = *Program().GetGroup(0);
    EXPECT_EQ(group.sourceMode.sourceMode, BParSrcMode::kBeatMachine);
    EXPECT_TRUE(group.sourceMode.speedLock);
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kBeatMachineSwitchId), 1);
    EXPECT_EQ(font(SETempoSync::kBeatMachineSwitchId), SETempoSync::kOnFont);
    EXPECT_EQ(font(SETempoSync::kDuvuSwitchId), SETempoSync::kOffFont);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDuvuSwitchId));
    Tick();
    EXPECT_EQ(Program().GetGroup(0)->sourceMode.sourceMode, BParSrcMode::kDuvuDuzavudEvu);
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kBeatMachineSwitchId), 0);
    EXPECT_EQ(SwitchState(Page(), SETempoSync::kDuvuSwitchId), 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SETempoSync::kDuvuSwitchId));
    Tick();
    EXPECT_EQ(Program().GetGroup(0)->sourceMode.sourceMode, BParSrcMode::kSampler);
    EXPECT_FALSE(Program().GetGroup(0)->sourceMode.speedLock);
    EXPECT_EQ(Program().GetGroupCount(), 1) << "alone in its group, the zone stays";

    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kSampleLoopTabId));
    Tick();
    EXPECT_NE(panel->GetLoopPage(), nullptr);
    EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kSampleLoopTab);
}

// The grid row on the page, disabled while the grid is off. x2 from the
// zone's 240 beats a minute stops at 400; /2 twelve times stops at 0.1 and
// x2 doubles from there; a typed tempo stays within the range too. The
// width's ">" halves the slices (quarters to eighths: eight slices), "<"
// doubles them; typed widths stay within 1..99 over 1..64; the signature
// typed 3 over 4 is the zone's.
TEST_F(SampleEditorSyncSliceTest, TheGridRowSetsTheTempoWithinItsRangeTheWidthAndTheSignature)
{
    namespace grid = slice_grid_controls;
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    for (int32_t id : grid::kControlIds) EXPECT_FALSE(GridRow().findControl(id)->isEnabled()) << id;
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    for (int32_t id : grid::kControlIds) EXPECT_TRUE(GridRow().findControl(id)->isEnabled()) << id;
    const auto tempo = [&] {
        float bpm = 0.0f;
        EXPECT_EQ(engine->GetZoneTempo(0, 0, bpm), 0);
        return bpm;
    };
    // The zone counts its length in thousandths of a beat: over its one
    // second the tempo goes in steps of 0.06.
    const auto expectInRange = [&](float low, float high) {
        const float bpm = tempo();
        EXPECT_GE(bpm, low);
        EXPECT_LE(bpm, high);
        EXPECT_GE(bpm, grid::kLowestTempo);
        EXPECT_LE(bpm, grid::kHighestTempo);
        return bpm;
    };
    EXPECT_EQ(ShownOn(GridRow(), grid::kTempoEditId), "240.00");
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kTempoDoubleId));
    expectInRange(grid::kHighestTempo - 0.06f, grid::kHighestTempo);
    EXPECT_EQ(ShownOn(GridRow(), grid::kTempoEditId), "399.96");
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kTempoDoubleId));
    expectInRange(grid::kHighestTempo - 0.06f, grid::kHighestTempo);
    for (int32_t i = 0; i < 12; ++i) ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kTempoHalfId));
    const float lowest = expectInRange(grid::kLowestTempo, grid::kLowestTempo + 0.06f);
    EXPECT_EQ(ShownOn(GridRow(), grid::kTempoEditId), "0.12");
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kTempoHalfId));
    EXPECT_FLOAT_EQ(tempo(), lowest);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kTempoDoubleId));
    expectInRange(2 * lowest - 0.06f, 2 * lowest);
    ASSERT_NO_FATAL_FAILURE(TypeOn(GridRow(), grid::kTempoEditId, 1000.0));
    expectInRange(grid::kHighestTempo - 0.06f, grid::kHighestTempo);
    ASSERT_NO_FATAL_FAILURE(TypeOn(GridRow(), grid::kTempoEditId, 240.0));
    EXPECT_FLOAT_EQ(tempo(), 240.0f);
    EXPECT_EQ(Program().GetZone(0)->slices.GetCount(), 5);

    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kWidthDoubleId));
    EXPECT_EQ(Program().GetZone(0)->fixedUnitDenom, 8);
    EXPECT_EQ(Program().GetZone(0)->slices.GetCount(), 9) << "eight eighths and the end";
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kWidthHalfId));
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kWidthHalfId));
    EXPECT_EQ(Program().GetZone(0)->fixedUnitDenom, 2);
    EXPECT_EQ(Program().GetZone(0)->slices.GetCount(), 3);
    const struct {
        int32_t id;
        double typed;
        int32_t numerator, denominator;
    } widths[] = {{grid::kWidthNumeratorId, 0, 1, 2},
                  {grid::kWidthNumeratorId, 150, 99, 2},
                  {grid::kWidthDenominatorId, 128, 99, 64},
                  {grid::kWidthNumeratorId, 1, 1, 64},
                  {grid::kWidthDenominatorId, 4, 1, 4}};
    for (const auto& w : widths) {
        SCOPED_TRACE(std::to_string(w.id) + " typed " + std::to_string(w.typed));
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(GridRow().findControl(w.id));
        ASSERT_NE(edit, nullptr);
        // Past the edit's own limits, as a text typed in.
        edit->setMinimum(VUX::AlphaNumericalValue::fromInt(-1000));
        edit->setMaximum(VUX::AlphaNumericalValue::fromInt(1000));
        ASSERT_NO_FATAL_FAILURE(TypeOn(GridRow(), w.id, w.typed));
        EXPECT_EQ(Program().GetZone(0)->fixedUnitNum, w.numerator);
        EXPECT_EQ(Program().GetZone(0)->fixedUnitDenom, w.denominator);
    }
    ASSERT_NO_FATAL_FAILURE(TypeOn(GridRow(), grid::kSignatureNumeratorId, 3));
    int32_t numerator = 0, denominator = 0;
    EXPECT_EQ(engine->GetZoneTimeSignature(0, 0, numerator, denominator), 0);
    EXPECT_EQ(std::vector<int32_t>({numerator, denominator}), std::vector<int32_t>({3, 4}));
    EXPECT_EQ(ShownOn(GridRow(), grid::kSignatureNumeratorId), "3");

    // The marker tools, one at a time, are the wave view's slice grid's.
    SliceGrid* sliceGrid = panel->GetWaveView()->GetSliceGrid();
    ASSERT_NE(sliceGrid, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kAddToolId));
    EXPECT_EQ(sliceGrid->toolMode, SliceGrid::kAddTool);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kRemoveToolId));
    EXPECT_EQ(sliceGrid->toolMode, SliceGrid::kRemoveTool);
    EXPECT_EQ(SwitchState(GridRow(), grid::kAddToolId), 0);
    EXPECT_EQ(SwitchState(GridRow(), grid::kRemoveToolId), 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kRemoveToolId));
    EXPECT_EQ(sliceGrid->toolMode, SliceGrid::kNormal);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kAddToolId));
    const int32_t markers = Program().GetZone(0)->slices.GetCount();
    const int32_t z = Program().GetZone(0)->zoomScaleX;
    const OV::GP::Point at{kSlice / 2 / z, WaveFormForm::kTimeScaleHeight + 40};
    ASSERT_NO_FATAL_FAILURE(MoveOver(*panel->GetWaveView(), at));
    ASSERT_NO_FATAL_FAILURE(ClickAt(*panel->GetWaveView(), at));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), markers + 1) << "a marker added where clicked";
    EXPECT_NEAR(Program().GetZone(0)->slices[1].position, kSlice / 2, z);
    EXPECT_EQ(SwitchState(GridRow(), grid::kAddToolId), 1) << "the tool stays on";
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-grid-row"));
}

// The slice grid over the wave, by the pointer: a marker dragged in the
// flag strip moves the fixed grid's run from it on and ends locked (one
// undo step); presses between markers select, Shift extends, Ctrl toggles,
// and the picked slice's transport plays it from its new place; the lock
// tool's click turns a marker's lock over, and a locked marker outlives a
// new width.
TEST_F(SampleEditorSyncSliceTest, TheSliceMarkersDraggedSelectedAndLockedInTheWaveAreTheZonesSlices)
{
    namespace grid = slice_grid_controls;
    constexpr int32_t kMoved = 3000;
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 5);
    WaveFormForm* view = panel->GetWaveView();
    ASSERT_NE(view, nullptr);
    const OV::GP::Rect strip = view->GetSliceGrid()->getRect();
    const int32_t z = Program().GetZone(0)->zoomScaleX;
    const auto markerAt = [&](int32_t frame) { return OV::GP::Point{strip.left + frame / z, strip.top + 2}; };
    const auto slice = [&](int32_t i) { return Program().GetZone(0)->slices[size_t(i)]; };
    const auto locked = [&](int32_t i) { return (slice(i).flags & BEngineTypes::kSliceMuted) != 0; };
    const auto selected = [&] {
        std::vector<int32_t> picked;
        for (int32_t i = 0; i < Program().GetZone(0)->slices.GetCount(); ++i)
            if ((slice(i).flags & BEngineTypes::kSliceSelected) != 0) picked.push_back(i);
        return picked;
    };

    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(MoveOver(*view, markerAt(2 * kSlice)));
    ASSERT_NO_FATAL_FAILURE(Press(*view, markerAt(2 * kSlice), OV::UIA::kButtonDown, 0));
    for (int32_t k = 1; k <= 4; ++k) ASSERT_NO_FATAL_FAILURE(MoveOver(*view, markerAt(2 * kSlice + k * kMoved / 4)));
    ASSERT_NO_FATAL_FAILURE(Press(*view, markerAt(2 * kSlice + kMoved), OV::UIA::kButtonUp, 0));
    Tick();
    EXPECT_EQ(slice(1).position, kSlice);
    EXPECT_NEAR(slice(2).position, 2 * kSlice + kMoved, z);
    EXPECT_EQ(slice(3).position - slice(2).position, kSlice) << "the grid's run moves with it";
    EXPECT_TRUE(locked(2)) << "a dragged marker ends locked";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "the drag is one step";

    // Between the markers, under the flag strip.
    const auto regionAt = [&](int32_t i) {
        return OV::GP::Point{strip.left + (slice(i).position + slice(i + 1).position) / 2 / z, strip.top + 40};
    };
    const struct {
        int32_t region;
        uint32_t modifiers;
        std::vector<int32_t> selected;
    } picks[] = {{1, 0, {1}}, {3, OV::UIA::kKeyShift, {1, 2, 3}}, {2, OV::UIA::kKeyCtrl, {1, 3}}, {2, 0, {2}}};
    for (const auto& pick : picks) {
        SCOPED_TRACE("region " + std::to_string(pick.region) + " modifiers " + std::to_string(pick.modifiers));
        ASSERT_NO_FATAL_FAILURE(Press(*view, regionAt(pick.region), OV::UIA::kButtonDown, pick.modifiers));
        ASSERT_NO_FATAL_FAILURE(Press(*view, regionAt(pick.region), OV::UIA::kButtonUp, pick.modifiers));
        Tick();
        EXPECT_EQ(selected(), pick.selected);
    }

    // The picked slice's transport plays the third tone from where the
    // marker was let go, then the fourth up to the moved next marker.
    SampleSliceTransport* transport = view->GetSliceTransport();
    ASSERT_NE(transport, nullptr);
    ASSERT_EQ(transport->GetSliceIndex(), 2);
    SetPreviewVolume(*engine, 0.5f);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kPlayId));
    std::vector<float> heard;
    while (heard.size() < size_t(2 * kSlice)) {
        EXPECT_TRUE(host->renderBuffer(509));
        const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
        heard.insert(heard.end(), channel, channel + 509);
        Tick();
    }
    const double rate = engine->GetSampleRate();
    const size_t third = size_t(kSlice - kMoved);
    // Windows of whole periods of the tones' 200 Hz difference: neither
    // leaks into the other's line.
    constexpr size_t kPeriods = 441;
    EXPECT_GT(sample_signals::ToneLevelDb(heard, kTones[2], 1000, 13 * kPeriods, rate), -30.0);
    EXPECT_LT(sample_signals::ToneLevelDb(heard, kTones[3], 1000, 13 * kPeriods, rate), -60.0);
    EXPECT_GT(sample_signals::ToneLevelDb(heard, kTones[3], third + 500, 5 * kPeriods, rate), -30.0);
    EXPECT_LT(sample_signals::ToneLevelDb(heard, kTones[2], third + 500, 5 * kPeriods, rate), -60.0);
    float after = 0.0f;
    for (size_t i = size_t(kSlice) + 2000; i < heard.size(); ++i) after = std::max(after, std::fabs(heard[i]));
    EXPECT_LT(after, 1e-4f) << "the slice ends at the moved next marker";

    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kLockToolId));
    for (const bool expected : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(MoveOver(*view, markerAt(kSlice)));
        ASSERT_NO_FATAL_FAILURE(ClickAt(*view, markerAt(kSlice)));
        EXPECT_EQ(locked(1), expected) << "the tool's click turns the lock over";
    }
    // The dragged marker, still locked, lies between the eighths' places.
    const int32_t kept = slice(2).position;
    ASSERT_NE(kept % (kSlice / 2), 0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kLockToolId));
    ASSERT_NO_FATAL_FAILURE(ClickControl(GridRow(), grid::kWidthDoubleId));
    Tick();
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < Program().GetZone(0)->slices.GetCount(); ++i) positions.push_back(slice(i).position);
    EXPECT_NE(std::find(positions.begin(), positions.end(), kept), positions.end()) << "the locked marker stays";
}

// The grid's edits dim while the grid keeps them: off, all of them; on the
// fixed grid the shortest slice; on the automatic grid the width. The row
// with the grid off is the golden picture beside the grid-on one.
TEST_F(SampleEditorSyncSliceTest, TheGridEditsFacesShowWhichOfThemTheGridTakes)
{
    namespace grid = slice_grid_controls;
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    const auto fontOf = [&](int32_t id) {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(GridRow().findControl(id));
        return edit != nullptr ? edit->getTextItem().fontId() : 0u;
    };
    const struct {
        const char* grid;
        int32_t switchId;
        uint32_t tempo, signature, width, minSlice;
    } cases[] = {
        {"off", 0, grid::kTempoLockedFont, grid::kLockedFont, grid::kLockedFont, grid::kLockedFont},
        {"fixed", LoopEditSubForm::kGridId, grid::kTempoEditableFont, grid::kEditableFont, grid::kEditableFont,
         grid::kLockedFont},
        {"auto", LoopEditSubForm::kGridAutoId, grid::kTempoEditableFont, grid::kEditableFont, grid::kLockedFont,
         grid::kEditableFont},
        {"off again", LoopEditSubForm::kGridId, grid::kTempoLockedFont, grid::kLockedFont, grid::kLockedFont,
         grid::kLockedFont},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("grid ") + c.grid);
        if (c.switchId != 0) {
            ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), c.switchId));
        }
        Tick();
        EXPECT_EQ(fontOf(grid::kTempoEditId), c.tempo);
        EXPECT_EQ(fontOf(grid::kSignatureNumeratorId), c.signature);
        EXPECT_EQ(fontOf(grid::kSignatureDenominatorId), c.signature);
        EXPECT_EQ(fontOf(grid::kWidthNumeratorId), c.width);
        EXPECT_EQ(fontOf(grid::kWidthDenominatorId), c.width);
        EXPECT_EQ(fontOf(grid::kMinSliceDurationId), c.minSlice);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-grid-row-kept"));
}

// The automatic grid shows the sensitivity overlay at the zone's 0.4: its
// lines 23 of the 59 pixels in from the edges (the wave view under its time scale). The upper line dragged down
// turns red over a shade and cuts the grid again as it goes; the release
// is one undo step with the zone's new sensitivity; the lower line dragged
// to the bottom gives 0 and no more slices than 1 gave; the grid off hides it.
TEST_F(SampleEditorSyncSliceTest, TheSensitivityOverlaysLinesSetTheAutomaticGridsSensitivity)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    auto* overlay = dynamic_cast<SliceSensOverlay*>(panel->findControl(SETempoSync::kSliceSensOverlayId));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible()) << "no grid";
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridAutoId));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->gridMode, BZone::kGridAuto);
    ASSERT_TRUE(overlay->isVisible() && overlay->isEnabled());
    EXPECT_EQ(overlay->value, 0.4f);
    EXPECT_EQ(overlay->maxMargin, 59);
    EXPECT_EQ(overlay->margin, 23);

    const OV::GP::Rect r = overlay->getRect();

    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    MoveOnOverlay(24);
    EXPECT_EQ(overlay->state, SliceSensOverlay::kOverLine);
    ButtonOnOverlay(24, OV::UIA::kButtonDown);
    EXPECT_EQ(overlay->state, SliceSensOverlay::kDragging);
    MoveOnOverlay(44);
    MoveOnOverlay(59);
    EXPECT_EQ(overlay->margin, 59);
    EXPECT_EQ(overlay->value, 1.0f);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 1.0f) << "cut again while dragged";
    MoveOnOverlay(44);
    EXPECT_EQ(overlay->margin, 44);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-sensitivity-dragging"));
    ButtonOnOverlay(44, OV::UIA::kButtonUp);
    const float dragged = 44.0f / 59.0f;
    EXPECT_EQ(overlay->value, dragged);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, dragged);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "one step for the drag";
    EXPECT_EQ(overlay->state, SliceSensOverlay::kIdle);
    EXPECT_EQ(overlay->lineColour, SliceSensOverlay::kLineColour);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-sensitivity-dragged"));

    // Up to 1 and down to 0 with the lower line.
    const int32_t lower = r.height() - 44 - 1;
    MoveOnOverlay(lower);
    ASSERT_EQ(overlay->activeLine, SliceSensOverlay::kLowerLine);
    ButtonOnOverlay(lower, OV::UIA::kButtonDown);
    MoveOnOverlay(r.height() / 2);
    const int32_t most = Program().GetZone(0)->slices.GetCount();
    MoveOnOverlay(r.height() + 10);
    ButtonOnOverlay(r.height() + 10, OV::UIA::kButtonUp);
    EXPECT_EQ(overlay->value, 0.0f);
    EXPECT_EQ(Program().GetZone(0)->slicerSens, 0.0f);
    EXPECT_LE(Program().GetZone(0)->slices.GetCount(), most);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    Tick();
    EXPECT_EQ(Program().GetZone(0)->slicerSens, dragged) << "undone one drag";
    EXPECT_EQ(overlay->value, dragged);

    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    EXPECT_FALSE(overlay->isVisible() || overlay->isEnabled()) << "the grid is off";
}

// The grid's third quarter picked in the wave view: the transport over it
// plays that slice once (its tone alone, silence after its 11025 frames),
// locks and unlocks it and removes it, and gives up its controls as the
// slice narrows.
TEST_F(SampleEditorSyncSliceTest, TheTransportOverThePickedSlicePlaysLocksAndRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenSyncTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    ASSERT_EQ(Program().GetZone(0)->slices.GetCount(), 5);
    WaveFormForm* view = panel->GetWaveView();
    ASSERT_NE(view, nullptr);
    const VUX::Control* transportHost = view->findControl(WaveFormForm::kSliceTransportId);
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(transportHost->isVisible()) << "no slice picked";
    SampleSliceTransport* transport = view->GetSliceTransport();
    ASSERT_NE(transport, nullptr);

    const int32_t z = Program().GetZone(0)->zoomScaleX;
    ASSERT_NO_FATAL_FAILURE(ClickAt(*view, {(2 * kSlice + 3 * kSlice) / 2 / z, WaveFormForm::kTimeScaleHeight + 40}));
    Tick();
    EXPECT_EQ(view->GetSelectedSlice(), 2);
    ASSERT_TRUE(transportHost->isVisible());
    EXPECT_EQ(transportHost->getRect().left, 2 * kSlice / z);
    EXPECT_EQ(transportHost->getRect().right, 3 * kSlice / z);
    EXPECT_EQ(transport->GetSliceIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(ExpectRackGolden("sample-editor-slice-transport"));

    SetPreviewVolume(*engine, 0.5f);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kPlayId));
    std::vector<float> heard;
    bool shownPlaying = false;
    while (heard.size() < size_t(3 * kSlice)) {
        ASSERT_TRUE(transportHost->isVisible());
        EXPECT_TRUE(host->renderBuffer(509));
        const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
        heard.insert(heard.end(), channel, channel + 509);
        Tick();
        const auto* play = dynamic_cast<const VUX::SwitchControl*>(transport->findControl(SampleSliceTransport::kPlayId));
        shownPlaying = shownPlaying || (play != nullptr && play->getState() == 1);
    }
    EXPECT_TRUE(shownPlaying);
    const double rate = engine->GetSampleRate();
    for (size_t t = 0; t < std::size(kTones); ++t) {
        const double db = sample_signals::ToneLevelDb(heard, kTones[t], 1000, 8000, rate);
        if (t == 2)
            EXPECT_GT(db, -30.0) << kTones[t] << " Hz";
        else
            EXPECT_LT(db, -60.0) << kTones[t] << " Hz";
    }
    float after = 0.0f;
    for (size_t i = size_t(kSlice) + 2000; i < heard.size(); ++i) after = std::max(after, std::fabs(heard[i]));
    EXPECT_LT(after, 1e-4f) << "the slice plays once";

    const auto locked = [&] { return (Program().GetZone(0)->slices[2].flags & BEngineTypes::kSliceMuted) != 0; };
    const bool before = locked();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kLockId));
    EXPECT_NE(locked(), before);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kLockId));
    EXPECT_EQ(locked(), before);

    // The slice narrows: the lock goes below 30 pixels, play at 12.
    struct Case {
        int32_t width;
        bool play, remove, lock;
    };
    for (const Case& c : {Case{40, true, true, true}, Case{20, true, true, false}, Case{12, false, true, false},
                          Case{0, false, false, false}}) {
        transport->setSize({c.width, SampleSliceTransport::kHeight});
        EXPECT_EQ(transport->findControl(SampleSliceTransport::kPlayId)->isVisible(), c.play) << c.width;
        EXPECT_EQ(transport->findControl(SampleSliceTransport::kRemoveId)->isVisible(), c.remove) << c.width;
        EXPECT_EQ(transport->findControl(SampleSliceTransport::kLockId)->isVisible(), c.lock) << c.width;
    }
    EXPECT_EQ(transport->findControl(SampleSliceTransport::kRemoveId)->getRect().left, 0) << "alone, at the left";
    view->PlaceSliceTransport();

    ASSERT_NO_FATAL_FAILURE(ClickControl(*transport, SampleSliceTransport::kRemoveId));
    Tick();
    EXPECT_EQ(Program().GetZone(0)->slices.GetCount(), 4);
    EXPECT_EQ(Program().GetZone(0)->slices[2].position, 3 * kSlice);
    EXPECT_EQ(view->GetSelectedSlice(), -1);
    EXPECT_FALSE(transportHost->isVisible());
}

} // namespace
} // namespace sample_editor_sync_slice_test
