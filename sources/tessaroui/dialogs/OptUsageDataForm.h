#pragma once
// The options dialog's Usage Data page: two switches, of which exactly one
// is on, give or refuse the user's consent; the choice is stored at once.
// Nothing is sent before the user chose "Yes".

#include "tessaroui/dialogs/OptSubForm.h"

#include <cstdint>

class OptUsageDataForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptUsageDataForm";
    static constexpr int32_t kFormId = 120;
    static constexpr int32_t kConsentOnId = 56;
    static constexpr int32_t kConsentOffId = 57;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    void ShowChoice(bool allowed);
};
