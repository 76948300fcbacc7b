#pragma once
// One rack page: the headers of its 16 slots, stacked in the page's display order, or only the single-view slot. The
// page reads the engine through its multi every time. UI thread only.

#include "gp/StopWatch.h"
#include "uia/Geometry.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <memory>

class BProgram;
class InstHeaderBaseSFC;
class Multi;
class TessaroFormManager;

namespace OV::VUX {
class Control;
class LabelControl;
}

class InstList : public OV::VUX::ScrollableForm {
public:
    static constexpr const char* kTypeName = "InstList";
    static constexpr int32_t kSlotCount = 16;
    static constexpr uint32_t kBackgroundColour = 0xff1a1a1a;
    // Room below the last header for a drop or a double-click.
    static constexpr int32_t kFreeSpaceBelow = 72;
    // Control ids: small and bank headers take the slot's index, full ones
    // index + 16, the aux strips index + 48, clear of both.
    static constexpr int32_t kFullHeaderIdBase = 16;
    static constexpr int32_t kAuxStripIdBase = 48;
    // Dragging a header: the picture that follows the pointer and the line
    // where the slot will land.
    static constexpr uint32_t kDragPicture = 1026;
    static constexpr int32_t kInsertionMarkerId = 1000000;
    static constexpr uint32_t kInsertionMarkerColour = 0xffff8000;
    static constexpr int32_t kInsertionMarkerLayer = 6;
    // A press becomes a drag once the pointer has gone further than this.
    static constexpr int32_t kDragThreshold = 4;
    // A gap opens or closes by this share of the slot's height a tick.
    static constexpr int32_t kGapSteps = 6;
    // A scroll to the rack's selected slot eases out over this time.
    static constexpr int32_t kScrollMilliseconds = 500;
    static constexpr int32_t kDragIdle = -2;
    static constexpr int32_t kDragArmed = -1;

    ~InstList() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void initialize() override;

    void Relayout();
    int32_t ContentHeight() const;
    // In the page's coordinates; slot -1 over empty space, false outside the view.
    bool HitTest(OV::UIA::Point point, int32_t& slot) const;
    // The display position a slot dropped at content y lands before (0..16),
    // or with wantY the content y of that place.
    int32_t DropPositionAt(int32_t y, bool wantY) const;
    // In the page's coordinates, while a press is armed or a header dragged.
    void OnPointerMove(OV::UIA::Point point);
    void OnLeftRelease(OV::UIA::Point point);
    // -2 idle, -1 armed by a press, else the slot (0..15) being dragged.
    int32_t GetDragState() const { return dragState_; }
    // Content y of the line where a dragged slot would land, -1 while none.
    int32_t GetInsertionY() const { return insertionY_; }
    // The slot whose header is hidden while it is carried or landing, -1 none.
    int32_t GetMarkedSlot() const { return markedSlot_; }
    int32_t GetGapHeight() const { return gapHeight_; }
    bool IsScrolling() const { return scrollRunning_; }
    void BuildHeaderStrip();

    void SetOwner(Multi* owner) { owner_ = owner; }
    void SetPage(int32_t page) { page_ = page; }
    int32_t GetPage() const { return page_; }
    void SetSingleSlot(bool single) { singleSlot_ = single; }
    bool IsSingleSlot() const { return singleSlot_; }
    void SetListEnabled(bool enabled) { enabled_ = enabled; }
    // Null while the slot (0..15 on this page) has no header.
    OV::VUX::Control* GetHeader(int32_t index) const;
    // Null while the slot's aux sends are hidden.
    OV::VUX::Control* GetAuxStrip(int32_t index) const;

private:
    int32_t slotHeight(int32_t index) const;
    // The single-view slot's index on this page, -1 when it is elsewhere.
    int32_t singleViewIndex() const;
    // Slot indexes of the page in display order.
    void displayOrder(int32_t (&slots)[kSlotCount]) const;
    // A press at `point` (page coordinates) away from the rack's selected
    // slot on this page takes that slot's selection away.
    void clearSelectionUnlessAt(OV::UIA::Point point);
    // Arms a header drag at a press no control of the slot took.
    void armDrag(OV::UIA::Point point);
    void startDrag(OV::UIA::Point point);
    // The landing or closing gap, one step a tick.
    void stepGap();
    void cancelDrag();
    void showDragPicture(OV::UIA::Point point);
    void hideDragPicture();
    int32_t headerCount() const;
    // The rack's request to show its selected slot, and the scroll it starts.
    void serveScrollRequest();
    void stepScroll();

    Multi* owner_ = nullptr;
    int32_t page_ = -1;
    bool enabled_ = true;
    bool singleSlot_ = false;
    // Shown in the rack view when the slot's aux-sends flag is set; follows the header's width.
    void updateAuxStrip(int32_t index, int32_t slot, bool wanted);
    void deleteAuxStrip(int32_t index);
    // A full header shows the instrument's view while it is enabled and the
    // instrument has one, and takes the frame's height.
    void followPerformanceView(InstHeaderBaseSFC& header, const BProgram& program, int32_t programIndex);
    // Every instrument header gets its instrument's picture as its banner,
    // placed by the skin offset of the view the instrument shows.
    void showBanners();

    OV::VUX::Control* headers_[kSlotCount] = {};
    OV::VUX::Control* auxStrips_[kSlotCount] = {};

    int32_t dragState_ = kDragIdle;
    OV::UIA::Point pressPoint_{};
    int32_t insertionY_ = -1;
    // The dragged slot's old place stays open until this gap has closed.
    int32_t originSlot_ = -1;
    // Where a dropped slot lands: a gap opens there before it shows.
    int32_t landingPosition_ = -1;
    int32_t gapHeight_ = 0;
    int32_t draggedHeight_ = 0;
    int32_t markedSlot_ = -1;
    // The form manager whose popup layer shows the drag picture, null while it is hidden.
    TessaroFormManager* dragPictureShownBy_ = nullptr;
    std::unique_ptr<OV::VUX::LabelControl> dragPicture_;
    OV::VUX::LabelControl* insertionMarker_ = nullptr;

    bool scrollRunning_ = false;
    int32_t scrollFrom_ = 0;
    int32_t scrollTo_ = 0;
    OV::GP::StopWatch scrollClock_;
};
