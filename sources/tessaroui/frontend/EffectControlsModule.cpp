/*
 * Drives the effect panels from one table: a row of kEffectControlsLayouts names the controls of
 * an effect kind, and one class reads that row for both the group and the instrument panel.
 * RegisterEffectPanelTypes must run before such a form can be made by its name. initialize
 * attaches the controls and fills the menu, RefreshFromEngine copies the stored values into the
 * menu and switches, and onControlEvent carries the user's changes of them the other way.
 * applyMenuRule follows in both directions, since it goes by the value the menu holds.
 */
#include "tessaroui/frontend/EffectControlsModule.h"

#include "engine/parblocks/BParFX.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <iterator>
#include <string>
#include <utility>

// Unused places of the fixed lists hold id 0.
struct EffectKnob {
    int32_t id;
    const char* unit;
};
struct EffectMenuEntry {
    const char* label;
    const char* caption; // null: the label
    int32_t value;
};
// Controls shown only while the menu does not hold one value (the
// compressor's stereo link has no meaning in its "pro" mode).
struct EffectMenuRule {
    int32_t hiddenAtValue; // -1: no rule
    int32_t controls[2];
};
struct EffectControlsLayout {
    // DistModule, for example, is registered as DistModuleGroup and DistModuleInst.
    const char* stem;
    int32_t effectType;
    EffectKnob knobs[10]; // in refresh order
    int32_t switches[4];
    int32_t menuId;       // 0: none
    EffectMenuEntry menuEntries[4];
    // Tells where menuEntries ends; the values cannot, as 0 is the value of a real entry.
    int32_t menuEntryCount;
    // The two decorative labels of the instrument-level frame.
    int32_t frameLabels[2];
    EffectMenuRule menuRule;
    // The switches follow only a stored 0 or 1; any other value leaves them.
    bool switchesFollowOnlyZeroOrOne = false;
};

namespace {

// The modules keep a reference to their row, so the table has to outlive them; as a static array
// it does.
constexpr EffectControlsLayout kEffectControlsLayouts[] = {
    {"DistModule", 11, {{2, "q"}, {3, "q"}, {12, "o"}}, {}, 19, {{"tube", "", 0}, {"transistor", "trans.", 1}}, 2,
     {10, 13}, {-1, {}}},
    {"LoFiModule", 9, {{2, ""}, {3, "p"}, {4, "o"}, {5, "q"}, {12, "o"}}, {}, 0, {}, 0, {23, 21}, {-1, {}}},
    {"GrndModule", 13, {{4, "q"}, {2, "q"}, {3, "q"}, {5, "q"}, {7, "q"}, {12, "o"}}, {}, 0, {}, 0, {23, 21},
     {-1, {}}},
    {"CompModule", 2, {{2, "o"}, {3, ""}, {4, "s"}, {5, "s"}, {12, "o"}}, {21}, 19,
     {{"classic", nullptr, 0}, {"enhanced", nullptr, 1}, {"pro", nullptr, 2}}, 3, {10, 13}, {2, {21, 18}}},
    {"TransModule", 25, {{2, "q"}, {3, "q"}, {4, "o"}, {5, "o"}}, {21}, 0, {}, 0, {10, 13}, {-1, {}}, true},
};

// The registered function takes no arguments, so the row and the level are built into it as
// template arguments, which gives one function for each pair.
template <size_t Index, bool Inst> OV::VUX::Form* makeEffectControlsModule()
{
    return new EffectControlsModule(kEffectControlsLayouts[Index], Inst);
}

template <size_t Index> void registerEffectControlsModule()
{
    const std::string stem = kEffectControlsLayouts[Index].stem;
    OV::VUX::registerFormType((stem + "Group").c_str(), &makeEffectControlsModule<Index, false>);
    OV::VUX::registerFormType((stem + "Inst").c_str(), &makeEffectControlsModule<Index, true>);
}

template <size_t... I> void registerEffectControlsModules(std::index_sequence<I...>)
{
    (registerEffectControlsModule<I>(), ...);
}

} // namespace

void RegisterEffectPanelTypes()
{
    registerEffectControlsModules(std::make_index_sequence<std::size(kEffectControlsLayouts)>{});
}

EffectControlsModule::EffectControlsModule(const EffectControlsLayout& layout, bool instrumentLevel)
    : EffectBaseModule(layout.effectType, instrumentLevel), layout_(layout)
{
}

void EffectControlsModule::initialize()
{
    // A second call must not attach the controls and fill the menu again.
    if (isInitialised()) return;
    EffectBaseModule::initialize();
    ComboKnob* knob = nullptr;
    for (const EffectKnob& k : layout_.knobs)
        if (k.id != 0 && AttachControl(knob, k.id)) knob->SetUnitText(k.unit);
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches)
        if (id != 0) AttachControl(button, id);
    ButtonMenuControlWrapper* menu = nullptr;
    if (layout_.menuId > 0 && AttachControl(menu, layout_.menuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        for (int32_t e = 0; e < layout_.menuEntryCount; ++e) {
            const EffectMenuEntry& entry = layout_.menuEntries[e];
            popup.addItem(entry.label, entry.caption != nullptr ? entry.caption : entry.label, entry.value);
        }
        menu->SetCaptionFollowsSelection(true);
    }
    // This comes last, when the controls are attached and the menu has the entries a stored value
    // can select.
    RefreshFromEngine();
}

// Group panels have no instrument frame; at instrument level it shows except
// in the output section.
void EffectControlsModule::UpdateAppearance()
{
    EffectBaseModule::UpdateAppearance();
    const bool framed = GetGroupIndex() < 0 && GetLocationKind() != kOutputChain;
    for (int32_t id : layout_.frameLabels)
        if (OV::VUX::Control* label = id != 0 ? findControl(id) : nullptr) label->setVisible(framed);
}

// Without the layout's flag the inherited RefreshSwitch, spelled with a capital, does the work.
// With it, as in TransModule, the parameter is read here, and a stored 2, say, leaves the button
// as it was.
void EffectControlsModule::refreshSwitch(OV::VUX::SwitchControl& button)
{
    if (!layout_.switchesFollowOnlyZeroOrOne) {
        RefreshSwitch(button);
        return;
    }
    const int32_t p = LookupControlParameter(getResourceId(), button.getId()).parameterId;
    // Parameter 0 is taken as no binding for this button, and without an engine there is nothing
    // to read.
    if (p == 0 || GetEngine() == nullptr) return;
    const int32_t stored = ReadParameter(p, kValueNormalized).GetInt();
    if (stored == 0 || stored == 1) button.setState(stored);
}

// Goes by the menu's own value, so the menu has to be up to date first. In CompModule value 2
// hides and disables the controls 21 and 18; 0 and 1 bring them back.
void EffectControlsModule::applyMenuRule()
{
    const EffectMenuRule& rule = layout_.menuRule;
    ButtonMenuControlWrapper* menu = nullptr;
    if (rule.hiddenAtValue < 0 || !GetSwitchControl(menu, layout_.menuId)) return;
    const bool shown = menu->GetValue() != rule.hiddenAtValue;
    for (int32_t id : rule.controls) {
        if (OV::VUX::Control* control = id != 0 ? findControl(id) : nullptr) {
            control->setVisible(shown);
            control->setEnabled(shown);
        }
    }
}

void EffectControlsModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    EffectBaseModule::RefreshFromEngine();
    const BParFX* slot = GetEffectParameters();
    // The slot may hold another effect type than this panel's; its parameters must not be shown on
    // these controls.
    if (slot == nullptr || slot->effectType != GetEffectType()) return;
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches)
        if (id != 0 && GetSwitchControl(button, id)) refreshSwitch(*button);
    ButtonMenuControlWrapper* menu = nullptr;
    if (layout_.menuId > 0 && GetSwitchControl(menu, layout_.menuId)) RefreshButtonMenu(*menu);
    applyMenuRule();
}

bool EffectControlsModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    const bool handled = EffectBaseModule::onControlEvent(controlId, code, data);
    // The base class comes first; what it handled, and notices other than a changed value, end
    // here.
    if (handled || code != OV::VUX::ControlNotice::kValueChanged) return handled;
    ButtonMenuControlWrapper* menu = nullptr;
    if (controlId == layout_.menuId && GetSwitchControl(menu, controlId)) {
        OnMenuControlEvent(*menu);
        // Picking a menu entry must show or hide the dependent controls at once, without waiting
        // for a refresh.
        applyMenuRule();
        return true;
    }
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches) {
        // The test for 0 keeps an event from a control 0 from matching an unused place.
        if (id != 0 && id == controlId && GetSwitchControl(button, id)) {
            OnSwitchControlEvent(*button);
            return true;
        }
    }
    return false;
}
