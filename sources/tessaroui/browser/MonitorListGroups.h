#pragma once
// The expert tab's groups: edit flag, name, index and whether voices play
// in each group of the selected instrument. Column 0 toggles the edit flag
// (Alt: all on, or all but the current group off); selecting rows selects
// the groups and a plain, Ctrl or Alt click makes the clicked one current;
// a double click on a name renames the group. A plain click deselects the
// groups a search text hides.

#include "tessaroui/browser/MonitorListBase.h"

class MonitorListGroups : public MonitorListBase {
public:
    static constexpr int32_t kEditColumn = 0;
    static constexpr int32_t kNameColumn = 1;
    static constexpr int32_t kIndexColumn = 2;
    static constexpr int32_t kPlayingColumn = 3;
    static constexpr int32_t kIndexWidth = 40;
    static constexpr int32_t kPictureWidth = 16;

    void attach(OV::VUX::ControlParent* parent) override;
    // The name only, while a double click renames it.
    bool isCellEditable(int32_t, int32_t column) const override { return renaming_ && column == kNameColumn; }
    bool isMultipleSelection() const override { return true; }
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;
    bool selectCell(int32_t row, int32_t column, bool ctrl, bool shift, bool activate) override;
    void Rebuild() override;
    void FitColumns() override;

private:
    void ToggleEditFlags(int32_t row, bool all);
    void OnRowSelection(int32_t row, bool selected);
    // Without Ctrl a click selects among the listed groups only.
    void DeselectHiddenGroups();
    void MakeCurrent(int32_t group);
    void Rename(int32_t row, const std::string& name);

    int32_t clickedRow_ = -1;
    uint32_t clickModifiers_ = 0;
    // A press on the edit column is no selection.
    bool pressTaken_ = false;
    bool renaming_ = false;
};
