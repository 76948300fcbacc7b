// The panels' parameter controls: writing a control's value into the engine,
// showing the engine's value in the control, typed values, and following
// changes made elsewhere on every tick.

#include "tessaroui/panels/Module.h"

#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ValueEditEx.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parameters/ParameterControl.h"
#include "engine/parameters/ParameterDescriptorTable.h"

#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Goes out through sendTouch alone, whose kind argument is a packed address word instead of a
// plain location kind. openUndoStepFor leaves it out, so reporting a touch opens no undo step of
// its own.
constexpr int32_t kTouchParameter = 708;
constexpr int32_t kUnitModeParameter = 637;
// A knob whose syncKind equals this takes its time from the zone when the chosen unit is
// kZoneUnit; RefreshChangedControls then locks it and shows a word instead of a number.
constexpr int32_t kZoneUnitParameter = 532;
// The undo boundary in openUndoStepFor: a write to 481 or below opens no step there, a write to
// 482 or above does.
constexpr int32_t kLastDescriptorParameter = 481;
// Longer typed text is cut to this many bytes in ApplyTypedValue, not rejected.
constexpr size_t kTypedTextLimit = 511;

// Program addresses share one number line: negative means no program, 0 up to kOutputProgramBase -
// 1 are instruments, and the rest are outputs. Undo steps, the slot-in-use check and assignment
// changes apply to the instrument range only.
bool isInstrumentAddress(int32_t address)
{
    return address >= 0 && address < kOutputProgramBase;
}

// The rack slot's own parameters: volume, pan, CPU use and the aux sends.
bool isSlotParameter(int32_t parameterId)
{
    // OnFaderEvent records no gesture-end undo step for these, although the value itself is
    // written like that of any other fader.
    return parameterId >= 422 && parameterId <= 428;
}

// An empty text starts with nothing, so text[0] is not consulted for it.
bool startsWith(const std::string& text, char c)
{
    return !text.empty() && text[0] == c;
}

// Three decimals serve as a tolerance: 0.6304 and 0.63 both print as 0.630 and count as equal,
// while 0.6306 prints as 0.631 and does not.
std::string printedPosition(float k)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%1.3f", static_cast<double>(k));
    return buffer;
}

// A typed text the parser could not read lands on the parameter's fallback
// position; such a text is refused unless it begins with a character that
// really stands for that value. -1: the parameter is always passed on.
struct TypedValueRule {
    // A position from 0 to 1, or a negative number that switches the check off for the parameter.
    float fallback;
    // A set of single characters, each tried against the first character of the text; it is not a
    // prefix to match as a whole.
    const char* allowedFirst;
};

// For parameter 412 the rule is 0.5 with "0c": a text landing on 0.5 passes if it starts with 0 or
// c, and any other text landing there is refused. Parameters without a case of their own get
// position 0 with "0-", so a new parameter whose parser falls back elsewhere needs an entry here.
TypedValueRule typedValueRule(int32_t p)
{
    switch (p) {
    case 14: case 15: return {0.0f, "0"};
    case 21: case 327: return {0.397f, "0"};
    case 287: case 288: case 289: case 290: case 291: case 292: case 293: case 294:
    case 411: case 418: return {0.63f, "0"};
    case 50: case 53: case 56: return {0.0f, "2-"};
    case 52: case 55: case 168: case 216: case 413: case 434: case 442: case 472: return {0.5f, "0"};
    case 412: case 419: return {0.5f, "0c"};
    case 160: case 173: case 437: return {1.0f, "0"};
    case 179: return {0.0f, "1"};
    case 234: case 235: case 239: case 246: case 250: case 260: case 257: case 259: return {-1.0f, ""};
    default: return {0.0f, "0-"};
    }
}

// Works from the position typedPosition computed, since an unreadable text and a text that truly
// means the fallback arrive with the same k. Only the first character tells them apart. An empty
// text at the fallback is refused, because it matches no character and atoi gives 0 for it.
bool refusesTypedValue(int32_t p, const std::string& text, float k)
{
    const TypedValueRule rule = typedValueRule(p);
    if (rule.fallback < 0.0f) return false;
    // Conversions seldom land on 0.397 or 0.63 exactly, so those two are compared as printed. The
    // remaining fallbacks are 0, 0.5 and 1, which a float holds exactly, and are compared
    // directly. The tests against the literals rely on the same float constants as the table, so
    // change both together.
    const bool atFallback = rule.fallback == 0.397f || rule.fallback == 0.63f
                                ? printedPosition(k) == printedPosition(rule.fallback)
                                : k == rule.fallback;
    if (!atFallback) return false;
    for (const char* c = rule.allowedFirst; *c != '\0'; ++c)
        if (startsWith(text, *c)) return false;
    // The formant order and shift also take a text whose integer value is not 0.
    if (p == 14 || p == 15) return std::atoi(text.c_str()) == 0;
    return true;
}

// The position the parameter's parser gives the text, clamped into its range;
// the rule's fallback when it cannot read it.
float typedPosition(int32_t p, const std::string& text)
{
    const BParameterDescriptor& descriptor = ParameterDescriptorTable::Get(p);
    const TypedValueRule rule = typedValueRule(p);
    // Without a parser each text counts as unreadable, which leaves the decision to its first
    // character.
    if (!descriptor.HasConversions() || descriptor.FromText == nullptr) return rule.fallback;
    float n = 0.0f;
    if (!descriptor.FromText(text.c_str(), n)) return rule.fallback;
    // The two ends come from the descriptor in no guaranteed order. std::clamp needs its lower
    // bound first, hence the min and max around them. Typing a number beyond the range therefore
    // gives the position of the nearest end, not a failure.
    const float a = ParameterControl{&descriptor, descriptor.bipolar, 0.0f}.GetLowestValue();
    const float b = descriptor.FromNormalized(1.0f);
    n = std::clamp(n, std::min(a, b), std::max(a, b));
    return ParameterControl{&descriptor, descriptor.bipolar, n}.GetNormalizedPosition();
}

// Both value-edit kinds: the sub-form that holds the value and the parameter.
ValueEditSubFormBase* moduleValueEditForm(ValueEditBase& edit)
{
    // The two edit classes are tried in turn. Another kind of edit gives null, which
    // OnValueEditEvent and RefreshValueEdit both test before going on.
    if (auto* basic = dynamic_cast<BasicValueEdit*>(&edit)) return basic->subForm;
    if (auto* extended = dynamic_cast<ValueEditEx*>(&edit)) return extended->subForm;
    return nullptr;
}

// The 0.0 for an unknown kind cannot be told from a real zero, so callers must first make sure
// that moduleValueEditForm found a form.
double moduleValueEditValue(ValueEditBase& edit)
{
    if (auto* basic = dynamic_cast<BasicValueEdit*>(&edit)) return basic->GetValue();
    if (auto* extended = dynamic_cast<ValueEditEx*>(&edit)) return extended->GetValue();
    return 0.0;
}

} // namespace

namespace {

// A control value that is an index, a count or a flag: the engine hands it
// over as an int or a byte, in a cell that is zero beyond it.
int32_t readChoice(Module& module, int32_t parameterId)
{
    return module.ReadParameter(parameterId, kValueNormalized).GetInt();
}

} // namespace

// Without an engine the caller gets a default-constructed cell. A negative kind stands for the
// panel's own location kind; program, slot and group are always taken from the panel.
BParameterCell Module::ReadParameter(int32_t parameterId, int32_t representation, int32_t kind)
{
    BParameterCell cell;
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return cell;
    engine->GetEngineParameter(&cell, GetProgramIndex(), parameterId, representation, GetSlotIndex(), GetGroupIndex(),
                               kind < 0 ? GetLocationKind() : kind);
    return cell;
}

// Gives an empty string both when there is no engine and when the cell holds no text, so callers
// can pass the result straight to a control.
std::string Module::ReadParameterText(int32_t parameterId, int32_t kind)
{
    const BParameterCell cell = ReadParameter(parameterId, kValueText, kind);
    // The engine's text buffer is shared: copy it at once.
    const char* text = GetEngine() != nullptr ? cell.GetText() : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

// Uses the engine without a null test; the callers, writeParameter and ApplyTypedValue, have
// tested it already.
void Module::openUndoStepFor(int32_t parameterId)
{
    const int32_t address = GetProgramIndex();
    if (isInstrumentAddress(address) && parameterId > kLastDescriptorParameter && parameterId != kTouchParameter)
        GetEngine()->OpenUndoStep(address);
}

// Both SetParameter overloads end here. The kind is resolved before the call because the engine
// receives it as it stands, and the undo step is opened once the value has been handed over.
// Without an engine neither happens.
void Module::writeParameter(int32_t parameterId, const BParameterCell& value, int32_t kind, bool final)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    if (kind < 0) kind = GetLocationKind();
    engine->SetEngineParameter(GetProgramIndex(), parameterId, kValueNormalized, &value, GetSlotIndex(), GetGroupIndex(),
                               kind, false, false, final, false);
    openUndoStepFor(parameterId);
}

// The argument type selects the cell type. A knob or fader position must arrive as a float; passed
// as an integer it would lose its fraction and 0.63 would become 0.
void Module::SetParameter(int32_t parameterId, float value, int32_t kind, bool final)
{
    writeParameter(parameterId, BParameterCell::Float(value), kind, final);
}

// Used for menu ids, unit ids, switch states and rounded edit values, which travel in an int cell.
void Module::SetParameter(int32_t parameterId, int32_t value, int32_t kind, bool final)
{
    writeParameter(parameterId, BParameterCell::Int(value), kind, final);
}

// The last event wins over the first when both flags are set.
void Module::sendTouch(int32_t parameterId, float value, bool final, bool first)
{
    // The address word: bits 24 and up how (1 first, 2 change, 3 last),
    // bits 16 to 23 the location kind, bits 0 to 15 the parameter.
    const uint32_t flags = final ? 0x300u : first ? 0x100u : 0x200u;
    // The mask keeps a negative location kind from spilling into the bits above its byte.
    const uint32_t kindByte = static_cast<uint32_t>(GetLocationKind()) & 0xFFu;
    // For the last touch of parameter 411 at location kind 2 this gives 0x302 shifted up by 16,
    // plus 0x19B, which is 0x0302019B. The word is positive for each of the three states, so
    // writeParameter does not mistake it for the request to use the panel's own kind.
    const uint32_t code = ((flags | kindByte) << 16) | (static_cast<uint32_t>(parameterId) & 0xFFFFu);
    SetParameter(kTouchParameter, value, static_cast<int32_t>(code), true);
}

// The result tells whether the fader was released, not whether something was written, so it is
// also true for a released fader that is skipped.
bool Module::OnFaderEvent(const FaderEventInfo& event)
{
    const bool final = event.released != 0;
    // A fader the table binds to nothing writes nothing.
    if (event.kind != 1 || event.sender == nullptr || event.sender->parameterId == 0 || GetEngine() == nullptr)
        return final;
    ComboFader& fader = *event.sender;
    const float value = fader.GetValue();
    const int32_t p = fader.parameterId;
    SetParameter(p, value, -1, final);
    UpdateGraphs();
    // Reached on release only, so the moves during a drag record no gesture end. The write comes
    // first, so the final value is in the engine by then.
    if (final && !isSlotParameter(p))
        GetEngine()->RecordGestureEndUndoStep(GetProgramIndex(), 0, getResourceId(), fader.getId());
    sendTouch(p, value, final, event.fromButton != 0);
    return final;
}

// Typed text takes its own path because it goes to the engine as text and may be refused, whereas
// turns and unit choices are written as numbers.
bool Module::OnKnobEvent(const KnobEventInfo& event)
{
    if (event.kind == KnobEventInfo::kValueTextEdited) return ApplyTypedValue(event);
    return OnKnobValueEvent(event);
}

bool Module::OnKnobValueEvent(const KnobEventInfo& event)
{
    const bool final = event.released != 0;
    BEngineOperations* engine = GetEngine();
    if (event.sender == nullptr || event.sender->parameterId == 0 || engine == nullptr) return final;
    ComboKnob& knob = *event.sender;
    const int32_t p = knob.parameterId;
    if (event.kind == KnobEventInfo::kValueChanged) {
        const float value = knob.GetValue();
        engine->ClearParameterMark(GetProgramIndex(), p);
        SetParameter(p, value, -1, final);
        // The text is read back after the write, so the knob shows the engine's wording of the new
        // value. Asking before the write would show the old one.
        knob.SetValueText(ReadParameterText(p).c_str());
        UpdateGraphs();
        if (final) engine->RecordGestureEndUndoStep(GetProgramIndex(), 0, getResourceId(), knob.getId());
        sendTouch(p, value, final, event.fromButton != 0);
    } else if (event.kind == KnobEventInfo::kUnitChosen) {
        // In this menu mode the choice goes to one fixed parameter instead of the knob's syncKind,
        // and the knob's value and text are left as they are.
        if (knob.unitMenuMode == 2) {
            SetParameter(kUnitModeParameter, event.unitId, -1, true);
            return final;
        }
        // The unit must be written before the knob is read again, since both its position and its
        // text may depend on the unit.
        SetParameter(knob.syncKind, event.unitId, -1, true);
        knob.SetValue(ReadParameter(p, kValueNormalized).GetFloat());
        knob.SetValueText(ReadParameterText(p).c_str());
        UpdateGraphs();
    }
    return final;
}

bool Module::ApplyTypedValue(const KnobEventInfo& event)
{
    const bool final = event.released != 0;
    BEngineOperations* engine = GetEngine();
    if (event.sender == nullptr || event.sender->parameterId == 0 || engine == nullptr) return final;
    ComboKnob& knob = *event.sender;
    std::string text = knob.GetValueText();
    if (text.size() > kTypedTextLimit) text.resize(kTypedTextLimit);
    const int32_t p = knob.parameterId;
    const int32_t kind = GetLocationKind();
    // typedPosition serves only to decide about refusal. An accepted text is sent unparsed, and
    // the engine does its own conversion.
    if (!refusesTypedValue(p, text, typedPosition(p, text))) {
        BParameterCell cell;
        cell.SetText(text.c_str());
        engine->SetEngineParameter(GetProgramIndex(), p, kValueText, &cell, GetSlotIndex(), GetGroupIndex(), kind,
                                   false, false, true, false);
    }
    // A refused text gives way to the current value.
    knob.SetValueText(ReadParameterText(p, kind).c_str());
    openUndoStepFor(p);
    RefreshFromEngine();
    return final;
}

// Menus carry no parameter number themselves; the table finds it from the form's resource id and
// the control's id, with 0 for an unbound menu. The id of the chosen item is the value written, so
// item ids must match what the engine expects.
void Module::OnMenuControlEvent(ButtonMenuControlWrapper& menu)
{
    const int32_t p = LookupControlParameter(getResourceId(), menu.getId()).parameterId;
    // A choice in a sub-menu (a port's channel) is selected there, not on the top level.
    const OV::VUX::PopupMenu* popup = menu.GetPopupMenu().findMenuWithSelection();
    if (p == 0 || popup == nullptr || popup->getItem(popup->selectedIndex()) == nullptr) return;
    SetParameter(p, static_cast<int32_t>(popup->getItem(popup->selectedIndex())->id), -1, true);
}

void Module::OnSwitchControlEvent(OV::VUX::SwitchControl& control)
{
    BEngineOperations* engine = GetEngine();
    const int32_t p = LookupControlParameter(getResourceId(), control.getId()).parameterId;
    if (p == 0 || engine == nullptr) return;
    // Comes before the write, so the slot state is updated before the engine sees the new switch
    // value.
    engine->UpdateSlotState(GetProgramIndex(), true, true);
    // Zero and negative states are both written as 0.
    SetParameter(p, control.getState() > 0 ? 1 : 0, -1, true);
}

void Module::OnValueEditEvent(const ValueEditEventInfo& event)
{
    if (event.sender == nullptr) return;
    ValueEditSubFormBase* form = moduleValueEditForm(*event.sender);
    if (form == nullptr || form->parameterId == 0) return;
    // The engine keeps a whole number and the edit shows it divided: with a divisor of 100, a
    // shown 1.25 is written as 125. RefreshValueEdit does the reverse.
    const double v = moduleValueEditValue(*event.sender) * static_cast<double>(event.sender->divisor);
    // Half-way values round away from zero.
    const auto rounded = static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5);
    SetParameter(form->parameterId, rounded, -1, true);
    UpdateGraphs();
}

// Reads both position and text through the engine without testing it or the program slot;
// RefreshKnob and RefreshChangedControls do that beforehand.
void Module::setKnobFromEngine(ComboKnob& knob, int32_t p)
{
    knob.SetValue(ReadParameter(p, kValueNormalized).GetFloat());
    knob.SetValueText(ReadParameterText(p).c_str());
}

// An instrument address is read only while its program slot is in use; an unused one leaves the
// knob as it was. Other addresses have no such test. The unit menu follows only for knobs with a
// syncKind.
void Module::RefreshKnob(ComboKnob& knob)
{
    BEngineOperations* engine = GetEngine();
    const int32_t address = GetProgramIndex();
    if (engine == nullptr || (isInstrumentAddress(address) && !engine->IsProgramSlotUsed(address))) return;
    setKnobFromEngine(knob, knob.parameterId);
    if (knob.syncKind != 0) knob.SelectTempoUnit(readChoice(*this, knob.syncKind));
}

// Moves the control only. Its text stays as it was, unlike with RefreshKnob.
void Module::RefreshKnobValue(SmartControl& control)
{
    if (GetEngine() == nullptr) return;
    control.SetValue(ReadParameter(control.parameterId, kValueNormalized).GetFloat());
}

void Module::RefreshSwitch(OV::VUX::SwitchControl& control)
{
    const int32_t p = LookupControlParameter(getResourceId(), control.getId()).parameterId;
    if (p == 0 || GetEngine() == nullptr) return;
    // Any value but zero, whatever its type, is on.
    control.setState(ReadParameter(p, kValueNormalized).GetInt() != 0 ? 1 : 0);
}

void Module::RefreshButtonMenu(ButtonMenuControlWrapper& menu)
{
    const int32_t p = LookupControlParameter(getResourceId(), menu.getId()).parameterId;
    if (p == 0 || GetEngine() == nullptr) return;
    // The item must be selected first, because SyncFromMenu brings the wrapper in line with the
    // menu's selection.
    menu.GetPopupMenu().selectItemById(readChoice(*this, p));
    menu.SyncFromMenu();
}

void Module::RefreshValueEdit(ValueEditBase& edit)
{
    ValueEditSubFormBase* form = moduleValueEditForm(edit);
    if (form == nullptr || form->valueEdit == nullptr || form->parameterId == 0 || GetEngine() == nullptr) return;
    // A locked form keeps what it shows; the engine's value is not put over it.
    if (form->isLocked()) return;
    const int32_t d = readChoice(*this, form->parameterId);
    // A divisor of zero counts as 1, so the division below cannot produce infinity or NaN.
    const double scale = edit.divisor != 0.0f ? static_cast<double>(edit.divisor) : 1.0;
    form->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(d / scale), false, 0, nullptr, false);
}

// Sets changed to true but never back to false, so the caller has to start it at false. Two
// sources are asked, the assignment change and the parameter change; if both report, the control
// is just shown twice. The caller guarantees an engine.
void Module::refreshChangedKnobOrFader(SmartControl& control, bool& changed)
{
    BEngineOperations* engine = GetEngine();
    const int32_t address = GetProgramIndex();
    const int32_t p = control.parameterId;
    if (p == 0) return;
    // Volume and pan of the selected instrument keep their report for its editor.
    const bool clear = (p != 411 && p != 412) || engine->GetEditedProgram() < 0;
    auto show = [&] {
        control.SetValue(ReadParameter(p, kValueNormalized).GetFloat());
        control.SetValueText(ReadParameterText(p).c_str());
        changed = true;
    };
    if (isInstrumentAddress(address) &&
        engine->TakeAssignmentChange(address, GetGroupIndex(), GetSlotIndex(), GetLocationKind(), p, clear))
        show();
    if (engine->IsParameterChanged(address, p)) show();
}

// Runs on every tick, so it reads a value only where the engine reports a change; the modulation
// indicators are the exception and are polled each time.
void Module::RefreshChangedControls()
{
    BEngineOperations* engine = GetEngine();
    const int32_t address = GetProgramIndex();
    if (address < 0 || engine == nullptr) return;
    // A refresh may rebuild the form: walk a copy.
    const std::vector<OV::VUX::Control*> shown = controls();
    const bool indicators = ShowsModulationIndicators() && address < kOutputProgramBase && GetGroupIndex() >= 0;
    for (OV::VUX::Control* control : shown) {
        // Hidden controls are skipped before their reports are looked at, so an assignment change
        // is not consumed for a control nobody sees.
        if (!control->isVisible()) continue;
        // This block has no continue: the same knob goes on to the change checks below, as the
        // indicator and the value are independent.
        if (auto* knob = dynamic_cast<ComboKnob*>(control); knob != nullptr && indicators) {
            // Unknown (negative) hides the indicator: the mirror follows the knob again.
            const float at = engine->PanelQueries().GetLiveModulationValue(GetSlotIndex(), knob->parameterId);
            if (at >= 0.0f)
                knob->SetMirrorValue(at);
            else
                knob->ResetMirror();
        }
        if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(control)) {
            const int32_t p = LookupControlParameter(getResourceId(), menu->getId()).parameterId;
            if (p != 0 && address < kOutputProgramBase && engine->IsParameterChanged(address, p)) RefreshButtonMenu(*menu);
            continue;
        }
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control)) {
            const int32_t p = LookupControlParameter(getResourceId(), button->getId()).parameterId;
            if (p != 0 && address < kOutputProgramBase && engine->IsParameterChanged(address, p)) {
                RefreshSwitch(*button);
                button->invalidate(0);
            }
            continue;
        }
        auto* smart = dynamic_cast<SmartControl*>(control);
        if (smart == nullptr || (dynamic_cast<ComboKnob*>(smart) == nullptr && dynamic_cast<ComboFader*>(smart) == nullptr))
            continue;
        bool changed = false;
        refreshChangedKnobOrFader(*smart, changed);
        auto* knob = dynamic_cast<ComboKnob*>(smart);
        const int32_t u = knob != nullptr ? knob->syncKind : 0;
        // A changed unit refreshes the knob even if its own value reports nothing, because the
        // same value may read differently in the new unit.
        if (u != 0 && engine->IsParameterChanged(address, u)) {
            const int32_t unit = readChoice(*this, u);
            knob->SelectTempoUnit(unit);
            setKnobFromEngine(*knob, knob->parameterId);
            if (u == kZoneUnitParameter) {
                // A knob timed by the zone shows "zone" and cannot be turned.
                knob->SetKnobEnabled(unit != ComboKnob::kZoneUnit);
                // Must follow setKnobFromEngine, which would otherwise replace the word with the
                // engine's text.
                if (unit == ComboKnob::kZoneUnit) knob->SetValueText("zone");
            }
            // The graphs are updated here and the loop moves on, so a knob whose value and unit
            // both changed does not update them twice.
            UpdateGraphs();
            continue;
        }
        if (changed) UpdateGraphs();
    }
}
