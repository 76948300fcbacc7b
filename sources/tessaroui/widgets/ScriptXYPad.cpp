#include "tessaroui/widgets/ScriptXYPad.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void ScriptXYPad::SetValueCount(int32_t count)
{
    // A new count rebuilds the cursors: none of the old ones stays behind.
    valueCount_ = std::clamp(count, 0, kMaxValues);
    cursors_.assign(size_t((valueCount_ + 1) / 2), Cursor{});
    if (selected_ >= int32_t(cursors_.size()))
        selected_ = -1;
    selectedValueIndex_ = -1;
    reportedValueIndex_ = -1;
    invalidate(0);
}

void ScriptXYPad::SetValue(double value, int32_t index)
{
    if (index < 0 || index >= valueCount_ || (IsDragging() && index / 2 == selected_))
        return;
    Cursor& cursor = cursors_[size_t(index / 2)];
    (index % 2 != 0 ? cursor.y : cursor.x) = std::clamp(value, 0.0, 1.0);
    invalidate(0);
}

double ScriptXYPad::GetValue(int32_t index) const
{
    if (index < 0 || index / 2 >= int32_t(cursors_.size()))
        return 0.0;
    const Cursor& cursor = cursors_[size_t(index / 2)];
    return index % 2 != 0 ? cursor.y : cursor.x;
}

void ScriptXYPad::SetCursorVisible(int32_t index, bool visible)
{
    if (index < 0 || index / 2 >= int32_t(cursors_.size()))
        return;
    cursors_[size_t(index / 2)].hidden = !visible;
    invalidate(0);
}

void ScriptXYPad::SelectCursor(int32_t index)
{
    const int32_t cursor = index >= 0 && index / 2 < int32_t(cursors_.size()) ? index / 2 : -1;
    if (cursor != selected_) {
        selected_ = cursor;
        invalidate(0);
    }
}

int32_t ScriptXYPad::GetSelectedValueIndex() const
{
    return selected_ >= 0 ? 2 * selected_ : -1;
}

ScriptXYPad::SelectionChange ScriptXYPad::TakeSelectionChange(int32_t& index)
{
    const int32_t now = selectedValueIndex_;
    const int32_t before = reportedValueIndex_;
    reportedValueIndex_ = now;
    if (now >= 0) {
        index = now;
        return before < 0 ? kGrabbed : kHeld;
    }
    if (before >= 0) {
        index = before;
        return kLetGo;
    }
    return kUnchanged;
}

// A cursor's centre sits inside a margin of half its size, so that one at an
// edge shows whole; y grows upward.
ScriptXYPad::Point ScriptXYPad::centreOf(const Cursor& cursor) const
{
    const int32_t spanX = std::max(rect_.width() - kCursorSize, 0);
    const int32_t spanY = std::max(rect_.height() - kCursorSize, 0);
    return {rect_.left + kMargin + int32_t(cursor.x * double(spanX) + 0.5),
            rect_.bottom - 1 - kMargin - int32_t(cursor.y * double(spanY) + 0.5)};
}

int32_t ScriptXYPad::cursorUnder(int32_t x, int32_t y) const
{
    for (size_t i = 0; i < cursors_.size(); ++i) {
        const Point centre = centreOf(cursors_[i]);
        if (!cursors_[i].hidden && std::abs(x - centre.x) <= kMargin && std::abs(y - centre.y) <= kMargin)
            return int32_t(i);
    }
    return -1;
}

void ScriptXYPad::moveSelectedTo(double x, double y)
{
    Cursor& cursor = cursors_[size_t(selected_)];
    // A pad no wider (or taller) than a cursor leaves that value alone.
    const int32_t spanX = rect_.width() - kCursorSize;
    const int32_t spanY = rect_.height() - kCursorSize;
    if (spanX > 0)
        cursor.x = std::clamp((x - double(rect_.left + kMargin)) / double(spanX), 0.0, 1.0);
    if (spanY > 0)
        cursor.y = std::clamp((double(rect_.bottom - 1 - kMargin) - y) / double(spanY), 0.0, 1.0);
    selectedValueIndex_ = 2 * selected_;
    invalidate(0);
}

bool ScriptXYPad::onPress(int32_t x, int32_t y)
{
    mouseState_ = kPressed;
    if (mouseMode_ == kGrabUnderPointer) {
        selected_ = cursorUnder(x, y);
        invalidate(0);
    }
    if (selected_ < 0 || cursors_[size_t(selected_)].hidden)
        return true;
    if (mouseMode_ == kJumpSelected)
        moveSelectedTo(x, y);
    pressPoint_ = {x, y};
    centreAtPress_ = centreOf(cursors_[size_t(selected_)]);
    captureMouse();
    notifyGesture();
    return true;
}

void ScriptXYPad::notifyGesture()
{
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, nullptr, false);
}

bool ScriptXYPad::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        // A drag the window took away ends as a release does.
        if (selectedValueIndex_ >= 0) {
            mouseState_ = kReleased;
            selectedValueIndex_ = -1;
            notifyGesture();
        }
        return true;
    }
    if (!isEnabled() || record == nullptr)
        return Control::onEvent(event, record, extra);
    switch (event) {
    case WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button != kLeftButton)
            return true;
        if (mouse->click != kButtonUp)
            return onPress(mouse->x, mouse->y);
        mouseState_ = kReleased;
        selectedValueIndex_ = -1;
        if (hasCapture())
            releaseMouse();
        notifyGesture();
        return true;
    }
    case WindowEvent::kMouseMove: {
        if (hasCapture() && selected_ >= 0) {
            const auto* move = static_cast<const MouseMoveRecord*>(record);
            mouseState_ = kDragging;
            moveSelectedTo(centreAtPress_.x + double(move->x - pressPoint_.x) * sensitivityX_,
                           centreAtPress_.y + double(move->y - pressPoint_.y) * sensitivityY_);
            notifyGesture();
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
    // A pad smaller than a cursor would draw its cursors outside.
    if (rect_.width() < kCursorSize || rect_.height() < kCursorSize)
        return;
    const auto drawCursor = [&](size_t i, uint32_t colour) {
        if (cursors_[i].hidden)
            return;
        const Point centre = centreOf(cursors_[i]);
        picture.fillRect(centre.x - kMargin, centre.y - kMargin, kCursorSize, kCursorSize, colour);
    };
    // The selected cursor above the others.
    for (size_t i = 0; i < cursors_.size(); ++i)
        if (int32_t(i) != selected_)
            drawCursor(i, kCursorColour);
    if (selected_ >= 0)
        drawCursor(size_t(selected_), kActiveColour);
}
