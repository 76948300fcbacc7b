// The send-levels panel in the edit view, put into a chain from its slot
// menu: its knobs follow the destinations there are (the buses whose chain
// takes side-chain input, the insert chain's, the send effects), titled
// after them and bound to their levels; a knob's drag writes its level, one
// undo step; with no destination every place hides and the Mod switch goes
// off; the meter of a place shows what is sent while a note plays.

#include "tessaroui/editor/SendLevelsModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace send_levels_panel {

constexpr int32_t kSendLevels = 12;
constexpr int32_t kChorus = 39;
constexpr int32_t kDelay = 44;
constexpr int32_t kFeedbackCompressor = 26;
constexpr int32_t kFeedbackSideChainSwitch = 568;

class SendLevelsPanelTest : public EditorPanelTest {
protected:
    // The send levels in the group chain's first slot, from its menu ("Utilities").
    SendLevelsModule* PutSendLevelsIntoTheGroup()
    {
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenSlotMenu(*ChainPanel(), 0, at);
        const int32_t utilities = menu.entryCount({}) - 1;
        for (int32_t e = 0; e < menu.entryCount({utilities}); ++e) {
            if (menu.entryAt({utilities, e})->getCommandId() != IFXChainModule::EffectCode(kSendLevels, 0)) continue;
            menu.activateEntry({utilities, e});
            break;
        }
        Mouse(at, UIA::kButtonUp);
        Tick();
        rack->UpdateLayout();
        return dynamic_cast<SendLevelsModule*>(edit->GetGroupEffectPanel());
    }
    static std::string Title(SendLevelsModule& panel, int32_t place)
    {
        auto* knob = dynamic_cast<ComboKnob*>(panel.findControl(SendLevelsModule::kKnobIds[place]));
        return knob != nullptr && knob->subForm()->nameLabel() != nullptr ? knob->subForm()->nameLabel()->getText()
                                                                           : "?";
    }
    static bool Shown(SendLevelsModule& panel, int32_t place)
    {
        const int32_t ids[] = {SendLevelsModule::kKnobIds[place], SendLevelsModule::kFirstMeterId + place,
                               SendLevelsModule::kLabelIds[place]};
        bool shown = true;
        for (int32_t id : ids) shown = shown && panel.findControl(id)->isVisible() && panel.findControl(id)->isEnabled();
        return shown;
    }
    // The bus chain's slot 0 holds a feedback compressor with its side chain on.
    void SideChainOnBus(int32_t bus)
    {
        InsertBusEffect(*engine, 0, 0, kFeedbackCompressor, 0, bus);
        const BParameterCell on = BParameterCell::Int(1);
        engine->SetEngineParameter(0, kFeedbackSideChainSwitch, kValuePlain, &on, 0, -1, 3 + bus, false, false, true,
                                   false);
    }
};

TEST_F(SendLevelsPanelTest, SendEffectsInTheFirstAndThirdSlotGiveTwoKnobsBoundToTheirLevels)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InsertSendEffect(*engine, 0, 0, kChorus);
    InsertSendEffect(*engine, 0, 2, kDelay);
    SendLevelsModule* panel = PutSendLevelsIntoTheGroup();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 12);
    EXPECT_EQ(panel->GetPlaceParameter(0), 287);
    EXPECT_EQ(panel->GetPlaceParameter(1), 289);
    EXPECT_EQ(Title(*panel, 0), "Chorus");
    EXPECT_EQ(Title(*panel, 1), "Delay L.");
    EXPECT_TRUE(Shown(*panel, 0));
    EXPECT_TRUE(Shown(*panel, 1));
    for (int32_t place = 2; place < 4; ++place) EXPECT_FALSE(Shown(*panel, place)) << place;
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("send-levels-two-sends", 420));

    // The second knob dragged down writes the third send's level: one step.
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    BParameterCell before;
    engine->GetEngineParameter(&before, 0, 289, kValueNormalized, 0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(DragKnob(Knob(*panel, SendLevelsModule::kKnobIds[1]), -40));
    BParameterCell after, first;
    engine->GetEngineParameter(&after, 0, 289, kValueNormalized, 0, 0, 0);
    engine->GetEngineParameter(&first, 0, 287, kValueNormalized, 0, 0, 0);
    EXPECT_LT(after.GetFloat(), before.GetFloat() - 0.1f);
    EXPECT_FLOAT_EQ(first.GetFloat(), before.GetFloat()) << "the first send's level stays";
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);

    // More than four send effects: the wider form, a knob for each.
    for (const int32_t slot : {1, 3, 5}) InsertSendEffect(*engine, 0, slot, kChorus);
    NotifyInstrument();
    panel = dynamic_cast<SendLevelsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 97);
    const int32_t expected[] = {287, 288, 289, 290, 292, 0, 0, 0};
    for (int32_t place = 0; place < SendLevelsModule::kPlaces; ++place) {
        EXPECT_EQ(panel->GetPlaceParameter(place), expected[place]) << place;
        EXPECT_EQ(Shown(*panel, place), expected[place] != 0) << place;
    }
}

// The third bus's chain keys its compressor: the group's first knob sends
// to that side chain, titled with the bus's name, before the send effects.
TEST_F(SendLevelsPanelTest, ABusWithASideChainCompressorGetsTheFirstKnob)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SideChainOnBus(2);
    Program().buses[2].name = "Kick Bus";
    InsertSendEffect(*engine, 0, 0, kChorus);
    SendLevelsModule* panel = PutSendLevelsIntoTheGroup();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPlaceParameter(0), 306) << "SC Level 3";
    EXPECT_EQ(Title(*panel, 0), "Kick Bus");
    EXPECT_EQ(panel->GetPlaceParameter(1), 287);
    EXPECT_EQ(SendLevelsModule::MeterIndexOf(306), 10);

    // Its side chain switched off, the bus is no destination any more.
    const BParameterCell off = BParameterCell::Int(0);
    engine->SetEngineParameter(0, kFeedbackSideChainSwitch, kValuePlain, &off, 0, -1, 5, false, false, true, false);
    NotifyInstrument();
    EXPECT_EQ(panel->GetPlaceParameter(0), 287);
    EXPECT_EQ(panel->GetPlaceParameter(1), 0);
}

TEST_F(SendLevelsPanelTest, NoDestinationHidesEveryPlaceAndTurnsTheModSwitchOff)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendLevelsModule* panel = PutSendLevelsIntoTheGroup();
    ASSERT_NE(panel, nullptr);
    for (int32_t place = 0; place < 4; ++place) EXPECT_FALSE(Shown(*panel, place)) << place;
    auto* mod = dynamic_cast<VUX::SwitchControl*>(panel->findControl(EffectBaseModule::kModSwitchId));
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->getState(), 0);
    EXPECT_FALSE(mod->isEnabled());
    EXPECT_EQ(mod->getText(), "");
    EXPECT_FALSE(Group().insertEffects[0]->modulationFlag);

    // A send effect appears: its knob shows and the Mod switch is back.
    InsertSendEffect(*engine, 0, 4, kChorus);
    NotifyInstrument();
    panel = dynamic_cast<SendLevelsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPlaceParameter(0), 291);
    mod = dynamic_cast<VUX::SwitchControl*>(panel->findControl(EffectBaseModule::kModSwitchId));
    EXPECT_TRUE(mod->isEnabled());
    EXPECT_EQ(mod->getText(), "Mod");
}

// What the group sends to its one send effect moves that place's meter.
TEST_F(SendLevelsPanelTest, APlacesMeterShowsWhatIsSentWhileANotePlays)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InsertSendEffect(*engine, 0, 0, kChorus);
    SendLevelsModule* panel = PutSendLevelsIntoTheGroup();
    ASSERT_NE(panel, nullptr);
    auto* meter = dynamic_cast<LevelMeter2*>(panel->findControl(SendLevelsModule::kFirstMeterId));
    ASSERT_NE(meter, nullptr);
    Tick();
    EXPECT_EQ(meter->target, 0.0f) << "nothing played yet";
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    for (int32_t b = 0; b < 40; ++b) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    EXPECT_GT(meter->target, 0.3f);
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int32_t b = 0; b < 20; ++b) ASSERT_TRUE(host->renderBuffer(441));
}

} // namespace send_levels_panel
} // namespace editor_panel_test
