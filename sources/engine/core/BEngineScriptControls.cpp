// The front end's access to the controls the instrument and multi scripts
// declare: counts, properties by the front end's codes, the user's writes
// and the control callbacks they ask for.

#include "engine/core/BEngine.h"

#include "engine/core/BScriptControlAccess.h"

#include "engine/control/BEngineServices.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/BEventStage.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptUIControls.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace engine_script_controls {

// Kinds without a callback: labels, level meters and panels.
bool HasCallback(int32_t kind)
{
    // NotifyScriptControlChanged and QueueScriptControlCallback ask this before they look the
    // control up, so kinds 5, 14 and 16 post nothing. Any other number passes, even one no control
    // has; the id test after the lookup deals with that.
    return kind != 5 && kind != 14 && kind != 16;
}

BScriptControlProperty Flag(bool on)
{
    BScriptControlProperty property;
    property.kind = BScriptControlProperty::kFlag;
    // The flag travels in the integer field as 0 or 1, so callers that return `integer` alone,
    // such as GetScriptControlValue, carry flags and whole numbers alike.
    property.integer = on ? 1 : 0;
    return property;
}

BScriptControlProperty Integer(int64_t value)
{
    BScriptControlProperty property;
    property.kind = BScriptControlProperty::kInteger;
    // The parameter is 64 bits wide because defaults such as 0xFFFF0000 do not fit a signed 32-bit
    // integer. The cast keeps the low 32 bits: 0xFFFF0000 is stored as -65536, and -1 stays -1.
    property.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
    return property;
}

BScriptControlProperty EmptyText()
{
    BScriptControlProperty property;
    property.kind = BScriptControlProperty::kText;
    return property;
}

bool OneOf(int32_t code, std::initializer_list<int32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// What a panel reads of a control the script does not have (or of a
// property the control does not know): the kind's resting look.
BScriptControlProperty GetScriptControlPropertyDefault(int32_t kind, int32_t code)
{
    // These four codes are text for every kind, so they are settled before the switch. The label
    // and automation name codes of BEngineOwnServices, 14 and 66, are among them: a missing
    // control gives those readers an empty text.
    if (OneOf(code, {0, 13, 14, 66}))
        return EmptyText();
    // Most kinds answer codes 6 and 7 with a flag that is off. Kind 3 and the kinds without a case
    // answer an integer 0 instead, so there only the property's type differs, not its number.
    const bool hiddenOrPixel = code == 6 || code == 7;
    // Each case tests its special codes first and then falls back to the off flag or to 0. For
    // kind 7, code 30 gives -1, code 64 gives 0x3690FF, code 6 gives an off flag and code 1 gives
    // 0. The same code can rest differently elsewhere: code 64 is -1 for kind 6.
    switch (kind) {
    case 2:
    case 9:
        if (code == 70)
            return Flag(true);
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 3:
        return code == 18 ? EmptyText() : Integer(0);
    case 4:
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 5:
        if (code == 1)
            return EmptyText();
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 6:
        if (OneOf(code, {62, 64, 65, 93}))
            return Integer(-1);
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 7:
        if (OneOf(code, {27, 30, 32, 33, 47, 48}))
            return Integer(-1);
        if (code == 64)
            return Integer(0x3690FF);
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 8:
        if (OneOf(code, {35, 36, 37, 39, 41, 43}))
            return Integer(-1);
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 10:
        // The `||` binds tighter than the `?:`, so codes 1, 6 and 7 all give the off flag and the
        // rest give 0.
        return code == 1 || hiddenOrPixel ? Flag(false) : Integer(0);
    case 11:
        if (code == 72 || code == 73)
            return EmptyText();
        return hiddenOrPixel ? Flag(false) : Integer(0);
    case 14:
        switch (code) {
        case 62:
            return Integer(0xFF5E5E5E);
        case 84:
        case 86:
            return Integer(-1);
        case 85:
            return Integer(0xFF686868);
        case 87:
            return Integer(0xFFFF0000);
        default:
            return hiddenOrPixel ? Flag(false) : Integer(0);
        }
    default:
        // A kind without a case still gets a usable answer: 0 for every code except the four text
        // codes handled above.
        return Integer(0);
    }
}

// A control's property by the front end's code, or the kind's default.
BScriptControlProperty ReadProperty(const BScriptControlView& controls, int32_t kind, int32_t index, int32_t code,
                                    int32_t element)
{
    BScriptControlProperty property;
    const int32_t parameter = script_controls::UIPropertyCodeToControlPar(code);
    const BScriptParser::UIControl* control = controls.GetControl(kind, index);
    // A missing control and a code that maps to parameter 0 end the same way, in the kind's
    // default. Callers therefore cannot tell from the result whether the control exists.
    if (control == nullptr || parameter == 0)
        return GetScriptControlPropertyDefault(kind, code);
    // A negative element asks for the control's own value. An element of 0 or more is tried first,
    // and if it yields nothing the control's own value is read, so an element index on a parameter
    // kept once per control still gets an answer.
    ControlParValue value = element >= 0 ? control->GetControlParAt(parameter, element) : ControlParValue::None();
    if (value.kind == ControlParValue::kNone)
        value = control->GetControlPar(parameter);
    switch (value.kind) {
    case ControlParValue::kBool:
        property.kind = BScriptControlProperty::kFlag;
        property.integer = value.integer;
        break;
    case ControlParValue::kInt:
        property.kind = BScriptControlProperty::kInteger;
        property.integer = value.integer;
        break;
    case ControlParValue::kReal:
        property.kind = BScriptControlProperty::kReal;
        property.real = value.real;
        break;
    case ControlParValue::kText:
        property.kind = BScriptControlProperty::kText;
        // A null text becomes an empty one, so readers of the property need no null test.
        property.text = value.text != nullptr ? value.text : "";
        break;
    default:
        // Reached when neither the element nor the control holds a value for a code that does map
        // to a parameter; the panel then shows the same default as for a missing control.
        return GetScriptControlPropertyDefault(kind, code);
    }
    return property;
}

// Coordinate `element` of XY pad `index`; null where the pad has none.
const BScriptParser::UIXYControl::Entry* FindXYEntry(const BScriptControlView& controls, int32_t index,
                                                     int32_t element)
{
    // The view hands out the base control type. The cast holds only because the kind asked for is
    // fixed to the XY pad's, so the kind must not become an argument here.
    const auto* pad = static_cast<const BScriptParser::UIXYControl*>(controls.GetControl(BScriptParser::kXYKind, index));
    // The negative test has to come before the conversion to size_t, which would turn -1 into a
    // huge index. With a valueCount of 4, elements 0 to 3 are accepted.
    if (pad == nullptr || element < 0 || element >= pad->valueCount)
        return nullptr;
    // The pointer leads into the script's own control, so it may be used only inside the read that
    // supplied the view. Both callers copy the value or label out before their callback returns.
    return &pad->entries[static_cast<size_t>(element)];
}

} // namespace engine_script_controls

// The host parameter table and host automation read and write the scripts'
// controls through these; the interface thread and the audio thread alike.
class BEngineOwnServices final : public BEngineServices {
    // The host's reads and writes wait for nothing on the audio thread
    // (defined first: the members below deduce their types from them).
    template <typename Use>
    auto Read(int32_t programIndex, int32_t scriptSlot, Use&& use) const
    {
        // The thread is asked for on each call, since one object serves the interface and the
        // audio thread. The result type is whatever the callback returns, so all return paths of a
        // callback must agree on one type.
        return engine_.scriptControls_->ReadScriptControlsNoWait(engine_.IsOnAudioThread(), programIndex, scriptSlot,
                                                                 std::forward<Use>(use));
    }
    template <typename Use>
    auto Write(int32_t programIndex, int32_t scriptSlot, Use&& use) const
    {
        // Here the callback receives a parser pointer that may be null, unlike Read's view, so
        // each callback tests it first and drops the write when there is no script.
        return engine_.scriptControls_->WithScriptControlsNoWait(engine_.IsOnAudioThread(), programIndex, scriptSlot,
                                                                 std::forward<Use>(use));
    }

public:
    // Only a reference is kept, so the engine must outlive this object.
    explicit BEngineOwnServices(BEngine& engine) : engine_(engine) {}

    int32_t GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind) const override
    {
        return Read(programIndex, scriptSlot, [&](const BScriptControlView& controls) {
            return controls.GetControlCount(kind);
        });
    }

    int32_t GetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                  int32_t property, int32_t element) const override
    {
        // Only the integer field is handed on. A control that is not there yields its kind's
        // default rather than an error: kind 7 with property 30 returns -1.
        return Property(programIndex, scriptSlot, kind, control, property, element).integer;
    }

    int32_t GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                     int32_t code) const override
    {
        return Property(programIndex, scriptSlot, kind, control, code, -1).integer;
    }

    // Copied for the calling thread: the host's and the interface's reads
    // never share a buffer, and the script may change the text meanwhile.
    const char* GetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                     int32_t control) const override
    {
        // The returned pointer stays good until the same thread calls this method again, whichever
        // control it then asks for. A caller that needs two labels at once must copy the first.
        thread_local std::string text;
        text = Property(programIndex, scriptSlot, kind, control, kLabelCode, -1).text;
        return text.c_str();
    }

    // A setting the generated scripts read was written: they follow it,
    // recompiled only when their texts change.
    void RecompileScripts(int32_t programIndex) override
    {
        BEngineServices::RecompileScripts(programIndex);
        // Apart from any recompile, UpdateScripts rebuilds the program's key zone table, zone
        // order, morph maps and keyboard tables, so it has work to do even when no script text
        // changes.
        engine_.UpdateScripts(programIndex);
    }

    // A parameter of an output's effect was written: the running effect
    // takes the values (on the audio thread values only, nothing made).
    void RefreshOutputChannel(int32_t output, int32_t slot, bool onAudioThread, bool suspended) override
    {
        BEngineServices::RefreshOutputChannel(output, slot, onAudioThread, suspended);
        // Without a rack only the base class's part is done.
        if (BBank* rack = engine_.GetRack())
            rack->UpdateOutputEffects(false, onAudioThread, true, output, slot, false);
    }

    std::string GetScriptControlAutomationName(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                               int32_t control, int32_t element) const override
    {
        // An element without a name of its own gets the control's, through ReadProperty's
        // fallback.
        return Property(programIndex, scriptSlot, kind, control, kAutomationNameCode, element).text;
    }

    void SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                               int32_t value) override
    {
        BEngineServices::SetScriptControlValue(programIndex, scriptSlot, kind, control, value);
        Write(programIndex, scriptSlot, [&](BScriptParser* script) {
            if (script == nullptr)
                return;
            script->SetControlValueFromUI(kind, control, value);
            // The host's write marks the script's controls as edited, while the panel's write in
            // BEngine::SetScriptControlValue sets the program's `modified` field instead. Keep the
            // two paths apart when changing either.
            script->MarkControlsEdited();
        });
    }

    double GetScriptXYValue(int32_t programIndex, int32_t scriptSlot, int32_t control, int32_t element) const override
    {
        return Read(programIndex, scriptSlot, [&](const BScriptControlView& controls) {
            const auto* entry = engine_script_controls::FindXYEntry(controls, control, element);
            // A missing pad or coordinate reads as 0.0, the same number a pad resting at zero
            // gives.
            return entry != nullptr ? entry->value : 0.0;
        });
    }

    std::string GetScriptXYLabel(int32_t programIndex, int32_t scriptSlot, int32_t control,
                                 int32_t element) const override
    {
        // Copied under the lock: the script may set the label meanwhile.
        return Read(programIndex, scriptSlot, [&](const BScriptControlView& controls) {
            const auto* entry = engine_script_controls::FindXYEntry(controls, control, element);
            return entry != nullptr ? std::string(entry->label.c_str()) : std::string();
        });
    }

    void SetScriptXYValue(int32_t programIndex, int32_t scriptSlot, int32_t control, int32_t element,
                          float value) override
    {
        BEngineServices::SetScriptXYValue(programIndex, scriptSlot, control, element, value);
        Write(programIndex, scriptSlot, [&](BScriptParser* script) {
            if (script == nullptr)
                return;
            script->SetXYValueFromUI(control, element, value);
            script->MarkControlsEdited();
        });
    }

    void NotifyScriptControlChanged(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control) override
    {
        BEngineServices::NotifyScriptControlChanged(programIndex, scriptSlot, kind, control);
        // The base class has been told by now whatever the kind; only the script callback is
        // withheld from kinds that have none.
        if (!engine_script_controls::HasCallback(kind))
            return;
        const int32_t controlId =
            Read(programIndex, scriptSlot, [&](const BScriptControlView& controls) {
                const BScriptParser::UIControl* found = controls.GetControl(kind, control);
                // The id is taken out of the read as a plain number, with -1 for a missing
                // control. Nothing points into the script's controls once the read is over, so the
                // post below holds up even if they are replaced meanwhile.
                return found != nullptr ? found->uiId : -1;
            });
        if (controlId >= BScriptParser::kFirstUserVariableId)
            engine_.scriptControlCallbacks_.Post({programIndex, scriptSlot, controlId, kind});
    }

    // A panel's gesture on a parameter: the assignments that match take the
    // value and the first host automation of them tells the host. The panel's
    // slot byte 0xFF stands for no slot.
    void SendAutomationValue(float value, int32_t programIndex, int32_t groupIndex, int32_t slot,
                             int32_t bits16to23, int32_t bits0to15, int32_t bits24to27) override
    {
        BEngineServices::SendAutomationValue(value, programIndex, groupIndex, slot, bits16to23, bits0to15,
                                             bits24to27);
        // The base class gets the raw bits, but the engine gets the slot byte as a signed number:
        // 0xFF becomes -1, 0x02 stays 2. The mask drops whatever lies above the low eight bits
        // before the sign is applied.
        engine_.ApplyAutomationValue(value, programIndex, groupIndex, slot, int32_t(int8_t(bits16to23 & 0xFF)),
                                     bits0to15, bits24to27, 1);
    }

private:
    // This code and the next must stay among the text codes that GetScriptControlPropertyDefault
    // answers first; otherwise a missing control would yield a number where a text is read.
    static constexpr int32_t kLabelCode = 14;
    static constexpr int32_t kAutomationNameCode = 66;

    // The single-property getters above all pass through here. The property comes back by value,
    // so they can pick a field from it after the read has ended.
    BScriptControlProperty Property(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                    int32_t code, int32_t element) const
    {
        return Read(programIndex, scriptSlot, [&](const BScriptControlView& controls) {
            return engine_script_controls::ReadProperty(controls, kind, control, code, element);
        });
    }

    BEngine& engine_;
};

std::unique_ptr<BEngineServices> BEngine::MakeOwnServices(BEngine& engine)
{
    return std::make_unique<BEngineOwnServices>(engine);
}

int32_t BEngine::GetScriptFontCount(int32_t programIndex, int32_t scriptSlot)
{
    // The fonts change only by a compile, which holds the slot's guard.
    return scriptControls_->WithScript(programIndex, scriptSlot, [&](BScriptParser* script) {
        // A slot without a script counts as one without fonts, and the name getter below answers
        // an empty string for it, so a loop over the count needs no extra test.
        return script != nullptr ? static_cast<int32_t>(script->GetCustomFonts().size()) : 0;
    });
}

std::string BEngine::GetScriptFontPictureName(int32_t programIndex, int32_t scriptSlot, int32_t index)
{
    // A copy under the slot's guard: a recompile replaces the list.
    return scriptControls_->WithScript(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script == nullptr || index < 0 || size_t(index) >= script->GetCustomFonts().size())
            return std::string();
        return script->GetCustomFonts()[size_t(index)];
    });
}

int32_t BEngine::GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind)
{
    // The panel's reads use ReadScriptControls, where the host's reads in BEngineOwnServices use
    // the NoWait form. Code that can run on the audio thread belongs with the latter.
    return scriptControls_->ReadScriptControls(programIndex, scriptSlot,
                              [&](const BScriptControlView& controls) { return controls.GetControlCount(kind); });
}


BScriptControlProperty BEngine::GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                                         int32_t index, int32_t code, int32_t element)
{
    return scriptControls_->ReadScriptControls(programIndex, scriptSlot, [&](const BScriptControlView& controls) {
        return engine_script_controls::ReadProperty(controls, kind, index, code, element);
    });
}

void BEngine::MarkEditedByPanel(int32_t programIndex)
{
    // A negative index means the multi's scripts, which have no program to mark, so GetProgram is
    // not asked. The setters call this from inside their script callback, after the null test, so
    // a write that finds no script leaves the program unmarked.
    if (BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr)
        program->modified = 1;
}

void BEngine::SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                    int32_t value, int32_t element)
{
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script == nullptr)
            return;
        MarkEditedByPanel(programIndex);
        script->SetControlValueFromUI(kind, index, value, element);
    });
}

void BEngine::SetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                   const char* text, int32_t field)
{
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script == nullptr)
            return;
        MarkEditedByPanel(programIndex);
        script->SetControlTextFromUI(kind, index, text, field);
    });
}

int32_t BEngine::TakeFileSelectorRequest(int32_t programIndex, int32_t scriptSlot, int32_t selector)
{
    return scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        return script != nullptr ? script->TakeFileSelectorMoves(selector) : 0;
    });
}

bool BEngine::TakeFileSelectorChanged(int32_t programIndex, int32_t scriptSlot, int32_t selector)
{
    return scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        return script != nullptr && script->TakeFileSelectorChanged(selector);
    });
}

bool BEngine::TakeFileSelectorsReselect(int32_t programIndex, int32_t scriptSlot)
{
    return scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        return script != nullptr && script->TakeFileSelectorsReselect();
    });
}

std::filesystem::path BEngine::ResolveScriptSelectorFolder(int32_t programIndex, const std::string& folder)
{
    const std::filesystem::path resolved = GetScriptBridge().ResolveScriptPanelPath(programIndex, folder.c_str());
    std::error_code error;
    // The overload with an error code does not throw, so a missing folder, a plain file and a
    // failed query are all refused alike. The user gets a status text and the caller an empty
    // path, which it must test for.
    if (!resolved.empty() && std::filesystem::is_directory(resolved, error))
        return resolved;
    SetStatusText(script_controls::kSelectorFolderRefused);
    return {};
}

void BEngine::SetScriptControlRealValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                        int32_t cursor, double value, bool notify)
{
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        // Only the XY pad takes real values here. Another kind is dropped before the program is
        // marked, so it leaves no trace.
        if (script == nullptr || kind != BScriptParser::kXYKind)
            return;
        MarkEditedByPanel(programIndex);
        script->SetXYValueFromUI(index, cursor, value);
        // With `notify` false this method does not raise the values-changed mark itself, which
        // lets a caller write a value without asking for a refresh.
        if (notify)
            script->MarkValuesChanged();
    });
}

void BEngine::SetScriptControlState(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                    uint32_t state)
{
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        // MarkEditedByPanel is not called here, nor in SetScriptControlPosition: a change of state
        // or position does not set the program's `modified` field as a value or text does.
        if (script != nullptr)
            script->SetControlStateFromUI(kind, index, state);
    });
}

void BEngine::SetScriptControlCursor(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                     int32_t cursor, bool both)
{
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        // The control is looked up first so that a cursor for a control that does not exist cannot
        // mark the program as modified.
        if (script == nullptr || script->GetControl(kind, index) == nullptr)
            return;
        MarkEditedByPanel(programIndex);
        script->SetControlCursorFromUI(kind, index, cursor, both);
    });
}

void BEngine::SetScriptControlPosition(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                       int32_t first, int32_t second)
{
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script != nullptr)
            script->SetControlPositionFromUI(kind, index, first, second);
    });
}

void BEngine::SetMouseAreaDropItem(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                   int32_t list, int32_t item, const char* path)
{
    constexpr int32_t kMouseArea = 15;
    // Other kinds return before the script is reached. The kind is not passed on below, so without
    // this test the index would be applied to a mouse area whatever kind the caller named.
    if (kind != kMouseArea)
        return;
    scriptControls_->WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script != nullptr)
            script->SetMouseAreaDropItemFromUI(index, list, item, path);
    });
}

void BEngine::InvalidateScriptPanel(int32_t programIndex, int32_t scriptSlot)
{
    const bool marked = scriptControls_->WithScript(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script == nullptr)
            return false;
        script->MarkLayoutChanged();
        return true;
    });
    // The view is invalidated after WithScript has returned, not from within its callback, and
    // only if a script was there to mark. The multi, with a negative index, has no program view to
    // refresh.
    if (marked && programIndex >= 0)
        InvalidatePerformanceView(programIndex);
}

int32_t BEngine::GetScriptUIHeight(int32_t programIndex, int32_t scriptSlot, bool rows)
{
    return scriptControls_->ReadScriptControls(programIndex, scriptSlot,
                              [&](const BScriptControlView& controls) { return controls.GetUIHeight(rows); });
}

int32_t BEngine::GetScriptSkinOffset(int32_t programIndex, int32_t scriptSlot)
{
    return scriptControls_->ReadScriptControls(programIndex, scriptSlot,
                              [&](const BScriptControlView& controls) { return controls.GetSkinOffset(); });
}

uint32_t BEngine::GetInstrumentPanelColour(int32_t programIndex)
{
    // The range is checked before the guard is built, because the guard is chosen by that slot
    // number. The program is then looked up under the guard, so it cannot be swapped between the
    // lookup and the read.
    if (programIndex < 0 || BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return 0;
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    const BProgram* program = GetProgram(programIndex);
    return program != nullptr ? program->GetPanelColour() : 0;
}

std::filesystem::path BEngine::GetInstrumentResourcesFolder(int32_t programIndex)
{
    if (programIndex < 0 || BProcessingLocks::GuardedSlotOf(programIndex) >= BEventStage::kSlots)
        return {};
    // A copy under the slot's guard: a load finds the folder anew.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    const BProgram* program = GetProgram(programIndex);
    std::filesystem::path folder;
    // `folder` is filled by the last test, so the order matters. A failed conversion returns a
    // fresh empty path and not whatever `folder` holds by then.
    if (program == nullptr || program->resourcesPath.IsEmpty() || !program->resourcesPath.ToFileSystemPath(folder))
        return {};
    return folder;
}

bool BEngine::QueueScriptControlCallback(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                         int32_t mouseEventType, int32_t mouseOver, bool merge)
{
    if (!engine_script_controls::HasCallback(kind))
        return false;
    // Only the id leaves the read; the post happens afterwards, as in NotifyScriptControlChanged.
    // This path adds the mouse event data and lets the caller choose merging.
    const auto idOf = [&](const BScriptControlView& controls) {
        const BScriptParser::UIControl* control = controls.GetControl(kind, index);
        return control != nullptr ? control->uiId : -1;
    };
    const int32_t controlId = scriptControls_->ReadScriptControls(programIndex, scriptSlot, idOf);
    // False covers a kind without callbacks, a missing control and an id below the user variables.
    // Past this point the result is the queue's own answer.
    if (controlId < BScriptParser::kFirstUserVariableId)
        return false;
    return scriptControlCallbacks_.Post({programIndex, scriptSlot, controlId, kind, mouseEventType, mouseOver}, merge);
}

bool BEngine::TakeScriptPropertiesChanged(int32_t programIndex, int32_t scriptSlot)
{
    return scriptControls_->WithScript(programIndex, scriptSlot,
                      [&](BScriptParser* script) { return script != nullptr && script->TakeValuesChanged(); });
}

void BEngine::ClearScriptUIChanged(int32_t programIndex, int32_t scriptSlot)
{
    // Relies on TakeValuesChanged clearing the mark as it reports it; the answer is dropped. A
    // caller that still needs to know whether values changed must use TakeScriptPropertiesChanged
    // instead.
    TakeScriptPropertiesChanged(programIndex, scriptSlot);
}

bool BEngine::IsScriptUIRebuildNeeded(int32_t programIndex, int32_t scriptSlot)
{
    // Asking does not clear the layout mark, unlike the values mark above, so the answer can
    // repeat until ClearScriptUIRebuildPending is called. InvalidateScriptPanel is one source of
    // the mark.
    return scriptControls_->WithScript(programIndex, scriptSlot,
                      [&](BScriptParser* script) { return script != nullptr && script->IsLayoutChanged(); });
}

void BEngine::ClearScriptUIRebuildPending(int32_t programIndex, int32_t scriptSlot)
{
    scriptControls_->WithScript(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script != nullptr)
            script->ClearLayoutChanged();
    });
}
