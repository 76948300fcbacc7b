/*
 * Drives the scrolling zone map: it sizes map, rubber band and keyboard strip for two zoom levels,
 * and turns input on them into notes, root-key edits, zooms and scrolling. Positions are handled
 * in content coordinates, which contentPoint makes from event positions, while scroll offsets are
 * zero or negative. A zoom or size change goes through Relayout, which places the strip under the
 * map and refreshes the root-key marks. Engine and program slot are reached through the owning
 * panel on each use, so without an owner the form still lays itself out but plays and edits
 * nothing. A strip press stays open until OnKeyboardRelease, which ends both note and drag.
 */
#include "tessaroui/editor/ZoneMapForm.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BUndoSteps.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "tessaroui/editor/MapEditorModule.h"
#include "tessaroui/widgets/RubberBandZoom.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <cmath>

namespace {

using OV::GP::Point;
using OV::GP::Rect;

// Pixels per key at horizontal zoom levels 0 to 3. These must agree with kZoneMapFormScale, which
// scales the shapes drawn for width 6: 6 * 5 / 3 = 10 at level 2.
constexpr int32_t kZoneMapFormKeyWidths[] = {4, 6, 10, 16};
// The strip's pictures by horizontal zoom level: a whole octave, and the
// eight keys C8 to G8.
constexpr uint32_t kZoneMapFormOctavePictures[] = {378, 379, 380, 381};
constexpr uint32_t kZoneMapFormTopPictures[] = {467, 466, 465, 464};
// Map heights by vertical zoom level. The entry for level 0 is not used, since GetMapHeight takes
// the visible height there.
constexpr int32_t kZoneMapFormMapHeights[] = {0, 508, 1016, 1524};
constexpr int32_t kZoneMapFormLabelFont = 147;
constexpr int32_t kZoneMapFormMarkerLayer = 6;
// At the widest zoom a map beside no list leaves this much of its view
// to the rubber band's reckoning.
constexpr int32_t kZoneMapFormZoomMargin = 76;
// A band at most this wide and high is a click.
constexpr int32_t kZoneMapFormClickSize = 4;

// One octave at key width 6, from the octave's left and the strip's top: the
// upper part of each key, and the lower part of the white keys.
struct ZoneMapFormKeyShape {
    // Right and bottom are exclusive, as OnKeyboardPress tests them, so neighbouring parts may
    // share an edge: the first key's upper part ends at 6, where the second key's begins. A key
    // without a lower part has an empty rectangle there.
    Rect upper;
    Rect lower;
};
constexpr ZoneMapFormKeyShape kZoneMapFormKeyShapes[12] = {
    {{1, 2, 6, 25}, {1, 25, 10, 41}},   {{6, 2, 13, 25}, {}},  {{13, 2, 18, 25}, {11, 25, 20, 41}},
    {{18, 2, 25, 25}, {}},               {{25, 2, 30, 25}, {21, 25, 30, 41}}, {{31, 2, 36, 25}, {31, 25, 40, 41}},
    {{36, 2, 43, 25}, {}},               {{43, 2, 48, 25}, {41, 25, 52, 41}}, {{48, 2, 55, 25}, {}},
    {{55, 2, 60, 25}, {52, 25, 62, 41}}, {{60, 2, 67, 25}, {}},  {{67, 2, 72, 25}, {63, 25, 72, 41}},
};
// The zoom levels' factors over key width 6, as numerator and denominator.
constexpr int32_t kZoneMapFormScale[4][2] = {{2, 3}, {1, 1}, {5, 3}, {8, 3}};

// Callback for the zone map. The context must be the ZoneMapForm pointer itself, as initialize
// stores it: the form has two base classes, and a pointer to the second one passed through void*
// would come back as a wrong address. The owner is read at each call, so SetOwner may follow
// initialize.
BEngineOperations* zoneMapFormEngine(void* context)
{
    const auto* form = static_cast<const ZoneMapForm*>(context);
    const MapEditorModule* owner = form->GetOwnerPanel();
    return owner != nullptr ? owner->GetEngine() : nullptr;
}

// Same context rule as zoneMapFormEngine; -1 stands for no owner and so no program.
int32_t zoneMapFormSlot(void* context)
{
    const auto* form = static_cast<const ZoneMapForm*>(context);
    const MapEditorModule* owner = form->GetOwnerPanel();
    return owner != nullptr ? owner->GetProgramIndex() : -1;
}

} // namespace

ZoneMapForm::ZoneMapForm() = default;

int32_t ZoneMapForm::slot() const { return owner_ != nullptr ? owner_->GetProgramIndex() : -1; }

// The index stays within 0 to kMaxZoom because zoom() is the one place that changes the level, and
// it refuses steps outside that range.
int32_t ZoneMapForm::KeyWidth() const { return kZoneMapFormKeyWidths[horizontalZoom_]; }

// Subtracting the offset adds the scrolled distance: with the view scrolled by -100, an event at x
// 30 lies at content x 130.
Point ZoneMapForm::contentPoint(int32_t x, int32_t y) const
{
    const Point offset = getScrollOffset();
    return {x - offset.x, y - offset.y};
}

void ZoneMapForm::initialize()
{
    // A second run would register the listeners again and add another pair of markers.
    if (isInitialised()) return;
    // The form's resource size is what it shows; the map makes the content.
    const OV::UIA::Size loaded = size_;
    OV::VUX::ScrollableForm::initialize();
    if (loaded.width > 0 && loaded.height > 0) OV::VUX::ScrollableForm::setViewSize(loaded);
    setHorizontalScrollBarMode(2);
    setVerticalScrollBarMode(2);
    setHorizontalBarColor(kScrollBarColour);
    setVerticalBarColor(kScrollBarColour);
    setBaseSize({0, 0});
    // The octave labels carry the control ids 1 to 11, from the lowest octave up.
    for (int32_t i = 0; i < kOctaveLabelCount; ++i) getControlAs(octaves_[i], i + 1);
    getControlAs(zoneMap_, kZoneMapId);
    if (getControlAs(rubberBand_, kRubberBandId)) rubberBand_->addListener(this);
    if (zoneMap_ != nullptr) {
        zoneMap_->addListener(this);
        zoneMap_->engineContext = this;
        zoneMap_->getEngine = &zoneMapFormEngine;
        zoneMap_->getSlot = &zoneMapFormSlot;
        zoneMap_->labelFont.setId(kZoneMapFormLabelFont);
        if (zoneMap_->getParent() != nullptr) zoneMap_->labelFont.resolve(getFontManager());
    }
    // Two marks, because a white key's shape on the strip has an upper and a lower part. They
    // start hidden, and ShowCurrentRootKey places them.
    for (int32_t i = 0; i < 2; ++i) {
        auto* marker = new OV::VUX::LabelControl();
        marker->setId(i == 0 ? kUpperMarkerId : kLowerMarkerId);
        marker->setBackgroundColor(kMarkerColour);
        marker->setLayer(kZoneMapFormMarkerLayer);
        marker->setVisible(false);
        marker->setEnabled(false);
        addControl(marker);
        markers_[i] = marker;
    }
    // Comes last, since it sizes the controls looked up above and moves the markers just made.
    Relayout();
}

bool ZoneMapForm::IsListView() const { return owner_ != nullptr && owner_->IsListView(); }

// The map fills the view at least. With a view 300 high, 300 - 12 - 42 leaves 246, so level 0
// gives 246 and level 1 gives 508. With a view 700 high, 646 are visible and level 1 gives 646 as
// well.
int32_t ZoneMapForm::GetMapHeight() const
{
    const int32_t visible = std::max(getSize().height - kBarThickness - kStripHeight, 16);
    if (IsListView() && zoneMap_ != nullptr) return std::max(zoneMap_->GetContentHeight(), visible);
    return verticalZoom_ == 0 ? visible : std::max(kZoneMapFormMapHeights[verticalZoom_], visible);
}

void ZoneMapForm::setScrollPosition(OV::GP::Point offset, bool exact)
{
    // The base class goes first, so that the owner hears the offset now in force, read back
    // through getScrollOffset, and not the one asked for.
    OV::VUX::ScrollableForm::setScrollPosition(offset, exact);
    if (owner_ != nullptr) owner_->OnZoneMapScrolled(getScrollOffset());
}

void ZoneMapForm::Relayout()
{
    const int32_t width = 128 * KeyWidth();
    // Set before GetMapHeight runs, which in list view asks the map for its content height. Zero
    // means no list rows.
    if (zoneMap_ != nullptr) zoneMap_->rowHeight = IsListView() ? MapEditorModule::kListRowHeight : 0;
    const int32_t height = GetMapHeight();
    if (zoneMap_ != nullptr) {
        zoneMap_->setRect({0, 0, width, height});
        zoneMap_->invalidate(OV::VUX::Control::kAllDirty);
    }
    // The band control covers the same rectangle as the map, starting at the content's origin.
    // ZoomToRubberBand relies on this when it reads the band as content coordinates.
    if (rubberBand_ != nullptr) rubberBand_->setRect({0, 0, width, height});
    setBaseSize({width, height + kStripHeight});
    LayoutOctaveLabels();
    invalidateAll();
}

// Lays the labels side by side under the map: ten octaves of 12 keys and a last piece of 8 make
// 128 keys. At key width 6 that is 10 * 72 + 48 = 768 pixels.
void ZoneMapForm::LayoutOctaveLabels()
{
    const int32_t top = GetMapHeight();
    const int32_t octave = 12 * KeyWidth();
    int32_t x = 0;
    for (int32_t i = 0; i < kOctaveLabelCount; ++i) {
        OV::VUX::LabelControl* label = octaves_[i];
        if (label == nullptr) continue;
        const bool last = i == kOctaveLabelCount - 1;
        label->setPictureId(last ? kZoneMapFormTopPictures[horizontalZoom_] : kZoneMapFormOctavePictures[horizontalZoom_]);
        const int32_t width = last ? 8 * KeyWidth() : octave;
        label->setRect({x, top, x + width, top + kStripHeight});
        x += width;
    }
    // OnKeyboardPress takes this as the strip's right limit. The marks are placed afterwards
    // because their rectangles depend on zoom level and map height too.
    stripWidth_ = x;
    ShowCurrentRootKey();
}

// Picks the key's shape within its octave, scales it sideways only, and moves it to the octave's
// left edge. Key 61 at key width 10: shape 1 runs from 6 to 13, which becomes 10 to 22, and octave
// 5 starts at 600, so the upper part spans 610 to 622. A key outside 0 to 127 yields two empty
// rectangles.
void ZoneMapForm::GetKeyRects(int32_t key, Rect& upper, Rect& lower) const
{
    upper = {};
    lower = {};
    if (key < 0 || key > 127) return;
    const ZoneMapFormKeyShape& shape = kZoneMapFormKeyShapes[key % 12];
    const int32_t numerator = kZoneMapFormScale[horizontalZoom_][0];
    const int32_t denominator = kZoneMapFormScale[horizontalZoom_][1];
    const int32_t left = (key / 12) * 12 * KeyWidth();
    const int32_t top = GetMapHeight();
    const auto scale = [&](const Rect& r) -> Rect {
        if (r.isEmpty()) return {};
        // Left edges truncated, right edges rounded.
        const int32_t l = r.left * numerator / denominator;
        const auto rr = int32_t(std::lround(double(r.right) * numerator / denominator));
        return {left + l, top + r.top, left + rr, top + r.bottom};
    };
    upper = scale(shape.upper);
    lower = scale(shape.lower);
}

// Hides both marks first, so that with no engine, program or current zone none stays on an old
// key.
void ZoneMapForm::ShowCurrentRootKey()
{
    for (OV::VUX::LabelControl* marker : markers_) {
        if (marker == nullptr) continue;
        marker->setVisible(false);
        marker->setEnabled(false);
    }
    // The marks lie over the labels, so the labels are repainted where a mark may have gone.
    for (OV::VUX::LabelControl* label : octaves_)
        if (label != nullptr) label->invalidate(OV::VUX::Control::kAllDirty);
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t index = slot();
    const BProgram* program = engine != nullptr && index >= 0 ? engine->GetProgram(index) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(program->selectedZoneIndex) : nullptr;
    if (zone == nullptr) return;
    Rect rects[2];
    GetKeyRects(zone->rootKey, rects[0], rects[1]);
    for (int32_t i = 0; i < 2; ++i) {
        // A black key has no lower part, so its second mark stays hidden.
        if (rects[i].isEmpty() || markers_[i] == nullptr) continue;
        markers_[i]->setRect(rects[i]);
        markers_[i]->setVisible(true);
    }
    if (owner_ != nullptr) owner_->ShowRootKey(zone->rootKey);
}

bool ZoneMapForm::ZoomHorizontally(bool in) { return zoom(horizontalZoom_, in); }

bool ZoneMapForm::ZoomVertically(bool in) { return zoom(verticalZoom_, in); }

// Shared by both directions: level refers to horizontalZoom_ or verticalZoom_, and is changed in
// place.
bool ZoneMapForm::zoom(int32_t& level, bool in)
{
    const int32_t next = level + (in ? 1 : -1);
    if (next < 0 || next > kMaxZoom) return false;
    // The view keeps its place relative to the whole map.
    double x = 0.0, y = 0.0;
    // Must be read before the level changes, because the scroll range is computed from the current
    // key width and map height.
    scrollFractions(x, y);
    level = next;
    Relayout();
    scrollToFractions(x, y);
    return true;
}

// Finds the key under the point, plays it and may start a root-key drag. A point in a gap between
// the key shapes, such as the strip's top two pixel rows, hits nothing and gives -1.
int32_t ZoneMapForm::OnKeyboardPress(Point point)
{
    const int32_t top = GetMapHeight();
    if (point.y < top || point.y >= top + kStripHeight || point.x < 0 || point.x >= stripWidth_) return -1;
    const int32_t octave = point.x / (12 * KeyWidth());
    // The last octave stops at key 127, so only keys 120 to 127 are tried there.
    for (int32_t key = octave * 12; key < std::min(octave * 12 + 12, 128); ++key) {
        Rect upper, lower;
        GetKeyRects(key, upper, lower);
        const auto holds = [&](const Rect& r) {
            return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
        };
        const Rect* hit = holds(upper) ? &upper : holds(lower) ? &lower : nullptr;
        if (hit == nullptr) continue;
        // Loud at the key's bottom edge, soft at its top.
        const int32_t bottom = lower.isEmpty() ? upper.bottom : lower.bottom;
        // The height is a fraction of the whole key, up to 1 at the top edge. At half height the
        // formula gives 34.65 - 138.6 + 6.3 = -97.65, cut to -97, and so velocity 98. The ends run
        // past the range, and the clamp brings them to 1 and 127.
        const float h = float(bottom - point.y) / float(std::max(bottom - upper.top, 1));
        const int32_t velocity = std::clamp(1 - int32_t(138.6f * h * h - 138.6f + 6.3f), 1, 127);
        // Ends a note or drag still open, so that its note-off is not lost when heldKey_ is
        // overwritten. It has to precede startRootKeyDrag, whose state it would otherwise clear.
        OnKeyboardRelease();
        BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
        if (engine == nullptr || slot() < 0) return -1;
        engine->QueueUiMidiEvent(slot(), key, velocity, false, -1);
        heldKey_ = key;
        // Kept with the key because the panel may show another program by the time of the release,
        // and the note must end in the slot where it began.
        heldSlot_ = slot();
        startRootKeyDrag(point, key);
        return key;
    }
    return -1;
}

void ZoneMapForm::startRootKeyDrag(Point point, int32_t key)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* program = engine != nullptr ? engine->GetProgram(slot()) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(program->selectedZoneIndex) : nullptr;
    // In these cases the press just plays its note: a locked map, a user zone, or a key other than
    // the zone's root key.
    if (zone == nullptr || program->mapEditLocked != 0 || zone->userZone != 0 || zone->rootKey != key) return;
    // Start position, zone and original key are all kept, since the drag is computed from them and
    // not from the previous move. A draggedRootKey_ of 0 or more is what marks a drag as running.
    rootDragX_ = point.x;
    rootDragZone_ = program->selectedZoneIndex;
    draggedRootKey_ = key;
}

// Writes one zone's root key inside a compound undo step. Calls with the same edit id belong to
// one edit, and final tells the step whether that edit ends here.
void ZoneMapForm::setRootKey(int32_t zone, int32_t key, bool final)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr) return;
    // The whole drag, the other zones' keys with it, is one step.
    BUndoSteps::CompoundStep step(engine->UndoSteps(), slot(), BEngineTypes::kUndoZonesModified,
                                  MapEditorModule::kRootKeyEditId, -1, final);
    if (key >= 0)
        engine->ZoneOperations().SetZoneRangeValue(slot(), zone, BEngineTypes::kZoneRootKey, std::clamp(key, 0, 127),
                                                   false, &BEngineZoneOperations::NormalizeZoneRange);
}

void ZoneMapForm::OnKeyboardDrag(Point point)
{
    if (draggedRootKey_ < 0) return;
    // Measured from the press, so rounding does not add up over many moves. At key width 10, a
    // pointer 25 pixels to the right gives 2 keys, and less than 10 pixels either way gives none.
    const int32_t offset = (point.x - rootDragX_) / KeyWidth();
    const int32_t key = std::clamp(draggedRootKey_ + offset, 0, 127);
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* program = engine != nullptr ? engine->GetProgram(slot()) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(rootDragZone_) : nullptr;
    // The zone may have gone during the drag. The drag is then dropped, but heldKey_ stays set, so
    // the release still ends the note.
    if (zone == nullptr) {
        rootDragZone_ = draggedRootKey_ = -1;
        return;
    }
    // Mouse moves within the same key write nothing to the engine.
    if (zone->rootKey != key) setRootKey(rootDragZone_, key, false);
    ShowCurrentRootKey();
    // The dragged key stays in view.
    const Point scroll = getScrollOffset();
    const int32_t visibleWidth = getSize().width - kBarThickness;
    // Scrolls just far enough. With 400 pixels visible and no scroll, a pointer at content x 500
    // asks for 399 - 500 = -101, which puts it on the last visible column.
    if (point.x + scroll.x < 0) setScrollPosition({-point.x, scroll.y}, false);
    else if (point.x + scroll.x >= visibleWidth) setScrollPosition({visibleWidth - 1 - point.x, scroll.y}, false);
}

// Moves the other selected zones by the distance the dragged one went: from 60 to 64 gives 4, so a
// zone at 48 goes to 52. The dragged zone is left out because OnKeyboardDrag has already moved it,
// and user zones are left out too.
void ZoneMapForm::endRootKeyDrag()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* program = engine != nullptr ? engine->GetProgram(slot()) : nullptr;
    const BZone* dragged = program != nullptr ? program->GetZone(rootDragZone_) : nullptr;
    if (dragged != nullptr) {
        const int32_t delta = dragged->rootKey - draggedRootKey_;
        // This outer step is the final one and stays open around the loop, whose setRootKey calls
        // are not final, so all the zones land in the same undo step. It is opened even for a
        // delta of 0, which closes the edit the drag began.
        BUndoSteps::CompoundStep step(engine->UndoSteps(), slot(), BEngineTypes::kUndoZonesModified,
                                      MapEditorModule::kRootKeyEditId, -1, true);
        for (int32_t z = 0; delta != 0 && z < program->GetZoneCount(); ++z) {
            const BZone& zone = *program->GetZone(z);
            if (z == rootDragZone_ || zone.selected == 0 || zone.userZone != 0) continue;
            setRootKey(z, zone.rootKey + delta, false);
        }
    }
    // Cleared whether or not the zone was still there, so no drag stays open after a release.
    rootDragX_ = rootDragZone_ = draggedRootKey_ = -1;
    ShowCurrentRootKey();
    if (owner_ != nullptr) owner_->OnZoneMapEvent(ZoneMap::kDragEnded);
}

void ZoneMapForm::OnKeyboardRelease()
{
    // Tested on its own, before the early return below, so a drag is finished even when no note is
    // held.
    if (draggedRootKey_ >= 0) endRootKeyDrag();
    if (heldKey_ < 0) return;
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    // Velocity 0 ends the note that OnKeyboardPress started. Clearing heldKey_ afterwards makes a
    // second release send nothing.
    if (engine != nullptr) engine->QueueUiMidiEvent(heldSlot_, heldKey_, 0, false, -1);
    heldKey_ = -1;
    heldSlot_ = -1;
}

// Only the rubber-band zoom uses this size, to work out how many levels to go in.
OV::UIA::Size ZoneMapForm::visibleMapSize() const
{
    int32_t width = getSize().width - kBarThickness;
    if (!IsListView() && horizontalZoom_ == 0) width -= kZoneMapFormZoomMargin;
    return {std::max(width, 0), std::max(getSize().height - kBarThickness - kStripHeight, 0)};
}

// Turns the negative offset into a share of what does not fit. At key width 6 the content is 768
// wide; with 400 visible the range is 368, and an offset of -184 gives 0.5. Content that fits
// gives 0, which also avoids dividing by zero.
void ZoneMapForm::scrollFractions(double& x, double& y) const
{
    const Point offset = getScrollOffset();
    const int32_t rangeX = 128 * KeyWidth() - (getSize().width - kBarThickness);
    const int32_t rangeY = GetMapHeight() + kStripHeight - (getSize().height - kBarThickness);
    x = rangeX > 0 ? double(-offset.x) / rangeX : 0.0;
    y = rangeY > 0 ? double(-offset.y) / rangeY : 0.0;
}

// The inverse of scrollFractions, but with the ranges of the present zoom level: 0.5 at key width
// 10 with 400 visible gives -440 out of 880.
void ZoneMapForm::scrollToFractions(double x, double y)
{
    const int32_t rangeX = std::max(128 * KeyWidth() - (getSize().width - kBarThickness), 0);
    const int32_t rangeY = std::max(GetMapHeight() + kStripHeight - (getSize().height - kBarThickness), 0);
    setScrollPosition({-int32_t(std::lround(std::clamp(x, 0.0, 1.0) * rangeX)),
                       -int32_t(std::lround(std::clamp(y, 0.0, 1.0) * rangeY))},
                      false);
}

void ZoneMapForm::centreOn(Point point)
{
    const int32_t visibleWidth = getSize().width - kBarThickness;
    const int32_t visibleHeight = getSize().height - kBarThickness - kStripHeight;
    const int32_t rangeX = std::max(128 * KeyWidth() - (getSize().width - kBarThickness), 0);
    const int32_t rangeY = std::max(GetMapHeight() + kStripHeight - (getSize().height - kBarThickness), 0);
    // Points near an edge cannot be centred, so the clamp stops at the content's ends: with 400
    // visible, x 300 scrolls by 100, and x 100 does not scroll at all.
    setScrollPosition({-std::clamp(point.x - visibleWidth / 2, 0, rangeX), -std::clamp(point.y - visibleHeight / 2, 0, rangeY)},
                      false);
}

void ZoneMapForm::ZoomToRubberBand()
{
    if (rubberBand_ == nullptr) return;
    // Copied before any zooming, because each zoom step lays the rubber band control out again.
    const Rect band = rubberBand_->GetBand();
    // Where the band lies in keys and in parts of the map's height, which
    // the zoom keeps.
    const double keyWidth = KeyWidth();
    const double height = std::max(GetMapHeight(), 1);
    const auto centre = [&](double key, double part) {
        // Key width and map height are read when this runs, after the zooming, while key and part
        // were worked out at the old level. A band from 120 to 180 at key width 6 has its middle
        // at key 25, which lies at x 400 once keys are 16 wide.
        centreOn({int32_t(key * KeyWidth()), int32_t(part * GetMapHeight())});
    };
    if (band.width() > kZoneMapFormClickSize || band.height() > kZoneMapFormClickSize) {
        ZoomState kept{horizontalZoom_, verticalZoom_, 0.0, 0.0};
        scrollFractions(kept.scrollX, kept.scrollY);
        // Saved before the first zoom step, so it holds the state to go back to. It is kept even
        // if the levels turn out to be at their limit already.
        zoomHistory_.push_back(kept);
        const OV::UIA::Size view = visibleMapSize();
        const auto steps = [](int32_t viewSize, int32_t bandSize) {
            // A band 150 wide in a view of 400 gives 2.67, rounded to 3, and so 2 levels in. A
            // band larger than the view gives 0 or less and leaves the level alone; the loops also
            // stop at the highest level.
            return bandSize < 1 ? 0 : int32_t(std::lround(double(viewSize) / bandSize)) - 1;
        };
        for (int32_t s = steps(view.width, band.width()); s > 0 && ZoomHorizontally(true); --s) {}
        for (int32_t s = steps(view.height, band.height()); s > 0 && ZoomVertically(true); --s) {}
        centre((band.left + band.right) / 2.0 / keyWidth, (band.top + band.bottom) / 2.0 / height);
        return;
    }
    if (zoomHistory_.empty()) {
        // Decided before zooming out, since the band's coordinates belong to the old key width and
        // map height.
        const bool inside = band.left >= 0 && band.left < 128 * KeyWidth() && band.top >= 0 && band.top < GetMapHeight();
        while (ZoomHorizontally(false)) {}
        while (ZoomVertically(false)) {}
        if (inside) centre(band.left / keyWidth, band.top / height);
        return;
    }
    const ZoomState kept = zoomHistory_.back();
    zoomHistory_.pop_back();
    // Only steps outward: if the level is already at or below the kept one, it stays as it is.
    while (horizontalZoom_ > kept.horizontal && ZoomHorizontally(false)) {}
    while (verticalZoom_ > kept.vertical && ZoomVertically(false)) {}
    if (kept.scrollX < 1.0 && kept.scrollY < 1.0) scrollToFractions(kept.scrollX, kept.scrollY);
}

// Handles the band's notice and the map's, and leaves others unhandled. The owner hears a map
// notice before the form refreshes its root-key marks or scrolls.
bool ZoneMapForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kRubberBandId) {
        ZoomToRubberBand();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged || controlId != kZoneMapId || data == nullptr) return false;
    const auto& notice = *static_cast<const ZoneMap::Notice*>(data);
    if (owner_ != nullptr) owner_->OnZoneMapEvent(notice.kind);
    if (notice.kind == ZoneMap::kSelectionChanged || notice.kind == ZoneMap::kDragging) ShowCurrentRootKey();
    if (notice.kind == ZoneMap::kDragging || notice.kind == ZoneMap::kBanding) {
        // The point being dragged stays in view.
        const Point offset = getScrollOffset();
        const OV::UIA::Size view = getSize();
        const int32_t visibleWidth = view.width - kBarThickness;
        const int32_t visibleHeight = view.height - kBarThickness;
        // Both axes are collected first, so setScrollPosition, which notifies the owner, runs at
        // most once per notice, and not at all while the point is in view.
        Point scroll = offset;
        if (notice.x + offset.x < 0) scroll.x = -notice.x;
        if (notice.x + offset.x >= visibleWidth) scroll.x = visibleWidth - 1 - notice.x;
        if (notice.y + offset.y < 0) scroll.y = -notice.y;
        if (notice.y + offset.y >= visibleHeight) scroll.y = visibleHeight - 1 - notice.y;
        if (scroll.x != offset.x || scroll.y != offset.y) setScrollPosition(scroll, false);
    }
    return true;
}

bool ZoneMapForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (event == DragEvent::kOver && record != nullptr) {
        auto& drag = *static_cast<Event*>(record);
        // The preview pass places the drop preview as it checks. Only a drag it accepts is offered
        // to the drag source as a copy or move.
        if (!HandleDrop(drag, contentPoint(drag.x, drag.y), true)) return false;
        drag.acceptDrop(this, Event::kDropCopy | Event::kDropMove);
        return true;
    }
    if (event == DragEvent::kDrop && record != nullptr) {
        const auto& drag = *static_cast<const Event*>(record);
        return HandleDrop(drag, contentPoint(drag.x, drag.y), false);
    }
    // Clears a leftover drop preview and then goes on to the base class, which still gets the
    // leave event.
    if ((event == DragEvent::kLeave || event == WindowEvent::kMouseLeave) && zoneMap_ != nullptr &&
        !zoneMap_->dropPreview.empty())
        zoneMap_->SetDropPreview(-1, 0.0f, 0, false);
    if (event == WindowEvent::kMouseMove && record != nullptr && draggedRootKey_ >= 0) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        OnKeyboardDrag(contentPoint(move->x, move->y));
        return true;
    }
    if (event == WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        // The pane's parts have a kLeftButton of their own.
        if (mouse->button == OV::UIA::kLeftButton) {
            const Point p = contentPoint(mouse->x, mouse->y);
            // The release counts wherever the pointer is, since the button may come up outside the
            // strip. Without a held note or a drag, it passes to the base class.
            if (mouse->click == kButtonUp && (heldKey_ >= 0 || draggedRootKey_ >= 0)) {
                OnKeyboardRelease();
                return true;
            }
            // A press that hits no key returns -1 and falls through, so the map and the rubber
            // band can receive it.
            if (mouse->click != kButtonUp && OnKeyboardPress(p) >= 0) return true;
        }
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

void ZoneMapForm::setSize(OV::UIA::Size size)
{
    OV::VUX::ScrollableForm::setSize(size);
    // Before initialize there are no controls to lay out, and initialize ends with a layout of its
    // own.
    if (isInitialised()) Relayout();
}

void ZoneMapForm::setViewSize(OV::UIA::Size size)
{
    // The same part of the map stays in view.
    const OV::UIA::Size old = getSize();
    // Size and offset are read before the base class changes them, as they are the basis for the
    // scaling below.
    const Point offset = getScrollOffset();
    OV::VUX::ScrollableForm::setViewSize(size);
    if (!isInitialised()) return;
    Relayout();
    // Scales the offset with the view: -200 at width 400 becomes -300 at width 600. The test keeps
    // a view that had no size from causing a division by zero.
    if (old.width > 0 && old.height > 0)
        setScrollPosition({offset.x * size.width / old.width, offset.y * size.height / old.height}, false);
}
