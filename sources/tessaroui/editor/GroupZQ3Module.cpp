#include "tessaroui/editor/GroupZQ3Module.h"

#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <string>

void GroupZQ3Module::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    AttachControl(button, kRetriggerId);
    if (AttachControl(editor_, kEditorId)) binding_.Bind(*editor_);
    RefreshFromEngine();
}

void GroupZQ3Module::refreshPointNumber()
{
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kPointNumberId));
    if (label == nullptr || editor_ == nullptr) return;
    const auto count = static_cast<int32_t>(editor_->GetStages().size());
    const int32_t selected = editor_->GetSelectedStage();
    label->setText(selected >= 0 && selected < count ? std::to_string(selected + 1) + "/" + std::to_string(count) : "-");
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
    refreshPointNumber();
}

bool GroupZQ3Module::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    // The binding writes the editor's changes; the panel shows the selection.
    if (controlId == kEditorId) {
        refreshPointNumber();
        return false;
    }
    return WriteControlValue(controlId, code, data);
}
