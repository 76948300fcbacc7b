#pragma once
// The step modulator's editor, and a modulation row's rescaler table: one
// bar per step from the centre line (the stored value 0..1, 0.5 at the
// centre) and a mark at each step's live
// value (-1..1). A press or drag sets the steps under the pointer, snapped
// to twelfths of each half when a division is set, and tells the listeners
// (value changed, a StepEditor::Edit record) per step it changed. The owner
// writes the values and invalidates. UI thread only.

#include "vux/core/src/controls/Control.h"

#include <array>
#include <cstdint>

class StepEditor : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "StepEditor";
    // A modulation rescaler table has 128.
    static constexpr int32_t kMaxSteps = 128;
    static constexpr int32_t kMinSteps = 1;

    // The record of a value change: kind 0, the step and its new value.
    struct Edit {
        int32_t kind = 0;
        int32_t step = 0;
        float value = 0.0f;
    };

    StepEditor() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    // Clamped to 1..128.
    void SetStepCount(int32_t count);
    int32_t GetStepCount() const { return stepCount_; }
    // Nothing for a step outside 0..127; values clamp to 0..1 and -1..1.
    void SetValue(int32_t step, float value);
    float GetValue(int32_t step) const;
    void SetLiveValue(int32_t step, float value);
    float GetLiveValue(int32_t step) const;
    // 12 or 0 (free values).
    void SetSnapDivision(int32_t division) { snapDivision_ = division > 0 ? division : 0; }
    int32_t GetSnapDivision() const { return snapDivision_; }
    // The step under x, -1 outside the steps.
    int32_t StepAt(int32_t x) const;
    // The value at y, snapped when a division is set.
    float ValueAt(int32_t y) const;

    uint32_t backgroundColour = 0xFF00161A;
    uint32_t barColour = 0xFF808080;
    uint32_t liveColour = 0xFFFEFFC2;

private:
    void editAt(int32_t x, int32_t y);

    int32_t stepCount_ = 16;
    int32_t snapDivision_ = 0;
    bool dragging_ = false;
    std::array<float, kMaxSteps> values_{};
    std::array<float, kMaxSteps> live_{};
};
