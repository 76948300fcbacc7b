// The surround panner's panel as a user reaches it in the group chain: its
// controls bound, every channel layout chosen from its menu and drawn, the
// speakers' names over the meters, sources dragged in the editor and
// written, the mismatch lamp, the meters while a note plays (and their clip
// lamps held at full scale), a dragged source heard in the balance of a
// stereo output, where an LFO moves the sources while a note plays, and the
// options dialog its Options button opens.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parblocks/SurroundLayouts.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/core/DataCollectorSearch.h"
#include "tessaroui/dialogs/SurroundDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/editor/SurPanModule.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/BasicValueEditSubForm.h"
#include "uia/NestedLoop.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/SurroundEditor.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kPannerType = 6;
constexpr int32_t kStereoLayout = 1;     // "2.0"
constexpr int32_t kCinemaLayout = 16;    // "5.1 cinema"

class SurroundPannerPanelTest : public EditorPanelTest {
protected:
    SurPanModuleBase* PutPanner()
    {
        IFXChainModule* chain = ChainPanel();
        EXPECT_NE(chain, nullptr);
        if (chain == nullptr) return nullptr;
        chain->ApplySlotChoice(0, IFXChainModule::EffectCode(kPannerType, 0));
        Tick();
        rack->UpdateLayout();
        return dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
    }
    // The panner's sources, as a host setting its channels gives them.
    void SetSourceCount(int32_t count)
    {
        BParameterCell cell = BParameterCell::Int(count);
        engine->SetEngineParameter(0, 614, kValueNormalized, &cell, 0, 0, InstEditModule::kSendChain, false, false,
                                   true, false);
        NotifyInstrument();
    }
    BParFXSurroundPanner& Panner() { return Group().insertEffects[0]->surroundPanner; }
    SurroundEditor& Editor(SurPanModuleBase& panel)
    {
        return *dynamic_cast<SurroundEditor*>(panel.findControl(SurPanModuleBase::kEditorId));
    }
    static std::string Text(VUX::Form& panel, int32_t id)
    {
        auto* label = dynamic_cast<VUX::LabelControl*>(panel.findControl(id));
        return label != nullptr ? label->getText() : "<none>";
    }
};

// The panel's knobs on their parameters; each of the 42 layouts chosen
// from the Mode menu is the engine's and its speakers are drawn (one
// picture of all 42 editors).
TEST_F(SurroundPannerPanelTest, EveryLayoutChosenFromTheModeMenuIsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectPanelHeading(*panel, 112, "Sr. Panner"));
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{12, 220}, {30, 226}, {3, 221}, {14, 222}, {15, 223}, {25, 225},
                                                 {26, 224}, {24, 21}}));
    auto* modes = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(SurPanModuleBase::kLayoutMenuId));
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->GetPopupMenu().itemCount(), surround_layouts::kLayoutCount);
    EXPECT_EQ(modes->GetPopupMenu().getItem(16)->label, "5.1 cinema");
    EXPECT_EQ(modes->GetPopupMenu().getItem(41)->label, "16.0 theater surround");

    VUX::Control* host = panel->GetHostControl();
    ASSERT_NE(host, nullptr);
    const OV::GP::Rect field = Editor(*panel).getRect();
    constexpr int32_t kColumns = 7;
    const int32_t rows = (surround_layouts::kLayoutCount + kColumns - 1) / kColumns;
    UIA::Picture sheet;
    ASSERT_TRUE(sheet.setSize(field.width() * kColumns, field.height() * rows, true));
    sheet.clear(0xFF000000);
    for (int32_t layout = 0; layout < surround_layouts::kLayoutCount; ++layout) {
        SCOPED_TRACE(surround_layouts::LayoutName(layout));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, layout));
        panel = dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Panner().layoutNumber, surround_layouts::LayoutId(layout));
        EXPECT_EQ(Editor(*panel).GetSpeakerCount(), surround_layouts::Find(layout)->speakerCount);
        manager->OnTimer(nullptr);
        host = panel->GetHostControl();
        const OV::GP::Rect r = host->getRect();
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(r.right, r.bottom, true));
        canvas.clear(0xFF000000);
        host->paint(canvas, OV::GP::Region(r));
        UIA::Picture::copyPictureRect(sheet, (layout % kColumns) * field.width(), (layout / kColumns) * field.height(),
                                      field.width(), field.height(), canvas, r.left + field.left, r.top + field.top);
    }
    testing_support::expectMatchesGoldenPicture(sheet.pixels(), sheet.width(), sheet.height(),
                                                testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                "surround-layouts", "tessarorack_tests", 8, 400);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kCinemaLayout));
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*panel, "surround-panner-panel"));
}

// "5.1 cinema" names its six channels over the meters, a two-letter name
// split over both labels; the slots past the sixth stay empty. On the
// stereo output the six channels light the mismatch lamp; "2.0" puts it out.
TEST_F(SurroundPannerPanelTest, TheMetersCarryTheSpeakersNamesAndTheLampShowsAMismatch)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Panner().layoutNumber, kCinemaLayout);
    std::vector<std::string> names;
    for (int32_t i = 0; i < SurPanModuleBase::kChannelSlots; ++i)
        names.push_back(Text(*panel, SurPanModuleBase::kFirstLabelIds[i]) +
                        Text(*panel, SurPanModuleBase::kSecondLabelIds[i]));
    std::vector<std::string> expected;
    for (int32_t i = 0; i < SurPanModuleBase::kChannelSlots; ++i)
        expected.push_back(i < 6 ? surround_layouts::SpeakerLabel(kCinemaLayout, i) : "");
    EXPECT_EQ(names, expected);
    for (int32_t i = 0; i < 6; ++i)
        if (expected[i].size() == 2) {
            EXPECT_EQ(Text(*panel, SurPanModuleBase::kSecondLabelIds[i]), expected[i].substr(1));
        }
    EXPECT_TRUE(panel->findControl(SurPanModuleBase::kMismatchId)->isVisible()) << "six channels on a stereo output";
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kStereoLayout));
    EXPECT_FALSE(panel->findControl(SurPanModuleBase::kMismatchId)->isVisible());
    EXPECT_EQ(Text(*panel, SurPanModuleBase::kFirstLabelIds[2]), "");
}

// A source dragged with the pointer in the mono mouse mode takes every
// source to that point, each written to the engine; the X-mirror mode
// chosen from its menu mirrors them at once.
TEST_F(SurroundPannerPanelTest, DraggedSourcesAreWrittenAndTheMouseModeReplacesThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kStereoLayout));
    SetSourceCount(2);
    panel = dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    SurroundEditor& editor = Editor(*panel);
    ASSERT_GE(editor.GetSourceCount(), 1);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kMouseModeMenuId, 0));
    EXPECT_EQ(Panner().option605, 0);
    const OV::GP::Rect box = editor.SourceRect(0);
    OV::GP::Point at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    panel->formPointToWindow(at);
    Mouse({at.x, at.y}, UIA::kButtonDown);
    for (int32_t d = 2; d <= 40; d += 2) MoveTo({at.x + d, at.y + d});
    Mouse({at.x + 40, at.y + 40}, UIA::kButtonUp);
    Tick();
    const int32_t sources = Panner().pointCount;
    for (int32_t i = 0; i < sources; ++i) {
        EXPECT_FLOAT_EQ(Panner().points[i].x, editor.SourceX(0)) << i;
        EXPECT_FLOAT_EQ(Panner().points[i].y, editor.SourceY(0)) << i;
    }
    EXPECT_GT(Panner().points[0].x, 0.2f) << "moved right and down";
    EXPECT_GT(Panner().points[0].y, 0.2f);

    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kMouseModeMenuId, 3));
    EXPECT_EQ(Panner().option605, 3);
    if (sources >= 2) {
        EXPECT_NEAR(Panner().points[1].x, 1.0f - Panner().points[0].x, 1e-5f) << "mirrored in x";
        EXPECT_FLOAT_EQ(Panner().points[1].y, Panner().points[0].y);
    }
}

// The panel holds one use of its meter while it lives; the meters move
// while a note plays; sources dragged across the editor move the tone from
// one side of the stereo output to the other.
TEST_F(SurroundPannerPanelTest, TheMetersMoveAndADraggedSourceIsHeardInTheBalance)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kStereoLayout));
    BFXDataCollector* collector = FindDataCollector(*engine, 0, 0, -1, 0, kPannerType, false);
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(collector->useCount, 1);

    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    auto* first = dynamic_cast<LevelMeter2*>(panel->findControl(SurPanModuleBase::kMeterIds[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->target, 0.1f) << "a note sounds in the first channel";
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));

    // Both sources in the front left corner, then dragged together to the
    // right edge.
    SetSourceCount(2);
    panel = dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kMouseModeMenuId, 0));
    const double atLeft = Balance(100);
    EXPECT_LT(atLeft, -1.0) << "the sources start at the left";
    const OV::GP::Rect box = Editor(*panel).SourceRect(0);
    OV::GP::Point at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    panel->formPointToWindow(at);
    Mouse({at.x, at.y}, UIA::kButtonDown);
    for (int32_t d = 4; d <= 240; d += 4) MoveTo({at.x + d, at.y});
    Mouse({at.x + 240, at.y}, UIA::kButtonUp);
    Tick();
    EXPECT_FLOAT_EQ(Panner().points[1].x, 1.0f);
    const double atRight = Balance(441);
    EXPECT_GT(atRight - atLeft, 5.0) << atLeft << " dB, then " << atRight << " dB";

    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(2, 0));
    Tick();
    EXPECT_EQ(collector->useCount, 0) << "the compressor's panel took its place; the meter is let go";
}

// The options dialog opens a window of SDL's headless video.
class SurroundOptionsTest : public SurroundPannerPanelTest {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application.open(OV::UIA::Application::Video::kWanted));
        SurroundPannerPanelTest::SetUp();
    }
    void TearDown() override
    {
        UIA::setNestedLoopRunner({});
        SurroundPannerPanelTest::TearDown();
        application.close();
    }

    dialog_test_support::SharedSteppedClock clock;
    OV::UIA::Application application{clock};
};

// "Options" opens the panner's options dialog: its counts, its four values
// from the engine; an edit writes its parameter at once; Close ends it.
TEST_F(SurroundOptionsTest, TheOptionsButtonOpensTheDialogThatWritesEachOption)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kStereoLayout));
    panel = dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
    std::vector<std::string> shown;
    int32_t opened = 0;
    UIA::setNestedLoopRunner([&](const UIA::LoopCondition&) {
        SurroundDialog* dialog = OpenSurroundDialog();
        ASSERT_NE(dialog, nullptr);
        ++opened;
        SurroundDialogForm& form = dialog->form();
        for (int32_t id : {SurroundDialogForm::kInputCaptionId, SurroundDialogForm::kInputCountId,
                           SurroundDialogForm::kOutputCountId})
            shown.push_back(Text(form, id));
        EXPECT_FALSE(form.findControl(SurroundDialogForm::kShowRoutingId)->isVisible());
        for (int32_t id : {SurroundDialogForm::kLfeCutoffId, SurroundDialogForm::kAirAbsorptionId,
                           SurroundDialogForm::kDopplerId, SurroundDialogForm::kDelayPanningId}) {
            auto* edit = dynamic_cast<BasicValueEdit*>(form.findControl(id));
            ASSERT_NE(edit, nullptr) << id;
            EXPECT_TRUE(edit->isEnabled());
            shown.push_back(std::to_string(static_cast<int32_t>(edit->GetValue())));
        }
        auto* air = dynamic_cast<BasicValueEdit*>(form.findControl(SurroundDialogForm::kAirAbsorptionId));
        air->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(40), true, 0, nullptr, true);
        EXPECT_FLOAT_EQ(Panner().option602, 0.4f) << "written at once";
        auto* lfe = dynamic_cast<BasicValueEdit*>(form.findControl(SurroundDialogForm::kLfeCutoffId));
        lfe->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(9000), true, 0, nullptr, true);
        EXPECT_FLOAT_EQ(Panner().option600, 2500.0f) << "kept within 20..2500 Hz";
        dialog->onControlEvent(SurroundDialogForm::kCloseId, VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(dialog->GetResult(), SurroundDialog::kClosed);
    });
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, 46));
    UIA::setNestedLoopRunner({});
    EXPECT_EQ(opened, 1);
    const std::vector<std::string> expected = {"Input Channels (from Samples)",
                                               std::to_string(Group().sampleChannelCount), "2", "250", "50", "50",
                                               "50"};
    EXPECT_EQ(shown, expected);
    EXPECT_FLOAT_EQ(Panner().option602, 0.4f);

    // An empty slot: no counts to show, nothing to edit.
    UIA::setNestedLoopRunner([&](const UIA::LoopCondition&) {
        SurroundDialog* dialog = OpenSurroundDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Text(dialog->form(), SurroundDialogForm::kOutputCountId), "???");
        EXPECT_FALSE(dialog->form().findControl(SurroundDialogForm::kAirAbsorptionId)->isEnabled());
        dialog->onControlEvent(SurroundDialogForm::kCloseId, VUX::ControlNotice::kValueChanged, nullptr);
    });
    SurroundEffectPlace empty{0, 0, -1, 5};
    EXPECT_EQ(ShowSurroundOptions(&resources, engine, empty, false), SurroundDialog::kClosed);
    UIA::setNestedLoopRunner({});
}

// An LFO on the X shift moves the sources while a note plays: the editor
// shows each source's ring where the block placed it, right of the set
// place while the square is up and left of it while it is down.
TEST_F(SurroundPannerPanelTest, TheEditorShowsWhereModulationMovesTheSources)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kStereoLayout));
    SetSourceCount(1);
    // The source set in the middle, where the shift can move it either way.
    for (const int32_t axis : {611, 612}) {
        const BParameterCell middle = BParameterCell::Float(0.5f);
        engine->SetEngineParameter(0, axis, kValueNormalized, &middle, 0, 0, 0, false, false, true, false);
    }
    ASSERT_NO_FATAL_FAILURE(engine_test::SetSquareLfo(Group(), 99, 0.6f, 3.0f));
    Group().RebuildModulation(true, true, false, true);
    NotifyInstrument();
    panel = dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    SurroundEditor& editor = Editor(*panel);
    ASSERT_GE(editor.GetSourceCount(), 1);
    const float setX = editor.SourceX(0);

    // A 3 Hz square from phase 0: up over 0..1/6 s, down over 1/6..1/3 s.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    for (int32_t frames = 0; frames < 3087; frames += 441) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    const float up = editor.SecondX(0);
    ExpectPanelPicture(*panel, "surround-panner-modulated");
    for (int32_t frames = 3087; frames < 10143; frames += 441) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    const float down = editor.SecondX(0);
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));
    EXPECT_GT(up, setX + 0.05f) << "set at " << setX;
    EXPECT_LT(down, setX - 0.05f) << "set at " << setX;
    EXPECT_FLOAT_EQ(editor.SourceX(0), setX) << "the set place stays";
}

// A channel at full scale lights its meter's clip lamp, which stays lit
// for the hold time after the level fell.
TEST_F(SurroundPannerPanelTest, AFullScaleChannelHoldsItsMetersClipLamp)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SurPanModuleBase* panel = PutPanner();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, SurPanModuleBase::kLayoutMenuId, kStereoLayout));
    panel = dynamic_cast<SurPanModuleBase*>(edit->GetGroupEffectPanel());
    auto* meter = dynamic_cast<LevelMeter2*>(panel->findControl(SurPanModuleBase::kMeterIds[0]));
    ASSERT_NE(meter, nullptr);
    // The Output knob at its top: the tone goes over full scale.
    const BParameterCell loud = BParameterCell::Float(1.0f);
    engine->SetEngineParameter(0, 21, kValueNormalized, &loud, 0, 0, 0, false, false, true, false);
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    EXPECT_GE(meter->target, 1.0f);
    EXPECT_EQ(meter->overloadTicks, meter->overloadHold) << "lit at full scale";
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(host->renderBuffer(441));
    // The meter's reading falls tick by tick.
    for (int32_t t = 0; t < 500 && meter->target >= 1.0f; ++t) Tick();
    ASSERT_LT(meter->target, 1.0f);
    EXPECT_GT(meter->overloadTicks, 0) << "held after the level fell";
    int32_t ticks = 0;
    while (meter->overloadTicks > 0 && ticks < 500) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(meter->overloadTicks, 0) << "and out after its hold time";
    EXPECT_LE(ticks, 2 * meter->overloadHold);
}

} // namespace
} // namespace editor_panel_test
