/*
 * Draws the zone's active loops as regions and turns mouse drags into loop edits. LoopSpan maps
 * frames to pixels for both drawing and hit testing, so a loop without a span can be neither seen
 * nor picked. A left press goes through HitTest to startDrag, which stores the loop's position;
 * each move then calls applyDrag, and endDrag sends the final edit. A right press only reserves a
 * free slot, and onMove creates the loop once the pointer has gone far enough. Handlers set flags
 * on the way, and onEvent reports them to the listeners at its end.
 */
#include "tessaroui/widgets/SampleLoopsControl.h"

#include "engine/core/BEngineTypes.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "tessaroui/widgets/ControlCursor.h"
#include "tessaroui/widgets/LoopPointEdits.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool isActive(const BLoop& loop) { return loop.mode > 2; }

// Shift slows a drag to a quarter: 40 pixels of travel count as 10.
float shiftFactor(uint32_t modifiers) { return (modifiers & OV::UIA::kKeyShift) != 0 ? 0.25f : 1.0f; }

} // namespace

// Both ends include rect_.left, so they compare directly with mouse positions, and xe is
// exclusive. At 64 frames per pixel a loop at 640 of length 320 spans left + 10 to left + 15. One
// of length 32 there has both ends at left + 10 and returns false.
bool SampleLoopsControl::LoopSpan(const BZone& zone, int32_t loop, int32_t& xs, int32_t& xe) const
{
    const BLoop* record = zone.loops.GetLoop(loop);
    if (record == nullptr || !isActive(*record)) return false;
    const float scale = 1.0f / float(WaveViewBinding::FramesPerPixel(zone));
    xs = rect_.left + int32_t(float(record->start) * scale);
    // The sum is taken in 64 bits because start plus length could overflow 32.
    xe = rect_.left + int32_t(float(int64_t{record->start} + record->length) * scale);
    return xs < xe;
}

void SampleLoopsControl::draw(OV::UIA::Picture& picture)
{
    const BZone* zone = binding.zone();
    if (zone == nullptr) return;
    const int32_t top = rect_.top;
    const int32_t height = rect_.height();
    const int32_t transportTop = rect_.bottom - kTransportHeight;
    for (int32_t loop = 0; loop < BLoopArray::kLoopCount; ++loop) {
        int32_t xs = 0;
        int32_t xe = 0;
        if (!LoopSpan(*zone, loop, xs, xe)) continue;
        picture.drawVLine(xs, top, height, kLoopColour);
        picture.drawVLine(xe - 1, top, height, kLoopColour);
        picture.drawHLine(xs, top, std::max(xe - xs, 1), kLoopColour);
        // The selected loop's fill stops above the transport band, and the continue skips the
        // bottom line and the dashes the other loops get there.
        if (loop == zone->selectedLoopIdx) {
            picture.fillRect(xs, top, xe - xs, height - kTransportHeight, kSelectedFill);
            continue;
        }
        picture.drawHLine(xs + 1, rect_.bottom - 1, xe - xs - 1, kLoopColour);
        // The dash alternates every 3 pixels; the last one is cut at the end.
        bool dark = true;
        // With xs 10 and xe 20 the dashes start at 11, 14 and 17 and are 3, 3 and 2 pixels long,
        // which leaves the end line at 19 uncovered.
        for (int32_t x = xs + 1; x < xe - 1; x += 3, dark = !dark)
            picture.drawHLine(x, transportTop, std::min(3, xe - 1 - x), dark ? kDashColour : kLoopColour);
    }
}

// The first loop in test order that matches wins, so where loops overlap the selected one is
// picked before the others. A disabled control or a missing zone gives the default hit, kNone.
SampleLoopsControl::Hit SampleLoopsControl::HitTest(OV::GP::Point point) const
{
    const BZone* zone = isEnabled() ? binding.zone() : nullptr;
    if (zone == nullptr) return {};
    const int32_t selected = zone->selectedLoopIdx;
    const int32_t x = point.x;
    const int32_t y = point.y;
    // The selected loop first, then all in order; its transport band is its own.
    int32_t order[BLoopArray::kLoopCount + 1];
    // The selected loop stands in the list twice, hence the extra array element. Its second turn
    // has k above 0 and no longer owns the transport band.
    int32_t count = 0;
    if (selected >= 0 && selected < BLoopArray::kLoopCount) order[count++] = selected;
    for (int32_t loop = 0; loop < BLoopArray::kLoopCount; ++loop) order[count++] = loop;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t loop = order[k];
        int32_t xs = 0;
        int32_t xe = 0;
        if (!LoopSpan(*zone, loop, xs, xe)) continue;
        const bool transportOwner = k == 0 && loop == selected;
        const int32_t bandBottom = transportOwner ? rect_.bottom : rect_.bottom - kTransportHeight;
        if (y < rect_.top || y >= bandBottom) continue;
        // For a loop from 100 to 120 pixels, 104 to 115 moves it, 96 to 103 takes the start edge
        // and 116 to 123 the end edge.
        int32_t moveLeft = xs + kEdgeReach;
        int32_t moveRight = xe - kEdgeReach;
        // Tested before the move band is widened, so the transport lies strictly between the edge
        // zones and the edges can still be dragged at the bottom.
        if (transportOwner && x >= moveLeft && x < moveRight && y >= rect_.bottom - kTransportHeight)
            return {loop, kTransport};
        // A narrow loop still has a move band of 4 pixels, centred on it.
        if (moveRight - moveLeft < kEdgeReach) {
            // For a loop from 100 to 106 the band would run from 104 to 102. Here m is 6 and q is
            // 3, which gives 101 to 105, the right end exclusive.
            const int32_t m = moveLeft - moveRight + kEdgeReach;
            const int32_t q = m / 2;
            moveLeft -= q;
            moveRight += m - q;
        }
        if (x >= moveLeft && x < moveRight) return {loop, kMove};
        const int32_t d = std::max(0, xs - xe + 2 * kEdgeReach);
        if (x >= xs - kEdgeReach + d && x < xs + kEdgeReach + d) return {loop, kStartEdge};
        if (x >= xe - kEdgeReach && x < xe + kEdgeReach) return {loop, kEndEdge};
    }
    return {};
}

void SampleLoopsControl::startDrag(const Hit& hit, OV::GP::Point point)
{
    int32_t zoneIndex = -1;
    BZone* zone = binding.zone(&zoneIndex);
    BEngineOperations* engine = binding.engine();
    if (zone == nullptr || engine == nullptr) return;
    // The selection comes first because applyDrag edits the zone's selected loop and not the one
    // that was hit.
    if (zone->selectedLoopIdx != hit.loop) {
        loop_point_edits::Select({*engine, binding.slot(), zoneIndex, hit.loop});
        selectionChanged_ = true;
    }
    const BLoop& loop = *zone->loops.GetLoop(hit.loop);
    pressPoint_ = point;
    dragKind_ = hit.kind;
    // Each step of the drag is computed from these values and the press point, never from the
    // previous step, so rounding does not add up.
    origStart_ = loop.start;
    origLength_ = loop.length;
    loopCreated_ = false;
    invalidate(kAllDirty);
    captureMouse();
}

// Turns the pointer's distance from the press into frames and edits the selected loop. Ten pixels
// at 64 frames per pixel are 640 frames, or 160 with factor 0.25. The flag final is true just for
// the edit that closes the drag.
void SampleLoopsControl::applyDrag(int32_t x, float factor, bool snap, bool final)
{
    int32_t zoneIndex = -1;
    BZone* zone = binding.zone(&zoneIndex);
    BEngineOperations* engine = binding.engine();
    if (zone == nullptr || engine == nullptr || zone->loops.GetLoop(zone->selectedLoopIdx) == nullptr) return;
    const loop_point_edits::LoopRef ref{*engine, binding.slot(), zoneIndex, zone->selectedLoopIdx};
    const int64_t frames = zone->GetSample()->info.frameCount;
    const float z = float(WaveViewBinding::FramesPerPixel(*zone));
    int64_t m = int64_t(float(x - pressPoint_.x) * (z * factor));
    switch (dragKind_) {
    case kMove:
        // Stops the loop's end at the sample's end: from start 9000 with length 500 in 10000
        // frames it moves right by 500 at most.
        if (int64_t{origStart_} + origLength_ + m > frames) m = frames - origLength_ - origStart_;
        loop_point_edits::Move(ref, origStart_ + m, frames, final, BEngineTypes::kUndoLoopStart);
        break;
    case kStartEdge:
        // The start stays at least 4 frames before the original end. For a loop being drawn
        // leftwards origLength_ is 0, so it stays 4 frames before the press.
        loop_point_edits::SetStartKeepingEnd(ref, origStart_ + std::min<int64_t>(origLength_ - 4, m), m > 0, snap,
                                             final, loopCreated_ ? BEngineTypes::kUndoLoop : BEngineTypes::kUndoLoopStart);
        break;
    case kEndEdge:
        loop_point_edits::SetEnd(ref, origStart_ + std::max<int64_t>(loop_point_edits::kMinLoopLength, origLength_ + m),
                                 m > 0, snap, final, loopCreated_ ? BEngineTypes::kUndoLoop : BEngineTypes::kUndoLoopEnd);
        break;
    default: break;
    }
}

// Called from onMove, which has checked that a slot is reserved. The sign of l picks the edge that
// follows the pointer from here on.
void SampleLoopsControl::createLoop(int32_t x, float factor)
{
    int32_t zoneIndex = -1;
    BZone* zone = binding.zone(&zoneIndex);
    BEngineOperations* engine = binding.engine();
    if (zone == nullptr || engine == nullptr) return;
    const float h = float(WaveViewBinding::FramesPerPixel(*zone)) * factor;
    const auto pressed = int64_t(float(pressPoint_.x - rect_.left) * h);
    const auto l = int64_t(float(x - pressPoint_.x) * h);
    // Drawn leftwards the loop ends at the press and its start follows the pointer.
    dragKind_ = l > 0 ? kEndEdge : kStartEdge;
    // A press at pixel 20 dragged to pixel 10 at 64 frames per pixel gives pressed 1280 and l
    // -640, so the loop starts at 640 and is 640 long.
    const int64_t start = std::max<int64_t>(l > 0 ? pressed : pressed + l, 0);
    loop_point_edits::Create({*engine, binding.slot(), zoneIndex, newLoopIndex_}, start, std::abs(l));
    // The origin is the press with no length, so in applyDrag the moving edge lies at the press
    // plus the pointer's distance. That edit goes to the selected loop and so relies on the new
    // loop being selected.
    origStart_ = int32_t(pressed);
    origLength_ = 0;
    loopCreated_ = true;
    selectionChanged_ = true;
    // Frees the reservation; otherwise the next move would create another loop.
    newLoopIndex_ = -1;
    invalidate(kAllDirty);
}

void SampleLoopsControl::endDrag(int32_t x, bool shift)
{
    if (dragKind_ != kNone) {
        // The last edit uses the release position and is marked final.
        applyDrag(x, shift ? 0.25f : 1.0f, !shift, true);
        dragFinished_ = true;
        // Cleared before the mouse is released, so a kCaptureLost arriving from here on finds no
        // drag to take back.
        dragKind_ = kNone;
        invalidate(kAllDirty);
    }
    if (hasCapture()) {
        // Capture may be held without a drag, when a right press reserved a slot but the pointer
        // never went far enough.
        SetControlCursor(ControlCursor::kArrow, this);
        releaseMouse();
    }
}

bool SampleLoopsControl::onButton(const OV::UIA::MouseButtonRecord& mouse)
{
    const bool shift = (mouse.modifiers & OV::UIA::kKeyShift) != 0;
    const OV::GP::Point point{mouse.x, mouse.y};
    if (mouse.button == OV::UIA::kRightButton) {
        if (mouse.click == OV::UIA::kButtonUp) {
            newLoopIndex_ = -1;
            endDrag(mouse.x, shift);
            return true;
        }
        // A right press during a drag ends it where the pointer is and reserves no slot.
        if (dragKind_ != kNone) {
            endDrag(mouse.x, shift);
            return true;
        }
        const BZone* zone = binding.zone();
        if (zone == nullptr) return false;
        newLoopIndex_ = -1;
        for (int32_t loop = 0; loop < BLoopArray::kLoopCount && newLoopIndex_ < 0; ++loop) {
            const BLoop& record = *zone->loops.GetLoop(loop);
            // A slot is free when its loop is inactive and not in one-shot mode; the lowest one is
            // taken. With none free the press is still consumed, but nothing is captured.
            if (!isActive(record) && record.mode != BLoop::kModeOneShot) newLoopIndex_ = loop;
        }
        pressPoint_ = point;
        if (newLoopIndex_ >= 0) captureMouse();
        return true;
    }
    if (mouse.button != OV::UIA::kLeftButton) return false;
    if (mouse.click == OV::UIA::kButtonUp) {
        // Read before endDrag, which clears both conditions.
        const bool dragging = dragKind_ != kNone || hasCapture();
        endDrag(mouse.x, shift);
        return dragging;
    }
    if (mouse.click == OV::UIA::kDoubleClick) return false;
    const Hit hit = HitTest(point);
    // Presses on the transport or outside the loops stay unhandled and go on to the base class.
    if (hit.kind < kMove) return false;
    startDrag(hit, point);
    return true;
}

void SampleLoopsControl::onMove(const OV::UIA::MouseMoveRecord& move)
{
    const float factor = shiftFactor(move.modifiers);
    // createLoop sets dragKind_, so the same move runs on into applyDrag. With kCreateDistance 3
    // the fourth pixel triggers it.
    if (newLoopIndex_ >= 0 && std::abs(move.x - pressPoint_.x) > kCreateDistance) createLoop(move.x, factor);
    if (dragKind_ != kNone) {
        // Shift also turns snapping off, besides slowing the drag.
        applyDrag(move.x, factor, (move.modifiers & OV::UIA::kKeyShift) == 0, false);
        SetControlCursor(dragKind_ == kMove ? kMoveCursor : ControlCursor::kHorizontalResize, this);
        dragged_ = true;
        invalidate(kAllDirty);
        return;
    }
    const Hit hit = HitTest({move.x, move.y});
    if (hit.kind == kTransport) SetControlCursor(ControlCursor::kArrow, this);
    if (hit.kind == kMove) SetControlCursor(kMoveCursor, this);
    if (hit.kind == kStartEdge || hit.kind == kEndEdge) SetControlCursor(ControlCursor::kHorizontalResize, this);
}

void SampleLoopsControl::notify(int32_t event, void* record, int32_t kind, OV::GP::Point point)
{
    Notice notice{event, record, point, kind, -1};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

// Sends at most one notice of each kind per event, the selection first, so a listener knows the
// loop before it hears of its drag.
void SampleLoopsControl::sendPending(int32_t event, void* record, OV::GP::Point point)
{
    if (selectionChanged_) notify(event, record, kSelectionChanged, {0, 0});
    if (dragged_) notify(event, record, kDragged, point);
    if (dragFinished_) notify(event, record, kDragFinished, point);
    selectionChanged_ = dragged_ = dragFinished_ = false;
}

bool SampleLoopsControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (!isEnabled()) return Control::onEvent(event, record, extra);
    bool handled = false;
    OV::GP::Point point{};
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton:
        if (const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record)) {
            point = {mouse->x, mouse->y};
            handled = onButton(*mouse);
        }
        break;
    case OV::UIA::WindowEvent::kMouseMove:
        if (const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record)) {
            point = {move->x, move->y};
            onMove(*move);
            // A move counts as handled during a drag or over a loop; elsewhere the base class gets
            // it too.
            handled = dragKind_ != kNone || HitTest(point).kind != kNone;
        }
        break;
    case OV::UIA::WindowEvent::kMouseLeave: invalidate(kAllDirty); break;
    case OV::VUX::ToolkitEvent::kCaptureLost:
        // The loop goes back to where it was.
        if (dragKind_ != kNone) {
            // Passing the press position makes the distance 0, so the edit is computed from the
            // stored start and length alone.
            applyDrag(pressPoint_.x, 1.0f, true, true);
            dragKind_ = kNone;
            invalidate(kAllDirty);
        }
        newLoopIndex_ = -1;
        SetControlCursor(ControlCursor::kArrow, this);
        handled = true;
        break;
    default: break;
    }
    sendPending(event, record, point);
    return handled || Control::onEvent(event, record, extra);
}
