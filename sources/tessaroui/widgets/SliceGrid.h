#pragma once
// The sample editor's slice markers over the wave: the current zone's slices
// as lines with flags in a strip at the top, at x = frame / the zone's frames
// per pixel from the control's left (the wave view scrolls the content).
// A marker is dragged to move its slice (which then ends locked); the right
// button adds a slice in the flag strip or removes the one under the
// pointer; three tool modes turn a left click into removing, adding or
// locking; a press between markers selects slice regions, and a drag from
// there carries them out (to the zone map). Every edit goes through the
// engine's slice edits; nothing of the zone is kept between events. UI thread.

#include "platform/Rect.h"
#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <memory>

class BEngineOperations;
class BProgram;
class BZone;
class SampleEditorDropData;

namespace OV::UIA {
class Picture;
}

class SliceGrid : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "SliceGrid";

    enum ToolMode : int32_t { kNormal = 0, kRemoveTool = 1, kAddTool = 2, kLockTool = 3, kDraggingMarker = 4 };
    // The kinds of the 100001 notices.
    enum NoticeKind : int32_t { kMarkerMoving = 102, kSlicesChanged = 104, kRegionPressed = 105 };
    struct Notice {
        int32_t sourceCode;
        void* sourceEvent;
        int32_t kind;
        int64_t zero;
        int32_t value;
    };
    // The anchor's flag.
    static constexpr uint32_t kFlagPictureId = 815;
    // The height below the markers left to the wave's own controls.
    static constexpr int32_t kBottomMargin = 11;
    static constexpr uint32_t kShiftBit = 0x10000000;
    static constexpr uint32_t kCtrlBit = 0x20000000;

    SliceGrid();
    ~SliceGrid() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setVisible(bool visible) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    // Keeps the top-left corner.
    void setSize(int32_t width, int32_t height);

    void SetToolMode(int32_t mode);
    // The marker under the point (window coordinates), -1 for none: 8 pixels
    // either side of it (left included), in the top 8 pixels.
    int32_t SliceAt(OV::GP::Point point) const;
    // 0, or -1 refused (slicing off, no zone, nothing added).
    int32_t AddSliceAt(int32_t frame);
    int32_t RemoveSlice(int32_t index);
    // Toggles the lock; without `force` a locked slice stays locked.
    int32_t LockSlice(int32_t index, bool force);
    // The columns (form coordinates) from slice `region` to the next one;
    // false when the zone shows no such region.
    bool RegionSpan(int32_t region, int32_t& left, int32_t& right) const;

    WaveViewBinding binding;
    int32_t pressedRegion = -1;
    int32_t pressedZone = -1;
    int32_t selectKind = 0;
    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> flagPicture;
    std::shared_ptr<SampleEditorDropData> dropData;
    OV::GP::Point pressPoint{-1, -1};
    int32_t hoveredSlice = -1;
    // The frame the add tool would add at, -1 for none.
    int32_t pendingSlice = -1;
    int32_t draggedSlice = -1;
    int32_t toolMode = kNormal;
    int32_t flagHeight = 5;
    // Fill the selected regions and let presses select them; the owner sets it.
    bool showRegions = false;
    bool regionDragArmed = false;

private:
    struct Shown {
        BEngineOperations* engine = nullptr;
        BProgram* program = nullptr;
        BZone* zone = nullptr;
        int32_t slot = -1;
        int32_t zoneIndex = -1;
        // Frames per pixel column, at least 1.
        int32_t framesPerPixel = 1;
    };
    // The current zone with slicing on and a sample; null zone otherwise.
    Shown shown() const;
    bool isEndMarker(const BZone& zone, int32_t index) const;
    int32_t markerX(const Shown& s, int32_t index) const;
    int32_t regionAt(const Shown& s, OV::GP::Point point) const;
    void onPress(OV::GP::Point point, bool shift, bool ctrl);
    bool onPointerMove(OV::GP::Point point);
    void onRelease(OV::GP::Point point);
    void onRightButton(OV::GP::Point point, bool down);
    void moveMarker(OV::GP::Point point, bool deferred);
    void startRegionDrag();
    void notify(int32_t sourceCode, void* sourceEvent, int32_t kind, int32_t value);
    void drawMarker(OV::UIA::Picture& picture, const Shown& s, int32_t x, int32_t index, uint32_t colour,
                    int32_t clipHeight) const;
};
