// The multi-stage envelope editor on a form compiled from its resource text,
// bound to the loaded instrument's envelope as the group's envelope panel
// binds it: presses, drags and clicks delivered through the form manager,
// each edit read back from the engine's envelope and heard in a note.

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "ResourceSource.h"
#include "engine/editing/MultiStageEnvelopeEdits.h"
#include "engine/modulation/tests/MultiStageBlock.h"
#include "engine/modulation/tests/MultiStageReference.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "gp/MemoryStream.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"
#include "vux/core/src/containers/FormManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace zq3_envelope_form_test {
namespace {

namespace UIA = OV::UIA;
using OV::GP::Point;

constexpr int32_t kEditorId = 1;
constexpr double kSampleLevel = 0.5;
// The envelope the instrument comes with: up in 100 ms, down to 0.25 in
// 200 ms where the note holds, then out in 300 ms.
const multi_stage_reference::Shape kLoaded{{{1.0, 100.0, 0.5}, {0.25, 200.0, 0.3}, {0.0, 300.0, 0.7}}, 0, 1};

// Two seconds of a constant level, 16-bit mono at 44.1 kHz.
std::string ConstantWavBytes()
{
    constexpr uint32_t kFrames = 88200;
    constexpr uint32_t kData = kFrames * 2;
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string bytes = "RIFF" + u32(36 + kData) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) +
                        u32(88200) + u16(2) + u16(16) + "data" + u32(kData);
    const std::string frame = u16(uint16_t(int16_t(std::lround(32768.0 * kSampleLevel))));
    for (uint32_t i = 0; i < kFrames; ++i) bytes += frame;
    return bytes;
}

// The codes the editor sent, in order.
class NoticeCodes : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void*) override
    {
        codes.push_back(code);
        return false;
    }
    size_t count(int32_t code) const { return size_t(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int32_t> codes;
};

class ZQ3EnvelopeFormTest : public editor_panel_test::EditorPanelTest {
protected:
    void WriteInstrument() override { WriteOneZoneInstrument("level.wav", ConstantWavBytes(), "Level"); }

    void SetUp() override
    {
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(GiveTheGroupAnEnvelope(kLoaded));
        ASSERT_NO_FATAL_FAILURE(OpenForm());
        binding.Bind(*editor);
        binding.SetEnvelope(engine, 0, 0, 0);
        editor->addListener(&heard);
    }
    void TearDown() override
    {
        if (editor != nullptr) editor->removeListener(&heard);
        binding.Unbind();
        if (formManager != nullptr) formManager->removeAllForms();
        formFrame.reset();
        formManager.reset();
        editor_panel_test::EditorPanelTest::TearDown();
    }

    // Modulator 0 of the group: the envelope on the volume, as a loaded
    // instrument has it.
    void GiveTheGroupAnEnvelope(const multi_stage_reference::Shape& shape)
    {
        BEngine::EditLock lock(*engine, 0);
        BGroup& group = Group();
        BParInternalMod* block = group.internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        multi_stage_reference::MakeVolumeEnvelope(*block, shape);
        group.RebuildModulation(true, true, false, true);
    }

    // The form of the test's resource text, compiled as the program's are,
    // in a form manager of its own.
    void OpenForm()
    {
        std::ifstream source(testing_support::besideProgramText(TESSARORACK_TEST_DATA) + "/zq3envelope.txt");
        std::stringstream text;
        text << source.rdbuf();
        const OV::RESC::CompileResult compiled = OV::RESC::compileResourceSource(text.str(), "zq3envelope.txt");
        ASSERT_EQ(compiled.error, "");
        ASSERT_EQ(compiled.resources.size(), 1u);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(compiled.resources[0].bytes.data(), compiled.resources[0].bytes.size()));
        auto form = std::make_unique<OV::VUX::Form>();
        form->setResourceManager(&resources);
        ASSERT_TRUE(form->load(stream));
        // As a form loaded by its id starts.
        form->initialize();
        formManager = std::make_unique<OV::VUX::FormManager>();
        formFrame = std::make_unique<container_test::RecordingFrame>(formManager.get());
        formFrame->setResourceManager(&resources);
        formManager->setOwnsForms(true);
        this->form = form.get();
        formManager->appendForm(form.release(), true);
        editor = dynamic_cast<ZQ3EnvelopeControl*>(this->form->findControl(kEditorId));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
    }

    void Button(Point at, int32_t click, int32_t button = UIA::kLeftButton)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, button, click};
        formManager->handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void MoveTo(Point at)
    {
        UIA::MouseMoveRecord record{at.x, at.y, 0};
        formManager->handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    void Drag(Point from, Point to, int32_t button = UIA::kLeftButton)
    {
        Button(from, UIA::kButtonDown, button);
        MoveTo(to);
        Button(to, UIA::kButtonUp, button);
    }
    void RightClick(Point at)
    {
        Button(at, UIA::kButtonDown, UIA::kRightButton);
        Button(at, UIA::kButtonUp, UIA::kRightButton);
    }

    BMultiStageEnvelope EngineEnvelope()
    {
        BMultiStageEnvelope envelope;
        EXPECT_TRUE(GetMultiStageEnvelope(*engine, 0, 0, 0, envelope));
        return envelope;
    }

    void ExpectForm(const std::string& name)
    {
        UIA::Picture canvas;
        const UIA::Size size = form->getSize();
        ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
        canvas.clear(0xFF000000);
        const OV::GP::Rect whole{0, 0, size.width, size.height};
        form->paint(canvas, OV::GP::Region(whole));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }

    // The left output of a note held for `heldFrames`, in buffers of 37
    // frames, from its note-on on.
    std::vector<float> PlayHeld(int32_t heldFrames, int32_t frames)
    {
        std::vector<float> left;
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        bool released = false;
        while (int32_t(left.size()) < frames) {
            const int32_t done = int32_t(left.size());
            if (!released && done + 37 > heldFrames) {
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(uint32_t(heldFrames - done), 0, 0x80, 60, 0));
                released = true;
            }
            EXPECT_TRUE(host->renderBuffer(37));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 37);
        }
        return left;
    }

    ZQ3EnvelopeControlBinding binding;
    NoticeCodes heard;
    std::unique_ptr<OV::VUX::FormManager> formManager;
    std::unique_ptr<container_test::RecordingFrame> formFrame;
    OV::VUX::Form* form = nullptr;
    ZQ3EnvelopeControl* editor = nullptr;
};

TEST_F(ZQ3EnvelopeFormTest, TheEditorShowsTheLoadedEnvelopeAsTheGroupsPanelSetsItUp)
{
    const auto& stages = editor->GetStages();
    ASSERT_EQ(stages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(stages[i].time, float(kLoaded.stages[i].timeMs));
        EXPECT_FLOAT_EQ(stages[i].level, float(kLoaded.stages[i].level));
        EXPECT_FLOAT_EQ(stages[i].curve, float(kLoaded.stages[i].curve));
    }
    EXPECT_EQ(editor->GetLoopStart(), 0);
    EXPECT_EQ(editor->GetLoopEnd(), 1);
    EXPECT_EQ(editor->GetFlags(), 23);
    // The curve area inside the frame, the ruler below it.
    EXPECT_EQ(editor->GetInnerRect(), (OV::GP::Rect{14, 14, 406, 115}));
    EXPECT_EQ(editor->GetRulerRect(), (OV::GP::Rect{16, 119, 406, 136}));
    EXPECT_EQ(editor->PointOf(0), (Point{39, 14}));
    EXPECT_FLOAT_EQ(editor->GetPointTime(2), 600.0f);
    EXPECT_FLOAT_EQ(editor->GetPointTime(-1), 0.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("zq3-envelope-loaded"));
}

// A right click away from the points adds a stage there, one on a point
// deletes it: stages are added only while fewer than 31 exist, and deleted
// only while more than 3 do. The engine's envelope follows each click.
TEST_F(ZQ3EnvelopeFormTest, RightClicksAddStagesBelow31AndDeleteThemDownTo3)
{
    // Beyond the last point (600 ms at x 164): appended with the time from it.
    RightClick({200, 60});
    ASSERT_EQ(editor->GetStages().size(), 4u);
    EXPECT_FLOAT_EQ(editor->GetStages()[3].time, 144.0f);
    EXPECT_NEAR(editor->GetStages()[3].level, 0.54f, 1e-6);
    EXPECT_FLOAT_EQ(editor->GetStages()[3].curve, 0.5f);
    EXPECT_EQ(editor->GetSelectedStage(), 3);
    const std::vector<int32_t> oneAdd{ZQ3EnvelopeControl::kLoopChanged, ZQ3EnvelopeControl::kStageCountChanged,
                                      OV::VUX::ControlNotice::kValueChanged, ZQ3EnvelopeControl::kPressed};
    EXPECT_EQ(heard.codes, oneAdd);
    BMultiStageEnvelope stored = EngineEnvelope();
    EXPECT_EQ(stored.stageCount, 4);
    EXPECT_FLOAT_EQ(stored.times[3], 144.0f);

    // Between two points: the later point keeps its place.
    RightClick({64, 100});
    ASSERT_EQ(editor->GetStages().size(), 5u);
    EXPECT_FLOAT_EQ(editor->GetStages()[1].time, 100.0f);
    EXPECT_FLOAT_EQ(editor->GetStages()[2].time, 100.0f);
    EXPECT_FLOAT_EQ(editor->GetPointTime(2), 300.0f);
    // The loop's end moved up with its stage.
    EXPECT_EQ(editor->GetLoopEnd(), 2);
    EXPECT_EQ(EngineEnvelope().loopEnd, 2);

    for (int32_t x = 206; editor->GetStages().size() < 31; x += 6) RightClick({x, 60});
    EXPECT_EQ(EngineEnvelope().stageCount, 31);
    RightClick({390, 60});
    EXPECT_EQ(editor->GetStages().size(), 31u);
    EXPECT_EQ(EngineEnvelope().stageCount, 31);

    // Deleting the stage of a point gives its time to the next one.
    const float laterPoint = editor->GetPointTime(3);
    RightClick(editor->PointOf(2));
    EXPECT_EQ(editor->GetStages().size(), 30u);
    EXPECT_FLOAT_EQ(editor->GetPointTime(2), laterPoint);
    while (editor->GetStages().size() > 3) RightClick(editor->PointOf(1));
    RightClick(editor->PointOf(1));
    EXPECT_EQ(editor->GetStages().size(), 3u);
    stored = EngineEnvelope();
    EXPECT_EQ(stored.stageCount, 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(stored.times[i], editor->GetStages()[size_t(i)].time) << i;
}

// Left drags move a point in time and level (its time never below 1 ms,
// later points moving along), the start point only in level (the last
// stage's), and bend a curve by its handle; each reaches the engine.
TEST_F(ZQ3EnvelopeFormTest, DraggedPointsAndCurvesReachTheEnvelope)
{
    // Point 0 from (39, 14) to 180 ms at level 0.74.
    Drag(editor->PointOf(0), {59, 40});
    EXPECT_FLOAT_EQ(editor->GetStages()[0].time, 180.0f);
    EXPECT_NEAR(editor->GetStages()[0].level, 0.74f, 1e-6);
    EXPECT_EQ(editor->GetDragMode(), ZQ3EnvelopeControl::kNoDrag);
    // Later points moved along.
    EXPECT_FLOAT_EQ(editor->GetPointTime(2), 680.0f);

    // Point 1 dragged far left of point 0: 1 ms.
    Drag(editor->PointOf(1), {20, 64});
    EXPECT_FLOAT_EQ(editor->GetStages()[1].time, 1.0f);
    EXPECT_FLOAT_EQ(editor->GetStages()[1].level, 0.5f);

    // The start point: the last stage's level, no time.
    Drag(editor->PointOf(3), {60, 94});
    EXPECT_FLOAT_EQ(editor->GetStages()[2].level, 0.2f);
    EXPECT_FLOAT_EQ(editor->GetStages()[2].time, 300.0f);
    EXPECT_EQ(editor->GetSelectedStage(), 2);

    // Stage 2 falls from 0.5 to 0.2: dragging its handle up 20 pixels bends
    // it by -0.2, and never past the owner's 0.05.
    const int32_t handleX = (editor->PointOf(1).x + editor->PointOf(2).x) / 2;
    Drag({handleX, 60}, {handleX, 40});
    EXPECT_NEAR(editor->GetStages()[2].curve, 0.5f, 1e-6);
    Drag({handleX, 60}, {handleX, 10});
    EXPECT_FLOAT_EQ(editor->GetStages()[2].curve, ZQ3EnvelopeControlBinding::kMinCurve);

    const BMultiStageEnvelope stored = EngineEnvelope();
    ASSERT_EQ(stored.stageCount, 3);
    const float times[] = {180.0f, 1.0f, 300.0f};
    const float levels[] = {0.74f, 0.5f, 0.2f};
    const float curves[] = {0.5f, 0.3f, ZQ3EnvelopeControlBinding::kMinCurve};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(stored.times[i], times[i]) << i;
        EXPECT_NEAR(stored.levels[i], levels[i], 1e-6) << i;
        EXPECT_NEAR(stored.curves[i], curves[i], 1e-6) << i;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectForm("zq3-envelope-dragged"));
}

// The loop's markers dragged along the stages: each lands on the nearest
// point, the end never on the last stage; the engine's loop follows.
TEST_F(ZQ3EnvelopeFormTest, LoopMarkersMoveToTheNearestStageAndTheEndStopsBeforeTheLast)
{
    // A fourth stage, 700 ms at x 189.
    RightClick({189, 60});
    ASSERT_EQ(editor->GetStages().size(), 4u);
    ASSERT_EQ(editor->GetLoopEnd(), 1);
    heard.codes.clear();
    // The end marker at point 1 (x 89), grabbed away from the point.
    Button({88, 40}, UIA::kButtonDown);
    EXPECT_EQ(editor->GetDragMode(), ZQ3EnvelopeControl::kDraggingMarker);
    MoveTo({150, 40});
    EXPECT_EQ(editor->GetLoopEnd(), 2);
    EXPECT_EQ(heard.count(ZQ3EnvelopeControl::kLoopChanged), 1u);
    // Past the last point it stays on the stage before it.
    MoveTo({300, 40});
    EXPECT_EQ(editor->GetLoopEnd(), 2);
    Button({300, 40}, UIA::kButtonUp);
    EXPECT_EQ(EngineEnvelope().loopEnd, 2);

    // The start marker (point 0, x 39) to point 1.
    Drag({40, 40}, {92, 40});
    EXPECT_EQ(editor->GetLoopStart(), 1);
    EXPECT_EQ(EngineEnvelope().loopStart, 1);
    // Never onto the end.
    Drag({89, 40}, {170, 40});
    EXPECT_EQ(editor->GetLoopStart(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("zq3-envelope-loop"));
}

// The ruler scrolls with the left button and zooms with the others around
// the time pressed; a double click fits every stage; in tempo sync the
// ruler counts note values and dragged points land on the grid.
TEST_F(ZQ3EnvelopeFormTest, TheRulerScrollsAndZoomsADoubleClickFitsAndTempoSyncSnaps)
{
    Drag({300, 122}, {50, 122});
    EXPECT_FLOAT_EQ(editor->GetScroll(), 1000.0f);
    EXPECT_EQ(heard.count(ZQ3EnvelopeControl::kViewChanged), 1u);
    EXPECT_EQ(editor->PointOf(0).x, 14 - 225);

    // 100 pixels right in one move: twice the milliseconds per pixel, the
    // time pressed (1744 ms) kept where it was but for a twentieth of the
    // way to the middle.
    const float pressed = editor->TimeAtX(200, true);
    Drag({200, 122}, {300, 122}, UIA::kRightButton);
    EXPECT_FLOAT_EQ(editor->GetZoom(), 8.0f);
    EXPECT_NEAR(editor->TimeAtX(200, true), pressed, 8.0f);
    EXPECT_NE(editor->TimeAtX(200, true), pressed);
    // Never before time 0.
    Drag({200, 122}, {100000, 122});
    EXPECT_FLOAT_EQ(editor->GetScroll(), 0.0f);

    Button({300, 60}, UIA::kDoubleClick);
    EXPECT_FLOAT_EQ(editor->GetScroll(), 0.0f);
    EXPECT_FLOAT_EQ(editor->GetZoom(), 600.0f / 391.0f);
    EXPECT_EQ(editor->PointOf(2).x, editor->GetInnerRect().right - 1);

    // 0.5 seconds a label, 0.1 a tick at 4 ms a pixel over 392 pixels.
    editor->SetZoom(4.0f);
    const ZQ3EnvelopeControl::RulerLayout& ruler = editor->GetRuler();
    EXPECT_FLOAT_EQ(ruler.tickStep, 0.1f);
    EXPECT_EQ(ruler.ticksPerLabel, 2);
    EXPECT_EQ(ruler.labelDecimals, 1);
    EXPECT_EQ(ruler.lastTick, 15);

    // A quarter note of 500 ms is 125 pixels: grid lines of 1/32 notes.
    editor->SetTempoSync(true);
    editor->UpdateRuler();
    EXPECT_FLOAT_EQ(editor->GetGridDivision(), 32.0f);
    EXPECT_FLOAT_EQ(editor->GetGridStep(), 62.5f);
    Drag(editor->PointOf(0), {52, 14});
    EXPECT_FLOAT_EQ(editor->GetStages()[0].time, 125.0f);
    EXPECT_FLOAT_EQ(EngineEnvelope().times[0], 125.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("zq3-envelope-tempo-sync"));
}

// A note played after the edits: its level follows the drawn stages (a
// rise to full level at 200 ms, a fall to -6 dB held until the release),
// frame by frame as the engine's envelope makes them, in dB.
TEST_F(ZQ3EnvelopeFormTest, ANotesLevelFollowsTheDrawnStages)
{
    Drag(editor->PointOf(0), {64, 14});
    Drag(editor->PointOf(1), {114, 64});
    ASSERT_FLOAT_EQ(editor->GetStages()[0].time, 200.0f);
    ASSERT_FLOAT_EQ(editor->GetStages()[1].level, 0.5f);
    multi_stage_reference::Shape drawn{{}, editor->GetLoopStart(), editor->GetLoopEnd()};
    for (const ZQ3Stage& stage : editor->GetStages())
        drawn.stages.push_back({double(stage.level), double(stage.time), double(stage.curve)});

    constexpr int32_t kHeld = 30000;
    constexpr int32_t kFrames = 50000;
    const std::vector<float> left = PlayHeld(kHeld, kFrames);
    // One envelope value per 32 frames, the volume moving to it over the
    // next 32.
    multi_stage_reference::Reference reference(drawn, double(kEditorRate) / 32.0);
    reference.Restart();
    std::vector<double> ticks;
    for (int32_t f = 0; f < kFrames; f += 32) {
        if (int32_t(ticks.size()) == (kHeld + 31) / 32) reference.NoteOff();
        ticks.push_back(reference.Tick());
    }
    const auto contour = [&](int32_t f) {
        const int32_t k = f / 32;
        const double previous = ticks[size_t(std::max(k - 1, 0))];
        return previous + (ticks[size_t(k)] - previous) * (f % 32) / 32.0;
    };
    // The instrument's own gain, from the held part.
    const double gain = left[25000] / (kSampleLevel * contour(25000));
    ASSERT_GT(gain, 0.1);
    const auto dB = [](double v) { return 20.0 * std::log10(std::max(std::fabs(v), 1e-9)); };
    const int32_t peak = int32_t(std::max_element(left.begin(), left.begin() + kHeld) - left.begin());
    // 200 ms after the envelope's 5 ms start, to within a tick.
    EXPECT_NEAR(peak, 8820 + 221, 32);
    EXPECT_NEAR(dB(left[25000]) - dB(left[size_t(peak)]), -6.02, 0.05);
    for (const int32_t f : {441, 2205, 4410, 8820, 11025, 13230, 17640, 22050, 29000, 31000, 35000, 38000})
        EXPECT_NEAR(dB(left[size_t(f)]), dB(gain * kSampleLevel * contour(f)), 0.05) << "frame " << f;
    // Released and faded out by the end.
    EXPECT_LT(std::fabs(left[kFrames - 1]), 1e-4f);
}

// Bad geometry and views: a control of no width, a zoom and a scroll far
// beyond any use, an inverted level range. Nothing is drawn outside the
// control and nothing hangs.
TEST_F(ZQ3EnvelopeFormTest, NoWidthHugeViewsAndInvertedRangesDrawNothingOutside)
{
    const auto drawsOnlyInside = [&](const char* what) {
        UIA::Picture canvas;
        const UIA::Size size = form->getSize();
        ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
        canvas.clear(0xFF000000);
        editor->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
        const OV::GP::Rect& r = editor->getRect();
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
                    ASSERT_EQ(canvas.pixels()[size_t(y * size.width + x)], 0xFF000000u)
                        << what << " at " << x << ", " << y;
                }
    };
    editor->SetZoom(1e30f);
    EXPECT_FLOAT_EQ(editor->GetZoom(), ZQ3EnvelopeControl::kMaxZoom);
    editor->SetScroll(-5.0f);
    EXPECT_FLOAT_EQ(editor->GetScroll(), 0.0f);
    ASSERT_NO_FATAL_FAILURE(drawsOnlyInside("the widest zoom"));
    editor->SetZoom(0.0f);
    EXPECT_FLOAT_EQ(editor->GetZoom(), ZQ3EnvelopeControl::kMinZoom);
    editor->SetScroll(1e30f);
    editor->SetTempoSync(true);
    ASSERT_NO_FATAL_FAILURE(drawsOnlyInside("far scrolled in tempo sync"));
    editor->SetScroll(0.0f);
    editor->SetLevelRange(1.0f, 0.0f);
    ASSERT_NO_FATAL_FAILURE(drawsOnlyInside("inverted levels"));
    editor->setRect({200, 10, 200, 130});
    ASSERT_NO_FATAL_FAILURE(drawsOnlyInside("no width"));
    // Clicks and a fit on nothing change nothing.
    RightClick({200, 60});
    Button({200, 60}, UIA::kDoubleClick);
    EXPECT_EQ(editor->GetStages().size(), 3u);
    editor->setRect({10, 10, 410, 130});
    editor->SetLevelRange(0.0f, 1.0f);
    EXPECT_EQ(editor->GetInnerRect(), (OV::GP::Rect{14, 14, 406, 115}));

    // An instrument's file with values no envelope can have: shown as no
    // time, the lowest level and a straight curve.
    {
        BEngine::EditLock lock(*engine, 0);
        BParEnv_ZQ3& block = Group().internalModulators.Get(0)->env.zq3;
        block.times[1] = std::numeric_limits<float>::quiet_NaN();
        block.levels[0] = std::numeric_limits<float>::infinity();
        block.curves[2] = std::numeric_limits<float>::quiet_NaN();
    }
    ASSERT_TRUE(binding.Refresh());
    EXPECT_EQ(editor->GetStages()[1].time, 0.0f);
    EXPECT_EQ(editor->GetStages()[0].level, 0.0f);
    EXPECT_EQ(editor->GetStages()[2].curve, 0.5f);
    ASSERT_NO_FATAL_FAILURE(drawsOnlyInside("a file's impossible values"));
}

} // namespace
} // namespace zq3_envelope_form_test
