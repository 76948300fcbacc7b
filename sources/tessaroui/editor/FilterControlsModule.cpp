/*
 * Serves all filter families and the equaliser with one class, driven by the rows of a constant
 * table. Registration makes two factories for a row, and a factory hands its row to the panel it
 * creates. The panel attaches the controls the row lists and sets their units once, in initialize.
 * After that, refreshes re-read the switches and the resonance rule while ShowsSlot accepts the
 * slot, and switch changes go through onControlEvent once the filter base has had its turn.
 */
#include "tessaroui/editor/FilterControlsModule.h"

#include "engine/parblocks/BParFX.h"
#include "tessaroui/editor/EffectPanelTable.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <iterator>
#include <string>
#include <utility>

// Unused places of the fixed lists hold id 0; a null unit leaves the knob's own.
struct FilterKnob {
    int32_t id;
    const char* unit;
};
// One family's row: the slots it fits and the ids of the controls on its form. Members with a
// default may be left out of a row.
struct FilterFamilyLayout {
    const char* stem;
    int32_t effectType;
    // The subtypes the family's controls edit (type 8 only): the range,
    // narrowed by the test where the family's range has gaps.
    int32_t firstSubtype, lastSubtype;
    // Null lets the range alone decide.
    bool (*inFamily)(int32_t subtype) = nullptr;
    // The first entry must be the Cutoff where a position range is given, since initialize changes
    // the unit of that one. The longest list, Filter3x2Module's, fills all 13 places.
    FilterKnob knobs[13] = {};
    int32_t switches[2] = {};
    int32_t frameLabels[2] = {};
    // The resonance knob, shown only from this subtype up (0: always).
    int32_t resonanceKnob = 0;
    int32_t resonanceFromSubtype = 0;
    // Phaser and vowels: their Cutoff is a position, not a frequency.
    int32_t positionCutoffFirst = 0, positionCutoffLast = -1;
    // The equaliser draws no curve.
    bool hidesCurve = false;
};

namespace {

// A new row gets its two classes registered without further code. DIVOVAModule's subtype range of
// 0 to 0 is a filler, as ShowsSlot doesn't read it for the equaliser's effect type.
constexpr FilterFamilyLayout kFilterFamilyLayouts[] = {
    {.stem = "FilterModule", .effectType = BParFX::kFilter, .firstSubtype = 2, .lastSubtype = 17,
     .knobs = {{2, "p"}, {3, "q"}}, .frameLabels = {12, 21}, .resonanceKnob = 3, .resonanceFromSubtype = 5,
     .positionCutoffFirst = 13, .positionCutoffLast = 15},
    {.stem = "FilterLadderModule", .effectType = BParFX::kFilter, .firstSubtype = 22, .lastSubtype = 33,
     .knobs = {{2, "p"}, {5, "q"}, {3, "o"}}, .switches = {23}, .frameLabels = {12, 21}},
    // SV LP1 and SV HP1 (36, 37) have no Reso.
    {.stem = "FilterSVModule", .effectType = BParFX::kFilter, .firstSubtype = 36, .lastSubtype = 54,
     .inFamily = &IsStateVariableFilter, .knobs = {{2, "p"}, {5, "q"}}, .frameLabels = {12, 21}, .resonanceKnob = 5,
     .resonanceFromSubtype = 38},
    {.stem = "FilterDJModule", .effectType = BParFX::kFilter, .firstSubtype = 70, .lastSubtype = 78,
     .knobs = {{2, "p"}, {5, "q"}}, .frameLabels = {12, 21}},
    {.stem = "FilterSimpleLPHPModule", .effectType = BParFX::kFilter, .firstSubtype = 82, .lastSubtype = 82,
     .knobs = {{2, "p"}, {5, "p"}}, .frameLabels = {12, 21}},
    {.stem = "FilterDaftModule", .effectType = BParFX::kFilter, .firstSubtype = 62, .lastSubtype = 63,
     .knobs = {{2, "p"}, {5, "q"}, {3, "o"}}, .frameLabels = {12, 21}},
    {.stem = "FilterFormantModule", .effectType = BParFX::kFilter, .firstSubtype = 66, .lastSubtype = 67,
     .knobs = {{2, "q"}, {5, "q"}, {7, "q"}}, .frameLabels = {12, 21}},
    {.stem = "FilterMultiSVModule", .effectType = BParFX::kFilter, .firstSubtype = 57, .lastSubtype = 59,
     .knobs = {{2, "p"}, {5, "q"}, {7, "t"}}, .frameLabels = {12, 21}},
    {.stem = "FilterEQ1Module", .effectType = BParFX::kFilter, .firstSubtype = 86, .lastSubtype = 86,
     .knobs = {{2, "p"}, {3, "t"}, {12, "o"}}, .frameLabels = {23, 21}},
    {.stem = "FilterEQ2Module", .effectType = BParFX::kFilter, .firstSubtype = 87, .lastSubtype = 87,
     .knobs = {{2, "p"}, {20, "p"}, {3, "t"}, {14, "t"}, {12, "o"}, {32, "o"}}, .frameLabels = {29, 30}},
    {.stem = "FilterEQ3Module", .effectType = BParFX::kFilter, .firstSubtype = 88, .lastSubtype = 88,
     .knobs = {{2, "p"}, {20, "p"}, {40, "p"}, {3, "t"}, {14, "t"}, {36, "t"}, {12, "o"}, {32, "o"}, {44, "o"}},
     .frameLabels = {29, 31}},
    // The Type knobs take their unit ("l-b-h") from their parameters.
    {.stem = "Filter3x2Module", .effectType = BParFX::kFilter, .firstSubtype = 19, .lastSubtype = 19,
     .knobs = {{1, "p"}, {2, "q"}, {32, "r"}, {48, "r"}, {4, "q"}, {12, "q"}, {44, "q"}, {36, "q"}, {52, "q"},
               {3, nullptr}, {40, nullptr}, {56, nullptr}, {61, "o"}},
     .frameLabels = {26, 27}},
    {.stem = "DIVOVAModule", .effectType = FilterBaseModule::kEqualiserEffectType, .firstSubtype = 0,
     .lastSubtype = 0,
     .knobs = {{1, "o"}, {32, "p"}, {2, "o"}, {36, "p"}, {52, "t"}, {3, "o"}, {40, "p"}, {56, "t"}, {7, "o"},
               {12, "p"}, {5, "o"}},
     .switches = {21, 23}, .frameLabels = {26, 27}, .hidesCurve = true},
};

// The factory takes no arguments, so the row and the level are fixed as template parameters, with
// one function for each pair.
template <size_t Index, bool Inst> OV::VUX::Form* makeFilterControlsModule()
{
    return new FilterControlsModule(kFilterFamilyLayouts[Index], Inst);
}

template <size_t Index> void registerFilterControlsModule()
{
    // The stem FilterDJModule gives the type names FilterDJModuleGroup and FilterDJModuleInst.
    const std::string stem = kFilterFamilyLayouts[Index].stem;
    OV::VUX::registerFormType((stem + "Group").c_str(), &makeFilterControlsModule<Index, false>);
    OV::VUX::registerFormType((stem + "Inst").c_str(), &makeFilterControlsModule<Index, true>);
}

template <size_t... I> void registerFilterControlsModules(std::index_sequence<I...>)
{
    (registerFilterControlsModule<I>(), ...);
}

} // namespace

void RegisterFilterPanelTypes()
{
    // The count comes from the table at compile time, so rows and registrations can't drift apart.
    registerFilterControlsModules(std::make_index_sequence<std::size(kFilterFamilyLayouts)>{});
}

// The panel keeps a reference to the layout, not a copy, so the row has to outlive it; the table's
// rows last as long as the program.
FilterControlsModule::FilterControlsModule(const FilterFamilyLayout& layout, bool instrumentLevel)
    : FilterBaseModule(layout.effectType, instrumentLevel), layout_(layout)
{
}

bool FilterControlsModule::ShowsSlot(const BParFX& slot) const
{
    if (slot.effectType != layout_.effectType) return false;
    // The equaliser has no subtypes to tell apart, so the matching effect type is enough.
    if (slot.effectType != BParFX::kFilter) return true;
    const int32_t subtype = slot.filter.filterType;
    // FilterMultiSVModule takes 57 to 59 and refuses 60; FilterSVModule also asks
    // IsStateVariableFilter about a subtype within 36 to 54.
    return subtype >= layout_.firstSubtype && subtype <= layout_.lastSubtype &&
           (layout_.inFamily == nullptr || layout_.inFamily(subtype));
}

void FilterControlsModule::initialize()
{
    if (isInitialised()) return;
    FilterBaseModule::initialize();
    const int32_t subtype = ShownSubtype();
    // The defaults 0 and -1 make an empty range, so rows without position subtypes fail this test
    // for any value, also for the -1 of a missing slot.
    const bool positionCutoff = subtype >= layout_.positionCutoffFirst && subtype <= layout_.positionCutoffLast;
    ComboKnob* knob = nullptr;
    for (const FilterKnob& k : layout_.knobs) {
        if (k.id == 0 || !AttachControl(knob, k.id)) continue;
        // In FilterModule, subtype 14 gives knob 2 the unit "q" in place of "p", while knob 3
        // keeps its own.
        if (positionCutoff && k.id == layout_.knobs[0].id)
            knob->SetUnitText("q");
        else if (k.unit != nullptr)
            knob->SetUnitText(k.unit);
    }
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches)
        if (id != 0) AttachControl(button, id);
    // Once invisible, the curve is also passed over by RefreshDisplay.
    if (layout_.hidesCurve && curve_ != nullptr) {
        curve_->setEnabled(false);
        curve_->setVisible(false);
    }
    // Comes last, since the refresh works on the controls attached above.
    RefreshFromEngine();
}

void FilterControlsModule::applyResonanceRule(int32_t subtype)
{
    OV::VUX::Control* resonance = layout_.resonanceKnob != 0 ? findControl(layout_.resonanceKnob) : nullptr;
    if (resonance == nullptr) return;
    // FilterSVModule hides knob 5 at subtype 37 and shows it from 38 on. Where the limit is 0,
    // each filter subtype passes.
    const bool shown = subtype >= layout_.resonanceFromSubtype;
    resonance->setVisible(shown);
    resonance->setEnabled(shown);
}

void FilterControlsModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    FilterBaseModule::RefreshFromEngine();
    const BParFX* slot = GetEffectParameters();
    // The base has refreshed by now. If the slot has left this family, the family's own switches
    // and resonance knob keep their state.
    if (slot == nullptr || !ShowsSlot(*slot)) return;
    // The filter type is read only for a filter slot; the equaliser has no such rule.
    if (slot->effectType == BParFX::kFilter) applyResonanceRule(slot->filter.filterType);
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches)
        if (id != 0 && GetSwitchControl(button, id)) RefreshSwitch(*button);
}

bool FilterControlsModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    const bool handled = FilterBaseModule::onControlEvent(controlId, code, data);
    // Id 0 must stop here: it marks an unused place in the switch list and would match one below.
    if (handled || code != OV::VUX::ControlNotice::kValueChanged || controlId == 0) return handled;
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches) {
        if (id == controlId && GetSwitchControl(button, id)) {
            OnSwitchControlEvent(*button);
            return true;
        }
    }
    return false;
}

void FilterControlsModule::UpdateAppearance()
{
    FilterBaseModule::UpdateAppearance();
    // Runs after the base's own pass and hands over both label ids of the row.
    ShowFrameLabels(layout_.frameLabels);
}
