/*
 * Connects two knobs and an output menu to the selected bus through the helpers inherited from
 * InstEditModule. RefreshFromEngine loads the engine's values into the controls, and
 * onControlEvent carries the user's changes back. A new output choice is also announced through
 * the form manager.
 */
#include "tessaroui/editor/InstBusAmpModule.h"

#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"

void InstBusAmpModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    // The knobs' parameters come from the control-to-parameter table.
    ComboKnob* knob = nullptr;
    if (AttachControl(knob, kVolumeKnobId)) knob->SetUnitText("o");
    AttachControl(knob, kPanKnobId);
    if (AttachControl(outputMenu_, kOutputMenuId)) outputMenu_->SetCaptionFollowsSelection(true);
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void InstBusAmpModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || GetProgramIndex() < 0 || GetEngine() == nullptr) return;
    for (int32_t id : {kVolumeKnobId, kPanKnobId})
        if (auto* knob = dynamic_cast<ComboKnob*>(findControl(id))) RefreshKnob(*knob);
    if (outputMenu_ == nullptr) return;
    // The entries are filled in again before the menu is refreshed, so the current choice is
    // looked up in an up-to-date list.
    FillOutputMenu(outputMenu_->GetPopupMenu(), kBusOutputMenu);
    RefreshButtonMenu(*outputMenu_);
}

bool InstBusAmpModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // A knob event without data falls through to the menu test below and is reported as not
    // handled.
    if ((controlId == kVolumeKnobId || controlId == kPanKnobId) && data != nullptr) {
        OnKnobEvent(*static_cast<const KnobEventInfo*>(data));
        return true;
    }
    if (controlId != kOutputMenuId || outputMenu_ == nullptr) return false;
    OnMenuControlEvent(*outputMenu_);
    const ModuleNotification entry{GetProgramIndex(), 1};
    NotifyFormManager(&entry, true);
    return true;
}
