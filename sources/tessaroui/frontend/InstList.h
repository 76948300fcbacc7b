#pragma once
// One rack page: the headers of its 16 slots, stacked in the page's display order, or only the single-view slot. The
// page reads the engine through its multi every time. UI thread only.

#include "uia/Geometry.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>

class BProgram;
class InstHeaderBaseSFC;
class Multi;

namespace OV::VUX {
class Control;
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

    ~InstList() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void initialize() override;

    void Relayout();
    int32_t ContentHeight() const;
    // In the page's coordinates; slot -1 over empty space, false outside the view.
    bool HitTest(OV::UIA::Point point, int32_t& slot) const;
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

    OV::VUX::Control* headers_[kSlotCount] = {};
    OV::VUX::Control* auxStrips_[kSlotCount] = {};
};
