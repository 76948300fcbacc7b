#pragma once
// Control 3 of the full instrument header: holds the place of the
// instrument's performance view and makes it only when the header asks
// (Build), so an instrument without a view has none of its controls.

#include "tessaroui/frontend/DeferredSubFormControl.h"

#include <cstdint>

class PerfViewModule;

class PerfViewSubFormCtrl : public DeferredSubFormControl {
public:
    static constexpr const char* kTypeName = "PerfViewSubFormCtrl";
    static constexpr int32_t kControlId = 3;

    OV::VUX::Form* createForm() override;
    // The instrument and the script slot whose view the control shows (-1:
    // the slot the instrument shows); handed on to a view that exists.
    void SetView(int32_t programIndex, int32_t scriptSlot);
    // Null until built.
    PerfViewModule* GetModule() const { return module_; }

private:
    PerfViewModule* module_ = nullptr;
    int32_t programIndex_ = -1;
    int32_t scriptSlot_ = -1;
};
