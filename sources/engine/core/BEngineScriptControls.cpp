// The front end's access to the controls the instrument and multi scripts
// declare: counts, properties by the front end's codes, the user's writes
// and the control callbacks they ask for.

#include "engine/core/BEngine.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "script/BScriptParser.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptUIControls.h"

#include <mutex>

namespace engine_script_controls {

// Script slots the panels address; the others are kept but never shown.
constexpr int32_t kShownScriptSlots = 5;
// Kinds without a callback: labels, level meters and panels.
bool HasCallback(int32_t kind)
{
    return kind != 5 && kind != 14 && kind != 16;
}

} // namespace engine_script_controls

template <typename Use>
auto BEngine::WithScriptControls(int32_t programIndex, int32_t scriptSlot, Use&& use)
{
    const bool multi = programIndex < 0;
    const bool shown = scriptSlot >= 0 && scriptSlot < engine_script_controls::kShownScriptSlots;
    const int32_t slot = multi ? -1 : BProcessingLocks::GuardedSlotOf(programIndex);
    if (!multi && slot >= BEventStage::kSlots)
        return use(static_cast<BScriptParser*>(nullptr));
    BProcessingLocks::SlotGuard guard(locks_, slot < 0 ? BEventStage::kSlots : slot);
    BBank* rack = GetRack();
    BScriptParser* script = nullptr;
    if (rack != nullptr && shown) {
        if (multi) {
            script = rack->GetScriptEngine(scriptSlot);
        } else if (const BProgram* program = GetProgram(programIndex)) {
            script = program->GetScriptEngine(scriptSlot);
        }
    }
    if (slot < 0)
        return use(script);
    std::lock_guard<std::mutex> controls(eventStage_->GetScriptControlLock(slot));
    return use(script);
}

int32_t BEngine::GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind)
{
    return WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        return script != nullptr ? script->GetControlCount(kind) : 0;
    });
}

BScriptControlProperty BEngine::GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                                         int32_t index, int32_t code, int32_t element)
{
    return WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        BScriptControlProperty property;
        const int32_t parameter = script_controls::UIPropertyCodeToControlPar(code);
        const BScriptParser::UIControl* control = script != nullptr ? script->GetControl(kind, index) : nullptr;
        if (control == nullptr || parameter == 0)
            return property;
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
            property.text = value.text != nullptr ? value.text : "";
            break;
        default:
            break;
        }
        return property;
    });
}

void BEngine::SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                    int32_t value, int32_t element)
{
    WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script != nullptr)
            script->SetControlValueFromUI(kind, index, value, element);
    });
}

void BEngine::SetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                   const char* text)
{
    WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script != nullptr)
            script->SetControlTextFromUI(kind, index, text);
    });
}

int32_t BEngine::GetScriptUIHeight(int32_t programIndex, int32_t scriptSlot, bool rows)
{
    return WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script == nullptr)
            return 0;
        return rows ? script->GetUIHeightRows() : script->GetUIHeightPixels();
    });
}

bool BEngine::QueueScriptControlCallback(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index)
{
    if (!engine_script_controls::HasCallback(kind))
        return false;
    const int32_t controlId = WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        const BScriptParser::UIControl* control = script != nullptr ? script->GetControl(kind, index) : nullptr;
        return control != nullptr ? control->uiId : -1;
    });
    if (controlId < BScriptParser::kFirstUserVariableId)
        return false;
    return scriptControlCallbacks_.Post({programIndex, scriptSlot, controlId, kind});
}

bool BEngine::TakeScriptPropertiesChanged(int32_t programIndex, int32_t scriptSlot)
{
    return WithScriptControls(programIndex, scriptSlot,
                              [&](BScriptParser* script) { return script != nullptr && script->TakeValuesChanged(); });
}

void BEngine::ClearScriptUIChanged(int32_t programIndex, int32_t scriptSlot)
{
    TakeScriptPropertiesChanged(programIndex, scriptSlot);
}

bool BEngine::IsScriptUIRebuildNeeded(int32_t programIndex, int32_t scriptSlot)
{
    return WithScriptControls(programIndex, scriptSlot,
                              [&](BScriptParser* script) { return script != nullptr && script->IsLayoutChanged(); });
}

void BEngine::ClearScriptUIRebuildPending(int32_t programIndex, int32_t scriptSlot)
{
    WithScriptControls(programIndex, scriptSlot, [&](BScriptParser* script) {
        if (script != nullptr)
            script->ClearLayoutChanged();
    });
}
