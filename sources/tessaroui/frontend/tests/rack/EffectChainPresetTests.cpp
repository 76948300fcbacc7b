// The chain panels' preset menus, as the edit view shows them: a whole
// chain saved from "Save Preset..." and loaded from the "User" tree puts
// every effect back where it was, with its settings, and sounds as the
// saved chain did; a preset file that cannot be read leaves the chain as it
// was. The group chain's post-amplifier count moves its effects behind the
// amplifier (heard), and the bus chain's title names its bus.

#include "tessaroui/frontend/tests/rack/PresetFolderPanelTest.h"

#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/BasicValueEditSubForm.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace editor_panel_test {
namespace effect_chain_presets {

constexpr int32_t kDistortion = 11;
constexpr int32_t kCompressor = 2;
constexpr int32_t kInverter = 4;
constexpr int32_t kChorus = 39;
constexpr int32_t kFlanger = 38;
constexpr int32_t kDriveParameter = 70;

class EffectChainPresetTest : public PresetFolderPanelTest {
protected:
    static IFXChainModule* Chain(InstEditSubFormCtrl* host)
    {
        return host != nullptr ? dynamic_cast<IFXChainModule*>(host->getSubForm()) : nullptr;
    }
    ButtonMenuControlWrapper& PresetMenu(IFXChainModule& chain)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(chain.findControl(chain.GetPresetMenuId()));
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
    // The chain's preset menu opened with a press and the User tree's file `name` chosen.
    void ChooseUserPreset(IFXChainModule& chain, const std::string& name)
    {
        ButtonMenuControlWrapper& menu = PresetMenu(chain);
        const UIA::Point at = CentreOf(chain, menu);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(menu.getMenu().isAttached());
        ASSERT_EQ(Label(menu.getMenu(), {1}), "User");
        VUX::DETAIL::MenuPath path;
        for (int32_t e = 0; e < menu.getMenu().entryCount({1}); ++e)
            if (Label(menu.getMenu(), {1, e}) == name + "  ") path = {1, e};
        ASSERT_FALSE(path.empty()) << name << " listed";
        menu.getMenu().activateEntry(path);
        Mouse(at, UIA::kButtonUp);
        Tick();
        rack->UpdateLayout();
    }
    // "Save Preset..." with the dialog answering `name` in the chain's user folder.
    std::filesystem::path SaveChain(IFXChainModule& chain, const std::string& name)
    {
        const std::filesystem::path file = chain.GetPresetFolder(true).ToFileSystemPath() / (name + ".qzp");
        Module::presetSaveDialog = [file](const BPath&, const std::string&, bool, Module::PresetSaveChoice& choice) {
            choice.path = BPath::FromFileSystemPath(file);
            return true;
        };
        ButtonMenuControlWrapper& menu = PresetMenu(chain);
        const UIA::Point at = CentreOf(chain, menu);
        Mouse(at, UIA::kButtonDown);
        EXPECT_TRUE(menu.getMenu().isAttached()) << "a press opens the menu";
        if (menu.getMenu().entryCount({}) == 0) return file;
        menu.getMenu().activateEntry({menu.getMenu().entryCount({}) - 1});
        Mouse(at, UIA::kButtonUp);
        Tick();
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        return file;
    }
    // The types of the chain's eight slots, 0 for an empty one.
    static std::vector<int32_t> Types(const std::function<BParFX*(int32_t)>& slot)
    {
        std::vector<int32_t> types;
        for (int32_t s = 0; s < 8; ++s) types.push_back(slot(s) != nullptr ? slot(s)->effectType : 0);
        return types;
    }
    int32_t UndoSteps() { return BUndoBufferStore::Instance().GetStepCount(0); }
};

// In each chain: two effects saved, the chain changed, the preset chosen
// from the User tree: the saved effects are back in their slots.
TEST_F(EffectChainPresetTest, AChainPresetPutsEverySavedEffectBackInEachChain)
{
    rack->setSize({kEditorRackWidth, 1400});
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    struct Case {
        const char* chain;
        InstEditSubFormCtrl* (InstEdit::*host)() const;
        std::function<BParFX*(int32_t)> slot;
        const char* folder;
        int32_t first, second, other;
    };
    const Case cases[] = {
        {"group", &InstEdit::GetGroupChainHost, [&](int32_t s) { return Group().insertEffects[s]; },
         "Effect Chains (insert)", kDistortion, kCompressor, kInverter},
        {"insert", &InstEdit::GetInsertChainHost, [&](int32_t s) { return Program().GetMainBus().effects[s]; },
         "Effect Chains (insert)", kDistortion, kCompressor, kInverter},
        {"main", &InstEdit::GetMainChainHost, [&](int32_t s) { return Program().GetAuxBus().effects[s]; },
         "Effect Chains (main)", kDistortion, kCompressor, kInverter},
        {"send", &InstEdit::GetSendChainHost, [&](int32_t s) { return Program().sendEffects[s]; },
         "Effect Chains (send)", kChorus, kFlanger, kFlanger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        IFXChainModule* chain = Chain((edit->*c.host)());
        ASSERT_NE(chain, nullptr);
        EXPECT_NE(chain->GetPresetFolder(true).ToString().find(c.folder), std::string::npos);
        chain->ApplySlotChoice(0, IFXChainModule::EffectCode(c.first, 0));
        chain->ApplySlotChoice(3, IFXChainModule::EffectCode(c.second, 0));
        Tick();
        rack->UpdateLayout();
        chain = Chain((edit->*c.host)());
        const std::vector<int32_t> saved = Types(c.slot);
        ASSERT_NO_FATAL_FAILURE(SaveChain(*chain, std::string("Two ") + c.chain));

        chain->ApplySlotChoice(0, IFXChainModule::kRemoveEntry);
        chain->ApplySlotChoice(5, IFXChainModule::EffectCode(c.other, 0));
        Tick();
        rack->UpdateLayout();
        chain = Chain((edit->*c.host)());
        ASSERT_NE(Types(c.slot), saved);
        ASSERT_NO_FATAL_FAILURE(ChooseUserPreset(*chain, std::string("Two ") + c.chain));
        EXPECT_EQ(Types(c.slot), saved);
        for (int32_t s = 0; s < 8; ++s) {
            chain = Chain((edit->*c.host)());
            if (c.slot(s) != nullptr) chain->ApplySlotChoice(s, IFXChainModule::kRemoveEntry);
        }
        Tick();
    }
}

// The saved chain's sound: a driven distortion behind a compressor, saved,
// then the drive turned down and an inverter put in; the loaded preset
// sounds as the saved chain did, in every buffer length.
TEST_F(EffectChainPresetTest, ALoadedChainPresetSoundsAsTheSavedChain)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    EffectControlsModule* distortion = PutEffect(kDistortion);
    ASSERT_NE(distortion, nullptr);
    DragKnob(Knob(*distortion, 2), 150);
    Tick();
    chain = ChainPanel();
    chain->ApplySlotChoice(1, IFXChainModule::EffectCode(kCompressor, 0));
    Tick();
    chain = ChainPanel();
    chain->SelectSlot(0);
    Tick();
    distortion = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(distortion, nullptr);
    Tick();
    const float savedDrive = distortion->ReadParameter(kDriveParameter, kValueNormalized).GetFloat();
    chain = ChainPanel();
    ASSERT_NO_FATAL_FAILURE(SaveChain(*chain, "Crunch"));
    std::vector<double> saved;
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) saved.push_back(RmsDb(PlayNote(length)));

    DragKnob(Knob(*distortion, 2), -250);
    chain = ChainPanel();
    chain->ApplySlotChoice(2, IFXChainModule::EffectCode(kInverter, 0));
    Tick();
    const double changed = RmsDb(PlayNote(100));
    ASSERT_GT(std::abs(changed - saved[3]), 0.5) << "the changed chain sounds otherwise";

    chain = ChainPanel();
    ASSERT_NO_FATAL_FAILURE(ChooseUserPreset(*chain, "Crunch"));
    ASSERT_NE(Group().insertEffects[0], nullptr);
    EXPECT_EQ(Group().insertEffects[2], nullptr);
    chain = ChainPanel();
    chain->SelectSlot(0);
    Tick();
    distortion = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(distortion, nullptr);
    EXPECT_NEAR(distortion->ReadParameter(kDriveParameter, kValueNormalized).GetFloat(), savedDrive, 1e-4f);
    size_t i = 0;
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        EXPECT_NEAR(RmsDb(PlayNote(length)), saved[i], 0.05) << "buffer length " << length;
        ++i;
    }
}

// A preset file that is cut short, or is no preset at all, is refused: the
// chain keeps every effect it had.
TEST_F(EffectChainPresetTest, AChainPresetThatCannotBeReadLeavesTheChainAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(kDistortion, 0));
    chain->ApplySlotChoice(1, IFXChainModule::EffectCode(kCompressor, 0));
    Tick();
    chain = ChainPanel();
    const std::filesystem::path whole = SaveChain(*chain, "Whole");
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 64u);
    const std::filesystem::path userFolder = whole.parent_path();
    std::filesystem::remove(whole);
    std::ofstream(userFolder / "Cut.qzp", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    std::ofstream(userFolder / "Noise.qzp", std::ios::binary) << std::string(300, '\x5A');
    // Saved once more, the menu lists the folder as it is now.
    ASSERT_NO_FATAL_FAILURE(SaveChain(*chain, "Whole"));
    chain->ApplySlotChoice(1, IFXChainModule::kRemoveEntry);
    chain->ApplySlotChoice(4, IFXChainModule::EffectCode(kInverter, 0));
    Tick();
    const std::vector<int32_t> before = Types([&](int32_t s) { return Group().insertEffects[s]; });

    for (const char* file : {"Cut", "Noise"}) {
        SCOPED_TRACE(file);
        chain = ChainPanel();
        ASSERT_NO_FATAL_FAILURE(ChooseUserPreset(*chain, file));
        EXPECT_EQ(Types([&](int32_t s) { return Group().insertEffects[s]; }), before);
        EXPECT_GT(RmsDb(PlayNote(100)), -60.0) << "and still hears the chain";
    }
}

// The group chain's count of slots after the amplifier: 8 - parameter 499,
// one undo step, the plate over the slots after the amplifier; a distortion
// moved behind a quiet amplifier is driven otherwise (heard).
TEST_F(EffectChainPresetTest, ThePostAmplifierCountMovesTheEffectsBehindTheAmplifier)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    auto* count = dynamic_cast<BasicValueEdit*>(chain->findControl(IFXChainModule::kPostAmpEditId));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(count->subForm, nullptr);
    const VUX::Control* plate = chain->findControl(IFXChainModule::kAmpMarkerId);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(Group().fxIdxAmpSplitPoint, BGroup::kDefaultAmpSplitPoint);
    EXPECT_EQ(count->GetValue(), 2.0);
    EXPECT_EQ(plate->getRect().left, 70 + 57 * BGroup::kDefaultAmpSplitPoint);

    EffectControlsModule* distortion = PutEffect(kDistortion);
    ASSERT_NE(distortion, nullptr);
    DragKnob(Knob(*distortion, 2), 250);
    Tick();
    Group().volume = 0.05f;
    const double beforeAmp = RmsDb(PlayNote(100));
    engine->ResetUndoHistory(0);
    const int32_t steps = UndoSteps();
    chain = ChainPanel();
    count = dynamic_cast<BasicValueEdit*>(chain->findControl(IFXChainModule::kPostAmpEditId));
    count->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(8), true, 0, nullptr, true);
    Tick();
    EXPECT_EQ(Group().fxIdxAmpSplitPoint, 0);
    EXPECT_EQ(UndoSteps(), steps + 1);
    chain = ChainPanel();
    EXPECT_EQ(chain->findControl(IFXChainModule::kAmpMarkerId)->getRect().left, 70);
    const double afterAmp = RmsDb(PlayNote(100));
    EXPECT_GT(std::abs(afterAmp - beforeAmp), 1.0) << "the quieted signal drives the distortion less";

    // Out of range typed values stay within the eight slots.
    count = dynamic_cast<BasicValueEdit*>(chain->findControl(IFXChainModule::kPostAmpEditId));
    count->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(0), true, 0, nullptr, true);
    Tick();
    EXPECT_EQ(Group().fxIdxAmpSplitPoint, 8);
    chain = ChainPanel();
    EXPECT_EQ(chain->findControl(IFXChainModule::kAmpMarkerId)->getRect().left, 526) << "at the right end";
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Group().fxIdxAmpSplitPoint, 0);
}

// The bus chain's title is the name of the bus it shows.
TEST_F(EffectChainPresetTest, TheBusChainIsTitledWithItsBussName)
{
    rack->setSize({kEditorRackWidth, 1400});
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kBusSeparatorId));
    Tick();
    rack->UpdateLayout();
    IFXChainModule* bus = Chain(edit->GetBusChainHost());
    ASSERT_NE(bus, nullptr);
    Program().buses[Program().selectedBus].name = "Drums";
    NotifyInstrument();
    bus = Chain(edit->GetBusChainHost());
    auto* title = dynamic_cast<VUX::LabelControl*>(bus->findControl(IFXChainModule::kChainTitleLabelId));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getText(), "Drums");
}

} // namespace effect_chain_presets
} // namespace editor_panel_test
