// The panels' parameter controls on a real engine: a fader gesture writes
// its parameter once per step, tells the engine of the touch and records one
// undo step; changes made elsewhere reach the controls on the tick; typed
// values are refused when the parser cannot read them; the table binds
// nothing for pairs it does not hold.

#include "engine/core/tests/BEngineTestAccess.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/tests/WidgetTestParts.h"

#include "engine/control/BEngineServices.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/HostParameterHook.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/UndoState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace module_parameter_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using widget_test::AssembledFader;
using widget_test::AssembledKnob;
using widget_test::AssembledValueEdit;

// The touches the panels report through parameter 708.
class TouchRecorder : public BEngineServices {
public:
    // One reported touch. In how, 1 opens a gesture, 2 is a change within it and 3 closes it.
    struct Touch {
        int32_t how, kind, parameter;
    };
    // Keeps the three address fields the tests compare and passes nothing on, so while this
    // recorder is installed no touch reaches the engine's own handling.
    void SendAutomationValue(float, int32_t, int32_t, int32_t, int32_t bits16to23, int32_t bits0to15,
                             int32_t bits24to27) override
    {
        touches.push_back({bits24to27, bits16to23, bits0to15});
    }
    std::vector<Touch> touches;
};

// An instrument's panel at program index 0 that hands its controls' events
// to the base's parameter wiring.
class ParameterPanelUnderTest : public Module {
public:
    bool onControlEvent(int32_t id, int32_t code, void* data) override
    {
        // The data pointer is checked here because the casts below read through it without a
        // further test.
        if (code != VUX::ControlNotice::kValueChanged || data == nullptr) return false;
        VUX::Control* control = findControl(id);
        // The event data comes untyped, so the type of the sending control decides which event
        // struct it is read as.
        if (dynamic_cast<ComboFader*>(control) != nullptr) finals.push_back(OnFaderEvent(*static_cast<FaderEventInfo*>(data)));
        if (dynamic_cast<ComboKnob*>(control) != nullptr) finals.push_back(OnKnobEvent(*static_cast<KnobEventInfo*>(data)));
        return true;
    }
    int32_t GetProgramIndex() const override { return programIndex; }
    int32_t GetGroupIndex() const override { return groupIndex; }
    int32_t GetSlotIndex() const override { return slotIndex; }
    void RefreshFromEngine() override { ++refreshes; }

    // Index 0 is the instrument the fixture makes, and -1 means none. With group and slot at -1
    // the panel addresses the program as a whole; tests of group parameters set both.
    int32_t programIndex = 0;
    int32_t groupIndex = -1;
    int32_t slotIndex = -1;
    int32_t refreshes = 0;
    // Holds the answer to each fader or knob event, in order. A gesture's last answer must be
    // true, and the number of entries can be compared with the number of touches.
    std::vector<bool> finals;
};

class ModuleParameterTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure inside the helper only leaves the helper, so this macro is needed to end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine_, program_));
        BEngineTestAccess::SetServices(*engine_, &touches_);
        host_.SetEngine(engine_.get());
        // The settings are shared by the whole process. Undo has to be on for the step counts to
        // mean anything, and TearDown puts the saved value back.
        savedDisableUndo_ = BAppSettings::Get().disableUndo;
        BAppSettings::Get().disableUndo = false;
        InstallUndoStateIO();
        engine_->ResetUndoHistory(0);
        BuildControlParameterIndex();
    }
    void TearDown() override
    {
        // The manager holds plain pointers to the panels, so it must let go of them before panels_
        // destroys them.
        manager_.removeAllForms();
        // Deletes the controls the tests made with new and handed to the panels.
        for (auto& panel : panels_) panel->deleteAllControls();
        panels_.clear();
        // The undo store is a single shared instance, so steps left in it would be counted by the
        // next test.
        BUndoBufferStore::Instance().Clear();
        BAppSettings::Get().disableUndo = savedDisableUndo_;
        // Takes the recorder out while the engine still exists, so the engine is not destroyed
        // with a pointer to it.
        BEngineTestAccess::SetServices(*engine_, nullptr);
        engine_.reset();
        EngineTest::TearDown();
    }

    // A panel standing for the form, placed in the manager.
    ParameterPanelUnderTest& makePanel(int32_t formId)
    {
        panels_.push_back(std::make_unique<ParameterPanelUnderTest>());
        ParameterPanelUnderTest& panel = *panels_.back();
        // The form id is half of the key that binds a control, so it must be set before a control
        // is placed: form 134 with control 100 gives parameter 411.
        panel.setResourceId(formId);
        panel.setResourceManager(&resources_);
        panel.setSize({300, 200});
        // SetHost is not called here: the panel comes to its host by being initialised between
        // these two calls.
        host_.BeginModuleCreation();
        panel.initialize();
        host_.EndModuleCreation();
        // Leaves the new panel as the only one to receive the mouse and the ticks. Earlier panels
        // stay alive in panels_ until TearDown.
        manager_.removeAllForms();
        manager_.appendForm(&panel, true);
        return panel;
    }

    // At (20, 10), bound by the panel as its initialisation binds controls.
    template <typename Widget> Widget* place(ParameterPanelUnderTest& panel, Widget* widget, int32_t id)
    {
        // The id must be set before the control is attached, as AttachControl looks it up by id.
        widget->setRect({20, 10, 140, 50});
        widget->setId(id);
        panel.addControl(widget);
        Widget* bound = nullptr;
        // A fatal assertion cannot be used in a function that returns a value, so a failed attach
        // is reported here and the caller gets null.
        EXPECT_TRUE(panel.AttachControl(bound, id));
        return bound;
    }

    // Goes through the manager, so the event takes the route from window to panel to control
    // rather than being handed to the widget.
    bool mouse(int32_t x, int32_t y, int32_t click)
    {
        UIA::MouseButtonRecord record{x, y, 0, UIA::kLeftButton, click};
        return manager_.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void moveTo(int32_t x, int32_t y)
    {
        UIA::MouseMoveRecord record{x, y, 0};
        manager_.handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    void tick() { manager_.handleEvent(VUX::ToolkitEvent::kTick, nullptr); }

    // The three -1 arguments address the program itself, with no group or slot.
    float readNormalised(int32_t id)
    {
        BParameterCell cell;
        engine_->GetEngineParameter(&cell, 0, id, kValueNormalized, -1, -1, -1);
        return cell.GetFloat();
    }
    // Writes straight to the engine, past the panel and its control, as another panel or a host
    // would.
    void writeNormalised(int32_t id, float value)
    {
        const BParameterCell cell = BParameterCell::Float(value);
        ASSERT_EQ(engine_->SetEngineParameter(0, id, kValueNormalized, &cell, -1, -1, -1, false, false, true, false),
                  kParameterWriteDone);
    }
    static int32_t undoSteps() { return BUndoBufferStore::Instance().GetStepCount(0); }

    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
    TouchRecorder touches_;
    VUX::ResourceManager resources_;
    ModuleHost host_;
    TessaroFormManager manager_;
    std::vector<std::unique_ptr<ParameterPanelUnderTest>> panels_;
    bool savedDisableUndo_ = true;
};

TEST_F(ModuleParameterTest, AFaderGestureWritesEachStepTellsTheTouchAndRecordsOneUndoStepUnlessASlotLevel)
{
    struct Case {
        int32_t form, control, parameter;
        bool recordsUndo;
    };
    // The pairs are form and control ids, and the table must turn each into the given parameter.
    // The first two forms record undo steps; the slot's own level does not.
    const Case cases[] = {{134, 100, 411, true}, {148, 101, 412, true}, {63, 101, 426, false}};
    for (const Case& c : cases) {
        ParameterPanelUnderTest& panel = makePanel(c.form);
        auto* fader = place(panel, new AssembledFader<ComboFaderSubFormUni>(), c.control);
        ASSERT_EQ(fader->parameterId, c.parameter) << "bound by the table";
        // The recorder lives through all three cases, so the touches of the previous one have to
        // go first.
        touches_.touches.clear();
        const int32_t stepsBefore = undoSteps();

        // Positions along the fader, counted from its left edge at 20. Letting go 70 in gives 0.7.
        const int32_t xs[] = {20 + 40, 20 + 55, 20 + 70};
        mouse(xs[0], 12, UIA::kButtonDown);
        // The press alone already moves the fader and writes, before any movement.
        EXPECT_FLOAT_EQ(readNormalised(c.parameter), fader->GetValue()) << c.parameter;
        for (int32_t i = 1; i < 3; ++i) {
            moveTo(xs[i], 12);
            EXPECT_FLOAT_EQ(readNormalised(c.parameter), fader->GetValue()) << c.parameter << " step " << i;
        }
        EXPECT_EQ(undoSteps(), stepsBefore) << "no step while the gesture runs";
        mouse(xs[2], 12, UIA::kButtonUp);
        EXPECT_FLOAT_EQ(readNormalised(c.parameter), 0.7f);

        // One touch per event: first, changes, last; the location kind byte
        // (none: 0xFF) and the parameter in the address word.
        ASSERT_EQ(touches_.touches.size(), panel.finals.size()) << c.parameter;
        // The press, the moves and the release give at least an opening, a change and a closing
        // touch.
        ASSERT_GE(touches_.touches.size(), 3u);
        EXPECT_EQ(touches_.touches.front().how, 1);
        for (size_t i = 1; i + 1 < touches_.touches.size(); ++i) EXPECT_EQ(touches_.touches[i].how, 2);
        EXPECT_EQ(touches_.touches.back().how, 3);
        EXPECT_TRUE(panel.finals.back());
        for (const TouchRecorder::Touch& touch : touches_.touches) {
            EXPECT_EQ(touch.kind, 0xFF);
            EXPECT_EQ(touch.parameter, c.parameter);
        }
        if (c.recordsUndo) {
            ASSERT_EQ(undoSteps(), stepsBefore + 1) << c.parameter;
            // The newest step is the last one, so its index is the count less one.
            const auto step = BUndoBufferStore::Instance().GetStep(0, undoSteps() - 1);
            ASSERT_TRUE(step.has_value());
            EXPECT_EQ(step->action, 0);
            // The step names the control rather than the engine parameter: the first case stores
            // form 134 and control 100, not 411.
            EXPECT_EQ(step->parameter, c.form);
            EXPECT_EQ(step->value, c.control);
        } else {
            EXPECT_EQ(undoSteps(), stepsBefore) << "the slot's own levels record none";
        }
        panel.finals.clear();
    }
}

// With the engine's own services the fader's touches reach the parameter's
// host automation: the host hears the gesture open, each value in the
// assignment's range and the gesture close, and the assignment keeps the
// last value.
TEST_F(ModuleParameterTest, AFaderGestureOnAnAutomatedParameterIsReportedToTheHost)
{
    constexpr int32_t kHostNumber = 3;
    constexpr int32_t kVolume = 411;
    // With null the engine goes back to its own services; the recorder would keep the touches to
    // itself and the host would hear nothing.
    BEngineTestAccess::SetServices(*engine_, nullptr);
    ASSERT_TRUE(engine_->AddAutomation(0, -1, -1, -1, kVolume, BAutomationObject::kKindHostAutomation, kHostNumber,
                                       false));
    struct Heard {
        HostParameterEvent event;
        int32_t parameter;
        float value;
    };
    std::vector<Heard> heard;
    // The hook writes to a local vector by reference, so it may only stay installed while that
    // vector exists.
    engine_->SetHostParameterHook([&](HostParameterEvent event, int32_t parameter, float value, int32_t) {
        heard.push_back({event, parameter, value});
    });
    ParameterPanelUnderTest& panel = makePanel(134);
    auto* fader = place(panel, new AssembledFader<ComboFaderSubFormUni>(), 100);
    ASSERT_EQ(fader->parameterId, kVolume);
    mouse(20 + 40, 12, UIA::kButtonDown);
    moveTo(20 + 70, 12);
    mouse(20 + 70, 12, UIA::kButtonUp);
    // The engine outlives this test body, so the hook is taken out before the vector it refers to
    // goes away.
    engine_->SetHostParameterHook({});

    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front().event, HostParameterEvent::BeginEdit);
    EXPECT_EQ(heard.back().event, HostParameterEvent::EndEdit);
    for (const Heard& h : heard) EXPECT_EQ(h.parameter, kHostNumber);
    // The last event is the closing one, so the one before it carries the final value.
    EXPECT_FLOAT_EQ(heard[heard.size() - 2].value, 0.7f) << "the value the fader was let go at";
    const BHeapArray<BAutomationObject>& records = program_->GetAutomation();
    ASSERT_EQ(records.GetCount(), 1);
    EXPECT_FLOAT_EQ(records[0].currentValue, 0.7f);
    EXPECT_FLOAT_EQ(records[0].hostValue, 0.7f);
}

TEST_F(ModuleParameterTest, AKnobGestureWritesShowsTheEnginesTextAndRecordsItsUndoStepAtTheEnd)
{
    ParameterPanelUnderTest& panel = makePanel(134);
    auto* knob = place(panel, new AssembledKnob(), 32);
    // The knob is bound through the same table as the faders: form 134 with control 32 gives 413.
    ASSERT_EQ(knob->parameterId, 413);
    const int32_t stepsBefore = undoSteps();
    mouse(20 + 30, 12, UIA::kButtonDown);
    moveTo(20 + 60, 12);
    EXPECT_FLOAT_EQ(readNormalised(413), knob->GetValue());
    // The knob shows the text the engine makes from the value, not a number formatted by the
    // widget.
    EXPECT_EQ(knob->GetValueText(), panel.ReadParameterText(413));
    // The value has been written by now, but the undo step waits for the button to be let go.
    EXPECT_EQ(undoSteps(), stepsBefore);
    mouse(20 + 60, 12, UIA::kButtonUp);
    ASSERT_EQ(undoSteps(), stepsBefore + 1);
    const auto step = BUndoBufferStore::Instance().GetStep(0, undoSteps() - 1);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->parameter, 134);
    EXPECT_EQ(step->value, 32);
    ASSERT_GE(touches_.touches.size(), 2u);
    EXPECT_EQ(touches_.touches.front().how, 1);
    EXPECT_EQ(touches_.touches.back().how, 3);
    EXPECT_EQ(touches_.touches.back().parameter, 413);
}

TEST_F(ModuleParameterTest, AChangeMadeElsewhereMovesTheFaderAfterOneRoll)
{
    ParameterPanelUnderTest& panel = makePanel(134);
    auto* fader = place(panel, new AssembledFader<ComboFaderSubFormUni>(), 100);
    // Differs from the value written next, so the fader can reach 0.25 only by following the
    // engine.
    fader->SetValue(0.5f);

    // Another panel's or a host's write, then the form manager's tick: one roll.
    writeNormalised(411, 0.25f);
    // A write is reported to the panels after one roll. The manager in this fixture is given no
    // engine, so its tick does not roll and the test has to do it.
    engine_->RollParameterFlags();
    tick();
    EXPECT_FLOAT_EQ(fader->GetValue(), 0.25f);
    // The report lasts until the next roll, not longer.
    fader->SetValue(0.5f);
    // This second roll drops the report. The engine still holds 0.25, but the tick has no news of
    // it and leaves the fader at 0.5.
    engine_->RollParameterFlags();
    tick();
    EXPECT_FLOAT_EQ(fader->GetValue(), 0.5f);

    // A MIDI controller's assignment reports its value itself.
    BHeapArray<BAutomationObject>& assignments = program_->GetAutomation();
    // Resize returns 0 when it succeeds.
    ASSERT_EQ(assignments.Resize(1), 0);
    BAutomationObject& assignment = assignments[0];
    assignment.kind = BAutomationObject::kKindMidiController;
    assignment.parameterId = 411;
    assignment.programIndex = 0;
    assignment.engine = &engine_->GetModelServices();
    // Leaves the value pending on the assignment, and the next tick takes it from there. No roll
    // is needed on this route.
    assignment.ApplyIncomingValue(0.75f);
    tick();
    // Compared with what the engine holds rather than with 0.75, as the assignment turns the
    // incoming value into its own range.
    EXPECT_FLOAT_EQ(fader->GetValue(), readNormalised(411));
    EXPECT_NE(fader->GetValue(), 0.25f);
    EXPECT_EQ(assignment.valuePending, 0) << "the report is taken";

    // A panel without an instrument follows nothing.
    panel.programIndex = -1;
    // The fader is put at 0.1 and the engine at 0.9, so any following would show at once.
    fader->SetValue(0.1f);
    writeNormalised(411, 0.9f);
    engine_->RollParameterFlags();
    tick();
    EXPECT_FLOAT_EQ(fader->GetValue(), 0.1f);
}

TEST_F(ModuleParameterTest, TypedValuesTheParserCannotReadAreRefusedAndShowTheCurrentValue)
{
    ParameterPanelUnderTest& panel = makePanel(134);
    auto* knob = place(panel, new AssembledKnob(), 32);
    ASSERT_EQ(knob->parameterId, 413) << "the header's tune knob";
    struct Case {
        int32_t parameter;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {413, "abc", false}, {413, "0", true},  {413, "7", true},  {412, "x", false},
        {412, "0", true},    {411, "abc", false}, {411, "-6", true},
    };
    for (const Case& c : cases) {
        // The same knob is pointed at each parameter in turn, without being placed again.
        knob->SetParameter(c.parameter, false);
        // Starts away from each accepted value, because acceptance is judged by the engine's value
        // changing. A typed value equal to the start would look refused.
        writeNormalised(c.parameter, 0.9f);
        const float before = readNormalised(c.parameter);
        knob->subForm()->valueText()->setText(c.text);
        // The event is built by hand, as the knob would send it after its text was edited.
        KnobEventInfo typed;
        typed.sender = knob;
        typed.kind = KnobEventInfo::kValueTextEdited;
        typed.released = 1;
        const int32_t refreshes = panel.refreshes;
        EXPECT_TRUE(panel.OnKnobEvent(typed));
        EXPECT_EQ(readNormalised(c.parameter) != before, c.accepted) << c.parameter << " \"" << c.text << "\"";
        // A refused text does not stay on the knob: after "abc" it shows the engine's text for the
        // unchanged value.
        EXPECT_EQ(knob->GetValueText(), panel.ReadParameterText(c.parameter)) << "the engine's value is shown";
        // One refresh follows in both cases, whether the text was accepted or refused.
        EXPECT_EQ(panel.refreshes, refreshes + 1);
    }
}

TEST_F(ModuleParameterTest, AMenuButtonWritesItsChosenEntrysIdAndFollowsTheEngine)
{
    // The group start options' mode menu, first criterion of group 0.
    ParameterPanelUnderTest& panel = makePanel(32);
    panel.groupIndex = 0;
    panel.slotIndex = 0;
    auto* menu = new ButtonMenuControlWrapper();
    menu->setRect({20, 10, 120, 30});
    menu->setId(23);
    panel.addControl(menu);
    VUX::PopupMenu& popup = menu->GetPopupMenu();
    // Ids and positions are the same in this menu, so selecting index 2 must write 2.
    for (int32_t id : {0, 1, 2}) popup.addItem("mode " + std::to_string(id), id);
    const auto readMode = [&] { return panel.ReadParameter(544, kValueNormalized).GetInt(); };

    // A change mark can last through one roll, so it takes two to be sure that none is left from
    // the setup.
    engine_->RollParameterFlags();
    engine_->RollParameterFlags();
    popup.setSelectedIndex(-1);
    panel.OnMenuControlEvent(*menu);
    EXPECT_FALSE(engine_->IsParameterChanged(0, 544)) << "a menu without selection writes nothing";

    popup.setSelectedIndex(2);
    panel.OnMenuControlEvent(*menu);
    EXPECT_EQ(readMode(), 2);
    EXPECT_TRUE(engine_->IsParameterChanged(0, 544));

    // Written elsewhere: the tick selects the engine's entry.
    const BParameterCell one = BParameterCell::Int(1);
    // Written directly because the helper above writes a float with no group or slot, while this
    // mode is a whole number kept for group 0 and slot 0.
    ASSERT_EQ(engine_->SetEngineParameter(0, 544, kValueNormalized, &one, 0, 0, -1, false, false, true, false),
              kParameterWriteDone);
    engine_->RollParameterFlags();
    tick();
    EXPECT_EQ(popup.selectedIndex(), 1);
}

TEST_F(ModuleParameterTest, AValueEditWritesItsScaledValueRoundedAwayFromZeroAndShowsTheEnginesBack)
{
    widget_test::registerValueEditTypesOnce();
    // Form 999 has no rows in the table, so placing the control binds nothing and the parameter is
    // set by hand below.
    ParameterPanelUnderTest& panel = makePanel(999);
    panel.groupIndex = 0;
    panel.slotIndex = 0;
    auto* edit = place(panel, new AssembledValueEdit<BasicValueEdit>("BasicValueEditSubForm"), 7);
    ASSERT_NE(edit->subForm, nullptr);
    ASSERT_NE(edit->subForm->valueEdit, nullptr);
    // The first start criterion's kind, 0 to 5.
    edit->subForm->parameterId = 544;
    struct Case {
        double shown;
        int32_t divisor;
        int32_t written;
    };
    // The value written is the shown one times the divisor, with halves rounded up: 0.25 times 10
    // is 2.5 and gives 3, and 0.45 gives 4.5 and then 5. Rounding halves to the even number would
    // give 2 and 4. The results stay within the parameter's 0 to 5.
    const Case cases[] = {{0.25, 10, 3}, {0.15, 10, 2}, {0.05, 10, 1}, {0.45, 10, 5}, {0.34, 10, 3}, {0.21, 10, 2}};
    for (const Case& c : cases) {
        edit->SetRange("Count", 0, 1000, c.divisor);
        edit->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromDouble(c.shown), false, 0, nullptr, true);
        // The edit still holds the exact value here, so the rounding seen below happens on the way
        // to the engine.
        ASSERT_NEAR(edit->GetValue(), c.shown, 1e-6);
        ValueEditEventInfo changed;
        changed.sender = edit;
        changed.final = 1;
        panel.OnValueEditEvent(changed);
        EXPECT_EQ(panel.ReadParameter(544, kValueNormalized).GetInt(), c.written) << c.shown << " / " << c.divisor;
        // Set to zero first, so that what the refresh shows must have come from the engine.
        edit->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromDouble(0.0), false, 0, nullptr, true);
        panel.RefreshValueEdit(*edit);
        // Shows the rounded value divided back: 0.25 becomes 3 in the engine and returns as 0.3.
        EXPECT_NEAR(edit->GetValue(), static_cast<double>(c.written) / c.divisor, 1e-6) << c.shown;
    }
}

TEST_F(ModuleParameterTest, AnUnknownPairBindsNothingAndWritesNothing)
{
    ParameterPanelUnderTest& panel = makePanel(999);
    auto* fader = place(panel, new AssembledFader<ComboFaderSubFormUni>(), 100);
    // Attaching succeeds even for an unknown pair; parameter id 0 marks the control as bound to
    // nothing.
    EXPECT_EQ(fader->parameterId, 0);
    mouse(20 + 40, 12, UIA::kButtonDown);
    mouse(20 + 40, 12, UIA::kButtonUp);
    // The fader still receives the press and the release, but without a parameter there is nothing
    // to report to the engine.
    EXPECT_TRUE(touches_.touches.empty());
}

TEST(ControlParameterTable, LookupsByFormAndControlBeforeAndAfterTheIndexIsBuilt)
{
    // A parameter of 0 stands for a pair that is not found, and a second of 0 for a control with
    // only one parameter. Form 105 with control 14 has both, 334 and 638.
    struct Case {
        int32_t form, control, parameter, second;
    };
    const Case cases[] = {
        {63, 100, 425, 0},  {63, 103, 428, 0},  {134, 100, 411, 0}, {134, 101, 412, 0}, {148, 100, 411, 0},
        {114, 101, 412, 0}, {153, 100, 411, 0}, {12, 11, 559, 0},   {32, 26, 554, 0},   {105, 14, 334, 638},
        {105, 101, 327, 0}, {100000, 1, 469, 0},
        // Never mapped, unmapped forms, unknown pairs.
        {134, 60, 0, 0},    {114, 60, 0, 0},    {137, 61, 0, 0},    {52, 1, 0, 0},      {999, 5, 0, 0},
        {-1, -1, 0, 0},
    };
    // Lookups must give the same answers with and without the index. The pass without the build
    // comes first, as the loop has no step that takes the index away again.
    for (bool built : {false, true}) {
        if (built) BuildControlParameterIndex();
        for (const Case& c : cases) {
            const ControlParameter found = LookupControlParameter(c.form, c.control);
            EXPECT_EQ(found.parameterId, c.parameter) << c.form << "/" << c.control << " built " << built;
            EXPECT_EQ(found.secondParameterId, c.second) << c.form << "/" << c.control;
        }
    }
    // A form may be listed as unmapped or have rows in the table, but not both.
    for (int32_t form = 0; form < 1024; ++form)
        EXPECT_FALSE(IsUnmappedControlForm(form) && HasControlParameterRows(form)) << form;
    // Without this, the loop above would also pass if no form at all were reported as unmapped.
    EXPECT_TRUE(IsUnmappedControlForm(52));
}

} // namespace
} // namespace module_parameter_test
