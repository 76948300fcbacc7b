#pragma once
// The step modulator's editor, and a modulation row's rescaler table: one
// bar per step from the centre line (the stored value 0..1, 0.5 at the
// centre) and a mark at each step's live
// value (-1..1). A press or drag with the left button sets the steps under
// the pointer (columns a fast drag skips are filled in along the way); the
// right button draws a straight line, set over the steps when it is let go.
// Values snap to twelfths of each half when a division is set. The
// listeners hear (value changed, a StepEditor::Edit record) each step set,
// then after a fill or line its span, then that the edit is done for now.
// The owner writes the values and invalidates. UI thread only.

#include "vux/core/src/controls/Control.h"

#include <array>
#include <cstdint>

class StepEditor : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "StepEditor";
    // A modulation rescaler table has 128.
    static constexpr int32_t kMaxSteps = 128;
    static constexpr int32_t kMinSteps = 1;

    // The record of a value change.
    enum EditKind : int32_t {
        kStepSet = 0,   // one step: step and value
        kLineSet = 1,   // the steps from step to lastStep were set along a line
        kEditDone = 2,  // what one event changed is all told
    };
    struct Edit {
        int32_t kind = kStepSet;
        int32_t step = 0;
        float value = 0.0f;
        int32_t lastStep = 0;
        float lastValue = 0.0f;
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

    uint32_t lineColour = 0xFFFF0000;

private:
    float snapped(float value) const;
    void storeStep(int32_t step, float value);
    void report(const Edit& edit);
    void pressAt(int32_t x, int32_t y);
    void dragTo(int32_t x, int32_t y);
    // The steps under the line from (x1, y1) to (x2, y2) take its heights.
    void fillLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    OV::GP::Point insideRect(int32_t x, int32_t y) const;

    int32_t stepCount_ = 16;
    int32_t snapDivision_ = 0;
    bool dragging_ = false;
    // The last step a drag set, and where the pointer was then.
    int32_t lastStep_ = -1;
    OV::GP::Point lastPoint_{0, 0};
    bool lining_ = false;
    OV::GP::Point lineStart_{0, 0};
    OV::GP::Point lineEnd_{0, 0};
    std::array<float, kMaxSteps> values_{};
    std::array<float, kMaxSteps> live_{};
};
