/*
 * Drives the editor panels of a family of effects from one table: a row gives the effect type,
 * control ids, units, menu labels and visibility rules, and a single class reads its row wherever
 * the panels differ. initialize binds the controls once and ends in RefreshFromEngine, which
 * brings them in line with the engine while the slot still holds this effect. User changes go the
 * other way through onControlEvent, once the base class has declined them. shownRuleValue_ joins
 * both paths: it holds the menu value the panel was last arranged for, and the tick compares it
 * with the engine's.
 */
#include "tessaroui/editor/SendEffectModule.h"

#include "tessaroui/editor/EffectPanelRegistration.h"
#include "tessaroui/editor/IRCModule.h"
#include "tessaroui/editor/SendEffectLayout.h"

#include "engine/parblocks/BParFX.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <iterator>
#include <string>
#include <utility>

namespace {

// The captions beside the dry and wet faders, hidden with them.
constexpr int32_t kDryCaptionId = 110;
constexpr int32_t kWetCaptionId = 111;

// In these label arrays the position is the menu value, and for Echora and Zephlan also the bit
// number in the visibility masks. Inserting or reordering a label therefore shifts both.
constexpr const char* kRoomHall[] = {"Room", "Hall"};
constexpr const char* kEchoraTypes[] = {"Modern", "Analogue", "Tape", "Vintage", "Diffusion"};
constexpr const char* kCantiloModes[] = {"Synth", "Ensemble", "Dimension", "Universal"};
constexpr const char* kZephlanModes[] = {"Standard", "Thru Zero", "Scan"};
constexpr const char* kZephlanScans[] = {"Triangle", "Saw Up", "Saw Down"};
// Padded to one width, as the menu shows them.
constexpr const char* kZephlanChords[] = {
    "Major        ", "Major 7th    ", "Minor        ", "Minor 7th    ", "Add 2nd      ", "Suspended 2nd",
    "Suspended 4th", "Neutral 3rd  ", "Dominant 7th ", "Quartal      ", "Major Minor  ", "Cluster      ",
    "Whole        ", "Minor 3rd    ", "Major 3rd    ", "Fourth       ", "Tritone      ", "Fifth        ",
    "Octave       ", "Harmonic     ", "Even         ", "Odd          ", "Inharmonic   ", "Unison       ",
};

// N is deduced from the array, so the count cannot drift from the labels: kRoomHall gives 2,
// kZephlanChords 24.
template <size_t N> constexpr SendEffectMenu menuOf(int32_t id, const char* const (&labels)[N])
{
    return {id, labels, static_cast<int32_t>(N)};
}

// Echora delay types as masks: 0 Modern, 1 Analogue, 2 Tape, 3 Vintage, 4 Diffusion.
constexpr uint32_t kModernTape = 0b00101;
// Bits 0, 1 and 3: Modern, Analogue and Vintage.
constexpr uint32_t kModulated = 0b01011;
constexpr uint32_t kAnalogue = 0b00010;
constexpr uint32_t kTape = 0b00100;
constexpr uint32_t kVintage = 0b01000;
constexpr uint32_t kDiffusion = 0b10000;

// Id 0 means "no such control" throughout a row, which is why the loops over these lists test for
// it. In shown, each control is paired with a mask over the values of ruleMenu: Zephlan's 0b010
// shows fader 102 only for value 1, Thru Zero, and 0b100 shows menu 21 only for value 2, Scan. A
// control with no entry there is left alone by the rules.
constexpr SendEffectLayout kSendEffectLayouts[] = {
    {.stem = "DelayModule", .effectType = 44, .knobs = {{36, "s"}, {14, "q"}, {26, "q"}, {3, "q"}},
     .frameLabels = {10, 13}, .returnKnob = 34},
    {.stem = "ReverbModule", .effectType = 40, .knobs = {{36, "s"}, {2, "q"}, {3, "q"}, {14, "q"}, {26, "q"}},
     .frameLabels = {23, 21}, .returnKnob = 34},
    {.stem = "PlateReverbModule", .effectType = 42, .knobs = {{36, "s"}, {2, "o"}, {3, "p"}, {14, "s"}, {26, "q"}},
     .frameLabels = {23, 21}, .returnKnob = 34},
    {.stem = "QuorinReverbModule", .effectType = 41,
     .knobs = {{1, "s"}, {2, "q"}, {3, "s"}, {7, "q"}, {32, "q"}, {5, "q"}, {12, "p"}, {40, "o"}, {36, "q"}},
     .menus = {menuOf(20, kRoomHall)}, .frameLabels = {26, 27}, .returnKnob = 34},
    {.stem = "EchoraDelayModule", .effectType = 43,
     .knobs = {{3, "s"}, {2, "q"}, {5, "p"}, {12, "p"}, {32, "q"}, {33, "q"}, {1, "p"}, {35, ""}, {36, "q"},
               {4, "q"}, {37, ""}, {38, "q"}, {7, ""}, {39, ""}},
     .switches = {23, 25, 28, 24}, .menus = {menuOf(20, kEchoraTypes)}, .frameLabels = {26, 27}, .returnKnob = 34,
     .ruleMenu = 20,
     .shown = {{23, kModulated}, {25, kTape}, {28, kDiffusion}, {32, kModernTape}, {33, kModulated},
               {1, kModulated}, {37, kAnalogue}, {36, kTape}, {4, kTape}, {35, kVintage}, {38, kDiffusion},
               {7, kDiffusion}, {39, kDiffusion}}},
    {.stem = "ChorusModule", .effectType = 39, .knobs = {{36, "q"}, {14, "p"}, {26, "O"}}, .frameLabels = {10, 13},
     .returnKnob = 34},
    {.stem = "FlangerModule", .effectType = 38, .knobs = {{36, "q"}, {2, "p"}, {3, "O"}, {14, "q"}, {26, "q"}},
     .frameLabels = {23, 21}, .returnKnob = 34},
    {.stem = "PhaserModule", .effectType = 37, .knobs = {{36, "q"}, {2, "p"}, {3, "O"}, {26, "q"}},
     .frameLabels = {23, 21}, .returnKnob = 34},
    {.stem = "CantiloModule", .effectType = 31,
     .knobs = {{32, "q"}, {1, "p"}, {37, ""}, {40, ""}, {36, "q"}, {7, "q"}, {12, "q"}, {13, "o"}},
     .switches = {23, 24}, .menus = {menuOf(20, kCantiloModes)}, .frameLabels = {26, 27}},
    {.stem = "ZephlanModule", .effectType = 30,
     .knobs = {{32, "q"}, {1, ""}, {7, "p"}, {12, "q"}, {5, "q"}, {40, ""}, {3, "q"}, {2, "q"}, {36, "q"},
               {13, "o"}},
     .faders = {102}, .switches = {23},
     .menus = {menuOf(20, kZephlanModes), menuOf(21, kZephlanScans), menuOf(25, kZephlanChords)},
     .frameLabels = {26, 27}, .ruleMenu = 20, .shown = {{102, 0b010}, {112, 0b010}, {21, 0b100}}, .syncKnob = 7},
    {.stem = "SpiraleModule", .effectType = 29,
     .knobs = {{7, "p"}, {1, "p"}, {2, "q"}, {3, "q"}, {5, "q"}, {40, ""}, {32, "q"}, {12, "q"}, {36, "q"},
               {13, "o"}},
     .switches = {21, 23, 24}, .frameLabels = {26, 27}, .syncKnob = 7, .rereadSwitch = 21},
    {.stem = "HowloModule", .effectType = 22, .knobs = {{3, "q"}, {12, "o"}}, .switches = {23},
     .frameLabels = {10, 13}, .perChain = true},
    {.stem = "StSprModule", .effectType = 10, .knobs = {{2, "q"}, {4, ""}, {12, "o"}}, .switches = {20},
     .frameLabels = {23, 21}, .perChain = true},
};

} // namespace

void RegisterSendEffectPanelTypes()
{
    RegisterEffectPanelRows<SendEffectModule, kSendEffectLayouts>(
        [](const SendEffectLayout& row) {
            // Only the Howlo and StSpr rows set perChain; the others are registered for the
            // instrument level alone.
            return row.perChain ? EffectPanelClasses::GroupAndInst : EffectPanelClasses::InstrumentOnly;
        });
    RegisterConvolutionPanelType();
}

// The panel keeps a reference to its row, so the row has to outlive it; the rows of the constexpr
// table above last as long as the program.
SendEffectModule::SendEffectModule(const SendEffectLayout& layout, bool instrumentLevel)
    : EffectBaseModule(layout.effectType, instrumentLevel), layout_(layout)
{
}

void SendEffectModule::initialize()
{
    // A second call must do nothing, or the controls would be attached and the menus filled again.
    if (isInitialised()) return;
    EffectBaseModule::initialize();
    ComboKnob* knob = nullptr;
    // One pointer serves the whole loop, so it is used only after AttachControl has succeeded for
    // the current id; a form lacking a listed knob simply goes without it.
    for (const SendEffectKnob& k : layout_.knobs)
        if (k.id != 0 && AttachControl(knob, k.id)) knob->SetUnitText(k.unit);
    // Runs after the knob loop because the sync knob is also one of the row's knobs: 7 in both
    // Zephlan and Spirale.
    if (layout_.syncKnob != 0 && GetSwitchControl(knob, layout_.syncKnob)) {
        knob->has256thEntry = 0;
        knob->SetSyncKind(knob->syncKind, true);
    }
    AttachControls<ComboFader>(layout_.faders);
    AttachControls<OV::VUX::SwitchControl>(layout_.switches);
    ButtonMenuControlWrapper* menu = nullptr;
    for (const SendEffectMenu& m : layout_.menus) {
        if (m.id == 0 || !AttachControl(menu, m.id)) continue;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // Each item carries its index as its value, so Echora's Tape is 2 and matches bit 2 of the
        // masks.
        for (int32_t value = 0; value < m.count; ++value) popup.addItem(m.labels[value], "", value);
        menu->SetCaptionFollowsSelection(true);
    }
    // The output menu is built before the refresh below, which selects an entry in it.
    if (layout_.returnKnob != 0 && AttachControl(returnKnob_, layout_.returnKnob)) returnKnob_->BuildOutputMenu();
    AttachControl(wetFader_, kWetFaderId);
    AttachControl(dryFader_, kDryFaderId);
    ArrangeReturnControls();
    RefreshFromEngine();
}

// The return knob and the dry and wet faders exclude each other: a location kind below
// kInsertChain shows the knob, any other shows the faders with their captions.
void SendEffectModule::ArrangeReturnControls()
{
    // Without all three controls there is nothing to swap, so a panel with no return knob keeps
    // its faders as they are.
    if (returnKnob_ == nullptr || dryFader_ == nullptr || wetFader_ == nullptr) return;
    const bool sendSlot = GetLocationKind() < kInsertChain;
    ShowControl(*dryFader_, !sendSlot);
    ShowControl(*wetFader_, !sendSlot);
    for (int32_t id : {kDryCaptionId, kWetCaptionId})
        ShowControl(id, !sendSlot);
    ShowControl(*returnKnob_, sendSlot);
}

void SendEffectModule::UpdateAppearance()
{
    EffectBaseModule::UpdateAppearance();
    ShowFrameLabels(layout_.frameLabels);
}

void SendEffectModule::applyShownByMenu()
{
    if (layout_.ruleMenu == 0) return;
    const int32_t value = readRuleValue();
    // Recorded even when it is -1, so that the tick does not see the same unreadable value as a
    // change again and again.
    shownRuleValue_ = value;
    // With Echora on Tape, value 2, controls 25, 32, 36 and 4 are shown and the other listed ones
    // hidden. The range test stands before the shift because shifting a 32-bit mask by a negative
    // count or by 32 or more is undefined.
    for (const ShownByMenuValue& rule : layout_.shown) {
        OV::VUX::Control* control = rule.control != 0 ? findControl(rule.control) : nullptr;
        if (control == nullptr) continue;
        // A stored value outside the menu shows none of them.
        ShowControl(*control, value >= 0 && value < 32 && (rule.values >> value & 1u) != 0);
    }
}

// Reads the engine's value rather than the menu's own selection, which may lag behind it. The
// result is -1 when the menu has no parameter or there is no engine, and applyShownByMenu then
// hides every control that has a rule.
int32_t SendEffectModule::readRuleValue()
{
    const int32_t p = LookupControlParameter(getResourceId(), layout_.ruleMenu).parameterId;
    return p != 0 && GetEngine() != nullptr ? ReadParameter(p, kValueNormalized).GetInt() : -1;
}

// Every pointer is tested or looked up again, since a form may lack controls that its row lists.
void SendEffectModule::refreshControls()
{
    for (ComboFader* fader : {dryFader_, wetFader_})
        if (fader != nullptr) RefreshKnobValue(*fader);
    ComboFader* fader = nullptr;
    for (int32_t id : layout_.faders)
        if (id != 0 && GetSwitchControl(fader, id)) RefreshKnobValue(*fader);
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches)
        if (id != 0 && GetSwitchControl(button, id)) RefreshSwitch(*button);
    ButtonMenuControlWrapper* menu = nullptr;
    for (const SendEffectMenu& m : layout_.menus)
        if (m.id != 0 && GetSwitchControl(menu, m.id)) RefreshButtonMenu(*menu);
    applyShownByMenu();
    if (returnKnob_ != nullptr)
        returnKnob_->SelectOutput(ReadParameter(kReturnTargetParameter, kValueNormalized).GetInt());
}

void SendEffectModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    EffectBaseModule::RefreshFromEngine();
    // An emptied slot, or another effect's, leaves every control as it was.
    const BParFX* slot = GetEffectParameters();
    // The early return also leaves shownRuleValue_ untouched; onEvent makes the same slot test
    // before comparing, so a foreign slot does not cause a refresh at each tick.
    if (slot == nullptr || !ShowsSlot(*slot)) return;
    refreshControls();
}

bool SendEffectModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    const bool handled = EffectBaseModule::onControlEvent(controlId, code, data);
    // Id 0 is turned away here because it would match the unused entries of the menu and switch
    // lists.
    if (handled || code != OV::VUX::ControlNotice::kValueChanged || controlId == 0) return handled;
    // The data is read as a FaderEventInfo only once the control has proved to be a fader and the
    // pointer is not null.
    if (auto* fader = dynamic_cast<ComboFader*>(findControl(controlId)); fader != nullptr && data != nullptr) {
        OnFaderEvent(*static_cast<const FaderEventInfo*>(data));
        return true;
    }
    ButtonMenuControlWrapper* menu = nullptr;
    for (const SendEffectMenu& m : layout_.menus) {
        if (m.id != controlId || !GetSwitchControl(menu, controlId)) continue;
        OnMenuControlEvent(*menu);
        // The controls the new value shows, without waiting for the engine.
        if (controlId == layout_.ruleMenu) RefreshFromEngine();
        return true;
    }
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : layout_.switches) {
        if (id != controlId || !GetSwitchControl(button, id)) continue;
        OnSwitchControlEvent(*button);
        // Only Spirale names such a switch, 21; the refresh follows the switch's own handling so
        // that it reads the state after the change.
        if (id == layout_.rereadSwitch) RefreshFromEngine();
        return true;
    }
    return false;
}

bool SendEffectModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A rule value changed elsewhere (automation, a preset) reshapes the panel.
    if (event == OV::VUX::ToolkitEvent::kTick && layout_.ruleMenu != 0 && GetEngine() != nullptr &&
        GetProgramIndex() >= 0) {
        const BParFX* slot = GetEffectParameters();
        // A successful refresh stores the new value through applyShownByMenu, so one change costs
        // one refresh. If CanRefreshNow refuses, the difference remains and the next tick tries
        // again.
        if (slot != nullptr && ShowsSlot(*slot) && readRuleValue() != shownRuleValue_) RefreshFromEngine();
    }
    return EffectBaseModule::onEvent(event, record, extra);
}
