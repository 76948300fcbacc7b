// The main window's form as the program loads it from its resources: its
// controls find their parameters and a move reaches the first instrument;
// what the engine holds and plays comes back on the form's ticks.

#include "abframework/InterfaceHAF.h"
#include "app/BApp.h"
#include "app/MainPanel.h"
#include "app/tests/ProgramRun.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "platform/WavFileAudioDriver.h"
#include "tessaroui/frontend/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "engine/processing/BEventStage.h"
#include "vux/core/src/controls/AlphaNumericalValue.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace main_panel_tests {

// Reads the engine directly, past the panel, so the tests can check what a control's event really
// changed. The value comes back on the normalised scale, the same one the knobs and the slot fader
// use in GetValue and SetValue, so the two can be compared without conversion. The 0 picks the
// first instrument.
float NormalisedParameter(BEngine& engine, int32_t id)
{
    BParameterCell cell;
    engine.GetEngineParameter(&cell, 0, id, kValueNormalized, -1, -1, -1);
    return cell.GetFloat();
}

// No mouse is simulated: the test sets the widget's value, then hands the panel the event the
// widget would send. This checks the panel's routing from control id to parameter id, not the
// knob's own drawing or dragging.
TEST(MainPanel, EachKnobTurnsItsParameterOfTheFirstInstrument)
{
    BApp app;
    ASSERT_TRUE(app.Start(platform::audio::kWavFileDeviceName));
    ASSERT_TRUE(app.OpenFile(app_test::PianoPath()));
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    {
        // The inner block ends the manager and the host before the resources are unloaded and the
        // program is stopped below; the panel works with all of them.
        ModuleHost host(app.GetRack());
        TessaroFormManager manager;
        // The test never deletes the panel: it is handed to GetMainForm, which must return that
        // same object rather than a form of its own.
        auto* panel = new MainPanel();
        panel->SetHost(&host);
        ASSERT_EQ(manager.GetMainForm(&resources, panel), panel);
        panel->BindControls();

        const struct {
            int32_t control;
            int32_t parameter;
            float turnedTo;
        } cases[] = {{MainPanel::kVolumeKnobId, 411, 0.25f}, {MainPanel::kPanKnobId, 412, 0.75f},
                     {MainPanel::kTuneKnobId, 413, 0.75f}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.parameter);
            // The cast gives null both when the id is missing from the form and when the control
            // there is of another class, so the assert below covers either.
            auto* knob = dynamic_cast<ComboKnob*>(panel->findControl(c.control));
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(knob->parameterId, c.parameter);
            // The knob starts where the instrument is.
            EXPECT_NEAR(knob->GetValue(), NormalisedParameter(*app.GetRack(), c.parameter), 1e-4f);
            // The value must be set before the event goes out, since the event names the knob as
            // its sender but is given no value here.
            knob->SetValue(c.turnedTo);
            KnobEventInfo turned;
            turned.kind = KnobEventInfo::kValueChanged;
            turned.sender = knob;
            EXPECT_TRUE(panel->onControlEvent(c.control, OV::VUX::ControlNotice::kValueChanged, &turned));
            EXPECT_NEAR(NormalisedParameter(*app.GetRack(), c.parameter), c.turnedTo, 1e-3f);
        }
        // A right click is no turn: the volume stays.
        KnobEventInfo clicked;
        // The notice and the control id are those of a real turn; only the kind differs, so the
        // panel has to look at it. The 0.25 expected below is what the loop's first case left in
        // the volume.
        clicked.kind = KnobEventInfo::kRightButtonReleased;
        EXPECT_FALSE(panel->onControlEvent(MainPanel::kVolumeKnobId, OV::VUX::ControlNotice::kValueChanged, &clicked));
        EXPECT_NEAR(NormalisedParameter(*app.GetRack(), 411), 0.25f, 1e-3f);
    }
    resources.unload();
    app.Stop(false);
}

} // namespace main_panel_tests

namespace main_panel_tests {

// The panel of the program's main form on the piano, bound as the program binds it.
class BoundMainPanel : public testing::Test {
protected:
    // A failed assert here leaves SetUp at once and the test body is not run, but googletest still
    // calls TearDown, with the pointers made so far.
    void SetUp() override
    {
        ASSERT_TRUE(app_.Start(platform::audio::kWavFileDeviceName));
        ASSERT_TRUE(app_.OpenFile(app_test::PianoPath()));
        ASSERT_TRUE(resources_.load(1, 1));
        manager_ = std::make_unique<TessaroFormManager>();
        // The manager is made first because this host is given a pointer to it.
        host_ = std::make_unique<ModuleHost>(app_.GetRack(), manager_.get());
        panel_ = new MainPanel();
        panel_->SetHost(host_.get());
        ASSERT_EQ(manager_->GetMainForm(&resources_, panel_), panel_);
        panel_->BindControls();
    }
    // Ends the manager while the host still exists, and both before the resources and the program
    // they were built on.
    void TearDown() override
    {
        manager_.reset();
        host_.reset();
        resources_.unload();
        app_.Stop(false);
    }
    // Delivers one tick by hand, so a test decides when the panel looks at the engine and need not
    // wait for a timer.
    void Tick() { panel_->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0); }
    // Usable only after SetUp has started the program, as it dereferences the rack.
    BEngine& engine() { return *app_.GetRack(); }

    BApp app_;
    OV::VUX::ResourceManager resources_;
    std::unique_ptr<ModuleHost> host_;
    std::unique_ptr<TessaroFormManager> manager_;
    MainPanel* panel_ = nullptr;
};

TEST_F(BoundMainPanel, TheFaderMovesTheSlotVolumeAndTheEditTheTuneInSemitonesBothWays)
{
    auto* fader = dynamic_cast<ComboFader*>(panel_->findControl(MainPanel::kSlotVolumeFaderId));
    ASSERT_NE(fader, nullptr);
    EXPECT_NEAR(fader->GetValue(), NormalisedParameter(engine(), MainPanel::kSlotVolumeParameter), 1e-3f);
    fader->SetValue(0.25f);
    FaderEventInfo moved;
    moved.sender = fader;
    EXPECT_TRUE(panel_->onControlEvent(MainPanel::kSlotVolumeFaderId, OV::VUX::ControlNotice::kValueChanged, &moved));
    EXPECT_NEAR(NormalisedParameter(engine(), MainPanel::kSlotVolumeParameter), 0.25f, 1e-3f);

    auto* tune = dynamic_cast<BasicValueEdit*>(panel_->findControl(MainPanel::kTuneEditId));
    ASSERT_NE(tune, nullptr);
    ASSERT_NE(tune->subForm, nullptr);
    ASSERT_NE(tune->subForm->valueEdit, nullptr);
    // The engine moves (automation, a load): the edit follows on the next tick.
    BParameterCell halfOctave;
    halfOctave.SetFloat(0.5f);
    engine().SetEngineParameter(0, MainPanel::kTuneParameter, kValuePlain, &halfOctave, -1, -1, -1, true, false, true,
                                false);
    Tick();
    // The plain tune value counts octaves and the edit shows semitones: 0.5 * 12 = 6. In the other
    // direction a typed -12 becomes -12 / 12 = -1.
    EXPECT_EQ(tune->GetValue(), 6.0);
    // The user types -12: the instrument drops an octave, and the tune knob shows it.
    tune->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromInt(-12), true, 0, nullptr, true);
    BParameterCell cell;
    // Read before the next tick on purpose: a typed value has to reach the engine at once, while
    // the knob may wait for the tick below.
    engine().GetEngineParameter(&cell, 0, MainPanel::kTuneParameter, kValuePlain, -1, -1, -1);
    EXPECT_FLOAT_EQ(cell.GetFloat(), -1.0f);
    Tick();
    auto* knob = dynamic_cast<ComboKnob*>(panel_->findControl(MainPanel::kTuneKnobId));
    EXPECT_NEAR(knob->GetValue(), NormalisedParameter(engine(), MainPanel::kTuneParameter), 1e-4f);
}

// Bound before any instrument is there: the first load brings its name and zones.
TEST(MainPanel, TheLabelAndTheMapFollowTheFirstInstrumentsLoad)
{
    BApp app;
    ASSERT_TRUE(app.Start(platform::audio::kWavFileDeviceName));
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    {
        TessaroFormManager manager;
        ModuleHost host(app.GetRack(), &manager);
        auto* panel = new MainPanel();
        panel->SetHost(&host);
        ASSERT_EQ(manager.GetMainForm(&resources, panel), panel);
        panel->BindControls();
        const auto* label = dynamic_cast<OV::VUX::LabelControl*>(panel->findControl(MainPanel::kNameLabelId));
        auto* map = dynamic_cast<ZoneMap*>(panel->findControl(MainPanel::kZoneMapId));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(label->getText(), "No instrument");
        EXPECT_TRUE(map->GetZoneRect(0).isEmpty());

        ASSERT_TRUE(app.OpenFile(app_test::PianoPath()));
        // One tick has to be enough for both the label and the map to notice the load.
        panel->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
        EXPECT_EQ(label->getText(), "Piano");
        EXPECT_FALSE(map->GetZoneRect(0).isEmpty());
        EXPECT_EQ(app.GetRack()->GetEventStage().GetSelectedInstrument(), 0) << "the held notes reported are the map's";
    }
    resources.unload();
    app.Stop(false);
}

// A turn shows the knob's value next to it in the manager's overlay; the release takes it away.
TEST_F(BoundMainPanel, ATurnedKnobShowsItsValueUntilReleased)
{
    auto* knob = dynamic_cast<ComboKnob*>(panel_->findControl(MainPanel::kVolumeKnobId));
    ASSERT_NE(knob, nullptr);
    knob->SetValue(0.25f);
    KnobEventInfo turned;
    turned.kind = KnobEventInfo::kValueChanged;
    turned.sender = knob;
    EXPECT_TRUE(panel_->onControlEvent(MainPanel::kVolumeKnobId, OV::VUX::ControlNotice::kValueChanged, &turned));
    ASSERT_TRUE(manager_->isValueOverlayShown());
    // The expected text is asked of the engine rather than written out, so the test does not
    // depend on its rounding; the unit is not part of that text.
    BParameterCell text;
    engine().GetEngineParameter(&text, 0, 411, kValueText, -1, -1, -1);
    EXPECT_EQ(manager_->valueOverlay().getText(), std::string(text.GetText()) + " dB");
    // The same event goes out again with its kind unchanged, so the released flag alone has to
    // take the overlay away.
    turned.released = 1;
    EXPECT_TRUE(panel_->onControlEvent(MainPanel::kVolumeKnobId, OV::VUX::ControlNotice::kValueChanged, &turned));
    EXPECT_FALSE(manager_->isValueOverlayShown());
}

TEST(MainPanelMeters, ShowSixtyDecibelsBelowFullScale)
{
    // The shares fit 1 + dB / 60, held between 0 and 1: a peak of 0.0316228 is -30 dB and gives
    // 0.5, 0.001 is -60 dB and gives 0, and 2.0 stops at 1. Zero, negative and NaN peaks have no
    // usable logarithm and must give 0.
    const struct {
        float peak;
        float share;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 1.0f}, {0.0316228f, 0.5f}, {0.001f, 0.0f}, {1e-6f, 0.0f}, {0.0f, 0.0f},
                 {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    // A NaN result would fail this comparison too, since NaN is near nothing.
    for (const auto& c : cases)
        EXPECT_NEAR(MainPanel::MeterShare(c.peak), c.share, 1e-4f) << c.peak;
}

// What the audio thread published reaches the meters on the ticks they move
// on; a peak over full scale lights the overload lamp.
TEST_F(BoundMainPanel, TheMetersFollowTheRacksOutputPeaks)
{
    auto* left = dynamic_cast<LevelMeter2*>(panel_->findControl(MainPanel::kLeftMeterId));
    auto* right = dynamic_cast<LevelMeter2*>(panel_->findControl(MainPanel::kRightMeterId));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The device plays on: take what it published so far, then publish alone.
    app_.GetInterface()->getCurrentDevice().stop();
    // Two ticks each time, because the meters do not move on every one.
    Tick();
    Tick();
    std::vector<float> loud(64, 1.5f);
    std::vector<float> quiet(64, 0.0316228f);
    // Row 0 is the left output and row 1 the right; the other 126 pointers are null. Each filled
    // row holds the 64 frames that Feed is told of.
    float* rows[128] = {quiet.data(), loud.data()};
    engine().GetOutputPeaks().Feed(rows, 64);
    Tick();
    Tick();
    EXPECT_NEAR(left->target, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(right->target, 1.0f);
    // Lit, and counting down from the tick that showed it.
    EXPECT_GE(right->overloadTicks, right->overloadHold - 1);
    EXPECT_EQ(left->overloadTicks, 0);
    // Nothing was fed in between, so a peak still showing after these ticks would be the old one
    // read again.
    Tick();
    Tick();
    EXPECT_EQ(left->target, 0.0f) << "each peak is shown once";
}

} // namespace main_panel_tests
