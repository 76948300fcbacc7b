/*
 * Runs many effect panels from one table: each row lists control ids, menu entries and special
 * rules, and one class binds, refreshes and routes them. Initialize attaches what the row names,
 * sets up the side chain, return stage, fader pictures and meter, and ends with a refresh.
 * RefreshFromEngine moves values from the engine to the controls; onControlEvent sends changes
 * back, trying the base class before the row's faders, menus and switches. The tick drives the
 * meter. Visibility depends on the panel's chain and, for some rows, on a menu's value, so those
 * steps follow the ones that set them.
 */
#include "tessaroui/editor/EffectControlsModule.h"

#include "tessaroui/editor/CabModule.h"
#include "tessaroui/editor/DyxModule.h"
#include "tessaroui/editor/EffectPanelRegistration.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

// Unused places of the fixed lists hold id 0.
struct EffectKnob {
    // The control's id in the form; it also selects the knob when the row is bound in initialize.
    int32_t id;
    const char* unit;
};
// The label is the text in the open menu and the caption the text on the closed button. An empty
// caption is not the same as null: the DistModule row's "tube" entry gives a blank button.
struct EffectMenuEntry {
    const char* label;
    const char* caption; // null: the label
    int32_t value;
};
struct EffectMenu {
    int32_t id;
    // Room for four entries, of which the first entryCount are added. A count of 0, as in the
    // DyxModule row, leaves the filling to the panel's own class.
    EffectMenuEntry entries[4] = {};
    int32_t entryCount = 0;
};
// Controls shown only while the first menu does not hold one value (the
// compressor's stereo link has no meaning in its "pro" mode).
struct EffectMenuRule {
    // The CompModule row uses {2, {21, 18}}: when its first menu holds 2, "pro", controls 21 and
    // 18 are hidden and disabled.
    int32_t hiddenAtValue; // -1: no rule
    int32_t controls[2];
};
// The return stage of an effect that may sit in the send chain: there the
// return knob shows, with the return target in its caption menu; elsewhere
// it hides and the chain's own level controls show instead. A hidden
// control's events write nothing.
struct EffectReturnStage {
    // In the CoreCellModule row knob 34 is the return and control 13 the level, so a send panel
    // shows 34 and hides 13, and any other panel does the reverse.
    int32_t returnKnob; // 0: none
    int32_t levelControls[4];
};
// The gain-reduction meter (control 200) and the labels around it.
struct EffectMeterLayout {
    // This field doubles as the row's switch for the meter: at 0 nothing is subscribed and the
    // tick skips the meter.
    int32_t frameLabel;       // 0: the panel has no meter
    int32_t inputLevelLabel;  // the Torquon's input indicator
    bool showsAttenuation;    // the limiter's meter: the gain left, not the reduction
};
// One row describes one effect kind. Each default means "this panel has no such thing", so a row
// names only what it uses.
struct EffectControlsLayout {
    const char* stem;
    int32_t effectType;
    EffectKnob knobs[12] = {}; // in refresh order
    // Index f here goes with index f in faderPictures, so both lists have to keep the same order.
    int32_t faders[2] = {};
    // The faders' bar pictures in the group, send and main chains; the
    // output section takes the next picture of each, the other chains the
    // form's own bars.
    uint32_t faderPictures[2] = {};
    int32_t switches[6] = {};
    // The first menu has a special part: menuRule reads its value and not that of the others.
    EffectMenu menus[4] = {};
    // The two decorative labels of the instrument-level frame.
    int32_t frameLabels[2] = {};
    EffectMenuRule menuRule = {-1, {}};
    // The switches follow only a stored 0 or 1; any other value leaves them.
    bool switchesFollowOnlyZeroOrOne = false;
    // Shown on instrument chains only; a change tells the other panels.
    int32_t sideChainSwitch = 0;
    EffectMeterLayout meter = {};
    // Decides at which level a panel of this kind is registered; rows that say nothing get both
    // group and instrument.
    EffectPanelClasses classes = EffectPanelClasses::GroupAndInst;
    EffectReturnStage returnStage = {};
    // A knob whose finished gesture refreshes the whole panel (the rotator's
    // speed, whose changes the other controls follow).
    int32_t refreshingKnob = 0;
    // The panel class of a kind with behaviour of its own; null: this one.
    EffectControlsModule* (*makePanel)(const EffectControlsLayout&, bool instrumentLevel) = nullptr;
};

namespace {

// The entries' values are their positions, 0 to 2. A menu whose stored values run in another order
// has to be written out, as in the ShaperModule row, where the second entry stores 2 and the third
// stores 1.
constexpr EffectMenu kThreeWay(int32_t id, const char* a, const char* b, const char* c)
{
    return {id, {{a, nullptr, 0}, {b, nullptr, 1}, {c, nullptr, 2}}, 3};
}

// Rows name their fields in the order the struct declares them, which C++ requires for designated
// initialisers. Control ids are local to each form: 24 is a side-chain switch in one row and an
// ordinary switch or a label in another. The array is also a template argument of the registration
// below, so it must stay a constant with static storage.
constexpr EffectControlsLayout kEffectControlsLayouts[] = {
    {.stem = "DistModule", .effectType = 11, .knobs = {{2, "q"}, {3, "q"}, {12, "o"}},
     .menus = {{19, {{"tube", "", 0}, {"transistor", "trans.", 1}}, 2}}, .frameLabels = {10, 13}},
    {.stem = "LoFiModule", .effectType = 9, .knobs = {{2, ""}, {3, "p"}, {4, "o"}, {5, "q"}, {12, "o"}},
     .frameLabels = {23, 21}},
    {.stem = "GrndModule", .effectType = 13,
     .knobs = {{4, "q"}, {2, "q"}, {3, "q"}, {5, "q"}, {7, "q"}, {12, "o"}}, .frameLabels = {23, 21}},
    {.stem = "CompModule", .effectType = 2, .knobs = {{2, "o"}, {3, ""}, {4, "s"}, {5, "s"}, {12, "o"}},
     .switches = {21}, .menus = {kThreeWay(19, "classic", "enhanced", "pro")}, .frameLabels = {10, 13},
     .menuRule = {2, {21, 18}}},
    {.stem = "TransModule", .effectType = 25, .knobs = {{2, "q"}, {3, "q"}, {4, "o"}, {5, "o"}}, .switches = {21},
     .frameLabels = {10, 13}, .switchesFollowOnlyZeroOrOne = true},
    {.stem = "FBCompModule", .effectType = 26,
     .knobs = {{4, "o"}, {7, "o"}, {2, "s"}, {3, "s"}, {8, ""}, {12, "q"}, {5, "o"}}, .switches = {21, 23, 24},
     .frameLabels = {26, 27}, .sideChainSwitch = 24, .meter = {14, 0, false}},
    {.stem = "SSLGBusCompModule", .effectType = 28,
     .knobs = {{1, "o"}, {2, "o"}, {3, "s"}, {7, "s"}, {32, ""}, {36, "q"}, {5, "o"}}, .switches = {21, 23},
     .frameLabels = {26, 27}, .sideChainSwitch = 23, .meter = {4, 0, false}},
    {.stem = "LimiterModule", .effectType = 3, .knobs = {{36, "o"}, {14, "s"}, {12, "o"}}, .frameLabels = {23, 21},
     .meter = {18, 0, true}},
    {.stem = "HilbertLimiterModule", .effectType = 33, .knobs = {{36, "o"}, {37, "s"}, {38, "o"}, {34, "o"}},
     .switches = {24}, .frameLabels = {23, 21}, .sideChainSwitch = 24, .meter = {4, 0, false},
     .classes = EffectPanelClasses::InstrumentOnly},
    {.stem = "TorquonModule", .effectType = 34,
     .knobs = {{4, "o"}, {8, ""}, {2, ""}, {7, ""}, {28, "q"}, {3, ""}, {12, ""}, {5, "o"}}, .switches = {24},
     .menus = {kThreeWay(1, "off", "100Hz", "300Hz"), kThreeWay(23, "Mild", "Moderate", "Hot"),
               kThreeWay(13, "Fat", "Warm", "Bright"), kThreeWay(10, "Stereo Link", "Dual Mono", "Mid-Side")},
     .frameLabels = {26, 27}, .sideChainSwitch = 24, .meter = {29, 31, false},
     .classes = EffectPanelClasses::InstrumentOnly},
    {.stem = "GnarlixModule", .effectType = 21,
     .knobs = {{3, "q"}, {2, "q"}, {5, "q"}, {1, "q"}, {32, "q"}, {33, "q"}, {12, "o"}},
     .switches = {23},
     .frameLabels = {26, 27}},
    {.stem = "LynxaModule", .effectType = 20,
     .knobs = {{3, "q"}, {5, "q"}, {2, "q"}, {32, "q"}, {1, "q"}, {33, "q"}, {8, "q"}, {12, "o"}},
     .switches = {23},
     .frameLabels = {26, 27}},
    {.stem = "CrateonModule", .effectType = 18,
     .knobs = {{3, "q"}, {2, "q"}, {32, "q"}, {1, "q"}, {33, "q"}, {5, "q"}, {7, "q"}, {12, "o"}},
     .switches = {23},
     .frameLabels = {26, 27}},
    {.stem = "EmberlineModule", .effectType = 19,
     .knobs = {{1, "q"}, {32, "q"}, {33, "q"}, {2, "q"}, {5, "q"}, {3, "q"}, {7, "q"}, {8, "q"}, {12, "o"}},
     .switches = {21, 23},
     .frameLabels = {26, 27}},
    {.stem = "Mako62Module", .effectType = 17,
     .knobs = {{3, "q"}, {2, "q"}, {5, "q"}, {7, "q"}, {8, "q"}, {32, "q"}, {4, "q"}, {1, "q"}, {12, "o"}},
     .switches = {24, 25, 21, 28, 23},
     .frameLabels = {26, 27}},
    {.stem = "ChimerModule", .effectType = 15,
     .knobs = {{2, "q"}, {3, "q"}, {5, "q"}, {7, "q"}, {12, "o"}},
     .switches = {20, 21},
     .frameLabels = {23, 24}},
    {.stem = "BounderModule", .effectType = 16,
     .knobs = {{1, "q"}, {32, "q"}, {2, "q"}, {5, "q"}, {3, "q"}, {7, "q"}, {12, "o"}},
     .switches = {21, 23},
     .frameLabels = {26, 27}},
    {.stem = "ShaperModule", .effectType = 7, .knobs = {{2, "q"}, {12, "o"}},
     .menus = {{19, {{"classic", nullptr, 0}, {"enhanced", nullptr, 2}, {"drums", nullptr, 1}}, 3}},
     .frameLabels = {23, 21}},
    {.stem = "TapeModule", .effectType = 24, .knobs = {{2, "o"}, {3, "o"}, {4, "p"}, {5, "o"}}, .switches = {21},
     .frameLabels = {10, 13}},
    {.stem = "InvModule", .effectType = 4, .knobs = {{12, "o"}}, .switches = {20, 21}, .frameLabels = {23, 24}},
    {.stem = "CabModule", .effectType = 23, .knobs = {{2, "q"}, {3, "q"}, {12, "o"}}, .faders = {101, 102},
     .faderPictures = {1040, 986}, .frameLabels = {10, 13}, .makePanel = &MakeCabinetPanel},
    {.stem = "RotModule", .effectType = 14, .knobs = {{4, ""}, {2, "q"}, {5, "q"}, {7, "o"}, {12, "o"}},
     .faders = {101, 102}, .faderPictures = {983, 983}, .frameLabels = {23, 21}, .refreshingKnob = 4},
    {.stem = "DyxModule", .effectType = 5, .knobs = {{2, "q"}, {3, "q"}, {12, "o"}}, .switches = {21},
     .menus = {{19}}, .classes = EffectPanelClasses::GroupOnly, .makePanel = &MakeMorphFilterPanel},
    {.stem = "CoreCellModule", .effectType = 32,
     .knobs = {{37, "q"}, {32, "q"}, {1, "q"}, {7, "q"}, {12, "q"}, {38, "q"}, {33, "q"}, {2, "q"}, {8, "q"},
               {14, "q"}, {13, "o"}, {34, "o"}},
     .frameLabels = {26, 27}, .classes = EffectPanelClasses::InstOnly, .returnStage = {34, {13}}},
    {.stem = "GainerModule", .effectType = 46, .knobs = {{36, "o"}, {34, ""}}, .faders = {100, 101},
     .frameLabels = {23, 21}, .classes = EffectPanelClasses::InstrumentOnly,
     .returnStage = {34, {100, 101, 102, 103}}},
};

// The Torquon's input indicator: frames 0 to 3 from these levels (dB) up.
int32_t inputLevelFrame(float db)
{
    // Each limit belongs to the frame above it: -70 dB gives frame 1, -30 dB also 1, -23 dB gives
    // 2 and -15 dB gives 3.
    return db < -70.0f ? 0 : db < -23.0f ? 1 : db < -15.0f ? 2 : 3;
}

} // namespace

void RegisterEffectPanelTypes()
{
    // The whole table is registered in one call, so a new row needs no registration code of its
    // own; the lambda only tells the template where a row keeps its classes.
    RegisterEffectPanelRows<EffectControlsModule, kEffectControlsLayouts>(
        [](const EffectControlsLayout& row) { return row.classes; });
}

EffectControlsModule::EffectControlsModule(const EffectControlsLayout& layout, bool instrumentLevel)
    : EffectBaseModule(layout.effectType, instrumentLevel), layout_(layout)
{
}

EffectControlsModule::~EffectControlsModule()
{
    // The meter's subscription is held in the engine, so it has to be given back there before the
    // panel goes.
    if (auto* engine = GetEngine()) meter_.Release(*engine);
}

void EffectControlsModule::initialize()
{
    if (isInitialised()) return;
    // The base step comes first, as it binds the shared switches and the preset menu that are not
    // listed in the row.
    EffectBaseModule::initialize();
    ComboKnob* knob = nullptr;
    for (const EffectKnob& k : layout_.knobs)
        if (k.id != 0 && AttachControl(knob, k.id)) knob->SetUnitText(k.unit);
    AttachControls<ComboFader>(layout_.faders);
    AttachControls<OV::VUX::SwitchControl>(layout_.switches);
    ButtonMenuControlWrapper* menu = nullptr;
    for (const EffectMenu& m : layout_.menus) {
        if (m.id == 0 || !AttachControl(menu, m.id)) continue;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        // Entries that came with the form are dropped, so the row alone decides what the menu
        // offers.
        popup.clear();
        for (int32_t e = 0; e < m.entryCount; ++e) {
            const EffectMenuEntry& entry = m.entries[e];
            popup.addItem(entry.label, entry.caption != nullptr ? entry.caption : entry.label, entry.value);
        }
        // The closed button then shows the caption of the selected entry, which is why captions
        // are given separately from labels.
        menu->SetCaptionFollowsSelection(true);
    }
    updateSideChainSwitch();
    arrangeReturnStage();
    showFaderPictures();
    if (layout_.meter.frameLabel != 0) {
        if (auto* frame = dynamic_cast<OV::VUX::LabelControl*>(findControl(layout_.meter.frameLabel)))
            frame->setFrame(GetGroupIndex() < 0 ? 1 : 0);
        followMeterPlace();
    }
    // Last, because it needs the bound controls and filled menus. The call is virtual, so a
    // derived panel's refresh already runs here, before that panel's own initialize has finished.
    RefreshFromEngine();
}

void EffectControlsModule::arrangeReturnStage()
{
    const EffectReturnStage& stage = layout_.returnStage;
    // Without a return knob nothing is touched. The HilbertLimiterModule row also has a knob 34
    // but no return stage, so there it stays an ordinary knob.
    if (stage.returnKnob == 0) return;
    const bool send = IsSendEffectPanel();
    auto show = [](OV::VUX::Control* control, bool shown) {
        if (control == nullptr) return;
        // Hidden and disabled go together, so a control that is out of sight takes no input
        // either.
        control->setVisible(shown);
        control->setEnabled(shown);
    };
    ComboKnob* returnKnob = nullptr;
    if (GetSwitchControl(returnKnob, stage.returnKnob)) {
        show(returnKnob, send);
        // The target menu is built for send panels only; refreshReturnTarget selects its entry
        // later and makes the same check.
        if (send) returnKnob->BuildOutputMenu();
    }
    for (int32_t id : stage.levelControls)
        if (id != 0) show(findControl(id), !send);
}

bool EffectControlsModule::isHiddenReturnStageControl(int32_t controlId) const
{
    const EffectReturnStage& stage = layout_.returnStage;
    // Id 0 has to be ruled out first. Unused places in levelControls hold 0, so the search below
    // would take it for a level control.
    if (stage.returnKnob == 0 || controlId == 0) return false;
    const bool send = IsSendEffectPanel();
    // The return knob counts as hidden outside the send chain, and the level controls inside it:
    // the mirror image of arrangeReturnStage. Change both together, or a visible control would
    // stop working.
    if (controlId == stage.returnKnob) return !send;
    return send && std::find(std::begin(stage.levelControls), std::end(stage.levelControls), controlId) !=
                       std::end(stage.levelControls);
}

void EffectControlsModule::refreshReturnTarget()
{
    ComboKnob* returnKnob = nullptr;
    if (layout_.returnStage.returnKnob == 0 || !IsSendEffectPanel() ||
        !GetSwitchControl(returnKnob, layout_.returnStage.returnKnob))
        return;
    // The target is a whole number, unlike the knob's own value, and is therefore read as an
    // integer from its own parameter.
    returnKnob->SelectOutput(ReadParameter(ParameterId::send_effect_option, kValueNormalized).GetInt());
}

// The side chain comes from the instrument's buses: no group or output
// section has one.
void EffectControlsModule::updateSideChainSwitch()
{
    OV::VUX::Control* sideChain = layout_.sideChainSwitch != 0 ? findControl(layout_.sideChainSwitch) : nullptr;
    if (sideChain == nullptr) return;
    const int32_t program = GetProgramIndex();
    // All four conditions are needed: no group, a program index that is not negative, one below
    // the bank's count, and a chain outside the output section.
    const bool shown = GetGroupIndex() < 0 && program >= 0 && program < BBank::kProgramIndexCount &&
                       GetLocationKind() != kOutputChain;
    sideChain->setVisible(shown);
    sideChain->setEnabled(shown);
}

void EffectControlsModule::followMeterPlace()
{
    auto* engine = GetEngine();
    if (engine == nullptr || layout_.meter.frameLabel == 0) return;
    // The meter is given the complete address, so calling this again after the panel has moved
    // makes it follow the new slot.
    meter_.Follow(*engine, {GetProgramIndex(), GetGroupIndex(), GetLocationKind(), GetSlotIndex()});
}

void EffectControlsModule::updateMeter()
{
    auto* engine = GetEngine();
    auto* bar = dynamic_cast<LevelMeter2*>(findControl(kMeterId));
    if (engine == nullptr || bar == nullptr) return;
    // Clamped because the bar works from 0 to 1. For a reduction of 0.25 the limiter's bar shows
    // 0.75 and the other meters show 0.25.
    const float reduction = std::clamp(meter_.Reduction(*engine), 0.0f, 1.0f);
    // The limiter's bar shows the gain left, 2^(attenuation / 6): full at 0 dB.
    const float shown = layout_.meter.showsAttenuation ? 1.0f - reduction : reduction;
    // An unchanged level causes no redraw, which matters because this runs on every tick.
    if (bar->target != shown) {
        bar->target = shown;
        bar->invalidate(0);
    }
    // Only the TorquonModule row names an input label; for the rest the work ends with the bar.
    if (layout_.meter.inputLevelLabel == 0) return;
    if (auto* input = dynamic_cast<OV::VUX::LabelControl*>(findControl(layout_.meter.inputLevelLabel)))
        input->setFrame(inputLevelFrame(meter_.InputLevelDb(*engine)));
}

bool EffectControlsModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Panels without a meter never subscribe, so this test spares them the control lookup on each
    // tick.
    if (event == OV::VUX::ToolkitEvent::kTick && meter_.IsSubscribed()) updateMeter();
    return EffectBaseModule::onEvent(event, record, extra);
}

void EffectControlsModule::showFaderPictures()
{
    const int32_t kind = GetLocationKind();
    if (kind != kSendChain && kind != kOutputChain && kind != kMainChain) return;
    for (size_t f = 0; f < std::size(layout_.faders); ++f) {
        ComboFader* fader = nullptr;
        // Skips faders without a picture, such as those of the GainerModule row, and faders whose
        // inner form is not there yet.
        if (layout_.faderPictures[f] == 0 || !GetSwitchControl(fader, layout_.faders[f]) || fader->subForm == nullptr)
            continue;
        // For the CabModule row the send and main chains get pictures 1040 and 986, and the output
        // section 1041 and 987. The added 1 relies on the two pictures being numbered next to each
        // other.
        fader->subForm->SetLabelPicture(layout_.faderPictures[f] + (kind == kOutputChain ? 1 : 0));
    }
}

void EffectControlsModule::UpdateAppearance()
{
    EffectBaseModule::UpdateAppearance();
    // The pictures and frame labels depend on the chain, so they are set again whenever the
    // appearance is, after the base class has applied the chain's style.
    showFaderPictures();
    ShowFrameLabels(layout_.frameLabels);
}

void EffectControlsModule::refreshSwitch(OV::VUX::SwitchControl& button)
{
    if (!layout_.switchesFollowOnlyZeroOrOne) {
        RefreshSwitch(button);
        return;
    }
    // The parameter is found from the form's resource id and the switch's id; 0 means that the
    // control has no parameter.
    const int32_t p = LookupControlParameter(getResourceId(), button.getId()).parameterId;
    if (p == 0 || GetEngine() == nullptr) return;
    const int32_t stored = ReadParameter(p, kValueNormalized).GetInt();
    // A stored 2, for example, leaves the button as it is instead of showing it as on. The
    // TransModule row is the one that asks for this.
    if (stored == 0 || stored == 1) button.setState(stored);
}

void EffectControlsModule::applyMenuRule()
{
    const EffectMenuRule& rule = layout_.menuRule;
    ButtonMenuControlWrapper* menu = nullptr;
    // Most rows have no rule and leave here. The menu is always the row's first one.
    if (rule.hiddenAtValue < 0 || !GetSwitchControl(menu, layout_.menus[0].id)) return;
    // The menu's current value is read, not the engine's, so the menu has to be up to date before
    // this is called.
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
    // A bus panel showing another bus, a group panel another group.
    followMeterPlace();
    const BParFX* slot = GetEffectParameters();
    // Checked again because the base refresh may have stopped at its own check without saying so.
    // Faders, switches and menus of this row would misread another effect's values.
    if (slot == nullptr || slot->effectType != GetEffectType()) return;
    ComboFader* fader = nullptr;
    for (int32_t id : layout_.faders)
        if (id != 0 && GetSwitchControl(fader, id)) RefreshKnobValue(*fader);
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches)
        if (id != 0 && GetSwitchControl(button, id)) refreshSwitch(*button);
    ButtonMenuControlWrapper* menu = nullptr;
    // Only the selection is refreshed here. A panel that fills its own menu, such as DyxModule,
    // must do so before calling this method.
    for (const EffectMenu& m : layout_.menus)
        if (m.id != 0 && GetSwitchControl(menu, m.id)) RefreshButtonMenu(*menu);
    // Placed after the menu loop because the rule reads the value that the loop has just set.
    applyMenuRule();
    refreshReturnTarget();
}

bool EffectControlsModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // Comes before the base class, which would otherwise handle a hidden knob's event itself and
    // write its value.
    if (isHiddenReturnStageControl(controlId)) return false;
    const bool handled = EffectBaseModule::onControlEvent(controlId, code, data);
    // Waits for the release, so the panel is not refreshed at each step of a drag. In the
    // RotModule row this is knob 4.
    if (handled && controlId == layout_.refreshingKnob && data != nullptr &&
        static_cast<const KnobEventInfo*>(data)->released != 0)
        RefreshFromEngine();
    // Past this point controlId is not 0, so the empty places in the lists below cannot match it.
    if (handled || code != OV::VUX::ControlNotice::kValueChanged || controlId == 0) return handled;
    for (int32_t id : layout_.faders) {
        if (id != 0 && id == controlId && data != nullptr) {
            // The fader check has to come before the cast, since data is a FaderEventInfo only
            // when a fader sent it.
            OnFaderEvent(*static_cast<const FaderEventInfo*>(data));
            return true;
        }
    }
    ButtonMenuControlWrapper* menu = nullptr;
    for (const EffectMenu& m : layout_.menus) {
        if (m.id == controlId && GetSwitchControl(menu, controlId)) {
            OnMenuControlEvent(*menu);
            // The menu already holds the new choice, so dependent controls appear or vanish at
            // once, without a full refresh.
            applyMenuRule();
            return true;
        }
    }
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches) {
        if (id == controlId && GetSwitchControl(button, id)) {
            OnSwitchControlEvent(*button);
            // The instrument's other panels show what its side chain changed.
            if (id == layout_.sideChainSwitch) NotifyFormManager(nullptr, false);
            return true;
        }
    }
    // False also reaches here after the base class has dealt with a preset, Mod or Bypass change;
    // none of the rows lists those ids as a fader, menu or switch, so nothing is handled twice.
    return false;
}
