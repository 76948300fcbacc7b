#pragma once
// The DFD page of the "Options" dialog: one preload buffer size for every
// instrument's streamed samples in place of each one's own. While the
// override is on, a new size re-prepares the streaming of every instrument
// once a drag of the slider ends; switching the override re-prepares it
// either way. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

class OptDFDForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptDFDForm";
    static constexpr int32_t kFormId = 118;
    static constexpr int32_t kOverrideId = 42;
    static constexpr int32_t kSliderId = 30;
    static constexpr int32_t kSizeLabelId = 14;
    // Sizes are 1 to 40 steps of 6 kB.
    static constexpr int32_t kSizeStep = 6144;
    static constexpr int32_t kSteps = 40;

    // This page truncates: (trunc(p x 39) + 1) x 6144.
    static int32_t SizeOfPosition(float position);
    static float PositionOfSize(int32_t size);

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdatePreloadSizeText();

private:
    // Suspends the engine around re-preparing every instrument's streaming.
    void applyToEngine();
};
