#pragma once
// The scrolling form of the mapping editor's zone map: the map over the
// keyboard strip of octave labels, its zoom levels, the current zone's
// root-key marks on the strip, notes played by clicking the strip, the
// current zone's root key dragged along the strip, the rubber-band zoom
// (Alt and a drag) with its way back, and samples dropped onto the map. The
// map's notices reach the owning panel first. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include "platform/Rect.h"

#include <cstdint>
#include <vector>

class MapEditorModule;
class RubberBandZoom;
class ZoneMap;

namespace OV::UIA {
struct Event;
}
namespace OV::VUX {
class LabelControl;
}

class ZoneMapForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "ZoneMapForm";
    static constexpr int32_t kFormId = 176;
    static constexpr int32_t kZoneMapId = 12;
    static constexpr int32_t kRubberBandId = 13;
    static constexpr int32_t kOctaveLabelCount = 11;
    static constexpr int32_t kUpperMarkerId = 100000;
    static constexpr int32_t kLowerMarkerId = 100001;
    static constexpr uint32_t kMarkerColour = 0xA0E6C005;
    static constexpr int32_t kMaxZoom = 3;
    static constexpr int32_t kStripHeight = 42;
    static constexpr int32_t kBarThickness = 12;
    static constexpr uint32_t kScrollBarColour = 0xff1a1a1a;

    ZoneMapForm();

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setSize(OV::UIA::Size size) override;
    void setViewSize(OV::UIA::Size size) override;
    // Tells the owning panel, whose zone list follows.
    void setScrollPosition(OV::GP::Point offset, bool exact) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(MapEditorModule* owner) { owner_ = owner; }
    MapEditorModule* GetOwnerPanel() const { return owner_; }
    ZoneMap* GetZoneMap() const { return zoneMap_; }

    // The key's rectangles on the strip at the horizontal zoom level, in the
    // form's content coordinates; a black key's lower one is empty.
    void GetKeyRects(int32_t key, OV::GP::Rect& upper, OV::GP::Rect& lower) const;
    int32_t KeyWidth() const;
    // False at the limit, changing nothing.
    bool ZoomHorizontally(bool in);
    bool ZoomVertically(bool in);
    int32_t GetHorizontalZoom() const { return horizontalZoom_; }
    int32_t GetVerticalZoom() const { return verticalZoom_; }
    // A band larger than 4 pixels: zoomed in until it about fills the
    // view, centred; the zoom before is kept. A click steps back to the
    // last zoom kept, or with none zooms out fully around the click.
    void ZoomToRubberBand();
    size_t GetZoomHistoryDepth() const { return zoomHistory_.size(); }
    // Sizes the map for the zoom levels and the view, then the strip.
    void Relayout();
    void LayoutOctaveLabels();
    void ShowCurrentRootKey();
    // Content coordinates; the note the strip plays, -1 for none. A press
    // on the current zone's root key (zones not locked) starts its drag.
    int32_t OnKeyboardPress(OV::GP::Point point);
    // The dragged root key follows the pointer a key per key width.
    void OnKeyboardDrag(OV::GP::Point point);
    // Ends the note, and a root-key drag: the other selected zones' root
    // keys move by as much, all of it one undo step.
    void OnKeyboardRelease();
    int32_t GetHeldKey() const { return heldKey_; }
    bool IsDraggingRootKey() const { return draggedRootKey_ >= 0; }
    // In list view at least as tall as the rows.
    int32_t GetMapHeight() const;
    bool IsListView() const;
    // A drag over the map (preview) or its drop at the point (content
    // coordinates): sample files, or the browser's sample rows, at most 127,
    // become zones in the current group where the preview shows them; the
    // sample editor's selected slices become zones of a new group there.
    // Refused in list view. Whether anything counted.
    bool HandleDrop(const OV::UIA::Event& drag, OV::GP::Point point, bool preview);

private:
    int32_t slot() const;
    OV::GP::Point contentPoint(int32_t x, int32_t y) const;
    void startRootKeyDrag(OV::GP::Point point, int32_t key);
    // Root key of zone `zone` to `key` (0..127), within the drag's undo step.
    void setRootKey(int32_t zone, int32_t key, bool final);
    void endRootKeyDrag();
    bool zoom(int32_t& level, bool in);
    // The visible part of the map, less the list's margin at the widest zoom.
    OV::UIA::Size visibleMapSize() const;
    // Scroll fractions 0..1 of the content that does not fit.
    void scrollFractions(double& x, double& y) const;
    void scrollToFractions(double x, double y);
    // Centres the view on a content point.
    void centreOn(OV::GP::Point point);

    MapEditorModule* owner_ = nullptr;
    ZoneMap* zoneMap_ = nullptr;
    RubberBandZoom* rubberBand_ = nullptr;
    struct ZoomState {
        int32_t horizontal, vertical;
        double scrollX, scrollY;
    };
    std::vector<ZoomState> zoomHistory_;
    OV::VUX::LabelControl* octaves_[kOctaveLabelCount] = {};
    OV::VUX::LabelControl* markers_[2] = {};
    int32_t horizontalZoom_ = 0;
    int32_t verticalZoom_ = 0;
    int32_t stripWidth_ = 0;
    int32_t heldKey_ = -1;
    int32_t heldSlot_ = -1;
    bool dropping_ = false;
    // The root-key drag: where it began, the zone and its root key then.
    int32_t rootDragX_ = -1;
    int32_t rootDragZone_ = -1;
    int32_t draggedRootKey_ = -1;
};
