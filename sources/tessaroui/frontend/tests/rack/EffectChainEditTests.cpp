// The chain panels' slot menus as the edit view shows them: which effects
// each chain offers (and the hidden Zeze DED only with its switch), an effect
// chosen for an occupied slot that its chain refuses (the old one stays, no
// undo step) or takes (one step, undone to the old one), and Delete on a
// selected effect panel in the group, insert, bus and main chains; the slot
// icons with their remove switches, and the icon that follows the pointer
// while an effect is dragged.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parameters/ModuleTypeNames.h"
#include "gp/FeatureSwitches.h"
#include "tessaroui/editor/IFXIcon.h"
#include "uia/KeyCodes.h"

#include <functional>
#include <set>

namespace editor_panel_test {
namespace effect_chain_edit {

namespace DETAIL = OV::VUX::DETAIL;

constexpr int32_t kCompressor = 2;
constexpr int32_t kSendLevels = 12;
constexpr int32_t kDistortion = 11;
constexpr int32_t kSurroundPanner = 6;
constexpr int32_t kZezeDed = 32;

std::set<int32_t> EffectTypes(const std::vector<std::pair<DETAIL::MenuPath, int32_t>>& entries)
{
    std::set<int32_t> types;
    for (const auto& [path, code] : entries) types.insert((code >> 8) & 0xFF);
    return types;
}

bool zezeDedOn(int32_t feature)
{
    return feature == BParFX::kCoreCellFeature;
}

class EffectChainEditTest : public EditorPanelTest {
protected:
    IFXChainModule* Chain(InstEditSubFormCtrl* host)
    {
        return host != nullptr ? dynamic_cast<IFXChainModule*>(host->getSubForm()) : nullptr;
    }
    std::vector<std::pair<DETAIL::MenuPath, int32_t>> SlotMenuEntries(IFXChainModule& chain, int32_t slot)
    {
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenSlotMenu(chain, slot, at);
        std::vector<std::pair<DETAIL::MenuPath, int32_t>> entries;
        CollectMenuEntries(menu, {}, entries);
        menu.close();
        Mouse(at, UIA::kButtonUp);
        return entries;
    }
    int32_t UndoSteps() { return BUndoBufferStore::Instance().GetStepCount(0); }
};

TEST_F(EffectChainEditTest, EachChainsMenusOfferTheEffectsItsChainHolds)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* group = ChainPanel();
    IFXChainModule* insert = Chain(edit->GetInsertChainHost());
    IFXChainModule* main = Chain(edit->GetMainChainHost());
    ASSERT_NE(group, nullptr);
    ASSERT_NE(insert, nullptr);
    ASSERT_NE(main, nullptr);

    const std::set<int32_t> groupTypes = EffectTypes(SlotMenuEntries(*group, 0));
    for (int32_t type = 29; type <= 46; ++type) EXPECT_EQ(groupTypes.count(type), 0u) << "instrument-only type " << type;
    EXPECT_EQ(groupTypes.count(kSendLevels), 1u);
    EXPECT_EQ(groupTypes.count(kSurroundPanner), 1u);

    const std::set<int32_t> insertTypes = EffectTypes(SlotMenuEntries(*insert, 0));
    const std::set<int32_t> mainTypes = EffectTypes(SlotMenuEntries(*main, 0));
    EXPECT_EQ(insertTypes.count(kSendLevels), 1u);
    EXPECT_EQ(mainTypes.count(kSendLevels), 0u) << "the main chain sends nowhere";
    std::set<int32_t> insertWithoutSends = insertTypes;
    insertWithoutSends.erase(kSendLevels);
    EXPECT_EQ(mainTypes, insertWithoutSends) << "otherwise the insert chain's list";
    EXPECT_EQ(insertTypes.count(kZezeDed), 0u) << "hidden while its switch is off";

    // With its switch on, rebuilt menus offer it in the instrument's chains alone.
    OV::GP::setHiddenFeatureQuery(&zezeDedOn);
    NotifyInstrument();
    const std::set<int32_t> switchedInsert = EffectTypes(SlotMenuEntries(*insert, 0));
    const std::set<int32_t> switchedGroup = EffectTypes(SlotMenuEntries(*group, 0));
    OV::GP::setHiddenFeatureQuery(nullptr);
    EXPECT_EQ(switchedInsert.count(kZezeDed), 1u);
    EXPECT_EQ(switchedGroup.count(kZezeDed), 0u);
}

// A second surround panner is refused: the compressor it was to replace
// stays and no undo step is recorded. A distortion in its place is one step,
// whose undo brings the compressor back.
TEST_F(EffectChainEditTest, AnEffectItsChainRefusesLeavesTheOccupiedSlotAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, kSurroundPanner));
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, kCompressor));
    ASSERT_NE(Group().insertEffects[1], nullptr);
    ASSERT_EQ(Group().insertEffects[1]->effectType, kCompressor);
    engine->ResetUndoHistory(0);
    const int32_t steps = UndoSteps();

    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, kSurroundPanner));
    ASSERT_NE(Group().insertEffects[1], nullptr);
    EXPECT_EQ(Group().insertEffects[1]->effectType, kCompressor) << "the old effect stays";
    EXPECT_EQ(Group().insertEffects[0]->effectType, kSurroundPanner);
    EXPECT_EQ(UndoSteps(), steps) << "nothing changed, nothing to undo";

    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, kDistortion));
    ASSERT_NE(Group().insertEffects[1], nullptr);
    EXPECT_EQ(Group().insertEffects[1]->effectType, kDistortion);
    EXPECT_EQ(UndoSteps(), steps + 1) << "a replacement is one step";
    auto* panel = dynamic_cast<EffectBaseModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetEffectType(), kDistortion);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_NE(Group().insertEffects[1], nullptr);
    EXPECT_EQ(Group().insertEffects[1]->effectType, kCompressor);
}

// Delete on the selected panel of an effect takes it out of its chain, one
// undo step, in every chain of the edit view.
TEST_F(EffectChainEditTest, DeleteOnASelectedEffectPanelRemovesItsEffectFromAnyChain)
{
    // Tall enough that every chain, each with a panel open, is on the rack.
    rack->setSize({kEditorRackWidth, 1400});
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // The bus section open on the group's bus.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kBusSeparatorId));
    Tick();
    rack->UpdateLayout();
    struct Case {
        const char* chain;
        InstEditSubFormCtrl* (InstEdit::*host)() const;
        InstEditModule* (InstEdit::*panel)() const;
        std::function<BParFX*()> slot;
    };
    const Case cases[] = {
        {"group", &InstEdit::GetGroupChainHost, &InstEdit::GetGroupEffectPanel,
         [&] { return Group().insertEffects[0]; }},
        {"insert", &InstEdit::GetInsertChainHost, &InstEdit::GetInsertEffectPanel,
         [&] { return Program().GetMainBus().effects[0]; }},
        {"bus", &InstEdit::GetBusChainHost, &InstEdit::GetBusEffectPanel,
         [&] { return Program().buses[Program().selectedBus].effects[0]; }},
        {"main", &InstEdit::GetMainChainHost, &InstEdit::GetMainEffectPanel,
         [&] { return Program().GetAuxBus().effects[0]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        IFXChainModule* chain = Chain((edit->*c.host)());
        ASSERT_NE(chain, nullptr);
        ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, kDistortion));
        rack->UpdateLayout();
        ASSERT_NE(c.slot(), nullptr);
        InstEditModule* panel = (edit->*c.panel)();
        ASSERT_NE(panel, nullptr) << "the new effect's panel shows";
        engine->ResetUndoHistory(0);
        const int32_t steps = UndoSteps();

        // A press on the panel's frame selects it; Delete then goes to it.
        OV::GP::Point inside{2, 2};
        panel->formPointToWindow(inside);
        Mouse({inside.x, inside.y}, UIA::kButtonDown);
        Mouse({inside.x, inside.y}, UIA::kButtonUp);
        ASSERT_TRUE(panel->IsSelectionFrameShown());
        UIA::KeyRecord key{UIA::kKeyDelete, -1, 1};
        EXPECT_TRUE(panel->onEvent(UIA::WindowEvent::kKeyDown, &key, 0));
        Tick();
        EXPECT_EQ(c.slot(), nullptr) << "the effect left its chain";
        EXPECT_EQ((edit->*c.panel)(), nullptr) << "and its panel with it";
        EXPECT_EQ(UndoSteps(), steps + 1);
        ASSERT_TRUE(engine->UndoRedo(0, -1));
        NotifyInstrument();
        ASSERT_NE(c.slot(), nullptr) << "undone";
        EXPECT_EQ(c.slot()->effectType, kDistortion);
        RemoveChainEffect(*engine, 0, chain->GetGroupIndex(), chain->GetLocationKind(), 0);
        NotifyInstrument();
    }
}

// A bypass switched where the chain did not see it (as a script does)
// shows on the chain's switch at the next ticks.
TEST_F(EffectChainEditTest, ABypassSwitchedElsewhereShowsOnTheChainAtTheNextTick)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, kDistortion));
    auto* bypass = dynamic_cast<VUX::SwitchControl*>(chain->findControl(IFXChainModule::kFirstBypassId));
    ASSERT_NE(bypass, nullptr);
    ASSERT_EQ(bypass->getState(), 0);
    const BParameterCell on = BParameterCell::Int(1);
    engine->SetEngineParameter(0, 559, kValueNormalized, &on, 0, 0, 0, false, false, true, false);
    ASSERT_TRUE(Group().insertEffects[0]->bypassed);
    Tick();
    Tick();
    EXPECT_EQ(bypass->getState(), 1);
}

// A press on an effect's name shows the drag icon with its name over the
// slot; the icon follows the pointer, stays inside the panel, and goes when
// the button is released.
TEST_F(EffectChainEditTest, TheDragIconFollowsThePointerInsideThePanel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, kDistortion));
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, kCompressor));
    chain = ChainPanel();
    IFXIcon* icon = chain->GetDragIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->GetIconForm(), nullptr);
    EXPECT_FALSE(icon->isVisible());
    const VUX::Control* slot = chain->findControl(IFXChainModule::kFirstIconId);
    const UIA::Point start = CentreOf(*chain, *slot);
    Mouse(start, UIA::kButtonDown);
    ASSERT_EQ(chain->GetDraggedSlot(), 0);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->getRect(), slot->getRect()) << "over the pressed slot";
    EXPECT_EQ(icon->GetIconForm()->GetName(), "Dist.") << "its short name";

    for (int32_t dx = 4; dx <= 80; dx += 4) MoveTo({start.x + dx, start.y + 2});
    EXPECT_EQ(icon->getRect().left, slot->getRect().left + 80);
    EXPECT_EQ(icon->getRect().top, slot->getRect().top + 2);
    EXPECT_EQ(chain->GetDropMarker(), 2) << "behind the compressor";
    ExpectPanelPicture(*chain, "effect-chain-drag-icon");

    // Far outside the panel it keeps to the panel's edges.
    MoveTo({start.x - 2000, start.y + 2000});
    EXPECT_EQ(icon->getRect().left, 0);
    EXPECT_EQ(icon->getRect().bottom, chain->getSize().height);
    MoveTo({start.x + 2000, start.y - 2000});
    EXPECT_EQ(icon->getRect().right, chain->getSize().width);
    EXPECT_EQ(icon->getRect().top, 0);
    Mouse({start.x + 2000, start.y - 2000}, UIA::kButtonUp);
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(Group().insertEffects[0]->effectType, kDistortion) << "dropped nowhere, nothing moved";
}

// Each slot's icon names its effect (a filter by its own type), the selected
// one lit; an empty slot's icon names nothing and offers no remove switch.
// A press on an icon's remove switch takes its effect out, one undo step.
TEST_F(EffectChainEditTest, TheSlotIconsNameTheirEffectsAndTheirSwitchRemovesOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, kDistortion));
    chain = ChainPanel();
    chain->ApplySlotChoice(1, IFXChainModule::EffectCode(8, 6));
    Tick();
    rack->UpdateLayout();
    chain = ChainPanel();
    const auto icon = [&](int32_t slot) {
        auto* host = dynamic_cast<IFXIcon*>(chain->findControl(IFXChainModule::kFirstIconId + slot));
        return host != nullptr ? host->GetIconForm() : nullptr;
    };
    ASSERT_NE(icon(0), nullptr);
    ASSERT_NE(icon(2), nullptr);
    EXPECT_EQ(icon(0)->GetName(), "Dist.");
    EXPECT_FALSE(icon(0)->IsActive());
    EXPECT_EQ(icon(1)->GetName(), GetModuleSubtypeName(IFXChainModule::EffectCode(8, 6), true));
    EXPECT_TRUE(icon(1)->IsActive()) << "the slot just filled is the selected one";
    EXPECT_EQ(icon(2)->GetName(), "");
    EXPECT_FALSE(icon(2)->GetRemoveSwitch()->isVisible());
    EXPECT_TRUE(icon(0)->GetRemoveSwitch()->isVisible());
    ExpectPanelPicture(*chain, "effect-chain-slot-icons");

    engine->ResetUndoHistory(0);
    const int32_t steps = UndoSteps();
    const VUX::Control* host = chain->findControl(IFXChainModule::kFirstIconId);
    const OV::GP::Rect remove = icon(0)->GetRemoveSwitch()->getRect();
    OV::GP::Point at{host->getRect().left + (remove.left + remove.right) / 2,
                     host->getRect().top + (remove.top + remove.bottom) / 2};
    chain->formPointToWindow(at);
    Mouse({at.x, at.y}, UIA::kButtonDown);
    Mouse({at.x, at.y}, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(Group().insertEffects[0], nullptr) << "the distortion left the chain";
    ASSERT_NE(Group().insertEffects[1], nullptr);
    EXPECT_EQ(UndoSteps(), steps + 1);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_NE(Group().insertEffects[0], nullptr);
    EXPECT_EQ(Group().insertEffects[0]->effectType, kDistortion);
}

// A name wider than its icon's label shows the type's letter code instead:
// "Emberline" as "hs", the filter "duvane 5" as "p5"; "Chimer" fits.
TEST_F(EffectChainEditTest, ANameTooWideForItsIconShowsTheTypesLetterCode)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, 19));
    chain = ChainPanel();
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, 15));
    chain = ChainPanel();
    chain->ApplySlotChoice(2, IFXChainModule::EffectCode(8, 16));
    Tick();
    rack->UpdateLayout();
    chain = ChainPanel();
    const auto icon = [&](int32_t slot) {
        auto* host = dynamic_cast<IFXIcon*>(chain->findControl(IFXChainModule::kFirstIconId + slot));
        return host != nullptr ? host->GetIconForm() : nullptr;
    };
    ASSERT_NE(icon(0), nullptr);
    ASSERT_NE(icon(2), nullptr);
    EXPECT_EQ(icon(0)->GetName(), "hs");
    EXPECT_EQ(icon(1)->GetName(), "Chimer");
    EXPECT_EQ(icon(2)->GetName(), "p5");
    ExpectPanelPicture(*chain, "effect-chain-letter-codes");
}

} // namespace effect_chain_edit
} // namespace editor_panel_test
