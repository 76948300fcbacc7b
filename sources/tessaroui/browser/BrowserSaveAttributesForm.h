#pragma once
// The editing page of the database tab's attribute area: the class form on
// the left and one column right of it whose lists tick the values the
// selected items carry; clicks there change the items' pending edits only.
// The page form holds the editing form and gives it its full width. UI thread.

#include "tessaroui/browser/BrowserAttributesFormBase.h"

namespace BRWS {

class BrowserAttributeClassForm;
class ItemSelectionManager;

class BrowserSaveAttributesForm : public BrowserAttributesFormBase {
public:
    static const char* TypeName() { return "BrowserSaveAttributesForm"; }
    static constexpr int32_t kFormId = 238;
    static constexpr int32_t kClassFormControl = 5;
    // The one column's slot.
    static constexpr int32_t kColumnSlot = 1;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    // The page offers no column menu.
    void BuildContextMenu(BrowserMultilistForm*) override { menu.clearMenu(); }
    bool OnContextMenuEntry(int32_t) override { return false; }
    // Whatever the slot: the page has one column.
    void RemoveColumn(int32_t slotId) override;

    void Connect(DatabaseQueryResult* result, ItemSelectionManager* selection);
    // The column shows the container, made first when there is none.
    BrowserMultilistForm* ShowContainer(int32_t containerId);
    // Editing ends: the lists let their containers and the selection go.
    void DetachFromDatabase();
    BrowserAttributeClassForm* GetClassForm() const { return classForm; }

private:
    OV::VUX::Control* classFormControl = nullptr;
    BrowserAttributeClassForm* classForm = nullptr;
    ItemSelectionManager* selection = nullptr;
};

class BrowserSaveAttributesBGForm : public OV::VUX::Form {
public:
    static const char* TypeName() { return "BrowserSaveAttributesBGForm"; }
    static constexpr int32_t kFormId = 233;
    static constexpr int32_t kEditFormControl = 4;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    BrowserSaveAttributesForm* GetEditForm() const { return editForm; }

private:
    OV::VUX::Control* editFormControl = nullptr;
    BrowserSaveAttributesForm* editForm = nullptr;
    int32_t editFormLeft = 0;
};

} // namespace BRWS
