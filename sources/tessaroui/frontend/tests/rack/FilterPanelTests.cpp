// The filter panels as a user reaches them in the edit view: the filter
// type menu with its seven categories switches the slot's subtype (heard)
// and the rack replaces the panel by the new family's; the curve follows
// the filter's parameters; the family rules (Reso, units, no curve) and the
// preset folders by category.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "formats/files/BPathElement.h"
#include "formats/files/UserFolders.h"
#include "tessaroui/editor/FilterControlsModule.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/core/src/controls/LabelControl.h"
#include "testing/SineMeasure.h"
#include "vux/core/src/menus/MenuEntry.h"

#include <algorithm>
#include <tuple>

namespace editor_panel_test {
namespace {

class FilterPanelTest : public EditorPanelTest {
protected:
    // A filter of that subtype in the group chain's first slot, from its menu code, and its panel.
    FilterControlsModule* PutFilter(int32_t subtype)
    {
        IFXChainModule* chain = ChainPanel();
        EXPECT_NE(chain, nullptr);
        if (chain == nullptr) return nullptr;
        chain->ApplySlotChoice(0, IFXChainModule::EffectCode(8, subtype));
        Tick();
        return Shown();
    }
    FilterControlsModule* Shown() { return dynamic_cast<FilterControlsModule*>(edit->GetGroupEffectPanel()); }
    // Opens the type menu with a press on it, as a user does.
    EasyPopupMenuControl& OpenTypeMenu(FilterControlsModule& panel, UIA::Point& at)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(panel.findControl(FilterBaseModule::kTypeMenuId));
        EXPECT_NE(menu, nullptr);
        at = CentreOf(panel, *menu);
        Mouse(at, UIA::kButtonDown);
        EXPECT_TRUE(menu->getMenu().isAttached());
        return menu->getMenu();
    }
    // Chooses entry `index` of category `category`; the panel the rack shows then.
    FilterControlsModule* Choose(FilterControlsModule& panel, int32_t category, int32_t index)
    {
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenTypeMenu(panel, at);
        menu.activateEntry({category, index});
        Mouse(at, UIA::kButtonUp);
        Tick();
        return Shown();
    }
    // Chooses the subtype from the type menu by its place in the subtype lists.
    FilterControlsModule* ChooseSubtype(FilterControlsModule& panel, int32_t subtype)
    {
        for (int32_t c = 0; c < FilterBaseModule::kCategoryCount; ++c) {
            const std::vector<int32_t>& list = GetFilterTypeMenuList(c);
            const auto at = std::find(list.begin(), list.end(), subtype);
            if (at != list.end()) return Choose(panel, c, int32_t(at - list.begin()));
        }
        ADD_FAILURE() << "no menu entry for " << subtype;
        return nullptr;
    }
    GraphDisplay* Curve(VUX::Form& panel)
    {
        return dynamic_cast<GraphDisplay*>(panel.findControl(FilterBaseModule::kCurveId));
    }
    std::string Title(VUX::Form& panel)
    {
        auto* title = dynamic_cast<VUX::LabelControl*>(panel.findControl(InstEditModule::kTitleLabelId));
        return title != nullptr ? title->getText() : "";
    }
};

// The type menu: seven categories titled as the filter lists, each entry
// the subtype's long name with its type code. "Legacy LP1" has no Reso;
// "Legacy LP2" chosen from the menu writes 6 to parameter 558 and shows it;
// "Ferrum G-EQ" writes 91, turns the slot into the console equaliser with
// its own panel and no curve, and is heard.
TEST_F(FilterPanelTest, TheTypeMenuSwitchesTheSubtypeAndTheRackShowsTheNewFamilysPanel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    FilterControlsModule* panel = PutFilter(2);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 15);
    EXPECT_FALSE(panel->findControl(3)->isVisible()) << "Legacy LP1 has no Reso";
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{2, 25}, {3, 26}}));
    EXPECT_EQ(Title(*panel), GetModuleSubtypeName(FilterBaseModule::TypeCode(2), true));
    const double lowPassed = RmsDb(PlayNote(100));

    UIA::Point at;
    EasyPopupMenuControl& menu = OpenTypeMenu(*panel, at);
    const char* const titles[] = {"LowPass ", "HighPass ", "BandPass ", "Peak/Notch  ", "Multi ", "Effect ", "EQ "};
    const int32_t counts[] = {17, 14, 9, 4, 5, 5, 4};
    ASSERT_EQ(menu.entryCount({}), 7);
    for (int32_t c = 0; c < 7; ++c) {
        auto* entry = dynamic_cast<VUX::DETAIL::CommonMenuEntry*>(menu.entryAt({c}));
        ASSERT_NE(entry, nullptr) << c;
        EXPECT_EQ(entry->label, titles[c]);
        EXPECT_EQ(menu.entryCount({c}), counts[c]) << titles[c];
    }
    auto labelAt = [&](const VUX::DETAIL::MenuPath& path) {
        auto* entry = dynamic_cast<VUX::DETAIL::CommonMenuEntry*>(menu.entryAt(path));
        return entry != nullptr ? entry->label : std::string();
    };
    EXPECT_EQ(labelAt({0, 3}), "Ladder LP1");
    EXPECT_EQ(menu.entryAt({0, 3})->getCommandId(), 0x40816);
    EXPECT_EQ(labelAt({6, 0}), "Ferrum G-EQ");
    EXPECT_EQ(menu.entryAt({6, 0})->getCommandId(), 0x4085B);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 0, "filter-type-menu"));
    menu.activateEntry({0, 13});
    Mouse(at, UIA::kButtonUp);
    Tick();
    panel = Shown();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Group().insertEffects[0]->filter.filterType, 6) << "Legacy LP2";
    EXPECT_TRUE(panel->findControl(3)->isVisible()) << "Legacy LP2 has a Reso";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("filter-legacy-panel", 420));

    panel = Choose(*panel, 0, 3);
    ASSERT_EQ(Group().insertEffects[0]->effectType, 8);
    EXPECT_EQ(Group().insertEffects[0]->filter.filterType, 22) << "Ladder LP1";
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 193) << "the ladder panel";
    const double ladder = RmsDb(PlayNote(100));

    panel = Choose(*panel, 6, 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Group().insertEffects[0]->effectType, FilterBaseModule::kEqualiserEffectType);
    EXPECT_EQ(panel->getResourceId(), 99);
    EXPECT_EQ(Title(*panel), GetModuleSubtypeName(FilterBaseModule::TypeCode(91), true));
    ASSERT_NE(Curve(*panel), nullptr);
    EXPECT_FALSE(Curve(*panel)->isVisible()) << "the equaliser draws no curve";
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{1, 196}, {32, 197}, {2, 198}, {36, 199}, {52, 200}, {3, 201},
                                                 {40, 202}, {56, 203}, {7, 204}, {12, 205}, {5, 21}}));
    BPath presets("Filters", true);
    presets.AddElement("Ferrum G-EQ", kPathFolder);
    EXPECT_EQ(panel->GetPresetSubfolder().ToString(), presets.ToString());
    for (const auto& [id, parameter] : {std::pair{21, 569}, std::pair{23, 570}}) {
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, id));
        EXPECT_EQ(panel->ReadParameter(parameter, kValueNormalized).GetInt(), 1) << "bell switch " << id;
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, id));
    }
    const double equalised = RmsDb(PlayNote(100));
    EXPECT_GT(std::fabs(equalised - lowPassed), 1.0) << lowPassed << " dB low-passed, " << equalised << " dB";
    EXPECT_GT(std::fabs(equalised - ladder), 1.0) << ladder << " dB ladder, " << equalised << " dB";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("filter-ferrum-geq-panel", 520));
}

// Heights of response values, and the curve drawn from the slot's filter:
// redrawn at the next update after a Cutoff change, not after parameter 70;
// a display of no width draws nothing.
TEST_F(FilterPanelTest, TheCurveFollowsTheFiltersResponse)
{
    const struct {
        double magnitude;
        float height;
    } heights[] = {{1.0, 0.5f}, {64.0, 1.0f}, {0.01, 0.0f}, {1.0 / 64.0, 0.0f}, {1000.0, 1.3304f}};
    for (const auto& h : heights)
        EXPECT_NEAR(FilterBaseModule::ResponseHeight(h.magnitude), h.height, 1e-4f) << h.magnitude;

    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    FilterControlsModule* panel = PutFilter(8);
    ASSERT_NE(panel, nullptr);
    GraphDisplay* curve = Curve(*panel);
    ASSERT_NE(curve, nullptr);
    ASSERT_GT(curve->ValueCount(), 0);
    const float low = curve->StoredValue(0);
    const float high = curve->StoredValue(curve->ValueCount() - 1);
    EXPECT_GT(low, high + 0.1f) << "a low pass: high at the left, low at the right";

    const struct {
        int32_t parameter;
        bool redraws;
    } marks[] = {{25, true}, {70, false}, {63, true}};
    for (const auto& m : marks) {
        curve->SetValue(0, 0.0f, false);
        engine->MarkParameterChanged(0, m.parameter);
        engine->RollParameterFlags();
        panel->onEvent(VUX::ToolkitEvent::kTick, nullptr, 0);
        EXPECT_EQ(curve->StoredValue(0) != 0.0f, m.redraws) << m.parameter;
        engine->RollParameterFlags();
    }

    curve->setRect({200, 24, 200, 94});
    curve->SetValue(0, 0.25f, false);
    panel->RefreshDisplay();
    EXPECT_EQ(curve->ValueCount(), 0) << "nothing to draw into";
}

// The family rules by subtype: Reso of the legacy filters from subtype 5
// up, of the state-variable ones but SV LP1 and SV HP1; the vowels' and
// phaser's Cutoff a position ("q").
TEST_F(FilterPanelTest, TheLegacyPanelShowsResoAndUnitsBySubtype)
{
    const struct {
        int32_t subtype, form, resoKnob;
        bool reso;
        const char* cutoffUnit;
    } rows[] = {{2, 15, 3, false, "p"},  {3, 15, 3, false, "p"},  {4, 15, 3, false, "p"},  {6, 15, 3, true, "p"},
                {13, 15, 3, true, "q"},  {14, 15, 3, true, "q"},  {15, 15, 3, true, "q"},  {17, 15, 3, true, "p"},
                {36, 196, 5, false, "p"}, {37, 196, 5, false, "p"}, {40, 196, 5, true, "p"}, {42, 196, 5, true, "p"},
                {48, 196, 5, true, "p"},  {54, 196, 5, true, "p"},  {22, 193, 5, true, "p"}, {33, 193, 5, true, "p"}};
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const auto& row : rows) {
        FilterControlsModule* panel = PutFilter(row.subtype);
        ASSERT_NE(panel, nullptr) << row.subtype;
        EXPECT_EQ(panel->getResourceId(), row.form) << row.subtype;
        EXPECT_EQ(panel->findControl(row.resoKnob)->isVisible(), row.reso) << row.subtype;
        EXPECT_EQ(panel->findControl(row.resoKnob)->isEnabled(), row.reso) << row.subtype;
        EXPECT_EQ(Knob(*panel, 2).unitText, row.cutoffUnit) << row.subtype;
    }
}

// Every family with a form: its panel by subtype, its knobs on their
// parameters with their units, the title the subtype's short name, and
// the panel as shown.
TEST_F(FilterPanelTest, EachFamilysPanelBindsItsKnobs)
{
    struct Row {
        int32_t subtype, form;
        std::vector<std::tuple<int32_t, int32_t, const char*>> knobs; // id, parameter, unit (null: the parameter's)
        const char* golden;
        int32_t height;
    };
    const Row rows[] = {
        {22, 193, {{2, 25, "p"}, {5, 26, "q"}, {3, 27, "o"}}, "filter-ladder-panel", 420},
        {40, 196, {{2, 25, "p"}, {5, 26, "q"}}, "filter-sv-panel", 420},
        {70, 199, {{2, 25, "p"}, {5, 26, "q"}}, "filter-dj-panel", 420},
        {82, 31, {{2, 61, "p"}, {5, 62, "p"}}, "filter-simplelphp-panel", 420},
        {62, 197, {{2, 25, "p"}, {5, 26, "q"}, {3, 27, "o"}}, "filter-daft-panel", 420},
        {66, 220, {{2, 45, "q"}, {5, 46, "q"}, {7, 47, "q"}}, "filter-formant-panel", 420},
        {57, 218, {{2, 25, "p"}, {5, 26, "q"}, {7, 42, "t"}}, "filter-multisv-panel", 420},
        {86, 17, {{2, 50, "p"}, {3, 51, "t"}, {12, 52, "o"}}, "filter-eq1-panel", 420},
        {87, 19, {{2, 50, "p"}, {20, 53, "p"}, {3, 51, "t"}, {14, 54, "t"}, {12, 52, "o"}, {32, 55, "o"}},
         "filter-eq2-panel", 420},
        {88, 18,
         {{2, 50, "p"}, {20, 53, "p"}, {40, 56, "p"}, {3, 51, "t"}, {14, 54, "t"}, {36, 57, "t"}, {12, 52, "o"},
          {32, 55, "o"}, {44, 58, "o"}},
         "filter-eq3-panel", 580},
        {19, 16,
         {{1, 25, "p"}, {2, 26, "q"}, {32, 29, "r"}, {48, 30, "r"}, {4, 36, "q"}, {12, 37, "q"}, {44, 38, "q"},
          {36, 31, "q"}, {52, 32, "q"}, {3, 33, nullptr}, {40, 34, nullptr}, {56, 35, nullptr}, {61, 39, "o"}},
         "filter-3x2-panel", 660},
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.golden);
        FilterControlsModule* panel = PutFilter(row.subtype);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getResourceId(), row.form);
        EXPECT_EQ(Title(*panel), GetModuleSubtypeName(FilterBaseModule::TypeCode(row.subtype), true));
        for (const auto& [id, parameter, unit] : row.knobs) {
            auto* knob = dynamic_cast<ComboKnob*>(panel->findControl(id));
            ASSERT_NE(knob, nullptr) << id;
            EXPECT_EQ(knob->parameterId, parameter) << id;
            if (unit != nullptr) {
                EXPECT_EQ(knob->unitText, unit) << id;
            }
        }
        ASSERT_NE(Curve(*panel), nullptr);
        EXPECT_TRUE(Curve(*panel)->isVisible());
        rack->UpdateLayout();
        ASSERT_NO_FATAL_FAILURE(ExpectEditView(row.golden, row.height));
    }
}

// Into the ladder and state-variable families by the type menu: "Ladder
// LP1" writes 22 and shows the ladder panel with its High Quality switch on
// parameter 560; "SV LP1" shows the state-variable panel without Reso,
// "SV HP2" with it. With the Cutoff turned down, the tone is rendered
// through "Ladder LP4" and then "SV HP4": the low pass takes it away, the
// high pass lets it through.
TEST_F(FilterPanelTest, TheTypeMenuSwitchesIntoTheLadderAndStateVariablePanels)
{
    // The tone's first three harmonics, in dB.
    auto spectrum = [this] {
        const std::vector<float> signal = PlayNote(100);
        std::vector<double> levels;
        for (int32_t k = 1; k <= 3; ++k)
            levels.push_back(testing_support::ToneLevelDb(signal, uint32_t(kRate), 0, signal.size(), kToneHz * k));
        return levels;
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    const std::vector<double> dry = spectrum();
    FilterControlsModule* panel = PutFilter(2);
    ASSERT_NE(panel, nullptr);
    const struct {
        int32_t subtype, form;
        bool reso;
        const char* golden;
    } steps[] = {{22, 193, true, "filter-ladder-chosen"}, {36, 196, false, "filter-sv-lp1-chosen"},
                 {42, 196, true, nullptr}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.subtype);
        panel = ChooseSubtype(*panel, step.subtype);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Group().insertEffects[0]->filter.filterType, step.subtype);
        EXPECT_EQ(panel->ReadParameter(558, kValueNormalized).GetInt(), step.subtype);
        EXPECT_EQ(panel->getResourceId(), step.form);
        EXPECT_EQ(Title(*panel), GetModuleSubtypeName(FilterBaseModule::TypeCode(step.subtype), true));
        EXPECT_EQ(panel->findControl(5)->isVisible(), step.reso);
        EXPECT_EQ(panel->findControl(5)->isEnabled(), step.reso);
        if (step.golden != nullptr) {
            rack->UpdateLayout();
            ASSERT_NO_FATAL_FAILURE(ExpectEditView(step.golden, 420));
        }
        if (step.form == 193) {
            EXPECT_EQ(panel->ReadParameter(560, kValueNormalized).GetInt(), 0);
            ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, 23));
            EXPECT_EQ(panel->ReadParameter(560, kValueNormalized).GetInt(), 1) << "High Quality";
            EXPECT_TRUE(Group().insertEffects[0]->filter.option560);
        }
    }

    panel = ChooseSubtype(*panel, 25);
    ASSERT_NE(panel, nullptr);
    const float cutoff = panel->ReadParameter(25, kValueNormalized).GetFloat();
    DragKnob(Knob(*panel, 2), -40);
    ASSERT_LT(panel->ReadParameter(25, kValueNormalized).GetFloat(), cutoff);
    const std::vector<double> ladder = spectrum();
    panel = ChooseSubtype(*panel, 47);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), 196);
    const std::vector<double> highPass = spectrum();
    EXPECT_LT(ladder[0], dry[0] - 20.0) << "Ladder LP4 below its cutoff";
    EXPECT_GT(highPass[0], dry[0] - 3.0) << "SV HP4 above its cutoff";
}

// A filter in the instrument's insert chain: its panel has no Mod switch,
// shows the instrument-level frame and draws the chain filter's curve.
TEST_F(FilterPanelTest, AnInstrumentLevelFilterPanelHasNoModSwitch)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InsertInstrumentEffect(*engine, 0, 0, 8, 8);
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    Program().idxIFXBeingEdited = 0;
    NotifyInstrument();
    auto* panel = dynamic_cast<FilterControlsModule*>(edit->GetInsertEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->findControl(EffectBaseModule::kModSwitchId)->isVisible());
    EXPECT_FALSE(panel->findControl(EffectBaseModule::kModSwitchId)->isEnabled());
    EXPECT_TRUE(panel->findControl(12)->isVisible()) << "the instrument-level frame";
    EXPECT_EQ(panel->GetGroupIndex(), -1);
    EXPECT_EQ(Title(*panel), GetModuleSubtypeName(FilterBaseModule::TypeCode(8), true));
    GraphDisplay* curve = Curve(*panel);
    ASSERT_NE(curve, nullptr);
    ASSERT_GT(curve->ValueCount(), 0);
    EXPECT_GT(curve->StoredValue(0), curve->StoredValue(curve->ValueCount() - 1) + 0.1f) << "a low pass";
}

// Presets by category: a subtype among the first six of its list gets its
// category's folder, any other "Filters" itself; the folders found by path.
TEST_F(FilterPanelTest, FilterPresetsLieInTheirCategorysFolder)
{
    const struct {
        int32_t subtype;
        const char* category;
    } rows[] = {{22, "LowPass"}, {25, nullptr}, {82, "Multi"}, {37, "HighPass"}, {91, "EQ"}, {2, nullptr}};
    for (const auto& row : rows) {
        const char* category = FilterBaseModule::PresetCategoryOf(row.subtype);
        EXPECT_EQ(category != nullptr ? std::string(category) : "", row.category != nullptr ? row.category : "")
            << row.subtype;
    }
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    FilterControlsModule* panel = PutFilter(6);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPresetSubfolder().ToString(), BPath("Filters", true).ToString()) << "Legacy LP2";

    ClearPresetFolders();
    RegisterEffectPresetFolders();
    auto keyOf = [](const std::string& below) {
        return GetModuleTypeOfPresetPath(
            BPath::FromFileSystemPath(GetDocumentsFolder().ToFileSystemPath() / "presets" / below));
    };
    const struct {
        const char* path;
        int32_t key;
    } keys[] = {{"Filters/LowPass/a.qzp", 0x40806},   {"Filters/HighPass/a.qzp", 0x40807},
                {"Filters/BandPass/a.qzp", 0x40804},  {"Filters/Peak-Notch/a.qzp", 0x4080B},
                {"Filters/Multi/Mine/a.qzp", 0x40813}, {"Filters/Effect/a.qzp", 0x4080D},
                {"Filters/EQ/a.qzp", 0x40856},        {"Filters/Ferrum G-EQ/a.qzp", 0x41B00},
                {"Filters/a.qzp", -1},                {"Effects/Tape Saturator/a.qzp", 0x41800}};
    for (const auto& k : keys) EXPECT_EQ(keyOf(k.path), k.key) << k.path;
    ClearPresetFolders();
}

} // namespace
} // namespace editor_panel_test
