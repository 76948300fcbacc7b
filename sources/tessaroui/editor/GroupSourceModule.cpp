/*
 * Drives the panel that edits a group's sound source, on a compact form or on the larger machine
 * form. initialize binds the controls, fills the menus from the tables below, subscribes to
 * notices and ends with a refresh. RefreshFromEngine copies engine values into the controls and,
 * on the machine form, lets arrangeMachineControls show the controls that suit the playback mode.
 * User input arrives in onControlEvent, which writes to the engine and then refreshes this panel
 * or sends a notice if other controls depend on the value. parameterSwitchTarget_ links the two
 * directions: the layout step sets it, and the handler of switch 36 writes to the parameter it
 * names.
 */
#include "tessaroui/editor/GroupSourceModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/Preset.h"
#include "gp/MessageBox.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/ModuleNotification.h"

#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <iterator>

namespace {

constexpr int32_t kModSwitchId = 9;
constexpr int32_t kCpuDisplayId = 3;
constexpr int32_t kInterpolationMenuId = 2000;
constexpr int32_t kReleaseTriggerId = 18;
constexpr int32_t kMonophonicId = 35;
constexpr int32_t kMonophonicLabelId = 47;
constexpr int32_t kReverseLabelId = 51;
constexpr int32_t kReleaseTimeLabelId = 33;
constexpr int32_t kSpeedKnobId = 24;
constexpr int32_t kFirstKnobId = 23;
constexpr int32_t kSecondKnobId = 32;
constexpr int32_t kLegatoId = 38;
constexpr int32_t kKeepFormantsId = 40;
constexpr int32_t kInharmonicSwitchId = 48;
constexpr int32_t kInharmonicKnobId = 44;
constexpr int32_t kGrainMenuId = 20;
constexpr int32_t kFilterMenuId = 21;
constexpr int32_t kFormMenuId = 22;
constexpr int32_t kWaveInterpolationMenuId = 31;

constexpr int32_t kReleaseTriggerParameter = 492;
constexpr int32_t kInharmonicParameter = 541;
constexpr int32_t kLegatoParameter = 531;
constexpr int32_t kSpeedUnitParameter = 532;
// The speed unit value at which refreshSpeedKnob locks the dial and writes "zone" in place of a
// number.
constexpr int32_t kZoneSpeedUnit = 22;
constexpr int32_t kHqModeParameter = 537;

// These two modes need code of their own in arrangeMachineControls, beyond their table row. The
// numbers must agree with the values in kModeEntries and the mode column of kMachineLayouts.
constexpr int32_t kWavetableMode = 2;
constexpr int32_t kDuvuMode = 9;

struct MenuEntry {
    const char* label;
    const char* caption;  // null: the label
    int32_t value;        // separators carry -1000
};
// Lies outside the values used by the tables, which run from 0 to 13, so it cannot collide with a
// real entry.
constexpr int32_t kSeparator = -1000;

// Listed in display order, so an entry's position says nothing about its mode: "DFD" stands second
// but is mode 4. Modes 0 and 4 have no row in kMachineLayouts.
constexpr MenuEntry kModeEntries[] = {
    {"sampler   ", nullptr, 0}, {"DFD   ", nullptr, 4}, {"", nullptr, kSeparator},
    {"wavetable   ", nullptr, 2}, {"", nullptr, kSeparator}, {"tone machine   ", nullptr, 1},
    {"time machine   ", nullptr, 3}, {"time machine 2   ", nullptr, 6},
    {"duvu duzavud evu   ", "re zar   ", 9}, {"beat machine   ", nullptr, 5},
    {"S1200 machine   ", nullptr, 7}, {"MP60 machine   ", nullptr, 8},
};
constexpr MenuEntry kInterpolationEntries[] = {
    {"standard  ", "HQI: standard", 0}, {"high  ", "HQI: high", 1}, {"perfect  ", "HQI: perfect", 2}};
constexpr MenuEntry kGrainEntries[] = {{"default", nullptr, 0},
                                       {"tiny (e.g. female vocals)", "tiny", 1},
                                       {"small (e.g. male vocals)", "small", 2},
                                       {"medium (e.g. bass, drums)", "medium", 3},
                                       {"large (e.g. polyphonic)", "large", 4}};
// The values run against the display order and start at 1: "Filter High" stands second and writes
// 5, "Filter Low" stands last and writes 2. Reordering the lines is harmless, renumbering them
// changes what is written.
constexpr MenuEntry kFilterEntries[] = {{"No Filter", nullptr, 1}, {"Filter High", nullptr, 5},
                                        {"Filter High Mid", nullptr, 4}, {"Filter Low Mid", nullptr, 3},
                                        {"Filter Low", nullptr, 2}};
constexpr MenuEntry kFormEntries[] = {
    {"Linear", nullptr, 0}, {"Sync 1", nullptr, 1}, {"Sync 2", nullptr, 2},  {"Sync 3", nullptr, 3},
    {"Bend +", nullptr, 4}, {"Bend -", nullptr, 5}, {"Bend -+", nullptr, 6}, {"PWM", nullptr, 7},
    {"Asym +", nullptr, 8}, {"Asym -", nullptr, 9}, {"Asym -+", nullptr, 10}, {"Flip", nullptr, 11},
    {"Mirror", nullptr, 12}, {"Quantize", nullptr, 13}};
constexpr MenuEntry kWaveInterpolationEntries[] = {
    {"Lo-Fi", nullptr, 0}, {"Medium", nullptr, 1}, {"High", nullptr, 2}, {"Best", nullptr, 3}};

// Replaces the popup's whole content, so a repeated call does not double the entries. The array is
// taken by reference to keep its length N, which lets the tables differ in size without a count or
// end mark. A null menu is ignored.
template <size_t N> void fillSourceMenu(ButtonMenuControlWrapper* menu, const MenuEntry (&entries)[N])
{
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    popup.clear();
    for (const MenuEntry& entry : entries) {
        if (entry.value == kSeparator)
            popup.addSeparator();
        else
            popup.addItem(entry.label, entry.caption != nullptr ? entry.caption : entry.label, entry.value);
    }
}

// The machines' row by mode: switch 36's caption and parameter, knobs 23 and
// 32 with their parameters and units (0: hidden), and what else shows.
struct MachineLayout {
    // Matched against the engine's mode by arrangeMachineControls. Mode 3, for example, captions
    // switch 36 "HI Quality" and lets it write 529, puts parameter 2 in "q" on knob 23 and
    // parameter 10 in "s" on knob 32, and shows legato. In mode 6 the first knob is 0, so knob 23
    // stays hidden while knob 32 shows parameter 13.
    int32_t mode;
    const char* switchCaption;  // null: hidden, with the speed knob
    int32_t switchParameter;
    int32_t firstKnob;
    const char* firstUnit;
    int32_t secondKnob;
    const char* secondUnit;
    bool legato;
    bool grainMenu;
    bool filterMenu;
};

constexpr MachineLayout kMachineLayouts[] = {
    {1, "DC Filter", 530, 2, "q", 3, "r", true, false, false},
    {2, nullptr, 0, 0, "", 0, "", false, false, false},
    {3, "HI Quality", 529, 2, "q", 10, "s", true, false, false},
    {5, "Internal Trigger", 533, 11, "s", 12, "s", false, false, false},
    {6, "Transient Copy", 535, 0, "", 13, "", true, true, false},
    {7, nullptr, 0, 0, "", 0, "", false, false, true},
    {8, nullptr, 0, 0, "", 0, "", false, false, false},
    {9, "HQ Mode", kHqModeParameter, 14, "", 15, "q", true, false, false},
};

// Reverse plays in the sampler, DFD and the vintage and formant machines only.
bool reverseAllowed(int32_t mode)
{
    // 913 is binary 1110010001, a mask with bits 0, 4, 7, 8 and 9 set. Mode 7 gives 913 >> 7 = 7,
    // which is odd, so reverse is allowed; mode 5 gives 28, which is even, so it is not. The range
    // test comes first because shifting by a negative count, or by the width of int or more, is
    // undefined.
    return mode >= 0 && mode <= 9 && ((913 >> mode) & 1) != 0;
}

} // namespace

GroupSourceModule::GroupSourceModule()
{
    presetSubfolder_.SetFromString("Source/");
}

// Visibility and enabling change together, so a hidden control is disabled as well. An id that the
// current form lacks is skipped, which lets callers list controls without asking which form is
// loaded.
void GroupSourceModule::showControl(int32_t id, bool shown)
{
    if (OV::VUX::Control* control = findControl(id)) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

int32_t GroupSourceModule::readInt(int32_t parameterId)
{
    return ReadParameter(parameterId, kValueNormalized).GetInt();
}

// Sends a notice carrying this panel's program index. Pass true when this panel's own controls
// depend on the change, and false when the control just used already shows the new value.
void GroupSourceModule::notifyOwnInstrument(bool includeSelf)
{
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, includeSelf);
}

void GroupSourceModule::initialize()
{
    // A second call would attach the controls and subscribe again.
    if (isInitialised()) return;
    InstEditModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    ComboKnob* knob = nullptr;
    ButtonMenuControlWrapper* menu = nullptr;
    AttachControl(button, kModSwitchId);
    if (AttachControl(knob, kTuneKnobId)) knob->SetUnitText("r");
    // The menus' buttons show the chosen entry.
    for (int32_t id : {kModeMenuId, kMidiMenuId, kInterpolationMenuId, kGrainMenuId, kFilterMenuId, kFormMenuId,
                       kWaveInterpolationMenuId})
        if (AttachControl(menu, id)) menu->SetCaptionFollowsSelection(true);
    // The switches show their state by their picture's frame.
    for (int32_t id : {17, kReleaseTriggerId, kMonophonicId, kReverseSwitchId, kParameterSwitchId, kLegatoId,
                       kKeepFormantsId, kInharmonicSwitchId})
        AttachControl(button, id);
    // "q" is a starting unit. For knobs 23 and 32 arrangeMachineControls replaces it with the unit
    // of the machine's row, such as "s" for knob 23 in mode 5.
    for (int32_t id : {kFirstKnobId, kSecondKnobId, 30, 28, 29, 37, kInharmonicKnobId})
        if (AttachControl(knob, id)) knob->SetUnitText("q");
    if (AttachControl(knob, kSpeedKnobId)) knob->SetUnitText("q");
    ValueEditEx* edit = nullptr;
    if (AttachControl(edit, kReleaseTimeEditId)) edit->SetRange("t(ms)", 0, 25000, 1);
    // The presets are listed when the menu first opens.
    AttachControl(menu, kPresetMenuId);
    showControl(kCpuDisplayId, false);
    // The menus need their entries before the refresh below can select the current one.
    fillMenus();
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

// The form decides which menus get entries: the interpolation menu on the compact form, the grain,
// filter, form and wave interpolation menus on the machine form. Mode and MIDI channel are filled
// on both. The preset menu is left empty here because onMenuOpening takes an empty popup as the
// sign to fill it.
void GroupSourceModule::fillMenus()
{
    ButtonMenuControlWrapper* menu = nullptr;
    if (GetSwitchControl(menu, kModeMenuId)) fillSourceMenu(menu, kModeEntries);
    if (!isMachineForm() && GetSwitchControl(menu, kInterpolationMenuId)) fillSourceMenu(menu, kInterpolationEntries);
    if (GetSwitchControl(menu, kMidiMenuId)) FillMidiChannelMenu(menu->GetPopupMenu(), true);
    if (!isMachineForm()) return;
    if (GetSwitchControl(menu, kGrainMenuId)) fillSourceMenu(menu, kGrainEntries);
    if (GetSwitchControl(menu, kFilterMenuId)) fillSourceMenu(menu, kFilterEntries);
    if (GetSwitchControl(menu, kFormMenuId)) fillSourceMenu(menu, kFormEntries);
    if (GetSwitchControl(menu, kWaveInterpolationMenuId)) fillSourceMenu(menu, kWaveInterpolationEntries);
}

// Pulls the engine's state into the controls; writing is left to the event handlers. It returns
// without touching a control when a refresh is not possible now, or when there is no engine, the
// program index is negative or its slot is unused. It can be called repeatedly, since visibility
// is worked out from the engine's values each time.
void GroupSourceModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    if (engine == nullptr || program < 0 || !engine->IsProgramSlotUsed(program)) return;
    ButtonMenuControlWrapper* menu = nullptr;
    for (int32_t id : {kMidiMenuId, kModeMenuId, kInterpolationMenuId})
        if (GetSwitchControl(menu, id)) RefreshButtonMenu(*menu);
    ComboKnob* knob = nullptr;
    if (GetSwitchControl(knob, kTuneKnobId)) RefreshKnob(*knob);
    OV::VUX::SwitchControl* button = nullptr;
    // This state is a field of the program, not a parameter, so RefreshSwitch is not used for it.
    // The slot test above comes before this dereference.
    if (GetSwitchControl(button, kModSwitchId)) button->setState(engine->GetProgram(program)->routersOpenSource != 0 ? 1 : 0);
    for (int32_t id : {17, kReleaseTriggerId, kMonophonicId, kReverseSwitchId})
        if (GetSwitchControl(button, id)) RefreshSwitch(*button);
    ValueEditEx* edit = nullptr;
    if (GetSwitchControl(edit, kReleaseTimeEditId)) RefreshValueEdit(*edit);
    const int32_t mode = readInt(528);
    // Switch and label are separate controls and have to be shown or hidden as a pair.
    showControl(kReverseSwitchId, reverseAllowed(mode));
    showControl(kReverseLabelId, reverseAllowed(mode));
    if (isMachineForm()) arrangeMachineControls(mode);
    // Monophonic and release time, with their labels, are shown while the release trigger is on.
    // For this reason onControlEvent refreshes the panel after switch 18 is used.
    const bool releaseTrigger = readInt(kReleaseTriggerParameter) != 0;
    for (int32_t id : {kMonophonicId, kMonophonicLabelId, kReleaseTimeEditId, kReleaseTimeLabelId})
        showControl(id, releaseTrigger);
}

// Works by hiding the machine controls first and then showing those the mode needs, so nothing is
// left over from the previous mode. A mode without a row, such as 0 or 4, returns before anything
// changes. Values are read again for the controls shown, because one knob or switch serves
// different parameters in different modes.
void GroupSourceModule::arrangeMachineControls(int32_t mode)
{
    const MachineLayout* layout = nullptr;
    for (const MachineLayout& row : kMachineLayouts)
        if (row.mode == mode) layout = &row;
    if (layout == nullptr) return;
    // True in modes other than 9; in mode 9 it follows parameter 537. With that parameter at 0,
    // mode 9 keeps switch 36, the speed knob and legato, but knobs 23 and 32 and the formant
    // switch stay hidden.
    const bool hq = mode != kDuvuMode || readInt(kHqModeParameter) != 0;
    // A control that is shown further down must also be in this list, or it would stay visible
    // after a change to a mode that does not use it.
    for (int32_t id : {kFirstKnobId, kSecondKnobId, kSpeedKnobId, 30, 28, 29, 37, kInharmonicKnobId, kParameterSwitchId,
                       kLegatoId, kKeepFormantsId, kInharmonicSwitchId, 41, 43, kGrainMenuId, 57, kFilterMenuId, 58,
                       kFormMenuId, kWaveInterpolationMenuId})
        showControl(id, false);
    showControl(kReleaseTriggerId, true);
    OV::VUX::SwitchControl* button = nullptr;
    // Cleared before the row is applied, so in modes 2, 7 and 8, which hide the switch, the target
    // is 0 and the handler writes nothing.
    parameterSwitchTarget_ = 0;
    if (layout->switchCaption != nullptr && GetSwitchControl(button, kParameterSwitchId)) {
        showControl(kParameterSwitchId, true);
        button->setText(layout->switchCaption);
        parameterSwitchTarget_ = layout->switchParameter;
        button->setState(readInt(parameterSwitchTarget_) != 0 ? 1 : 0);
        refreshSpeedKnob();
    }
    ComboKnob* knob = nullptr;
    const bool knobsShown = mode != kDuvuMode || hq;
    const struct {
        int32_t id, parameter;
        const char* unit;
    } machineKnobs[] = {{kFirstKnobId, layout->firstKnob, layout->firstUnit},
                        {kSecondKnobId, layout->secondKnob, layout->secondUnit}};
    for (const auto& k : machineKnobs) {
        // Parameter 0 marks an unused knob, which stays hidden from the pass above.
        if (k.parameter == 0 || !knobsShown || !GetSwitchControl(knob, k.id)) continue;
        showControl(k.id, true);
        // The knob is bound to its parameter before it is refreshed, since the binding changes
        // with the mode: knob 32 stands for parameter 3 in mode 1, 10 in mode 3 and 12 in mode 5.
        knob->SetParameter(k.parameter, false);
        knob->SetUnitText(k.unit);
        RefreshKnob(*knob);
    }
    if (layout->legato) {
        for (int32_t id : {kLegatoId, 41, 43}) showControl(id, true);
        if (GetSwitchControl(button, kLegatoId)) {
            button->setText("Legato");
            button->setState(readInt(kLegatoParameter) != 0 ? 1 : 0);
        }
    }
    if (mode == kDuvuMode && hq && GetSwitchControl(button, kKeepFormantsId)) {
        showControl(kKeepFormantsId, true);
        RefreshSwitch(*button);
    }
    ButtonMenuControlWrapper* menu = nullptr;
    if (layout->grainMenu) {
        showControl(kGrainMenuId, true);
        showControl(57, true);
    }
    if (layout->filterMenu) {
        showControl(kFilterMenuId, true);
        showControl(58, true);
    }
    for (int32_t id : {kGrainMenuId, kFilterMenuId})
        if (GetSwitchControl(menu, id)) RefreshButtonMenu(*menu);
    // The row of mode 2 is empty because its controls are shared with no other machine; they are
    // shown here instead.
    if (mode == kWavetableMode) {
        for (int32_t id : {30, 28, 29, 37}) {
            showControl(id, true);
            if (GetSwitchControl(knob, id)) RefreshKnob(*knob);
        }
        showControl(kInharmonicSwitchId, true);
        if (GetSwitchControl(button, kInharmonicSwitchId)) RefreshSwitch(*button);
        for (int32_t id : {kWaveInterpolationMenuId, kFormMenuId}) {
            showControl(id, true);
            if (GetSwitchControl(menu, id)) RefreshButtonMenu(*menu);
        }
        // The knob appears while its switch is on, so onControlEvent refreshes the panel after
        // switch 48 too.
        const bool inharmonic = readInt(kInharmonicParameter) != 0;
        showControl(kInharmonicKnobId, inharmonic);
        if (inharmonic && GetSwitchControl(knob, kInharmonicKnobId)) RefreshKnob(*knob);
    }
}

// With the zone's own tempo the speed is the zone's: its dial is locked.
void GroupSourceModule::refreshSpeedKnob()
{
    ComboKnob* knob = nullptr;
    if (!GetSwitchControl(knob, kSpeedKnobId)) return;
    showControl(kSpeedKnobId, true);
    RefreshKnob(*knob);
    const bool zone = readInt(kSpeedUnitParameter) == kZoneSpeedUnit;
    // Called with either result, so that leaving the zone unit unlocks the dial again. The text
    // follows RefreshKnob so that "zone" is what remains on display.
    knob->SetKnobEnabled(!zone);
    if (zone) knob->SetValueText("zone");
}

int32_t GroupSourceModule::GetPresetType()
{
    return Preset::kSrcMode;
}

// Returns true for the MIDI and preset menus, whose content is prepared on opening, and false for
// others. Clearing and refilling the MIDI menu is followed by a refresh, which selects the current
// channel among the new entries. A preset menu that is still empty after filling is tried again at
// the next opening.
bool GroupSourceModule::onMenuOpening(int32_t controlId)
{
    ButtonMenuControlWrapper* menu = nullptr;
    if (!GetSwitchControl(menu, controlId)) return false;
    if (controlId == kMidiMenuId) {
        // Built afresh on each opening: the ports' entries name their devices of the moment.
        FillMidiChannelMenu(menu->GetPopupMenu(), true);
        RefreshButtonMenu(*menu);
        return true;
    }
    if (controlId != kPresetMenuId) return false;
    // Built once: the ids of its files stay valid for the panel's life.
    if (menu->GetPopupMenu().itemCount() == 0) FillPresetMenu(menu->GetPopupMenu());
    return true;
}

// Purged zones cannot be rendered by another machine: the mode stays, and the
// refresh after the notice puts the menu back.
void GroupSourceModule::onModeChosen(ButtonMenuControlWrapper& menu)
{
    BEngineOperations* engine = GetEngine();
    if (engine != nullptr && engine->HasPurgedZonesInEditedGroups(GetProgramIndex(), -1))
        OV::GP::showMessageBox(kPurgedRefusal, std::char_traits<char>::length(kPurgedRefusal), OV::GP::kButtonsOK,
                               OV::GP::kButtonOK, OV::GP::kIconWarning, nullptr);
    else
        OnMenuControlEvent(menu);
    // A new mode may need the other form: the edit view rebuilds on the notice.
    notifyOwnInstrument(true);
}

// Finds the control by id and picks the handler by its actual class. An unknown id gives a null
// control, for which each dynamic_cast yields null, so the result is false. Value edits and knobs
// also need the event record in data; menus and switches are read directly and work without it.
bool GroupSourceModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == ButtonMenuControl2::kOpeningNotice) return onMenuOpening(controlId);
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    OV::VUX::Control* control = findControl(controlId);
    if (auto* edit = dynamic_cast<ValueEditEx*>(control); edit != nullptr && data != nullptr) {
        OnValueEditEvent(*static_cast<const ValueEditEventInfo*>(data));
        return true;
    }
    if (auto* knob = dynamic_cast<ComboKnob*>(control); knob != nullptr && data != nullptr) {
        const auto& event = *static_cast<KnobEventInfo*>(data);
        OnKnobEvent(event);
        // The chosen unit decides whether the speed dial is locked, so this panel is included in
        // the notice. Ordinary turns of the knob send none.
        if (controlId == kSpeedKnobId && event.kind == KnobEventInfo::kUnitChosen) notifyOwnInstrument(true);
        return true;
    }
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(control)) {
        // Must come before the general menu branch, which would otherwise write the value;
        // fillMenus gives this menu no entries on the machine form.
        if (controlId == kInterpolationMenuId && isMachineForm()) return false;
        // A preset entry names a file to load and not a parameter value, so it must not reach
        // OnMenuControlEvent.
        if (controlId == kPresetMenuId) {
            HandlePresetMenuChoice(menu->GetPopupMenu(), GetPresetType());
            return true;
        }
        if (controlId == kModeMenuId) {
            onModeChosen(*menu);
            return true;
        }
        OnMenuControlEvent(*menu);
        if (controlId == kMidiMenuId) notifyOwnInstrument(false);
        return true;
    }
    auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control);
    if (button == nullptr) return false;
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    switch (controlId) {
    case kModSwitchId:
        if (engine != nullptr && program >= 0 && engine->GetProgram(program) != nullptr) {
            // Written straight into the program, with any positive state stored as 1. The notice
            // is what tells panels about it, this one included.
            engine->GetProgram(program)->routersOpenSource = button->getState() > 0 ? 1 : 0;
            notifyOwnInstrument(true);
        }
        return true;
    case kParameterSwitchId:
        // The same switch writes 530 in mode 1 and 535 in mode 6, as set by the last layout pass.
        // A target of 0 means that no parameter is bound, and the write is skipped.
        if (parameterSwitchTarget_ != 0) SetParameter(parameterSwitchTarget_, button->getState() > 0 ? 1 : 0, -1, true);
        // "HQ Mode" shows or hides the formant controls of this panel too.
        notifyOwnInstrument(true);
        return true;
    case kLegatoId:
        SetParameter(kLegatoParameter, button->getState() > 0 ? 1 : 0, -1, true);
        return true;
    // Both switches decide whether other controls of this panel are visible, so a local refresh
    // follows the write.
    case kReleaseTriggerId:
    case kInharmonicSwitchId:
        OnSwitchControlEvent(*button);
        RefreshFromEngine();
        return true;
    case kReverseSwitchId: {
        OnSwitchControlEvent(*button);
        // Carries -1 where notifyOwnInstrument puts the program index, so the notice is not tied
        // to this program.
        const ModuleNotification all{-1, 0};
        NotifyFormManager(&all, true);
        return true;
    }
    default:
        OnSwitchControlEvent(*button);
        return true;
    }
}
