/*
 * Draws one boundary of a zone's sample, start or end, as a vertical line with a handle at its
 * foot, and turns drags of the handle into engine edits. A left press stores the pointer's x and
 * the boundary's frame position; moves send intermediate values computed from these two, and the
 * release sends a final one. Listeners are told of the press, the moves and the release. Zone and
 * engine are fetched from the binding for each edit, and without either the edit is skipped.
 */
#include "tessaroui/widgets/SampleBoundary.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "tessaroui/widgets/ControlCursor.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>

void SampleBoundary::SetKind(int32_t kind)
{
    // Any value other than kEnd counts as kStart.
    kind_ = kind == kEnd ? kEnd : kStart;
    invalidate(kAllDirty);
}

void SampleBoundary::setVisible(bool visible)
{
    // A hidden boundary is disabled as well, so onEvent leaves its events to the base class.
    // Showing it enables it again.
    Control::setEnabled(visible);
    Control::setVisible(visible);
}

// In frames from the beginning of the sample. The zone stores its end relative to the frame count,
// as zero or a negative number: 1000 frames and a sampleEnd of -200 give 800.
int64_t SampleBoundary::Position() const
{
    const BZone* zone = binding.zone();
    if (zone == nullptr) return 0;
    return kind_ == kStart ? zone->sampleStart : zone->GetSample()->info.frameCount + zone->sampleEnd;
}

void SampleBoundary::draw(OV::UIA::Picture& picture)
{
    if (!isVisible()) return;
    const bool enabled = isEnabled();
    const uint32_t colour = !enabled ? kDisabledColour : kind_ == kStart ? kStartColour : kEndColour;
    const int32_t lineX = kind_ == kStart ? rect_.left : rect_.right - 1;
    picture.drawVLine(lineX, rect_.top, rect_.height(), colour);
    const int32_t handleLeft = kind_ == kStart ? rect_.left + 1 : rect_.left;
    picture.fillRect(handleLeft, rect_.bottom - kHandleHeight, kHandleWidth, kHandleHeight, colour);
}

// An intermediate call computes dragValue_ and sends it. A final call ignores x and factor and
// sends the stored value again, so an intermediate call has to come before it.
void SampleBoundary::applyDrag(int32_t x, float factor, bool intermediate, bool snap)
{
    int32_t zoneIndex = -1;
    const BZone* zone = binding.zone(&zoneIndex);
    BEngineOperations* engine = binding.engine();
    if (zone == nullptr || engine == nullptr) return;
    if (intermediate) {
        const float z = float(WaveViewBinding::FramesPerPixel(*zone));
        // Measured from the press, not from the last move, so rounding does not add up. At 100
        // frames per pixel, 10 pixels are 1000 frames, or 250 with a factor of 0.25.
        const auto offset = int64_t(float(x - pressX_) * (z * factor));
        const int64_t frames = zone->GetSample()->info.frameCount;
        // The start cannot go below frame 0. The end is turned back into an offset from the frame
        // count and stops at 0: with 1000 frames, origin 800 and an offset of 300, the result of
        // 100 becomes 0.
        const int64_t value = kind_ == kStart ? std::max<int64_t>(offset + dragOrigin_, 0)
                                              : std::min<int64_t>(offset + dragOrigin_ - frames, 0);
        dragValue_ = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    const int32_t slot = binding.slot();
    // The step object lives until the function returns, so the engine call below runs within it.
    // Its last argument is true only for the final call.
    BUndoSteps::CompoundStep step(engine->UndoSteps(), slot,
                                  kind_ == kStart ? BEngineTypes::kUndoSampleStart : BEngineTypes::kUndoSampleEnd,
                                  zoneIndex, 0, !intermediate);
    if (kind_ == kStart)
        engine->ZoneOperations().SetZoneSampleStart(slot, zoneIndex, dragValue_, intermediate, snap);
    else
        engine->ZoneOperations().SetZoneSampleEnd(slot, zoneIndex, dragValue_, intermediate, snap);
}

void SampleBoundary::notify(int32_t event, void* record)
{
    Notice notice{event, record};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool SampleBoundary::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (!isEnabled()) return Control::onEvent(event, record, extra);
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse == nullptr || mouse->button != OV::UIA::kLeftButton) break;
        const bool shift = (mouse->modifiers & OV::UIA::kKeyShift) != 0;
        if (mouse->click == OV::UIA::kButtonUp) {
            if (!IsDragging()) break;
            // The first call brings dragValue_ to the release point, the second sends that value
            // as final.
            applyDrag(mouse->x, shift ? 0.25f : 1.0f, true, !shift);
            applyDrag(mouse->x, 1.0f, false, !shift);
            pressX_ = -1;
            SetControlCursor(ControlCursor::kArrow, this);
            invalidate(kAllDirty);
            notify(OV::UIA::WindowEvent::kMouseButton, record);
            releaseMouse();
            return true;
        }
        // Only a press in the handle's strip, with a zone bound, starts a drag; others go to the
        // base class.
        if (mouse->y <= rect_.bottom - kHandleHeight || binding.zone() == nullptr) break;
        dragOrigin_ = int32_t(std::min<int64_t>(Position(), INT32_MAX));
        pressX_ = mouse->x;
        captureMouse();
        notify(OV::UIA::WindowEvent::kMouseButton, record);
        return true;
    }
    case OV::UIA::WindowEvent::kMouseMove: {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        if (move == nullptr) break;
        // Shift slows the drag to a quarter and turns snapping off. As the distance counts from
        // the press, pressing Shift midway rescales all of it: 40 pixels then count as 10.
        const bool shift = (move->modifiers & OV::UIA::kKeyShift) != 0;
        if (IsDragging()) {
            applyDrag(move->x, shift ? 0.25f : 1.0f, true, !shift);
            SetControlCursor(ControlCursor::kHorizontalResize, this);
            invalidate(kAllDirty);
            // Moves are reported as event 0 without a record, while press and release pass on the
            // mouse event.
            notify(0, nullptr);
            return true;
        }
        if (move->y > rect_.bottom - kHandleHeight) {
            SetControlCursor(ControlCursor::kHorizontalResize, this);
            notify(0, nullptr);
            return true;
        }
        break;
    }
    case OV::VUX::ToolkitEvent::kCaptureLost:
        pressX_ = -1;
        releaseMouse();
        return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}
