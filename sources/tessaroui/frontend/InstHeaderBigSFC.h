#pragma once
// The host of a full instrument header, in the rack's header frame or at the
// top of the instrument editor.

#include "vux/core/src/containers/SubFormControl.h"

class InstHeaderBig;

class InstHeaderBigSFC : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstHeaderBigSFC";
    static const char* getTypeName() { return kTypeName; }

    // In the rack's header frame the frame's host keeps the header; elsewhere this control does.
    OV::VUX::Form* createForm() override;
    InstHeaderBig* GetModule() const { return module_; }

private:
    InstHeaderBig* module_ = nullptr;
};
