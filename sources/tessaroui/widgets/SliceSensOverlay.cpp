/*
 * Lets the user set one number by dragging either of two mirrored lines, keeping `margin` in
 * pixels and `value` in step. SetValue derives the margin from the value, and drag() derives the
 * value from the margin; both scale by maxMargin, so that has to be set first. A pointer move arms
 * a line through LineAt, a press then captures the mouse, and later moves go to drag() until the
 * release or the loss of the capture.
 */
#include "tessaroui/widgets/SliceSensOverlay.h"

#include "tessaroui/widgets/ControlCursor.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

SliceSensOverlay::SliceSensOverlay()
{
    transparent_ = true;
    Control::setVisible(false);
    setEnabled(false);
}

void SliceSensOverlay::setRect(const OV::GP::Rect& rect)
{
    // The base call comes first because halfHeight() reads the new rectangle.
    Control::setRect(rect);
    // A smaller overlay keeps its lines inside.
    maxMargin = std::min(maxMargin, halfHeight());
    // Both limits only shrink here: a larger rectangle does not restore them, and `value` is not
    // recalculated.
    margin = std::min(margin, halfHeight());
}

void SliceSensOverlay::setVisible(bool visible)
{
    setEnabled(visible);
    Control::setVisible(visible);
}

void SliceSensOverlay::SetMaxMargin(int32_t m)
{
    // As unsigned, -1 becomes 4294967295, so the minimum picks half the height: 50 for a height of
    // 100.
    maxMargin = int32_t(std::min(uint32_t(m), uint32_t(halfHeight())));
}

void SliceSensOverlay::SetValue(float v)
{
    // NaN must be stopped here, because std::clamp would let it through and its conversion to a
    // pixel count is undefined.
    if (v == value || std::isnan(v)) return;
    value = std::clamp(v, minValue, maxValue);
    const float range = maxValue - minValue;
    // With a range of 0 to 1 and a maxMargin of 50, a value of 0.33 gives 16.5 and so 16 pixels.
    // An empty range gives 0 rather than a division by zero.
    margin = range > 0.0f ? int32_t(std::floor((value - minValue) / range * float(maxMargin))) : 0;
    invalidate(kAllDirty);
}

// Each band reaches from its line towards the middle. From 0 to 100 with a margin of 20 the upper
// one covers rows 20 to 26 and the lower one 74 to 80; where they meet, the upper line wins. The x
// is not looked at.
int32_t SliceSensOverlay::LineAt(OV::GP::Point point)
{
    const int32_t y = point.y;
    if (y >= rect_.top + margin && y <= rect_.top + margin + lineThickness + hitBand)
        activeLine = kUpperLine;
    else if (y >= rect_.bottom - margin - hitBand - lineThickness && y <= rect_.bottom - margin)
        activeLine = kLowerLine;
    else
        activeLine = kNoLine;
    return activeLine;
}

// Leaves `state` alone; each caller sets it afterwards.
void SliceSensOverlay::reset()
{
    if (hasCapture()) {
        pressY = -1;
        releaseMouse();
    }
    lineColour = kLineColour;
}

void SliceSensOverlay::notify(int32_t sourceCode, void* sourceEvent)
{
    Notice notice{sourceCode, sourceEvent};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

// activeLine stays as the last move before the press left it, so a pointer that crosses the middle
// keeps dragging the same line. With the bottom at 100, a maxMargin of 50 and a range of 0 to 1,
// the lower line at y 70 gives a margin of 30 and a value of 0.6.
void SliceSensOverlay::drag(int32_t y)
{
    if (activeLine == kLowerLine) {
        const int32_t fromBottom = rect_.bottom - y;
        if (y >= rect_.bottom)
            margin = 0;
        else if (y >= rect_.top && fromBottom < maxMargin)
            margin = fromBottom;
        else
            margin = maxMargin;
    } else {
        const int32_t d = y - rect_.top;
        margin = d < 1 ? 0 : std::min(d, maxMargin);
    }
    // The ends are assigned rather than computed, so they are exact. Testing 0 first also keeps a
    // maxMargin of 0 out of the division.
    if (margin <= 0)
        value = minValue;
    else if (margin >= maxMargin)
        value = maxValue;
    else
        value = minValue + float(margin) / float(maxMargin) * (maxValue - minValue);
    invalidate(kAllDirty);
}

bool SliceSensOverlay::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (!isEnabled()) return Control::onEvent(event, record, extra);
    switch (event) {
    case WindowEvent::kMouseMove: {
        if (record == nullptr) break;
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        if (hasCapture()) {
            drag(move->y);
            notify(event, record);
            return true;
        }
        if (LineAt({move->x, move->y}) != kNoLine) {
            if (state != kOverLine) invalidate(kAllDirty);
            reset();
            SetControlCursor(ControlCursor::kVerticalResize, this);
            state = kOverLine;
            return true;
        }
        if (state != kIdle) invalidate(kAllDirty);
        reset();
        SetControlCursor(ControlCursor::kArrow, this);
        state = kIdle;
        return false;
    }
    case WindowEvent::kMouseButton: {
        if (record == nullptr) break;
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button != kLeftButton) break;
        if (mouse->click == kButtonUp) {
            if (!hasCapture()) break;
            if (state != kIdle) invalidate(kAllDirty);
            reset();
            SetControlCursor(ControlCursor::kArrow, this);
            state = kIdle;
            // Sent after the lines are idle again. The release's own y is not applied, so `value`
            // is that of the last move.
            notify(event, record);
            return true;
        }
        // A press counts only after a move has found a line, since that move also chose
        // activeLine.
        if (state != kOverLine) break;
        invalidate(kAllDirty);
        captureMouse();
        pressY = mouse->y;
        SetControlCursor(ControlCursor::kVerticalResize, this);
        state = kDragging;
        lineColour = kDraggedLineColour;
        return true;
    }
    case WindowEvent::kMouseLeave:
        if (!hasCapture() && state != kOverLine) {
            reset();
            SetControlCursor(ControlCursor::kArrow, this);
            state = kIdle;
        }
        break;
    case OV::VUX::ToolkitEvent::kCaptureLost:
        // Lost mid-drag: the lines are idle again, the value stays as dragged.
        if (hasCapture()) releaseMouse();
        lineColour = kLineColour;
        state = kIdle;
        invalidate(kAllDirty);
        return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}

void SliceSensOverlay::draw(OV::UIA::Picture& picture)
{
    if (!isVisible() || rect_.isEmpty()) return;
    const int32_t shown = std::min(margin, halfHeight());
    // The bottom edge is exclusive, hence the extra 1: from 0 to 100 with a margin of 20 the lines
    // lie on rows 20 and 79.
    for (const int32_t y : {rect_.top + shown, rect_.bottom - shown - 1})
        for (int32_t x = rect_.left; x < rect_.right; x += 3) picture.fillRect(x, y, 1, 1, lineColour);
    if (state == kDragging)
        picture.fillRect(rect_.left, rect_.top + shown + lineThickness, rect_.width(),
                         rect_.height() - 2 * shown - lineThickness, shadeColour);
}
