/*
 * Edits a step modulator: a bar editor for the step values, controls for rate, step count,
 * retrigger and one-shot, and a tools menu with reset and snap. The step values share one
 * parameter number, and currentStep_ selects the step, so it is set before each single read or
 * write of a step. RefreshFromEngine updates the controls and the snap state, then RefreshDisplay
 * reloads the bars. Between refreshes, onEvent uses the toolkit's tick to notice changed
 * parameters and to draw the live modulated values.
 */
#include "tessaroui/editor/GroupStepModModule.h"

#include "engine/editing/GroupModulatorEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/StepEditor.h"
#include "tessaroui/widgets/ValueEditEx.h"

#include "vux/core/src/controls/SwitchControl.h"

namespace {

constexpr const char* kStepResetText = "reset   ";
constexpr const char* kStepSnapText = "snap 1 / 12   ";
constexpr int32_t kStepRateParameter = 464;
// The parameter whose scale shows a step's modulated value.
constexpr int32_t kStepLiveParameter = 475;
// The snap entry's place in the tools menu.
constexpr int32_t kStepSnapEntry = 1;
// The menu's marks are 1 and 2, so a bool cannot be passed in their place: false would be 0, which
// is neither.
constexpr int32_t kStepSnapUnchecked = 2;
constexpr int32_t kStepSnapChecked = 1;

bool isStepModulatorBlock(const BParInternalMod* modulator)
{
    return modulator != nullptr && modulator->modulatorKind == BParInternalMod::kStepModulator;
}

} // namespace

void GroupStepModModule::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    ComboKnob* knob = nullptr;
    if (AttachControl(knob, kRateKnobId)) knob->SetUnitText("p");
    ValueEditEx* edit = nullptr;
    if (AttachControl(edit, kStepCountId)) edit->SetRange("#", 3, StepEditor::kMaxSteps, 1);
    OV::VUX::SwitchControl* button = nullptr;
    AttachControl(button, kRetriggerId);
    AttachControl(button, kOneShotId);
    AttachControl(editor_, kEditorId);
    ButtonMenuControlWrapper* menu = nullptr;
    if (AttachControl(menu, kToolsMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // The order matters: reset takes position 0 and snap position 1, the place kStepSnapEntry
        // refers to. An entry inserted before snap would receive the check mark instead.
        popup.addItem(kStepResetText, kStepResetText, kResetCommand);
        popup.addItem(kStepSnapText, kStepSnapText, kSnapCommand);
        popup.setItemChecked(kStepSnapEntry, kStepSnapUnchecked);
    }
    RefreshFromEngine();
}

// Asks the engine each time, so the panel keeps no copy that could go stale. Without an engine the
// answer is false.
bool GroupStepModModule::snapped()
{
    BEngineOperations* engine = GetEngine();
    return engine != nullptr &&
           IsStepModulatorSnapped(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(), GetModulatorSlot());
}

void GroupStepModModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    // The slot may hold another kind of modulator or none; its parameters must not be read as step
    // values.
    if (!isStepModulatorBlock(GetModulator())) return;
    const bool snap = snapped();
    ButtonMenuControlWrapper* menu = nullptr;
    if (GetSwitchControl(menu, kToolsMenuId)) menu->GetPopupMenu().setItemChecked(kStepSnapEntry, snap ? kStepSnapChecked : kStepSnapUnchecked);
    // The check mark and the editor's grid are set from the same reading, so they agree. Division
    // 0 stands for no snapping.
    if (editor_ != nullptr) editor_->SetSnapDivision(snap ? kSnapDivision : 0);
    RefreshControls({kRateKnobId, kStepCountId, kRetriggerId, kOneShotId});
    RefreshDisplay();
}

void GroupStepModModule::RefreshDisplay()
{
    if (editor_ == nullptr || !isStepModulatorBlock(GetModulator())) return;
    // The count is set first because the loop below takes its limit from the editor.
    editor_->SetStepCount(ReadParameter(kStepCountParameter, kValuePlain).GetInt());
    // The loop borrows currentStep_ to address each step in turn. Without restoring it, a refresh
    // during editing would move the selection to the last step.
    const int32_t selected = currentStep_;
    for (int32_t step = 0; step < editor_->GetStepCount(); ++step) {
        currentStep_ = step;
        editor_->SetValue(step, Normalized(kStepParameter));
    }
    currentStep_ = selected;
    editor_->invalidate(0);
}

void GroupStepModModule::onToolChosen(int32_t command)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    if (command == kResetCommand) {
        // Every position, also those past the step count.
        for (int32_t step = 0; step < StepEditor::kMaxSteps; ++step) {
            currentStep_ = step;
            SetParameter(kStepParameter, 0.0f, -1, true);
        }
        // One redraw after the loop is enough, as the bars are reloaded from the engine together.
        RefreshDisplay();
        return;
    }
    if (command != kSnapCommand) return;
    // The new state is the opposite of the engine's, not of the menu's check mark. The full
    // refresh afterwards brings mark and grid into line.
    const bool snap = !snapped();
    SetStepModulatorSnapped(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(), GetModulatorSlot(), snap);
    RefreshFromEngine();
}

// The base class is asked first, and what it handles goes no further. The step editor and the
// tools menu have their own branches because their data is not a plain control value; the
// remaining controls go through WriteControlValue.
bool GroupStepModModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kEditorId) {
        const auto* edit = static_cast<const StepEditor::Edit*>(data);
        // Edits of another kind, or without a record, count as handled but write nothing.
        if (edit == nullptr || edit->kind != 0) return true;
        currentStep_ = edit->step;
        SetParameter(kStepParameter, edit->value, -1, true);
        return true;
    }
    if (controlId == kToolsMenuId) {
        ButtonMenuControlWrapper* menu = nullptr;
        const OV::VUX::PopupMenu::Item* item = GetSwitchControl(menu, kToolsMenuId) ? menu->ChosenItem() : nullptr;
        if (item != nullptr) onToolChosen(static_cast<int32_t>(item->id));
        return true;
    }
    if (!WriteControlValue(controlId, code, data)) return false;
    // A new count changes which steps the editor has, so their values are loaded again.
    if (controlId == kStepCountId) RefreshDisplay();
    return true;
}

void GroupStepModModule::refreshLiveValues()
{
    BEngineOperations* engine = GetEngine();
    if (editor_ == nullptr || engine == nullptr) return;
    for (int32_t step = 0; step < editor_->GetStepCount(); ++step) {
        // Steps are consecutive modulation targets, so step 3 is read at kFirstStepTarget + 3. A
        // negative result means no modulation and must be caught before scaling, as -1 would
        // become -3. Other values are stretched from 0..1 to -1..1: 0.75 gives 0.5 and 0.5 gives
        // 0.
        const float v = engine->PanelQueries().GetLiveTargetValue(GetModulatorSlot(), kFirstStepTarget + step, kStepLiveParameter);
        // A step nobody modulates shows 0.
        editor_->SetLiveValue(step, v < 0.0f ? 0.0f : 2.0f * v - 1.0f);
    }
    editor_->invalidate(0);
}

bool GroupStepModModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The kind is tested on each tick because the slot's modulator can change while the panel
    // exists. Bars are reloaded when a watched parameter has changed, while live values are
    // fetched every time. The event then goes on to the base class in either case, and its result
    // is returned.
    if (event == OV::VUX::ToolkitEvent::kTick && isStepModulatorBlock(GetModulator())) {
        if (AnyParameterChanged({kStepRateParameter, kStepParameter, kStepCountParameter})) RefreshDisplay();
        refreshLiveValues();
    }
    return GroupIntModBaseModule::onEvent(event, record, extra);
}
