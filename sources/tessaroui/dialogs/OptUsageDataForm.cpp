#include "tessaroui/dialogs/OptUsageDataForm.h"

#include "usagedata/BUsageData.h"
#include "vux/core/src/controls/SwitchControl.h"

void OptUsageDataForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    for (const int32_t id : {kConsentOnId, kConsentOffId})
        if (auto* choice = dynamic_cast<OV::VUX::SwitchControl*>(findControl(id))) choice->addListener(this);
    // No choice yet shows "No": nothing is sent until the user says yes.
    ShowChoice(BUsageData::isTransferAllowed());
}

void OptUsageDataForm::ShowChoice(bool allowed)
{
    for (const int32_t id : {kConsentOnId, kConsentOffId}) {
        auto* choice = dynamic_cast<OV::VUX::SwitchControl*>(findControl(id));
        if (choice == nullptr) continue;
        choice->setState((id == kConsentOnId) == allowed ? 1 : 0);
        choice->invalidate(OV::VUX::Control::kAllDirty);
    }
}

bool OptUsageDataForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kConsentOnId || controlId == kConsentOffId) {
        const bool allowed = controlId == kConsentOnId;
        BUsageData::setTransferAllowed(allowed);
        ShowChoice(allowed);
    }
    return true;
}
