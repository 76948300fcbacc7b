/*
 * Paints a program's zones over a key and velocity grid, or as rows, and edits their selection and
 * ranges with the mouse. OnMousePress starts a selection band or a drag, OnMouseMove feeds it, and
 * releaseButton or CancelInteraction ends it; an anchor with x at -1 means that gesture is not
 * running. Points and rectangles are local to the control, and rect_'s origin is added only on the
 * way to the picture. Selection changes set the flag changed, which onEvent turns into one notice
 * after the event. Ticks deliver the delayed double click and fetch the held notes.
 */
#include "tessaroui/widgets/ZoneMap.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "gp/Region.h"
#include "gp/TextEncoding.h"
#include "tessaroui/widgets/ControlCursor.h"
#include "tessaroui/widgets/ZoneRows.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using OV::GP::Point;
using OV::GP::Rect;

constexpr uint32_t kZoneMapOctaveLine = 0x38ffffff;
constexpr uint32_t kZoneMapKeyLine = 0x20ffffff;
constexpr uint32_t kZoneMapGuide = 0xffffe980;
constexpr uint32_t kZoneMapDimmedFill = 0x30959595;
constexpr uint32_t kZoneMapDimmedBorder = 0x80959595;
constexpr uint32_t kZoneMapPreviewFill = 0x80d0d0d0;
constexpr uint32_t kZoneMapBandOutline = 0xffd0d0d0;
constexpr uint32_t kZoneMapHeldNote = 0xffff0000;
constexpr const char* kZoneMapEmptyUserZone = "Empty User Zone";
constexpr int32_t kZoneMapMoveCursor = 6;
constexpr int32_t kZoneMapKeyFadeCursor = 8;
constexpr int32_t kZoneMapVelocityFadeCursor = 9;

// Right and bottom are outside, so zones on neighbouring keys never both contain a pixel.
bool zoneMapContains(const Rect& r, Point p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool zoneMapIn(int32_t v, int32_t low, int32_t high) { return v >= low && v < high; }

// What a shape drawn over r (borders at right and bottom included) covers.
Rect zoneMapDrawnArea(const Rect& r) { return {r.left, r.top, r.right + 1, r.bottom + 1}; }

// The label: the sample's file name without extension, made valid UTF-8
// here because the text operations reject anything else.
std::string zoneMapLabel(const BZone& zone)
{
    if (zone.sample == nullptr)
        return kZoneMapEmptyUserZone;
    return OV::GP::sanitizeUTF8(zone.sample->path.GetBaseName());
}

} // namespace

ZoneMap::ZoneMap() { canFocus_ = true; }

ZoneMap::~ZoneMap() = default;

bool ZoneMap::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    bool handled = false;
    switch (event) {
    case OV::VUX::ToolkitEvent::kTick:
        // A double click sets 2, so the notice goes out on the second tick after it and not from
        // within the mouse event.
        if (doubleClickCountdown > 0) {
            if (doubleClickCountdown == 1)
                notify(event, record, kZoneOpened, {0, 0});
            --doubleClickCountdown;
        }
        PollHeldNotes();
        return true;
    case OV::VUX::ToolkitEvent::kCaptureLost:
        CancelInteraction();
        handled = true;
        break;
    case WindowEvent::kMouseButton: {
        if (record == nullptr)
            break;
        // The base asks for the keyboard focus on a left press.
        Control::onEvent(event, record, extra);
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        // Other buttons are swallowed: the base has seen the event, but no selection or drag
        // follows.
        if (mouse->button != kLeftButton)
            return true;
        const Point p{mouse->x - rect_.left, mouse->y - rect_.top};
        const bool shift = (mouse->modifiers & kShiftBit) != 0;
        const bool ctrl = (mouse->modifiers & kCtrlBit) != 0;
        if (mouse->click == kButtonUp) {
            releaseButton(p, event, record);
        } else {
            OnMousePress(p, shift, ctrl);
            // The second press has just begun a drag or a band in OnMousePress; it is cancelled so
            // that opening a zone does not move it.
            if (mouse->click == kDoubleClick && !shift && !ctrl) {
                CancelInteraction();
                doubleClickCountdown = 2;
            }
        }
        handled = true;
        break;
    }
    case WindowEvent::kMouseMove: {
        if (record == nullptr)
            break;
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        const Point p{move->x - rect_.left, move->y - rect_.top};
        handled = OnMouseMove(p, (move->modifiers & kShiftBit) != 0, (move->modifiers & kCtrlBit) != 0);
        // Sent after the move took effect, so a listener that reads the zones sees the new values.
        if (bandAnchor.x != -1)
            notify(event, record, kBanding, p);
        else if (dragAnchor.x != -1)
            notify(event, record, kDragging, p);
        break;
    }
    default:
        break;
    }
    if (changed) {
        // Cleared before the notice, so that an event a listener sends back in here does not
        // report the same change again.
        changed = false;
        notify(event, record, kSelectionChanged, {0, 0});
    }
    return handled || Control::onEvent(event, record, extra);
}

BEngineOperations* ZoneMap::engine() const
{
    return getEngine != nullptr ? getEngine(engineContext) : nullptr;
}

bool ZoneMap::locked() const
{
    const BProgram* p = program();
    return p != nullptr && p->mapEditLocked != 0;
}

// The notice lives on the stack and is good only during the call; kind tells listeners what
// happened.
void ZoneMap::notify(int32_t sourceCode, void* sourceEvent, int32_t kind, Point point)
{
    Notice notice{sourceCode, sourceEvent, kind, point.x, point.y};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

// The empty rectangle keeps paintClip from drawing a band before the first move, and the count of
// 0 makes the first zones caught register as a change.
void ZoneMap::startBand(Point point)
{
    captureMouse();
    bandAnchor = point;
    bandCount = 0;
    bandRect = {-1, -1, -1, -1};
}

// The cases come in order: empty space deselects and starts a band; Shift toggles the zone and
// starts a band; Ctrl inside the current zone steps through a stack in map mode; anything else
// selects if needed and starts a drag. Each later case relies on the earlier ones having returned.
void ZoneMap::OnMousePress(Point point, bool shift, bool ctrl)
{
    BEngineOperations* e = engine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr)
        return;
    const int32_t index = slot();
    const bool isLocked = locked();
    const int32_t z = ZoneAt(point);
    // A locked map offers no handles and starts no drag, but its zones can still be selected.
    const int32_t h = isLocked ? kNone : HandleAt(point, ctrl);
    // Both are needed: a handle reaches 4 pixels beyond its zone, so it can be hit where no zone
    // lies.
    if (z < 0 && h == kNone) {
        DeselectZones(*e->GetOwnerEngine(), index, false);
        startBand(point);
        changed = true;
        return;
    }
    if (shift) {
        if (z >= 0) {
            DeselectZones(*e->GetOwnerEngine(), index, true);
            ToggleZoneSelection(*e->GetOwnerEngine(), index, z);
            const BZone* zone = p->GetZone(z);
            // The toggle may just as well have switched the zone off; only one that is now
            // selected may become current.
            if (zone != nullptr && zone->selected != 0 && zone->userZone == 0)
                p->selectedZoneIndex = z;
        }
        startBand(point);
        invalidate(kAllDirty);
        changed = true;
        return;
    }
    // Without a handle the press counts as one on the body, which is how an unselected zone gets
    // selected and dragged in one go.
    int32_t code = h != kNone ? h : kBody;
    // With Ctrl held HandleAt looks for fade handles, so kBody here means inside the current zone
    // and away from its fades.
    if (ctrl && h == kBody && mapMode()) {
        // Cycles through the zones stacked under the pointer.
        const int32_t count = p->GetZoneCount();
        int32_t first = -1;
        for (int32_t i = 0; i < count && first < 0; ++i) {
            const BZone& zone = *p->GetZone(i);
            if (zone.selected != 0 && isVisible(*p, zone) && zoneMapContains(mapRect(zone), point))
                first = i;
        }
        if (first >= 0) {
            int32_t next = first;
            // Runs through the other indices and ends at first itself. With 5 zones of which 1, 3
            // and 4 lie under the pointer, 3 leads to 4, and 4 wraps round to 1. A zone that lies
            // alone finds itself at the last step.
            for (int32_t step = 1; step <= count; ++step) {
                const int32_t k = (first + step) % count;
                const BZone& zone = *p->GetZone(k);
                if (isVisible(*p, zone) && zoneMapContains(mapRect(zone), point)) {
                    next = k;
                    break;
                }
            }
            ToggleZoneSelection(*e->GetOwnerEngine(), index, first);
            SelectZone(*e->GetOwnerEngine(), index, next, false);
        }
        invalidate(kAllDirty);
        changed = true;
        return;
    }
    // A press on a zone already selected leaves the selection as it is, so that several zones can
    // be dragged together.
    if (z >= 0 && code == kBody && p->GetZone(z)->selected == 0)
        SelectZone(*e->GetOwnerEngine(), index, z, true);
    if (!isLocked) {
        captureMouse();
        dragAnchor = point;
        dragMoved = false;
        // One entry per zone index. ApplyDrag adds the offset to these saved values and not to the
        // current ones, so dragging back to the press restores the ranges.
        dragOrigins_.assign(size_t(p->GetZoneCount()), DragOrigin{});
        for (int32_t i = 0; i < p->GetZoneCount(); ++i) {
            const BZone& zone = *p->GetZone(i);
            int16_t* v = dragOrigins_[size_t(i)].values;
            // -1 marks a value this drag leaves alone; 0 would not do, since it is a valid key.
            std::fill(v, v + 9, int16_t{-1});
            if (zone.selected == 0 || zone.userZone != 0)
                continue;
            // The slots are shared with ApplyDrag: 0 and 1 low and high key, 2 and 3 low and high
            // velocity, 4 root key, 5 and 6 the key fades, 7 and 8 the velocity fades. An edge or
            // fade handle saves its one value, the body the first five.
            switch (code) {
            case kLowKeyFade: v[5] = zone.fadeLowKey; break;
            case kHighKeyFade: v[6] = zone.fadeHighKey; break;
            case kHighVelocityFade: v[8] = zone.fadeHighVelo; break;
            case kLowVelocityFade: v[7] = zone.fadeLowVelo; break;
            default:
                if (code == kBody || code == kLowKeyEdge)
                    v[0] = zone.lowKey;
                if (code == kBody || code == kHighKeyEdge)
                    v[1] = zone.highKey;
                if (code == kBody || code == kLowVelocityEdge)
                    v[2] = zone.lowVelocity;
                if (code == kBody || code == kHighVelocityEdge)
                    v[3] = zone.highVelocity;
                if (code == kBody)
                    v[4] = zone.rootKey;
                break;
            }
        }
    }
    invalidate(kAllDirty);
    changed = true;
}

bool ZoneMap::OnMouseMove(Point point, bool shift, bool ctrl)
{
    const int32_t index = slot();
    BEngineOperations* e = getEngine != nullptr ? getEngine(engineContext) : nullptr;
    if (e == nullptr || index < 0 || index > 8191 || !e->IsProgramSlotUsed(index))
        return false;
    if (bandAnchor.x != -1) {
        // Sorted, so the band works in whichever direction it is drawn.
        bandRect = {std::min(bandAnchor.x, point.x), std::min(bandAnchor.y, point.y), std::max(bandAnchor.x, point.x),
                    std::max(bandAnchor.y, point.y)};
        // Up to 4 pixels of travel select nothing, so a slightly shaky click does not act as a
        // band.
        if (bandRect.width() > 4 || bandRect.height() > 4)
            SelectInBand(point, shift);
    } else if (dragAnchor.x != -1) {
        ApplyDrag(point);
    } else {
        if (locked())
            return false;
        // Indexed by HandleAt's code: 2 and 3 are the key edges, 4 and 5 the velocity edges, and 6
        // to 9 the fades in the same order. A code outside the table shows the arrow.
        static constexpr int32_t kShapes[] = {ControlCursor::kArrow,
                                              ControlCursor::kArrow,
                                              ControlCursor::kHorizontalResize,
                                              ControlCursor::kHorizontalResize,
                                              ControlCursor::kVerticalResize,
                                              ControlCursor::kVerticalResize,
                                              kZoneMapKeyFadeCursor,
                                              kZoneMapKeyFadeCursor,
                                              kZoneMapVelocityFadeCursor,
                                              kZoneMapVelocityFadeCursor};
        const int32_t part = HandleAt(point, ctrl);
        SetControlCursor(kShapes[part >= 0 && part <= 9 ? part : 0], this);
        // Returns without a repaint, since a new cursor changes nothing drawn.
        return true;
    }
    invalidate(kAllDirty);
    return true;
}

// Applies the whole distance since the press in two passes: the first finds how far the dragged
// zones would overshoot, the second writes the values with the corrected offset.
void ZoneMap::ApplyDrag(Point point)
{
    BEngineOperations* e = engine();
    if (e == nullptr)
        return;
    const int32_t index = slot();
    // Each move's values are one state, merged into the drag's step until
    // the release closes it.
    BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesModified, kDragUndoParameter, -1,
                                  false);
    // No undo or load replaces the zones while they are walked.
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
    // Fetched after the guard is taken, since a pointer read earlier could be out of date by then.
    BProgram* p = program();
    if (p == nullptr)
        return;
    const int32_t w = std::max(keyWidth(), 1);
    // Whole keys, rounded towards zero: at 8 pixels a key, 20 pixels right are 2 keys and 7 pixels
    // left are none.
    int32_t dk = (point.x - dragAnchor.x) / w;
    int32_t dv = 0;
    // Upwards raises the velocity. At a height of 255, 10 pixels up give 127 / 254 * 10 = 5. In
    // row mode the height of a row says nothing about velocity, so the offset stays 0.
    if (mapMode() && rect_.height() > 1)
        dv = int32_t(127.0f / float(rect_.height() - 1) * float(dragAnchor.y - point.y));
    // The start values lie outside the valid ranges, so where a drag saved no such value the
    // limits below have no effect.
    int32_t lowestKey = 128, lowestVelocity = 128, highestKey = -1, highestVelocity = -1;
    bool wholeMove = true;
    bool anySaved = false;
    // Zones may have come or gone since the press, so neither list may be read beyond the other's
    // end.
    const int32_t count = std::min(p->GetZoneCount(), int32_t(dragOrigins_.size()));
    for (int32_t i = 0; i < count; ++i) {
        const BZone& zone = *p->GetZone(i);
        if (zone.selected == 0 || zone.userZone != 0)
            continue;
        const int16_t* v = dragOrigins_[size_t(i)].values;
        if (v[0] >= 0) lowestKey = std::min(lowestKey, v[0] + dk);
        if (v[2] >= 0) lowestVelocity = std::min(lowestVelocity, v[2] + dv);
        if (v[1] >= 0) highestKey = std::max(highestKey, v[1] + dk);
        if (v[3] >= 0) highestVelocity = std::max(highestVelocity, v[3] + dv);
        // A zone has all four only in a drag of the body, so wholeMove is true when zones are
        // moved and false when an edge or a fade is.
        const bool all = v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0;
        anySaved = anySaved || v[0] >= 0 || v[1] >= 0 || v[2] >= 0 || v[3] >= 0;
        wholeMove = wholeMove && all;
    }
    if (anySaved && wholeMove)
        SetControlCursor(kZoneMapMoveCursor, this);
    // The extremes are those of the offsets before clamping.
    if (lowestKey < 0 && lowestKey != 128) dk -= lowestKey;
    // Velocities start at 1, keys at 0. A lowest velocity of 10 moved by -15 would be -5, so the
    // offset becomes -9 and it lands on 1.
    if (lowestVelocity < 1) dv += 1 - lowestVelocity;
    // A highest key of 120 moved by 10 would be 130; the offset shrinks to 7. All dragged zones
    // share the corrected offset, so they stop together and keep their distances. Fades save none
    // of the four limits and pass uncorrected to SetZoneRangeValue, which is given
    // NormalizeZoneRange.
    if (highestKey > 127) dk -= highestKey - 127;
    if (highestVelocity > 127) dv -= highestVelocity - 127;
    const bool moveRoot = BAppSettings::Get().autoMoveRootKey && wholeMove;
    const auto set = [&](int32_t zoneIndex, BEngineTypes::eZonePar which, int32_t value, int32_t offset) {
        e->ZoneOperations().SetZoneRangeValue(index, zoneIndex, which, value, false,
                                              &BEngineZoneOperations::NormalizeZoneRange);
        if (offset != 0)
            dragMoved = true;
    };
    for (int32_t i = 0; i < count; ++i) {
        const BZone* zone = p->GetZone(i);
        if (zone == nullptr || zone->selected == 0 || zone->userZone != 0)
            continue;
        const int16_t* v = dragOrigins_[size_t(i)].values;
        if (v[0] >= 0) set(i, BEngineTypes::kZoneLowKey, v[0] + dk, dk);
        if (v[1] >= 0) set(i, BEngineTypes::kZoneHighKey, v[1] + dk, dk);
        if (v[2] >= 0) set(i, BEngineTypes::kZoneLowVelocity, v[2] + dv, dv);
        if (v[3] >= 0) set(i, BEngineTypes::kZoneHighVelocity, v[3] + dv, dv);
        if (v[5] >= 0) set(i, BEngineTypes::kZoneLowKeyFade, v[5] + dk, dk);
        // A high fade grows down from the upper edge, so moving its handle up shortens it: a fade
        // of 10 keys dragged 3 to the right becomes 7. The low fades grow the other way and add
        // the offset.
        if (v[6] >= 0) set(i, BEngineTypes::kZoneHighKeyFade, v[6] - dk, dk);
        if (v[7] >= 0) set(i, BEngineTypes::kZoneLowVelocityFade, v[7] + dv, dv);
        if (v[8] >= 0) set(i, BEngineTypes::kZoneHighVelocityFade, v[8] - dv, dv);
        if (moveRoot && v[4] >= 0) set(i, BEngineTypes::kZoneRootKey, v[4] + dk, dk);
    }
}

// Recomputes the selection from scratch on each move, so a band that shrinks lets zones go again.
void ZoneMap::SelectInBand(Point point, bool shift)
{
    BProgram* p = program();
    if (p == nullptr)
        return;
    int32_t counted = 0;
    if (mapMode()) {
        for (int32_t i = 0; i < p->GetZoneCount(); ++i) {
            BZone& zone = *p->GetZone(i);
            if (!isVisible(*p, zone))
                continue;
            const Rect r = mapRect(zone);
            const bool overlaps = r.left < bandRect.right && bandRect.left < r.right && r.top < bandRect.bottom &&
                                  bandRect.top < r.bottom;
            // User zones are never selected. With Shift a zone already selected stays so outside
            // the band; without it the band alone decides.
            zone.selected = zone.userZone == 0 && (overlaps || (shift && zone.selected != 0)) ? 1 : 0;
            if (zone.selected == 0)
                continue;
            ++counted;
            // The zone under the moving corner becomes current, the highest index where several
            // overlap. With none there the current zone stays as it was.
            if (zoneMapContains(r, point)) {
                p->selectedZoneIndex = i;
                changed = true;
            }
        }
    } else {
        const int32_t w = keyWidth();
        // Only shown rows are visited, from top to bottom, so the lowest one the band touches ends
        // as the current zone.
        forEachRow(*p, [&](int32_t entry, int32_t y) {
            if (entry >= BProgram::kRowGroupHeader)
                return;
            BZone& zone = *p->GetZone(entry);
            zone.selected = 0;
            const Rect r{zone.lowKey * w, y, (zone.highKey + 1) * w, y + rowHeight};
            if (zone.userZone == 0 && r.left < bandRect.right && bandRect.left < r.right && r.top < bandRect.bottom &&
                bandRect.top < r.bottom) {
                zone.selected = 1;
                ++counted;
                p->selectedZoneIndex = entry;
            }
        });
    }
    // With nothing selected there is no current zone either; -1 is also what takes its handles and
    // guide lines away.
    if (counted == 0)
        p->selectedZoneIndex = -1;
    // Compared with the last count, so that listeners are not notified at every pixel of the band.
    if (counted != bandCount) {
        bandCount = counted;
        changed = true;
    }
}

// Breaks off whatever runs, on a double click, a lost capture or detach. Values already dragged
// stay, but unlike releaseButton it sends no kDragEnded and does not update the scripts. Harmless
// when nothing runs, since each part tests its own anchor.
void ZoneMap::CancelInteraction()
{
    if (hasCapture())
        releaseMouse();
    if (bandAnchor.x != -1) {
        bandAnchor = {-1, -1};
        invalidate(kAllDirty);
    }
    if (dragAnchor.x != -1) {
        dragAnchor = {-1, -1};
        endDragUndoStep();
        invalidate(kAllDirty);
        SetControlCursor(ControlCursor::kArrow, this);
    }
}

// The moves were merged into one undo step as they came; ending the gesture keeps the next edit
// out of it.
void ZoneMap::endDragUndoStep()
{
    const int32_t index = slot();
    if (BEngineOperations* e = engine(); e != nullptr && index >= 0)
        e->UndoSteps().EndUndoGesture(index);
}

void ZoneMap::releaseButton(Point point, int32_t event, void* record)
{
    if (hasCapture())
        releaseMouse();
    if (bandAnchor.x != -1) {
        bandAnchor = {-1, -1};
        invalidate(kAllDirty);
    }
    if (dragAnchor.x != -1) {
        dragEnded = true;
        dragAnchor = {-1, -1};
        const int32_t index = slot();
        // The moves recorded the drag's step as they went: it only closes here.
        endDragUndoStep();
        // Once for the whole drag, after its last value is in, rather than at every move.
        if (BEngineOperations* e = engine(); e != nullptr && index >= 0)
            e->UpdateScripts(index);
        invalidate(kAllDirty);
        SetControlCursor(ControlCursor::kArrow, this);
    }
    // The notice comes last, so listeners find the capture released, the undo step closed and the
    // scripts updated. The flag is cleared first, in case a listener sends another release.
    if (dragEnded) {
        dragEnded = false;
        notify(event, record, kDragEnded, point);
    }
}

void ZoneMap::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    // Fetched only with an id set and nothing resolved yet; without a font the zones are painted
    // unlabelled.
    if (labelFont.id() != 0 && labelFont.get() == nullptr && parent != nullptr)
        labelFont.resolve(parent->getFontManager());
    // Every second tick of the form.
    startTimer(0, 1);
}

void ZoneMap::detach()
{
    // A drag the map no longer sees ends here, and so does its undo step.
    CancelInteraction();
    cancelTimer(0);
    labelFont.release();
    // The id is forgotten too, so it has to be set again before the next attach or the labels stay
    // away.
    labelFont.setId(0);
    Control::detach();
}

int32_t ZoneMap::slot() const { return getSlot != nullptr ? getSlot(engineContext) : -1; }

// Null without a getter, a slot or an engine. Callers must test it on each use and must not keep
// it between events.
BProgram* ZoneMap::program() const
{
    const int32_t index = slot();
    if (index < 0 || getEngine == nullptr)
        return nullptr;
    BEngineOperations* engine = getEngine(engineContext);
    return engine != nullptr ? engine->GetProgram(index) : nullptr;
}

// Pixels for one velocity step: 2 at a height of 255. It is 0 at a height of 1, so code that
// divides by it has to check first.
float ZoneMap::velocityScale() const { return float(rect_.height() - 1) * 0.007874016f; }

// Everything shows unless the map is limited to selected groups; then the active group shows,
// along with groups selected for editing.
bool ZoneMap::isVisible(const BProgram& program, const BZone& zone) const
{
    if (program.mapEditSelGroupsOnly == 0 || zone.groupIndex == program.activeGroupIdx)
        return true;
    const BGroup* group = program.GetGroup(zone.groupIndex);
    return group != nullptr && group->selectedForEdit != 0;
}

// Velocity grows upwards, and the low one is taken minus 1 so that neighbours meet. At a height of
// 255, velocities 64 to 127 span rows 0 to 128 and 1 to 63 span 128 to 254. The high key plus 1
// gives the last key its full width.
Rect ZoneMap::mapRect(const BZone& zone) const
{
    const int32_t w = keyWidth();
    const float s = velocityScale();
    const int32_t bottomRow = rect_.height() - 1;
    return {zone.lowKey * w, bottomRow - int32_t(float(zone.highVelocity) * s), (zone.highKey + 1) * w,
            bottomRow - int32_t(float(zone.lowVelocity - 1) * s)};
}

template <typename Visit> void ZoneMap::forEachRow(const BProgram& program, Visit visit) const
{
    ForEachShownZoneRow(program, rowHeight, visit);
}

// Empty for an unknown zone and, in row mode, for a zone whose group is closed; HandleAt and
// paintClip rely on that to leave such a zone alone.
Rect ZoneMap::GetZoneRect(int32_t zoneIndex) const
{
    const BProgram* p = program();
    const BZone* zone = p != nullptr ? p->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return {};
    if (mapMode())
        return mapRect(*zone);
    Rect found;
    const int32_t w = keyWidth();
    forEachRow(*p, [&](int32_t entry, int32_t y) {
        if (entry == zoneIndex && found.isEmpty())
            found = {zone->lowKey * w, y, (zone->highKey + 1) * w, y + rowHeight};
    });
    return found;
}

// Among stacked zones a selected one wins, so that it can be pressed again and dragged though
// others cover it; otherwise the lowest index counts.
int32_t ZoneMap::ZoneAt(Point point) const
{
    const BProgram* p = program();
    if (p == nullptr)
        return -1;
    if (mapMode()) {
        int32_t lowest = -1;
        for (int32_t i = 0; i < p->GetZoneCount(); ++i) {
            const BZone& zone = *p->GetZone(i);
            if (!isVisible(*p, zone) || !zoneMapContains(mapRect(zone), point))
                continue;
            if (zone.selected != 0)
                return i;
            if (lowest < 0)
                lowest = i;
        }
        return lowest;
    }
    int32_t found = -1;
    const int32_t w = keyWidth();
    forEachRow(*p, [&](int32_t entry, int32_t y) {
        if (found >= 0 || entry >= BProgram::kRowGroupHeader)
            return;
        const BZone& zone = *p->GetZone(entry);
        if (zoneMapContains({zone.lowKey * w, y, (zone.highKey + 1) * w, y + rowHeight}, point))
            found = entry;
    });
    return found;
}

// Only the current zone has handles. The result is a code: the edges are 2 to 5 and the fades the
// same plus 4, in the order left, right, top, bottom, which OnMouseMove uses as an index for the
// cursor.
int32_t ZoneMap::HandleAt(Point p, bool fadeHandles) const
{
    const BProgram* prog = program();
    const BZone* zone = prog != nullptr ? prog->GetZone(prog->selectedZoneIndex) : nullptr;
    if (zone == nullptr || zone->userZone != 0)
        return kNone;
    const Rect r = GetZoneRect(prog->selectedZoneIndex);
    // A zone without a row has no handles (its spans would be empty and
    // answer a fade handle everywhere).
    if (r.isEmpty())
        return kNone;
    const int32_t w = keyWidth();
    const float s = velocityScale();
    int32_t left = r.left;
    int32_t right = r.right;
    int32_t top = r.top;
    int32_t bottom = r.bottom;
    // A fade's handle sits where the fade ends inside the zone, so the lines tested move in by the
    // width of the fades.
    if (fadeHandles) {
        left += zone->fadeLowKey * w;
        right -= zone->fadeHighKey * w;
        if (mapMode()) {
            top += int32_t(float(zone->fadeHighVelo) * s);
            bottom -= int32_t(float(zone->fadeLowVelo) * s);
        }
    }
    // How far a handle reaches inwards: 4 pixels from a span of 12 up, 1 at 11, 0 at 8 and
    // negative below that. Shrinking it leaves a small zone some middle to drag; outwards the
    // reach stays at 4.
    const auto tolerance = [](int32_t span) { return span >= 12 ? 4 : span / 2 - 4; };
    int32_t tx = tolerance(right - left);
    int32_t ty = tolerance(bottom - top);
    if (tx < 0) {
        // With under 8 pixels between the two fades their handles cannot be told apart. The longer
        // fade gets it, the low one on a tie.
        if (fadeHandles)
            return zone->fadeHighKey > zone->fadeLowKey ? kHighKeyFade : kLowKeyFade;
        tx = 0;
    }
    if (ty < 0) {
        if (fadeHandles)
            return zone->fadeHighVelo <= zone->fadeLowVelo ? kLowVelocityFade : kHighVelocityFade;
        ty = 0;
    }
    const int32_t b = fadeHandles ? 4 : 0;
    const bool inRows = zoneMapIn(p.y, r.top, r.bottom);
    const bool inColumns = zoneMapIn(p.x, r.left, r.right);
    // Keys are tested before velocities, so a corner takes the key edge. A left edge at 480
    // answers from 476 to 483.
    if (zoneMapIn(p.x, left - 4, left + tx) && inRows)
        return b + 2;
    if (zoneMapIn(p.x, right - tx, right + 4) && inRows)
        return b + 3;
    // A row's height stands for no velocity, so rows have no handles at top and bottom.
    if (mapMode()) {
        if (inColumns && zoneMapIn(p.y, top - 4, top + ty))
            return b + 4;
        if (inColumns && zoneMapIn(p.y, bottom - ty, bottom + 4))
            return b + 5;
    }
    return zoneMapContains(r, p) ? kBody : kNone;
}

int32_t ZoneMap::GetContentHeight() const
{
    // -1 rather than a height: the map is scaled to the control and has no length of its own.
    if (mapMode())
        return -1;
    const BProgram* p = program();
    if (p == nullptr)
        return 0;
    // Starts from all rows and takes off the zones of closed groups. 3 groups and 20 zones with 5
    // of them in a closed group make 18 rows, at a row height of 14 a total of 288.
    int32_t rows = p->GetGroupCount() + p->GetZoneCount();
    for (int32_t g = 0; g < p->GetGroupCount(); ++g) {
        const BGroup& group = *p->GetGroup(g);
        if (group.zonesVisibleInMapListView == 0)
            rows -= group.zoneCount;
    }
    return rows * (rowHeight + 2);
}

// Trades a request flag with the audio thread: at 0 the table is ours to read, and setting 1 hands
// it back to be filled. Each poll therefore reads the answer to the request of an earlier one.
void ZoneMap::PollHeldNotes()
{
    BProgram* p = program();
    if (p == nullptr)
        return;
    // The audio thread has not answered the last request yet: its table may
    // be half written.
    if (p->heldNoteRequest.load(std::memory_order_acquire) != 0)
        return;
    bool differs = false;
    for (int32_t i = 0; i < BProgram::kHeldNotes; ++i) {
        // Copied into the map's own table, which painting uses, so no paint reads the shared one
        // while it is being written.
        const BProgram::HeldNote note = p->heldNotes[i];
        differs = differs || note.key != heldNotes[i].key || note.velocity != heldNotes[i].velocity;
        heldNotes[i] = note;
    }
    if (differs)
        invalidate(kAllDirty);
    // Has to come after the last read. The release order keeps the copying ahead of it, just as
    // the acquire above keeps it behind the other thread's answer.
    p->heldNoteRequest.store(1, std::memory_order_release);
}

// Takes local coordinates and adds the control's origin; a caller that has added it already would
// shift its drawing twice.
void ZoneMap::fill(OV::UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t colour) const
{
    picture.fillRect(rect_.left + x, rect_.top + y, width, height, colour);
}

bool ZoneMap::paint(OV::UIA::Picture& picture, const OV::GP::Region& region)
{
    if (slot() < 0)
        return false;
    const BProgram* p = program();
    const Rect own{0, 0, rect_.width(), rect_.height()};
    const auto paintOne = [&](const Rect& rect) {
        // The region comes in picture coordinates: each rectangle is made local and cut to the
        // control before anything is compared with it.
        Rect clip = Rect{rect.left - rect_.left, rect.top - rect_.top, rect.right - rect_.left,
                         rect.bottom - rect_.top}
                        .intersected(own);
        if (clip.isEmpty())
            return;
        OV::UIA::PictureStateGuard guard(
            picture, {clip.left + rect_.left, clip.top + rect_.top, clip.right + rect_.left, clip.bottom + rect_.top});
        // The grid shows even where the slot has no program; only the zones need one.
        PaintGrid(picture, clip);
        if (p != nullptr)
            paintClip(picture, *p, clip);
    };
    // A region without a list of nodes is a single rectangle, given by its bounds.
    if (region.first() == nullptr) {
        if (!region.bounds().isEmpty())
            paintOne(region.bounds());
    } else {
        for (const OV::GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
            paintOne(node->rect);
    }
    return true;
}

void ZoneMap::PaintGrid(OV::UIA::Picture& picture, const Rect& clip) const
{
    const int32_t w = std::max(keyWidth(), 1);
    // Starts at the key line at or left of the clip. Every twelfth line, from key 0 on, is the
    // brighter octave line.
    for (int32_t i = clip.left / w; i <= clip.right / w; ++i)
        fill(picture, i * w, clip.top, 1, clip.height(), i % 12 == 0 ? kZoneMapOctaveLine : kZoneMapKeyLine);
    const float s = velocityScale();
    // Below two pixels of height there is no velocity scale to divide by.
    if (s <= 0.0f)
        return;
    const int32_t h = rect_.height();
    const int32_t lowest = int32_t(float(h - clip.bottom) / s);
    const int32_t highest = int32_t(float(h - clip.top) / s);
    // Rounded down to a multiple of 16, so a partial repaint hits the same lines as a full one: 37
    // starts at 32. Multiples of 32 are brighter, and 0 is left out.
    for (int32_t v = std::max(lowest, 0) / 16 * 16; v < highest; v += 16) {
        if (v == 0)
            continue;
        fill(picture, clip.left, h - int32_t(float(v) * s), clip.width(), 1,
             v % 32 == 0 ? kZoneMapOctaveLine : kZoneMapKeyLine);
    }
}

// Paints in layers, later ones on top: the other zones, the current zone, its guide lines, the
// drop preview, the band and the held notes.
void ZoneMap::paintClip(OV::UIA::Picture& picture, const BProgram& p, const Rect& clip) const
{
    // An index that no longer names a zone counts as no current zone.
    const int32_t current = p.GetZone(p.selectedZoneIndex) != nullptr ? p.selectedZoneIndex : -1;
    const auto paintIfShown = [&](int32_t i, bool dimmed) {
        const Rect r = mapRect(*p.GetZone(i));
        // Compared with the area including the border, which lies a pixel beyond the rectangle at
        // right and bottom.
        if (!Rect::overlap(zoneMapDrawnArea(r), clip))
            return;
        if (dimmed)
            PaintZoneDimmed(picture, r);
        else
            PaintZone(picture, r, i);
    };
    if (mapMode()) {
        const int32_t count = p.GetZoneCount();
        if (p.mapEditSelGroupsOnly == 0) {
            for (int32_t i = 0; i < count; ++i)
                if (i != current)
                    paintIfShown(i, false);
        } else {
            // Hidden groups are painted dimmed and first, so they never cover the zones that can
            // be edited.
            if (!BAppSettings::Get().onlyDrawSelectedGroupsInMapEditor)
                for (int32_t i = 0; i < count; ++i)
                    if (i != current && !isVisible(p, *p.GetZone(i)))
                        paintIfShown(i, true);
            for (int32_t i = 0; i < count; ++i)
                if (i != current && isVisible(p, *p.GetZone(i)))
                    paintIfShown(i, false);
        }
        if (current >= 0)
            paintIfShown(current, false);
    } else {
        paintRows(picture, p, clip);
    }

    const int32_t w = keyWidth();
    const float s = velocityScale();
    const int32_t h = rect_.height();
    if (current >= 0) {
        const Rect r = GetZoneRect(current);
        // The dots lie on multiples of 3 whatever the clip, so that strips painted separately join
        // up: a clip from 10 starts at 12, one from 9 at 9.
        if (!r.isEmpty())
            for (const int32_t x : {r.left, r.right})
                if (x >= clip.left && x < clip.right)
                    for (int32_t y = clip.top + (3 - clip.top % 3) % 3; y < clip.bottom; y += 3)
                        fill(picture, x, y, 1, 1, kZoneMapGuide);
    }

    if (mapMode()) {
        const Rect own{0, 0, rect_.width(), h};
        for (const PreviewRect& preview : dropPreview) {
            const int32_t left = preview.lowKey * w;
            // A preview's top and bottom are measured downwards from the upper edge, unlike a
            // zone's velocities, so they are scaled without being flipped.
            const int32_t top = int32_t(float(preview.top) * s);
            const Rect r{left, top, left + (preview.highKey - preview.lowKey + 1) * w,
                         top + int32_t(float(preview.bottom - preview.top) * s)};
            if (!Rect::overlap(zoneMapDrawnArea(r), clip))
                continue;
            PaintZoneDimmed(picture, r);
            // The stronger fill appears only when the preview fits wholly inside the control; one
            // that sticks out stays merely dimmed.
            if (Rect::contains(own, r))
                fill(picture, r.left + 1, r.top + 1, r.width() - 1, r.height() - 1, kZoneMapPreviewFill);
        }
    }

    if (bandAnchor.x != -1 && bandAnchor.y != -1 && !bandRect.isEmpty() && Rect::overlap(bandRect, clip)) {
        picture.drawRect(rect_.left + bandRect.left, rect_.top + bandRect.top, bandRect.width(), bandRect.height(),
                         kZoneMapBandOutline);
        fill(picture, bandRect.left + 1, bandRect.top + 1, bandRect.width() - 2, bandRect.height() - 2,
             kZoneMapPreviewFill);
    }

    PaintHeldNotes(picture);
}

void ZoneMap::paintRows(OV::UIA::Picture& picture, const BProgram& p, const Rect& clip) const
{
    const int32_t w = keyWidth();
    const std::vector<int32_t>& rows = p.rowList;
    size_t position = 0;
    forEachRow(p, [&](int32_t entry, int32_t y) {
        // Keeps position at the shown entry's place in the full list, stepping over the zones of
        // closed groups that the walk leaves out. This relies on the walk following the list's
        // order.
        while (position < rows.size() && rows[position] != entry)
            ++position;
        if (entry < BProgram::kRowGroupHeader) {
            const BZone& zone = *p.GetZone(entry);
            const Rect r{zone.lowKey * w, y, (zone.highKey + 1) * w, y + rowHeight};
            if (Rect::overlap(zoneMapDrawnArea(r), clip))
                PaintZone(picture, r, entry);
            return;
        }
        const BGroup& group = *p.GetGroup(entry - BProgram::kRowGroupHeader);
        if (group.zonesVisibleInMapListView != 0)
            return;
        // A collapsed group: one bar from its first zone's low key to the
        // highest high key (the earliest of equals) of the zones listed under it.
        const BZone* first = nullptr;
        const BZone* highest = nullptr;
        // The zones after a header up to the next one are its own. In a list of header, 4, 2,
        // header, 7, the first group's bar covers zones 4 and 2.
        for (size_t i = position + 1; i < rows.size() && rows[i] < BProgram::kRowGroupHeader; ++i) {
            const BZone* zone = p.GetZone(rows[i]);
            if (zone == nullptr)
                continue;
            if (first == nullptr)
                first = zone;
            if (highest == nullptr || zone->highKey > highest->highKey)
                highest = zone;
        }
        if (first == nullptr)
            return;
        const Rect r{first->lowKey * w, y, (highest->highKey + 1) * w, y + rowHeight};
        if (Rect::overlap(zoneMapDrawnArea(r), clip))
            PaintZoneDimmed(picture, r);
    });
}

// The four lines leave the corners free, which rounds them and keeps a translucent colour from
// being laid there twice. Right and bottom are drawn on the rectangle's limits, one pixel past its
// width and height.
void ZoneMap::paintOutline(OV::UIA::Picture& picture, const Rect& r, uint32_t colour) const
{
    fill(picture, r.left + 1, r.top, r.width() - 1, 1, colour);
    fill(picture, r.left + 1, r.bottom, r.width() - 1, 1, colour);
    fill(picture, r.left, r.top + 1, 1, r.height() - 1, colour);
    fill(picture, r.right, r.top + 1, 1, r.height() - 1, colour);
}

void ZoneMap::PaintZone(OV::UIA::Picture& picture, const Rect& r, int32_t zoneIndex) const
{
    const BProgram* p = program();
    const BZone* zone = p != nullptr ? p->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return;
    // The label goes down first, so the fill and the outline are painted over it.
    if (BAppSettings::Get().showSampleNames)
        paintLabel(picture, r, *zone);
    const bool isCurrent = zoneIndex == p->selectedZoneIndex;
    const BZone::MapColours colours = zone->GetMapColours(isCurrent);
    if (zone->fadeLowKey != 0 || zone->fadeHighKey != 0 || zone->fadeLowVelo != 0 || zone->fadeHighVelo != 0)
        PaintZoneFades(picture, r, *zone, colours.fill, colours.border);
    else
        fill(picture, r.left + 1, r.top + 1, r.width() - 1, r.height() - 1, colours.fill);
    paintOutline(picture, r, colours.border);
    // A second outline one pixel further in sets the current zone apart.
    if (isCurrent)
        paintOutline(picture, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, colours.border);
}

void ZoneMap::paintLabel(OV::UIA::Picture& picture, const Rect& r, const BZone& zone) const
{
    const OV::VUX::Font* font = labelFont.get();
    if (font == nullptr)
        return;
    const std::string label = zoneMapLabel(zone);
    const int32_t x = rect_.left + r.left + 4;
    // Text too wide for its zone is written downwards, but only if the zone is taller than wide;
    // otherwise it stays horizontal within the width given.
    if (font->getTextWidth(label) > r.width() - 8 && r.height() > r.width()) {
        // Downwards, one character a line, when the widest one fits.
        std::vector<std::string_view> characters;
        int32_t widest = 0;
        for (size_t pos = 0; pos < label.size();) {
            const size_t start = pos;
            OV::GP::decodeUTF8OrReplacement(label, pos);
            // Views into label, not copies, so label must live until the last one is drawn.
            // Cutting at decoded characters keeps multi-byte ones whole.
            characters.emplace_back(label.data() + start, pos - start);
            widest = std::max(widest, font->getTextWidth(characters.back()));
        }
        // No label at all rather than one with its widest character cut off.
        if (r.width() - 4 < widest)
            return;
        const int32_t lineHeight = font->getLineHeight();
        int32_t y = r.top + 2;
        for (const std::string_view character : characters) {
            // Stops before a character would run over the lower edge; the rest of the name is
            // dropped.
            if (y + lineHeight - 4 >= r.bottom - 2)
                break;
            font->drawText(picture, x, rect_.top + y - 2, r.width() - 8, r.height() - 4, character);
            y += lineHeight - 4;
        }
        return;
    }
    const int32_t d = mapMode() && r.height() > 13 ? 0 : -2;
    const int32_t e = mapMode() ? 1 : 0;
    font->drawText(picture, x, rect_.top + r.top + d, r.width() - 8, r.height() - e, label);
}

void ZoneMap::PaintZoneDimmed(OV::UIA::Picture& picture, const Rect& r) const
{
    fill(picture, r.left + 1, r.top + 1, r.width() - 1, r.height() - 1, kZoneMapDimmedFill);
    paintOutline(picture, r, kZoneMapDimmedBorder);
}

// Fills the core between the fades in one go, then blends the fade bands pixel by pixel and marks
// their inner edges with dots.
void ZoneMap::PaintZoneFades(OV::UIA::Picture& picture, const Rect& r, const BZone& zone, uint32_t fillColour,
                             uint32_t border) const
{
    const int32_t w = keyWidth();
    const float s = velocityScale();
    const int32_t x0 = r.left + 1;
    const int32_t y0 = r.top + 1;
    const int32_t x1 = r.right;
    const int32_t y1 = r.bottom;
    const int32_t cl = x0 + zone.fadeLowKey * w;
    // Fades that overlap leave a core of no width rather than a negative one. With 8 pixels a key
    // and a zone from 0 to 80, a low fade of 2 keys and a high one of 3 put the core between 17
    // and 56.
    const int32_t cr = std::max(x1 - zone.fadeHighKey * w, cl);
    int32_t ct = y0;
    int32_t cb = y1;
    if (mapMode()) {
        ct = y0 + int32_t(float(zone.fadeHighVelo) * s);
        cb = std::max(y1 - int32_t(float(zone.fadeLowVelo) * s), ct);
    }
    fill(picture, cl, ct, cr - cl, cb - ct, fillColour);

    // The bands pixel by pixel, each pixel's alpha the fill's times the
    // factors of its bands; a band of no width has none and divides by nothing.
    const float alpha = float(fillColour >> 24);
    const uint32_t rgb = fillColour & 0x00ffffff;
    const Rect bounds = picture.drawingBounds();
    // Cut to what is being repainted, so the pixel loop does no work outside it.
    const Rect zoneArea = Rect{x0 + rect_.left, y0 + rect_.top, x1 + rect_.left, y1 + rect_.top}.intersected(bounds);
    // With the band from 1 to 17 the step is 1/16: its first pixel has factor 0, pixel 9 has 0.5
    // and the core's edge would reach 1.
    const float leftStep = cl > x0 ? 1.0f / float(cl - x0) : 0.0f;
    const float rightStep = x1 > cr ? 1.0f / float(x1 - cr) : 0.0f;
    const float topStep = ct > y0 ? 1.0f / float(ct - y0) : 0.0f;
    const float bottomStep = y1 > cb ? 1.0f / float(y1 - cb) : 0.0f;
    const auto columnFactor = [&](int32_t x) {
        if (x < cl)
            return float(x - x0) * leftStep;
        if (x >= cr)
            return 1.0f - float(x - cr) * rightStep;
        return 1.0f;
    };
    const auto rowFactor = [&](int32_t y) {
        if (y < ct)
            return float(y - y0) * topStep;
        if (y >= cb)
            return 1.0f - float(y - cb) * bottomStep;
        return 1.0f;
    };
    if (!zoneArea.isEmpty()) {
        for (int32_t py = zoneArea.top; py < zoneArea.bottom; ++py) {
            const int32_t y = py - rect_.top;
            const bool rowInBand = y < ct || y >= cb;
            const float fy = rowFactor(y);
            for (int32_t px = zoneArea.left; px < zoneArea.right; ++px) {
                const int32_t x = px - rect_.left;
                const bool columnInBand = x < cl || x >= cr;
                if (!rowInBand && !columnInBand) {
                    // The core was filled in one go.
                    px = std::max(px, std::min(cr + rect_.left, zoneArea.right) - 1);
                    continue;
                }
                // Where a key band and a velocity band cross the factors multiply, so half of each
                // leaves a quarter of the alpha.
                const auto a = uint32_t(alpha * (columnFactor(x) * fy));
                if (a != 0)
                    picture.blendPixel(px, py, (a << 24) | rgb);
            }
        }
    }

    const auto dottedRow = [&](int32_t y) {
        for (int32_t x = x0; x < x1; x += 3)
            fill(picture, x, y, 1, 1, border);
    };
    const auto dottedColumn = [&](int32_t x) {
        for (int32_t y = y0; y < y1; y += 3)
            fill(picture, x, y, 1, 1, border);
    };
    // Each dotted line lies on the band's innermost row or column; a side without a fade gets
    // none.
    if (ct > y0)
        dottedRow(ct - 1);
    if (cb < y1)
        dottedRow(cb);
    if (cl > x0)
        dottedColumn(cl - 1);
    if (cr < x1)
        dottedColumn(cr);
}

void ZoneMap::PaintHeldNotes(OV::UIA::Picture& picture) const
{
    const int32_t w = keyWidth();
    const float s = velocityScale();
    const int32_t h = rect_.height();
    // Rounded to the nearest pixel, so a note is about one velocity step high: 2 pixels at a scale
    // of 2.
    const auto cellHeight = int32_t(s + 0.5f);
    for (const BProgram::HeldNote& note : heldNotes) {
        // The first entry without a velocity ends the list, so the held notes have to stand at the
        // front of the table.
        if (note.velocity < 1)
            break;
        fill(picture, note.key * w, h - int32_t(float(note.velocity) * s), w, cellHeight, kZoneMapHeldNote);
    }
}
