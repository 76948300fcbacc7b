// The dynamics panels with a gain-reduction meter, as a user reaches them in
// the edit view: each binds its knobs, one knob dragged is heard and undone,
// and its meter moves while a note plays, from the engine's meter data that
// the panel asks for, moves and lets go.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/core/DataCollectorSearch.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/units/BFXDataCollector.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kLimiterType = 3;
constexpr int32_t kTorquonType = 34;

class DynamicsPanelTest : public EditorPanelTest {
protected:
    DynamicsPanelTest() { standInLimiter_ = false; }

    // An instrument-only effect in the insert chain's first slot, edited.
    EffectControlsModule* PutInstrumentEffect(int32_t type)
    {
        InsertInstrumentEffect(*engine, 0, 0, type, 0);
        return Reopen(true);
    }
    EffectControlsModule* Reopen(bool instrumentLevel)
    {
        if (instrumentLevel) {
            Program().ifxVisible = 1;
            Program().ifxBeingEdited = 1;
            Program().idxIFXBeingEdited = 0;
        } else {
            Group().fxBeingEdited = 1;
            Group().idxFXBeingEdited = 0;
        }
        NotifyInstrument();
        return dynamic_cast<EffectControlsModule*>(instrumentLevel ? edit->GetInsertEffectPanel()
                                                                   : edit->GetGroupEffectPanel());
    }
    LevelMeter2* Meter(VUX::Form& panel)
    {
        return dynamic_cast<LevelMeter2*>(panel.findControl(EffectControlsModule::kMeterId));
    }
    // What the meter is given after a note held for 0.2 s in buffers of `length`.
    float HoldNote(VUX::Form& panel, uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        for (uint32_t frames = 0; frames < 8820; frames += length) EXPECT_TRUE(host->renderBuffer(length));
        Tick();
        return Meter(panel) != nullptr ? Meter(panel)->target : -1.0f;
    }
    void ReleaseNote(uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(host->renderBuffer(length));
    }
    // The collector of slot 0 of a group, or with group -1 of the insert chain.
    BFXDataCollector* Collector(int32_t group, int32_t kind)
    {
        return FindDataCollector(*engine, 0, group, -1, 0, kind, false);
    }
};

// Every metered panel: its form, title and knobs; the Side Chain switch only
// at instrument level; the meter's frame by level; a knob dragged from one
// end to the other heard and undone; and the meter showing the
// reduction while a note plays.
TEST_F(DynamicsPanelTest, EachMeteredPanelIsHeardAndItsMeterMovesWhileANotePlays)
{
    struct Row {
        int32_t type, form;
        const char* title;
        bool instrumentOnly;
        std::vector<std::pair<int32_t, int32_t>> knobs;
        int32_t sideChain, meterFrame;
        // The knob dragged by `first` pixels (up for positive), then by `second`.
        int32_t heardKnob, first, second;
        const char* golden;
        int32_t height;
    };
    const Row rows[] = {
        {26, 39, "Feedback Compressor", false,
         {{4, 187}, {7, 188}, {2, 189}, {3, 190}, {8, 191}, {12, 192}, {5, 21}}, 24, 14, 4, -300, 300,
         "fbcomp-panel", 520},
        {28, 198, "Ferrum BusComp", false, {{1, 208}, {2, 209}, {3, 210}, {7, 211}, {32, 212}, {36, 213}, {5, 21}},
         23, 4, 1, 300, -300, "buscomp-panel", 520},
        {kLimiterType, 181, "Limiter", false, {{36, 216}, {14, 217}, {12, 21}}, 0, 18, 36, -300, 300,
         "limiter-panel", 420},
        {33, 252, "TransLim", true, {{36, 229}, {37, 230}, {38, 231}, {34, 21}}, 24, 4, 36, 300, -300,
         "translimiter-panel", 900},
        {kTorquonType, 253, "TorqGT", true,
         {{4, 266}, {8, 267}, {2, 268}, {7, 269}, {28, 270}, {3, 271}, {12, 272}, {5, 21}}, 24, 29, 2, -300, 300,
         "torquon-panel", 900},
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EffectControlsModule* panel = row.instrumentOnly ? PutInstrumentEffect(row.type) : PutEffect(row.type);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getResourceId(), row.form);
        auto* title = dynamic_cast<VUX::LabelControl*>(panel->findControl(InstEditModule::kTitleLabelId));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getText(), row.title);
        ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, row.knobs));
        const int32_t group = row.instrumentOnly ? -1 : 0;
        const int32_t chain = row.instrumentOnly ? InstEditModule::kInsertChain : InstEditModule::kSendChain;
        EXPECT_EQ(panel->GetMeterPlace(), (EffectMeterSubscription::Place{0, group, chain, 0}));
        if (row.sideChain != 0) {
            EXPECT_EQ(panel->findControl(row.sideChain)->isVisible(), row.instrumentOnly) << "side chain";
            EXPECT_EQ(panel->findControl(row.sideChain)->isEnabled(), row.instrumentOnly) << "side chain";
        }
        auto* meterFrame = dynamic_cast<VUX::LabelControl*>(panel->findControl(row.meterFrame));
        ASSERT_NE(meterFrame, nullptr);
        EXPECT_EQ(meterFrame->getFrame(), row.instrumentOnly ? 1 : 0);
        ASSERT_NE(Meter(*panel), nullptr);

        const int32_t parameter = Knob(*panel, row.heardKnob).parameterId;
        const float defaultValue = panel->ReadParameter(parameter, kValueNormalized).GetFloat();
        const double atDefault = RmsDb(PlayNote(1));
        DragKnob(Knob(*panel, row.heardKnob), row.first);
        Tick();
        const float firstValue = panel->ReadParameter(parameter, kValueNormalized).GetFloat();
        const double before = RmsDb(PlayNote(17));
        DragKnob(Knob(*panel, row.heardKnob), row.second);
        Tick();
        const double after = RmsDb(PlayNote(441));
        EXPECT_GT(std::fabs(after - before), 3.0) << before << " dB, then " << after << " dB";
        // The limiter's bar shows the gain left, the others the reduction.
        const bool gainLeft = row.type == kLimiterType;
        const float held = HoldNote(*panel, 100);
        EXPECT_GT(gainLeft ? 1.0f - held : held, 0.05f) << "the reduction shown while the note plays";
        rack->UpdateLayout();
        ASSERT_NO_FATAL_FAILURE(ExpectEditView(row.golden, row.height));
        ReleaseNote(100);

        // The knob's two gestures in a row are two steps: the first undo
        // takes back the second drag only.
        ASSERT_TRUE(engine->UndoRedo(0, -1));
        NotifyInstrument();
        // The undone instrument comes back with its editors closed.
        panel = Reopen(row.instrumentOnly);
        ASSERT_NE(panel, nullptr);
        EXPECT_NEAR(panel->ReadParameter(parameter, kValueNormalized).GetFloat(), firstValue, 1e-4f) << "one drag undone";
        EXPECT_NEAR(RmsDb(PlayNote(100)), before, 0.5) << "heard as after the first drag";
        ASSERT_TRUE(engine->UndoRedo(0, -1));
        NotifyInstrument();
        panel = Reopen(row.instrumentOnly);
        ASSERT_NE(panel, nullptr);
        EXPECT_NEAR(panel->ReadParameter(parameter, kValueNormalized).GetFloat(), defaultValue, 1e-4f) << "undone";
        const double undone = RmsDb(PlayNote(33));
        EXPECT_NEAR(undone, atDefault, 0.5) << "heard as before the drags";
        // Released, the reduction falls back (a compressor's release may
        // still be on its last fraction of a dB).
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(host->renderBuffer(441));
        Tick();
        EXPECT_LT(gainLeft ? 1.0f - Meter(*panel)->target : Meter(*panel)->target, 0.01f);
        if (row.instrumentOnly) {
            RemoveInstrumentEffect(*engine, 0, 0);
            NotifyInstrument();
        }
    }
}

// A group's limiter panel shown for another group moves its meter there:
// the first group's collector loses its user, the second's gains one; the
// panel replaced by another effect's lets go of it.
TEST_F(DynamicsPanelTest, TheLimitersMeterFollowsTheGroupItShowsAndIsLetGoWithThePanel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_EQ(Program().AddGroup(), 1);
    for (int32_t g : {0, 1}) ASSERT_GT(InsertGroupEffect(*engine, 0, 0, kLimiterType, 0, g), 0) << g;
    for (int32_t g : {0, 1}) {
        Program().GetGroup(g)->fxBeingEdited = 1;
        Program().GetGroup(g)->idxFXBeingEdited = 0;
    }
    NotifyInstrument();
    auto* panel = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    BFXDataCollector* first = Collector(0, kLimiterType);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->useCount, 1);

    Program().activeGroupIdx = 1;
    NotifyInstrument();
    ASSERT_EQ(edit->GetGroupEffectPanel(), panel) << "the same panel shows the other group";
    EXPECT_EQ(panel->GetMeterPlace().group, 1);
    BFXDataCollector* second = Collector(1, kLimiterType);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->useCount, 0);
    EXPECT_EQ(second->useCount, 1);

    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(2, 0));
    Tick();
    EXPECT_EQ(second->useCount, 0) << "the compressor's panel took the limiter's place";
}

// Every metered panel holds one use of its collector and gives it back when
// it goes: replaced by another effect's panel, or with its removed effect.
TEST_F(DynamicsPanelTest, EveryMeteredPanelLetsGoOfItsMeterWhenItGoes)
{
    const struct {
        int32_t type;
        bool instrumentOnly;
    } rows[] = {{26, false}, {28, false}, {kLimiterType, false}, {33, true}, {kTorquonType, true}};
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EffectControlsModule* panel = row.instrumentOnly ? PutInstrumentEffect(row.type) : PutEffect(row.type);
        ASSERT_NE(panel, nullptr);
        BFXDataCollector* collector = Collector(row.instrumentOnly ? -1 : 0, row.type);
        ASSERT_NE(collector, nullptr);
        EXPECT_EQ(collector->useCount, 1);
        if (row.instrumentOnly) {
            RemoveInstrumentEffect(*engine, 0, 0);
            NotifyInstrument();
            EXPECT_EQ(edit->GetInsertEffectPanel(), nullptr) << "the panel went with its effect";
        } else {
            ChainPanel()->ApplySlotChoice(0, IFXChainModule::EffectCode(2, 0));
            Tick();
        }
        EXPECT_EQ(collector->useCount, 0) << "the panel let go of its meter";
    }
}

// The transparent limiter's Side Chain switch, shown on the instrument's
// chain, writes its parameter and tells the instrument's other panels.
TEST_F(DynamicsPanelTest, TheSideChainSwitchWritesItsParameterAndTellsTheOtherPanels)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutInstrumentEffect(33);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->findControl(24)->isVisible());
    EXPECT_EQ(panel->ReadParameter(627, kValueNormalized).GetInt(), 0);
    // A change no panel was told of yet: the source panel shows it once told.
    auto* tune = dynamic_cast<ComboKnob*>(SourcePanel()->findControl(GroupSourceModule::kTuneKnobId));
    ASSERT_NE(tune, nullptr);
    const std::string before = tune->GetValueText();
    Group().tune = 2.0f;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, 24));
    Tick();
    EXPECT_TRUE(Program().GetMainBus().effects[0]->hilbertLimiter.option627);
    EXPECT_NE(tune->GetValueText(), before) << "the instrument's panels were told";
}

// The limiter's bar by the attenuation its effect publishes: the gain left,
// 2^(dB / 6).
TEST_F(DynamicsPanelTest, TheLimitersMeterShowsTheGainLeft)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutEffect(kLimiterType);
    ASSERT_NE(panel, nullptr);
    auto* limiter = dynamic_cast<BFXDataCollLimiter*>(Collector(0, kLimiterType));
    ASSERT_NE(limiter, nullptr);
    const struct {
        float attenuationDb, shown;
    } cases[] = {{0.0f, 1.0f}, {-6.0f, 0.5f}, {-12.0f, 0.25f}};
    for (const auto& c : cases) {
        limiter->values[limiter->publishIndex][0] = c.attenuationDb;
        Tick();
        EXPECT_NEAR(Meter(*panel)->target, c.shown, 1e-5f) << c.attenuationDb << " dB";
    }
}

// The Torquon's input indicator by the level its effect publishes, and the
// meter showing its reduction.
TEST_F(DynamicsPanelTest, TheTorquonsInputIndicatorShowsItsFourLevels)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutInstrumentEffect(kTorquonType);
    ASSERT_NE(panel, nullptr);
    auto* torquon =
        dynamic_cast<BFXDataCollTorquon*>(Collector(-1, kTorquonType));
    ASSERT_NE(torquon, nullptr);
    auto* indicator = dynamic_cast<VUX::LabelControl*>(panel->findControl(31));
    ASSERT_NE(indicator, nullptr);
    const struct {
        float levelDb;
        int32_t frame;
    } cases[] = {{-80.0f, 0}, {-70.0f, 1}, {-23.5f, 1}, {-20.0f, 2}, {-15.0f, 3}, {-3.0f, 3}};
    for (const auto& c : cases) {
        torquon->values[torquon->publishIndex][0] = 0.25f;
        torquon->values[torquon->publishIndex][1] = c.levelDb + 100.0f;
        Tick();
        EXPECT_EQ(indicator->getFrame(), c.frame) << c.levelDb << " dB";
        EXPECT_FLOAT_EQ(Meter(*panel)->target, 0.25f);
    }
}

} // namespace
} // namespace editor_panel_test
