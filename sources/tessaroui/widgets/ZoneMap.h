#pragma once
// The mapping editor's zone map: every zone of the edited instrument as a
// rectangle over 128 keys by velocity (map mode), or as a bar per row of the
// group view (row mode, rowHeight above 0), with the selected, current and
// playing notes marked, and the geometry and hit tests the editing rests on.
// It keeps no zone data: every paint and test looks the program up afresh.
// The mouse selects zones (click, Shift, Ctrl, rubber band), moves them and
// drags their edges and fades through the engine's zone edits; a drag that
// moved anything is one undo step. UI thread only; the one exchange with the
// audio thread is the held-note handshake in PollHeldNotes.

#include "engine/patch/BProgram.h"
#include "platform/Rect.h"
#include "vux/core/src/controls/Control.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <vector>

class BEngine;
class BEngineOperations;
class BPath;
class BZone;

namespace OV::UIA {
class Picture;
}

class ZoneMap : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "ZoneMap";

    using EngineGetter = BEngineOperations* (*)(void* context);
    using SlotGetter = int32_t (*)(void* context);

    // Inverted velocities: 0 is velocity 127 at the top.
    struct PreviewRect {
        int32_t lowKey;
        int32_t top;
        int32_t highKey;
        int32_t bottom;
    };

    // Answers of HandleAt.
    enum Part : int32_t {
        kNone = 0,
        kBody = 1,
        kLowKeyEdge = 2,
        kHighKeyEdge = 3,
        kHighVelocityEdge = 4,
        kLowVelocityEdge = 5,
        kLowKeyFade = 6,
        kHighKeyFade = 7,
        kHighVelocityFade = 8,
        kLowVelocityFade = 9,
    };

    // What the map tells its listeners with 100001.
    enum NoticeKind : int32_t {
        kSelectionChanged = 1,
        kDragging = 2,
        kDragEnded = 3,
        kSamplesDropped = 4,
        kBanding = 5,
        kZoneOpened = 6,
    };
    struct Notice {
        int32_t sourceCode;
        void* sourceEvent;
        int32_t kind;
        // Relative to the map's top left; 0 where the kind has none.
        int32_t x;
        int32_t y;
    };
    static constexpr uint32_t kShiftBit = 0x10000000;
    static constexpr uint32_t kCtrlBit = 0x20000000;

    ZoneMap();
    ~ZoneMap() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    // False, drawing nothing, while the slot is negative.
    bool paint(OV::UIA::Picture& picture, const OV::GP::Region& region) override;

    // In the map's own coordinates, right and bottom exclusive; empty for a
    // missing zone or one without a row.
    OV::GP::Rect GetZoneRect(int32_t zoneIndex) const;
    int32_t ZoneAt(OV::GP::Point point) const;
    // The part of the current zone under the point (Part), 0 for none.
    int32_t HandleAt(OV::GP::Point point, bool fadeHandles) const;
    void PollHeldNotes();
    // Points in the map's own coordinates.
    void OnMousePress(OV::GP::Point point, bool shift, bool ctrl);
    bool OnMouseMove(OV::GP::Point point, bool shift, bool ctrl);
    void ApplyDrag(OV::GP::Point point);
    void SelectInBand(OV::GP::Point point, bool shift);
    // Ends a band or drag without an undo step; what was applied stays.
    void CancelInteraction();
    // Where `count` dropped samples would go with the pointer at x (map
    // coordinates; negative clears): spread over the keys from x, so many
    // keys each as the height fraction (0 at the bottom, 1 at the top)
    // gives (13 covering the keyboard), after the map mode; `layered`
    // stacks them in velocity on x's key, the first softest.
    void SetDropPreview(int32_t x, float fraction, int32_t count, bool layered);
    // A zone per path at its preview place in the group, the new zones
    // selected, one undo step; nothing unless the paths match the preview.
    // Paths that give no zone are skipped. The number of zones made.
    int32_t DropSamples(const std::vector<BPath>& paths, int32_t groupIndex);
    // The current zone's selected slices, each a zone at the next preview
    // place (in order), in a new group, fading in and out over the setting
    // "defMapFadeTime"; one undo step, told as a drop (kind 4). -1 without a
    // current zone with slices.
    int32_t DropSlices();
    // The height of all rows in row mode; -1 in map mode.
    int32_t GetContentHeight() const;

    void PaintGrid(OV::UIA::Picture& picture, const OV::GP::Rect& clip) const;
    void PaintZone(OV::UIA::Picture& picture, const OV::GP::Rect& r, int32_t zoneIndex) const;
    void PaintZoneDimmed(OV::UIA::Picture& picture, const OV::GP::Rect& r) const;
    void PaintZoneFades(OV::UIA::Picture& picture, const OV::GP::Rect& r, const BZone& zone, uint32_t fill,
                        uint32_t border) const;
    void PaintHeldNotes(OV::UIA::Picture& picture) const;

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> labelFont;
    void* engineContext = nullptr;
    EngineGetter getEngine = nullptr;
    SlotGetter getSlot = nullptr;

    bool changed = false;
    bool dragEnded = false;
    int32_t doubleClickCountdown = 0;
    OV::GP::Point dragAnchor{-1, -1};
    OV::GP::Point bandAnchor{-1, -1};
    OV::GP::Rect bandRect;
    int32_t bandCount = 0;
    bool dragMoved = false;
    std::vector<PreviewRect> dropPreview;
    BProgram::HeldNote heldNotes[BProgram::kHeldNotes];
    int32_t rowHeight = 0;

private:
    // The values a drag started from, -1 for those it does not move, in the
    // order low key, high key, low velocity, high velocity, root key, and the
    // low key, high key, low velocity and high velocity fades.
    struct DragOrigin {
        int16_t values[9];
    };
    // The first undo parameter of a drag's step: no other zone edit merges into it.
    static constexpr int32_t kDragUndoParameter = -2;

    BEngineOperations* engine() const;
    void releaseButton(OV::GP::Point point, int32_t event, void* record);
    void endDragUndoStep();
    void notify(int32_t sourceCode, void* sourceEvent, int32_t kind, OV::GP::Point point);
    void startBand(OV::GP::Point point);
    bool locked() const;

    std::vector<DragOrigin> dragOrigins_;

    // The program of the bound slot, or null without engine, with a negative
    // slot or an empty one.
    BProgram* program() const;
    int32_t slot() const;
    bool mapMode() const { return rowHeight < 1; }
    int32_t keyWidth() const { return rect_.width() / 128; }
    float velocityScale() const;
    bool isVisible(const BProgram& program, const BZone& zone) const;
    OV::GP::Rect mapRect(const BZone& zone) const;
    // Visits the rows that take space, in row-list order, with their top.
    template <typename Visit> void forEachRow(const BProgram& program, Visit visit) const;
    void paintClip(OV::UIA::Picture& picture, const BProgram& program, const OV::GP::Rect& clip) const;
    void paintRows(OV::UIA::Picture& picture, const BProgram& program, const OV::GP::Rect& clip) const;
    void paintLabel(OV::UIA::Picture& picture, const OV::GP::Rect& r, const BZone& zone) const;
    void paintOutline(OV::UIA::Picture& picture, const OV::GP::Rect& r, uint32_t colour) const;
    // Fills in map coordinates, blended by the colour's alpha.
    void fill(OV::UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) const;
};
