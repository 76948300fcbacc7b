/*
 * Tracks a rubber band from a left press to its release and then tells the listeners. An anchor
 * with x >= 0 means that a band is being drawn; endBand resets the anchor but leaves band_ alone,
 * so the owner can still read the rectangle when the notice arrives. While the control is
 * disabled, events go straight to the base class.
 */
#include "tessaroui/widgets/RubberBandZoom.h"

#include "tessaroui/widgets/ControlCursor.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cstdlib>

void RubberBandZoom::setSize(int32_t width, int32_t height)
{
    if (width == rect_.width() && height == rect_.height()) return;
    setRect({rect_.left, rect_.top, rect_.left + width, rect_.top + height});
}

int32_t RubberBandZoom::PopHistory(OV::GP::Rect& rect)
{
    if (history_.empty()) return -1;
    rect = history_.back();
    history_.pop_back();
    return 0;
}

bool RubberBandZoom::updateBand(OV::GP::Point point)
{
    // No band is being drawn. In zoom mode the move is still consumed, to show the zoom cursor.
    if (anchor_.x < 0) {
        if (!zoomMode_) return false;
        SetControlCursor(kZoomCursor, this);
        return true;
    }
    // A control of no size keeps the band at its corner.
    const int32_t x = std::clamp(point.x, rect_.left, std::max(rect_.left, rect_.right - 1));
    const int32_t y = std::clamp(point.y, rect_.top, std::max(rect_.top, rect_.bottom - 1));
    // Sorts the corners whichever way the user drags: anchor x 50 and pointer x 30 give left 30
    // and right 50. A click without a move gives an empty band.
    band_.left = std::min(x, anchor_.x);
    band_.top = std::min(y, anchor_.y);
    band_.right = band_.left + std::abs(x - anchor_.x);
    band_.bottom = band_.top + std::abs(y - anchor_.y);
    invalidate(kAllDirty);
    return true;
}

void RubberBandZoom::endBand()
{
    // This also runs after the capture was lost, when there is nothing to release.
    if (hasCapture()) releaseMouse();
    if (anchor_.x >= 0) {
        anchor_ = {-1, -1};
        invalidate(kAllDirty);
    }
    if (!zoomMode_) SetControlCursor(ControlCursor::kArrow, this);
}

void RubberBandZoom::draw(OV::UIA::Picture& picture)
{
    if (anchor_.x < 0) return;
    OV::GP::Rect r = band_;
    // Only the drawing is stretched to full height; GetBand keeps the dragged top and bottom.
    if (horizontalOnly_) {
        r.top = rect_.top;
        r.bottom = rect_.bottom;
    }
    picture.fillRect(r.left, r.top, r.width(), r.height(), bandColour);
}

bool RubberBandZoom::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (!isEnabled()) return Control::onEvent(event, record, extra);
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse == nullptr || mouse->button != OV::UIA::kLeftButton) break;
        if (mouse->click == OV::UIA::kButtonUp) {
            // Must be read before endBand resets the anchor, or a band drawn with Alt outside zoom
            // mode would go unreported.
            const bool active = anchor_.x >= 0 || zoomMode_;
            updateBand({mouse->x, mouse->y});
            endBand();
            if (!active) break;
            // Lives on the stack, so listeners may use the pointer only during the call.
            Notice notice{event, record};
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
            return true;
        }
        // Alt counts only at the press; letting go of it during the drag does not end the band.
        if ((mouse->modifiers & OV::UIA::kKeyAlt) == 0 && !zoomMode_) break;
        anchor_ = {mouse->x, mouse->y};
        band_ = {mouse->x, mouse->y, mouse->x, mouse->y};
        SetControlCursor(kZoomCursor, this);
        captureMouse();
        invalidate(kAllDirty);
        return true;
    }
    case OV::UIA::WindowEvent::kMouseMove: {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        if (move != nullptr && updateBand({move->x, move->y})) return true;
        break;
    }
    case OV::VUX::ToolkitEvent::kCaptureLost: endBand(); return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}
