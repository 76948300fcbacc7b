#pragma once
// The Usage Data page of the "Options" dialog: the user's consent to
// anonymous usage data, stored the moment it is given or withdrawn, and the
// privacy policy opened in the web browser. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

class OptUsageDataForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptUsageDataForm";
    static constexpr int32_t kFormId = 120;
    static constexpr int32_t kYesId = 56;
    static constexpr int32_t kNoId = 57;
    static constexpr int32_t kPrivacyPolicyId = 58;
    static constexpr const char* kPrivacyPolicyUrl = "https://www.orvelle.com/privacy";

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    void showConsent(bool enabled);
};
