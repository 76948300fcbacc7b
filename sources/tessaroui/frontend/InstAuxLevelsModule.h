#pragma once
// The aux-send strip under a rack slot's header (form 63): the slot's send
// levels to the four aux channels of the outputs, each fader under the name
// of the output that serves as that aux channel; and its host in the rack.

#include "tessaroui/panels/Module.h"
#include "vux/core/src/containers/SubFormControl.h"

#include <cstdint>

class InstAuxLevelsModule : public Module {
public:
    static constexpr const char* kTypeName = "InstAuxLevelsModule";
    static constexpr int32_t kFormId = 63;
    static constexpr int32_t kAuxCount = 4;
    static constexpr int32_t kFirstFaderId = 100;
    static constexpr int32_t kFirstNameLabelId = 1;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    int32_t GetProgramIndex() const override { return slot_ < 0 ? -1 : slot_ * 128; }
    void SetSlot(int32_t slot) { slot_ = slot; }

private:
    int32_t slot_ = -1;
};

class InstAuxLevelsSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstAuxLevelsSubFormControl";
    static const char* getTypeName() { return kTypeName; }

    OV::VUX::Form* createForm() override;
    // The strip follows its header's edges in every direction.
    void attach(OV::VUX::ControlParent* parent) override;

    // Null until the strip exists. The slot is handed on to it.
    InstAuxLevelsModule* GetModule() const { return module_; }
    void SetSlot(int32_t slot);

private:
    InstAuxLevelsModule* module_ = nullptr;
    int32_t slot_ = -1;
};
