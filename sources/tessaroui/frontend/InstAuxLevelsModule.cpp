/*
 * Shows four send faders, each with a name taken from the rack's outputs, inside a host control
 * that creates the strip. The host passes its slot to the module, from which the program index
 * follows; while the slot is negative, refreshing does nothing. Fader changes go to OnFaderEvent,
 * and a refresh brings the faders and names up to date.
 */
#include "tessaroui/frontend/InstAuxLevelsModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "vux/core/src/controls/LabelControl.h"

#include <string>

void InstAuxLevelsModule::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    // The faders' aux send parameters come from the control-to-parameter table.
    for (int32_t k = 0; k < kAuxCount; ++k) {
        ComboFader* fader = nullptr;
        AttachControl(fader, kFirstFaderId + k);
    }
}

void InstAuxLevelsModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || GetProgramIndex() < 0 || GetEngine() == nullptr) return;
    // The placeholder stays for an aux channel that no output with channels serves.
    std::string names[kAuxCount] = {"???", "???", "???", "???"};
    const BOutputConfiguration& outputs = GetEngine()->GetRack()->GetOutputConfiguration();
    // A later output with the same aux index names it.
    for (const BOutputConfiguration::OutputPartition& output : outputs.partitions)
        if (output.numChannels > 0 && output.auxIdx >= 0 && output.auxIdx < kAuxCount) names[output.auxIdx] = output.name;
    for (int32_t k = 0; k < kAuxCount; ++k) {
        if (auto* fader = dynamic_cast<ComboFader*>(findControl(kFirstFaderId + k))) RefreshKnobValue(*fader);
        auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kFirstNameLabelId + k));
        if (label != nullptr && label->getText() != names[k]) label->setText(names[k]);
    }
}

bool InstAuxLevelsModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // Only ids 100 to 103 pass. The cast below is unchecked, so these controls must send a
    // FaderEventInfo with this notice.
    if (code != OV::VUX::ControlNotice::kValueChanged || controlId < kFirstFaderId ||
        controlId >= kFirstFaderId + kAuxCount || data == nullptr)
        return false;
    OnFaderEvent(*static_cast<const FaderEventInfo*>(data));
    return true;
}

OV::VUX::Form* InstAuxLevelsSubFormControl::createForm()
{
    module_ = new InstAuxLevelsModule();
    // Hands over a slot that was set before the strip existed; slot 2, for example, gives program
    // index 256.
    module_->SetSlot(slot_);
    return module_;
}

void InstAuxLevelsSubFormControl::attach(OV::VUX::ControlParent* parent)
{
    OV::VUX::SubFormControl::attach(parent);
    // Adds to the anchors already set instead of replacing them.
    setAnchors(getAnchors() | 0xF);
}

void InstAuxLevelsSubFormControl::SetSlot(int32_t slot)
{
    slot_ = slot;
    if (module_ != nullptr) module_->SetSlot(slot);
}
