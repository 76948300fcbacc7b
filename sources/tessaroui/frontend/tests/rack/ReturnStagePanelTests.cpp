// The Zeze DED cell and the gainer as a user reaches them in the
// instrument's chains: the cell only while its feature is on, its ten knobs
// and Output knob; the gainer's gain heard, its dry and wet faders in the
// insert chain and its Return knob with the return target in the send chain.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parameters/ParameterIds.h"
#include "gp/FeatureSwitches.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kCoreCellType = 32;
constexpr int32_t kGainerType = 46;

class ReturnStagePanelTest : public EditorPanelTest {
protected:
    void TearDown() override
    {
        BParFX::SetHiddenFeatureQuery(nullptr);
        EditorPanelTest::TearDown();
    }
    IFXChainModule& Chain(InstEditSubFormCtrl* host) { return *dynamic_cast<IFXChainModule*>(host->getSubForm()); }
    IFXChainModule& InsertChain()
    {
        Program().ifxVisible = 1;
        NotifyInstrument();
        return Chain(edit->GetInsertChainHost());
    }
    // Whether the slot menu offers the type, and with choose, the type chosen from it.
    bool OfferedInSlotMenu(IFXChainModule& chain, int32_t type, bool choose)
    {
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenSlotMenu(chain, 0, at);
        VUX::DETAIL::MenuPath path;
        const bool offered = findEntryPathById(menu, IFXChainModule::EffectCode(type, 0), path);
        if (offered && choose)
            menu.activateEntry(path);
        else
            menu.close();
        Mouse(at, UIA::kButtonUp);
        Tick();
        return offered;
    }
    EffectControlsModule* InsertPanel()
    {
        Program().ifxBeingEdited = 1;
        Program().idxIFXBeingEdited = 0;
        NotifyInstrument();
        return dynamic_cast<EffectControlsModule*>(edit->GetInsertEffectPanel());
    }
    static bool Shown(VUX::Form& panel, int32_t id) { return panel.findControl(id)->isVisible(); }
};

// Off, the cell is in no menu; on, the insert chain offers it and its panel
// binds the ten knobs and the Output knob, the Return knob hidden and deaf.
// The cell renders nothing of its own: the instrument falls silent.
TEST_F(ReturnStagePanelTest, TheZezeDedIsOfferedOnlyWithItsFeatureAndItsPanelBindsItsKnobs)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_FALSE(OV::GP::isHiddenFeatureOn(BParFX::kCoreCellFeature));
    EXPECT_FALSE(OfferedInSlotMenu(InsertChain(), kCoreCellType, false)) << "absent with the feature off";
    EXPECT_FALSE(OfferedInSlotMenu(*ChainPanel(), kCoreCellType, false)) << "no group chain holds it";

    BParFX::SetHiddenFeatureQuery([](int32_t feature) { return feature == BParFX::kCoreCellFeature; });
    const double dry = RmsDb(PlayNote(441));
    ASSERT_TRUE(OfferedInSlotMenu(InsertChain(), kCoreCellType, true));
    ASSERT_NE(Program().GetMainBus().effects[0], nullptr);
    ASSERT_EQ(Program().GetMainBus().effects[0]->effectType, kCoreCellType);
    EffectControlsModule* panel = InsertPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 251);
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(panel->findControl(InstEditModule::kTitleLabelId))->getText(),
              "Zeze DED");
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{37, 275}, {32, 276}, {1, 277}, {7, 278}, {12, 279}, {38, 280},
                                                 {33, 281}, {2, 282}, {8, 283}, {14, 284}, {13, 21}, {34, 327}}));
    EXPECT_TRUE(Shown(*panel, 13));
    EXPECT_FALSE(Shown(*panel, 34));
    EXPECT_FALSE(Shown(*panel, EffectBaseModule::kModSwitchId)) << "instrument level";

    for (int32_t id : {37, 14}) {
        const int32_t parameter = id == 37 ? 275 : 284;
        const float before = panel->ReadParameter(parameter, kValueNormalized).GetFloat();
        DragKnob(Knob(*panel, id), before > 0.5f ? -60 : 60);
        Tick();
        EXPECT_GT(std::fabs(panel->ReadParameter(parameter, kValueNormalized).GetFloat() - before), 0.1f) << id;
    }
    const float returnLevel = panel->ReadParameter(327, kValueNormalized).GetFloat();
    KnobEventInfo hidden;
    hidden.sender = &Knob(*panel, 34);
    hidden.kind = KnobEventInfo::kValueChanged;
    Knob(*panel, 34).SetValue(returnLevel > 0.5f ? 0.0f : 1.0f);
    EXPECT_FALSE(panel->onControlEvent(34, VUX::ControlNotice::kValueChanged, &hidden));
    EXPECT_EQ(panel->ReadParameter(327, kValueNormalized).GetFloat(), returnLevel) << "the hidden knob writes nothing";

    EXPECT_LT(RmsDb(PlayNote(441)), -120.0) << dry << " dB without the cell";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("zeze-ded-panel", 620));
}

// In the insert chain the gainer shows its dry and wet faders and its gain
// is heard; in the send chain it shows the Return knob, whose caption menu
// holds the return targets and shows the stored one.
TEST_F(ReturnStagePanelTest, TheGainersGainIsHeardAndTheSendChainShowsItsReturnTarget)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_TRUE(OfferedInSlotMenu(InsertChain(), kGainerType, true));
    EffectControlsModule* panel = InsertPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 182);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{36, 351}, {34, 327}}));
    EXPECT_EQ(dynamic_cast<ComboFader*>(panel->findControl(100))->parameterId, 329);
    EXPECT_EQ(dynamic_cast<ComboFader*>(panel->findControl(101))->parameterId, 327);
    EXPECT_TRUE(Shown(*panel, 100));
    EXPECT_TRUE(Shown(*panel, 101));
    EXPECT_FALSE(Shown(*panel, 34));

    DragKnob(Knob(*panel, 36), -100);
    Tick();
    const double low = RmsDb(PlayNote(441));
    DragKnob(Knob(*panel, 36), 100);
    Tick();
    const double high = RmsDb(PlayNote(17));
    EXPECT_GT(high, low + 6.0) << low << " dB with the gain lowered";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("gainer-insert-panel", 520));

    IFXChainModule& send = Chain(edit->GetSendChainHost());
    ASSERT_TRUE(OfferedInSlotMenu(send, kGainerType, true));
    ASSERT_NE(Program().sendEffects[0], nullptr);
    const BParameterCell target = BParameterCell::Int(2);
    engine->SetEngineParameter(0, ParameterId::send_effect_option, kValueNormalized, &target, 0, -1,
                               InstEditModule::kSendChain, false, false, true, false);
    Program().sfxBeingEdited = 1;
    Program().idxSFXBeingEdited = 0;
    NotifyInstrument();
    auto* sendPanel = dynamic_cast<EffectControlsModule*>(edit->GetSendEffectPanel());
    ASSERT_NE(sendPanel, nullptr);
    EXPECT_TRUE(sendPanel->IsSendEffectPanel());
    EXPECT_TRUE(Shown(*sendPanel, 34));
    for (int32_t id : {100, 101, 102, 103}) EXPECT_FALSE(Shown(*sendPanel, id)) << id;
    ComboKnob& returnKnob = Knob(*sendPanel, 34);
    ButtonMenuControl2* caption = returnKnob.subForm()->unitButton();
    ASSERT_NE(caption, nullptr);
    EasyPopupMenuControl& targets = caption->getMenu();
    // The instrument, a separator, the four aux channels.
    const std::pair<const char*, int32_t> entries[] = {
        {"<instrument>", -1}, {nullptr, 0}, {"aux 1", 0}, {"aux 2", 1}, {"aux 3", 2}, {"aux 4", 3}};
    ASSERT_EQ(targets.entryCount({}), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const auto* entry = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(targets.entryAt({i}));
        if (entries[i].first == nullptr) {
            EXPECT_EQ(entry, nullptr) << "a separator";
            continue;
        }
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->label, entries[i].first);
        EXPECT_EQ(entry->getCommandId(), entries[i].second);
    }
    ASSERT_NE(targets.getCurrentEntry(), nullptr);
    EXPECT_EQ(targets.getCurrentEntry()->getCommandId(), 2);
    EXPECT_EQ(caption->getText(), "aux 3") << "as stored";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("gainer-send-panel", 720));

    // "aux 1" chosen by the pointer writes its target.
    const UIA::Point at = CentreOf(*returnKnob.subForm(), *caption);
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(targets.isAttached());
    targets.activateEntry({2});
    Mouse(at, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(sendPanel->ReadParameter(ParameterId::send_effect_option, kValueNormalized).GetInt(), 0);
    EXPECT_EQ(caption->getText(), "aux 1");
}

} // namespace
} // namespace editor_panel_test
