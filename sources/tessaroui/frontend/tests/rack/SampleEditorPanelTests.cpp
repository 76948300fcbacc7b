// The wave editor in the edit view as the program builds it from its
// resources, on a rack a host plays through its own render entry: the tab
// bar's switch opens it on the selected zone, its play button auditions the
// zone once, with Loop on its current loop until Stop, heard at the preview
// gain and the sample's pitch, in odd buffer lengths and across a rate change.

#include "engine/core/BInstrument.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/patch/SliceTable.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/frontend/InstHeaderBase.h"
#include "tessaroui/frontend/InstHeaderBigSFC.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SEZoneEnvelopes.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SampleEditorTabArea.h"
#include "formats/patch/tests/RenderingAside.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/ZLEnvEditor.h"
#include "tessaroui/widgets/ZoneEnvTransport.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/parameters/ModulationTargetNames.h"
#include "vux/core/src/controls/LabelControl.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sample_editor_panel_test {
namespace {

namespace VUX = OV::VUX;

constexpr double kToneHz = 441.0;
constexpr int32_t kFileRate = 44100;
constexpr int32_t kFrames = 22050;
constexpr double kAmplitude = 0.25;
constexpr float kPreviewGain = 0.5f;
constexpr int32_t kLoopStart = 4410;
constexpr int32_t kLoopLength = 4410;
// Below this the output is silence.
constexpr float kSilence = 1e-6f;

class SampleEditorPanelTest : public rack_test::RackEditorTest {
protected:
    void SetUp() override
    {
        savedPreviewVolume_ = BAppSettings::Get().previewVolume;
        RackEditorTest::SetUp();
        if (engine != nullptr) SetPreviewVolume(*engine, kPreviewGain);
    }
    void TearDown() override
    {
        RackEditorTest::TearDown();
        BAppSettings::Get().previewVolume = savedPreviewVolume_;
    }
    // One zone over the keyboard whose loop 0 is its second tenth of a second.
    void WriteInstrument() override
    {
        SaveLoopedZoneInstrument(sample_signals::Sine(kFrames, kFileRate, kToneHz, kAmplitude), kFileRate, "tone.wav",
                                 "Tone", kLoopStart, kLoopLength);
    }

    // The edit view, then the wave editor by its switch in the tab bar.
    void OpenWaveEditor()
    {
        InstEditSubFormCtrl* host = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kWaveEditorSwitchId, &BProgram::editorOpenSample,
                                              &InstEdit::GetWaveEditorHost, host));
        panel = dynamic_cast<SampleEditorModule*>(host->getSubForm());
        ASSERT_NE(panel, nullptr);
    }

    std::string LabelText(int32_t id)
    {
        const auto* label = dynamic_cast<const VUX::LabelControl*>(panel->findControl(id));
        return label != nullptr ? label->getText() : std::string("(no label)");
    }
    int32_t SwitchState(const VUX::Form& form, int32_t id)
    {
        const auto* button = dynamic_cast<const VUX::SwitchControl*>(form.findControl(id));
        return button != nullptr ? button->getState() : -1;
    }
    int32_t SwitchState(int32_t id) { return SwitchState(*panel, id); }

    // `frames` of the left output in buffers of `length`, a tick of the
    // interface after each.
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
    static size_t FirstSound(const std::vector<float>& signal, size_t from = 0)
    {
        for (size_t i = from; i < signal.size(); ++i)
            if (std::fabs(signal[i]) > kSilence) return i;
        return signal.size();
    }
    static size_t LastSound(const std::vector<float>& signal)
    {
        for (size_t i = signal.size(); i > 0; --i)
            if (std::fabs(signal[i - 1]) > kSilence) return i - 1;
        return 0;
    }
    static double MeasuredHz(const std::vector<float>& signal, size_t from, size_t to, double rate)
    {
        double first = -1.0, last = -1.0;
        int32_t crossings = 0;
        for (size_t i = from + 1; i < to && i < signal.size(); ++i) {
            if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
                const double at = double(i - 1) + double(-signal[i - 1]) / double(signal[i] - signal[i - 1]);
                if (first < 0.0) first = at;
                last = at;
                ++crossings;
            }
        }
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }

    // The first 100 frames heard are the file's from `frame`, at the preview gain.
    static void ExpectPlayedFrom(const std::vector<float>& heard, int32_t frame)
    {
        const size_t onset = FirstSound(heard);
        ASSERT_LT(onset, 4u);
        for (size_t k = 0; k < 100; ++k) {
            const double phase = 2.0 * M_PI * kToneHz * double(size_t(frame) + k) / kFileRate;
            const double file = double(std::lrint(float(kAmplitude * std::sin(phase)) * 32768.0f)) / 32768.0;
            ASSERT_NEAR(heard[onset + k], kPreviewGain * file, 1e-4) << "frame " << k;
        }
    }
    void Type(int32_t id, int32_t value)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(panel->findControl(id));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled());
        edit->setValue(VUX::AlphaNumericalValue::fromInt(value), true, 0, nullptr, true);
    }
    // A press on the edit, moves `dy` pixels up in steps, a release: the
    // drag the pointer gives, through the rack's event path.
    void DragEdit(int32_t id, int32_t dy)
    {
        ASSERT_NE(panel->findControl(id), nullptr);
        const OV::GP::Point at = RackPointOf(*panel, id);
        OV::UIA::MouseButtonRecord press{at.x, at.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        for (int32_t k = 1; k <= 4; ++k) {
            OV::UIA::MouseMoveRecord move{at.x, at.y - dy * k / 4, 0};
            rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        }
        OV::UIA::MouseButtonRecord release{at.x, at.y - dy, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    }
    std::string Shown(int32_t id)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(panel->findControl(id));
        return edit != nullptr ? edit->shownText() : "<none>";
    }

    // The loop page's edits, switches and mode menu, as a user works them.
    SESampleLoop& Page()
    {
        SESampleLoop* page = panel->GetLoopPage();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    void TypeOnPage(int32_t id, double value)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(Page().findControl(id));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled());
        edit->setValue(VUX::AlphaNumericalValue::fromDouble(value), true, 0, nullptr, true);
    }
    std::string ShownOnPage(int32_t id)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(Page().findControl(id));
        return edit != nullptr ? edit->shownText() : "<none>";
    }
    int32_t PageSwitch(int32_t id)
    {
        const auto* button = dynamic_cast<const VUX::SwitchControl*>(Page().findControl(id));
        return button != nullptr ? button->getState() : -1;
    }
    bool PageEnabled(int32_t id)
    {
        const VUX::Control* control = Page().findControl(id);
        return control != nullptr && control->isEnabled();
    }
    // The mode menu opened by a press and its entry `row` chosen.
    void ChooseMode(int32_t row)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(Page().findControl(SESampleLoop::kModeMenuId));
        ASSERT_NE(menu, nullptr);
        const OV::GP::Point at = RackPointOf(Page(), SESampleLoop::kModeMenuId);
        OV::UIA::MouseButtonRecord press{at.x, at.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        popup.activateEntry({row});
        OV::UIA::MouseButtonRecord release = press;
        release.click = OV::UIA::kButtonUp;
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
        Tick();
    }
    // A note at the root key held for `frames` in buffers of `length`, then
    // released and rung out.
    std::vector<float> HeldNote(size_t frames, uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> heard = Render(frames, length);
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(8000, 441);
        return heard;
    }
    // How many of the last 3000 frames repeat those `period` frames before.
    static size_t Repeating(const std::vector<float>& heard, size_t period, float tolerance = 1e-5f)
    {
        size_t same = 0;
        for (size_t i = heard.size() - 3000; i < heard.size(); ++i)
            same += std::fabs(heard[i] - heard[i - period]) < tolerance ? 1 : 0;
        return same;
    }

    SampleEditorModule* panel = nullptr;
    int32_t savedPreviewVolume_ = 0;
};

TEST_F(SampleEditorPanelTest, TheTabBarsSwitchOpensTheEditorOnTheSelectedZonesSampleAndItsCloseBoxHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    EXPECT_EQ(LabelText(SampleEditorModule::kSampleNameLabelId), "tone.wav");
    EXPECT_EQ(LabelText(SampleEditorModule::kBitDepthLabelId), "16");
    EXPECT_EQ(LabelText(SampleEditorModule::kSampleRateLabelId), "44100");
    EXPECT_EQ(LabelText(SampleEditorModule::kLengthLabelId), "0.50s");

    // Without a selected zone every label shows its empty state.
    Program().selectedZoneIndex = -1;
    panel->RefreshFromEngine();
    for (int32_t id : {SampleEditorModule::kSampleNameLabelId, SampleEditorModule::kBitDepthLabelId,
                       SampleEditorModule::kSampleRateLabelId, SampleEditorModule::kLengthLabelId})
        EXPECT_EQ(LabelText(id), "-") << "label " << id;
    Program().selectedZoneIndex = 0;

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kCloseId));
    Tick();
    rack->UpdateLayout();
    EXPECT_EQ(Program().editorOpenSample, 0);
    EXPECT_FALSE(edit->GetWaveEditorHost()->isVisible());
}

// The pointer coming onto the sample's name starts the count at 1; the
// fourteenth tick after brings it to 15 and shows the full path; leaving hides it.
TEST_F(SampleEditorPanelTest, ThePointerRestingOnTheSampleNameShowsItsPathOnTheFourteenthTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    InfoBar* bar = manager->GetInfoBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetHelpText(), nullptr);
    const auto moveTo = [&](int32_t controlId, int32_t dx) {
        const VUX::Control* control = panel->findControl(controlId);
        OV::GP::Point at{control->getRect().left + dx, (control->getRect().top + control->getRect().bottom) / 2};
        panel->formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        OV::UIA::MouseMoveRecord record{at.x - origin.x, at.y - origin.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
    };
    const std::string path = Program().GetZone(0)->GetSample()->path.ToString();
    moveTo(SampleEditorModule::kSampleNameLabelId, 4);
    for (int32_t tick = 1; tick < SampleEditorModule::kHintTicks - 1; ++tick) Tick();
    EXPECT_NE(bar->GetHelpText()->getText(), path) << "not before the fifteenth tick";
    Tick();
    EXPECT_EQ(panel->GetHoverTicks(), SampleEditorModule::kHintTicks);
    EXPECT_EQ(bar->GetHelpText()->getText(), path);
    moveTo(SampleEditorModule::kPlayId, 4);
    EXPECT_EQ(panel->GetHoverTicks(), 0);
    EXPECT_NE(bar->GetHelpText()->getText(), path);
}

// Play with Loop off: the zone from its start to its end, once; with Loop
// on: its current loop until Stop, which fades it out.
TEST_F(SampleEditorPanelTest, PlayAuditionsTheZoneOnceAndWithLoopOnItsCurrentLoopUntilStop)
{
    EXPECT_EQ(BAppSettings::Get().previewVolume, 600) << "the stored volume of half the gain";
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    const double expectedDb = 20.0 * std::log10(kAmplitude * kPreviewGain);
    struct Case {
        uint32_t length;
        float rate;
    };
    for (const Case c : {Case{17, 44100.0f}, Case{441, 44100.0f}, Case{100, 48000.0f}, Case{33, 48000.0f}}) {
        SCOPED_TRACE("buffers of " + std::to_string(c.length) + " at " + std::to_string(int(c.rate)));
        if (engine->GetSampleRate() != c.rate) engine->SetSampleRate(c.rate);
        const double sampleFrames = double(kFrames) * c.rate / kFileRate;

        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
        std::vector<float> once = Render(size_t(sampleFrames) + 4 * c.length + 2000, c.length);
        // The voice starts with the first block after the press.
        EXPECT_LT(FirstSound(once), 4u);
        EXPECT_NEAR(double(LastSound(once)), sampleFrames, 4.0);
        EXPECT_NEAR(MeasuredHz(once, 1000, size_t(sampleFrames) - 1000, c.rate), kToneHz, 1.0);
        EXPECT_NEAR(sample_signals::PeakDb(once, 1000, size_t(sampleFrames) - 1000), expectedDb, 0.1);
        EXPECT_EQ(SwitchState(SampleEditorModule::kPlayId), 0) << "the play switch shows the audition ended";

        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kLoopId));
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
        const double loopFrames = double(kLoopLength) * c.rate / kFileRate;
        std::vector<float> looped = Render(size_t(3 * sampleFrames), c.length);
        EXPECT_LT(FirstSound(looped), 4u);
        EXPECT_EQ(SwitchState(SampleEditorModule::kPlayId), 1) << "the play switch shows the audition playing";
        // Long past the sample's end it still plays, repeating once a loop length.
        EXPECT_NEAR(sample_signals::PeakDb(looped, looped.size() - 2000, looped.size()), expectedDb, 0.1);
        if (c.rate == float(kFileRate)) {
            size_t same = 0;
            for (size_t i = looped.size() - 3000; i < looped.size(); ++i)
                same += std::fabs(looped[i] - looped[i - kLoopLength]) < 1e-5f ? 1 : 0;
            EXPECT_EQ(same, 3000u) << "the last frames repeat those a loop length before";
        }
        EXPECT_NEAR(MeasuredHz(looped, looped.size() - size_t(loopFrames), looped.size(), c.rate), kToneHz, 1.5);

        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kStopId));
        std::vector<float> stopped = Render(4000, c.length);
        EXPECT_LT(sample_signals::PeakDb(stopped, 2000, stopped.size()), -120.0) << "Stop fades the audition out";
        EXPECT_EQ(SwitchState(SampleEditorModule::kPlayId), 0);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kLoopId));
        Render(2000, c.length);
    }
}

// Typed start and end: what the audition and the notes play; one undo
// step each, undone in turn.
TEST_F(SampleEditorPanelTest, TheStartAndEndEditsMoveWhatTheZoneAndItsAuditionPlayAndUndoRestoresThem)
{
    constexpr int32_t kStart = 11025;
    constexpr int32_t kEnd = 16537;
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    EXPECT_EQ(Shown(SampleEditorModule::kSampleStartEditId), "0");
    EXPECT_EQ(Shown(SampleEditorModule::kSampleEndEditId), "22050") << "the end as a frame position";
    EXPECT_EQ(Shown(SampleEditorModule::kStartModRangeEditId), "0");
    engine->ResetUndoHistory(0);
    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(Type(SampleEditorModule::kSampleStartEditId, kStart));
    ASSERT_NO_FATAL_FAILURE(Type(SampleEditorModule::kSampleEndEditId, kEnd));
    EXPECT_EQ(Program().GetZone(0)->sampleStart, kStart);
    EXPECT_EQ(Program().GetZone(0)->sampleEnd, kEnd - kFrames) << "stored as an offset from the sample's end";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 2);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
    const std::vector<float> audition = Render(kFrames, 17);
    ExpectPlayedFrom(audition, kStart);
    EXPECT_NEAR(double(LastSound(audition) + 1 - FirstSound(audition)), double(kEnd - kStart), 4.0);
    // A note at the root key starts there too, a note-off in its buffer.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, 127));
    const std::vector<float> note = Render(kFrames, 441);
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    EXPECT_EQ(FirstSound(note), 5u);
    EXPECT_NEAR(double(LastSound(note) + 1 - FirstSound(note)), double(kEnd - kStart), 64.0);
    Render(4000, 441);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Program().GetZone(0)->sampleEnd, 0);
    EXPECT_EQ(Program().GetZone(0)->sampleStart, kStart);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Program().GetZone(0)->sampleStart, 0);
    NotifyInstrument();
    EXPECT_EQ(Shown(SampleEditorModule::kSampleStartEditId), "0");

    Program().selectedZoneIndex = -1;
    panel->RefreshFromEngine();
    for (int32_t id : {SampleEditorModule::kSampleStartEditId, SampleEditorModule::kSampleEndEditId,
                       SampleEditorModule::kStartModRangeEditId})
        EXPECT_EQ(Shown(id), "???") << "edit " << id << " without a zone";
}

// Each drag of an edit is one undo step, closed at its release: two drags of
// the start in a row are undone one at a time, each heard from its frame.
TEST_F(SampleEditorPanelTest, TwoDragsOfTheStartAreTwoUndoStepsHeardFromTheirFrames)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(DragEdit(SampleEditorModule::kSampleStartEditId, 40));
    const int32_t first = Program().GetZone(0)->sampleStart;
    ASSERT_GT(first, 0) << "the drag moves the start";
    EXPECT_EQ(Shown(SampleEditorModule::kSampleStartEditId), std::to_string(first));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "four moves, one step";
    ASSERT_NO_FATAL_FAILURE(DragEdit(SampleEditorModule::kSampleStartEditId, 40));
    const int32_t second = Program().GetZone(0)->sampleStart;
    ASSERT_GT(second, first);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "the second drag is its own step";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
    ExpectPlayedFrom(Render(2000, 33), second);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kStopId));
    Render(4000, 441);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Program().GetZone(0)->sampleStart, first);
    EXPECT_EQ(Shown(SampleEditorModule::kSampleStartEditId), std::to_string(first));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
    ExpectPlayedFrom(Render(2000, 17), first);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kStopId));
    Render(4000, 441);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Program().GetZone(0)->sampleStart, 0);
}

// The loop page shows the current loop; a typed end, and a start typed
// after it that keeps that end, are what the held note repeats (its period
// in frames), each one undo step; a start past the end stops 4 frames
// before it.
TEST_F(SampleEditorPanelTest, TheLoopPagesTypedEndAndStartAreTheLoopTheHeldNoteRepeats)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    ASSERT_TRUE(Page().isVisible());
    EXPECT_EQ(ShownOnPage(SESampleLoop::kStartEditId), std::to_string(kLoopStart));
    EXPECT_EQ(ShownOnPage(SESampleLoop::kEndEditId), std::to_string(kLoopStart + kLoopLength));
    EXPECT_EQ(ShownOnPage(SESampleLoop::kCountEditId), "0");
    EXPECT_EQ(ShownOnPage(SESampleLoop::kTuneEditId), "0.00");
    EXPECT_EQ(PageSwitch(SESampleLoop::kLoopSwitchIds[0]), 1) << "loop 1 is current";
    EXPECT_EQ(PageSwitch(SESampleLoop::kLoopSwitchIds[1]), 0);
    EXPECT_EQ(PageSwitch(SESampleLoop::kActivateId), 1);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    // An undo replaces the zones: the loop is looked up afresh.
    const auto loop = [&]() -> const BLoop& { return *Program().GetZone(0)->loops.GetLoop(0); };

    // Not a whole number of the tone's periods, nor a divisor of the old length.
    constexpr int32_t kShorter = 2150;
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kEndEditId, kLoopStart + kShorter));
    EXPECT_EQ(loop().length, kShorter);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    {
        const std::vector<float> heard = HeldNote(3 * kFrames, 33);
        EXPECT_EQ(Repeating(heard, kShorter), 3000u) << "the note repeats the shorter loop";
        EXPECT_LT(Repeating(heard, kLoopLength), 3000u);
    }
    constexpr int32_t kLaterStart = 5000;
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kStartEditId, kLaterStart));
    EXPECT_EQ(loop().start, kLaterStart);
    EXPECT_EQ(loop().start + loop().length, kLoopStart + kShorter) << "the end stays";
    EXPECT_EQ(ShownOnPage(SESampleLoop::kEndEditId), std::to_string(kLoopStart + kShorter));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2);
    EXPECT_EQ(Repeating(HeldNote(3 * kFrames, 17), size_t(kLoopStart + kShorter - kLaterStart)), 3000u);
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kStartEditId, 9000));
    EXPECT_EQ(loop().start, kLoopStart + kShorter - 4) << "at most 4 frames before the end";
    EXPECT_EQ(loop().length, 4);
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kEndEditId, 0));
    EXPECT_EQ(loop().length, 4) << "an end before start + 4 becomes start + 4";

    // Each edit one step: three undos give back the typed end, the fourth the loop as it was.
    for (int32_t undo = 0; undo < 3; ++undo) ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(loop().start, kLoopStart);
    EXPECT_EQ(loop().length, kShorter);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(loop().start, kLoopStart);
    EXPECT_EQ(loop().length, kLoopLength);
    EXPECT_EQ(ShownOnPage(SESampleLoop::kEndEditId), std::to_string(kLoopStart + kLoopLength));
    // At 48 kHz the file's 4410 frames last 4800.
    engine->SetSampleRate(48000.0f);
    EXPECT_EQ(Repeating(HeldNote(3 * 48000 / 2, 100), 4800, 1e-3f), 3000u);
    // A note on and off in one buffer starts at its frame.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, 127));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(300, 0, 0x80, 60, 0));
    const size_t onset = FirstSound(Render(441, 441));
    EXPECT_GE(onset, 5u);
    EXPECT_LE(onset, 6u) << "the tone's first frame is 0";
}

// The loop switches, the on switch and the mode menu: a loop without length
// takes the zone's range; switched off, the note plays the sample once; a
// one-shot loop is passed once; a count and a tune are heard; a user zone disables what it may not change.
TEST_F(SampleEditorPanelTest, TheLoopPagesSwitchesAndModeMenuSwitchLoopsOnAndOff)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    BZone& zone = *Program().GetZone(0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kLoopSwitchIds[1]));
    EXPECT_EQ(zone.selectedLoopIdx, 1);
    EXPECT_EQ(zone.loops.GetLoop(1)->mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(ShownOnPage(SESampleLoop::kStartEditId), "0") << "the zone's whole range";
    EXPECT_EQ(ShownOnPage(SESampleLoop::kEndEditId), std::to_string(kFrames));
    EXPECT_EQ(PageSwitch(SESampleLoop::kLoopSwitchIds[1]), 1);
    EXPECT_EQ(PageSwitch(SESampleLoop::kLoopSwitchIds[0]), 0);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kActivateId));
    EXPECT_EQ(zone.loops.GetLoop(1)->mode, BLoop::kModeNone);
    EXPECT_EQ(zone.selectedLoopIdx, -1);
    EXPECT_EQ(ShownOnPage(SESampleLoop::kEndEditId), "???");
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2);

    // Loop 1 made current again and switched off: the note plays the sample once.
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kLoopSwitchIds[0]));
    ASSERT_EQ(zone.selectedLoopIdx, 0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kActivateId));
    ASSERT_EQ(zone.loops.GetLoop(0)->mode, BLoop::kModeNone);
    EXPECT_NEAR(double(LastSound(HeldNote(2 * kFrames, 441))), double(kFrames), 4.0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kLoopSwitchIds[0]));
    EXPECT_EQ(zone.loops.GetLoop(0)->mode, BLoop::kModeUntilEnd) << "on again with its own range";
    EXPECT_EQ(zone.loops.GetLoop(0)->length, kLoopLength);
    EXPECT_EQ(Repeating(HeldNote(3 * kFrames, 33), kLoopLength), 3000u);

    // The menu's rows: until end, back and forth, until release, back and forth, one shot.
    ASSERT_NO_FATAL_FAILURE(ChooseMode(4));
    EXPECT_EQ(zone.loops.GetLoop(0)->mode, BLoop::kModeOneShot);
    const std::vector<float> once = HeldNote(2 * kFrames, 17);
    EXPECT_NEAR(double(LastSound(once)), double(kFrames), 8.0) << "the loop passed once: the note ends with the sample";
    ASSERT_NO_FATAL_FAILURE(ChooseMode(1));
    EXPECT_EQ(zone.loops.GetLoop(0)->mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(zone.loops.GetLoop(0)->alternating, 1);

    // Back to until end: a count of 2 plays the loop twice, one pass more than
    // straight through, before the rest; a tune of 12 plays it an octave up.
    ASSERT_NO_FATAL_FAILURE(ChooseMode(0));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kCountEditId, 2));
    EXPECT_EQ(zone.loops.GetLoop(0)->count, 2);
    EXPECT_NEAR(double(LastSound(HeldNote(3 * kFrames, 100))), double(kFrames + kLoopLength), 8.0);
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kCountEditId, 0));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kTuneEditId, 12.0));
    panel->RefreshFromEngine();
    EXPECT_EQ(ShownOnPage(SESampleLoop::kTuneEditId), "12.00");
    const std::vector<float> tuned = HeldNote(3 * kFrames, 33);
    EXPECT_NEAR(MeasuredHz(tuned, tuned.size() - 4000, tuned.size(), kFileRate), 2.0 * kToneHz, 2.0);

    zone.userZone = 1;
    panel->RefreshFromEngine();
    EXPECT_FALSE(PageEnabled(SESampleLoop::kActivateId));
    EXPECT_FALSE(PageEnabled(SESampleLoop::kModeMenuId));
    EXPECT_FALSE(PageEnabled(SESampleLoop::kEndEditId));
    EXPECT_TRUE(PageEnabled(SESampleLoop::kLoopSwitchIds[0])) << "an active loop can still be shown";
    EXPECT_FALSE(PageEnabled(SESampleLoop::kLoopSwitchIds[2]));
    zone.userZone = 0;
}

// "All Loops" switches every loop off (one that was off already is cleared)
// and every loop holding one back on, one undo step each; what it leaves is
// heard, kept by a save and reload, and shown by the switch.
TEST_F(SampleEditorPanelTest, AllLoopsSwitchesEveryLoopOffAndTheDefinedOnesBackOn)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    const auto loop = [&](int32_t n) -> const BLoop& { return *Program().GetZone(0)->loops.GetLoop(n); };
    ASSERT_EQ(SwitchState(TabArea(*panel), LoopEditSubForm::kAllLoopsId), 1) << "loop 1 plays";
    // Loop 2 takes the whole zone and is switched off again: it holds a loop but plays none.
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kLoopSwitchIds[1]));
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kActivateId));
    ASSERT_EQ(loop(1).length, kFrames);
    ASSERT_EQ(loop(1).mode, BLoop::kModeNone);
    ASSERT_EQ(loop(0).mode, BLoop::kModeUntilEnd);
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);

    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kAllLoopsId));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_EQ(loop(0).mode, BLoop::kModeNone);
    EXPECT_EQ(loop(0).start, kLoopStart) << "a loop that played keeps its points";
    EXPECT_EQ(loop(0).length, kLoopLength);
    EXPECT_EQ(loop(1).length, 0) << "one that was off is cleared";
    EXPECT_EQ(loop(1).start, 0);
    EXPECT_EQ(Program().GetZone(0)->selectedLoopIdx, -1);
    EXPECT_EQ(SwitchState(TabArea(*panel), LoopEditSubForm::kAllLoopsId), 0);
    EXPECT_EQ(PageSwitch(SESampleLoop::kActivateId), 0);
    EXPECT_NEAR(double(LastSound(HeldNote(2 * kFrames, 17))), double(kFrames), 4.0) << "played once";

    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kAllLoopsId));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2);
    EXPECT_EQ(loop(0).mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(loop(1).mode, BLoop::kModeNone) << "nothing left to switch on";
    EXPECT_EQ(Program().GetZone(0)->selectedLoopIdx, 0) << "the lowest switched on is current";
    EXPECT_EQ(SwitchState(TabArea(*panel), LoopEditSubForm::kAllLoopsId), 1);
    EXPECT_EQ(PageSwitch(SESampleLoop::kLoopSwitchIds[0]), 1);
    EXPECT_EQ(Repeating(HeldNote(3 * kFrames, 33), kLoopLength), 3000u);
    // A note on and off in one buffer starts at its frame.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(7, 0, 0x90, 60, 127));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(90, 0, 0x80, 60, 0));
    EXPECT_NEAR(double(FirstSound(Render(100, 100))), 7.0, 1.0);
    Render(8000, 441);

    // Undone, all loops are off again; redone, the loop plays.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(loop(0).mode, BLoop::kModeNone);
    EXPECT_EQ(SwitchState(TabArea(*panel), LoopEditSubForm::kAllLoopsId), 0);
    EXPECT_NEAR(double(LastSound(HeldNote(2 * kFrames, 441))), double(kFrames), 4.0);
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    NotifyInstrument();
    EXPECT_EQ(loop(0).mode, BLoop::kModeUntilEnd);

    // Saved and opened again: the same loops, the same sound.
    const BPath saved = BPath::FromFileSystemPath(folder.path() / "AllLoops.qzi");
    std::string error;
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, saved, error), PatchSaver::kSaved) << error;
    ASSERT_EQ(engine->LoadInstrument(0, 0, saved, 1), 0);
    NotifyInstrument();
    EXPECT_EQ(loop(0).mode, BLoop::kModeUntilEnd);
    EXPECT_EQ(loop(0).length, kLoopLength);
    EXPECT_EQ(loop(1).length, 0);
    EXPECT_EQ(loop(1).mode, BLoop::kModeNone);
    EXPECT_EQ(Repeating(HeldNote(3 * kFrames, 100), kLoopLength), 3000u);
    // At 48 kHz the file's 4410 frames last 4800.
    engine->SetSampleRate(48000.0f);
    EXPECT_EQ(Repeating(HeldNote(3 * 48000 / 2, 441), 4800, 1e-3f), 3000u);

    // A user zone's loops are its script's.
    Program().GetZone(0)->userZone = 1;
    panel->RefreshFromEngine();
    EXPECT_FALSE(TabArea(*panel).findControl(LoopEditSubForm::kAllLoopsId)->isEnabled());
    Program().GetZone(0)->userZone = 0;
}

// What the page offers by the group's source mode: back and forth and the
// cross-fade only where the source plays them; without a current loop the
// menu holds "-     " only and takes no press.
TEST_F(SampleEditorPanelTest, TheLoopPageOffersBackAndForthAndCrossFadesByTheGroupsSourceMode)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(Page().findControl(SESampleLoop::kModeMenuId));
    ASSERT_NE(menu, nullptr);
    BGroup& group = *Program().GetGroup(0);
    const int32_t saved = group.sourceMode.sourceMode;
    struct Case {
        int32_t source;
        bool backAndForth;
        bool fades;
    };
    // A wavetable (2) shows the edit tab in the loop tab's place.
    for (const Case c : {Case{0, true, true}, Case{1, false, false}, Case{3, false, false},
                         Case{4, true, true}, Case{5, false, false}, Case{9, false, false}}) {
        SCOPED_TRACE("source mode " + std::to_string(c.source));
        group.sourceMode.sourceMode = c.source;
        panel->RefreshFromEngine();
        const OV::VUX::PopupMenu& entries = menu->GetPopupMenu();
        ASSERT_EQ(entries.itemCount(), 5);
        EXPECT_EQ(entries.getItem(1)->label, c.backAndForth ? "until end  <->  " : "[disabled] until end  <->  ");
        EXPECT_EQ(entries.getItem(3)->caption, c.backAndForth ? "until rls. <->" : "[disabled]");
        EXPECT_EQ(ShownOnPage(SESampleLoop::kXfadeEditId), c.fades ? "  0" : "???");
    }
    group.sourceMode.sourceMode = saved;

    // Loop 1 off: no current loop, one entry "-     " that changes nothing.
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kActivateId));
    ASSERT_EQ(Program().GetZone(0)->selectedLoopIdx, -1);
    ASSERT_EQ(menu->GetPopupMenu().itemCount(), 1);
    EXPECT_EQ(menu->GetPopupMenu().getItem(0)->label, "-     ");
    EXPECT_FALSE(PageEnabled(SESampleLoop::kModeMenuId)) << "nothing to choose without a current loop";
    EXPECT_EQ(Program().GetZone(0)->loops.GetLoop(0)->mode, BLoop::kModeNone);
}

// Outside the loop tab Loop repeats the selection: nothing without one.
TEST_F(SampleEditorPanelTest, OutsideTheLoopTabLoopRepeatsTheSelectionAndWithoutOnePlaysNothing)
{
    constexpr int32_t kSelectionStart = 2205;
    constexpr int32_t kSelectionLength = 2205;
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    BZone& zone = *Program().GetZone(0);
    zone.curEditorTab = 2;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kLoopId));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
    const std::vector<float> none = Render(4000, 33);
    EXPECT_EQ(FirstSound(none), none.size()) << "no selection, no audition";
    EXPECT_EQ(SwitchState(SampleEditorModule::kPlayId), 0);

    zone.editSelectionStart = kSelectionStart;
    zone.editSelectionLength = kSelectionLength;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kPlayId));
    const std::vector<float> looped = Render(size_t(2 * kFrames), 33);
    EXPECT_LT(FirstSound(looped), 4u);
    size_t same = 0;
    for (size_t i = looped.size() - 3000; i < looped.size(); ++i)
        same += std::fabs(looped[i] - looped[i - kSelectionLength]) < 1e-5f ? 1 : 0;
    EXPECT_EQ(same, 3000u) << "the last frames repeat those a selection length before";
    ExpectPlayedFrom(looped, kSelectionStart);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, SampleEditorModule::kStopId));
    const std::vector<float> stopped = Render(4000, 33);
    EXPECT_LT(sample_signals::PeakDb(stopped, 2000, stopped.size()), -120.0);
}

// The zone envelopes tab, worked as a user does: the tab's switch, "Volume",
// a drag of the new envelope's first point to the top (one undo step at
// the release), a right click that adds a point lower down, a right click on
// it that removes it again. The held note is heard as drawn at blocks of 1,
// 17, 33, 100 and 441 frames, its note-on and note-off in one buffer.
class SampleEditorEnvelopeTabTest : public SampleEditorPanelTest {
protected:
    static constexpr uint32_t kLengths[] = {1, 17, 33, 100, 441};

    void OpenEnvelopeTab()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
        ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kZoneEnvelopesTabId));
        page = panel->GetEnvelopePage();
        ASSERT_NE(page, nullptr);
        editor = page->GetEditor();
        ASSERT_NE(editor, nullptr);
    }
    // Editor pixels in the rack's coordinates.
    OV::GP::Point RackPoint(int32_t x, int32_t y)
    {
        OV::GP::Point at{x, y};
        page->formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        return {at.x - origin.x, at.y - origin.y};
    }
    void Button(int32_t x, int32_t y, int32_t button, int32_t click, uint32_t modifiers = 0)
    {
        const OV::GP::Point at = RackPoint(x, y);
        OV::UIA::MouseButtonRecord record{at.x, at.y, modifiers, button, click};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    }
    void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t moves = 4)
    {
        Button(fromX, fromY, OV::UIA::kLeftButton, OV::UIA::kButtonDown);
        for (int32_t k = 1; k <= moves; ++k) {
            const OV::GP::Point at =
                RackPoint(fromX + (toX - fromX) * k / moves, fromY + (toY - fromY) * k / moves);
            OV::UIA::MouseMoveRecord move{at.x, at.y, 0};
            rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        }
        Button(toX, toY, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    }
    void RightClick(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        Button(x, y, OV::UIA::kRightButton, OV::UIA::kButtonDown, modifiers);
        Button(x, y, OV::UIA::kRightButton, OV::UIA::kButtonUp, modifiers);
    }
    // A point added where a right click at `frame` and `level` puts it; its frame.
    int32_t AddPointAt(int32_t frame, float level)
    {
        const int32_t before = Points();
        const int32_t x = editor->PixelOfFrame(frame) + 1;
        RightClick(x, level >= 1.0f ? editor->getRect().top : editor->PixelOfLevel(level));
        EXPECT_EQ(Points(), before + 1);
        return editor->FrameOfPixel(x);
    }
    // The first point dragged to the top: the envelope starts at full level.
    void RaiseFirstPoint()
    {
        const int32_t x0 = editor->PixelOfFrame(0) + 1;
        Drag(x0, editor->PixelOfLevel(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 0)), x0, editor->getRect().top - 20);
        ASSERT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 0), 1.0f);
    }
    int32_t Steps() { return BUndoBufferStore::Instance().GetStepCount(0); }
    int32_t PageSwitch(int32_t id)
    {
        const auto* button = dynamic_cast<const VUX::SwitchControl*>(page->findControl(id));
        return button != nullptr ? button->getState() : -1;
    }
    // A note at `key` held for `frames` in buffers of `length`, then released and rung out.
    std::vector<float> KeyNote(int32_t key, size_t frames, uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 127));
        std::vector<float> heard = Render(frames, length);
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(key), 0));
        RingOut();
        return heard;
    }
    int32_t Points() { return GetZoneEnvelopePointCount(*engine, 0, 0, 0); }
    std::string MenuText()
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(page->findControl(SEZoneEnvelopes::kEnvelopeMenuId));
        return menu != nullptr ? menu->getText() : "<none>";
    }
    // A note at the root key for the loop's first frames, note-on at frame
    // 0, then released and rendered until it has died away.
    std::vector<float> Note(uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> heard = Render(size_t(kLoopStart), length);
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        RingOut();
        return heard;
    }
    void RingOut()
    {
        std::vector<float> tail;
        for (int32_t k = 0; k < 400; ++k) {
            tail = Render(441, 441);
            if (FirstSound(tail) == tail.size()) return;
        }
        ADD_FAILURE() << "the note never ended: " << sample_signals::PeakDb(tail, 0, tail.size()) << " dB, "
                      << engine->HostTransport().GetActiveVoiceCount() << " voices";
    }
    // How much quieter [from, to) of `heard` is than of `reference`, in dB.
    static double DbAgainst(const std::vector<float>& heard, const std::vector<float>& reference, size_t from, size_t to)
    {
        double sum = 0.0, ref = 0.0;
        for (size_t i = from; i < to; ++i) {
            sum += double(heard[i]) * double(heard[i]);
            ref += double(reference[i]) * double(reference[i]);
        }
        return 10.0 * std::log10(sum / ref);
    }
    // What the envelope makes of a steady note over [from, to), in dB; the
    // envelope read at `place` of each output frame.
    template <typename Place>
    double EnvelopeDbAlong(size_t from, size_t to, Place place)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i) {
            const double v = GetZoneEnvelopeValueAt(*engine, 0, 0, 0, place(double(i)));
            sum += v * v;
        }
        return 10.0 * std::log10(sum / double(to - from));
    }
    double EnvelopeDb(size_t from, size_t to)
    {
        return EnvelopeDbAlong(from, to, [](double frame) { return frame; });
    }
    // Where a voice moving `speed` frames of the sample a frame reads the
    // envelope: each value holds for 32 frames, so what is heard trails the
    // curve by half of them.
    static auto Heard(double speed)
    {
        return [speed](double frame) { return std::max(frame - 16.0, 0.0) * speed; };
    }

    SEZoneEnvelopes* page = nullptr;
    ZLEnvEditor* editor = nullptr;
};

TEST_F(SampleEditorEnvelopeTabTest, AVolumeEnvelopeDrawnWithTheMouseShapesTheNoteHeard)
{
    // The note without an envelope, to hear the envelope against.
    std::map<uint32_t, std::vector<float>> reference;
    for (const uint32_t length : kLengths) reference[length] = Note(length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kZoneEnvelopesTab);
    EXPECT_EQ(panel->GetLoopPage(), nullptr) << "the envelope page took the loop page's place";
    EXPECT_EQ(MenuText(), "-");
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_TRUE(HasZoneEnvelope(*engine, 0, 0, 0));
    EXPECT_EQ(MenuText(), GetModulationTargetName(2));
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);

    // The first point, at frame 0 and level 0, dragged above the top: full level.
    const OV::GP::Rect r = editor->getRect();
    const int32_t x0 = editor->PixelOfFrame(0) + 1;
    Drag(x0, editor->PixelOfLevel(0.0f), x0 + 40, r.top - 20);
    EXPECT_EQ(editor->GetDragMode(), ZLEnvEditor::kIdle);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 0), 0) << "the first point keeps frame 0";
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 0), 1.0f);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 2) << "four moves, one step";

    // A right click lower down, a seventh into the sample: a point there.
    const int32_t x1 = r.left + r.width() / 7;
    RightClick(x1, editor->PixelOfLevel(0.25f));
    ASSERT_EQ(Points(), 2);
    const int32_t frame = GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 1);
    const float level = GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1);
    EXPECT_EQ(frame, editor->FrameOfPixel(x1));
    EXPECT_NEAR(level, 0.25f, 0.03f);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 3);

    // Heard from the next note against the note without envelope: as drawn
    // along the ramp and from the new point's frame on (before the loop at
    // 4410 comes round).
    ASSERT_LT(size_t(frame) + 800, size_t(kLoopStart));
    const size_t middle = size_t(frame) / 2;
    for (const uint32_t length : kLengths) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = Note(length);
        const std::vector<float>& plain = reference[length];
        for (const size_t from : {size_t(200), middle, size_t(frame) + 400})
            EXPECT_NEAR(DbAgainst(heard, plain, from, from + 200), EnvelopeDb(from, from + 200), 0.2) << from;
        EXPECT_NEAR(EnvelopeDb(size_t(frame) + 400, size_t(frame) + 600), 20.0 * std::log10(double(level)), 1e-3);
    }
    // A note-on and its note-off in one buffer: a short note from its frame
    // (the sine's first frame is 0), ended by its release though the
    // envelope holds above the bottom.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 127));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, 60, 0));
    const std::vector<float> brief = Render(441, 441);
    EXPECT_EQ(FirstSound(brief), 4u);
    RingOut();

    // A right click on the point removes it; undo brings it back, then the drag goes.
    RightClick(editor->PixelOfFrame(frame), editor->PixelOfLevel(level));
    EXPECT_EQ(Points(), 1);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(GetZoneEnvelopePointCount(*engine, 0, 0, 0), 2);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(GetZoneEnvelopePointCount(*engine, 0, 0, 0), 1);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 0), 0.0f) << "before the drag";
}

// Volume, then pan: the menu lists both and shows the one added; "Volume"
// again adds nothing and shows the volume envelope; the menu's choice is
// the envelope the editor shows; "Delete" asks and takes the shown one.
TEST_F(SampleEditorEnvelopeTabTest, TheMenuListsTheZonesEnvelopesAndDeleteAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddPanId));
    EXPECT_EQ(MenuText(), GetModulationTargetName(3));
    BZone& zone = *Program().GetZone(0);
    EXPECT_EQ(zone.zleIdxDisplayed, 1);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    EXPECT_EQ(MenuText(), GetModulationTargetName(2)) << "the volume envelope there already is shown";
    EXPECT_EQ(zone.zleIdxDisplayed, 0);
    EXPECT_FALSE(HasZoneEnvelope(*engine, 0, 0, 2)) << "no second volume envelope";

    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(page->findControl(SEZoneEnvelopes::kEnvelopeMenuId));
    ASSERT_NE(menu, nullptr);
    const OV::GP::Point at = RackPointOf(*page, SEZoneEnvelopes::kEnvelopeMenuId);
    OV::UIA::MouseButtonRecord press{at.x, at.y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
    rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &press, 0);
    EasyPopupMenuControl& popup = menu->getMenu();
    ASSERT_TRUE(popup.isAttached());
    popup.activateEntry({1});
    OV::UIA::MouseButtonRecord release = press;
    release.click = OV::UIA::kButtonUp;
    rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &release, 0);
    Tick();
    EXPECT_EQ(zone.zleIdxDisplayed, 1);
    EXPECT_EQ(MenuText(), GetModulationTargetName(3));

    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kDeleteId));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Really delete envelope?");
    EXPECT_FALSE(HasZoneEnvelope(*engine, 0, 0, 1));
    EXPECT_TRUE(HasZoneEnvelope(*engine, 0, 0, 0));
    EXPECT_EQ(MenuText(), GetModulationTargetName(2)) << "the envelope left is shown";

    // The loop tab's switch brings the loop page back; the zone keeps its tab.
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kSampleLoopTabId));
    EXPECT_NE(panel->GetLoopPage(), nullptr);
    EXPECT_EQ(panel->GetEnvelopePage(), nullptr);
    EXPECT_EQ(zone.curEditorTab, SampleEditorModule::kSampleLoopTab);
}

// "Env Loop" on an envelope without a range loops the whole sample; "Copy
// current sample loop" takes the zone's loop (4410 frames from 4410) as the
// envelope's loop and switches it on, one undo step. The held note hears the
// envelope start over at the loop's start each time the loop's end comes
// round, at 1, 17, 33, 100 and 441 frames; with "Env Loop" off it holds its
// last level. Saved and opened again, the loop is still heard.
TEST_F(SampleEditorEnvelopeTabTest, TheSampleLoopCopiedAsTheEnvelopesLoopRepeatsWhileTheNoteIsHeld)
{
    constexpr size_t kHeld = 3 * kLoopStart;
    std::map<uint32_t, std::vector<float>> reference;
    for (const uint32_t length : kLengths) reference[length] = KeyNote(60, kHeld, length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t top = AddPointAt(kLoopStart, 1.0f);
    const int32_t low = AddPointAt(8000, 0.25f);
    ASSERT_GE(top, kLoopStart);
    ASSERT_LT(low, kLoopStart + kLoopLength - 400);
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kEnvLoopId), 0);

    int32_t start = -1;
    int32_t length = -1;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kEnvLoopId));
    EXPECT_TRUE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
    GetZoneEnvelopeLoopRange(*engine, 0, 0, 0, start, length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, kFrames) << "no range of its own: the whole sample";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kEnvLoopId));
    EXPECT_FALSE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));

    const int32_t steps = Steps();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kCopySampleLoopId));
    EXPECT_EQ(Steps(), steps + 1) << "range and switch, one step";
    EXPECT_TRUE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kEnvLoopId), 1);
    GetZoneEnvelopeLoopRange(*engine, 0, 0, 0, start, length);
    EXPECT_EQ(start, kLoopStart);
    EXPECT_EQ(length, kLoopLength);

    // Where the envelope is at each output frame: on from the loop's start
    // after each of its ends.
    const auto looped = [](double frame) {
        const double turn = kLoopStart + kLoopLength;
        return frame < turn ? frame : kLoopStart + std::fmod(frame - turn, double(kLoopLength));
    };
    const auto straight = [](double frame) { return frame; };
    const auto heardAs = [&](uint32_t blockLength, auto place, const char* what) {
        SCOPED_TRACE(testing::Message() << what << " at " << blockLength);
        const std::vector<float> heard = KeyNote(60, kHeld, blockLength);
        for (const size_t from : {size_t(6000), size_t(10400), size_t(12000)})
            EXPECT_NEAR(DbAgainst(heard, reference[blockLength], from, from + 200),
                        EnvelopeDbAlong(from, from + 200, place), 0.2)
                << from;
    };
    for (const uint32_t blockLength : kLengths) heardAs(blockLength, looped, "looped");
    // The loop is heard: the level at 10400 is that of 5990, not the last point's.
    EXPECT_GT(EnvelopeDbAlong(10400, 10600, looped), EnvelopeDbAlong(10400, 10600, straight) + 3.0);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kEnvLoopId));
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_FALSE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
    heardAs(17, straight, "loop off");
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_TRUE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_FALSE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
    GetZoneEnvelopeLoopRange(*engine, 0, 0, 0, start, length);
    EXPECT_EQ(length, kFrames) << "the range before the copy";
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    EXPECT_TRUE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));

    const BPath saved = BPath::FromFileSystemPath(folder.path() / "EnvLoop.qzi");
    std::string error;
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, saved, error), PatchSaver::kSaved) << error;
    ASSERT_EQ(engine->LoadInstrument(0, 0, saved, 1), 0);
    NotifyInstrument();
    EXPECT_TRUE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
    GetZoneEnvelopeLoopRange(*engine, 0, 0, 0, start, length);
    EXPECT_EQ(start, kLoopStart);
    EXPECT_EQ(length, kLoopLength);
    heardAs(441, looped, "reloaded");
}

// The loop bar over the envelope editor, worked with the mouse: a right
// drag of 10 pixels draws no loop (the editor adds its point, and a right
// click on the point takes it away again without a loop drawn by the moves
// after it); one further from 20 pixels to 60 draws the loop over them and
// lights "Env Loop", and the held note repeats it; its end dragged to 200
// pixels and the bar past the sample's end (the loop's end stops on it),
// its start dragged past the end (it stops 32 frames before). Each drag is
// one undo step.
TEST_F(SampleEditorEnvelopeTabTest, TheLoopBarDrawsAndDragsTheLoopTheHeldNoteRepeats)
{
    constexpr size_t kHeld = 3 * kLoopStart;
    constexpr uint32_t kHeardLengths[] = {17, 441};
    std::map<uint32_t, std::vector<float>> reference;
    for (const uint32_t length : kHeardLengths) reference[length] = KeyNote(60, kHeld, length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ZoneEnvTransport* bar = page->GetTransport();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getRect(), editor->getRect()) << "the bar lies over the editor";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    AddPointAt(kLoopStart, 1.0f);
    AddPointAt(8000, 0.25f);
    const int32_t fpp = editor->FramesPerPixel();
    const int32_t left = editor->getRect().left;
    const int32_t y = editor->getRect().top + 30;
    const auto moveTo = [&](int32_t x, int32_t atY, uint32_t modifiers = 0) {
        const OV::GP::Point at = RackPoint(x, atY);
        OV::UIA::MouseMoveRecord move{at.x, at.y, modifiers};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
    };
    const auto rightDrag = [&](int32_t from, int32_t to) {
        Button(from, y, OV::UIA::kRightButton, OV::UIA::kButtonDown);
        for (int32_t x = from + 5; x < to; x += 5) moveTo(x, y);
        moveTo(to, y);
        Button(to, y, OV::UIA::kRightButton, OV::UIA::kButtonUp);
    };
    const auto leftDrag = [&](int32_t from, int32_t to, int32_t atY) {
        Button(from, atY, OV::UIA::kLeftButton, OV::UIA::kButtonDown);
        for (int32_t k = 1; k <= 8; ++k) moveTo(from + (to - from) * k / 8, atY);
        Button(to, atY, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    };
    int32_t start = -1;
    int32_t length = -1;
    const auto expectLoop = [&](int32_t wantedStart, int32_t wantedLength, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(GetZoneEnvelopeLoop(*engine, 0, 0, 0));
        GetZoneEnvelopeLoopRange(*engine, 0, 0, 0, start, length);
        EXPECT_EQ(start, wantedStart);
        EXPECT_EQ(length, wantedLength);
        EXPECT_EQ(bar->GetDragMode(), ZoneEnvTransport::kIdle);
    };

    const int32_t points = Points();
    rightDrag(left + 20, left + 30);
    EXPECT_FALSE(GetZoneEnvelopeLoop(*engine, 0, 0, 0)) << "10 pixels draw no loop";
    ASSERT_EQ(Points(), points + 1) << "the right click's point";
    RightClick(left + 30, y);
    EXPECT_EQ(Points(), points) << "a right click on the point takes it away";
    moveTo(left + 100, y);
    EXPECT_FALSE(GetZoneEnvelopeLoop(*engine, 0, 0, 0)) << "the click on the point left no loop to draw";

    int32_t steps = Steps();
    rightDrag(left + 20, left + 60);
    expectLoop(20 * fpp, 40 * fpp, "drawn");
    EXPECT_EQ(Points(), points) << "a loop drawn adds no point";
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kEnvLoopId), 1);
    EXPECT_EQ(Steps(), steps + 1);
    int32_t xs = 0;
    int32_t xe = 0;
    ASSERT_TRUE(bar->LoopPixels(xs, xe));
    EXPECT_EQ(xs, left + 20);
    EXPECT_EQ(xe, left + 60);

    // Where the envelope is at each output frame of the note at its root.
    const auto loopedOver = [](double from, double frames) {
        return [from, frames](double frame) {
            return frame < from + frames ? frame : from + std::fmod(frame - from - frames, frames);
        };
    };
    const auto heardAs = [&](auto place, const char* what) {
        for (const uint32_t blockLength : kHeardLengths) {
            SCOPED_TRACE(testing::Message() << what << " at " << blockLength);
            const std::vector<float> heard = KeyNote(60, kHeld, blockLength);
            for (const size_t from : {size_t(2000), size_t(6000), size_t(10400), size_t(12000)})
                EXPECT_NEAR(DbAgainst(heard, reference[blockLength], from, from + 200),
                            EnvelopeDbAlong(from, from + 200, place), 0.2)
                    << from;
        }
    };
    heardAs(loopedOver(start, length), "drawn");
    // The loop is heard: at 12000 the full level it repeats, not the last point's.
    EXPECT_GT(EnvelopeDbAlong(12000, 12200, loopedOver(start, length)),
              EnvelopeDbAlong(12000, 12200, [](double frame) { return frame; }) + 6.0);

    steps = Steps();
    leftDrag(xe, left + 200, y);
    expectLoop(20 * fpp, 180 * fpp, "its end dragged");
    EXPECT_EQ(Steps(), steps + 1);
    heardAs(loopedOver(start, length), "its end dragged");

    // The bar along the bottom moves the whole loop, up to the sample's end.
    const int32_t barY = editor->getRect().bottom - 2;
    leftDrag(left + 100, left + 400, barY);
    expectLoop(kFrames - 180 * fpp, 180 * fpp, "moved past the end");
    ASSERT_TRUE(bar->LoopPixels(xs, xe));
    leftDrag(xs, editor->getRect().right - 1, y);
    expectLoop(kFrames - 32, 32, "its start dragged past the end");
    ASSERT_TRUE(bar->LoopPixels(xs, xe));
    EXPECT_EQ(xe, xs + 1) << "a loop under a pixel is drawn one wide";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    expectLoop(20 * fpp, 180 * fpp, "undone twice");
}

// A new envelope follows the playback speed ("Env follows Playback Speed"
// lit): an octave up it runs twice as fast, at 48 kHz at the file's rate
// against the device's. Switched off (one undo step) it moves one frame a
// frame whatever the pitch and the rate.
TEST_F(SampleEditorEnvelopeTabTest, AnEnvelopeFollowingThePlaybackSpeedMovesWithThePitchAndTheRate)
{
    constexpr size_t kHeld = 4000;
    struct Case {
        int32_t key;
        float rate;
        uint32_t length;
        double speed; // the sample's frames a device frame
    };
    const Case cases[] = {
        {72, 44100.0f, 1, 2.0},  {72, 44100.0f, 33, 2.0}, {60, 44100.0f, 17, 1.0},
        {60, 48000.0f, 100, 44100.0 / 48000.0}, {72, 48000.0f, 441, 2.0 * 44100.0 / 48000.0},
    };
    std::vector<std::vector<float>> reference;
    for (const Case& c : cases) {
        if (engine->GetSampleRate() != c.rate) engine->SetSampleRate(c.rate);
        reference.push_back(KeyNote(c.key, kHeld, c.length));
    }
    engine->SetSampleRate(44100.0f);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t low = AddPointAt(3000, 0.25f);
    const double lowDb = 20.0 * std::log10(double(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1)));
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kFollowsSpeedId), 1);
    EXPECT_TRUE(GetZoneEnvelopeFollowsSpeed(*engine, 0, 0, 0));

    const auto heard = [&](bool follows) {
        for (size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(testing::Message() << "key " << c.key << " at " << c.rate << " Hz, " << c.length
                                            << (follows ? ", following" : ", not following"));
            if (engine->GetSampleRate() != c.rate) engine->SetSampleRate(c.rate);
            const std::vector<float> note = KeyNote(c.key, kHeld, c.length);
            const double speed = follows ? c.speed : 1.0;
            for (const size_t from : {size_t(600), size_t(1300)})
                EXPECT_NEAR(DbAgainst(note, reference[k], from, from + 200),
                            EnvelopeDbAlong(from, from + 200, Heard(speed)), 0.2)
                    << from;
            // The ramp ends where the voice reaches the point's frame.
            const auto end = size_t(double(low) / speed);
            EXPECT_NEAR(DbAgainst(note, reference[k], end + 64, end + 264), lowDb, 0.1);
            EXPECT_GT(DbAgainst(note, reference[k], end - 264, end - 64), lowDb + 0.5);
        }
        engine->SetSampleRate(44100.0f);
    };
    heard(true);
    const int32_t steps = Steps();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kFollowsSpeedId));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_FALSE(GetZoneEnvelopeFollowsSpeed(*engine, 0, 0, 0));
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kFollowsSpeedId), 0);
    heard(false);
    // An octave up, following the speed differs from not following by far.
    EXPECT_GT(EnvelopeDbAlong(1300, 1500, Heard(1.0)), EnvelopeDbAlong(1300, 1500, Heard(2.0)) + 3.0);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_TRUE(GetZoneEnvelopeFollowsSpeed(*engine, 0, 0, 0));
    panel->RefreshFromEngine();
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kFollowsSpeedId), 1);
}

// A point dragged past the next one stops 32 frames before it; with Ctrl
// the later points move along. With Alt held the editor takes neither
// clicks nor moves: they go to what lies beneath it.
TEST_F(SampleEditorEnvelopeTabTest, APointKeeps32FramesFromTheNextUnlessCtrlMovesTheRestAndAltPassesThrough)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    const int32_t first = AddPointAt(4000, 0.25f);
    const int32_t second = AddPointAt(8000, 0.25f);
    ASSERT_EQ(Points(), 3);
    auto dragWith = [&](int32_t point, int32_t dx, uint32_t modifiers) {
        const int32_t x = editor->PixelOfFrame(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, point));
        const int32_t y = editor->PixelOfLevel(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, point));
        Button(x, y, OV::UIA::kLeftButton, OV::UIA::kButtonDown, modifiers);
        const OV::GP::Point at = RackPoint(x + dx, y);
        OV::UIA::MouseMoveRecord move{at.x, at.y, modifiers};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &move, 0);
        Button(x + dx, y, OV::UIA::kLeftButton, OV::UIA::kButtonUp, modifiers);
    };
    const int32_t fpp = editor->FramesPerPixel();
    dragWith(1, -10, OV::UIA::kKeyCtrl);
    const int32_t moved = GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 1) - first;
    EXPECT_LT(moved, 0);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 2), second + moved) << "Ctrl moves the rest along";
    const int32_t next = second + moved;
    dragWith(1, (next - first) / fpp + 20, 0);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 1), next - 32);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 2), next) << "the next point stays";

    const int32_t frame = GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 1);
    dragWith(1, 30, OV::UIA::kKeyAlt);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 1), frame);
    EXPECT_EQ(editor->GetDragMode(), ZLEnvEditor::kIdle);
    RightClick(editor->PixelOfFrame(12000), editor->PixelOfLevel(0.5f), OV::UIA::kKeyAlt);
    EXPECT_EQ(Points(), 3) << "an Alt right click adds nothing";
}

// A Ctrl right click on a point marks it (again: unmarks it; the last point
// takes no mark): a released note goes on from there, heard at once, also
// with note-on and note-off in one buffer. A drag of a segment's middle
// handle bends the segment, one undo step, heard as the engine draws it.
TEST_F(SampleEditorEnvelopeTabTest, CtrlRightClickMarksTheReleasePointAndAHandleDragBendsTheSegment)
{
    constexpr size_t kHeld = 1000;
    std::map<uint32_t, std::vector<float>> reference;
    const auto shortNote = [&](uint32_t length) {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> heard = Render(kHeld, length);
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        const std::vector<float> after = Render(400, length);
        heard.insert(heard.end(), after.begin(), after.begin() + 400);
        RingOut();
        return heard;
    };
    for (const uint32_t length : kLengths) reference[length] = shortNote(length);
    std::map<uint32_t, std::vector<float>> held;
    for (const uint32_t length : {17u, 100u}) held[length] = KeyNote(60, 4000, length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t high = AddPointAt(2000, 1.0f);
    const int32_t low = AddPointAt(4000, 0.25f);
    AddPointAt(8000, 0.25f);
    ASSERT_EQ(Points(), 4);

    RightClick(editor->PixelOfFrame(low), editor->PixelOfLevel(0.25f), OV::UIA::kKeyCtrl);
    EXPECT_EQ(Points(), 4) << "marked, not removed";
    EXPECT_EQ(GetZoneEnvelopeReleasePoint(*engine, 0, 0, 0), 2);
    // Released at 1000 (level 1 there), the note goes on at the marked point's 0.25.
    for (const uint32_t length : kLengths) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = shortNote(length);
        const size_t off = kHeld + (length - kHeld % length) % length;
        EXPECT_NEAR(DbAgainst(heard, reference[length], 600, 800), 0.0, 0.2);
        EXPECT_NEAR(DbAgainst(heard, reference[length], off + 64, off + 264),
                    20.0 * std::log10(double(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 2))), 0.3);
    }
    // Note-on at 3 and note-off at 200 of one buffer: the marked point's
    // level from the release on, not before.
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 127));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(200, 0, 0x80, 60, 0));
        const std::vector<float> brief = Render(441, 441);
        RingOut();
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 127));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(200, 0, 0x80, 60, 0));
        RightClick(editor->PixelOfFrame(low), editor->PixelOfLevel(0.25f), OV::UIA::kKeyCtrl);
        EXPECT_EQ(GetZoneEnvelopeReleasePoint(*engine, 0, 0, 0), -1) << "the marked point again: unmarked";
        const std::vector<float> plain = Render(441, 441);
        RingOut();
        EXPECT_NEAR(DbAgainst(brief, plain, 100, 190), 0.0, 0.2) << "before the release";
        EXPECT_NEAR(DbAgainst(brief, plain, 270, 400),
                    20.0 * std::log10(double(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 2))), 0.3);
    }
    RightClick(editor->PixelOfFrame(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 3)), editor->PixelOfLevel(0.25f),
               OV::UIA::kKeyCtrl);
    EXPECT_EQ(GetZoneEnvelopeReleasePoint(*engine, 0, 0, 0), -1) << "the last point is no release point";
    EXPECT_EQ(Points(), 4);

    // The handle halfway from the high point to the low one, dragged 20 pixels down.
    int32_t hx = 0;
    int32_t hy = 0;
    ASSERT_TRUE(editor->HandleOf(1, hx, hy));
    EXPECT_EQ(editor->HandleAt(hx, hy), 1);
    const double straightDb = EnvelopeDb(3000, 3200);
    const int32_t steps = Steps();
    Drag(hx, hy, hx, hy + 20);
    EXPECT_EQ(Steps(), steps + 1) << "the drag, one step";
    const float curve = GetZoneEnvelopePointCurve(*engine, 0, 0, 0, 1);
    EXPECT_NEAR(curve, 2.0f * 20.0f / float(editor->getRect().height() - 1), 1e-4f);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 1), high) << "the points stay";
    EXPECT_GT(std::fabs(EnvelopeDb(3000, 3200) - straightDb), 1.0) << "the segment bends";
    for (const uint32_t length : {17u, 100u}) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = KeyNote(60, 4000, length);
        for (const size_t from : {size_t(2400), size_t(3000), size_t(3600)})
            EXPECT_NEAR(DbAgainst(heard, held[length], from, from + 200),
                        EnvelopeDbAlong(from, from + 200, Heard(1.0)), 0.2)
                << from;
    }
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointCurve(*engine, 0, 0, 0, 1), 0.0f);
}

// "Randomize Env" and the pen need the grid: without it the pen asks for
// it and stays off, and randomising changes nothing. With the grid each
// slice is held at a random level (two points a slice), one undo step; the
// pen drags the level of the slices it crosses, one undo step for the
// drag, and hides the points meanwhile. The drawn level is heard.
TEST_F(SampleEditorEnvelopeTabTest, RandomizeAndThePenHoldTheGridsSlices)
{
    std::map<uint32_t, std::vector<float>> reference;
    for (const uint32_t length : {1u, 441u}) reference[length] = KeyNote(60, 3000, length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kPenId));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "please turn on grid first");
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kPenId), 0);
    int32_t steps = Steps();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kRandomizeId));
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(Steps(), steps);

    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    Tick();
    steps = Steps();
    const SliceTable& slices = Program().GetZone(0)->slices;
    const int32_t count = slices.GetCount();
    ASSERT_GE(count, 3);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kRandomizeId));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Points(), 2 * (count - 1));
    for (int32_t i = 0; i + 1 < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 2 * i), slices.GetEntryFirst(i));
        EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 2 * i + 1), slices.GetEntryFirst(i + 1) - 32);
        const float level = GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 2 * i);
        EXPECT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 2 * i + 1), level);
        EXPECT_GE(level, -1.0f);
        EXPECT_LT(level, 1.0f);
    }

    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kPenId));
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kPenId), 1);
    EXPECT_TRUE(editor->DrawsSlices());
    // Across the first two slices at half level.
    const int32_t y = editor->PixelOfLevel(0.5f);
    const int32_t from = editor->PixelOfFrame(slices.GetEntryFirst(0) + 100);
    const int32_t to = editor->PixelOfFrame(slices.GetEntryFirst(1) + 100);
    Drag(from, y, to, y, 8);
    EXPECT_EQ(Steps(), steps + 2) << "the drag, one step";
    const float drawn = editor->LevelOfPixel(y);
    EXPECT_NEAR(GetZoneEnvelopeValueAt(*engine, 0, 0, 0, double(slices.GetEntryFirst(0) + 500)), drawn, 1e-6f);
    EXPECT_NEAR(GetZoneEnvelopeValueAt(*engine, 0, 0, 0, double(slices.GetEntryFirst(1) + 500)), drawn, 1e-6f);
    // A right click on a point takes nothing while the pen draws.
    const int32_t drawnPoints = Points();
    Button(editor->PixelOfFrame(0), y, OV::UIA::kRightButton, OV::UIA::kButtonDown);
    EXPECT_EQ(editor->GetDragMode(), ZLEnvEditor::kIdle);
    Button(editor->PixelOfFrame(0), y, OV::UIA::kRightButton, OV::UIA::kButtonUp, OV::UIA::kKeyShift);
    EXPECT_GE(Points(), drawnPoints);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    ASSERT_EQ(Points(), drawnPoints);
    panel->RefreshFromEngine();
    EXPECT_EQ(PageSwitch(SEZoneEnvelopes::kPenId), 1) << "an undo keeps the pen";
    ASSERT_LT(slices.GetEntryFirst(1), 3000 - 400);
    for (const uint32_t length : {1u, 441u}) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = KeyNote(60, 3000, length);
        EXPECT_NEAR(DbAgainst(heard, reference[length], 200, 400), 20.0 * std::log10(double(drawn)), 0.1);
    }
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kPenId));
    EXPECT_FALSE(editor->DrawsSlices());
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Points(), 2 * (count - 1)) << "the drag undone: the random levels again";
}

// A drag where there is no point selects a range, a click puts the cursor:
// "Copy" takes the selection's points, "Paste" puts them at the cursor (one
// undo step; the copied shape heard there), "Cut" takes them out.
TEST_F(SampleEditorEnvelopeTabTest, CutCopyAndPasteTakeTheSelectionDraggedOverTheSample)
{
    std::map<uint32_t, std::vector<float>> reference;
    for (const uint32_t length : {17u, 100u}) reference[length] = KeyNote(60, 6000, length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t dip = AddPointAt(1000, 0.25f);
    const int32_t back = AddPointAt(1800, 1.0f);
    ASSERT_EQ(Points(), 3);

    // Along the bottom, where no point lies, from before the dip to past it.
    const int32_t bottom = editor->getRect().bottom - 2;
    const int32_t left = editor->PixelOfFrame(600);
    const int32_t right = editor->PixelOfFrame(2200);
    Drag(left, bottom, right, bottom);
    const BZone& zone = *Program().GetZone(0);
    EXPECT_EQ(zone.editSelectionStart, editor->FrameOfPixel(left));
    EXPECT_EQ(zone.editSelectionLength, editor->FrameOfPixel(right) - editor->FrameOfPixel(left));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kCopyId));
    EXPECT_EQ(Points(), 3) << "copying changes nothing";

    // A click later on: the cursor, no selection; pasted there.
    const int32_t at = editor->PixelOfFrame(3000);
    Button(at, bottom, OV::UIA::kLeftButton, OV::UIA::kButtonDown);
    Button(at, bottom, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    EXPECT_EQ(zone.editSelectionLength, 0);
    const int32_t cursor = zone.editCursor;
    EXPECT_EQ(cursor, editor->FrameOfPixel(at));
    const int32_t steps = Steps();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kPasteId));
    EXPECT_EQ(Steps(), steps + 1);
    const int32_t shift = cursor - editor->FrameOfPixel(left);
    // The copy's edges, the dip and the way back, moved to the cursor.
    ASSERT_EQ(Points(), 3 + 4);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 4), dip + shift);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 5), back + shift);
    for (const uint32_t length : {17u, 100u}) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = KeyNote(60, 6000, length);
        const auto copy = size_t(dip + 200);
        const auto pasted = size_t(dip + shift + 200);
        EXPECT_NEAR(DbAgainst(heard, reference[length], pasted, pasted + 200),
                    DbAgainst(heard, reference[length], copy, copy + 200), 0.2);
        EXPECT_NEAR(DbAgainst(heard, reference[length], pasted, pasted + 200),
                    EnvelopeDbAlong(pasted, pasted + 200, Heard(1.0)), 0.2);
    }

    // The first range selected again and cut: the dip goes, the pasted one stays.
    Drag(left, bottom, right, bottom);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kCutId));
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_EQ(Points(), 3 + 4 - 2);
    for (int32_t n = 0; n < Points(); ++n)
        EXPECT_FALSE(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, n) == dip) << n;
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Points(), 7);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_EQ(Points(), 3);
}

// "Copy" puts the range on the system clipboard as 12-byte points, and
// "Paste" takes what another running copy of the program put there; with no
// envelope points on the clipboard it changes nothing.
TEST_F(SampleEditorEnvelopeTabTest, CopiedPointsTravelThroughTheSystemClipboard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t dip = AddPointAt(1000, 0.25f);
    ASSERT_EQ(Points(), 2);
    platform::clipboard::clear("");
    const BZone& zone = *Program().GetZone(0);
    const int32_t bottom = editor->getRect().bottom - 2;
    const auto clickAt = [&](int32_t frame) {
        const int32_t x = editor->PixelOfFrame(frame);
        Button(x, bottom, OV::UIA::kLeftButton, OV::UIA::kButtonDown);
        Button(x, bottom, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
        ASSERT_EQ(zone.editSelectionLength, 0);
    };
    ASSERT_NO_FATAL_FAILURE(clickAt(3000));
    const int32_t steps = Steps();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kPasteId));
    EXPECT_EQ(Points(), 2) << "nothing on the clipboard";
    EXPECT_EQ(Steps(), steps);

    const int32_t left = editor->PixelOfFrame(600);
    const int32_t right = editor->PixelOfFrame(2200);
    Drag(left, bottom, right, bottom);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kCopyId));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::clipboard::getData(kZoneEnvelopeClipboardFormat, bytes));
    ASSERT_EQ(bytes.size(), 3u * 12u) << "the two edges and the dip";
    int32_t position = 0;
    float level = 0.0f;
    std::memcpy(&position, bytes.data() + 12, 4);
    std::memcpy(&level, bytes.data() + 16, 4);
    EXPECT_EQ(position, dip);
    EXPECT_FLOAT_EQ(level, GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1));
    std::memcpy(&position, bytes.data(), 4);
    EXPECT_EQ(position, zone.editSelectionStart);

    // As another program may leave it: two points out of order, one of them
    // garbled, then bytes short of a third.
    const std::vector<BZoneEnvPoint> theirs = {{900, 0.75f, 0.25f}, {500, std::nanf(""), 7.0f}};
    std::vector<uint8_t> block = EncodeZoneEnvelopePoints(theirs);
    block.insert(block.end(), {1, 2, 3, 4, 5});
    platform::clipboard::setData(kZoneEnvelopeClipboardFormat, block.data(), block.size());
    ASSERT_NO_FATAL_FAILURE(clickAt(4000));
    const int32_t cursor = zone.editCursor;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kPasteId));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Points(), 4);
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 2), cursor);
    EXPECT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 2), 0.0f) << "not a number: 0";
    EXPECT_EQ(GetZoneEnvelopePointCurve(*engine, 0, 0, 0, 2), 1.0f) << "the curve in range";
    EXPECT_EQ(GetZoneEnvelopePointPosition(*engine, 0, 0, 0, 3), cursor + 400);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 3), 0.75f);
    platform::clipboard::clear("");
}

// The header's arrows load the folder's other instruments into the slot
// while the envelope page is open: the editor shows, edits and the key
// plays the loaded instrument's envelope, never the working copy it drew
// of the one before (also when the one before comes back).
TEST_F(SampleEditorEnvelopeTabTest, AnInstrumentLoadedIntoTheSlotIsTheOneTheEnvelopePageShowsAndEdits)
{
    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        messages.emplace_back(text);
        return int32_t{OV::GP::kButtonYes};
    });
    // As the program starts: loads go through the header bar.
    manager->SetDocumentModule(manager->GetHeader());
    std::map<uint32_t, std::vector<float>> reference;
    for (const uint32_t length : kLengths) reference[length] = Note(length);
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t frame = AddPointAt(kLoopStart / 4, 0.25f);
    ASSERT_LT(size_t(frame) + 800, size_t(kLoopStart));
    const float quarter = GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1);
    std::string error;
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, BPath::FromFileSystemPath(folder.path() / "Tone2.qzi"), error), 0)
        << error;
    // The point dragged up through the editor, saved as the third file.
    const int32_t x = editor->PixelOfFrame(frame);
    Drag(x, editor->PixelOfLevel(quarter), x, editor->PixelOfLevel(0.6f));
    const float raised = GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1);
    ASSERT_NEAR(raised, 0.6f, 0.03f);
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, BPath::FromFileSystemPath(folder.path() / "Tone3.qzi"), error), 0)
        << error;

    // Back to the second file: its own quarter-level point is drawn and heard.
    const auto step = [&](bool next, const char* file) {
        ASSERT_NO_FATAL_FAILURE(
            ClickControl(*dynamic_cast<InstHeaderBigSFC*>(multi->GetEditView()->GetHeader())->GetModule(),
                         next ? InstHeaderBase::kNextId : InstHeaderBase::kPreviousId));
        Tick();
        rack->UpdateLayout();
        std::filesystem::path loaded;
        ASSERT_TRUE(engine->GetProgramFilePath(0).ToFileSystemPath(loaded));
        ASSERT_EQ(loaded.filename(), file);
        InstEditSubFormCtrl* waveHost = edit->GetWaveEditorHost();
        ASSERT_NE(waveHost, nullptr);
        panel = dynamic_cast<SampleEditorModule*>(waveHost->getSubForm());
        ASSERT_NE(panel, nullptr);
        page = panel->GetEnvelopePage();
        ASSERT_NE(page, nullptr) << "the zone keeps its tab";
        editor = page->GetEditor();
        ASSERT_NE(editor, nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(step(false, "Tone2.qzi"));
    ASSERT_EQ(Points(), 2);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1), quarter) << "not the copy of the one before";
    EXPECT_NEAR(EnvelopeDb(size_t(frame) + 400, size_t(frame) + 600), 20.0 * std::log10(double(quarter)), 1e-3);
    for (const uint32_t length : kLengths) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = Note(length);
        EXPECT_NEAR(DbAgainst(heard, reference[length], size_t(frame) + 400, size_t(frame) + 600),
                    20.0 * std::log10(double(quarter)), 0.2);
    }

    // A drag from where the point is drawn moves the loaded instrument's
    // point, one undo step; the first point stays where this one has it.
    const int32_t steps = Steps();
    Drag(x, editor->PixelOfLevel(quarter), x, editor->getRect().top - 20);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 0), 1.0f);
    EXPECT_EQ(Steps(), steps + 1);
    for (const uint32_t length : {1u, 441u}) {
        SCOPED_TRACE(length);
        const std::vector<float> heard = Note(length);
        EXPECT_NEAR(DbAgainst(heard, reference[length], size_t(frame) + 400, size_t(frame) + 600), 0.0, 0.2);
    }
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1), quarter);

    // On to the third file, whose program may take the place the one
    // before it had: its raised point, not the second file's.
    ASSERT_NO_FATAL_FAILURE(step(true, "Tone3.qzi"));
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(*engine, 0, 0, 0, 1), raised);
    const std::vector<float> heard = Note(100);
    EXPECT_NEAR(DbAgainst(heard, reference[100], size_t(frame) + 400, size_t(frame) + 600),
                20.0 * std::log10(double(raised)), 0.2);
}


// Every tool of the page used while the audio thread renders a held note
// beside it: nothing it reads changes or goes under it (the sanitizers and
// the thread checker watch), and it renders on.
TEST_F(SampleEditorEnvelopeTabTest, TheToolsEditBesideTheAudioThread)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnvelopeTab());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*page, SEZoneEnvelopes::kAddVolumeId));
    ASSERT_NO_FATAL_FAILURE(RaiseFirstPoint());
    const int32_t high = AddPointAt(2000, 1.0f);
    AddPointAt(4000, 0.25f);
    ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kGridId));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
    {
        RenderingAside aside(*host);
        aside.WaitForBlocks(4);
        for (const int32_t id : {SEZoneEnvelopes::kEnvLoopId, SEZoneEnvelopes::kFollowsSpeedId,
                                 SEZoneEnvelopes::kCopySampleLoopId, SEZoneEnvelopes::kFollowsSpeedId}) {
            ASSERT_NO_FATAL_FAILURE(ClickControl(*page, id));
            aside.WaitForBlocks(2);
        }
        RightClick(editor->PixelOfFrame(high), editor->getRect().top + 1, OV::UIA::kKeyCtrl);
        int32_t hx = 0;
        int32_t hy = 0;
        ASSERT_TRUE(editor->HandleOf(1, hx, hy));
        Drag(hx, hy, hx, hy + 10);
        aside.WaitForBlocks(2);
        const int32_t bottom = editor->getRect().bottom - 2;
        Drag(editor->PixelOfFrame(1000), bottom, editor->PixelOfFrame(5000), bottom);
        for (const int32_t id : {SEZoneEnvelopes::kCopyId, SEZoneEnvelopes::kPasteId, SEZoneEnvelopes::kCutId,
                                 SEZoneEnvelopes::kRandomizeId, SEZoneEnvelopes::kPenId}) {
            ASSERT_NO_FATAL_FAILURE(ClickControl(*page, id));
            aside.WaitForBlocks(2);
        }
        Drag(editor->getRect().left + 2, editor->PixelOfLevel(0.5f), editor->getRect().right - 2,
             editor->PixelOfLevel(0.5f), 8);
        aside.WaitForBlocks(2);
        for (int32_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(engine->UndoRedo(0, -1));
            aside.WaitForBlocks(2);
        }
        aside.Stop();
    }
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    RingOut();
    EXPECT_TRUE(HasZoneEnvelope(*engine, 0, 0, 0));
}

// A take without a period of its own, so that only the loop repeats it.
class SampleEditorLoopPeriodTest : public SampleEditorPanelTest {
protected:
    void WriteInstrument() override
    {
        SaveLoopedZoneInstrument(sample_signals::MakeSignal(kFrames), kFileRate, "take.wav", "Take", kLoopStart,
                                 kLoopLength);
    }
    // The shortest lag over which the held note's last 3000 frames repeat.
    size_t Period(const std::vector<float>& heard)
    {
        for (size_t lag = 100; lag <= 4000; ++lag)
            if (Repeating(heard, lag) == 3000u) return lag;
        return 0;
    }
};

// The loop typed to 2000 .. 3000 with a cross-fade of 100 frames: the held
// note repeats every 1000 frames at every buffer length; tuned an octave
// down the loop repeats every 2000 frames, up every 500; switched off, the
// note plays the take through once.
TEST_F(SampleEditorLoopPeriodTest, TheTypedLoopWithItsCrossFadeAndTuneIsThePeriodHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenWaveEditor());
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kStartEditId, 2000));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kEndEditId, 3000));
    ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kXfadeEditId, 100));
    const BLoop& loop = *Program().GetZone(0)->loops.GetLoop(0);
    EXPECT_EQ(loop.start, 2000);
    EXPECT_EQ(loop.length, 1000);
    EXPECT_EQ(loop.xfadeLength, 100);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u})
        EXPECT_EQ(Period(HeldNote(kFrames, length)), 1000u) << "buffers of " << length;
    for (const auto& [semitones, period] : {std::pair{-12.0, size_t(2000)}, std::pair{12.0, size_t(500)}}) {
        ASSERT_NO_FATAL_FAILURE(TypeOnPage(SESampleLoop::kTuneEditId, semitones));
        EXPECT_EQ(Period(HeldNote(kFrames, 100)), period) << semitones;
    }
    ASSERT_NO_FATAL_FAILURE(ClickControl(Page(), SESampleLoop::kActivateId));
    EXPECT_NEAR(double(LastSound(HeldNote(2 * kFrames, 441))), double(kFrames), 4.0) << "played through";
}

} // namespace
} // namespace sample_editor_panel_test
