// Preset files dragged from another program onto an effect panel, as the
// rack's window routes the drag: the panel takes one of its own kind's
// folders (heard as the saved setting) and refuses one of another kind's
// folders or of no preset folder at all.

#include "tessaroui/frontend/tests/rack/PresetFolderPanelTest.h"

#include "tessaroui/editor/FilterControlsModule.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/PresetDropData.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"

#include <filesystem>

namespace editor_panel_test {
namespace preset_drop {

constexpr int32_t kDroppedType = 11; // the distortion
constexpr int32_t kDriveParameter = 70;

class EffectPresetDropTest : public PresetFolderPanelTest {
protected:
    void TearDown() override
    {
        PresetFolderPanelTest::TearDown();
        UIA::installDragDropDelegate(nullptr);
    }
    // A drag of one file over the panel's title (or another of its
    // controls), in the rack's coordinates.
    UIA::Event FileDragOver(VUX::Form& panel, const std::filesystem::path& file,
                            int32_t controlId = InstEditModule::kTitleLabelId)
    {
        return EditorPanelTest::FileDragOver(panel, std::vector<std::filesystem::path>{file}, controlId);
    }
    // The panel's preset saved under `name` in its user folder.
    std::filesystem::path SavePreset(Module& panel, const std::string& name)
    {
        const std::filesystem::path file = panel.GetPresetFolder(true).ToFileSystemPath() / (name + ".qzp");
        Module::presetSaveDialog = [file](const BPath&, const std::string&, bool, Module::PresetSaveChoice& choice) {
            choice.path = BPath::FromFileSystemPath(file);
            return true;
        };
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(panel.findControl(EffectBaseModule::kPresetMenuId));
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr) return file;
        const UIA::Point at = CentreOf(panel, *menu);
        Mouse(at, UIA::kButtonDown);
        menu->getMenu().activateEntry({menu->getMenu().entryCount({}) - 1});
        Mouse(at, UIA::kButtonUp);
        Tick();
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        return file;
    }
    float Drive(Module& panel) { return panel.ReadParameter(kDriveParameter, kValueNormalized).GetFloat(); }
    // The dropped kind's panel, its drive moved and saved as the preset "Crunch".
    void PutEffectAndSaveCrunch(EffectControlsModule*& panel, float& saved, std::filesystem::path& crunch)
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        panel = PutEffect(kDroppedType);
        ASSERT_NE(panel, nullptr);
        DragKnob(Knob(*panel, 2), 150);
        Tick();
        saved = Drive(*panel);
        crunch = SavePreset(*panel, "Crunch");
    }
};

TEST_F(EffectPresetDropTest, APanelTakesOnlyPresetsOfItsOwnKind)
{
    EffectControlsModule* panel = nullptr;
    float saved = 0.0f;
    std::filesystem::path crunch;
    ASSERT_NO_FATAL_FAILURE(PutEffectAndSaveCrunch(panel, saved, crunch));
    const double savedLevel = RmsDb(PlayNote(100));
    // The same file where only another kind's presets and no presets belong.
    const std::filesystem::path elsewhere =
        crunch.parent_path().parent_path() / "Compressor" / "Crunch.qzp";
    std::filesystem::create_directories(elsewhere.parent_path());
    std::filesystem::copy_file(crunch, elsewhere);
    const std::filesystem::path outside = folder.path() / "Crunch.qzp";
    std::filesystem::copy_file(crunch, outside);
    ASSERT_EQ(GetModuleTypeOfPresetPath(BPath::FromFileSystemPath(elsewhere)), EffectModuleTypeCode(2));

    DragKnob(Knob(*panel, 2), -200);
    Tick();
    const float low = Drive(*panel);
    ASSERT_LT(low, saved - 0.1f);
    for (const auto& refused : {elsewhere, outside}) {
        EXPECT_FALSE(rack_test::DragAndDrop(*rack, FileDragOver(*panel, refused))) << refused;
        EXPECT_FLOAT_EQ(Drive(*panel), low) << refused;
    }
    EXPECT_TRUE(rack_test::DragAndDrop(*rack, FileDragOver(*panel, crunch)));
    Tick();
    panel = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(Drive(*panel), saved, 1e-4f);
    EXPECT_NEAR(RmsDb(PlayNote(100)), savedLevel, 0.1) << "the dropped preset is heard";
    std::filesystem::remove(elsewhere);
}

// A preset dragged out of the database tab's presets is taken as its file
// is: one of the panel's own kind applies, one outside every preset folder
// is refused.
TEST_F(EffectPresetDropTest, APresetFromTheDatabaseTabIsTakenAsItsFileIs)
{
    EffectControlsModule* panel = nullptr;
    float saved = 0.0f;
    std::filesystem::path crunch;
    ASSERT_NO_FATAL_FAILURE(PutEffectAndSaveCrunch(panel, saved, crunch));
    const std::filesystem::path outside = folder.path() / "Crunch.qzp";
    std::filesystem::copy_file(crunch, outside);
    DragKnob(Knob(*panel, 2), -200);
    Tick();
    const float low = Drive(*panel);
    ASSERT_LT(low, saved - 0.1f);

    uint64_t live = 0;
    EXPECT_FALSE(rack_test::DragAndDrop(
        *rack, PayloadDragOver(*panel, std::make_shared<PresetDropData>(BPath::FromFileSystemPath(outside)), live)));
    UIA::removeLiveDragObject(live);
    EXPECT_FLOAT_EQ(Drive(*panel), low);
    EXPECT_TRUE(rack_test::DragAndDrop(
        *rack, PayloadDragOver(*panel, std::make_shared<PresetDropData>(BPath::FromFileSystemPath(crunch)), live)));
    UIA::removeLiveDragObject(live);
    Tick();
    panel = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(Drive(*panel), saved, 1e-4f);
}

// A filter panel takes filter presets of any category folder, not an
// equaliser's.
TEST_F(EffectPresetDropTest, AFilterPanelTakesFilterPresetsOfEveryCategory)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(8, 71));
    Tick();
    auto* panel = dynamic_cast<FilterControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    const std::filesystem::path djPreset = SavePreset(*panel, "Sweep");
    EXPECT_EQ(djPreset.parent_path().filename(), "BandPass") << "AR BP2 is among the band passes' first six";
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(8, 6));
    Tick();
    panel = dynamic_cast<FilterControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    const std::filesystem::path equaliser =
        djPreset.parent_path().parent_path() / "Ferrum G-EQ" / "Sweep.qzp";
    std::filesystem::create_directories(equaliser.parent_path());
    std::filesystem::copy_file(djPreset, equaliser);
    EXPECT_FALSE(rack_test::DragAndDrop(*rack, FileDragOver(*panel, equaliser)));
    EXPECT_EQ(Group().insertEffects[0]->filter.filterType, 6);
    EXPECT_TRUE(rack_test::DragAndDrop(*rack, FileDragOver(*panel, djPreset)));
    Tick();
    EXPECT_EQ(Group().insertEffects[0]->filter.filterType, 71) << "the preset's subtype came with it";
    std::filesystem::remove(equaliser);
}

// A preset dropped on a slot of the group chain puts its effect there, in
// place of what the slot held, with the preset's settings; a preset of an
// effect the group chain does not hold, and a file of no preset folder, are
// refused.
TEST_F(EffectPresetDropTest, AGroupChainSlotTakesAnEffectPresetOfAKindItHolds)
{
    EffectControlsModule* panel = nullptr;
    float saved = 0.0f;
    std::filesystem::path crunch;
    ASSERT_NO_FATAL_FAILURE(PutEffectAndSaveCrunch(panel, saved, crunch));
    const std::filesystem::path delay = crunch.parent_path().parent_path() / "Delay" / "Crunch.qzp";
    std::filesystem::create_directories(delay.parent_path());
    std::filesystem::copy_file(crunch, delay);
    ASSERT_EQ(GetModuleTypeOfPresetPath(BPath::FromFileSystemPath(delay)), EffectModuleTypeCode(44));
    const std::filesystem::path outside = folder.path() / "Crunch.qzp";
    std::filesystem::copy_file(crunch, outside);
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, 2));
    chain = ChainPanel();

    for (const auto& refused : {delay, outside}) {
        EXPECT_FALSE(rack_test::DragAndDrop(*rack, FileDragOver(*chain, refused, IFXChainModule::kFirstIconId + 1)))
            << refused;
        EXPECT_EQ(Group().insertEffects[1]->effectType, 2) << refused;
    }
    EXPECT_TRUE(rack_test::DragAndDrop(*rack, FileDragOver(*chain, crunch, IFXChainModule::kFirstIconId + 1)));
    Tick();
    ASSERT_NE(Group().insertEffects[1], nullptr);
    EXPECT_EQ(Group().insertEffects[1]->effectType, kDroppedType) << "the compressor replaced";
    EXPECT_EQ(Group().idxFXBeingEdited, 1);
    panel = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetSlotIndex(), 1);
    EXPECT_NEAR(Drive(*panel), saved, 1e-4f) << "with the preset's drive";
    std::filesystem::remove(delay);
}

} // namespace preset_drop
} // namespace editor_panel_test
