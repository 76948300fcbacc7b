/*
 * Drives the minimised bank header. It adds itself as listener to the step switches 40 and 41,
 * which the base leaves alone for banks, and turns their value changes into StepBankEntry calls
 * once the base has declined the event. A refresh rewrites the entry's number and name after the
 * base's own controls.
 */
#include "tessaroui/frontend/InstContainerSmall.h"

#include "vux/core/src/controls/TextEditControl.h"

void InstContainerSmall::initialize()
{
    if (isInitialised()) return;
    InstHeaderBase::initialize();
    if (auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(6))) name->setEditMode(1); // read-only: the entry names its instrument
    for (const int32_t id : {40, 41})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    ShowControl(findControl(4), false);
    ShowControl(findControl(24), false);
    UpdateState();
}

void InstContainerSmall::RefreshFromEngine()
{
    InstHeaderBase::RefreshFromEngine();
    if (IsRefreshable()) ShowBankEntry(kEntryLabelId);
}

bool InstContainerSmall::onEvent(int32_t event, void* record, intptr_t extra)
{
    // While the hosting control is hidden the tick stops here, so the meters, the CPU text and
    // FollowBankEntry rest until it shows again.
    if (event == OV::VUX::ToolkitEvent::kTick && !IsHostShown()) return true;
    return InstHeaderBase::onEvent(event, record, extra);
}

bool InstContainerSmall::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (InstHeaderBase::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged || !IsRefreshable()) return false;
    if (controlId != 40 && controlId != 41) return false;
    StepBankEntry(controlId == 40 ? -1 : 1);
    return true;
}

void InstContainerSmall::UpdateState()
{
    InstHeaderBase::UpdateState();
    for (const int32_t id : {kMinimiseId, kEditSwitchId}) ShowControl(findControl(id), true);
}
