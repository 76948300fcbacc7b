/*
 * Turns mouse events over a waveform into edits of a zone's slice table and draws that table as
 * vertical markers and filled regions. Events and drawing go through shown(), which looks the zone
 * up afresh, so between calls the control holds indices and frames but no zone pointer. A pointer
 * move sets hoveredSlice or pendingSlice, and a following press acts on those fields without
 * testing the point against the markers again. A marker drag runs from onPress through deferred
 * moves to a final move in onRelease, with toolMode and draggedSlice holding its state. Edits are
 * handed to the engine, and listeners learn of them through notify().
 */
#include "tessaroui/widgets/SliceGrid.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/ZoneSliceEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "tessaroui/widgets/SampleEditorDropData.h"
#include "uia/DragDropSupport.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using OV::GP::Point;
using OV::GP::Rect;

constexpr uint32_t kSliceGridHovered = 0xfff0f0f0;
constexpr uint32_t kSliceGridLocked = 0xffa1a1a1;
constexpr uint32_t kSliceGridMarker = 0xa03bd3ff;
constexpr uint32_t kSliceGridDragged = 0xffffffff;
constexpr uint32_t kSliceGridRegion = 0x4066ccff;
// How far a marker's hit reaches either side, and down from the top.
constexpr int32_t kSliceGridHitReach = 8;
// The first undo parameter of a marker drag's step: nothing else merges into it.
constexpr int32_t kSliceGridDragUndoParameter = -3;
// How far a region press may move before it becomes a drag out.
constexpr int32_t kSliceGridDragDistance = 5;

// The frame at pixel x of the content, kept inside what a table holds.
int32_t sliceGridFrameAt(int32_t x, int32_t framesPerPixel)
{
    // The product is formed in 64 bits because a far column at a coarse zoom can pass the 32-bit
    // range. Column 120 at 256 frames per pixel gives 30720; a pointer left of the control gives a
    // negative x and so frame 0.
    return int32_t(std::clamp<int64_t>(int64_t{x} * framesPerPixel, 0, INT32_MAX));
}

// The lock has no flag of its own here: it is the slice's mute flag, the one AddSliceAt sets and
// LockSlice toggles. The index must already be within the table.
bool sliceGridLocked(const BZone& zone, int32_t index)
{
    return (zone.slices[size_t(index)].flags & BEngineTypes::kSliceMuted) != 0;
}

} // namespace

SliceGrid::SliceGrid() : dropData(std::make_shared<SampleEditorDropData>())
{
    // Only the id is set here; the picture itself needs the parent's picture manager, so attach()
    // resolves it.
    flagPicture.setId(kFlagPictureId);
}

SliceGrid::~SliceGrid() = default;

void SliceGrid::setVisible(bool visible)
{
    // Enabling follows visibility, so while hidden the control passes its events straight to the
    // base class.
    setEnabled(visible);
    Control::setVisible(visible);
}

void SliceGrid::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    OV::VUX::PictureManager* pictures = parent != nullptr ? parent->getPictureManager() : nullptr;
    // A parent may have no picture manager, and a picture already held is not resolved twice.
    // Without the picture drawMarker still draws the anchor's line.
    if (pictures != nullptr && flagPicture.get() == nullptr) flagPicture.resolve(pictures);
}

void SliceGrid::detach()
{
    flagPicture.release();
    Control::detach();
}

void SliceGrid::setSize(int32_t width, int32_t height)
{
    // An unchanged size returns before setRect, so repeated layout calls cost nothing.
    if (rect_.width() == width && rect_.height() == height) return;
    setRect({rect_.left, rect_.top, rect_.left + width, rect_.top + height});
}

void SliceGrid::SetToolMode(int32_t mode)
{
    toolMode = mode;
    // Both are dropped because they were found under the previous mode. draw() shows pendingSlice
    // in whatever mode is set, so a value left over would keep a ghost marker on screen.
    hoveredSlice = -1;
    pendingSlice = -1;
    invalidate(kAllDirty);
}

// Collects what the other methods need in one lookup. A null zone is the one sign that nothing can
// be shown or edited, so callers test that first; engine and slot are filled in even then, which
// lets onRelease reach the undo steps without a zone.
SliceGrid::Shown SliceGrid::shown() const
{
    Shown s;
    s.engine = binding.engine();
    s.slot = binding.slot();
    if (s.engine == nullptr || s.slot < 0 || !s.engine->IsProgramSlotUsed(s.slot)) return s;
    s.program = s.engine->GetProgram(s.slot);
    BZone* zone = s.program != nullptr ? s.program->GetZone(s.program->selectedZoneIndex) : nullptr;
    if (zone == nullptr || zone->gridMode == BZone::kGridNone || zone->GetSample() == nullptr) return s;
    s.zone = zone;
    s.zoneIndex = s.program->selectedZoneIndex;
    // Callers divide by this, so a zoom of 0 or less is raised to 1.
    s.framesPerPixel = std::max(zone->zoomScaleX, 1);
    return s;
}

bool SliceGrid::isEndMarker(const BZone& zone, int32_t index) const
{
    // The slice closing the played window, and any past it, is no marker.
    const int64_t end = zone.GetSample()->info.frameCount + std::min<int32_t>(zone.sampleEnd, 0);
    // With 1000 frames and a sampleEnd of -200 the window ends at 800, so a slice at 800 or later
    // is no marker. The last slice of the table never is, wherever it lies.
    return index + 1 >= zone.slices.GetCount() || zone.slices[size_t(index)].position >= end;
}

int32_t SliceGrid::markerX(const Shown& s, int32_t index) const
{
    return int32_t(float(s.zone->slices[size_t(index)].position) / float(s.framesPerPixel));
}

// Markers closer than 16 pixels overlap in their hit ranges, and the lower index wins. A marker at
// column 100 is hit from 92 to 107.
int32_t SliceGrid::SliceAt(Point point) const
{
    const Shown s = shown();
    if (s.zone == nullptr || point.y < rect_.top || point.y >= rect_.top + kSliceGridHitReach) return -1;
    const int32_t x = point.x - rect_.left;
    for (int32_t i = 0; i < s.zone->slices.GetCount(); ++i) {
        if (isEndMarker(*s.zone, i)) continue;
        const int32_t at = markerX(s, i);
        if (x >= at - kSliceGridHitReach && x < at + kSliceGridHitReach) return i;
    }
    return -1;
}

// Regions start below the flag strip. With slices at 0, 400 and 1000 and 4 frames per pixel,
// region 0 covers columns 0 to 99 and region 1 covers 100 to 249. Two slices that fall on one
// column leave a region with no width, which cannot be hit.
int32_t SliceGrid::regionAt(const Shown& s, Point point) const
{
    if (point.y < rect_.top + flagHeight || point.y >= rect_.bottom) return -1;
    const int32_t x = point.x - rect_.left;
    const int32_t z = s.framesPerPixel;
    for (int32_t i = 0; i + 1 < s.zone->slices.GetCount(); ++i)
        if (x >= s.zone->slices[size_t(i)].position / z && x < s.zone->slices[size_t(i + 1)].position / z) return i;
    return -1;
}

bool SliceGrid::RegionSpan(int32_t region, int32_t& left, int32_t& right) const
{
    const Shown s = shown();
    // A region needs a slice after it, so the last slice starts none. On false, left and right are
    // untouched.
    if (s.zone == nullptr || region < 0 || region + 1 >= s.zone->slices.GetCount()) return false;
    left = rect_.left + s.zone->slices[size_t(region)].position / s.framesPerPixel;
    right = rect_.left + s.zone->slices[size_t(region + 1)].position / s.framesPerPixel;
    return true;
}

void SliceGrid::notify(int32_t sourceCode, void* sourceEvent, int32_t kind, int32_t value)
{
    // The notice lives on this stack frame, so a listener must copy what it wants to keep.
    Notice notice{sourceCode, sourceEvent, kind, 0, value};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

int32_t SliceGrid::AddSliceAt(int32_t frame)
{
    const Shown s = shown();
    if (s.zone == nullptr) return -1;
    // Added by hand: the grid and the detection leave it where it is.
    if (AddZoneSliceMarker(*s.engine->GetOwnerEngine(), s.slot, s.zoneIndex, frame, BEngineTypes::kSliceMuted) < 0)
        return -1;
    // No mouse record is at hand here, so the source event is null; the -1 says that no particular
    // slice is named.
    notify(OV::UIA::WindowEvent::kMouseButton, nullptr, kSlicesChanged, -1);
    invalidate(kAllDirty);
    return 0;
}

int32_t SliceGrid::RemoveSlice(int32_t index)
{
    const Shown s = shown();
    if (s.zone == nullptr || RemoveZoneSliceMarker(*s.engine->GetOwnerEngine(), s.slot, s.zoneIndex, index) != 0)
        return -1;
    notify(OV::UIA::WindowEvent::kMouseButton, nullptr, kSlicesChanged, -1);
    // The hover index referred to the table before the removal and may now name another slice or
    // none; the next pointer move finds it again.
    hoveredSlice = -1;
    invalidate(kAllDirty);
    return 0;
}

// The engine call is a toggle, so `force` decides whether unlocking is possible: the lock tool
// passes true and can do both, the end of a drag passes false and can only lock. The first marked
// slice is refused in either case.
int32_t SliceGrid::LockSlice(int32_t index, bool force)
{
    const Shown s = shown();
    if (s.zone == nullptr || index < 0 || index >= s.zone->slices.GetCount() ||
        index == s.engine->PanelQueries().GetFirstMarkedSlice(s.slot, s.zoneIndex) ||
        (!force && sliceGridLocked(*s.zone, index)))
        return -1;
    s.engine->ZoneOperations().ToggleSliceMute(s.slot, s.zoneIndex, index);
    invalidate(kAllDirty);
    return 0;
}

// Clears what the last press left, then tries in turn the tool's edit, the start of a marker drag
// and a region selection. A tool click that finds no target or is refused goes on to the region
// test.
void SliceGrid::onPress(Point point, bool shift, bool ctrl)
{
    regionDragArmed = false;
    pressedRegion = -1;
    pressedZone = -1;
    selectKind = 0;
    pressPoint = {-1, -1};
    int32_t done = -1;
    if (toolMode == kAddTool && pendingSlice >= 0)
        done = AddSliceAt(pendingSlice);
    else if (toolMode == kRemoveTool && hoveredSlice >= 0)
        done = RemoveSlice(hoveredSlice);
    else if (toolMode == kLockTool && hoveredSlice >= 0)
        done = LockSlice(hoveredSlice, true);
    if (done == 0) {
        // The capture brings the matching release here, and it is also what makes onEvent report
        // the press as handled.
        captureMouse();
        return;
    }
    if (toolMode == kNormal && hoveredSlice >= 0) {
        draggedSlice = hoveredSlice;
        toolMode = kDraggingMarker;
        // Kept so that the release can tell a plain click from a move; only a move locks the
        // slice.
        pressPoint = point;
        hoveredSlice = -1;
        captureMouse();
        invalidate(kAllDirty);
        return;
    }
    const Shown s = shown();
    if (!showRegions || s.zone == nullptr) return;
    const int32_t region = regionAt(s, point);
    if (region < 0) return;
    pressedZone = s.zoneIndex;
    pressedRegion = region;
    regionDragArmed = true;
    // Shift wins when both keys are held.
    selectKind = shift ? 2 : ctrl ? 1 : 0;
    pressPoint = point;
    captureMouse();
    s.engine->ZoneOperations().SelectSlices(s.slot, s.zoneIndex, region, selectKind);
    // A ctrl press can leave the region without its flag, in other words deselected. pressedRegion
    // then becomes -1 while pressedZone stays set, so onEvent still sends the notice, with -1 as
    // its value.
    if (ctrl && !s.engine->PanelQueries().SliceHasFlag4(s.slot, s.zoneIndex, region)) pressedRegion = -1;
}

// Called with `deferred` true for each pointer move and false once at the release. The zone is
// looked up each time, so a zone or slice that has gone during the drag ends the call without an
// edit.
void SliceGrid::moveMarker(Point point, bool deferred)
{
    const Shown s = shown();
    if (s.zone == nullptr || draggedSlice < 0 || draggedSlice >= s.zone->slices.GetCount()) return;
    const int32_t position = sliceGridFrameAt(point.x - rect_.left, s.framesPerPixel);
    // The drag's moves and the lock at its end are one step.
    BUndoSteps::CompoundStep step(s.engine->UndoSteps(), s.slot, BEngineTypes::kUndoSlices,
                                  kSliceGridDragUndoParameter, -1, false);
    s.engine->ZoneOperations().MoveSlice(s.slot, s.zoneIndex, draggedSlice, position, deferred);
    if (!deferred && point.x != pressPoint.x) LockSlice(draggedSlice, false);
    invalidate(kAllDirty);
}

void SliceGrid::startRegionDrag()
{
    // Disarmed before anything else, so that pointer moves arriving from here on cannot start a
    // second drag.
    regionDragArmed = false;
    releaseMouse();
    const auto* form = dynamic_cast<const OV::VUX::Form*>(parent_);
    OV::VUX::WindowingFrame* frame = form != nullptr ? form->getWindowingFrame() : nullptr;
    // Runs until the drop; the target reads the selected slices then.
    OV::UIA::startInternalDrag(dropData, OV::UIA::Event::kDropCopy, frame != nullptr ? frame->getWindowOf() : nullptr,
                               nullptr, nullptr);
}

bool SliceGrid::onPointerMove(Point point)
{
    // The distance is tested per axis and must be exceeded: 5 pixels still count as a press, 6
    // start the drag.
    if (regionDragArmed && (std::abs(point.x - pressPoint.x) > kSliceGridDragDistance ||
                            std::abs(point.y - pressPoint.y) > kSliceGridDragDistance)) {
        startRegionDrag();
        return true;
    }
    if (toolMode == kDraggingMarker) {
        moveMarker(point, true);
        // This notice carries the control's own id as its source code, where the others carry an
        // event code.
        notify(getId(), nullptr, kMarkerMoving, draggedSlice);
        return true;
    }
    if (toolMode == kAddTool) {
        const Shown s = shown();
        pendingSlice = s.zone != nullptr ? sliceGridFrameAt(point.x - rect_.left, s.framesPerPixel) : -1;
        invalidate(kAllDirty);
        // False lets the event go on to the base class, since following the pointer consumes
        // nothing.
        return false;
    }
    const int32_t hovered = SliceAt(point);
    if (hovered != hoveredSlice) {
        hoveredSlice = hovered;
        invalidate(kAllDirty);
    }
    return false;
}

void SliceGrid::onRelease(Point point)
{
    if (toolMode == kDraggingMarker) {
        // The final, undeferred move must come while draggedSlice is still set, and the undo
        // gesture is closed only after it, so that the lock it may add belongs to the same step.
        moveMarker(point, false);
        if (BEngineOperations* e = shown().engine) e->UndoSteps().EndUndoGesture(shown().slot);
        draggedSlice = -1;
        toolMode = kNormal;
    }
    // toolMode is already back to kNormal here, so a capture-lost event caused by this release
    // finds no drag to finish.
    releaseMouse();
    regionDragArmed = false;
    pressedRegion = -1;
    pressedZone = -1;
    pressPoint = {-1, -1};
    invalidate(kAllDirty);
}

// The press only takes the capture; the edit happens at the release, and only if the press was in
// the strip. Slice 0 is never removed this way.
void SliceGrid::onRightButton(Point point, bool down)
{
    const bool inStrip = point.y - rect_.top <= flagHeight && point.y >= rect_.top;
    if (down) {
        if (inStrip && shown().zone != nullptr) captureMouse();
        return;
    }
    if (!hasCapture()) return;
    releaseMouse();
    const Shown s = shown();
    if (s.zone == nullptr) return;
    if (hoveredSlice >= 1)
        RemoveSlice(hoveredSlice);
    else if (inStrip)
        AddSliceAt(sliceGridFrameAt(point.x - rect_.left, s.framesPerPixel));
}

bool SliceGrid::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (!isEnabled()) return Control::onEvent(event, record, extra);
    switch (event) {
    case WindowEvent::kMouseButton: {
        if (record == nullptr) break;
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        const Point p{mouse->x, mouse->y};
        if (mouse->button == kRightButton) {
            onRightButton(p, mouse->click != kButtonUp);
            return true;
        }
        if (mouse->button != kLeftButton || mouse->click == kDoubleClick) break;
        if (mouse->click == kButtonUp) {
            onRelease(p);
            return true;
        }
        onPress(p, (mouse->modifiers & kShiftBit) != 0, (mouse->modifiers & kCtrlBit) != 0);
        // onPress resets pressedZone to -1 and sets it only when a region was hit, so this tells a
        // region press from the other kinds.
        if (pressedZone >= 0) notify(event, record, kRegionPressed, pressedRegion);
        if (hasCapture()) invalidate(kAllDirty);
        return hasCapture();
    }
    case WindowEvent::kMouseMove: {
        if (record == nullptr) break;
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        if (onPointerMove({move->x, move->y})) return true;
        break;
    }
    case WindowEvent::kMouseEnter:
        draggedSlice = -1;
        invalidate(kAllDirty);
        break;
    case WindowEvent::kMouseLeave:
        hoveredSlice = -1;
        pendingSlice = -1;
        invalidate(kAllDirty);
        break;
    case OV::VUX::ToolkitEvent::kCaptureLost:
        // A marker let go of mid-drag still leaves the table sorted and rebuilt.
        if (toolMode == kDraggingMarker) {
            const Shown s = shown();
            if (s.zone != nullptr && draggedSlice < s.zone->slices.GetCount())
                s.engine->ZoneOperations().MoveSlice(s.slot, s.zoneIndex, draggedSlice,
                                                     s.zone->slices[size_t(draggedSlice)].position, false);
            draggedSlice = -1;
            toolMode = kNormal;
        }
        regionDragArmed = false;
        invalidate(kAllDirty);
        return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}

// An index of -1 stands for the slice the add tool would create, which is not in the table yet.
// The first marked slice gets the flag picture in place of the triangle.
void SliceGrid::drawMarker(OV::UIA::Picture& picture, const Shown& s, int32_t x, int32_t index, uint32_t colour,
                           int32_t clipHeight) const
{
    const int32_t top = rect_.top;
    const int32_t clipTop = picture.drawingBounds().top;
    picture.fillRect(x, clipTop, 1, clipHeight, colour);
    const bool anchor = index >= 0 && index == s.engine->PanelQueries().GetFirstMarkedSlice(s.slot, s.zoneIndex);
    if (anchor) {
        if (const OV::UIA::Picture* flag = flagPicture.get()) OV::UIA::Picture::copyPicture(picture, x, top, *flag, 0);
        return;
    }
    const bool marked = index < 0 || index == hoveredSlice;
    if (marked && (toolMode == kRemoveTool || toolMode == kAddTool)) {
        // A short bar left of the line makes a minus for the remove tool; the add tool crosses it
        // with a 3-pixel upright to make a plus.
        picture.fillRect(x - 5, top + 2, 3, 1, colour);
        if (toolMode == kAddTool) picture.fillRect(x - 4, top + 1, 1, 3, colour);
    }
    // The flag is a triangle built from rows. With a flagHeight of 5 the top row is 5 pixels wide
    // and each row below is one shorter, down to 1.
    for (int32_t n = flagHeight; n >= 1; --n) picture.fillRect(x, top + flagHeight - n, n, 1, colour);
}

void SliceGrid::draw(OV::UIA::Picture& picture)
{
    const Shown s = shown();
    if (!isVisible() || s.zone == nullptr) return;
    const Rect area{rect_.left, rect_.top, rect_.right, rect_.bottom - kBottomMargin};
    const Rect clip = picture.drawingBounds().intersected(area);
    if (clip.isEmpty()) return;
    // Limits the drawing to the clip, which is why the fills below need not trim their left and
    // right edges.
    OV::UIA::PictureStateGuard guard(picture, clip);
    const BZone& zone = *s.zone;
    for (int32_t i = 0; i < zone.slices.GetCount(); ++i) {
        if (isEndMarker(zone, i)) continue;
        const int32_t x = rect_.left + markerX(s, i);
        if (x < clip.left || x > clip.right) continue;
        uint32_t colour = kSliceGridMarker;
        // Dragged wins over hovered, and hovered over locked. Slice 0 never takes the locked
        // colour, even with its flag set.
        if (i == draggedSlice)
            colour = kSliceGridDragged;
        else if (i == hoveredSlice)
            colour = kSliceGridHovered;
        else if (sliceGridLocked(zone, i) && i > 0)
            colour = kSliceGridLocked;
        drawMarker(picture, s, x, i, colour, clip.height());
    }
    if (pendingSlice >= 0)
        drawMarker(picture, s, rect_.left + int32_t(float(pendingSlice) / float(s.framesPerPixel)), -1,
                   kSliceGridHovered, clip.height());
    // Regions are filled after the markers, so their colour lies over the marker lines.
    if (!showRegions || !isEnabled()) return;
    const int32_t regionTop = std::max(clip.top, rect_.top + flagHeight);
    for (int32_t i = 0; i + 1 < zone.slices.GetCount(); ++i) {
        if (!s.engine->PanelQueries().SliceHasFlag4(s.slot, s.zoneIndex, i) || isEndMarker(zone, i)) continue;
        const int32_t left = rect_.left + markerX(s, i);
        const int32_t right = rect_.left + markerX(s, i + 1);
        if (right < clip.left || left > clip.right || regionTop >= clip.bottom) continue;
        picture.fillRect(left, regionTop, right - left, clip.bottom - regionTop, kSliceGridRegion);
    }
}
