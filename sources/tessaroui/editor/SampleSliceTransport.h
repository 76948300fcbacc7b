#pragma once
// The small form over the wave view's selected slice: a switch that
// auditions the slice, a button that removes it and one that locks or
// unlocks it. It gives up the lock, then the play switch, as the slice
// narrows. Its host control has no behaviour of its own. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <array>
#include <cstdint>

class SampleEditorModule;

namespace OV::VUX {
class SwitchControl;
} // namespace OV::VUX

class SampleSliceTransport : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "SampleSliceTransport";
    static constexpr int32_t kFormId = 4903;
    static constexpr int32_t kPlayId = 46;
    static constexpr int32_t kRemoveId = 3;
    static constexpr int32_t kLockId = 4;
    static constexpr int32_t kHeight = 14;
    // Widths from which the play switch and the lock button show.
    static constexpr int32_t kPlayWidth = 13;
    static constexpr int32_t kLockWidth = 30;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(SampleEditorModule* owner) { owner_ = owner; }
    void SetSliceIndex(int32_t index) { sliceIndex_ = index; }
    int32_t GetSliceIndex() const { return sliceIndex_; }
    // The play switch shows whether the audition plays.
    void SetPlaying(bool playing);

private:
    // Play, remove, lock: laid out in this order from the left.
    std::array<OV::VUX::SwitchControl*, 3> controls_{};
    int32_t sliceIndex_ = 0;
    SampleEditorModule* owner_ = nullptr;
};

class SampleSliceTransportSFC : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "SampleSliceTransportSFC";
};
