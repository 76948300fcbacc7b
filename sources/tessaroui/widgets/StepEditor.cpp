#include "tessaroui/widgets/StepEditor.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

void StepEditor::SetStepCount(int32_t count)
{
    stepCount_ = std::clamp(count, kMinSteps, kMaxSteps);
}

void StepEditor::SetValue(int32_t step, float value)
{
    if (step >= 0 && step < kMaxSteps) values_[size_t(step)] = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
}

float StepEditor::GetValue(int32_t step) const
{
    return step >= 0 && step < kMaxSteps ? values_[size_t(step)] : 0.0f;
}

void StepEditor::SetLiveValue(int32_t step, float value)
{
    if (step >= 0 && step < kMaxSteps) live_[size_t(step)] = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

float StepEditor::GetLiveValue(int32_t step) const
{
    return step >= 0 && step < kMaxSteps ? live_[size_t(step)] : 0.0f;
}

int32_t StepEditor::StepAt(int32_t x) const
{
    const int32_t width = rect_.width();
    if (width <= 0 || x < rect_.left || x >= rect_.right) return -1;
    return std::min(int32_t(int64_t(x - rect_.left) * stepCount_ / width), stepCount_ - 1);
}

float StepEditor::ValueAt(int32_t y) const
{
    const int32_t height = rect_.height();
    if (height <= 1) return 0.5f;
    float value = 1.0f - float(std::clamp(y - rect_.top, 0, height - 1)) / float(height - 1);
    // Twelfths of each half around the centre.
    if (snapDivision_ > 0) value = std::round(value * float(2 * snapDivision_)) / float(2 * snapDivision_);
    return std::clamp(value, 0.0f, 1.0f);
}

void StepEditor::editAt(int32_t x, int32_t y)
{
    const int32_t step = StepAt(std::clamp(x, rect_.left, rect_.right - 1));
    if (step < 0) return;
    const float value = ValueAt(y);
    if (values_[size_t(step)] == value) return;
    values_[size_t(step)] = value;
    invalidate(0);
    Edit edit{0, step, value};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &edit, false);
}

bool StepEditor::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse.button != OV::UIA::kLeftButton) return false;
        if (mouse.click == OV::UIA::kButtonUp) {
            if (dragging_) releaseMouse();
            dragging_ = false;
            return true;
        }
        dragging_ = true;
        captureMouse();
        editAt(mouse.x, mouse.y);
        return true;
    }
    if (event == OV::UIA::WindowEvent::kMouseMove && record != nullptr && dragging_) {
        const auto& move = *static_cast<const OV::UIA::MouseMoveRecord*>(record);
        editAt(move.x, move.y);
        return true;
    }
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        dragging_ = false;
        return true;
    }
    return Control::onEvent(event, record, extra);
}

void StepEditor::draw(OV::UIA::Picture& picture)
{
    const int32_t width = rect_.width();
    const int32_t height = rect_.height();
    if (width <= 0 || height <= 0) return;
    picture.fillRect(rect_.left, rect_.top, width, height, backgroundColour);
    const int32_t centre = rect_.top + height / 2;
    for (int32_t s = 0; s < stepCount_; ++s) {
        const int32_t left = rect_.left + int32_t(int64_t(s) * width / stepCount_);
        const int32_t right = rect_.left + int32_t(int64_t(s + 1) * width / stepCount_);
        const int32_t barWidth = std::max(right - left - 1, 1);
        const int32_t y = rect_.top + int32_t(std::lround((1.0f - values_[size_t(s)]) * float(height - 1)));
        picture.fillRect(left, std::min(y, centre), barWidth, std::max(std::abs(centre - y), 1), barColour);
        const int32_t live =
            rect_.top + int32_t(std::lround((1.0f - (live_[size_t(s)] + 1.0f) * 0.5f) * float(height - 1)));
        picture.drawHLine(left, std::clamp(live, rect_.top, rect_.bottom - 1), barWidth, liveColour);
    }
}
