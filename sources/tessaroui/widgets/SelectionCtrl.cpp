/*
 * Shows and edits the selection that the zone itself holds; the control keeps only the state of a
 * running drag. onEvent passes presses to onPress, which stores the press point and the selection
 * at that moment, and moves to onDrag, which works out new frames from them. Changes go to the
 * engine through setSelection, while draw and HitTest read the zone afresh through
 * GetSelectionRect. Positions are computed in 64 bits and narrowed at the end.
 */
#include "tessaroui/widgets/SelectionCtrl.h"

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
#include <climits>

namespace {

constexpr int32_t kSelectionMoveCursor = 13;

// Saturates instead of wrapping, so a far-off position stays on its own side. It serves pixels as
// well as frames.
int32_t selectionFrames(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

// The rectangle isn't cut to the control and may begin or end outside it. At 100 frames per pixel
// and a view starting at frame 1000, a selection of 250 frames from 5000 begins 40 pixels in and
// is 2 wide. One of 50 frames still gets 1 pixel.
OV::GP::Rect SelectionCtrl::GetSelectionRect() const
{
    const BZone* zone = binding.zone();
    if (zone == nullptr || zone->editSelectionLength < 1) return {};
    const int64_t z = WaveViewBinding::FramesPerPixel(*zone);
    const int64_t left = (int64_t{zone->editSelectionStart} - viewStart) / z + rect_.left;
    const int64_t right = left + std::max<int64_t>(1, zone->editSelectionLength / z);
    return {selectionFrames(left), rect_.top, selectionFrames(right), rect_.bottom};
}

int32_t SelectionCtrl::HitTest(OV::GP::Point point) const
{
    const OV::GP::Rect r = GetSelectionRect();
    // Without a selection the rectangle is all zeros, so this test also covers that case.
    if (r.top >= r.bottom || point.y < r.top || point.y >= r.bottom) return kIdle;
    const int32_t x = point.x;
    // An edge near the largest value would overflow its reach.
    if (r.left < INT32_MAX - kEdgeReach && x >= r.left - kEdgeReach && x < r.left + kEdgeReach) return kLeftEdge;
    // The left edge is tested first and wins where the two reaches overlap. With edges at 100 and
    // 120, x from 92 to 107 is the left edge, 108 to 111 the body and 112 to 127 the right edge.
    if (r.right < INT32_MAX - kEdgeReach && x >= r.right - kEdgeReach && x < r.right + kEdgeReach) return kRightEdge;
    return x >= r.left && x < r.right ? kBody : kIdle;
}

void SelectionCtrl::draw(OV::UIA::Picture& picture)
{
    const BZone* zone = binding.zone();
    if (zone == nullptr) return;
    const OV::GP::Rect r = GetSelectionRect();
    if (r.left < r.right) {
        // Only the part inside the control is filled.
        const int32_t left = std::max(r.left, rect_.left);
        const int32_t right = std::min(r.right, rect_.right);
        if (left < right) picture.fillRect(left, rect_.top, right - left, rect_.height(), selectionColour);
    }
    // The cursor line shows only while nothing is selected.
    if (zone->editSelectionLength < 1) {
        const float z = float(WaveViewBinding::FramesPerPixel(*zone));
        const int64_t x = int64_t(float(int64_t{zone->editCursor} - viewStart) / z) + rect_.left;
        if (x >= rect_.left && x < rect_.right) picture.drawVLine(int32_t(x), rect_.top, rect_.height(), cursorColour);
    }
}

// Start and length go to the engine as two calls, start first. With snap on, the zone may end up
// with other values than those passed, so a caller that needs the result reads the zone again.
void SelectionCtrl::setSelection(int32_t start, int32_t length, bool snap)
{
    int32_t zoneIndex = -1;
    BEngineOperations* engine = binding.engine();
    if (binding.zone(&zoneIndex) == nullptr || engine == nullptr) return;
    engine->ZoneOperations().SetZoneSelectionStart(binding.slot(), zoneIndex, start, snap);
    engine->ZoneOperations().SetZoneSelectionLength(binding.slot(), zoneIndex, length, snap);
}

bool SelectionCtrl::onPress(const OV::UIA::MouseButtonRecord& mouse)
{
    int32_t zoneIndex = -1;
    const BZone* zone = binding.zone(&zoneIndex);
    BEngineOperations* engine = binding.engine();
    if (zone == nullptr || engine == nullptr) return false;
    const bool snap = (mouse.modifiers & OV::UIA::kKeyShift) == 0;
    pressPoint_ = {mouse.x, mouse.y};
    const int32_t hit = HitTest(pressPoint_);
    if (hit != kIdle) {
        // The selection as it was at the press is the base for the whole drag.
        dragMode_ = hit;
        dragStart_ = zone->editSelectionStart;
        dragLength_ = zone->editSelectionLength;
    } else {
        // A press off the selection places the cursor and clears the selection. kNew then waits
        // for a sideways move before it selects anything.
        dragMode_ = kNew;
        dragStart_ = zone->editCursor;
        dragLength_ = 0;
        // Pixel to frame: 40 pixels in, at 100 frames per pixel and a view from 1000, is frame
        // 5000.
        const int64_t frame = int64_t(mouse.x - rect_.left) * WaveViewBinding::FramesPerPixel(*zone) + viewStart;
        engine->ZoneOperations().SetZoneCursor(binding.slot(), zoneIndex, selectionFrames(frame), snap);
        setSelection(0, 0, false);
        invalidate(kAllDirty);
    }
    captureMouse();
    return true;
}

bool SelectionCtrl::onDrag(OV::GP::Point point, bool shift)
{
    const BZone* zone = binding.zone();
    if (zone == nullptr) return false;
    const bool snap = !shift;
    // Without a drag, a move only picks the pointer's shape and reports whether it is over the
    // selection.
    if (dragMode_ == kIdle) {
        const int32_t hit = HitTest(point);
        if (hit == kLeftEdge || hit == kRightEdge) SetControlCursor(ControlCursor::kHorizontalResize, this);
        if (hit == kBody) SetControlCursor(kSelectionMoveCursor, this);
        return hit != kIdle;
    }
    invalidate(kAllDirty);
    const int64_t z = WaveViewBinding::FramesPerPixel(*zone);
    const int64_t frames = zone->GetSample()->info.frameCount;
    // The whole distance since the press, in frames.
    const int64_t d = int64_t(point.x - pressPoint_.x) * z;
    if (dragMode_ == kNew) {
        // Purely vertical movement doesn't begin a selection.
        if (point.x == pressPoint_.x) return true;
        const int64_t pressFrame = int64_t(pressPoint_.x - rect_.left) * z + viewStart;
        setSelection(selectionFrames(pressFrame), selectionFrames(z), snap);
        // The base is read back from the zone because the start may have snapped. The new mode
        // then takes effect in this same move, in the branches below.
        dragStart_ = zone->editSelectionStart;
        dragLength_ = zone->editSelectionLength;
        dragMode_ = point.x < pressPoint_.x ? kLeftEdge : kRightEdge;
    }
    if (dragMode_ == kLeftEdge) {
        const int64_t e = int64_t{dragStart_} + dragLength_;
        int64_t s = dragStart_ + d;
        if (s <= e) {
            // With the right end at 1000, a pointer at 990 gives 968, which keeps 32 frames.
            if (e < s + kMinLength) s = e - kMinLength;
            s = std::max<int64_t>(s, 0);
            setSelection(selectionFrames(s), selectionFrames(e - s), snap);
        } else {
            // The pointer passed the right end, so the edges swap roles: with the end at 1000 and
            // the pointer at 1040, the selection becomes 40 frames from 1000. The press point
            // moves along, so later distances count from here.
            dragMode_ = kRightEdge;
            pressPoint_ = point;
            dragStart_ = selectionFrames(e);
            dragLength_ = selectionFrames(s - e);
            setSelection(dragStart_, dragLength_, snap);
        }
    } else if (dragMode_ == kRightEdge) {
        const int64_t s = dragStart_;
        // The length the pointer asks for; it is negative once the pointer has passed the start.
        const int64_t v = d + dragLength_;
        const int64_t e = s + v;
        if (e >= s) {
            const int64_t end = std::min(v < kMinLength ? s + kMinLength : e, frames);
            setSelection(selectionFrames(s), selectionFrames(end - s), snap);
        } else {
            // The mirrored swap: start 1000 and v = -40 give 40 frames from 960.
            dragMode_ = kLeftEdge;
            pressPoint_ = point;
            dragStart_ = selectionFrames(e);
            dragLength_ = selectionFrames(-v);
            setSelection(dragStart_, dragLength_, snap);
        }
    } else if (dragMode_ == kBody) {
        // The body keeps its length and stops at both ends: 3000 frames dragged to 8000 in a
        // sample of 10000 start at 7000.
        int64_t start = std::max<int64_t>(0, dragStart_ + d);
        if (start + dragLength_ > frames) start = std::max<int64_t>(frames - dragLength_, 0);
        int32_t zoneIndex = -1;
        binding.zone(&zoneIndex);
        binding.engine()->ZoneOperations().SetZoneCursor(binding.slot(), zoneIndex, selectionFrames(start), snap);
        setSelection(selectionFrames(start), dragLength_, snap);
    }
    return true;
}

void SelectionCtrl::notify(int32_t event, void* record, int32_t kind)
{
    // The notice lives only for this call, so a listener must copy what it wants to keep.
    Notice notice{event, record, kind};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool SelectionCtrl::onEvent(int32_t event, void* record, intptr_t extra)
{
    bool handled = false;
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // Alt leaves the press to the zoom band beneath.
        if (mouse == nullptr || (mouse->modifiers & OV::UIA::kKeyAlt) != 0) break;
        if (mouse->button == OV::UIA::kRightButton) {
            // A right press changes nothing here but still reaches the listeners as handled.
            handled = mouse->click != OV::UIA::kButtonUp;
            break;
        }
        if (mouse->button != OV::UIA::kLeftButton) break;
        if (mouse->click == OV::UIA::kButtonUp) {
            // Read before releaseMouse, since a capture-lost event would reset the mode.
            const bool dragged = dragMode_ != kIdle;
            releaseMouse();
            dragMode_ = kIdle;
            // After a drag the listeners get kFinished first, then kHandled below.
            if (dragged) notify(event, record, kFinished);
            handled = dragged;
            break;
        }
        handled = onPress(*mouse);
        // A double click acts as a press but sends no notice and skips the base class.
        if (mouse->click == OV::UIA::kDoubleClick) return false;
        break;
    }
    case OV::UIA::WindowEvent::kMouseMove: {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        if (move != nullptr) handled = onDrag({move->x, move->y}, (move->modifiers & OV::UIA::kKeyShift) != 0);
        break;
    }
    case OV::VUX::ToolkitEvent::kCaptureLost:
        // A drag cut off this way keeps what it selected and sends no kFinished.
        dragMode_ = kIdle;
        notify(event, record, kHandled);
        return true;
    default: break;
    }
    if (handled) notify(event, record, kHandled);
    return handled || Control::onEvent(event, record, extra);
}
