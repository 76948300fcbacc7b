#pragma once
// The left part of the editing page: the group list chooses which classes
// the class list offers, the class list the one whose values the column
// beside it shows for ticking. The class rows' marks follow the selected
// items; the chosen class's container is listened to so that the lists
// follow its changes. UI thread.

#include "tessaroui/database/BrowserBroadcast.h"
#include "tessaroui/database/ItemSelectionManager.h"

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

namespace BRWS {

class AttributesContainerBase;
class BrowserAttributeClassList;
class BrowserSaveAttributesForm;
class DatabaseQueryResult;

class BrowserAttributeClassForm : public OV::VUX::Form,
                                  public OV::VUX::ControlListener,
                                  public ItemSelectionManager::Listener,
                                  public Broadcast::Listener {
public:
    static const char* TypeName() { return "BrowserAttributeClassForm"; }
    static constexpr int32_t kFormId = 232;
    static constexpr int32_t kClassListId = 2;
    static constexpr int32_t kGroupListId = 3;

    ~BrowserAttributeClassForm() override;
    void initialize() override;
    void release() override;

    void Connect(DatabaseQueryResult* result, ItemSelectionManager* selection, BrowserSaveAttributesForm* form);
    // Editing begins: the groups for one item or several, the first class chosen.
    void StartEditing(bool severalItems);
    void DetachFromSelection();
    void SelectClassGroup(int32_t row);
    void SelectClassRow(int32_t row);
    BrowserAttributeClassList* GetGroupList() const { return groupList; }
    BrowserAttributeClassList* GetClassList() const { return classList; }
    AttributesContainerBase* GetChosenContainer() const { return chosenContainer; }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void onSelectionChanged(ItemSelectionManager& manager) override;
    void onBroadcast(Broadcast* source) override;

private:
    // A row of the class list, or -1 for none: its container goes to the column.
    void chooseClass(int32_t row);
    void forgetContainer();
    void refreshTicks();
    int32_t tickOfContainer(const AttributesContainerBase* container) const;

    DatabaseQueryResult* queryResult = nullptr;
    ItemSelectionManager* selection = nullptr;
    BrowserSaveAttributesForm* editForm = nullptr;
    BrowserAttributeClassList* groupList = nullptr;
    BrowserAttributeClassList* classList = nullptr;
    AttributesContainerBase* chosenContainer = nullptr;
    int32_t updateDepth = 0;
    int32_t rememberedGroupRow = 0;
    int32_t rememberedClassRow = 0;
    bool listening = false;
};

} // namespace BRWS
