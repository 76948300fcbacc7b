/*
 * Adapts the common instrument header to a compact form by hiding some controls and moving others.
 * Each override leans on InstHeaderBase: setup, refresh and state update run the base first and
 * then correct its result, while the event handlers pick out a few cases and pass on the rest.
 */
#include "tessaroui/frontend/InstHeaderSmall.h"

#include "engine/face/BEngineOperations.h"
#include "vux/core/src/controls/LevelMonitorControl.h"

void InstHeaderSmall::initialize()
{
    // A second run would add this form as a listener to the name edit again.
    if (isInitialised()) return;
    InstHeaderBase::initialize();
    if (OV::VUX::Control* name = findControl(kNameEditId)) name->addListener(this);
    ShowControl(findControl(kChannelLabelId), false);
    ShowControl(findControl(kMidiInLampId), false);
    ShowControl(findControl(kBannerLabelId), false);
    setBackgroundColor(kHeaderColour);
    UpdateState();
}

void InstHeaderSmall::RefreshFromEngine()
{
    InstHeaderBase::RefreshFromEngine();
    if (IsRefreshable() && IsSlotUsed()) ShowInstrumentName();
}

bool InstHeaderSmall::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event != OV::VUX::ToolkitEvent::kTick) return InstHeaderBase::onEvent(event, record, extra);
    // While the host is hidden the tick ends here, so the base does no work for it either.
    if (!IsHostShown()) return true;
    auto* lamp = dynamic_cast<OV::VUX::LevelMonitorControl*>(findControl(kMidiInLampId));
    if (lamp != nullptr && lamp->isVisible() && IsRefreshable())
        lamp->setLevel(GetEngine()->TakeMidiActivity(GetSlot()) ? 5 : 0);
    return InstHeaderBase::onEvent(event, record, extra);
}

bool InstHeaderSmall::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // Name edit events bypass the base handler, unless the header is not refreshable.
    if (controlId == kNameEditId && IsRefreshable()) return OnNameEditEvent(code);
    if (InstHeaderBase::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged || !IsRefreshable()) return false;
    if (controlId == kEditSwitchId) {
        OnEditSwitch();
        return true;
    }
    return false;
}

void InstHeaderSmall::UpdateState()
{
    // The base runs first, as the lines below override its visibility and positions.
    InstHeaderBase::UpdateState();
    ShowControl(findControl(kMinimiseId), true);
    if (OV::VUX::Control* maximise = findControl(kMinimiseId)) MoveControlTo(kMinimiseId, maximise->getRect().left, 17);
    ShowControl(findControl(kEditSwitchId), true);
    ShowHeaderFrame(true);
    if (OV::VUX::Control* name = findControl(kNameEditId)) MoveControlTo(kNameEditId, 70, name->getRect().top);
}
