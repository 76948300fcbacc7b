#pragma once
// The small form over the wave view's selected loop: its number, a switch
// that auditions it and a button that removes it. It gives up its parts from
// the right as the loop narrows. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class SampleEditorModule;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

class SampleLoopTransport : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "SampleLoopTransport";
    static constexpr int32_t kFormId = 4905;
    static constexpr int32_t kLabelId = 1;
    static constexpr int32_t kPlayId = 46;
    static constexpr int32_t kRemoveId = 3;
    static constexpr int32_t kHeight = 14;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(SampleEditorModule* owner) { owner_ = owner; }
    // 0..7; "Loop %i" with the loop's number from 1. Other values are ignored.
    void SetLoopIndex(int32_t index);
    int32_t GetLoopIndex() const { return loopIndex_; }
    // The play switch shows whether the audition plays.
    void SetPlaying(bool playing);

private:
    void show(OV::VUX::Control* control, bool shown);

    OV::VUX::LabelControl* label_ = nullptr;
    OV::VUX::SwitchControl* playSwitch_ = nullptr;
    OV::VUX::SwitchControl* removeButton_ = nullptr;
    SampleEditorModule* owner_ = nullptr;
    int32_t loopIndex_ = 0;
    bool playing_ = false;
};
