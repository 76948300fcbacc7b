/*
 * Turns mouse gestures on an envelope's loop into engine edits, made at every move rather than at
 * the release. Painting and hit testing both take the loop's ends from LoopPixels, so an end is
 * grabbed where its line is drawn. A gesture saves the press point and the loop's range, opens a
 * compound undo step and captures the mouse; onMove then works out each new range from those saved
 * values, and endGesture closes the step. dragMode_ holds the stage, and its numeric order counts:
 * from kMovingStart up a step is open, while kRightHeld is only a press that waits.
 */
#include "tessaroui/widgets/ZoneEnvTransport.h"

#include "engine/core/BEngineTypes.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BUndoSteps.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/widgets/ControlCursor.h"
#include "tessaroui/widgets/ZoneEnvelopeView.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The shortest loop the engine keeps.
constexpr int64_t kMinimumLoop = 32;

} // namespace

ZoneEnvTransport::~ZoneEnvTransport() { bar_.release(); }

void ZoneEnvTransport::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    bar_.set(kBarPictureId, parent->getPictureManager());
}

void ZoneEnvTransport::detach()
{
    bar_.release();
    Control::detach();
}

// The engine is borrowed, never deleted here. A null engine or a negative index is allowed:
// current then answers false and sampleFrames 0, so nothing is drawn and no press is taken.
void ZoneEnvTransport::SetTarget(BEngineOperations* engine, int32_t programIndex)
{
    engine_ = engine;
    programIndex_ = programIndex;
    invalidate(0);
}

// Finds what the edits address: the program's selected zone and the envelope that zone displays.
// The two outputs may already be written when HasZoneEnvelope says no, so callers must go by the
// result and not by the values.
bool ZoneEnvTransport::current(int32_t& zone, int32_t& envelope) const
{
    if (engine_ == nullptr || programIndex_ < 0 || !engine_->IsProgramSlotUsed(programIndex_)) return false;
    const BProgram* program = engine_->GetProgram(programIndex_);
    const BZone* z = program != nullptr ? program->GetZone(program->selectedZoneIndex) : nullptr;
    if (z == nullptr || z->zleIdxDisplayed < 0) return false;
    zone = program->selectedZoneIndex;
    envelope = z->zleIdxDisplayed;
    return HasZoneEnvelope(*engine_->GetOwnerEngine(), programIndex_, zone, envelope);
}

// The length that the scale and the drag limits rest on; 0 when there is no engine, used slot,
// selected zone or sample.
int64_t ZoneEnvTransport::sampleFrames() const
{
    if (engine_ == nullptr || programIndex_ < 0 || !engine_->IsProgramSlotUsed(programIndex_)) return 0;
    // Held over the whole walk from program to zone to sample; the frame count is copied out
    // before the guard lets go.
    BProcessingLocks::SlotGuard guard(engine_->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex_));
    const BProgram* program = engine_->GetProgram(programIndex_);
    const BZone* zone = program != nullptr ? program->GetZone(program->selectedZoneIndex) : nullptr;
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    return sample != nullptr ? sample->info.frameCount : 0;
}

// Rounded up, so the whole sample fits the width, and never below 1, so LoopPixels may divide by
// it. 100000 frames over 300 pixels give 334 a pixel; no sample gives 1.
int32_t ZoneEnvTransport::framesPerPixel() const { return ZoneEnvelopeFramesPerPixel(sampleFrames(), rect_.width()); }

// 0 until the picture is resolved. HitTest then finds no bar to grab, though the two ends still
// answer.
int32_t ZoneEnvTransport::barHeight() const { return bar_.get() != nullptr ? bar_.get()->height() : 0; }

bool ZoneEnvTransport::LoopPixels(int32_t& startX, int32_t& endX) const
{
    startX = endX = 0;
    int32_t zone = -1;
    int32_t envelope = -1;
    if (!current(zone, envelope) || !GetZoneEnvelopeLoop(*engine_->GetOwnerEngine(), programIndex_, zone, envelope))
        return false;
    int32_t start = 0;
    int32_t length = 0;
    GetZoneEnvelopeLoopRange(*engine_->GetOwnerEngine(), programIndex_, zone, envelope, start, length);
    const int32_t perPixel = framesPerPixel();
    startX = rect_.left + start / perPixel;
    // Start and length are rounded down separately. At 334 frames a pixel a loop from 10000 with
    // 5000 frames starts 29 pixels in and ends 14 later. At least one pixel keeps a very short
    // loop visible.
    endX = startX + std::max(1, length / perPixel);
    return true;
}

int32_t ZoneEnvTransport::HitTest(int32_t x, int32_t y) const
{
    int32_t xs = 0;
    int32_t xe = 0;
    if (!LoopPixels(xs, xe) || y < rect_.top || y >= rect_.bottom) return kIdle;
    // The start is asked first and wins where the two reaches overlap: with ends at 100 and 110,
    // pixels 92 to 107 take the start and 108 to 117 the end.
    if (x >= xs - kEndReach && x < xs + kEndReach) return kMovingStart;
    if (x >= xe - kEndReach && x < xe + kEndReach) return kMovingEnd;
    // Reached only between the two reaches, so a loop of 16 pixels or less has no middle to grab
    // and can only be resized.
    if (x >= xs && x < xe && y >= rect_.bottom - barHeight()) return kMovingLoop;
    return kIdle;
}

void ZoneEnvTransport::draw(OV::UIA::Picture& picture)
{
    int32_t xs = 0;
    int32_t xe = 0;
    if (!visible_ || !LoopPixels(xs, xe) || xe - xs < 1) return;
    const int32_t height = rect_.height();
    // An end at the sample's last frame lies on the right edge: drawn inside.
    for (const int32_t x : {xs, std::min(xe, rect_.right - 1)})
        if (x >= rect_.left && x < rect_.right) picture.drawVLine(x, rect_.top, height, kLineColour);
    if (const OV::UIA::Picture* bar = bar_.get()) {
        const OV::GP::Rect area{xs, rect_.bottom - bar->height(), std::min(xe, rect_.right), rect_.bottom};
        OV::UIA::Picture::drawPictureSliced(picture, area, *bar, 0, &rect_);
    }
}

void ZoneEnvTransport::endGesture()
{
    if (stepOpen_ && engine_ != nullptr)
        engine_->UndoSteps().EndCompoundUndoStep(programIndex_, BEngineTypes::kUndoZonesModified, 0, 0, true);
    // Cleared before the capture goes: should releasing it bring a capture-lost event back into
    // this method, no step is left to close twice.
    stepOpen_ = false;
    if (hasCapture()) releaseMouse();
    dragMode_ = kIdle;
}

void ZoneEnvTransport::CancelRightPress()
{
    // Only a waiting press is dropped. A loop already being drawn has an open step and the
    // capture, which endGesture has to give back.
    if (dragMode_ == kRightHeld) dragMode_ = kIdle;
}

// The result tells whether the event stops here or goes on to the editor beneath. A left press is
// taken only on a hit with no gesture under way; a right press is remembered but passed on.
bool ZoneEnvTransport::onButton(int32_t x, int32_t y, int32_t button, int32_t click)
{
    using namespace OV::UIA;
    int32_t zone = -1;
    int32_t envelope = -1;
    if (button == kLeftButton && click != kButtonUp) {
        const int32_t hit = dragMode_ == kIdle && current(zone, envelope) ? HitTest(x, y) : kIdle;
        if (hit == kIdle) return false;
        // The base for the whole drag: onMove adds the full distance from the press to this range,
        // so rounding and snapping do not pile up from move to move.
        GetZoneEnvelopeLoopRange(*engine_->GetOwnerEngine(), programIndex_, zone, envelope, savedStart_, savedLength_);
        pressX_ = x;
        pressY_ = y;
        dragMode_ = hit;
        // One step of its own, not merged into the edit before.
        engine_->UndoSteps().EndUndoGesture(programIndex_);
        engine_->UndoSteps().BeginCompoundUndoStep(programIndex_);
        stepOpen_ = true;
        captureMouse();
        return true;
    }
    if (button == kLeftButton) {
        const bool held = dragMode_ >= kMovingStart;
        if (held) endGesture();
        return held;
    }
    if (button == kRightButton && click != kButtonUp) {
        if (dragMode_ != kIdle || !current(zone, envelope)) return false;
        savedStart_ = savedLength_ = 0;
        pressX_ = x;
        pressY_ = y;
        dragMode_ = kRightHeld;
        // Not taken: the editor beneath sees the press too, for its points.
        return false;
    }
    if (button != kRightButton) return false;
    // A loop drawn holds the capture, so the release comes here alone; a
    // plain right click goes on to the editor, which adds its point.
    const bool drew = dragMode_ >= kMovingStart;
    if (dragMode_ == kRightHeld) dragMode_ = kIdle;
    if (drew) endGesture();
    return drew;
}

// Turns a waiting right press into an ordinary end drag: it stores a loop as long as the
// threshold, then moves pressX_ so that onMove carries on from there.
void ZoneEnvTransport::drawLoop(int32_t x, int32_t zone, int32_t envelope, bool snap)
{
    const int64_t perPixel = framesPerPixel();
    const int64_t frames = sampleFrames();
    const int64_t dx = x - pressX_;
    // Drawn leftwards the loop ends at the press and its start moves on.
    const int64_t from = dx < 0 ? pressX_ - rect_.left - kDrawThreshold : pressX_ - rect_.left;
    int64_t start = std::max<int64_t>(perPixel * from, 0);
    const int64_t length = perPixel * kDrawThreshold;
    // Leaves room for the whole length before the sample's end; a sample shorter than that starts
    // the loop at 0.
    if (frames > 0) start = std::clamp<int64_t>(start, 0, std::max<int64_t>(frames - length, 0));
    dragMode_ = dx < 0 ? kMovingStart : kMovingEnd;
    // The end drawn follows the pointer from here: it lies the threshold
    // away from the press.
    pressX_ += dx < 0 ? -kDrawThreshold : kDrawThreshold;
    BEngine& engine = *engine_->GetOwnerEngine();
    engine_->UndoSteps().EndUndoGesture(programIndex_);
    engine_->UndoSteps().BeginCompoundUndoStep(programIndex_);
    stepOpen_ = true;
    captureMouse();
    invalidate(0);
    // The range goes in before the loop is switched on, so the loop does not come on with its old
    // range.
    SetZoneEnvelopeLoopRange(engine, programIndex_, zone, envelope, int32_t(start), int32_t(length), snap);
    SetZoneEnvelopeLoop(engine, programIndex_, zone, envelope, true);
    // Read back because snapping may have moved the ends: the drag has to go on from what the
    // engine stored, not from what was asked.
    GetZoneEnvelopeLoopRange(engine, programIndex_, zone, envelope, savedStart_, savedLength_);
    // Lives on the stack, so its address is good only during the call.
    Notice notice{getId(), 0, kLoopDrawn};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool ZoneEnvTransport::onMove(int32_t x, int32_t y, bool snap)
{
    int32_t zone = -1;
    int32_t envelope = -1;
    if (dragMode_ == kIdle) {
        const int32_t hit = current(zone, envelope) ? HitTest(x, y) : kIdle;
        const int32_t shape = hit == kMovingLoop                        ? ControlCursor::kHorizontalStretch
                              : hit == kMovingStart || hit == kMovingEnd ? ControlCursor::kEdgeMove
                                                                         : ControlCursor::kArrow;
        if (shape != shownCursor_) SetControlCursor(shape, this);
        shownCursor_ = shape;
        return hit != kIdle;
    }
    // The selected zone or its envelope can vanish during a drag; the move then edits nothing.
    if (!current(zone, envelope)) return false;
    if (dragMode_ == kRightHeld) {
        if (std::abs(x - pressX_) <= kDrawThreshold) return false;
        // Falls through on purpose: the mode is now an end drag, and the same move applies the
        // distance beyond the threshold.
        drawLoop(x, zone, envelope, snap);
    }
    BEngine& engine = *engine_->GetOwnerEngine();
    // Multiplied in 64 bits, since pixels times frames a pixel can exceed 32 bits on a long
    // sample.
    const int64_t moved = int64_t{x - pressX_} * framesPerPixel();
    const int64_t frames = sampleFrames();
    const int64_t end = int64_t{savedStart_} + savedLength_;
    int64_t start = savedStart_;
    int64_t length = savedLength_;
    switch (dragMode_) {
    case kMovingStart:
        // The end stays put. A loop from 1000 to 1500 moved by 600 stops at 1468, the minimum of
        // 32 before its end; the floor of 0 is applied last.
        start = std::max<int64_t>(std::min(savedStart_ + moved, end - kMinimumLoop), 0);
        length = end - start;
        break;
    case kMovingEnd:
        if (frames <= 0) return true;
        length = std::max(savedLength_ + moved, kMinimumLoop);
        length = std::min(length, frames - savedStart_);
        break;
    case kMovingLoop:
        if (frames <= 0) return true;
        // The length stays, so the start can run from 0 to frames minus length: with 10000 frames
        // and a loop of 4000, up to 6000. The inner maximum keeps that limit from going negative
        // when the loop is longer than the sample.
        start = std::min(std::max<int64_t>(savedStart_ + moved, 0), std::max<int64_t>(frames - savedLength_, 0));
        break;
    default: return false;
    }
    invalidate(0);
    SetZoneEnvelopeLoopRange(engine, programIndex_, zone, envelope, int32_t(start), int32_t(length), snap);
    return true;
}

bool ZoneEnvTransport::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // Handled before the enabled and record tests below, so that a gesture is closed even on a
    // disabled control.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        // A drag cut short keeps what it did.
        const bool held = dragMode_ != kIdle;
        if (held) endGesture();
        return true;
    }
    if (event == WindowEvent::kMouseLeave) {
        // onMove skips a shape equal to the one remembered, and what was remembered need not hold
        // once the pointer has left.
        shownCursor_ = 0;
        return true;
    }
    if (!isEnabled() || record == nullptr) return Control::onEvent(event, record, extra);
    if (event == WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        // With Alt held the editor lets clicks through to what lies beneath; so does the bar.
        if ((mouse->modifiers & kKeyAlt) != 0 && dragMode_ == kIdle) return false;
        // A press not taken goes on to the editor beneath, which keeps the focus it gives.
        return onButton(mouse->x, mouse->y, mouse->button, mouse->click);
    }
    if (event == WindowEvent::kMouseMove) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        // Alt pressed in the middle of a drag does not interrupt it, hence the test for kIdle.
        if ((move->modifiers & kKeyAlt) != 0 && dragMode_ == kIdle) return false;
        return onMove(move->x, move->y, (move->modifiers & kKeyShift) == 0);
    }
    return Control::onEvent(event, record, extra);
}
