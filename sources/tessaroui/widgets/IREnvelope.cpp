/*
 * Lets the user drag eight handles and draws the curve that joins them. Each draw refills the base
 * class's value buffer from levels and positions, so handles written by the owner and buffers
 * cleared by a resize need no other update. A left press selects a handle and captures the mouse,
 * moves go to drag, and the release sends one notice to the listeners.
 */
#include "tessaroui/widgets/IREnvelope.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

IREnvelope::IREnvelope()
{
    setTypeName(kTypeName);
    fillColour = 0x80C06040;
    lineColour = 0xFFC06040;
    // Halving towards a sixth, evenly spread up to seven eighths.
    for (int32_t i = 0; i < kHandles; ++i) {
        // The first level is 1, the second about 0.58, the last about 0.17.
        levels[size_t(i)] = 1.0f / 6.0f + 5.0f / 6.0f * std::ldexp(1.0f, -i);
        positions[size_t(i)] = float(i) / float(kHandles);
    }
}

void IREnvelope::SetFontId(uint32_t id) { font_.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr); }

void IREnvelope::attach(OV::VUX::ControlParent* parent)
{
    GraphDisplay::attach(parent);
    // Picks up a font whose id was set while there was no parent to resolve it.
    if (parent != nullptr && font_.id() != 0 && font_.get() == nullptr) font_.resolve(parent->getFontManager());
}

void IREnvelope::detach()
{
    font_.release();
    GraphDisplay::detach();
}

OV::GP::Rect IREnvelope::HandleBox(int32_t handle) const
{
    const OV::GP::Rect& g = GraphRect();
    const double x = std::trunc(double(g.width()) * positions[size_t(handle)] + 0.5);
    // The 0.98 equals the default unipolarScale, which puts the handles on the curve. In a field
    // 100 high, level 1 gives y = 2, so the box would start at -1 and is moved to the top edge.
    const double y = std::trunc((1.0 - 0.98 * double(levels[size_t(handle)])) * double(g.height()));
    auto pixel = [](double v) { return std::isfinite(v) ? int32_t(std::clamp(v, -1e6, 1e6)) : 0; };
    OV::GP::Rect box{g.left + pixel(x) - 3, g.top + pixel(y) - 3, 0, 0};
    box.left = std::max(box.left, g.left);
    box.top = std::max(box.top, g.top);
    box.left = std::min(box.left, g.right - kHandleSize);
    box.top = std::min(box.top, g.bottom - kHandleSize);
    box.right = box.left + kHandleSize;
    box.bottom = box.top + kHandleSize;
    return box;
}

// Each segment gets its share of the buffer: with 800 values and handles an eighth apart, 100
// values each. A segment leaves out its end level, which the next one starts with.
void IREnvelope::fillValues()
{
    std::vector<float>& values = Values();
    const auto total = int64_t(values.size());
    int64_t at = 0;
    for (int32_t i = 0; i + 1 < kHandles; ++i) {
        const double span = double(positions[size_t(i + 1)] - positions[size_t(i)]) * double(total);
        // Handles out of order give a negative span, which becomes 0 and also avoids the division
        // in step.
        const auto n = std::isfinite(span) ? int64_t(std::clamp(std::nearbyint(span), 0.0, double(total))) : 0;
        const float from = levels[size_t(i)];
        const float step = n > 0 ? (levels[size_t(i + 1)] - from) / float(n) : 0.0f;
        // Rounded spans can add up to more than the buffer, so the index is checked as well.
        // Values() bypasses SetValue, hence the explicit Scaled.
        for (int64_t k = 0; k < n && at < total; ++k) values[size_t(at++)] = Scaled(from + float(k) * step);
    }
}

void IREnvelope::draw(OV::UIA::Picture& picture)
{
    fillValues();
    GraphDisplay::draw(picture);
    OV::UIA::PictureStateGuard guard(picture, GraphRect());
    for (int32_t i = 0; i < kHandles; ++i) {
        const OV::GP::Rect box = HandleBox(i);
        // A square with its corners left out.
        picture.drawHLine(box.left + 1, box.top, kHandleSize - 2, handleColor);
        picture.fillRect(box.left, box.top + 1, kHandleSize, kHandleSize - 2, handleColor);
        picture.drawHLine(box.left + 1, box.bottom - 1, kHandleSize - 2, handleColor);
    }
}

// Needs a selected handle; onEvent checks that before calling.
void IREnvelope::drag(int32_t x, int32_t y)
{
    const OV::GP::Rect& g = GraphRect();
    const auto i = size_t(selected_);
    const float low = selected_ > 0 ? positions[i - 1] : 0.0f;
    const float high = selected_ + 1 < kHandles ? positions[i + 1] : 1.0f;
    // The inner max keeps the bounds valid for clamp when the owner wrote positions out of order.
    // At width 200, x = 50 gives 0.25, raised to 0.3 if the left neighbour stands there.
    positions[i] = std::clamp(float(x - g.left) / float(std::max(g.width(), 1)), low, std::max(low, high));
    // Pinned after the write above, so dragging an end handle changes only its level.
    positions[0] = 0.0f;
    positions[kHandles - 1] = 1.0f;
    levels[i] = std::clamp(1.0f - float(y - g.top) / float(std::max(g.height(), 1)), 0.0f, 1.0f);
    invalidate(0);
}

bool IREnvelope::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    bool handled = false;
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        releaseMouse();
        // Losing the capture ends the drag without a change notice.
        selected_ = -1;
        handled = true;
    } else if (event == WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button == kLeftButton && mouse->click != kButtonUp) {
            // Where boxes overlap, the handle with the lower index is taken.
            for (int32_t i = 0; i < kHandles && !handled; ++i) {
                const OV::GP::Rect box = HandleBox(i);
                if (mouse->x < box.left || mouse->x >= box.right || mouse->y < box.top || mouse->y >= box.bottom)
                    continue;
                captureMouse();
                selected_ = i;
                pressX_ = mouse->x;
                pressY_ = mouse->y;
                handled = true;
            }
        } else if (mouse->button == kLeftButton) {
            releaseMouse();
            // A press and release on a handle counts as a change even without a move.
            changed_ = selected_ >= 0;
            selected_ = -1;
        }
    } else if (event == WindowEvent::kMouseMove && record != nullptr && selected_ >= 0) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        drag(move->x, move->y);
    }
    if (changed_) {
        // Cleared before the listeners run, so an event they cause does not send the notice again.
        // The notice lives on the stack and is valid only during the call.
        changed_ = false;
        IREnvelopeNotice notice{event, record};
        notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
    }
    return handled || Control::onEvent(event, record, extra);
}
