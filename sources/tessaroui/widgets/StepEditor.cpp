/*
 * Turns mouse input over a row of bars into step values and paints them. onEvent sends the left
 * button to pressAt and dragTo and the right button's line to fillLine; these store through
 * storeStep, which reports each step, and close with an edit-done report. StepAt and ValueAt map
 * pixels in rect_ to a step and a value, and draw maps the other way. The public setters fill the
 * same arrays but neither report nor repaint.
 */
#include "tessaroui/widgets/StepEditor.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

void StepEditor::SetStepCount(int32_t count)
{
    // Entries past the new count stay in the arrays, so raising the count again brings them back.
    // The minimum of 1 keeps draw from dividing by zero.
    stepCount_ = std::clamp(count, kMinSteps, kMaxSteps);
}

void StepEditor::SetValue(int32_t step, float value)
{
    // The finite test has to come first, because std::clamp hands a NaN straight through. The
    // bound is kMaxSteps rather than stepCount_, so values may be set before the count.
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
    // With 16 steps on 100 pixels, an offset of 50 gives 50 * 16 / 100 = step 8. The product is
    // 64-bit so that it cannot overflow.
    return std::min(int32_t(int64_t(x - rect_.left) * stepCount_ / width), stepCount_ - 1);
}

// A division of 12 makes a grid of 24ths: 0.51 * 24 = 12.24 rounds to 12 and gives 0.5. The centre
// lies on the grid for any division.
float StepEditor::snapped(float value) const
{
    // Twelfths of each half around the centre.
    if (snapDivision_ > 0) value = std::round(value * float(2 * snapDivision_)) / float(2 * snapDivision_);
    return std::clamp(value, 0.0f, 1.0f);
}

float StepEditor::ValueAt(int32_t y) const
{
    const int32_t height = rect_.height();
    // A single row would divide by zero below, so it counts as the centre.
    if (height <= 1) return 0.5f;
    // In a height of 101, a y 25 rows below the top gives 1 - 25 / 100 = 0.75. Rows above or below
    // the control count as its edge rows.
    return snapped(1.0f - float(std::clamp(y - rect_.top, 0, height - 1)) / float(height - 1));
}

OV::GP::Point StepEditor::insideRect(int32_t x, int32_t y) const
{
    // The inner max keeps the upper bound from falling below the lower one in an empty rectangle,
    // which std::clamp does not allow. The limit is right - 1 because StepAt rejects right itself.
    return {std::clamp(x, rect_.left, std::max(rect_.left, rect_.right - 1)),
            std::clamp(y, rect_.top, std::max(rect_.top, rect_.bottom - 1))};
}

void StepEditor::report(const Edit& edit)
{
    // Listeners get a pointer to this local copy, so they must not keep it after the call.
    Edit record = edit;
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &record, false);
}

void StepEditor::storeStep(int32_t step, float value)
{
    // There is no range check: step must come from StepAt. The value is stored before the report,
    // so a listener calling GetValue already sees it.
    values_[size_t(step)] = value;
    report({kStepSet, step, value});
}

void StepEditor::pressAt(int32_t x, int32_t y)
{
    const OV::GP::Point at = insideRect(x, y);
    const int32_t step = StepAt(at.x);
    if (step < 0) return;
    // A press tells its step even when the value stays.
    storeStep(step, ValueAt(y));
    report({kEditDone});
    lastStep_ = step;
    lastPoint_ = at;
    invalidate(0);
}

void StepEditor::dragTo(int32_t x, int32_t y)
{
    const OV::GP::Point at = insideRect(x, y);
    const int32_t step = StepAt(at.x);
    if (step < 0) return;
    // A jump from step 3 to step 7 is filled from 3 to 7, both ends included; the same or a
    // neighbouring step is set alone below.
    if (lastStep_ >= 0 && std::abs(step - lastStep_) > 1) {
        fillLine(lastPoint_.x, lastPoint_.y, at.x, y);
    } else {
        const float value = ValueAt(y);
        // Moves that leave the value as it is stay silent. lastStep_ and lastPoint_ are then left
        // alone too, so a later fill starts from the last step that was really set.
        if (values_[size_t(step)] == value) return;
        storeStep(step, value);
        report({kEditDone});
    }
    lastStep_ = step;
    lastPoint_ = at;
    invalidate(0);
}

// Walks from the (x2, y2) end back to the (x1, y1) end. From step 2 at 0.2 to step 6 at 1.0 it
// sets 6, 5, 4, 3, 2 to 1.0, 0.8, 0.6, 0.4, 0.2, each snapped if a division is set.
void StepEditor::fillLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int32_t first = StepAt(insideRect(x1, y1).x);
    const int32_t last = StepAt(insideRect(x2, y2).x);
    if (first < 0 || last < 0) return;
    const float from = ValueAt(y2);
    const float to = ValueAt(y1);
    const int32_t span = std::abs(first - last);
    const int32_t direction = first >= last ? 1 : -1;
    for (int32_t i = 0; i <= span; ++i) {
        // A line within one step has no span to divide by; the step takes the height of (x2, y2).
        const float t = span > 0 ? float(i) / float(span) : 0.0f;
        storeStep(last + direction * i, snapped(from + (to - from) * t));
    }
    // The span is reported from left to right whichever way the line was drawn, with the stored
    // and therefore snapped end values.
    const int32_t low = std::min(first, last), high = std::max(first, last);
    report({kLineSet, low, values_[size_t(low)], high, values_[size_t(high)]});
    report({kEditDone});
}

bool StepEditor::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const bool up = mouse.click == OV::UIA::kButtonUp;
        if (mouse.button == OV::UIA::kLeftButton) {
            if (up) {
                if (dragging_) releaseMouse();
                dragging_ = false;
                lastStep_ = -1;
                return true;
            }
            dragging_ = true;
            captureMouse();
            pressAt(mouse.x, mouse.y);
            return true;
        }
        if (mouse.button == OV::UIA::kRightButton) {
            if (!up) {
                lining_ = true;
                lineStart_ = lineEnd_ = insideRect(mouse.x, mouse.y);
                captureMouse();
                return true;
            }
            // A release with no line pending, for example after the capture was lost, sets
            // nothing.
            if (!lining_) return true;
            lining_ = false;
            releaseMouse();
            // Ending the line clears lining_ but not its two points, so they can still be used
            // here.
            fillLine(lineStart_.x, lineStart_.y, lineEnd_.x, lineEnd_.y);
            invalidate(0);
            return true;
        }
        return false;
    }
    if (event == OV::UIA::WindowEvent::kMouseMove && record != nullptr && (dragging_ || lining_)) {
        const auto& move = *static_cast<const OV::UIA::MouseMoveRecord*>(record);
        if (dragging_) {
            dragTo(move.x, move.y);
        } else {
            lineEnd_ = insideRect(move.x, move.y);
            invalidate(0);
        }
        return true;
    }
    // A pending line is dropped without setting anything, while steps a drag has already set stay
    // set.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        dragging_ = false;
        lining_ = false;
        lastStep_ = -1;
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
        // Edges are computed from the whole width so that rounding does not add up: 16 steps on
        // 100 pixels start at 0, 6, 12, 18, 25.
        const int32_t left = rect_.left + int32_t(int64_t(s) * width / stepCount_);
        const int32_t right = rect_.left + int32_t(int64_t(s + 1) * width / stepCount_);
        const int32_t barWidth = std::max(right - left - 1, 1);
        const int32_t y = rect_.top + int32_t(std::lround((1.0f - values_[size_t(s)]) * float(height - 1)));
        // The bar spans from the value's row to the centre, upwards or downwards, and keeps one
        // row when the two meet.
        picture.fillRect(left, std::min(y, centre), barWidth, std::max(std::abs(centre - y), 1), barColour);
        // Maps -1..1 to 0..1 first: a live value of 0.5 becomes 0.75, a quarter of the way down.
        const int32_t live =
            rect_.top + int32_t(std::lround((1.0f - (live_[size_t(s)] + 1.0f) * 0.5f) * float(height - 1)));
        picture.drawHLine(left, std::clamp(live, rect_.top, rect_.bottom - 1), barWidth, liveColour);
    }
    if (lining_) picture.drawLine(lineStart_.x, lineStart_.y, lineEnd_.x, lineEnd_.y, lineColour);
}
