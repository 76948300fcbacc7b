/*
 * Shows and edits one envelope of the selected zone over its waveform: points, curve handles,
 * pen-drawn slices and the zone's selection. Each action looks up the current zone and envelope
 * afresh and edits them through the zone envelope functions, so the widget holds no copy of the
 * points. A mouse press chooses a drag mode and saves the starting values, moves are computed from
 * those, and the release or a lost capture runs endGesture() to close the edit. Painting fills the
 * base graph's values from the envelope and then lays handles and points over the curve.
 */
#include "tessaroui/widgets/ZLEnvEditor.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/widgets/ZoneEnvTransport.h"
#include "tessaroui/widgets/ZoneEnvelopeView.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

namespace {

// A level's height above the bottom as a fraction of the field: a little
// room is kept at the top and bottom for the points.
constexpr float kLevelScale = 0.49f;
// With this offset and scale, level 1 lies at 0.995 of the height, level 0 at 0.505 and level -1
// at 0.015.
constexpr float kLevelOffset = 0.505f;
// A point is hit a few pixels around where it is drawn.
constexpr int32_t kHitLeft = 4;
constexpr int32_t kHitRight = 6;
constexpr int32_t kHitTop = 3;
constexpr int32_t kHitBottom = 7;
// A point is a square outline, its top-left corner a little above and left of it.
constexpr int32_t kPointSize = 6;

} // namespace

// Gives the selected zone and its displayed envelope. Both outputs may already be written when the
// result is false, so callers must go by the result and not by the indices.
bool ZLEnvEditor::current(int32_t& zone, int32_t& envelope) const
{
    if (engine == nullptr || programIndex < 0 || !engine->IsProgramSlotUsed(programIndex)) return false;
    const BProgram* program = engine->GetProgram(programIndex);
    const BZone* z = program != nullptr ? program->GetZone(program->selectedZoneIndex) : nullptr;
    if (z == nullptr) return false;
    zone = program->selectedZoneIndex;
    envelope = z->zleIdxDisplayed;
    return HasZoneEnvelope(*engine->GetOwnerEngine(), programIndex, zone, envelope);
}

int64_t ZLEnvEditor::sampleFrames() const
{
    if (engine == nullptr || programIndex < 0 || !engine->IsProgramSlotUsed(programIndex)) return 0;
    // Held until the function returns, so the zone and its sample are looked up and read under one
    // lock of the slot. A slot, zone or sample that is not there counts as 0 frames.
    BProcessingLocks::SlotGuard guard(engine->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    const BProgram* program = engine->GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(program->selectedZoneIndex) : nullptr;
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    return sample != nullptr ? sample->info.frameCount : 0;
}

// Worked out anew on each call, which means a pass through sampleFrames() and its lock each time a
// frame or pixel is converted.
int32_t ZLEnvEditor::FramesPerPixel() const { return ZoneEnvelopeFramesPerPixel(sampleFrames(), rect_.width()); }

// The division drops the remainder: at 100 frames a pixel, frame 250 lies 2 pixels in, and
// FrameOfPixel() gives 200 for that pixel. An edit that must not shift a point has to work from
// its saved frame, as onDrag() does.
int32_t ZLEnvEditor::PixelOfFrame(int32_t frame) const { return rect_.left + frame / FramesPerPixel(); }

// rect_.bottom is one past the last row, hence the -1. In a field 101 high, level 0 lies 50.5 rows
// above the last one and truncation settles the pixel.
int32_t ZLEnvEditor::PixelOfLevel(float level) const
{
    return static_cast<int32_t>(float(rect_.bottom - 1) - float(rect_.height() - 1) * (kLevelScale * level + kLevelOffset));
}

int32_t ZLEnvEditor::FrameOfPixel(int32_t x) const { return std::max(x - rect_.left, 0) * FramesPerPixel(); }

// The inverse of PixelOfLevel(): a fraction of 0.75 gives (0.75 - 0.505) / 0.49 = 0.5. The clamp
// catches the margins above and below the range, and the minimum of 1 keeps a field one pixel high
// from dividing by zero.
float ZLEnvEditor::LevelOfPixel(int32_t y) const
{
    const float fraction = float(rect_.bottom - 1 - y) / float(std::max(rect_.height() - 1, 1));
    return std::clamp((fraction - kLevelOffset) / kLevelScale, -1.0f, 1.0f);
}

// The right and bottom limits are exclusive, so the target is 10 by 10 pixels, from 4 left and 3
// above to 5 right and 6 below.
bool ZLEnvEditor::hits(int32_t x, int32_t y, int32_t atX, int32_t atY)
{
    return x >= atX - kHitLeft && x < atX + kHitRight && y >= atY - kHitTop && y < atY + kHitBottom;
}

int32_t ZLEnvEditor::PointAt(int32_t x, int32_t y) const
{
    int32_t zone = -1;
    int32_t envelope = -1;
    if (!current(zone, envelope)) return -1;
    const int32_t count = GetZoneEnvelopePointCount(*engine->GetOwnerEngine(), programIndex, zone, envelope);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t px =
            PixelOfFrame(GetZoneEnvelopePointPosition(*engine->GetOwnerEngine(), programIndex, zone, envelope, n));
        const int32_t py =
            PixelOfLevel(GetZoneEnvelopePointLevel(*engine->GetOwnerEngine(), programIndex, zone, envelope, n));
        // Where points overlap, the one with the lowest index is taken.
        if (hits(x, y, px, py)) return n;
    }
    return -1;
}

// Places the handle of the segment from this point to the next. False for a negative index or for
// the last point, which starts no segment; HandleAt() and drawPoints() use that to end their
// loops, so n points give n - 1 handles.
bool ZLEnvEditor::HandleOf(int32_t point, int32_t& x, int32_t& y) const
{
    int32_t zone = -1;
    int32_t envelope = -1;
    if (!current(zone, envelope) || point < 0 ||
        point + 1 >= GetZoneEnvelopePointCount(*engine->GetOwnerEngine(), programIndex, zone, envelope))
        return false;
    const int32_t from = GetZoneEnvelopePointPosition(*engine->GetOwnerEngine(), programIndex, zone, envelope, point);
    const int32_t to = GetZoneEnvelopePointPosition(*engine->GetOwnerEngine(), programIndex, zone, envelope, point + 1);
    // Halfway in frames: points at 1000 and 3000 give 2000. The height is the envelope's own value
    // at that frame, which keeps the handle on a bent curve.
    const int32_t middle = from + (to - from) / 2;
    x = PixelOfFrame(middle);
    y = PixelOfLevel(GetZoneEnvelopeValueAt(*engine->GetOwnerEngine(), programIndex, zone, envelope, double(middle)));
    return true;
}

int32_t ZLEnvEditor::HandleAt(int32_t x, int32_t y) const
{
    int32_t hx = 0;
    int32_t hy = 0;
    for (int32_t n = 0; HandleOf(n, hx, hy); ++n)
        if (hits(x, y, hx, hy)) return n;
    return -1;
}

bool ZLEnvEditor::DrawsSlices() const
{
    int32_t zone = -1;
    int32_t envelope = -1;
    return current(zone, envelope) && GetZoneEnvelopePen(*engine->GetOwnerEngine(), programIndex, zone, envelope);
}

// Acts on dragMode_, so it has to run before the mode is set back to idle. Selecting and
// right-button modes leave nothing to close.
void ZLEnvEditor::endGesture()
{
    if (engine == nullptr) return;
    if (dragMode_ == kDraggingPoint || dragMode_ == kDraggingCurve)
        CommitZoneEnvelopeEdit(*engine->GetOwnerEngine(), programIndex);
    // The slices drawn in one drag undo together.
    if (dragMode_ == kDrawingSlices)
        engine->UndoSteps().EndCompoundUndoStep(programIndex, BEngineTypes::kUndoZonesModified, 0, 0, true);
}

// Picks the gesture in a fixed order: pen, curve handle, point, then selection. A handle lying
// over a point therefore wins. savedValue_ holds a curve or a level and savedFrame_ a point's
// frame or the selection's anchor, depending on the mode chosen here.
bool ZLEnvEditor::onLeftPress(int32_t x, int32_t y, int32_t zone, int32_t envelope)
{
    pressX_ = x;
    pressY_ = y;
    dragIndex_ = -1;
    if (DrawsSlices()) {
        dragMode_ = kDrawingSlices;
        // The drag is one step of its own, not merged into the edit before.
        engine->UndoSteps().EndUndoGesture(programIndex);
        // Opened at the press and closed in endGesture(); a path that left the drawing mode
        // without that call would leave the compound step open. The press itself already paints
        // the first slice.
        engine->UndoSteps().BeginCompoundUndoStep(programIndex);
        PaintZoneEnvelopeSlice(*engine->GetOwnerEngine(), programIndex, zone, envelope, FrameOfPixel(x),
                               LevelOfPixel(y));
    } else if (const int32_t segment = HandleAt(x, y); segment >= 0) {
        dragMode_ = kDraggingCurve;
        dragIndex_ = segment;
        savedValue_ = GetZoneEnvelopePointCurve(*engine->GetOwnerEngine(), programIndex, zone, envelope, segment);
    } else if (const int32_t point = PointAt(x, y); point >= 0) {
        dragMode_ = kDraggingPoint;
        dragIndex_ = point;
        savedFrame_ = GetZoneEnvelopePointPosition(*engine->GetOwnerEngine(), programIndex, zone, envelope, point);
        savedValue_ = GetZoneEnvelopePointLevel(*engine->GetOwnerEngine(), programIndex, zone, envelope, point);
    } else {
        dragMode_ = kSelecting;
        savedFrame_ = FrameOfPixel(x);
    }
    captureMouse();
    invalidate(0);
    return true;
}

void ZLEnvEditor::select(int32_t x, bool released)
{
    int32_t zone = -1;
    int32_t envelope = -1;
    if (engine == nullptr || !current(zone, envelope)) return;
    // The right edge is included here, unlike in the other drags, so that a selection can reach
    // the end of the field.
    const int32_t frame = FrameOfPixel(std::clamp(x, rect_.left, rect_.right));
    // Works in both directions from the anchor: pressed at frame 5000 and dragged back to 2000,
    // the selection starts at 2000 and is 3000 long.
    const int32_t from = std::min(frame, savedFrame_);
    const int32_t length = std::abs(frame - savedFrame_);
    // A click without a drag puts the cursor there and drops the selection.
    if (released && length == 0) engine->ZoneOperations().SetZoneCursor(programIndex, zone, frame, false);
    engine->ZoneOperations().SetZoneSelectionStart(programIndex, zone, from, false);
    engine->ZoneOperations().SetZoneSelectionLength(programIndex, zone, length, false);
    invalidate(0);
}

bool ZLEnvEditor::onLeftRelease(int32_t x)
{
    releaseMouse();
    // Kept because dragMode_ is reset before the listeners are told and the result is formed. A
    // selection alone does not report a changed value.
    const int32_t mode = dragMode_;
    if (mode == kSelecting) select(x, true);
    endGesture();
    dragMode_ = kIdle;
    if (mode != kIdle && mode != kSelecting) notifyListeners(OV::VUX::ControlNotice::kValueChanged, nullptr, false);
    return mode != kIdle;
}

bool ZLEnvEditor::onRightRelease(const OV::UIA::MouseButtonRecord& mouse, bool held, int32_t zone, int32_t envelope)
{
    using namespace OV::UIA;
    const bool onPoint = dragMode_ == kRightOnPoint;
    // A point is edited when the button comes up inside the field; dragging out sideways before
    // letting go leaves it as it was. Ctrl toggles the release mark, and without Ctrl the point is
    // deleted.
    if (held && onPoint && (mouse.modifiers & kKeyCtrl) != 0) {
        // The marked point again takes the mark away.
        const int32_t marked = GetZoneEnvelopeReleasePoint(*engine->GetOwnerEngine(), programIndex, zone, envelope);
        SetZoneEnvelopeReleasePoint(*engine->GetOwnerEngine(), programIndex, zone, envelope,
                                    marked == dragIndex_ ? -1 : dragIndex_);
    } else if (held && onPoint) {
        DeleteZoneEnvelopePoint(*engine->GetOwnerEngine(), programIndex, zone, envelope, dragIndex_);
    } else if (held && dragMode_ == kIdle &&
               (companion == nullptr || companion->GetDragMode() <= ZoneEnvTransport::kRightHeld)) {
        // Reached when the press took no point. The new one goes where the button came up, unless
        // the companion bar is already busy with a drag of its own.
        AddZoneEnvelopePoint(*engine->GetOwnerEngine(), programIndex, zone, envelope, FrameOfPixel(mouse.x),
                             LevelOfPixel(mouse.y), (mouse.modifiers & kKeyShift) == 0);
    } else {
        held = false;
    }
    // From here `held` means that one of the edits above was made, since the last branch clears
    // it.
    if (held) {
        invalidate(0);
        notifyListeners(OV::VUX::ControlNotice::kValueChanged, nullptr, false);
    }
    if (onPoint) releaseMouse();
    if (onPoint) dragMode_ = kIdle;
    return held || onPoint;
}

bool ZLEnvEditor::onButton(const OV::UIA::MouseButtonRecord& mouse)
{
    using namespace OV::UIA;
    int32_t zone = -1;
    int32_t envelope = -1;
    const bool inside = mouse.x >= rect_.left && mouse.x < rect_.right;
    const bool held = current(zone, envelope) && inside;
    // A second press during a gesture is refused, so the saved start values stay those of the
    // first.
    if (mouse.button == kLeftButton && mouse.click != kButtonUp)
        return held && dragMode_ == kIdle && onLeftPress(mouse.x, mouse.y, zone, envelope);
    // Passed on without the inside test: a drag that ends outside the field still has to be
    // finished.
    if (mouse.button == kLeftButton) return onLeftRelease(mouse.x);
    if (mouse.button == kRightButton && mouse.click != kButtonUp) {
        // Points take a right click only where the pen does not draw.
        const int32_t point = held && dragMode_ == kIdle && !DrawsSlices() ? PointAt(mouse.x, mouse.y) : -1;
        // A press beside the points is left to the base class. The mode stays idle, which is how
        // the release later knows to add a point.
        if (point < 0) return false;
        dragMode_ = kRightOnPoint;
        dragIndex_ = point;
        // The press is the point's: the bar above draws no loop from it.
        if (companion != nullptr) companion->CancelRightPress();
        captureMouse();
        return true;
    }
    if (mouse.button != kRightButton) return false;
    return onRightRelease(mouse, held, zone, envelope);
}

void ZLEnvEditor::onDrag(int32_t x, int32_t y, bool ctrl, bool shift)
{
    int32_t zone = -1;
    int32_t envelope = -1;
    if (dragMode_ == kIdle || dragMode_ == kRightOnPoint || !current(zone, envelope)) return;
    const int32_t clampedX = std::clamp(x, rect_.left, rect_.right - 1);
    const float height = float(std::max(rect_.height() - 1, 1));
    // Gets the raw x, because select() clamps to its own, wider limit.
    if (dragMode_ == kSelecting) return select(x, false);
    if (dragMode_ == kDrawingSlices) {
        PaintZoneEnvelopeSlice(*engine->GetOwnerEngine(), programIndex, zone, envelope, FrameOfPixel(clampedX),
                               LevelOfPixel(y));
    } else if (dragMode_ == kDraggingCurve) {
        // A drag over the full height covers the whole range of 2. In a field 101 high, 25 pixels
        // down adds 0.5 to the curve as it was at the press.
        const float curve = std::clamp(savedValue_ + 2.0f * float(y - pressY_) / height, -1.0f, 1.0f);
        SetZoneEnvelopePointCurve(*engine->GetOwnerEngine(), programIndex, zone, envelope, dragIndex_, curve, true);
    } else {
        // Measured from the press, so a point grabbed off its centre does not jump. From frame
        // 1000, 10 pixels right at 50 frames a pixel gives 1500. The sum is made in 64 bits and
        // cut to the int32 range afterwards, and point 0 stays at frame 0.
        const int64_t moved = int64_t{savedFrame_} + int64_t{clampedX - pressX_} * FramesPerPixel();
        const auto frame = dragIndex_ == 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(moved, 0, INT32_MAX));
        // The level follows the pointer from where the point was taken; past
        // the field's edge it stays at the end of the range.
        const float level = std::clamp(savedValue_ + float(pressY_ - y) / (kLevelScale * height), -1.0f, 1.0f);
        MoveZoneEnvelopePoint(*engine->GetOwnerEngine(), programIndex, zone, envelope, dragIndex_, frame, ctrl, !shift,
                              true);
        SetZoneEnvelopePointLevel(*engine->GetOwnerEngine(), programIndex, zone, envelope, dragIndex_, level, true);
    }
    invalidate(0);
}

bool ZLEnvEditor::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // Comes before the enabled test, so a gesture is closed even if the control was disabled in
    // the middle of it.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        // A drag cut short still keeps what it did.
        endGesture();
        dragMode_ = kIdle;
        return true;
    }
    if (!isEnabled() || record == nullptr) return Control::onEvent(event, record, extra);
    if (event == WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        // With Alt held the event is refused outright, without going to the base class either.
        if ((mouse->modifiers & kKeyAlt) != 0) return false;
        return onButton(*mouse) || Control::onEvent(event, record, extra);
    }
    if (event == WindowEvent::kMouseMove) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        if ((move->modifiers & kKeyAlt) != 0) return false;
        onDrag(move->x, move->y, (move->modifiers & kKeyCtrl) != 0, (move->modifiers & kKeyShift) != 0);
    }
    return Control::onEvent(event, record, extra);
}

void ZLEnvEditor::setEnabled(bool enabled)
{
    GraphDisplay::setEnabled(enabled);
    if (companion != nullptr) companion->setEnabled(enabled);
}

void ZLEnvEditor::setVisible(bool visible)
{
    GraphDisplay::setVisible(visible);
    if (companion == nullptr) return;
    companion->setVisible(visible);
    // The bar is enabled only while the editor is both visible and enabled, so showing a disabled
    // editor does not wake it.
    companion->setEnabled(visible && isEnabled());
}

void ZLEnvEditor::attach(OV::VUX::ControlParent* parent)
{
    GraphDisplay::attach(parent);
    // Set after the base class attaches, so these values stand whatever it sets.
    fillColour = 0;
    lineColour = kLineColour;
    bipolar = true;
}

// Fills the base graph's values, kSubSamples to a pixel column, in rising frame order with one
// cache shared by the whole pass. Each level goes through the same formula as PixelOfLevel(),
// without the rounding, and is stored as a height above the bottom so that the curve meets the
// points drawn over it.
void ZLEnvEditor::sampleCurve(int32_t zone, int32_t envelope)
{
    std::vector<float>& values = Values();
    const double perValue = double(FramesPerPixel()) / double(kSubSamples);
    const float height = float(std::max(rect_.height(), 1));
    float cache[2] = {-1000.0f, 1.0f};
    for (size_t i = 0; i < values.size(); ++i) {
        const float level = GetZoneEnvelopeValueAt(*engine->GetOwnerEngine(), programIndex, zone, envelope,
                                                   double(i) * perValue, cache);
        const float y = float(rect_.bottom - 1) - float(rect_.height() - 1) * (kLevelScale * level + kLevelOffset);
        values[i] = (float(rect_.bottom) - y) / height;
    }
}

void ZLEnvEditor::drawField(OV::UIA::Picture& picture, bool shows, int32_t zone)
{
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kFieldColour);
    if (shows) {
        // Followed without null checks: `shows` comes from current(), which has just found this
        // program and zone.
        const BZone* z = engine->GetProgram(programIndex)->GetZone(zone);
        if (z->editSelectionLength > 0) {
            const int32_t from = std::max(PixelOfFrame(z->editSelectionStart), rect_.left);
            const int32_t to = std::min(PixelOfFrame(z->editSelectionStart + z->editSelectionLength), rect_.right - 1);
            // At least one column wide, so a selection shorter than a pixel can still be seen.
            picture.fillRect(from, rect_.top, std::max(to - from, 1), rect_.height(), kSelectionColour);
        }
    }
    const int32_t middle = rect_.top + rect_.height() / 2;
    const float half = float(rect_.height()) * 0.5f;
    // Two values make a column, the lower first. The smaller of the two counts keeps a wave
    // prepared for a narrower field from being read past its end.
    const int32_t columns = std::min<int32_t>(rect_.width(), int32_t(waveColumns.size() / 2));
    for (int32_t x = 0; x < columns; ++x) {
        // In a field 100 high, the pair -0.5 and 0.25 runs from 12 pixels above the middle to 25
        // below. A silent column still gets one pixel.
        const int32_t top = middle - static_cast<int32_t>(waveColumns[size_t(2 * x + 1)] * half);
        const int32_t bottom = middle - static_cast<int32_t>(waveColumns[size_t(2 * x)] * half);
        picture.drawVLine(rect_.left + x, top, std::max(bottom - top, 1), kWaveColour);
    }
    picture.drawHLine(rect_.left, PixelOfLevel(0.0f), rect_.width(), 0xFF3E474A);
}

void ZLEnvEditor::drawPoints(OV::UIA::Picture& picture, int32_t zone, int32_t envelope) const
{
    int32_t hx = 0;
    int32_t hy = 0;
    for (int32_t n = 0; HandleOf(n, hx, hy); ++n) {
        // Five rows of 3, 5, 5, 5 and 3 pixels make a dot with its corners off. Handles are drawn
        // before the points, so a point stays visible where they meet.
        picture.drawHLine(hx - 1, hy - 1, 3, kLineColour);
        for (int32_t row = 0; row < 3; ++row) picture.drawHLine(hx - 2, hy + row, 5, kLineColour);
        picture.drawHLine(hx - 1, hy + 3, 3, kLineColour);
    }
    const int32_t marked = GetZoneEnvelopeReleasePoint(*engine->GetOwnerEngine(), programIndex, zone, envelope);
    const int32_t count = GetZoneEnvelopePointCount(*engine->GetOwnerEngine(), programIndex, zone, envelope);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t px =
            PixelOfFrame(GetZoneEnvelopePointPosition(*engine->GetOwnerEngine(), programIndex, zone, envelope, n));
        const int32_t py =
            PixelOfLevel(GetZoneEnvelopePointLevel(*engine->GetOwnerEngine(), programIndex, zone, envelope, n));
        picture.drawRect(px - 2, py - 1, kPointSize, kPointSize, n == marked ? kMarkedColour : kLineColour);
    }
}

void ZLEnvEditor::draw(OV::UIA::Picture& picture)
{
    if (!visible_) return;
    int32_t zone = -1;
    int32_t envelope = -1;
    const bool shows = current(zone, envelope);
    // Runs without an envelope too, so the field, the wave and the zero line are there even when
    // there is nothing to edit.
    drawField(picture, shows, zone);
    if (!shows) return;
    // Has to come before the base class draws, as that paints the values filled in here.
    sampleCurve(zone, envelope);
    GraphDisplay::draw(picture);
    // The pen draws slices, not points: neither points nor handles show.
    if (!DrawsSlices()) drawPoints(picture, zone, envelope);
}
