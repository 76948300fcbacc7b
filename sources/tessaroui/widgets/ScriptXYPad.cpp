#include "tessaroui/widgets/ScriptXYPad.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"

#include <algorithm>
#include <limits>

void ScriptXYPad::SetCursors(std::vector<Cursor> cursors, int32_t active)
{
    if (dragging_ && cursors.size() == cursors_.size())
        return;
    cursors_ = std::move(cursors);
    active_ = std::clamp(active, 0, std::max(int32_t(cursors_.size()) - 1, 0));
    invalidate(0);
}

// Cursors move inside a margin of half their size, so that one at an edge
// shows whole.
int32_t ScriptXYPad::pixelX(double value) const
{
    return rect_.left + kMargin + int32_t(value * double(std::max(rect_.width() - 1 - 2 * kMargin, 0)) + 0.5);
}

int32_t ScriptXYPad::pixelY(double value) const
{
    return rect_.bottom - 1 - kMargin - int32_t(value * double(std::max(rect_.height() - 1 - 2 * kMargin, 0)) + 0.5);
}

int32_t ScriptXYPad::nearestCursor(int32_t x, int32_t y) const
{
    int32_t best = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < cursors_.size(); ++i) {
        if (cursors_[i].hidden)
            continue;
        const int64_t dx = pixelX(cursors_[i].x) - x;
        const int64_t dy = pixelY(cursors_[i].y) - y;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = int32_t(i);
        }
    }
    return best;
}

void ScriptXYPad::moveActiveTo(int32_t x, int32_t y)
{
    Cursor& cursor = cursors_[size_t(active_)];
    const double width = std::max(rect_.width() - 1 - 2 * kMargin, 1);
    const double height = std::max(rect_.height() - 1 - 2 * kMargin, 1);
    cursor.x = std::clamp(double(x - rect_.left - kMargin) / width, 0.0, 1.0);
    cursor.y = std::clamp(double(rect_.bottom - 1 - kMargin - y) / height, 0.0, 1.0);
    invalidate(0);
}

bool ScriptXYPad::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        dragging_ = false;
        return true;
    }
    if (!isEnabled() || record == nullptr)
        return Control::onEvent(event, record, extra);
    switch (event) {
    case WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button != kLeftButton)
            return true;
        if (mouse->click == kButtonUp) {
            if (!dragging_)
                return true;
            dragging_ = false;
            releaseMouse();
            XYPadNotice notice{active_, XYPadNotice::kReleased};
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
            return true;
        }
        const int32_t picked = nearestCursor(mouse->x, mouse->y);
        if (picked < 0)
            return true;
        active_ = picked;
        dragging_ = true;
        captureMouse();
        moveActiveTo(mouse->x, mouse->y);
        XYPadNotice notice{active_, XYPadNotice::kGrabbed};
        notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
        return true;
    }
    case WindowEvent::kMouseMove: {
        if (dragging_) {
            const auto* move = static_cast<const MouseMoveRecord*>(record);
            moveActiveTo(move->x, move->y);
            XYPadNotice notice{active_, XYPadNotice::kHeld};
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
        }
        // The pad takes every move over it, as the other script widgets do.
        return true;
    }
    default:
        return Control::onEvent(event, record, extra);
    }
}

void ScriptXYPad::draw(OV::UIA::Picture& picture)
{
    if (!visible_)
        return;
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kFieldColour);
    // Quarter lines, then the frame.
    for (int32_t quarter = 1; quarter < 4; ++quarter) {
        picture.drawVLine(rect_.left + rect_.width() * quarter / 4, rect_.top, rect_.height(), kLineColour);
        picture.drawHLine(rect_.left, rect_.top + rect_.height() * quarter / 4, rect_.width(), kLineColour);
    }
    picture.drawRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kLineColour);
    for (size_t i = 0; i < cursors_.size(); ++i) {
        if (cursors_[i].hidden)
            continue;
        const uint32_t colour = int32_t(i) == active_ ? kActiveColour : kCursorColour;
        const int32_t x = pixelX(cursors_[i].x);
        const int32_t y = pixelY(cursors_[i].y);
        picture.fillRect(x - kCursorSize / 2, y - kCursorSize / 2, kCursorSize, kCursorSize, colour);
    }
}
