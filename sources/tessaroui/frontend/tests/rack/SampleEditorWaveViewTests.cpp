// The wave editor's waveform view as the program builds it from its
// resources, on a rack a host plays through its own render entry: the
// selected zone's stereo sample fitted to the view in two lanes, its loop
// dragged at its end (the loop page follows, the audition repeats the new
// loop), a loop drawn with the right button, the sample start dragged, the
// rubber band zooming in and stepping back, the selected loop's crossfade
// rising before it, and the selection in the zone envelopes tab, each
// gesture through the rack's event path.

#include "engine/core/BEngineZoneOperations.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SampleLoopTransport.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SampleEditorTabArea.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/RubberBandZoom.h"
#include "tessaroui/widgets/SampleBoundary.h"
#include "tessaroui/widgets/SampleLoopsControl.h"
#include "tessaroui/widgets/SampleTimeScale.h"
#include "tessaroui/widgets/SelectionCtrl.h"
#include "tessaroui/widgets/WaveFormDisplay.h"
#include "testing/GoldenPicture.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace sample_editor_wave_view_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using OV::GP::Point;

constexpr int32_t kFileRate = 44100;
constexpr int32_t kFrames = 22050;
constexpr double kToneHz = 441.0;
constexpr int32_t kLoopStart = 4410;
constexpr int32_t kLoopLength = 4410;
// The sample fitted to the view's 633 pixels.
constexpr int32_t kFitZoom = (kFrames + 632) / 633;
// Right is a constant: each of its columns has its minimum at its maximum.
constexpr float kRightLevel = 0.5f;

class SampleEditorWaveViewTest : public rack_test::RackEditorTest {
protected:
    void SetUp() override
    {
        RackEditorTest::SetUp();
        if (HasFatalFailure()) return;
        SetPreviewVolume(*engine, 0.5f);
        InstEditSubFormCtrl* host = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kWaveEditorSwitchId, &BProgram::editorOpenSample,
                                              &InstEdit::GetWaveEditorHost, host));
        panel = dynamic_cast<SampleEditorModule*>(host->getSubForm());
        ASSERT_NE(panel, nullptr);
        view = panel->GetWaveView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetDisplay(), nullptr);
        ASSERT_NE(view->GetLoops(), nullptr);
        Tick();
    }
    // One zone over the keyboard with a stereo sample; loop 0 is its second
    // tenth of a second.
    void WriteInstrument() override
    {
        sample_signals::Signal signal = sample_signals::Sine(kFrames, kFileRate, kToneHz, 0.25);
        signal.push_back(std::vector<float>(size_t(kFrames), kRightLevel));
        SaveLoopedZoneInstrument(signal, kFileRate, "stereo.wav", "Stereo", kLoopStart, kLoopLength);
    }

    BZone& Zone() { return *Program().GetZone(0); }
    const BLoop& Loop(int32_t n) { return *Zone().loops.GetLoop(n); }

    // A point of the view's content in the rack's coordinates.
    Point RackPoint(VUX::Form& form, Point content)
    {
        form.formPointToWindow(content);
        Point origin{0, 0};
        rack->formPointToWindow(origin);
        return {content.x - origin.x, content.y - origin.y};
    }
    Point ViewPoint(int32_t x, int32_t y) { return RackPoint(*view, {x, y}); }
    void Button(Point at, int32_t click, int32_t button = UIA::kLeftButton, uint32_t modifiers = 0)
    {
        UIA::MouseButtonRecord record{at.x, at.y, modifiers, button, click};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    void Move(Point at, uint32_t modifiers = 0)
    {
        UIA::MouseMoveRecord record{at.x, at.y, modifiers};
        rack->onEvent(UIA::WindowEvent::kMouseMove, &record, 0);
    }
    // A press at `from`, moves in `steps` steps to `to` (a look at the
    // view after `look` of them), a release there.
    void Drag(Point from, Point to, int32_t button = UIA::kLeftButton, uint32_t modifiers = 0, int32_t steps = 4,
              const char* during = nullptr)
    {
        Button(from, UIA::kButtonDown, button, modifiers);
        for (int32_t k = 1; k <= steps; ++k) {
            Move({from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps}, modifiers);
            if (during != nullptr && k == steps / 2) ExpectViewGolden(during);
        }
        Button(to, UIA::kButtonUp, button, modifiers);
        Tick();
    }
    // The view as the rack paints it, against its golden picture.
    void ExpectViewGolden(const char* golden)
    {
        Tick();
        const VUX::Control* host = panel->findControl(SampleEditorModule::kWaveViewId);
        ASSERT_NE(host, nullptr);
        OV::GP::Rect r = host->getRect();
        panel->formRectToWindow(r);
        Point origin{0, 0};
        rack->formPointToWindow(origin);
        r = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kEditorRackWidth, r.bottom, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kEditorRackWidth, r.bottom}));
        UIA::Picture shown;
        ASSERT_TRUE(shown.setSize(r.width(), r.height(), true));
        UIA::Picture::copyPictureRect(shown, 0, 0, r.width(), r.height(), canvas, r.left, r.top);
        testing_support::expectMatchesGoldenPicture(shown.pixels(), shown.width(), shown.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), golden,
                                                    "tessarorack_tests", 8, 100);
    }
    // The loop's x in the view at the zone's scale.
    static int32_t X(int64_t frame) { return int32_t(frame / kFitZoom); }
    int32_t LoopY() const { return WaveFormForm::kTimeScaleHeight + 20; }

    std::vector<float> Render(size_t frames, uint32_t length)
    {
        std::vector<float> left;
        while (left.size() < frames) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
            Tick();
        }
        return left;
    }
    // The largest difference between the signal and itself `lag` frames later.
    static float LagError(const std::vector<float>& signal, size_t from, size_t count, size_t lag)
    {
        float worst = 0.0f;
        for (size_t i = from; i < from + count && i + lag < signal.size(); ++i)
            worst = std::max(worst, std::fabs(signal[i + lag] - signal[i]));
        return worst;
    }

    // A key pressed on the rack, as the window hands it on.
    void Key(uint32_t key)
    {
        UIA::KeyRecord record{key, -1, 1};
        rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
        Tick();
    }
    void Click(Point at)
    {
        Button(at, UIA::kButtonDown);
        Button(at, UIA::kButtonUp);
    }
    // What the audition plays in blocks of `length` until it has ended, with
    // the display's cursor at each tick (one each 441 frames or block).
    struct Heard {
        std::vector<float> left;
        std::vector<int32_t> cursors;
    };
    Heard RenderAudition(uint32_t length, size_t limit)
    {
        Heard heard;
        size_t sinceTick = 0;
        while (heard.left.size() < limit) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            heard.left.insert(heard.left.end(), channel, channel + length);
            sinceTick += length;
            if (sinceTick < 441) continue;
            sinceTick = 0;
            Tick();
            heard.cursors.push_back(view->GetDisplay()->playCursor);
            if (IsPreviewIdle(*engine)) break;
        }
        Tick();
        return heard;
    }
    // The first and one past the last frame that sound.
    static std::pair<size_t, size_t> Sounding(const std::vector<float>& signal)
    {
        size_t first = signal.size();
        size_t end = 0;
        for (size_t i = 0; i < signal.size(); ++i)
            if (std::fabs(signal[i]) > 1e-6f) {
                first = std::min(first, i);
                end = i + 1;
            }
        return {first, end};
    }

    SampleEditorModule* panel = nullptr;
    WaveFormForm* view = nullptr;
};

// A sample of 10,000 frames in a view 600 pixels wide.
class SampleEditorTenThousandFramesTest : public SampleEditorWaveViewTest {
protected:
    void SetUp() override
    {
        SampleEditorWaveViewTest::SetUp();
        if (HasFatalFailure()) return;
        view->setViewSize({600, view->getViewRect().height()});
        panel->RefreshFromEngine();
    }
    void WriteInstrument() override
    {
        SaveLoopedZoneInstrument(sample_signals::Sine(10000, kFileRate, kToneHz, 0.25), kFileRate, "short.wav",
                                 "Short", 2000, 1000);
    }
};

TEST_F(SampleEditorWaveViewTest, TheStereoSampleFitsTheViewInTwoLanesWithTheLoopOverIt)
{
    EXPECT_EQ(Zone().zoomScaleX, kFitZoom);
    WaveFormDisplay& display = *view->GetDisplay();
    EXPECT_EQ(display.GetChannelCount(), 2);
    EXPECT_EQ(display.getRect().width(), (kFrames + kFitZoom - 1) / kFitZoom);
    // Two lanes of (visible height + 2) / 2 - 2 pixels, 2 apart.
    const OV::GP::Rect upper = display.LaneRect(0, 2);
    const OV::GP::Rect lower = display.LaneRect(1, 2);
    EXPECT_EQ(upper.height(), (display.visibleHeight + 2) / 2 - 2);
    EXPECT_EQ(lower.top, upper.bottom + 2);
    EXPECT_EQ(lower.height(), upper.height());
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-stereo"));

    // The constant right channel is a one-pixel line at its level in the lower lane.
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(display.getRect().right, display.getRect().bottom, true));
    canvas.clear(0xFF000000);
    display.paint(canvas, OV::GP::Region(display.getRect()));
    const float m = float((display.getRect().height() + 2) / 2 - 2) * 0.5f;
    const int32_t yc = int32_t(float(lower.top) + m);
    const int32_t level = int32_t(float(yc) - m * kRightLevel);
    // Anti-aliasing spreads the one-pixel line onto its neighbours' rows.
    int32_t lit = 0;
    for (int32_t y = lower.top; y < lower.bottom; ++y)
        if ((canvas.pixels()[y * canvas.width() + 300] & 0xFFFFFF) != 0 && y != yc) ++lit;
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 3);
    EXPECT_NE(canvas.pixels()[level * canvas.width() + 300] & 0xFFFFFF, 0u);
}

TEST_F(SampleEditorWaveViewTest, DraggingTheLoopEndStopsAtFourFramesAndTheLoopPageAndTheAuditionFollow)
{
    SampleLoopsControl& loops = *view->GetLoops();
    const int32_t endX = X(kLoopStart + kLoopLength);
    ASSERT_EQ(loops.HitTest({endX, LoopY()}).kind, SampleLoopsControl::kEndEdge);
    // Ten pixels to the left: 350 frames shorter; the page shows the new end.
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(endX, LoopY()), ViewPoint(endX - 10, LoopY()), UIA::kLeftButton, 0, 4,
                                 "wave-view-loop-end-dragging"));
    const int32_t shortened = kLoopLength - 10 * kFitZoom;
    EXPECT_EQ(Loop(0).length, shortened);
    EXPECT_EQ(Loop(0).liveLength, shortened);
    EXPECT_EQ(Loop(0).start, kLoopStart);
    SESampleLoop* page = panel->GetLoopPage();
    ASSERT_NE(page, nullptr);
    const auto* endEdit = dynamic_cast<const VUX::ValueEditControl*>(page->findControl(SESampleLoop::kEndEditId));
    ASSERT_NE(endEdit, nullptr);
    EXPECT_EQ(std::lround(endEdit->value().getNumber()), kLoopStart + shortened);
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-loop-end-dragged"));

    // The audition of the loop repeats every `shortened` frames, where the
    // old loop's whole periods of the tone repeated every 100.
    ClickControl(*panel, SampleEditorModule::kLoopId);
    ClickControl(*panel, SampleEditorModule::kPlayId);
    const std::vector<float> heard = Render(30000, 509);
    const size_t looping = size_t(kLoopStart + shortened) + 2000;
    EXPECT_LT(LagError(heard, looping, 3000, size_t(shortened)), 1e-4f);
    EXPECT_GT(LagError(heard, looping, 3000, size_t(shortened) + 1), 1e-3f);
    EXPECT_GT(LagError(heard, looping, 3000, 100), 1e-3f);
    ClickControl(*panel, SampleEditorModule::kStopId);

    // Far past the start the loop keeps 4 frames.
    const int32_t newEnd = X(kLoopStart + shortened);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(newEnd, LoopY()), ViewPoint(2, LoopY())));
    EXPECT_EQ(Loop(0).start, kLoopStart);
    EXPECT_EQ(Loop(0).length, 4);
}

TEST_F(SampleEditorWaveViewTest, ADoubleClickOnTheWaveformOpensTheMappingEditorATickLater)
{
    const Point at = ViewPoint(500, LoopY());
    Button(at, UIA::kButtonDown);
    Button(at, UIA::kButtonUp);
    Button(at, UIA::kDoubleClick);
    Button(at, UIA::kButtonUp);
    EXPECT_EQ(Program().editorOpenSample, 1);
    for (int32_t k = 0; k < 4 && Program().editorOpenSample != 0; ++k) Tick();
    EXPECT_EQ(Program().editorOpenSample, 0);
    EXPECT_EQ(Program().editorOpenMap, 1);
}

TEST_F(SampleEditorWaveViewTest, AHugeZoomFromTheFileAndAViewOfNoSizeDrawNothingOutside)
{
    Zone().zoomScaleX = INT32_MAX;
    panel->RefreshFromEngine();
    EXPECT_EQ(view->GetDisplay()->getRect().width(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-huge-zoom"));
    // Gestures at that scale stay inside the sample.
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(0, LoopY()), ViewPoint(10, LoopY()), UIA::kRightButton));
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(300, LoopY()), ViewPoint(310, LoopY()), UIA::kRightButton));
    for (int32_t n = 0; n < BLoopArray::kLoopCount; ++n) {
        if (Loop(n).mode == BLoop::kModeNone) continue;
        EXPECT_GE(Loop(n).start, 0) << n;
        EXPECT_GE(Loop(n).length, 4) << n;
        EXPECT_LE(int64_t{Loop(n).start} + Loop(n).length, kFrames) << n;
    }

    view->setViewSize({0, 0});
    EXPECT_EQ(view->VisibleWidth(), 0);
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(64, 64, true));
    canvas.clear(0xFF000000);
    view->GetDisplay()->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, 64, 64}));
    for (int32_t i = 0; i < 64 * 64; ++i) ASSERT_EQ(canvas.pixels()[i], 0xFF000000u) << i;
}

TEST_F(SampleEditorWaveViewTest, TheLoopMovesWholeAQuarterAsFarWithShiftAndStopsAtTheSampleEnd)
{
    const int32_t middle = X(kLoopStart + kLoopLength / 2);
    ASSERT_EQ(view->GetLoops()->HitTest({middle, LoopY()}).kind, SampleLoopsControl::kMove);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(middle, LoopY()), ViewPoint(middle + 8, LoopY()), UIA::kLeftButton,
                                 UIA::kKeyShift));
    EXPECT_EQ(Loop(0).start, kLoopStart + 2 * kFitZoom);
    EXPECT_EQ(Loop(0).length, kLoopLength);
    // Far to the right its end stops at the last frame.
    const int32_t moved = X(Loop(0).start + kLoopLength / 2);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(moved, LoopY()), ViewPoint(630, LoopY())));
    EXPECT_EQ(Loop(0).length, kLoopLength);
    EXPECT_EQ(int64_t{Loop(0).start} + Loop(0).length, kFrames);
}

TEST_F(SampleEditorWaveViewTest, ARightButtonDragOfFourPixelsDrawsALoopInTheFirstFreeSlotAndOfThreeNothing)
{
    const int32_t x = X(15000);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(x, LoopY()), ViewPoint(x + 3, LoopY()), UIA::kRightButton));
    for (int32_t n = 1; n < BLoopArray::kLoopCount; ++n) EXPECT_EQ(Loop(n).mode, BLoop::kModeNone) << n;
    EXPECT_EQ(Zone().selectedLoopIdx, 0);

    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(x, LoopY()), ViewPoint(x + 4, LoopY()), UIA::kRightButton, 0, 1));
    EXPECT_EQ(Loop(1).mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(Loop(1).start, x * kFitZoom);
    EXPECT_EQ(Loop(1).length, 4 * kFitZoom);
    EXPECT_EQ(Zone().selectedLoopIdx, 1);
    for (int32_t n = 2; n < BLoopArray::kLoopCount; ++n) EXPECT_EQ(Loop(n).mode, BLoop::kModeNone) << n;

    // Drawn leftwards it ends at the press.
    const int32_t y = X(19000);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(y, LoopY()), ViewPoint(y - 8, LoopY()), UIA::kRightButton, 0, 2));
    EXPECT_EQ(Loop(2).mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(int64_t{Loop(2).start} + Loop(2).length, int64_t{y} * kFitZoom);
    EXPECT_EQ(Loop(2).length, 8 * kFitZoom);

    // With every slot taken (a one-shot slot is not free) nothing is drawn.
    for (int32_t n = 3; n < BLoopArray::kLoopCount; ++n) Zone().loops.GetLoop(n)->mode = BLoop::kModeOneShot;
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(x, LoopY()), ViewPoint(x + 20, LoopY()), UIA::kRightButton));
    for (int32_t n = 3; n < BLoopArray::kLoopCount; ++n) {
        EXPECT_EQ(Loop(n).mode, BLoop::kModeOneShot) << n;
        EXPECT_EQ(Loop(n).length, 0) << n;
    }
}

TEST_F(SampleEditorWaveViewTest, TheSelectedLoopsTransportAuditionsItAndRemovesIt)
{
    SampleLoopTransport* transport = view->GetLoopTransport();
    ASSERT_NE(transport, nullptr);
    const VUX::Control* host = view->findControl(WaveFormForm::kLoopTransportId);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->isVisible());
    EXPECT_EQ(host->getRect().left, X(kLoopStart));
    EXPECT_EQ(host->getRect().right, X(kLoopStart + kLoopLength));
    const auto* label = dynamic_cast<const VUX::LabelControl*>(transport->findControl(SampleLoopTransport::kLabelId));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Loop 1");

    // Play repeats the loop's whole periods of the tone, heard past its end.
    ClickControl(*transport, SampleLoopTransport::kPlayId);
    const std::vector<float> heard = Render(15000, 509);
    const size_t looping = size_t(kLoopStart + kLoopLength) + 1000;
    EXPECT_GT(*std::max_element(heard.begin() + long(looping), heard.end()), 0.05f);
    EXPECT_LT(LagError(heard, looping, 3000, size_t(kLoopLength)), 1e-4f);
    Tick();
    const auto* play = dynamic_cast<const VUX::SwitchControl*>(transport->findControl(SampleLoopTransport::kPlayId));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getState(), 1);

    ClickControl(*transport, SampleLoopTransport::kRemoveId);
    Tick();
    EXPECT_EQ(Loop(0).mode, BLoop::kModeNone);
    EXPECT_EQ(Zone().selectedLoopIdx, -1);
    EXPECT_FALSE(host->isVisible());
}

// A crossfade typed on the loop page shows as a ramp ending at the loop's
// start, over the loop area; the loop's start edge still drags.
TEST_F(SampleEditorWaveViewTest, TheSelectedLoopsCrossfadeRisesToItsStart)
{
    XFadeGraph* graph = view->GetCrossfadeGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->isVisible()) << "no crossfade";
    ASSERT_NE(panel->GetLoopPage(), nullptr);
    auto* edit = dynamic_cast<VUX::ValueEditControl*>(panel->GetLoopPage()->findControl(SESampleLoop::kXfadeEditId));
    ASSERT_NE(edit, nullptr);
    constexpr int32_t kFade = 1400;
    edit->setValue(VUX::AlphaNumericalValue::fromInt(kFade), true, 0, nullptr, true);
    Tick();
    ASSERT_EQ(Loop(0).xfadeLength, kFade);
    ASSERT_TRUE(graph->isVisible());
    const OV::GP::Rect r = graph->getRect();
    EXPECT_EQ(r.right, X(kLoopStart));
    EXPECT_EQ(r.width(), kFade / kFitZoom);
    EXPECT_EQ(r.top, view->GetLoops()->getRect().top);
    EXPECT_EQ(r.bottom, view->GetLoops()->getRect().bottom - SampleLoopsControl::kTransportHeight);
    const int32_t n = graph->ValueCount();
    ASSERT_EQ(n, 5 * r.width());
    EXPECT_EQ(graph->StoredValue(0), 0.0f);
    EXPECT_FLOAT_EQ(graph->StoredValue(n - 10), graph->unipolarScale);
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-crossfade"));

    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(X(kLoopStart), LoopY()), ViewPoint(X(kLoopStart) + 10, LoopY())));
    EXPECT_GT(Loop(0).start, kLoopStart);
    EXPECT_EQ(graph->getRect().right, X(Loop(0).start));
}

// "Loop Edit" on the loop page shows the loop's splice: its last frames left
// of the middle, its first ones right of it, one frame a column, the tone
// running on across the seam; the markers, the zoom and the handles rest.
// Another tab ends it; a one-shot loop has none.
TEST_F(SampleEditorWaveViewTest, LoopEditShowsTheLoopsSpliceUntilAnotherTabIsChosen)
{
    ASSERT_NE(panel->GetLoopPage(), nullptr);
    ClickControl(*panel->GetLoopPage(), SESampleLoop::kLoopEditId);
    Tick();
    ASSERT_EQ(Program().loopEditView, 1);
    EXPECT_EQ(view->GetDisplay()->SplicedLoop(), &Loop(0));
    EXPECT_FALSE(view->GetLoops()->isVisible());
    EXPECT_FALSE(view->GetBoundary(0)->isVisible());
    EXPECT_FALSE(view->GetSliceGrid()->isVisible());
    EXPECT_FALSE(view->ZoomIn()) << "the splice shows every frame";
    EXPECT_FALSE(panel->findControl(SampleEditorModule::kZoomSwitchId)->isEnabled());
    EXPECT_EQ(view->GetDisplay()->getRect().width(), view->VisibleWidth());
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-loop-splice"));

    ClickControl(TabArea(*panel), LoopEditSubForm::kSyncSliceTabId);
    Tick();
    EXPECT_EQ(Program().loopEditView, 0);
    ClickControl(TabArea(*panel), LoopEditSubForm::kSampleLoopTabId);
    Tick();
    EXPECT_TRUE(view->GetLoops()->isVisible());

    panel->SetLoopMode(0, BLoop::kModeOneShot, false);
    ClickControl(*panel->GetLoopPage(), SESampleLoop::kLoopEditId);
    Tick();
    EXPECT_EQ(Program().loopEditView, 0) << "a one-shot loop has no splice";
}

TEST_F(SampleEditorWaveViewTest, ALoopTwoPixelsWideHasAFourPixelMoveBandCentredOnIt)
{
    SampleLoopsControl& loops = *view->GetLoops();
    // Loop 0 from x 100 to x 102.
    {
        BLoop& loop = *Zone().loops.GetLoop(0);
        loop.start = 100 * kFitZoom;
        loop.length = 2 * kFitZoom;
    }
    const int32_t y = LoopY();
    struct Case {
        int32_t x;
        int32_t kind;
    };
    const Case cases[] = {{98, SampleLoopsControl::kEndEdge},   {99, SampleLoopsControl::kMove},
                          {102, SampleLoopsControl::kMove},     {103, SampleLoopsControl::kStartEdge},
                          {109, SampleLoopsControl::kStartEdge}, {110, SampleLoopsControl::kNone},
                          {93, SampleLoopsControl::kNone}};
    for (const Case& c : cases) EXPECT_EQ(loops.HitTest({c.x, y}).kind, c.kind) << "x " << c.x;
}

TEST_F(SampleEditorWaveViewTest, TheSampleStartHandleDragsTheZoneStart)
{
    SampleBoundary& start = *view->GetBoundary(SampleBoundary::kStart);
    ASSERT_TRUE(start.isVisible());
    const OV::GP::Rect r = start.getRect();
    const Point handle{r.left + 4, r.bottom - 4};
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(handle.x, handle.y), ViewPoint(handle.x + 20, handle.y)));
    EXPECT_EQ(Zone().sampleStart, 20 * kFitZoom);
    // The handle follows and the panel's edit shows the new start.
    EXPECT_EQ(start.getRect().left, 20);
    const auto* edit =
        dynamic_cast<const VUX::ValueEditControl*>(panel->findControl(SampleEditorModule::kSampleStartEditId));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(std::lround(edit->value().getNumber()), 20 * kFitZoom);
}

TEST_F(SampleEditorWaveViewTest, WithTheZoomSwitchOnAPlainDragZoomsAndLeavesTheLoopAlone)
{
    ClickControl(*panel, SampleEditorModule::kZoomSwitchId);
    ASSERT_TRUE(panel->IsZoomModeOn());
    EXPECT_FALSE(view->GetLoops()->isEnabled());
    const int32_t endX = X(kLoopStart + kLoopLength);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(endX, LoopY()), ViewPoint(endX + 100, LoopY())));
    EXPECT_EQ(Loop(0).length, kLoopLength);
    EXPECT_EQ(Zone().zoomScaleX, 100 * kFitZoom / 633);
    ClickControl(*panel, SampleEditorModule::kZoomSwitchId);
    EXPECT_TRUE(view->GetLoops()->isEnabled());
}

TEST_F(SampleEditorWaveViewTest, AStartHandleDraggedOutOfTheZoomedViewBringsTheViewAlong)
{
    const int32_t y = LoopY();
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(0, y), ViewPoint(100, y), UIA::kLeftButton, UIA::kKeyAlt));
    ASSERT_EQ(Zone().zoomScaleX, 100 * kFitZoom / 633);
    ASSERT_EQ(view->getScrollOffset().x, 0);
    SampleBoundary& start = *view->GetBoundary(SampleBoundary::kStart);
    const OV::GP::Rect r = start.getRect();
    const Point handle = ViewPoint(r.left + 4, r.bottom - 4);
    Button(handle, UIA::kButtonDown);
    Move({handle.x + 640, handle.y});
    EXPECT_TRUE(start.IsDragging());
    EXPECT_EQ(Zone().sampleStart, 640 * Zone().zoomScaleX);
    // The handle stays in view, at its right edge.
    EXPECT_EQ(start.getRect().right + view->getScrollOffset().x, view->VisibleWidth());
    Button({handle.x + 640, handle.y}, UIA::kButtonUp);
    EXPECT_FALSE(start.IsDragging());
}

TEST_F(SampleEditorWaveViewTest, TheRubberBandZoomsToTheDrawnBandAndAnEmptyBandStepsBack)
{
    RubberBandZoom& band = *view->GetRubberBand();
    struct Log : VUX::ControlListener {
        bool onControlEvent(int32_t, int32_t code, void*) override
        {
            if (code == VUX::ControlNotice::kValueChanged) ++notices;
            return false;
        }
        int32_t notices = 0;
    } log;
    band.addListener(&log);
    const int32_t y = LoopY();
    // With Alt, 100 pixels from x 200: that span fills the view.
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(200, y), ViewPoint(300, y + 10), UIA::kLeftButton, UIA::kKeyAlt));
    EXPECT_EQ(log.notices, 1);
    EXPECT_EQ(Zone().zoomScaleX, 100 * kFitZoom / 633);
    EXPECT_EQ(view->FirstVisibleFrame(), int64_t(200 * kFitZoom) / Zone().zoomScaleX * Zone().zoomScaleX);
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-zoomed"));

    // The middle button scrolls by hand: 50 pixels further back.
    const int32_t scrolled = view->getScrollOffset().x;
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(-scrolled + 300, y), ViewPoint(-scrolled + 250, y), UIA::kMiddleButton));
    EXPECT_EQ(view->getScrollOffset().x, scrolled + 50);
    EXPECT_EQ(log.notices, 1);

    // Released where pressed: an empty band, and the view before the zoom.
    const Point here = ViewPoint(-view->getScrollOffset().x + 50, y);
    Button(here, UIA::kButtonDown, UIA::kLeftButton, UIA::kKeyAlt);
    Button(here, UIA::kButtonUp, UIA::kLeftButton, UIA::kKeyAlt);
    EXPECT_EQ(log.notices, 2);
    EXPECT_EQ(band.GetBand().width(), 0);
    EXPECT_EQ(Zone().zoomScaleX, kFitZoom);
    EXPECT_EQ(view->FirstVisibleFrame(), 0);
    // Nothing left to step back to.
    OV::GP::Rect untouched{1, 2, 3, 4};
    EXPECT_EQ(band.PopHistory(untouched), -1);
    EXPECT_EQ(untouched.right, 3);
    band.removeListener(&log);
}

TEST_F(SampleEditorWaveViewTest, WithTheGridOnTheRulerCountsBeatsAndADragToTheLeftRaisesTheTempo)
{
    ClickControl(TabArea(*panel), LoopEditSubForm::kGridId);
    Tick();
    ASSERT_NE(Zone().gridMode, BZone::kGridNone);
    EXPECT_EQ(view->GetTimeScale()->mode, SampleTimeScale::kBarsAndBeats);
    ASSERT_EQ(engine->ZoneOperations().SetZoneTempo(0, 0, 120.0f), 0);
    float before = 0.0f;
    ASSERT_EQ(engine->ZoneOperations().GetZoneTempo(0, 0, before), 0);
    ASSERT_NEAR(before, 120.0f, 0.1f);
    // Half a second a beat: 630 pixels at the fitted zoom.
    ASSERT_NO_FATAL_FAILURE(ExpectViewGolden("wave-view-beats"));
    // At the fitted zoom a pixel is a beat per minute; the zone keeps its
    // tempo as a scale of its own, read back within a tenth.
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(300, 5), ViewPoint(310, 5)));
    float after = 0.0f;
    ASSERT_EQ(engine->ZoneOperations().GetZoneTempo(0, 0, after), 0);
    EXPECT_NEAR(after, before - 10.0f, 0.1f);
    ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(632, 5), ViewPoint(0, 5)));
    ASSERT_EQ(engine->ZoneOperations().GetZoneTempo(0, 0, after), 0);
    EXPECT_NEAR(after, WaveFormForm::kMaxTempo, 0.1f);
    for (int32_t k = 0; k < 2; ++k) ASSERT_NO_FATAL_FAILURE(Drag(ViewPoint(0, 5), ViewPoint(632, 5)));
    ASSERT_EQ(engine->ZoneOperations().GetZoneTempo(0, 0, after), 0);
    EXPECT_NEAR(after, WaveFormForm::kMinTempo, 0.1f);
}

TEST_F(SampleEditorWaveViewTest, TheSelectionsLeftEdgeStopsThirtyTwoFramesBeforeItsEnd)
{
    TabArea(*panel).SelectTab(SampleEditorModule::kZoneEnvelopesTab);
    Tick();
    SelectionCtrl* selection = panel->GetSelectionOverlay();
    ASSERT_NE(selection, nullptr);
    ASSERT_TRUE(selection->isVisible());
    engine->ZoneOperations().SetZoneSelectionStart(0, 0, 3500, false);
    engine->ZoneOperations().SetZoneSelectionLength(0, 0, 7000, false);
    const OV::GP::Rect r = selection->GetSelectionRect();
    ASSERT_EQ(r.left, 3500 / kFitZoom + selection->getRect().left);
    const Point left = RackPoint(*panel, {r.left, r.top + 10});
    const Point nearEnd = RackPoint(*panel, {r.right, r.top + 10});
    ASSERT_NO_FATAL_FAILURE(Drag(left, nearEnd));
    EXPECT_EQ(Zone().editSelectionStart + Zone().editSelectionLength, 10500);
    EXPECT_EQ(Zone().editSelectionLength, SelectionCtrl::kMinLength);

    // Past its end the left edge turns into the right edge from the old end.
    const OV::GP::Rect small = selection->GetSelectionRect();
    const Point edge = RackPoint(*panel, {small.left, r.top + 10});
    ASSERT_NO_FATAL_FAILURE(Drag(edge, RackPoint(*panel, {small.left + 40, r.top + 10})));
    EXPECT_EQ(Zone().editSelectionStart, 10500);
    EXPECT_GT(Zone().editSelectionLength, 32 * kFitZoom);
    // The body dragged beyond the sample's end keeps its length and ends there.
    const int32_t length = Zone().editSelectionLength;
    const OV::GP::Rect body = selection->GetSelectionRect();
    const int32_t inside = (body.left + body.right) / 2;
    ASSERT_EQ(selection->HitTest({inside, r.top + 10}), SelectionCtrl::kBody);
    ASSERT_NO_FATAL_FAILURE(
        Drag(RackPoint(*panel, {inside, r.top + 10}), RackPoint(*panel, {inside + 600, r.top + 10})));
    EXPECT_EQ(Zone().editSelectionLength, length);
    EXPECT_EQ(Zone().editSelectionStart + length, kFrames);

    // A press off the selection clears it and puts the cursor there.
    const Point off = RackPoint(*panel, {selection->getRect().left + 20, r.top + 10});
    Button(off, UIA::kButtonDown);
    Button(off, UIA::kButtonUp);
    EXPECT_EQ(Zone().editSelectionLength, 0);
    EXPECT_EQ(Zone().editCursor, 20 * kFitZoom);
}

// A sample of 3 frames, fewer than a loop holds elsewhere.
class SampleEditorThreeFramesTest : public SampleEditorWaveViewTest {
protected:
    void WriteInstrument() override
    {
        SaveLoopedZoneInstrument(sample_signals::Signal{std::vector<float>{0.5f, -0.5f, 0.25f}}, kFileRate, "tiny.wav",
                                 "Tiny", 0, 3);
    }
};

TEST_F(SampleEditorThreeFramesTest, ALoopSwitchedOnStaysWithinTheSampleAndTheViewShowsEachFrame)
{
    EXPECT_EQ(view->FitZoom(), 1);
    EXPECT_EQ(view->GetDisplay()->getRect().width(), 3);
    EXPECT_FALSE(view->ZoomIn());
    EXPECT_FALSE(view->ZoomOut());
    // The file's loop of 3 frames is too short to load; switched on, loop 0
    // takes the whole sample, 3 frames, not the 4 a loop keeps elsewhere.
    ASSERT_EQ(Loop(0).length, 0);
    ClickControl(TabArea(*panel), LoopEditSubForm::kAllLoopsId);
    EXPECT_NE(Loop(0).mode, BLoop::kModeNone);
    EXPECT_EQ(Loop(0).start, 0);
    EXPECT_EQ(Loop(0).length, 3);
    // Auditioned, the loop, shorter than the voices repeat, plays the three
    // frames through and nothing after them.
    ClickControl(*panel, SampleEditorModule::kLoopId);
    ClickControl(*panel, SampleEditorModule::kPlayId);
    const Heard heard = RenderAudition(17, 1000);
    const auto [first, end] = Sounding(heard.left);
    EXPECT_EQ(end - first, 3u);
    EXPECT_TRUE(IsPreviewIdle(*engine));
    EXPECT_EQ(view->GetDisplay()->playCursor, -1);
}

TEST_F(SampleEditorTenThousandFramesTest, TheSampleFitsAtSeventeenAndThePlusAndMinusKeysZoomBetweenOneAndTheFit)
{
    EXPECT_EQ(view->FitZoom(), 17);
    EXPECT_EQ(Zone().zoomScaleX, 17);
    EXPECT_EQ(view->GetDisplay()->getRect().width(), (10000 + 16) / 17);
    // The keys go to the panel last pressed in.
    Click(ViewPoint(400, LoopY()));
    ASSERT_TRUE(panel->IsActivePanel());
    for (const int32_t expected : {8, 4, 2, 1, 1}) {
        Key('+');
        EXPECT_EQ(Zone().zoomScaleX, expected);
    }
    EXPECT_EQ(view->getBaseSize().width, 10000);
    for (const int32_t expected : {2, 4, 8, 16, 17, 17}) {
        Key('-');
        EXPECT_EQ(Zone().zoomScaleX, expected);
    }
    // The window hands '+' on as Shift with '=', and the keypad's as '+'.
    Key('=' | UIA::kKeyShift);
    EXPECT_EQ(Zone().zoomScaleX, 8);
    Key('+' | UIA::kKeyNumericKeypad);
    EXPECT_EQ(Zone().zoomScaleX, 4);
    Key('-' | UIA::kKeyNumericKeypad);
    EXPECT_EQ(Zone().zoomScaleX, 8);
    // While a value is typed its '-' stays text.
    UIA::setTextEntryActive(true);
    Key('-');
    UIA::setTextEntryActive(false);
    EXPECT_EQ(Zone().zoomScaleX, 8);
}

TEST_F(SampleEditorTenThousandFramesTest, ZoomingKeepsTheViewsPlaceInTheSample)
{
    ASSERT_TRUE(view->ZoomIn(16));
    ASSERT_EQ(Zone().zoomScaleX, 1);
    // Half way along the 9400 pixels of range.
    view->setScrollPosition({-4700, 0}, true);
    ASSERT_TRUE(view->ZoomOut());
    EXPECT_EQ(view->getBaseSize().width, 5000);
    EXPECT_EQ(view->getScrollOffset().x, -2200);
    ASSERT_TRUE(view->ZoomIn());
    EXPECT_EQ(view->getScrollOffset().x, -4700);
    // At the fit there is no range: the view starts at the sample's start.
    ASSERT_TRUE(view->ZoomOut(32));
    EXPECT_EQ(Zone().zoomScaleX, 17);
    EXPECT_EQ(view->getScrollOffset().x, 0);
}

TEST_F(SampleEditorTenThousandFramesTest, AViewOfNoWidthFitsAtOneFramePerPixelAndZoomsWithoutDividingByZero)
{
    view->setViewSize({0, 0});
    panel->RefreshFromEngine();
    EXPECT_EQ(view->FitZoom(), 1);
    EXPECT_FALSE(view->ZoomOut());
    EXPECT_TRUE(view->ZoomIn());
    EXPECT_EQ(view->getScrollOffset().x, 0);
    Click(ViewPoint(0, 0));
    Key('-');
    Key('+');
    // Given its width back, the view fits the sample again.
    view->setViewSize({600, 160});
    panel->RefreshFromEngine();
    EXPECT_EQ(Zone().zoomScaleX, 17);
}

// With Listen on, a click in the waveform puts the cursor there and
// auditions the zone from it to its end; the display's cursor runs along
// and goes when the audition has ended.
TEST_F(SampleEditorWaveViewTest, WithListenOnAClickInTheWaveformAuditionsFromThereAndTheCursorRunsAlong)
{
    TabArea(*panel).SelectTab(SampleEditorModule::kZoneEnvelopesTab);
    Tick();
    ClickControl(*panel, SampleEditorModule::kAutoPrelistenId);
    ASSERT_TRUE(panel->IsSwitchOn(SampleEditorModule::kAutoPrelistenId));
    struct Case {
        uint32_t length;
        int32_t x;
    };
    // Never on a multiple of 50 frames, where the tone starts at 0.
    for (const auto [length, x] : {Case{1, 101}, Case{17, 113}, Case{33, 127}, Case{100, 139}, Case{441, 151}}) {
        SCOPED_TRACE("buffers of " + std::to_string(length));
        Click(ViewPoint(x, LoopY()));
        const int32_t cursor = Zone().editCursor;
        ASSERT_EQ(cursor, x * kFitZoom);
        const Heard heard = RenderAudition(length, 40000);
        const auto [first, end] = Sounding(heard.left);
        EXPECT_LE(first, size_t(length));
        EXPECT_EQ(end - first, size_t(kFrames - cursor));
        // The tone as the sample holds it from the cursor on.
        double correlation = 0.0;
        double heardPower = 0.0;
        double expectedPower = 0.0;
        for (size_t i = first; i < end; ++i) {
            const double expected = std::sin(2.0 * M_PI * kToneHz * double(cursor + int64_t(i - first)) / kFileRate);
            correlation += heard.left[i] * expected;
            heardPower += double(heard.left[i]) * heard.left[i];
            expectedPower += expected * expected;
        }
        EXPECT_GT(correlation / std::sqrt(heardPower * expectedPower), 0.999);
        ASSERT_GE(heard.cursors.size(), 3u);
        EXPECT_GE(heard.cursors.front(), cursor);
        EXPECT_TRUE(std::is_sorted(heard.cursors.begin(), heard.cursors.end() - 1));
        EXPECT_GT(heard.cursors[heard.cursors.size() - 2], heard.cursors.front());
        EXPECT_LT(heard.cursors[heard.cursors.size() - 2], kFrames);
        EXPECT_EQ(view->GetDisplay()->playCursor, -1);
    }
    // Listen off: a click moves the cursor and plays nothing.
    ClickControl(*panel, SampleEditorModule::kAutoPrelistenId);
    Click(ViewPoint(300, LoopY()));
    EXPECT_EQ(Zone().editCursor, 300 * kFitZoom);
    const Heard silent = RenderAudition(441, 4410);
    EXPECT_EQ(Sounding(silent.left).second, 0u);
}

// Stop ends the audition Play began; following, the view keeps the cursor
// in its middle and goes back to where it was when the audition ends.
TEST_F(SampleEditorWaveViewTest, FollowKeepsTheCursorInTheMiddleAndStopEndsTheAudition)
{
    ClickControl(*panel, SampleEditorModule::kFollowPlaybackId);
    ASSERT_TRUE(BAppSettings::Get().playbackAutoScroll);
    ASSERT_TRUE(view->ZoomIn(8));
    const int32_t zoom = Zone().zoomScaleX;
    ASSERT_EQ(zoom, kFitZoom / 8);
    view->setScrollPosition({-100, 0}, true);
    ClickControl(*panel, SampleEditorModule::kPlayId);
    for (int32_t k = 0; k < 30; ++k) {
        EXPECT_TRUE(host->renderBuffer(441));
        Tick();
        const int32_t shown = view->GetDisplay()->playCursor;
        ASSERT_GE(shown, 0);
        const int32_t expected = std::max(std::min(view->VisibleWidth() / 2 - shown / zoom, 0),
                                          view->VisibleWidth() - view->getBaseSize().width);
        EXPECT_EQ(view->getScrollOffset().x, expected) << k;
    }
    EXPECT_GT(view->GetDisplay()->playCursor, 30 * 441 - 882);
    ClickControl(*panel, SampleEditorModule::kStopId);
    const Heard rest = RenderAudition(33, 4410);
    // The stop fades out within 10 ms and a block.
    EXPECT_LT(Sounding(rest.left).second, 441u + 33u);
    EXPECT_TRUE(IsPreviewIdle(*engine));
    EXPECT_EQ(view->GetDisplay()->playCursor, -1);
    EXPECT_EQ(view->getScrollOffset().x, -100);
    ClickControl(*panel, SampleEditorModule::kFollowPlaybackId);
    EXPECT_FALSE(BAppSettings::Get().playbackAutoScroll);
}

// With Listen on, a slice picked while an audition plays and no block
// renders (the device stopped) asks the audition to stop and returns without
// waiting for it; the next blocks end it, and the slice picked again plays.
TEST_F(SampleEditorWaveViewTest, ASlicePickedWhileNoBlockRendersReturnsAndTheNextPickPlaysIt)
{
    ClickControl(TabArea(*panel), LoopEditSubForm::kSyncSliceTabId);
    Tick();
    ClickControl(TabArea(*panel), LoopEditSubForm::kGridId);
    Tick();
    ASSERT_NE(Zone().gridMode, BZone::kGridNone);
    ASSERT_GE(Zone().slices.GetCount(), 3);
    ClickControl(*panel, SampleEditorModule::kAutoPrelistenId);
    ClickControl(*panel, SampleEditorModule::kPlayId);
    EXPECT_TRUE(host->renderBuffer(100));
    ASSERT_TRUE(IsPreviewPlaying(*engine));

    const int32_t first = Zone().slices.GetEntryFirst(1);
    const int32_t next = Zone().slices.GetEntryFirst(2);
    const Point slice = ViewPoint((first + next) / 2 / kFitZoom, LoopY() + 20);
    Click(slice);
    EXPECT_EQ(view->GetSelectedSlice(), 1);
    EXPECT_FALSE(IsPreviewPlaying(*engine)) << "asked to stop";
    const Heard fading = RenderAudition(33, 4410);
    EXPECT_LT(Sounding(fading.left).second, 441u + 33u) << "the zone faded out";
    ASSERT_TRUE(IsPreviewIdle(*engine));

    Click(slice);
    const Heard heard = RenderAudition(17, 30000);
    const auto [from, end] = Sounding(heard.left);
    EXPECT_NEAR(double(end - from), double(next - first), 2.0);
}

// With Listen on, the loop is heard looped while its end is dragged and
// falls silent when the drag ends; with Listen off a drag plays nothing.
TEST_F(SampleEditorWaveViewTest, WithListenOnALoopDraggedIsHeardUntilTheDragEnds)
{
    const int32_t endX = X(kLoopStart + kLoopLength);
    for (const bool listen : {true, false}) {
        SCOPED_TRACE(listen ? "Listen on" : "Listen off");
        ClickControl(*panel, SampleEditorModule::kAutoPrelistenId);
        ASSERT_EQ(panel->IsSwitchOn(SampleEditorModule::kAutoPrelistenId), listen);
        const int32_t from = X(Loop(0).start + Loop(0).length);
        Button(ViewPoint(from, LoopY()), UIA::kButtonDown);
        Move(ViewPoint(from - 5, LoopY()));
        EXPECT_TRUE(host->renderBuffer(441));
        Tick();
        EXPECT_EQ(IsPreviewPlaying(*engine), listen);
        const Heard during = RenderAudition(441, 2 * size_t(kLoopLength));
        EXPECT_EQ(Sounding(during.left).second > 0, listen);
        Button(ViewPoint(from - 5, LoopY()), UIA::kButtonUp);
        Tick();
        const Heard after = RenderAudition(33, 4410);
        EXPECT_LT(Sounding(after.left).second, 441u + 33u);
        EXPECT_TRUE(IsPreviewIdle(*engine));
    }
    EXPECT_EQ(X(Loop(0).start + Loop(0).length), endX - 10);
}

} // namespace
} // namespace sample_editor_wave_view_test
