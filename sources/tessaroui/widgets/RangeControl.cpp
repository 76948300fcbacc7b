/*
 * Turns mouse drags into new start and end fractions and fills the span between them. A left press
 * captures the mouse and stores the edge under it in dragPart; moves then change that edge until a
 * release or the loss of the capture resets dragPart. Drawing and hit testing share startEdge and
 * endEdge, so the grab zones follow what is drawn.
 */
#include "tessaroui/widgets/RangeControl.h"

#include "tessaroui/widgets/ControlCursor.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"

#include <algorithm>

namespace {

constexpr int32_t kZoneHalfWidth = 6;
constexpr float kMinimumSpan = 0.01f;

} // namespace

int32_t RangeControl::startEdge() const
{
    return rect_.left + static_cast<int32_t>(static_cast<float>(rect_.width()) * start);
}

// Measured back from the right side, so an end of 1 lands exactly on rect_.right. Truncation
// therefore goes to the right here, but to the left in startEdge: in a width of 101, a fraction of
// 0.25 gives 26 here and 25 there.
int32_t RangeControl::endEdge() const
{
    return rect_.right + static_cast<int32_t>((end - 1.0f) * static_cast<float>(rect_.width()));
}

int32_t RangeControl::zoneAt(int32_t x, int32_t y) const
{
    if (y < rect_.top || y >= rect_.bottom) return kNone;
    int32_t startLeft = startEdge() - kZoneHalfWidth;
    int32_t endLeft = endEdge() - kZoneHalfWidth;
    // Each step moves both zones one pixel apart (start left, end right), so
    // the overlap shrinks by two; zones overlap while it lies in (0, 24).
    const int32_t overlap = startLeft + 2 * kZoneHalfWidth - endLeft;
    // Edges at 100 and 104 give zones from 94 and from 98, an overlap of 8. Four steps move them
    // to 90 and 102, so they just touch. An odd overlap is rounded up and leaves a gap of one
    // pixel.
    if (overlap > 0 && overlap < 4 * kZoneHalfWidth) {
        const int32_t steps = (overlap + 1) / 2;
        startLeft -= steps;
        endLeft += steps;
    }
    if (x >= startLeft && x < startLeft + 2 * kZoneHalfWidth) return kStartEdge;
    if (x >= endLeft && x < endLeft + 2 * kZoneHalfWidth) return kEndEdge;
    return kNone;
}

bool RangeControl::onButton(const OV::UIA::MouseButtonRecord& mouse)
{
    const bool release = mouse.click == OV::UIA::kButtonUp;
    if (mouse.button == OV::UIA::kLeftButton && !release) {
        captureMouse();
        // A press outside both zones still takes the capture, but with kNone the moves change only
        // the cursor.
        dragPart = zoneAt(mouse.x, mouse.y);
        pressX = mouse.x;
        return true;
    }
    if ((mouse.button == OV::UIA::kLeftButton || mouse.button == OV::UIA::kRightButton) && release) {
        releaseMouse();
        dragPart = kNone;
        pressX = 0;
        return true;
    }
    // A right press or double click is swallowed.
    return mouse.button == OV::UIA::kRightButton;
}

void RangeControl::onMove(int32_t x, int32_t y)
{
    if (dragPart == kNone) {
        SetControlCursor(zoneAt(x, y) != kNone ? ControlCursor::kHorizontalResize : ControlCursor::kArrow, this);
        return;
    }
    SetControlCursor(ControlCursor::kHorizontalResize, this);
    const int32_t width = rect_.width();
    // Without a width there is no fraction to compute, and the division below would be by zero.
    if (width <= 0) return;
    const float position = static_cast<float>(x - rect_.left) / static_cast<float>(width);
    // The dragged edge stops kMinimumSpan short of the other one and does not push it: with end at
    // 0.25, a pointer at 0.4 leaves start at 0.24.
    if (dragPart == kStartEdge)
        start = std::min(std::max(0.0f, position), end - kMinimumSpan);
    else
        end = std::max(std::min(1.0f, position), start + kMinimumSpan);
    invalidate(0);
}

bool RangeControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton:
        if (record != nullptr && onButton(*static_cast<const OV::UIA::MouseButtonRecord*>(record))) return true;
        break;
    case OV::UIA::WindowEvent::kMouseMove:
        if (record != nullptr) {
            const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
            onMove(move->x, move->y);
        }
        return true;
    // Same reset as on a release, but the capture is already gone.
    case OV::VUX::ToolkitEvent::kCaptureLost:
        dragPart = kNone;
        pressX = 0;
        return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}

void RangeControl::draw(OV::UIA::Picture& picture)
{
    const int32_t left = startEdge();
    picture.fillRect(left, rect_.top, endEdge() - left, rect_.height(), color);
}
