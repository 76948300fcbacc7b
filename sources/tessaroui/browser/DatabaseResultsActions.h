#pragma once
// What the database tab does with its results: loading them into the rack,
// dragging them out, writing their attributes into their patch files, and
// the editing of the selected items' attributes, whose pending changes reach
// the database and the files only when editing ends with them kept. UI thread.

#include "tessaroui/widgets/BrowserResultsList.h"

#include <cstdint>
#include <vector>

class Module;

namespace BRWS {

class BrowserResultsListStackForm;
class ItemSelectionManager;

// The tab's own parts around editing.
class DatabaseEditView {
public:
    virtual ~DatabaseEditView() = default;
    // Buttons, search row and status as editing begins or ends.
    virtual void editModeChanged(bool editing) = 0;
    // The database changed under the containers, columns and query.
    virtual void reloadFromDatabase() = 0;
};

class DatabaseResultsActions : public BrowserResultsActions {
public:
    // The results' kinds as the tab's kind buttons choose them.
    enum Kind : int32_t { kPatches = 0, kSamples = 1, kPresets = 2, kGroups = 3 };

    DatabaseResultsActions(Module& view, ItemSelectionManager& selection, BrowserResultsListStackForm& results,
                           DatabaseEditView& tab);

    void LoadItems(const std::vector<int32_t>& items) override { OpenResults(items); }
    bool SaveItems(const std::vector<int32_t>& items) override;
    // Patches and samples go as browser rows; presets as the first selected
    // preset alone, which a module panel takes; groups as every group file.
    // Nothing starts when no item has a location.
    void DragItems(const std::vector<int32_t>& items) override;
    void EditItems() override { EnterEditMode(); }
    bool BeginAttributeAssignment() override;
    void AssignToSelectedItems(const std::string& attribute, int32_t propertyValue) override;

    // A multi among the items loads alone; else the instruments, banks and
    // samples go to the next free slots. False when nothing loaded, and at
    // once for an item without a location.
    bool OpenResults(const std::vector<int32_t>& items);
    void EnterEditMode();
    void LeaveEditMode(bool save);
    bool IsEditing() const { return editing; }
    void SetKind(int32_t kind) { currentKind = kind; }

private:
    Module& view;
    ItemSelectionManager& selection;
    BrowserResultsListStackForm& results;
    DatabaseEditView& tab;
    int32_t currentKind = kPatches;
    bool editing = false;
};

} // namespace BRWS
