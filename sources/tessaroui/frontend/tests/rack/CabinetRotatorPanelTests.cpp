// The speaker cabinet and the rotating speaker as a user reaches them in
// the group chain: their knobs and faders on their parameters, the cabinet
// chooser stepped by its two buttons and following changes made elsewhere,
// and what each is heard to do; and the knobs of every panel made beside
// them (morph filter, Zeze DED, gainer) turned to their ends.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parameters/ParameterIds.h"
#include "tessaroui/editor/CabModule.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kCabinetType = 23;
constexpr int32_t kRotatorType = 14;

class CabinetRotatorPanelTest : public EditorPanelTest {
protected:
    void TearDown() override
    {
        BParFX::SetHiddenFeatureQuery(nullptr);
        EditorPanelTest::TearDown();
    }
    // Drags the fader's cap by dx pixels, rightwards for a positive dx.
    void DragFader(ComboFader& fader, int32_t dx)
    {
        VUX::SelectorControl* cap = fader.subForm->fader;
        const UIA::Point start = CentreOf(*fader.subForm, *cap);
        Mouse(start, UIA::kButtonDown);
        const int32_t step = dx > 0 ? 2 : -2;
        for (int32_t d = step; std::abs(d) < std::abs(dx); d += step) MoveTo({start.x + d, start.y});
        MoveTo({start.x + dx, start.y});
        Mouse({start.x + dx, start.y}, UIA::kButtonUp);
    }
    static void ExpectFaders(VUX::Form& panel, const std::vector<std::pair<int32_t, int32_t>>& faders)
    {
        for (const auto& [id, parameter] : faders) {
            auto* fader = dynamic_cast<ComboFader*>(panel.findControl(id));
            ASSERT_NE(fader, nullptr) << id;
            EXPECT_EQ(fader->parameterId, parameter) << id;
        }
    }
    std::string LabelText(VUX::Form& panel, int32_t id)
    {
        auto* label = dynamic_cast<VUX::LabelControl*>(panel.findControl(id));
        return label != nullptr ? label->getText() : std::string("<none>");
    }
    static uint32_t BarPicture(VUX::Form& panel, int32_t fader)
    {
        return dynamic_cast<ComboFader*>(panel.findControl(fader))->subForm->bar->getPictureId();
    }
    int32_t Cabinet(Module& panel) { return panel.ReadParameter(ParameterId::cabinet_type, kValueNormalized).GetInt(); }
};

TEST(CabinetTable, AStoredIndexShowsItsRowAndOutOfRangeIndexesTheNearestEnd)
{
    struct Row {
        int32_t index;
        const char* size;
        const char* name;
        int32_t frame;
    };
    const Row rows[] = {
        {-4, "2x12", "Tweed Green (On Axis)", 0}, {0, "2x12", "Tweed Green (On Axis)", 0},
        {3, "2x12", "Chief V-30 (Back)", 2},      {5, "4x10", "Tweed Alnico (Far)", 3},
        {9, "4x10", "Bass-WR (Horn)", 5},         {10, "Closed", "Leslie 122 (On Axis)", 6},
        {11, "Closed", "Leslie 122 (On Axis)", 6}, {1000, "Closed", "Leslie 122 (On Axis)", 6},
    };
    for (const Row& row : rows) {
        const CabModule::Cabinet& cabinet = CabModule::CabinetOf(row.index);
        EXPECT_STREQ(cabinet.size, row.size) << row.index;
        EXPECT_EQ(CabModule::NameText(cabinet), row.name) << row.index;
        EXPECT_EQ(cabinet.pictureFrame, row.frame) << row.index;
    }
}

// The cabinet: its controls on their parameters, the buttons stepping the
// cabinet (Previous up, Next down) and stopping at both ends, a change made
// behind the panel's back shown on the next tick, and the cabinet heard.
TEST_F(CabinetRotatorPanelTest, TheCabinetPanelStepsItsCabinetsAndTheChoiceIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutEffect(kCabinetType);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(dynamic_cast<CabModule*>(panel), nullptr);
    EXPECT_EQ(panel->getResourceId(), 209);
    EXPECT_EQ(LabelText(*panel, InstEditModule::kTitleLabelId), "Cabinet");
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 152}, {3, 153}, {12, 21}}));
    ASSERT_NO_FATAL_FAILURE(ExpectFaders(*panel, {{101, 154}, {102, 155}}));
    EXPECT_FALSE(panel->findControl(EffectBaseModule::kModSwitchId)->isEnabled()) << "not modulatable";
    EXPECT_EQ(BarPicture(*panel, 101), 1040u) << "a group panel's treble bar";
    EXPECT_EQ(BarPicture(*panel, 102), 986u);

    // The faders by the pointer write their parameters.
    auto* treble = dynamic_cast<ComboFader*>(panel->findControl(101));
    const float trebleBefore = panel->ReadParameter(154, kValueNormalized).GetFloat();
    DragFader(*treble, 40);
    Tick();
    EXPECT_GT(panel->ReadParameter(154, kValueNormalized).GetFloat(), trebleBefore + 0.1f);
    auto* bass = dynamic_cast<ComboFader*>(panel->findControl(102));
    const float bassBefore = panel->ReadParameter(155, kValueNormalized).GetFloat();
    DragFader(*bass, -40);
    Tick();
    EXPECT_LT(panel->ReadParameter(155, kValueNormalized).GetFloat(), bassBefore - 0.1f);

    // Next counts down to the first cabinet and stays there.
    for (int32_t i = 0; i < 12; ++i) ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, CabModule::kNextButtonId));
    Tick();
    EXPECT_EQ(Cabinet(*panel), 0);
    EXPECT_EQ(LabelText(*panel, CabModule::kSizeLabelId), "2x12");
    EXPECT_EQ(LabelText(*panel, CabModule::kNameLabelId), "Tweed Green (On Axis)");
    const double first = RmsDb(PlayNote(441));

    // Previous counts up; three steps is the second Chief V-30 mic.
    for (int32_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, CabModule::kPreviousButtonId));
    Tick();
    EXPECT_EQ(Cabinet(*panel), 3);
    EXPECT_EQ(LabelText(*panel, CabModule::kNameLabelId), "Chief V-30 (Back)");
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(panel->findControl(CabModule::kPictureLabelId))->getFrame(), 2);
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("cabinet-panel", 420));

    for (int32_t i = 0; i < 12; ++i) ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, CabModule::kPreviousButtonId));
    Tick();
    EXPECT_EQ(Cabinet(*panel), 10) << "the last cabinet stays";
    EXPECT_EQ(LabelText(*panel, CabModule::kSizeLabelId), "Closed");
    const double leslie = RmsDb(PlayNote(441));
    // A pure tone: the cabinets differ in its level (about 0.8 dB here).
    EXPECT_GT(std::fabs(leslie - first), 0.5) << first << " dB through the first cabinet, " << leslie << " dB";

    // Written elsewhere (automation, a preset): shown on the next tick.
    const BParameterCell value = BParameterCell::Int(5);
    engine->SetEngineParameter(0, ParameterId::cabinet_type, kValueNormalized, &value, 0, 0, 0, false, false, true,
                               false);
    Tick();
    EXPECT_EQ(LabelText(*panel, CabModule::kNameLabelId), "Tweed Alnico (Far)");

    // The instrument's insert chain keeps the form's own bars.
    InsertInstrumentEffect(*engine, 0, 0, kCabinetType, 0);
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    Program().idxIFXBeingEdited = 0;
    NotifyInstrument();
    auto* insert = dynamic_cast<CabModule*>(edit->GetInsertEffectPanel());
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(BarPicture(*insert, 101), 0u);
    EXPECT_EQ(BarPicture(*insert, 102), 0u);
}

// The rotator: its knobs and faders on their parameters, the faders by the
// pointer, and the wet level heard.
TEST_F(CabinetRotatorPanelTest, TheRotatorPanelBindsItsControlsAndItsWetLevelIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutEffect(kRotatorType);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 210);
    EXPECT_EQ(LabelText(*panel, InstEditModule::kTitleLabelId), "Rotator");
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{4, 81}, {2, 82}, {5, 85}, {7, 86}, {12, 21}}));
    ASSERT_NO_FATAL_FAILURE(ExpectFaders(*panel, {{101, 83}, {102, 84}}));
    EXPECT_FALSE(panel->findControl(EffectBaseModule::kModSwitchId)->isEnabled()) << "not modulatable";
    EXPECT_EQ(BarPicture(*panel, 101), 983u);
    EXPECT_EQ(BarPicture(*panel, 102), 983u);

    for (int32_t id : {101, 102}) {
        const int32_t parameter = id == 101 ? 83 : 84;
        const float before = panel->ReadParameter(parameter, kValueNormalized).GetFloat();
        DragFader(*dynamic_cast<ComboFader*>(panel->findControl(id)), before > 0.5f ? -40 : 40);
        Tick();
        EXPECT_GT(std::fabs(panel->ReadParameter(parameter, kValueNormalized).GetFloat() - before), 0.1f) << id;
    }
    const float speed = panel->ReadParameter(81, kValueNormalized).GetFloat();
    DragKnob(Knob(*panel, 4), speed > 0.5f ? -60 : 60);
    Tick();
    EXPECT_GT(std::fabs(panel->ReadParameter(81, kValueNormalized).GetFloat() - speed), 0.1f);

    DragKnob(Knob(*panel, 7), -300);
    Tick();
    const double dry = RmsDb(PlayNote(441));
    DragKnob(Knob(*panel, 7), 300);
    Tick();
    const double wet = RmsDb(PlayNote(17));
    // The rotors' sound joins the direct one: about 0.5 dB on a pure tone.
    EXPECT_GT(std::fabs(wet - dry), 0.3) << dry << " dB at the lowest wet level, then " << wet << " dB";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("rotator-panel", 420));
}

// Every knob of the new panels by the pointer: at either end of its travel
// the engine holds the knob's position and the knob shows the engine's own
// text for it; the table's texts are the ends' conversions a user reads.
TEST_F(CabinetRotatorPanelTest, EveryKnobWritesItsPositionAndShowsTheEnginesText)
{
    struct Row {
        int32_t type;
        bool instrumentChain;
        int32_t form;
        int32_t knob, parameter;
        const char* bottom;
        const char* top;
    };
    const Row rows[] = {
        {23, false, 209, 2, 152, "0.0", "100.0"},  {23, false, 209, 3, 153, "0.0", "100.0"},
        {14, false, 210, 2, 82, "0.0", "100.0"},   {14, false, 210, 5, 85, "0.0", "100.0"},
        {14, false, 210, 7, 86, "-inf", "0.0"},   {5, false, 223, 2, 66, "0.0", "100.0"},
        {5, false, 223, 3, 67, "0.0", "100.0"},    {32, true, 251, 37, 275, "0.0", "100.0"},
        {32, true, 251, 14, 284, "0.0", "100.0"},  {46, true, 182, 36, 351, "-inf", "24.0"},
    };
    BParFX::SetHiddenFeatureQuery([](int32_t feature) { return feature == BParFX::kCoreCellFeature; });
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    int32_t shownType = -1;
    EffectControlsModule* panel = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "form " << row.form << " knob " << row.knob);
        if (row.type != shownType) {
            shownType = row.type;
            if (row.instrumentChain) {
                RemoveInstrumentEffect(*engine, 0, 0);
                InsertInstrumentEffect(*engine, 0, 0, row.type, 0);
                Program().ifxVisible = 1;
                Program().ifxBeingEdited = 1;
                Program().idxIFXBeingEdited = 0;
                NotifyInstrument();
                panel = dynamic_cast<EffectControlsModule*>(edit->GetInsertEffectPanel());
            } else {
                panel = PutEffect(row.type);
            }
            ASSERT_NE(panel, nullptr);
            ASSERT_EQ(panel->getResourceId(), row.form);
        }
        ComboKnob& knob = Knob(*panel, row.knob);
        ASSERT_EQ(knob.parameterId, row.parameter);
        for (const int32_t drag : {-300, 300}) {
            DragKnob(knob, drag);
            Tick();
            const float stored = panel->ReadParameter(row.parameter, kValueNormalized).GetFloat();
            EXPECT_NEAR(stored, drag < 0 ? 0.0f : 1.0f, 1e-3f);
            EXPECT_NEAR(knob.GetValue(), stored, 1e-3f);
            EXPECT_EQ(knob.GetValueText(), panel->ReadParameterText(row.parameter));
            EXPECT_EQ(knob.GetValueText(), drag < 0 ? row.bottom : row.top);
        }
    }
}

} // namespace
} // namespace editor_panel_test
