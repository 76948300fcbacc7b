#pragma once
// The multi-stage envelope panel of a group's modulators (form 170) on the
// modulator frame: the breakpoint editor bound to the envelope, Retrigger,
// and the selected point's number, times, level and slope. UI thread only.

#include "tessaroui/editor/GroupIntModBaseModule.h"
#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"

#include <cstdint>

class ZQ3EnvelopeControl;

class GroupZQ3Module : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupZQ3Module";
    static constexpr int32_t kFormId = 170;
    static constexpr int32_t kEditorId = 1;
    static constexpr int32_t kRetriggerId = 21;
    static constexpr int32_t kPointNumberId = 22;
    static constexpr int32_t kAbsoluteTimeId = 18;
    static constexpr int32_t kDeltaTimeId = 19;
    static constexpr int32_t kLevelId = 20;
    static constexpr int32_t kSlopeId = 23;

    GroupZQ3Module() : GroupIntModBaseModule("Flex Envelope") {}
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    ZQ3EnvelopeControl* GetEditor() const { return editor_; }

private:
    // The selected point's number, time, time since the previous point,
    // level and slope; "-" without a selection.
    void refreshPointLabels();

    ZQ3EnvelopeControl* editor_ = nullptr;
    ZQ3EnvelopeControlBinding binding_;
};
