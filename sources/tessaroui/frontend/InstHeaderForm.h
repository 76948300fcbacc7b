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

    static constexpr int32_t kBackgroundLabelId = 4;
    static constexpr int32_t kProgressTrackId = 2;
    static constexpr int32_t kProgressFillId = 6;

    // The background label over the whole form in the header's colour, the
    // loading-progress bar hidden.
    void initialize() override;
    int32_t GetProgressFullWidth() const { return progressFullWidth_; }

    // The rack's control that shows this form.
    InstHeaderBaseSFC* GetHostControl() const { return hostControl_; }
    void SetHostControl(InstHeaderBaseSFC* control) { hostControl_ = control; }

private:
    InstHeaderBaseSFC* hostControl_ = nullptr;
    int32_t progressFullWidth_ = 0;
};
