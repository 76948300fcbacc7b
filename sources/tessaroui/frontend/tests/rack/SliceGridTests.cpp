// The slice grid in a form compiled from its resource text, over a zone of
// the rack's instrument whose real WAV file (four tones of a quarter second)
// is sliced in quarters: what it draws, markers hovered, dragged (kept 32
// frames from their neighbours, locked after), added and removed with the
// right button and the three tools, regions selected and dragged out to the
// mapping editor's zone map, whose new zones play their slices.

#include "engine/core/BEngineZoneOperations.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/SamplePoolLoader.h"
#include "gp/MemoryStream.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/MapEditorModule.h"
#include "tessaroui/editor/ZoneMapForm.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/widgets/SampleEditorDropData.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "ResourceSource.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/forms/Form.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace slice_grid_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

constexpr int32_t kSlice = 11025;
constexpr int32_t kFramesPerPixel = 110;
constexpr double kTones[] = {300.0, 500.0, 700.0, 900.0};

// Keeps the drag a grid starts, which the test then carries to the map.
class HeldDrag : public UIA::WindowingDragDropDelegate {
public:
    void startInternalDrag(std::shared_ptr<UIA::DragDropData> started, uint32_t effects, UIA::WindowBase*,
                           UIA::DragDropSupport::DragImageRef, UIA::DragFinishedCallback) override
    {
        payload = std::move(started);
        allowed = effects;
    }
    std::shared_ptr<UIA::DragDropData> payload;
    uint32_t allowed = 0;
};

class SliceGridTest : public rack_test::RackEditorTest, public VUX::ControlListener {
protected:
    void SetUp() override
    {
        RackEditorTest::SetUp();
        auto delegate = std::make_unique<HeldDrag>();
        held = delegate.get();
        UIA::installDragDropDelegate(std::move(delegate));
        BZone& zone = Zone();
        zone.gridMode = BZone::kGridAuto;
        zone.zoomScaleX = kFramesPerPixel;
        // The first slice is the grid's anchor.
        SliceTable quarters({{0, 0.0f, BEngineTypes::kSliceFromGrid},
                             {kSlice, float(kSlice), 0},
                             {2 * kSlice, float(2 * kSlice), BEngineTypes::kSliceMuted},
                             {3 * kSlice, float(3 * kSlice), 0},
                             {4 * kSlice, float(4 * kSlice), 0}},
                            4 * kSlice);
        zone.InstallSlices(quarters, true);
        ASSERT_NO_FATAL_FAILURE(LoadForm());
    }
    void TearDown() override
    {
        form.reset();
        UIA::installDragDropDelegate(nullptr);
        RackEditorTest::TearDown();
    }
    // One zone on keys 60 to 72 playing four tones, a quarter second each.
    void WriteInstrument() override
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        const sample_signals::Signal tones = sample_signals::ToneSequence(kTones, kSlice, 44100.0, 0.25);
        const std::filesystem::path wav = folder.path() / "tones.wav";
        sample_signals::WriteWav(wav, tones, 44100.0);
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = 60;
        zone->highKey = 72;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        program->selectedZoneIndex = 0;
        program->name = "Tones";
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, "Tones.qzi"));
    }
    // The test form from its resource text, read as the program reads its
    // forms, the grid bound to instrument 0 as the wave view binds it.
    void LoadForm()
    {
        std::ifstream source(testing_support::besideProgramText(TESSARORACK_TEST_DATA) + "/slicegrid-form.txt");
        const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        const OV::RESC::CompileResult compiled = OV::RESC::compileResourceSource(text, "slicegrid-form.txt");
        ASSERT_EQ(compiled.error, "");
        ASSERT_EQ(compiled.resources.size(), 1u);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(compiled.resources[0].bytes.data(), compiled.resources[0].bytes.size()));
        form = std::make_unique<VUX::Form>();
        form->setResourceManager(&resources);
        ASSERT_TRUE(form->load(stream));
        form->initialize();
        grid = dynamic_cast<SliceGrid*>(form->findControl(8));
        ASSERT_NE(grid, nullptr);
        grid->binding.engineContext = this;
        grid->binding.getEngine = [](void* context) -> BEngineOperations* {
            return static_cast<SliceGridTest*>(context)->engine;
        };
        grid->binding.getSlot = [](void*) { return int32_t{0}; };
        grid->addListener(this);
    }
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        if (code == VUX::ControlNotice::kValueChanged && data != nullptr)
            notices.push_back(*static_cast<const SliceGrid::Notice*>(data));
        return false;
    }

    BZone& Zone() { return *Program().GetZone(0); }
    int32_t Position(int32_t slice) { return Zone().slices[size_t(slice)].position; }
    bool Locked(int32_t slice) { return (Zone().slices[size_t(slice)].flags & BEngineTypes::kSliceMuted) != 0; }
    bool Selected(int32_t slice) { return (Zone().slices[size_t(slice)].flags & BEngineTypes::kSliceSelected) != 0; }
    std::vector<int32_t> Positions()
    {
        std::vector<int32_t> all;
        for (const BZone::Slice& slice : Zone().slices) all.push_back(slice.position);
        return all;
    }

    void Mouse(int32_t x, int32_t y, int32_t click, int32_t button = UIA::kLeftButton, uint32_t modifiers = 0)
    {
        UIA::MouseButtonRecord record{x, y, modifiers, button, click};
        form->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    void MoveTo(int32_t x, int32_t y)
    {
        UIA::MouseMoveRecord record{x, y, 0};
        form->onEvent(UIA::WindowEvent::kMouseMove, &record, 0);
    }
    void Click(int32_t x, int32_t y, int32_t button = UIA::kLeftButton, uint32_t modifiers = 0)
    {
        MoveTo(x, y);
        Mouse(x, y, UIA::kButtonDown, button, modifiers);
        Mouse(x, y, UIA::kButtonUp, button, modifiers);
    }
    void ExpectForm(const std::string& name)
    {
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(400, 100, true));
        canvas.clear(0xFF000000);
        form->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, 400, 100}));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 0, 0);
    }

    HeldDrag* held = nullptr;
    std::unique_ptr<VUX::Form> form;
    SliceGrid* grid = nullptr;
    std::vector<SliceGrid::Notice> notices;
};

// The markers at frame / 110 with their flags, the anchor's a picture, the
// locked one grey, the end never drawn; a selected region filled; a marker is
// hovered from 8 pixels left of it in the top strip, not 8 right.
TEST_F(SliceGridTest, MarkersFlagsAndSelectedRegionsAndTheHoverReach)
{
    grid->showRegions = true;
    engine->ZoneOperations().SelectSlices(0, 0, 1, 0);
    MoveTo(100 - 8, 3);
    EXPECT_EQ(grid->hoveredSlice, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("slice-grid-markers"));
    MoveTo(100 + 8, 3);
    EXPECT_EQ(grid->hoveredSlice, -1);
    MoveTo(100, 8);
    EXPECT_EQ(grid->hoveredSlice, -1) << "below the top 8 pixels";
    MoveTo(399, 3);
    EXPECT_EQ(grid->hoveredSlice, -1) << "the end is no marker";
    EXPECT_EQ(grid->SliceAt({400, 3}), -1);
}

// A marker dragged onto its neighbour stops 32 frames short of it on either
// side, is locked at the release, and a second drag leaves it locked; the
// drag tells its listeners as it goes and the table ends sorted.
TEST_F(SliceGridTest, ADraggedMarkerKeeps32FramesFromItsNeighboursAndEndsLocked)
{
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    MoveTo(101, 2);
    ASSERT_EQ(grid->hoveredSlice, 1);
    Mouse(101, 2, UIA::kButtonDown);
    EXPECT_EQ(grid->toolMode, SliceGrid::kDraggingMarker);
    for (int32_t x : {80, 40, 0}) MoveTo(x, 2);
    EXPECT_EQ(Position(1), 32) << "slice 0 lies at frame 0";
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, SliceGrid::kMarkerMoving);
    EXPECT_EQ(notices.back().value, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("slice-grid-dragging"));
    MoveTo(300, 50);
    EXPECT_EQ(Position(1), 2 * kSlice - 32) << "slice 2 lies at the half";
    Mouse(300, 50, UIA::kButtonUp);
    EXPECT_EQ(grid->toolMode, SliceGrid::kNormal);
    EXPECT_TRUE(Locked(1));
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 2 * kSlice - 32, 2 * kSlice, 3 * kSlice, 4 * kSlice}));
    ASSERT_NO_FATAL_FAILURE(ExpectForm("slice-grid-dragged"));

    const int32_t x = (2 * kSlice - 32) / kFramesPerPixel;
    MoveTo(x, 2);
    Mouse(x, 2, UIA::kButtonDown);
    MoveTo(x - 20, 2);
    Mouse(x - 20, 2, UIA::kButtonUp);
    EXPECT_EQ(Position(1), (x - 20) * kFramesPerPixel);
    EXPECT_TRUE(Locked(1)) << "a second drag does not toggle the lock";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "a step a drag, its lock in it";
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Position(1), 2 * kSlice - 32) << "the second drag undone alone";
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Position(1), kSlice);
    EXPECT_FALSE(Locked(1)) << "the lock went with its drag";
    ASSERT_TRUE(engine->UndoRedo(0, 2));
    EXPECT_EQ(Position(1), (x - 20) * kFramesPerPixel);

    // Released where pressed: moved nowhere, not locked.
    MoveTo(300, 2);
    ASSERT_EQ(grid->hoveredSlice, 3);
    Mouse(300, 2, UIA::kButtonDown);
    Mouse(300, 2, UIA::kButtonUp);
    EXPECT_FALSE(Locked(3));
    EXPECT_EQ(Position(3), 300 * kFramesPerPixel);
}

// The right button in the flag strip adds a locked slice away from the
// markers, removes the marker under the pointer, and on the first slice's
// marker adds none; each is one undo step.
TEST_F(SliceGridTest, TheRightButtonAddsAndRemovesSlicesInTheFlagStrip)
{
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    Click(150, 2, UIA::kRightButton);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, kSlice, 150 * kFramesPerPixel, 2 * kSlice, 3 * kSlice, 4 * kSlice}));
    EXPECT_TRUE(Locked(2));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, SliceGrid::kSlicesChanged);
    EXPECT_EQ(notices.back().value, -1);

    Click(3 * kSlice / kFramesPerPixel, 2, UIA::kRightButton);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, kSlice, 150 * kFramesPerPixel, 2 * kSlice, 4 * kSlice}));
    Click(0, 2, UIA::kRightButton);
    EXPECT_EQ(Zone().slices.GetCount(), 5) << "nothing added on slice 0's marker";
    Click(250, 40, UIA::kRightButton);
    EXPECT_EQ(Zone().slices.GetCount(), 5) << "below the flag strip";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2);
}

// The add tool's pending marker follows the pointer with a plus and a click
// adds a locked slice there; the remove tool removes the hovered slice; the
// lock tool toggles the lock both ways; beside the markers a click selects
// a region; the tool stays after each release.
TEST_F(SliceGridTest, TheToolsAddRemoveAndLockAndStayOn)
{
    grid->SetToolMode(SliceGrid::kAddTool);
    MoveTo(250, 30);
    EXPECT_EQ(grid->pendingSlice, 250 * kFramesPerPixel);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("slice-grid-add-tool"));
    Mouse(250, 30, UIA::kButtonDown);
    Mouse(250, 30, UIA::kButtonUp);
    EXPECT_EQ(Position(3), 250 * kFramesPerPixel);
    EXPECT_TRUE(Locked(3));
    EXPECT_EQ(grid->toolMode, SliceGrid::kAddTool);

    grid->SetToolMode(SliceGrid::kRemoveTool);
    Click(101, 2);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 2 * kSlice, 250 * kFramesPerPixel, 3 * kSlice, 4 * kSlice}));
    EXPECT_EQ(grid->toolMode, SliceGrid::kRemoveTool);

    Click(2, 2);
    EXPECT_EQ(Position(0), 0) << "the anchor is not removed";
    grid->SetToolMode(SliceGrid::kLockTool);
    Click(2, 2);
    EXPECT_FALSE(Locked(0)) << "nor locked";
    ASSERT_TRUE(Locked(1));
    Click(200, 2);
    EXPECT_FALSE(Locked(1)) << "the lock tool unlocks a locked slice";
    Click(200, 2);
    EXPECT_TRUE(Locked(1));
    grid->showRegions = true;
    Click(320, 60);
    EXPECT_TRUE(Selected(3)) << "beside the markers a region is selected";
    EXPECT_EQ(grid->toolMode, SliceGrid::kLockTool);
}

// Ctrl on a selected region deselects it and the notice carries -1; Shift
// extends; a press that moves 5 pixels starts no drag, 6 do, carrying the
// slice format, which the zone map takes: the selected slices become zones
// on the keys the preview shows, each playing its tone.
TEST_F(SliceGridTest, SelectedRegionsDraggedOutOntoTheZoneMapPlayTheirTones)
{
    grid->showRegions = true;
    Click(150, 50);
    EXPECT_TRUE(Selected(1));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, SliceGrid::kRegionPressed);
    EXPECT_EQ(notices.back().value, 1);
    Click(150, 50, UIA::kLeftButton, SliceGrid::kCtrlBit);
    EXPECT_FALSE(Selected(1));
    EXPECT_EQ(notices.back().value, -1);
    Click(50, 50);
    Click(350, 50, UIA::kLeftButton, SliceGrid::kShiftBit);
    EXPECT_TRUE(Selected(0) && Selected(1) && Selected(2) && Selected(3));
    Click(50, 50, UIA::kLeftButton, SliceGrid::kCtrlBit);
    Click(250, 50, UIA::kLeftButton, SliceGrid::kCtrlBit);
    ASSERT_TRUE(Selected(1) && Selected(3) && !Selected(0) && !Selected(2));

    Mouse(350, 50, UIA::kButtonDown);
    MoveTo(355, 50);
    EXPECT_EQ(held->payload, nullptr) << "5 pixels are no drag";
    MoveTo(356, 50);
    ASSERT_NE(held->payload, nullptr);
    EXPECT_EQ(held->payload->formatTag, SampleEditorDropData::FormatTag());
    EXPECT_EQ(held->allowed, uint32_t(UIA::Event::kDropCopy));
    Mouse(356, 50, UIA::kButtonUp);

    // The mapping editor, the drop on its map at key 90, one key a zone.
    InstEditSubFormCtrl* mapHost = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kMappingEditorSwitchId, &BProgram::editorOpenMap,
                                          &InstEdit::GetMappingEditorHost, mapHost));
    auto* panel = dynamic_cast<MapEditorModule*>(mapHost->getSubForm());
    ASSERT_NE(panel, nullptr);
    ZoneMapForm& mapForm = *panel->GetZoneMapForm();
    ZoneMap& map = *mapForm.GetZoneMap();
    const OV::GP::Rect r = map.getRect();
    OV::GP::Point at{r.left + 90 * mapForm.KeyWidth() + 1, r.bottom - int32_t(double(r.height()) / 13.0)};
    mapForm.formPointToWindow(at);
    OV::GP::Point origin{0, 0};
    rack->formPointToWindow(origin);
    UIA::InternalClipBoardFormat internal;
    internal.dragObject = UIA::addLiveDragObject(held->payload);
    UIA::Event over;
    over.data = UIA::DETAIL::DirectDataObject::create(internal);
    over.x = at.x - origin.x;
    over.y = at.y - origin.y;
    over.offeredEffects = UIA::Event::kDropCopy;
    ASSERT_TRUE(rack->onEvent(UIA::DragEvent::kOver, &over, 0));
    ASSERT_EQ(over.acceptingTarget, static_cast<UIA::EventTarget*>(&mapForm));
    ASSERT_EQ(map.dropPreview.size(), 2u);
    UIA::Event drop = over;
    drop.x = over.acceptedAt.x;
    drop.y = over.acceptedAt.y;
    over.acceptingTarget->handleEvent(UIA::DragEvent::kDrop, &drop, 0);
    UIA::removeLiveDragObject(internal.dragObject);
    Tick();
    ASSERT_EQ(Program().GetZoneCount(), 3);

    const auto measuredHz = [&](int32_t key) {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        std::vector<float> left;
        while (left.size() < 6000) {
            EXPECT_TRUE(host->renderBuffer(33));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 33);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(key), 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(441));
        double first = -1.0, last = -1.0;
        int32_t crossings = 0;
        for (size_t i = 2001; i < left.size(); ++i)
            if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
                const double t = double(i - 1) + double(-left[i - 1]) / double(left[i] - left[i - 1]);
                if (first < 0.0) first = t;
                last = t;
                ++crossings;
            }
        return crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0.0;
    };
    EXPECT_NEAR(measuredHz(90), kTones[1], 1.0) << "slice 1 on key 90";
    EXPECT_NEAR(measuredHz(91), kTones[3], 1.0) << "slice 3 on key 91";
}

// Nothing to show: no current zone, slicing off, a zoom of 0 or of 2^31 - 1
// frames a pixel, a grid of no width: nothing drawn past it, nothing hit, no edit.
TEST_F(SliceGridTest, WithoutASlicedZoneOrWidthNothingIsDrawnOrEdited)
{
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(400, 100, true));
    const auto paintsNothing = [&] {
        canvas.clear(0xFF000000);
        grid->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, 400, 100}));
        for (int32_t i = 0; i < 400 * 100; ++i)
            if (canvas.pixels()[i] != 0xFF000000) return false;
        return true;
    };
    Zone().gridMode = BZone::kGridNone;
    EXPECT_TRUE(paintsNothing());
    EXPECT_EQ(grid->SliceAt({100, 2}), -1);
    EXPECT_EQ(grid->AddSliceAt(5000), -1);
    Zone().gridMode = BZone::kGridAuto;
    Zone().zoomScaleX = 0;
    EXPECT_FALSE(paintsNothing()) << "a zoom of 0 counts as 1 frame a pixel";
    EXPECT_EQ(grid->SliceAt({0, 2}), 0);
    // A zoom that would carry pixels past the last frame a table holds.
    Zone().zoomScaleX = INT32_MAX;
    grid->SetToolMode(SliceGrid::kAddTool);
    MoveTo(399, 2);
    EXPECT_EQ(grid->pendingSlice, INT32_MAX);
    paintsNothing();
    Mouse(399, 2, UIA::kButtonDown);
    Mouse(399, 2, UIA::kButtonUp);
    grid->SetToolMode(SliceGrid::kNormal);
    Click(399, 2, UIA::kRightButton);
    EXPECT_EQ(Zone().slices.GetCount(), 5) << "nothing past the end";
    Zone().zoomScaleX = kFramesPerPixel;
    grid->setSize(0, 100);
    EXPECT_TRUE(paintsNothing());
    grid->setSize(400, 100);
    Program().selectedZoneIndex = -1;
    EXPECT_TRUE(paintsNothing());
    EXPECT_EQ(grid->RemoveSlice(1), -1);
    EXPECT_EQ(grid->LockSlice(1, true), -1);
}

} // namespace
} // namespace slice_grid_test
