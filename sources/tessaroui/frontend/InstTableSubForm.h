#pragma once
// The entry table of an expanded bank header (form 159): one cell per entry
// of the bank with its number and instrument name. A click makes an entry
// the bank's current one, a drag onto another cell swaps the two entries, a
// double click opens its instrument for editing,
// Delete or Backspace, or the right button's "  Delete  ", removes the
// pressed entry (asking about unsaved changes), and instrument files dropped on a cell load into it and the free
// entries after it; a used cell is replaced only when the user says so.
// UI thread only.

#include "formats/files/BPath.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "uia/Geometry.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <vector>

class InstContainer;

namespace OV::UIA {
struct Event;
}
namespace OV::VUX {
class LabelControl;
}

class InstTableSubForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "InstTableSubForm";
    static constexpr int32_t kFormId = 159;
    static constexpr int32_t kEntryCount = 128;
    static constexpr int32_t kColumns = 4;
    // How far outside a cell a point still hits it.
    static constexpr int32_t kHitMargin = 4;
    static constexpr uint32_t kCellColour = 0xFFF8F8F0;
    static constexpr uint32_t kCurrentColour = 0xFFFFD27A;
    static constexpr uint32_t kHoverColour = 0xFFE4E8F0;
    static constexpr uint32_t kDropColour = 0xFF9CCBFF;
    static constexpr int32_t kContextMenuId = 195643562;
    static constexpr int32_t kDeleteCommand = 0;

    // The control id of entry n's cell.
    static int32_t CellId(int32_t entry);

    InstTableSubForm();
    ~InstTableSubForm() override;
    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // The context menu's choice.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(InstContainer* owner) { owner_ = owner; }
    // "%03d - " of entry + 1, then the entry's instrument name.
    void FillCaptions();
    void UpdateCellLooks();
    // The point in the table's visible coordinates; -1 when no cell is there.
    int32_t HitTestCell(OV::UIA::Point point) const;
    // The table fills its host and scrolls over its 32 rows.
    void LayOutCells();
    // Files of another program dropped on the cell of `row`: instruments to
    // the row and the free entries after it, samples built into one new
    // instrument. False when nothing was loaded.
    bool DropFiles(const std::vector<BPath>& files, int32_t row);
    // Removes the entry's instrument from the bank, asking first when it has
    // unsaved changes. False when kept.
    bool RemoveEntry(int32_t row);
    // A used entry dragged onto another cell: the two change places. False
    // when nothing moved.
    bool MoveEntry(int32_t from, int32_t to);

    int32_t GetPressedRow() const { return pressedRow_; }
    int32_t GetDropRow() const { return dropRow_; }
    uint32_t CellColour(int32_t entry) const;
    EasyPopupMenuControl& GetContextMenu() { return contextMenu_; }

private:
    // The right button on a used cell: its menu with the one entry "  Delete  ".
    bool OpenContextMenu(int32_t row, OV::UIA::Point inTable);

    int32_t BankSlot() const;
    bool IsEntryUsed(int32_t entry) const;
    // The entry after the last target that is empty and not the sample target.
    int32_t NextDropEntry(const std::vector<int32_t>& targets, int32_t dropRow, int32_t sampleTarget) const;
    std::vector<BPath> DraggedFiles(const OV::UIA::Event& event) const;

    InstContainer* owner_ = nullptr;
    OV::VUX::LabelControl* cells_[kEntryCount] = {};
    int32_t pressedRow_ = -1;
    // The pointer left the pressed cell with the button held.
    bool dragging_ = false;
    int32_t lastPressedRow_ = -1;
    int32_t hoveredRow_ = -1;
    int32_t dropRow_ = -1;
    bool dropping_ = false;
    EasyPopupMenuControl contextMenu_;
    int32_t contextRow_ = -1;
};

class InstTableSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstTableSubFormControl";
    static const char* getTypeName() { return kTypeName; }

    OV::VUX::Form* createForm() override;
    // Null until the table exists.
    InstTableSubForm* GetTable() const { return table_; }

private:
    InstTableSubForm* table_ = nullptr;
};
