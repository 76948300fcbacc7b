#include "tessaroui/editor/GroupZQ3Module.h"

#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <cstdio>
#include <string>
#include <vector>

void GroupZQ3Module::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    AttachControl(button, kRetriggerId);
    if (AttachControl(editor_, kEditorId)) binding_.Bind(*editor_);
    RefreshFromEngine();
}

void GroupZQ3Module::refreshPointLabels()
{
    if (editor_ == nullptr) return;
    const std::vector<ZQ3Stage>& stages = editor_->GetStages();
    const auto count = static_cast<int32_t>(stages.size());
    const int32_t selected = editor_->GetSelectedStage();
    const bool shown = selected >= 0 && selected < count;
    const auto number = [](float value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.2f", double(value));
        return std::string(text);
    };
    const auto set = [this, shown](int32_t id, const std::string& text) {
        if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(id))) label->setText(shown ? text : "-");
    };
    const ZQ3Stage stage = shown ? stages[size_t(selected)] : ZQ3Stage{};
    set(kPointNumberId, std::to_string(selected + 1) + "/" + std::to_string(count));
    set(kAbsoluteTimeId, number(editor_->GetPointTime(selected)));
    // The first point's delta is its time.
    set(kDeltaTimeId, number(stage.time));
    set(kLevelId, number(stage.level));
    set(kSlopeId, number(stage.curve));
}

void GroupZQ3Module::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    const BParInternalMod* modulator = GetModulator();
    if (modulator == nullptr || modulator->modulatorKind != BParInternalMod::kEnvelope ||
        modulator->env.envelopeType != BParEnv::kZQ3)
        return;
    RefreshControls({kRetriggerId});
    binding_.SetEnvelope(GetEngine(), GetProgramIndex(), GetGroupIndex(), GetModulatorSlot());
    refreshPointLabels();
}

bool GroupZQ3Module::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    // The binding writes the editor's changes; the panel shows the selection.
    if (controlId == kEditorId) {
        refreshPointLabels();
        return false;
    }
    return WriteControlValue(controlId, code, data);
}
