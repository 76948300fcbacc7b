/*
 * Draws a waveform from pairs of values, one pair per pixel column, with a marker on top that can
 * be dragged sideways. markerPosition is a fraction of the width: onMove writes it during a drag,
 * and MarkerX turns it back into a pixel for drawing and hit tests. The end of a drag only sets
 * markerMoved; onEvent then sends the notice, so listeners hear of the final position and not of
 * each step.
 */
#include "tessaroui/widgets/SimpleWaveFormDisplay.h"

#include "tessaroui/widgets/ControlCursor.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/Font.h"

#include <algorithm>

namespace {

// The marker's handle reaches this far either side of it.
constexpr int32_t kHandleHalfWidth = 8;
constexpr uint32_t kMarkerColour = 0x8000ff00;
constexpr uint32_t kMarkerLineColour = 0xff00ff00;

} // namespace

int32_t SimpleWaveFormDisplay::MarkerX() const
{
    // Adding 0.5 rounds to the nearest pixel: a width of 150 at 0.25 gives 37.5 and lands on 38.
    return rect_.left + static_cast<int32_t>(static_cast<float>(rect_.width()) * markerPosition + 0.5f);
}

bool SimpleWaveFormDisplay::OnHandle(int32_t x) const
{
    // A negative position means no marker, so there is nothing to grab. Only x counts: a marker at
    // 100 can be grabbed from 92 to 107 at any height.
    return markerPosition >= 0.0f && x >= MarkerX() - kHandleHalfWidth && x < MarkerX() + kHandleHalfWidth;
}

void SimpleWaveFormDisplay::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    // A font id set before the display had a parent is resolved here.
    if (parent != nullptr) labelFont_.resolve(parent->getFontManager());
}

void SimpleWaveFormDisplay::detach()
{
    labelFont_.release();
    Control::detach();
}

void SimpleWaveFormDisplay::setLabelFont(uint32_t id)
{
    labelFont_.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
}

bool SimpleWaveFormDisplay::onButton(const OV::UIA::MouseButtonRecord& mouse)
{
    if (mouse.button != OV::UIA::kLeftButton) return false;
    if (mouse.click == OV::UIA::kButtonUp) {
        releaseMouse();
        // Only a release that ends a drag asks for a notice, even if the marker didn't move.
        if (dragging != 0) markerMoved = 1;
        dragging = 0;
        return true;
    }
    // A press is taken wherever it lands; only the handle drags.
    if (OnHandle(mouse.x)) {
        captureMouse();
        dragging = 1;
    }
    return true;
}

void SimpleWaveFormDisplay::onMove(int32_t x)
{
    if (dragging == 0) {
        SetControlCursor(OnHandle(x) ? ControlCursor::kHorizontalResize : ControlCursor::kArrow, this);
        return;
    }
    const int32_t width = rect_.width();
    // 50 pixels into a width of 200 is 0.25. A display without width gives 0 and avoids the
    // division.
    const float position = width > 0 ? static_cast<float>(x - rect_.left) / static_cast<float>(width) : 0.0f;
    // Written so that NaN becomes 0.
    markerPosition = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
    // The resize shape stays for the whole drag, even when the clamped marker lags behind the
    // pointer.
    SetControlCursor(ControlCursor::kHorizontalResize, this);
    invalidate(0);
}

bool SimpleWaveFormDisplay::onEvent(int32_t event, void* record, intptr_t extra)
{
    bool taken = false;
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton:
        taken = record != nullptr && onButton(*static_cast<const OV::UIA::MouseButtonRecord*>(record));
        break;
    case OV::UIA::WindowEvent::kMouseMove:
        if (record != nullptr) onMove(static_cast<const OV::UIA::MouseMoveRecord*>(record)->x);
        taken = true;
        break;
    // The marker stays where the drag left it, and no notice is sent because markerMoved isn't
    // set.
    case OV::VUX::ToolkitEvent::kCaptureLost:
        releaseMouse();
        dragging = 0;
        taken = true;
        break;
    default: break;
    }
    if (markerMoved != 0) {
        // Cleared before the listeners run, so an event they cause here doesn't send the notice
        // again.
        markerMoved = 0;
        MarkerMoved moved{event, record};
        notifyListeners(OV::VUX::ControlNotice::kValueChanged, &moved, false);
    }
    return taken || Control::onEvent(event, record, extra);
}

void SimpleWaveFormDisplay::drawMarker(OV::UIA::Picture& picture) const
{
    const int32_t mx = MarkerX();
    const int32_t top = rect_.top;
    // The block covers mx - 14 to mx + 20. The two shorter lines beside it, one pixel lower at the
    // top, make its corners look rounded.
    picture.fillRect(mx - 14, top, 35, 9, kMarkerColour);
    picture.drawVLine(mx - 15, top + 1, 7, kMarkerColour);
    picture.drawVLine(mx + 21, top + 1, 7, kMarkerColour);
    if (const OV::VUX::Font* font = labelFont_.get()) {
        font->drawText(picture, mx - 11, top - 2, 14, 10, "er");
        font->drawText(picture, mx + 5, top - 2, 22, 10, "tail");
    }
    // Every second row only, which gives a dotted line.
    for (int32_t y = top; y < rect_.bottom; y += 2) picture.fillRect(mx, y, 1, 1, kMarkerLineColour);
}

void SimpleWaveFormDisplay::draw(OV::UIA::Picture& picture)
{
    const int32_t yc = int32_t(float(rect_.top) + float(rect_.height()) * 0.5f);
    const float g = float(rect_.height()) * 0.5f;
    picture.drawHLine(rect_.left, yc, rect_.width(), 0xff59959e);
    int32_t previousUpper = 0;
    int32_t previousLower = 0;
    // Stops at the data or the width, whichever ends first; an odd last value is ignored.
    const auto columns = int32_t(std::min<size_t>(columnValues.size() / 2, size_t(std::max(rect_.width(), 0))));
    for (int32_t c = 0; c < columns; ++c) {
        const int32_t x = rect_.left + c;
        const auto a = int32_t(g * columnValues[size_t(c) * 2]);
        const auto b = int32_t(g * columnValues[size_t(c) * 2 + 1]);
        // The order within a pair doesn't matter. At a height of 80 from top 0, 0.5 and -0.25
        // become 20 and -10 around row 40, so the column runs from 20 to 50.
        const int32_t upper = yc - std::max(a, b);
        int32_t lower = yc - std::min(a, b);
        // A flat column, such as silence, still gets one pixel.
        if (upper == lower) ++lower;
        picture.drawVLine(x, upper, lower - upper, waveColour);
        // Steep runs stay joined across columns.
        if (c > 0 && previousLower < upper) picture.drawLine(x - 1, previousLower, x, upper, waveColour);
        // Rows grow downward: the line above joins a column lying wholly below its neighbour, this
        // one a column wholly above.
        if (c > 0 && previousUpper > lower) picture.drawLine(x - 1, previousUpper, x, lower, waveColour);
        previousUpper = upper;
        previousLower = lower;
    }
    // Drawn last, so the marker lies over the wave.
    if (markerPosition >= 0.0f) drawMarker(picture);
}
