#pragma once
// One column of the database tab's search form: a header with the
// container's name over one list per level of the container (a tree shows
// two, side by side). Its lists join the search and the column chain at the
// column's slot. A double click on the header of a user's class renames it
// in place (of an empty column: names a new user class for it). A click in
// its last list brings the column after it into view. On the editing page a
// Ctrl-click on the name of a property's column shows only the values the
// selected files carry, and the next one every value stored. UI thread.

#include "tessaroui/database/AttributesContainers.h"
#include "tessaroui/database/BrowserBroadcast.h"

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class SubFormControl;
class TextEditControl;
} // namespace OV::VUX

namespace BRWS {

class BrowserAttributesFormBase;
class BrowserAttributesListControl;
class BrowserResultsActions;
class DatabaseQueryResult;
class ItemSelectionManager;

class BrowserMultilistForm : public OV::VUX::Form,
                             public OV::VUX::ControlListener,
                             public BrowserSlot,
                             public Broadcast::Listener {
public:
    static const char* TypeName() { return "BrowserMultilistForm"; }
    static constexpr int32_t kFormId = 228;
    static constexpr int32_t kHeaderId = 3;
    static constexpr std::array<int32_t, 2> kListIds{1000, 1001};
    static constexpr int32_t kRenameEditId = 1002;

    ~BrowserMultilistForm() override;
    void initialize() override;

    // Also the lists': the form is built (and initialised) before it is handed the result.
    void SetQueryResult(DatabaseQueryResult* result);
    void SetResultsActions(BrowserResultsActions* actions);
    // Lists of the editing page tick the selected items' values; set before the container.
    void SetEditSelection(ItemSelectionManager* selection);
    void SetHostControl(OV::VUX::SubFormControl* host) { hostControl = host; }
    OV::VUX::SubFormControl* GetHostControl() const { return hostControl; }
    void SetOwnerForm(BrowserAttributesFormBase* owner) { ownerForm = owner; }
    void SetSlotId(int32_t id) { slotId = id; }
    int32_t GetSlotId() const { return slotId; }

    // 0 for none; the lists show its levels.
    void SetContainer(int32_t containerId);
    AttributesContainerBase* GetContainer() const { return container; }
    int32_t GetLevelCount() const { return container != nullptr ? container->getLevelCount() : 1; }
    void SetListCount(int32_t count);
    int32_t GetListCount() const { return listCount; }
    void SetCombinationMode(int32_t mode);
    void SetSelectionMode(int32_t mode);
    void SetListsActive(bool active);
    BrowserAttributesListControl* GetList(int32_t index) const;
    // The shown list at a point of the column, or null.
    BrowserAttributesListControl* ListAt(OV::GP::Point point) const;
    // Detaches every list from its container.
    void Detach();

    void onBroadcast(Broadcast* source) override;
    // Over a column with a class, the help line tells what its lists do.
    // A press on a value of the last list reveals the next column.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The header's text in the rename edit; only for a user's class or no class.
    bool StartRename();
    bool IsRenaming() const { return renaming; }

private:
    void finishRename(bool accept);
    // Between the selection's values and every value stored.
    void toggleAllValues();
    void bindLists();
    void layoutLists();
    // The press lands on a row of the rightmost list shown.
    bool pressesLastList(const void* record) const;

    DatabaseQueryResult* queryResult = nullptr;
    OV::VUX::SubFormControl* hostControl = nullptr;
    BrowserAttributesFormBase* ownerForm = nullptr;
    AttributesContainerBase* container = nullptr;
    OV::VUX::Control* header = nullptr;
    OV::VUX::TextEditControl* renameEdit = nullptr;
    std::array<BrowserAttributesListControl*, 2> lists{};
    int32_t listWidth = 0;
    int32_t listGap = 1;
    int32_t listCount = 1;
    int32_t slotId = -1;
    bool active = false;
    bool renaming = false;
    ItemSelectionManager* editSelection = nullptr;
    bool editing = false;
    bool allValuesShown = false;
};

} // namespace BRWS
