#pragma once
// The frame of a full instrument header in the rack (form 160): the header
// (form 134) over the instrument's performance view.

#include "vux/core/src/forms/Form.h"

#include <cstdint>

class InstHeaderBaseSFC;

class InstHeaderForm : public OV::VUX::Form {
public:
    static constexpr const char* kTypeName = "InstHeaderForm";
    static constexpr int32_t kFormId = 160;

    // The rack's control that shows this form.
    InstHeaderBaseSFC* GetHostControl() const { return hostControl_; }
    void SetHostControl(InstHeaderBaseSFC* control) { hostControl_ = control; }

private:
    InstHeaderBaseSFC* hostControl_ = nullptr;
};
