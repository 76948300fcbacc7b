/*
 * Keeps the two consent switches opposite to each other and in step with the stored permission:
 * initialize shows what is stored, and a click stores the choice before both switches are redrawn.
 */
#include "tessaroui/dialogs/OptUsageDataForm.h"

#include "tessaroui/dialogs/OptPageControls.h"
#include "uia/ShellHelpers.h"
#include "usagedata/BUsageData.h"

void OptUsageDataForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    const bool enabled = BUsageData::isTransferAllowed();
    OptListenToSwitch(*this, kYesId, enabled);
    OptListenToSwitch(*this, kNoId, !enabled);
    if (auto* link = findControl(kPrivacyPolicyId)) link->addListener(this);
}

void OptUsageDataForm::showConsent(bool enabled)
{
    BUsageData::setTransferAllowed(enabled);
    OptShowSwitch(*this, kYesId, enabled);
    OptShowSwitch(*this, kNoId, !enabled);
}

bool OptUsageDataForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // The clicked id decides, not the switch's state, so clicking "Yes" twice still leaves it on.
    if (controlId == kYesId || controlId == kNoId) showConsent(controlId == kYesId);
    // Without a browser to open it nothing is said.
    if (controlId == kPrivacyPolicyId) OV::UIA::openUrl(kPrivacyPolicyUrl);
    return true;
}
