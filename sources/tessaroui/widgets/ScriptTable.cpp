/*
 * Shows a row of integer columns as bars and lets the user draw new values with the left button. A
 * press, the moves that follow and the release each go through drawTo, which maps the pointer to a
 * column and value, fills the columns in between and notifies listeners. lastColumn_ and
 * lastValue_ hold the previous point of the stroke, and a lastColumn_ of -1 means there is none.
 * Drawing uses barY, the inverse of valueAt.
 */
#include "tessaroui/widgets/ScriptTable.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"

#include <algorithm>
#include <cmath>

void ScriptTable::SetColumns(std::vector<int32_t> values, int32_t range, int32_t active)
{
    // During a drag, an update of the same length is dropped so that it cannot overwrite the
    // stroke; a different length still replaces the table.
    if (IsDragging() && values.size() == values_.size())
        return;
    values_ = std::move(values);
    range_ = range;
    active_ = active;
    invalidate(0);
}

int32_t ScriptTable::columnAt(int32_t x) const
{
    const int32_t count = int32_t(values_.size());
    if (count == 0 || rect_.width() <= 0)
        return -1;
    // With 4 columns over 100 pixels, x at 30 from the left gives 120 / 100, column 1. The clamp
    // matters because a captured pointer can leave the rectangle, and the 64-bit product cannot
    // overflow.
    return std::clamp(int32_t(int64_t(x - rect_.left) * count / rect_.width()), 0, count - 1);
}

int32_t ScriptTable::valueAt(int32_t y) const
{
    const double height = std::max(rect_.height() - 1, 1);
    // The lowest pixel row gives Low() and the top row High(), hence the height less one; pointers
    // beyond either end are held there.
    const double up = std::clamp(double(rect_.bottom - 1 - y) / height, 0.0, 1.0);
    return int32_t(std::lround(Low() + up * (double(High()) - Low())));
}

int32_t ScriptTable::barY(int32_t value) const
{
    // At least 1, so equal limits do not divide by zero.
    const double span = std::max(double(High()) - Low(), 1.0);
    const double up = std::clamp((double(value) - Low()) / span, 0.0, 1.0);
    return rect_.bottom - 1 - int32_t(std::lround(up * double(std::max(rect_.height() - 1, 0))));
}

void ScriptTable::drawTo(int32_t x, int32_t y, bool released)
{
    const int32_t column = columnAt(x);
    if (column < 0)
        return;
    const int32_t value = valueAt(y);
    // The first point of a stroke has no predecessor, so it changes just its own column.
    const int32_t from = lastColumn_ >= 0 ? lastColumn_ : column;
    const int32_t step = column >= from ? 1 : -1;
    for (int32_t c = from; c != column + step; c += step) {
        // Skipped columns lie on the line from the last point.
        const double t = column == from ? 1.0 : double(c - from) / double(column - from);
        const int32_t start = lastColumn_ >= 0 ? lastValue_ : value;
        // Moving from column 2 at 10 to column 5 at 40 writes 10, 20, 30 and 40. The starting
        // column is written again with its old value.
        values_[size_t(c)] = int32_t(std::lround(start + t * (double(value) - start)));
    }
    TableNotice notice{std::min(from, column), std::max(from, column), released};
    lastColumn_ = column;
    lastValue_ = value;
    active_ = column;
    invalidate(0);
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool ScriptTable::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // Tested before the enabled check, so losing the capture ends the stroke even on a disabled
    // table.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        lastColumn_ = -1;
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
            if (!IsDragging())
                return true;
            // The last point is drawn before lastColumn_ is cleared, so it still joins up with the
            // stroke, and its notice is the one marked released.
            drawTo(mouse->x, mouse->y, true);
            lastColumn_ = -1;
            releaseMouse();
            return true;
        }
        // Clearing the last point keeps a new press from being joined by a line to an earlier one.
        lastColumn_ = -1;
        captureMouse();
        drawTo(mouse->x, mouse->y, false);
        return true;
    }
    case WindowEvent::kMouseMove:
        if (IsDragging()) {
            const auto* move = static_cast<const MouseMoveRecord*>(record);
            drawTo(move->x, move->y, false);
        }
        return true;
    default:
        return Control::onEvent(event, record, extra);
    }
}

void ScriptTable::draw(OV::UIA::Picture& picture)
{
    if (!visible_)
        return;
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kFieldColour);
    const int32_t count = int32_t(values_.size());
    // Bars grow from zero, or from the nearer limit when zero lies outside the range.
    const int32_t zero = barY(std::clamp(0, Low(), High()));
    for (int32_t c = 0; c < count; ++c) {
        // Taking each edge from the full width spreads the remainder: 3 columns over 10 pixels
        // have edges at 0, 3, 6 and 10, with no strip left over.
        const int32_t left = rect_.left + int32_t(int64_t(rect_.width()) * c / count);
        const int32_t right = rect_.left + int32_t(int64_t(rect_.width()) * (c + 1) / count);
        const int32_t top = std::min(zero, barY(values_[size_t(c)]));
        const int32_t bottom = std::max(zero, barY(values_[size_t(c)]));
        // A one-pixel gap between bars once they are wide enough.
        const int32_t width = std::max(right - left - (right - left > 3 ? 1 : 0), 1);
        // The added 1 leaves a bar one pixel high when its value lies on the zero line.
        picture.fillRect(left, top, width, bottom - top + 1, c == active_ ? kActiveColour : kBarColour);
    }
    picture.drawHLine(rect_.left, zero, rect_.width(), kZeroLineColour);
}
