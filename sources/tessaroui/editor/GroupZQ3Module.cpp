/*
 * Keeps an envelope editor, its switches and its point labels in step with one multi-stage
 * envelope of the engine. The binding carries edits between the editor and the envelope, so the
 * panel itself only points it at the current modulator and reads back the sync state.
 * RefreshFromEngine must set the binding's envelope before the Tempo Sync switch and the labels
 * are filled, as both take their state from it. Editor events refresh the labels, and controls
 * without special handling go to WriteControlValue.
 */
#include "tessaroui/editor/GroupZQ3Module.h"

#include "engine/core/BEngineTypes.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

void GroupZQ3Module::initialize()
{
    // A second call must not attach the controls or bind the editor again. The refresh comes last
    // because it fills the controls attached here.
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    for (const int32_t id : {kModeId, kRetriggerId, kTempoSyncId}) AttachControl(button, id);
    if (AttachControl(editor_, kEditorId)) binding_.Bind(*editor_);
    RefreshFromEngine();
}

std::string GroupZQ3Module::NoteFraction(float milliseconds, float division)
{
    // At 500 ms a beat a whole note lasts 2000 ms, so 750 ms on a 1/16 grid is 750 * 16 / 2000 = 6
    // sixteenths, which the loop reduces to 3/8. A part of a grid step is dropped.
    const double whole = std::floor(double(milliseconds) * double(division) / 2000.0);
    // A time or grid no count can hold shows as none.
    auto numerator = std::isfinite(whole) ? int64_t(std::clamp(whole, -1e9, 1e9)) : 0;
    auto denominator = int64_t(std::clamp(double(division), 1.0, 1e9));
    // The numerator test keeps a zero on its grid: 0/16 stays 0/16 rather than shrinking to 0/1.
    while (numerator % 2 == 0 && denominator % 2 == 0 && numerator > 1 && denominator > 1) {
        numerator /= 2;
        denominator /= 2;
    }
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

void GroupZQ3Module::refreshPointLabels()
{
    if (editor_ == nullptr) return;
    const std::vector<ZQ3Stage>& stages = editor_->GetStages();
    const auto count = static_cast<int32_t>(stages.size());
    // The selection may lie outside the stages; shown then makes set() write "-" whatever text it
    // is given.
    const int32_t selected = editor_->GetSelectedStage();
    const bool shown = selected >= 0 && selected < count;
    const auto number = [](float value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.2f", double(value));
        return std::string(text);
    };
    const bool synced = binding_.IsTempoSynced();
    const float division = editor_->GetGridDivision();
    const auto time = [&](float value) { return synced ? NoteFraction(value, division) : number(value); };
    const auto set = [this, shown](int32_t id, const std::string& text) {
        if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(id))) label->setText(shown ? text : "-");
    };
    // Without a selection an empty stage stands in, so the texts below can still be built before
    // set() discards them.
    const ZQ3Stage stage = shown ? stages[size_t(selected)] : ZQ3Stage{};
    set(kPointNumberId, std::to_string(selected + 1) + "/" + std::to_string(count));
    set(kAbsoluteTimeId, time(editor_->GetPointTime(selected)));
    // The first point's delta is its time.
    set(kDeltaTimeId, time(stage.time));
    set(kLevelId, number(stage.level));
    set(kSlopeId, number(stage.curve));
}

void GroupZQ3Module::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    const BParInternalMod* modulator = GetModulator();
    // The slot may hold another kind of modulator or envelope; binding the editor to that would
    // show the wrong data.
    if (modulator == nullptr || modulator->modulatorKind != BParInternalMod::kEnvelope ||
        modulator->env.envelopeType != BParEnv::kZQ3)
        return;
    RefreshControls({kRetriggerId});
    binding_.SetEnvelope(GetEngine(), GetProgramIndex(), GetGroupIndex(), GetModulatorSlot());
    if (auto* sync = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTempoSyncId)))
        sync->setState(binding_.IsTempoSynced() ? 1 : 0);
    // State 0 means later points move along. onControlEvent reads the switch with the same
    // meaning, so the two must change together.
    if (auto* mode = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kModeId)); mode != nullptr && editor_ != nullptr)
        mode->setState(editor_->GetMoveFollowing() ? 0 : 1);
    refreshPointLabels();
}

void GroupZQ3Module::onTempoSyncSwitch()
{
    // The undo step is recorded only once the binding took the change, so a refused one leaves no
    // empty step behind.
    auto* sync = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTempoSyncId));
    BEngineOperations* engine = GetEngine();
    if (sync == nullptr || engine == nullptr) return;
    // The times stay where the editor shows them; a refused write shows the
    // envelope's own state again.
    if (binding_.SetTempoSync(sync->getState() > 0))
        engine->RecordGestureEndUndoStep(GetProgramIndex(), BEngineTypes::kUndoValueChanged, kFormId, kTempoSyncId);
    sync->setState(binding_.IsTempoSynced() ? 1 : 0);
    refreshPointLabels();
    if (editor_ != nullptr) editor_->invalidate(0);
}

bool GroupZQ3Module::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    // The binding writes the editor's changes; the panel shows the selection.
    if (controlId == kEditorId) {
        // Returning false leaves the event open to other handlers after the labels are updated.
        refreshPointLabels();
        return false;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kModeId) {
        auto* mode = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kModeId));
        if (mode != nullptr && editor_ != nullptr) editor_->SetMoveFollowing(mode->getState() == 0);
        return true;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kTempoSyncId) {
        onTempoSyncSwitch();
        return true;
    }
    // Retrigger has no branch above and is written here.
    return WriteControlValue(controlId, code, data);
}
