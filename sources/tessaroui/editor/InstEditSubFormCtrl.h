#pragma once
// The control a rack form carries where an editor panel goes: it makes the
// panel by the form type name it was given and hands it the location its
// owner assigned to the place, before the panel initialises. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"

#include <cstdint>

class InstEditModule;

class InstEditSubFormCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstEditSubFormCtrl";

    OV::VUX::Form* createForm() override;

    // Null until attached, or when the form type is no panel.
    InstEditModule* GetPanel() const { return panel_; }
    int32_t GetSlotIndex() const { return slotIndex_; }
    int32_t GetLocationKind() const { return locationKind_; }
    bool FollowsSelectedBus() const { return followsSelectedBus_; }
    // These write through to a panel that exists already.
    void SetSlotIndex(int32_t slot);
    void SetLocationKind(int32_t kind);
    void SetFollowsSelectedBus(bool follows);

private:
    InstEditModule* panel_ = nullptr;
    int32_t slotIndex_ = -1;
    int32_t locationKind_ = 0;
    bool followsSelectedBus_ = false;
};
