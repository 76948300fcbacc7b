// The effect type panels and the effect preset menu as a user reaches them
// in the edit view: an effect chosen from the group chain's slot menu gets
// its own panel, whose knobs and menu are heard, and whose preset menu lists
// the factory and user trees, saves into the user tree and loads back.

#include "tessaroui/frontend/tests/rack/PresetFolderPanelTest.h"

#include "formats/files/UserFolders.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "tessaroui/editor/EffectControlsModule.h"
#include "tessaroui/editor/GroupSourceModule.h"
#include "tessaroui/panels/PresetFolders.h"
#include "vux/core/src/controls/LabelControl.h"

#include <complex>
#include <filesystem>

namespace editor_panel_test {
namespace {

constexpr int32_t kDistortionType = 11;

class EffectPanelTest : public PresetFolderPanelTest {
protected:
    EffectControlsModule* PutDistortion() { return PutEffect(kDistortionType); }

    // Presses the button menu open, picks the entry at `path` and lets go.
    void ChooseFromMenu(VUX::Form& form, int32_t id, const VUX::DETAIL::MenuPath& path)
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(id));
        ASSERT_NE(button, nullptr);
        const UIA::Point at = CentreOf(form, *button);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(button->getMenu().isAttached());
        button->getMenu().activateEntry(path);
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    EasyPopupMenuControl& OpenMenu(VUX::Form& form, int32_t id)
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(id));
        EXPECT_NE(button, nullptr);
        Mouse(CentreOf(form, *button), UIA::kButtonDown);
        return button->getMenu();
    }
    void CloseMenu(VUX::Form& form, int32_t id)
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(id));
        button->getMenu().close();
        Mouse(CentreOf(form, *button), UIA::kButtonUp);
    }

    // The third harmonic of the 441 Hz tone against the tone, in dB, over
    // 8800 frames (88 whole periods).
    static double ThirdHarmonicDb(const std::vector<float>& signal)
    {
        auto bin = [&](double hz) {
            std::complex<double> sum;
            for (size_t i = 0; i < 8800; ++i)
                sum += double(signal[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / double(kRate));
            return std::abs(sum);
        };
        return 20.0 * std::log10(bin(3.0 * kToneHz) / bin(kToneHz) + 1e-12);
    }
    float Drive(Module& panel) { return panel.ReadParameter(70, kValueNormalized).GetFloat(); }
};

TEST_F(EffectPanelTest, TheDistortionPanelBindsItsControlsAndItsDriveAndModeAreHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutDistortion();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 21);
    EXPECT_EQ(panel->GetEffectType(), kDistortionType);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 70}, {3, 71}, {12, 21}}));
    auto* modSwitch = dynamic_cast<VUX::SwitchControl*>(panel->findControl(EffectBaseModule::kModSwitchId));
    ASSERT_NE(modSwitch, nullptr);
    EXPECT_TRUE(modSwitch->isEnabled()) << "the distortion is modulatable";

    DragKnob(Knob(*panel, 2), -200);
    Tick();
    EXPECT_NEAR(Drive(*panel), 0.0f, 1e-3f);
    const double clean = ThirdHarmonicDb(PlayNote(17));
    DragKnob(Knob(*panel, 2), 150);
    Tick();
    EXPECT_GT(Drive(*panel), 0.5f);
    const double driven = ThirdHarmonicDb(PlayNote(441));
    EXPECT_GT(driven, clean + 6.0) << clean << " dB at no drive";

    // "transistor" from the mode menu is the mode that plays.
    const std::vector<float> tube = PlayNote(33);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*panel, 19, {1}));
    EXPECT_EQ(Group().insertEffects[0]->distortion.type, 1);
    const std::vector<float> transistor = PlayNote(33);
    double difference = 0.0;
    for (size_t i = 0; i < tube.size(); ++i) difference += std::fabs(double(tube[i]) - double(transistor[i]));
    EXPECT_GT(difference / double(tube.size()), 1e-3) << "the two modes sound apart";
    auto* mode = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(19));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getText(), "trans.");
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("distortion-panel", 420));
}

// The other effect types' panels: their forms, each knob on its parameter,
// and knob 2 turned from one end to the other heard.
TEST_F(EffectPanelTest, EachEffectTypesPanelBindsItsKnobsAndKnobTwoIsHeard)
{
    struct Row {
        int32_t type;
        int32_t form;
        const char* title;
        std::vector<std::pair<int32_t, int32_t>> knobs;
        // Knob 2 dragged by so many pixels (up for positive), then by the second.
        int32_t firstDrag, secondDrag;
        const char* golden;
    };
    // The bits up to about 13 (a group's lo-fi takes none above 15: the top
    // of the knob is one bit), then down to about two; the drive from none to full.
    const Row rows[] = {
        {9, 23, "Lo-Fi", {{2, 158}, {3, 159}, {4, 160}, {5, 161}, {12, 21}}, 20, -40, "lofi-panel"},
        {13, 207, "Grindle", {{4, 74}, {2, 75}, {3, 76}, {5, 77}, {7, 78}, {12, 21}}, -200, 200, "grindle-panel"},
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EffectControlsModule* panel = PutEffect(row.type);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getResourceId(), row.form);
        auto* title = dynamic_cast<VUX::LabelControl*>(panel->findControl(InstEditModule::kTitleLabelId));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getText(), row.title);
        ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, row.knobs));
        DragKnob(Knob(*panel, 2), row.firstDrag);
        Tick();
        const double before = ThirdHarmonicDb(PlayNote(17));
        DragKnob(Knob(*panel, 2), row.secondDrag);
        Tick();
        const double after = ThirdHarmonicDb(PlayNote(441));
        EXPECT_GT(std::fabs(after - before), 6.0) << before << " dB, then " << after << " dB";
        rack->UpdateLayout();
        ASSERT_NO_FATAL_FAILURE(ExpectEditView(row.golden, 420));
    }
}

// The guitar pedals and amplifiers: each knob and switch on its parameter,
// the Mod switch off and disabled (none of them is modulatable), a volume
// knob turned from its bottom to its top heard (the Crateon's Output: its
// two volumes feed its valves, whose level moves less than 1 dB on a sine),
// and every switch writing its own parameter only (the Mako62's five among
// them).
TEST_F(EffectPanelTest, EachAmplifierPanelBindsItsControlsAndItsVolumeIsHeard)
{
    struct Row {
        int32_t type, form;
        const char* title;
        std::vector<std::pair<int32_t, int32_t>> knobs, switches;
        int32_t volumeKnob;
        const char* golden;
    };
    const Row rows[] = {
        {21, 231, "Gnarlix", {{3, 141}, {2, 142}, {5, 143}, {1, 144}, {32, 145}, {33, 146}, {12, 21}}, {{23, 591}}, 3,
         "gnarlix-panel"},
        {20, 162, "Lynxa", {{3, 132}, {5, 133}, {2, 134}, {32, 135}, {1, 136}, {33, 137}, {8, 138}, {12, 21}},
         {{23, 590}}, 3, "lynxa-panel"},
        {18, 244, "Crateon", {{3, 113}, {2, 114}, {32, 115}, {1, 116}, {33, 117}, {5, 118}, {7, 119}, {12, 21}},
         {{23, 587}}, 12, "crateon-panel"},
        {19, 131, "Emberline",
         {{1, 122}, {32, 123}, {33, 124}, {2, 128}, {5, 127}, {3, 129}, {7, 125}, {8, 126}, {12, 21}},
         {{21, 588}, {23, 589}}, 33, "emberline-panel"},
        {17, 243, "Mako62", {{3, 103}, {2, 104}, {5, 105}, {7, 106}, {8, 107}, {32, 108}, {4, 109}, {1, 110}, {12, 21}},
         {{24, 581}, {25, 582}, {21, 583}, {28, 584}, {23, 585}}, 32, "mako62-panel"},
        {15, 206, "Chimer", {{2, 89}, {3, 90}, {5, 91}, {7, 92}, {12, 21}}, {{20, 577}, {21, 578}}, 2, "chimer-panel"},
        {16, 80, "Bounder", {{1, 95}, {32, 96}, {2, 99}, {5, 98}, {3, 100}, {7, 97}, {12, 21}}, {{21, 579}, {23, 580}},
         32, "bounder-panel"},
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EffectControlsModule* panel = PutEffect(row.type);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getResourceId(), row.form);
        auto* title = dynamic_cast<VUX::LabelControl*>(panel->findControl(InstEditModule::kTitleLabelId));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getText(), row.title);
        ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, row.knobs));
        EXPECT_FALSE(panel->findControl(EffectBaseModule::kModSwitchId)->isEnabled());

        for (const auto& [id, parameter] : row.switches) {
            auto stored = [&] {
                std::vector<int32_t> states;
                for (const auto& sw : row.switches)
                    states.push_back(panel->ReadParameter(sw.second, kValueNormalized).GetInt());
                return states;
            };
            std::vector<int32_t> expected = stored();
            ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, id));
            Tick();
            for (size_t s = 0; s < row.switches.size(); ++s)
                if (row.switches[s].first == id) expected[s] = 1 - expected[s];
            EXPECT_EQ(stored(), expected) << "switch " << id << " writes " << parameter << " alone";
            EXPECT_EQ(dynamic_cast<VUX::SwitchControl*>(panel->findControl(id))->getState(),
                      panel->ReadParameter(parameter, kValueNormalized).GetInt())
                << "switch " << id << " shows its parameter";
        }

        DragKnob(Knob(*panel, row.volumeKnob), -300);
        Tick();
        const std::vector<float> low = PlayNote(17);
        DragKnob(Knob(*panel, row.volumeKnob), 300);
        Tick();
        const std::vector<float> high = PlayNote(441);
        EXPECT_GT(RmsDb(high), RmsDb(low) + 3.0) << RmsDb(low) << " dB at the bottom";
        rack->UpdateLayout();
        ASSERT_NO_FATAL_FAILURE(ExpectEditView(row.golden, 520));
    }
}

// The saturator, the tape saturator and the inverter: their controls on
// their parameters; the saturation heard in the third harmonic, "drums"
// (the menu's third entry) writing mode 1, the tape's gain heard in the
// level, and the phase switch turning the tone upside down.
TEST_F(EffectPanelTest, TheSaturatorTapeAndInverterPanelsAreHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* saturator = PutEffect(7);
    ASSERT_NE(saturator, nullptr);
    EXPECT_EQ(saturator->getResourceId(), 22);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*saturator, {{2, 168}, {12, 21}}));
    EXPECT_TRUE(saturator->findControl(EffectBaseModule::kModSwitchId)->isEnabled()) << "modulatable";
    DragKnob(Knob(*saturator, 2), -300);
    Tick();
    const double clean = ThirdHarmonicDb(PlayNote(17));
    DragKnob(Knob(*saturator, 2), 300);
    Tick();
    const double saturated = ThirdHarmonicDb(PlayNote(441));
    EXPECT_GT(saturated, clean + 2.0) << clean << " dB unsaturated";
    EasyPopupMenuControl& modes = OpenMenu(*saturator, 19);
    EXPECT_EQ(Label(modes, {0}), "classic");
    EXPECT_EQ(Label(modes, {1}), "enhanced");
    EXPECT_EQ(Label(modes, {2}), "drums");
    CloseMenu(*saturator, 19);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*saturator, 19, {2}));
    EXPECT_EQ(saturator->ReadParameter(576, kValueNormalized).GetInt(), 1);
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("saturator-panel", 420));

    EffectControlsModule* tape = PutEffect(24);
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->getResourceId(), 35);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*tape, {{2, 177}, {3, 178}, {4, 179}, {5, 21}}));
    DragKnob(Knob(*tape, 2), -300);
    Tick();
    const double low = RmsDb(PlayNote(33));
    DragKnob(Knob(*tape, 2), 300);
    Tick();
    const double high = RmsDb(PlayNote(100));
    // The tape's gain drives it into saturation, whose level it pulls down.
    EXPECT_GT(std::fabs(high - low), 6.0) << low << " dB at the lowest gain, then " << high << " dB";
    const int32_t quality = tape->ReadParameter(564, kValueNormalized).GetInt();
    ASSERT_NO_FATAL_FAILURE(ClickControl(*tape, 21));
    Tick();
    EXPECT_EQ(tape->ReadParameter(564, kValueNormalized).GetInt(), 1 - quality);
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("tape-panel", 420));

    EffectControlsModule* inverter = PutEffect(4);
    ASSERT_NE(inverter, nullptr);
    EXPECT_EQ(inverter->getResourceId(), 79);
    EXPECT_FALSE(inverter->findControl(EffectBaseModule::kModSwitchId)->isEnabled());
    const std::vector<float> upright = PlayNote(17);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*inverter, 20));
    Tick();
    EXPECT_EQ(inverter->ReadParameter(573, kValueNormalized).GetInt(), 1);
    EXPECT_EQ(inverter->ReadParameter(574, kValueNormalized).GetInt(), 0) << "the swap stays";
    const std::vector<float> inverted = PlayNote(17);
    double product = 0.0, power = 0.0;
    for (size_t i = 0; i < upright.size(); ++i) {
        product += double(upright[i]) * double(inverted[i]);
        power += double(upright[i]) * double(upright[i]);
    }
    EXPECT_LT(product, -0.9 * power) << "the same tone upside down";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("inverter-panel", 420));
}

// The compressor: its knobs on their parameters, the threshold heard as
// gain reduction, "pro" hiding the stereo link, and the instrument-level
// frame only where the panel edits an instrument chain.
TEST_F(EffectPanelTest, TheCompressorsThresholdIsHeardAndItsProModeHidesTheStereoLink)
{
    constexpr int32_t kCompressorType = 2;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutEffect(kCompressorType);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 24);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 173}, {3, 174}, {4, 171}, {5, 172}, {12, 21}}));
    auto* modSwitch = dynamic_cast<VUX::SwitchControl*>(panel->findControl(EffectBaseModule::kModSwitchId));
    ASSERT_NE(modSwitch, nullptr);
    EXPECT_FALSE(modSwitch->isEnabled()) << "the compressor is not modulatable";
    for (int32_t label : {10, 13}) EXPECT_FALSE(panel->findControl(label)->isVisible()) << "no frame on a group panel";

    // The ratio at its strongest; the threshold from its top to its bottom
    // pulls the tone down.
    DragKnob(Knob(*panel, 3), 300);
    DragKnob(Knob(*panel, 2), 300);
    Tick();
    const double open = RmsDb(PlayNote(17));
    DragKnob(Knob(*panel, 2), -300);
    Tick();
    EXPECT_NEAR(Group().insertEffects[0]->compressor.values[BParFXCompressor::Threshold], -68.0f, 1e-3f) << "the threshold at its bottom";
    const double squeezed = RmsDb(PlayNote(441));
    EXPECT_LT(squeezed, open - 6.0) << open << " dB with the threshold at its top";

    auto* link = panel->findControl(21);
    auto* linkLabel = panel->findControl(18);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(linkLabel, nullptr);
    EXPECT_TRUE(link->isVisible());
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*panel, 19, {2}));
    EXPECT_EQ(Group().insertEffects[0]->compressor.mode, 2) << "pro";
    EXPECT_FALSE(link->isVisible());
    EXPECT_FALSE(link->isEnabled());
    EXPECT_FALSE(linkLabel->isVisible());
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("compressor-panel-pro", 420));
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*panel, 19, {0}));
    EXPECT_EQ(Group().insertEffects[0]->compressor.mode, 0);
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(linkLabel->isVisible());

    // In the instrument's insert chain the panel wears the instrument frame.
    InsertInstrumentEffect(*engine, 0, 0, kCompressorType, 0);
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    Program().idxIFXBeingEdited = 0;
    NotifyInstrument();
    InstEditModule* inst = edit->GetInsertEffectPanel();
    ASSERT_NE(dynamic_cast<EffectControlsModule*>(inst), nullptr);
    for (int32_t label : {10, 13}) EXPECT_TRUE(inst->findControl(label)->isVisible()) << label;
    EXPECT_FALSE(inst->findControl(EffectBaseModule::kModSwitchId)->isVisible());
}

// Punchwright: its Output knob is 5; the input heard as level; Smooth
// written by its switch and followed only for the modes it has.
TEST_F(EffectPanelTest, ThePunchwrightsInputIsHeardAndItsSmoothSwitchFollowsOnlyItsTwoModes)
{
    constexpr int32_t kPunchwrightType = 25;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutEffect(kPunchwrightType);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 82);
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 182}, {3, 183}, {4, 184}, {5, 21}}));
    EXPECT_FALSE(panel->findControl(EffectBaseModule::kModSwitchId)->isEnabled());

    DragKnob(Knob(*panel, 4), -300);
    Tick();
    const double low = RmsDb(PlayNote(33));
    DragKnob(Knob(*panel, 4), 300);
    Tick();
    const double high = RmsDb(PlayNote(100));
    EXPECT_GT(high, low + 6.0) << low << " dB at the lowest input";

    auto* smooth = dynamic_cast<VUX::SwitchControl*>(panel->findControl(21));
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->getState(), 0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, 21));
    Tick();
    EXPECT_EQ(Group().insertEffects[0]->trans.mode, 1);
    // A mode the effect does not have (as a damaged file may hold) leaves the switch.
    Group().insertEffects[0]->trans.mode = 2;
    NotifyInstrument();
    EXPECT_EQ(smooth->getState(), 1);
    Group().insertEffects[0]->trans.mode = 0;
    NotifyInstrument();
    EXPECT_EQ(smooth->getState(), 0);
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("punchwright-panel", 420));
}

TEST_F(EffectPanelTest, APresetSavedFromThePanelsMenuComesBackWhenChosen)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutDistortion();
    ASSERT_NE(panel, nullptr);
    const BPath user = panel->GetPresetFolder(true);
    const BPath factory = panel->GetPresetFolder(false);
    ASSERT_FALSE(user.IsEmpty());
    ASSERT_FALSE(factory.IsEmpty());
    EXPECT_EQ(panel->GetPresetType(), Preset::kInsertFX);
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 1), "Distortion");

    EasyPopupMenuControl& menu = OpenMenu(*panel, EffectBaseModule::kPresetMenuId);
    ASSERT_TRUE(menu.isAttached());
    ASSERT_EQ(menu.entryCount({}), 3);
    EXPECT_EQ(Label(menu, {0}), "Factory");
    EXPECT_EQ(Label(menu, {1}), "User");
    EXPECT_EQ(Label(menu, {2}), "Save Preset...  ");
    EXPECT_EQ(menu.entryCount({1}), 0) << "nothing saved yet";
    CloseMenu(*panel, EffectBaseModule::kPresetMenuId);

    // Saved with a strong drive: first outside the user's tree (warned, asked
    // again), then inside it without an extension.
    DragKnob(Knob(*panel, 2), 150);
    Tick();
    const float savedDrive = Drive(*panel);
    const double savedSound = ThirdHarmonicDb(PlayNote(100));
    std::vector<BPath> offered;
    Module::presetSaveDialog = [&](const BPath& at, const std::string& name, bool withSamples,
                                   Module::PresetSaveChoice& choice) {
        offered.push_back(at);
        EXPECT_EQ(name, "new preset");
        EXPECT_FALSE(withSamples);
        choice.path = offered.size() == 1 ? BPath::FromFileSystemPath(folder.path() / "Outside.qzp")
                                          : BPath::FromFileSystemPath(user.ToFileSystemPath() / "Crunch");
        return true;
    };
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*panel, EffectBaseModule::kPresetMenuId, {2}));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0] == user) << "the dialog opens in the user's tree";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Please select a folder under\n" + user.ToString());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Outside.qzp"));
    const std::filesystem::path saved = user.ToFileSystemPath() / "Crunch.qzp";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(GetModuleTypeOfPresetPath(BPath::FromFileSystemPath(saved)), EffectModuleTypeCode(kDistortionType));

    // Drive down, then the preset from the rebuilt menu's user tree.
    DragKnob(Knob(*panel, 2), -200);
    Tick();
    EXPECT_LT(Drive(*panel), 0.05f);
    EasyPopupMenuControl& again = OpenMenu(*panel, EffectBaseModule::kPresetMenuId);
    ASSERT_EQ(again.entryCount({1}), 1);
    EXPECT_EQ(Label(again, {1, 0}), "Crunch  ");
    again.activateEntry({1, 0});
    Mouse(CentreOf(*panel, *panel->findControl(EffectBaseModule::kPresetMenuId)), UIA::kButtonUp);
    Tick();
    panel = dynamic_cast<EffectControlsModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(Drive(*panel), savedDrive, 1e-4f);
    EXPECT_NEAR(ThirdHarmonicDb(PlayNote(441)), savedSound, 0.1) << "the saved drive is heard again";
    EXPECT_NEAR(Knob(*panel, 2).GetValue(), savedDrive, 1e-3f) << "the knob follows the load";

    // A cancelled dialog writes nothing.
    Module::presetSaveDialog = [](const BPath&, const std::string&, bool, Module::PresetSaveChoice&) { return false; };
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*panel, EffectBaseModule::kPresetMenuId, {2}));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(user.ToFileSystemPath())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// A preset tree as a menu: folders holding presets first, as sub-menus,
// then the preset files; empty folders and other files are left out.
TEST_F(EffectPanelTest, APresetTreeListsItsFoldersFirstAndOnlyPresets)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EffectControlsModule* panel = PutDistortion();
    ASSERT_NE(panel, nullptr);
    const std::filesystem::path tree = folder.path() / "tree";
    std::filesystem::create_directories(tree / "Warm" / "Deeper");
    std::filesystem::create_directories(tree / "Empty");
    for (const auto& file : {tree / "Warm" / "Soft.qzp", tree / "Warm" / "Deeper" / "Low.QZP", tree / "Hot.qzp"})
        ASSERT_EQ(SavePreset(*engine, BPath::FromFileSystemPath(file), 0, 0, 0, 0, Preset::kInsertFX, 0, false, false,
                             nullptr),
                  0);
    std::ofstream(tree / "notes.txt") << "not a preset";
    const size_t listed = panel->GetPresetList().size();
    VUX::PopupMenu popup;
    FillPresetFolderMenu(*panel, BPath::FromFileSystemPath(tree, true), popup);
    ASSERT_EQ(popup.itemCount(), 2);
    EXPECT_EQ(popup.getItem(0)->label, "Warm  ");
    EXPECT_EQ(popup.getItem(1)->label, "Hot  ");
    VUX::PopupMenu* warm = popup.getSubMenu(0);
    ASSERT_NE(warm, nullptr);
    ASSERT_EQ(warm->itemCount(), 2) << "no separator between a level's own entries";
    EXPECT_EQ(warm->getItem(0)->label, "Deeper  ");
    EXPECT_EQ(warm->getItem(1)->label, "Soft  ");
    ASSERT_EQ(panel->GetPresetList().size(), listed + 3);
    EXPECT_EQ(popup.getItem(1)->id, int64_t(listed + 2)) << "ids index the panel's list";
    EXPECT_TRUE(panel->GetPresetList()[listed + 2] == BPath::FromFileSystemPath(tree / "Hot.qzp"));

    VUX::PopupMenu missing;
    FillPresetFolderMenu(*panel, BPath::FromFileSystemPath(tree / "gone", true), missing);
    EXPECT_EQ(missing.itemCount(), 0);
}

// The folder registry: the first registered folder holding a path names its
// effect kind, sub-folders included.
TEST(EffectPresetFolders, APathInsideAnEffectsFolderNamesItsKind)
{
    FolderTestEnvironment environment;
    ClearPresetFolders();
    RegisterEffectPresetFolders();
    auto below = [](const BPath& root, const std::string& rest) {
        return BPath::FromFileSystemPath(root.ToFileSystemPath() / "presets" / rest);
    };
    const BPath documents = GetDocumentsFolder();
    const BPath common = GetCommonFilesFolder();
    ASSERT_FALSE(documents.IsEmpty());
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(documents, "Effects/Chorus/Wide.qzp")), 0x42700);
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(documents, "Effects/Chorus/Mine/Wide.qzp")), 0x42700);
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(common, "Effects/Distortion/Hot.qzp")), 0x40b00);
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(documents, "Filters/Ferrum G-EQ/Air.qzp")), 0x41b00);
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(documents, "Effects/EDelay/Echo.qzp")), 0x42b00);
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(documents, "Effects/Nothing/x.qzp")), -1);
    EXPECT_EQ(GetModuleTypeOfPresetPath(BPath::FromFileSystemPath("/tmp/Effects/Chorus/x.qzp")), -1);
    EXPECT_TRUE(EffectPresetSubfolder(35).IsEmpty()) << "no presets for type 35";
    ClearPresetFolders();
    EXPECT_EQ(GetModuleTypeOfPresetPath(below(documents, "Effects/Chorus/Wide.qzp")), -1);
}

// The source panel's preset menu lists its folders when it first opens; a
// preset saved from it with the tone machine and chosen again after a change
// to the sampler brings the tone machine and its form back. The MIDI menu
// is built afresh on every opening and writes the chosen channel.
TEST_F(EffectPanelTest, TheSourcePanelsPresetsBringTheModeBackAndItsMidiMenuIsBuiltOnOpening)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    auto setMode = [&](int32_t mode) {
        const BParameterCell value = BParameterCell::Int(mode);
        engine->SetEngineParameter(0, 528, kValueNormalized, &value, -1, 0, 0, false, false, true, false);
        NotifyInstrument();
    };
    setMode(1);
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->getResourceId(), GroupSourceModule::kMachineForm);
    EXPECT_EQ(source->GetPresetType(), Preset::kSrcMode);
    const BPath user = source->GetPresetFolder(true);
    ASSERT_FALSE(user.IsEmpty());
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 1), "Source");
    EasyPopupMenuControl& menu = OpenMenu(*source, GroupSourceModule::kPresetMenuId);
    ASSERT_TRUE(menu.isAttached());
    ASSERT_EQ(menu.entryCount({}), 3);
    EXPECT_EQ(Label(menu, {0}), "Factory");
    EXPECT_EQ(Label(menu, {1}), "User");
    EXPECT_EQ(Label(menu, {2}), "Save Preset...  ");
    CloseMenu(*source, GroupSourceModule::kPresetMenuId);

    Module::presetSaveDialog = [&](const BPath&, const std::string&, bool, Module::PresetSaveChoice& choice) {
        choice.path = BPath::FromFileSystemPath(user.ToFileSystemPath() / "Tone");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*source, GroupSourceModule::kPresetMenuId, {2}));
    ASSERT_TRUE(std::filesystem::exists(user.ToFileSystemPath() / "Tone.qzp"));

    setMode(0);
    source = SourcePanel();
    ASSERT_EQ(source->getResourceId(), GroupSourceModule::kCompactForm);
    EasyPopupMenuControl& again = OpenMenu(*source, GroupSourceModule::kPresetMenuId);
    ASSERT_EQ(again.entryCount({1}), 1);
    EXPECT_EQ(Label(again, {1, 0}), "Tone  ");
    messages.clear();
    again.activateEntry({1, 0});
    Mouse(CentreOf(*source, *source->findControl(GroupSourceModule::kPresetMenuId)), UIA::kButtonUp);
    Tick();
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Group().sourceMode.sourceMode, 1);
    source = SourcePanel();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getResourceId(), GroupSourceModule::kMachineForm);

    // Default, separator, omni and the four ports; port B's channel 3 is 19.
    for (int32_t opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto* midi = dynamic_cast<ButtonMenuControlWrapper*>(source->findControl(GroupSourceModule::kMidiMenuId));
        ASSERT_NE(midi, nullptr);
        midi->GetPopupMenu().clear();
        EasyPopupMenuControl& channels = OpenMenu(*source, GroupSourceModule::kMidiMenuId);
        ASSERT_TRUE(channels.isAttached());
        ASSERT_EQ(channels.entryCount({}), 7);
        EXPECT_EQ(Label(channels, {0}), "default (instrument)  ");
        EXPECT_EQ(Label(channels, {4}), "Port B [not available]  ");
        channels.activateEntry({4, 2 + opening});
        Mouse(CentreOf(*source, *midi), UIA::kButtonUp);
        Tick();
        EXPECT_EQ(source->ReadParameter(485, kValueNormalized).GetInt(), 19 + opening);
    }
}

} // namespace
} // namespace editor_panel_test
