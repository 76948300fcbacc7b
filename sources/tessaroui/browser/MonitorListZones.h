#pragma once
// The expert tab's zones of the selected instrument (shown while it has a
// current group): sample name and id. Zones outside the mapping editor's
// "Selected Groups Only" view are drawn disabled and cannot be chosen; a
// sample zone and user zones are never selected together; a double click
// turns the instrument's editor to the sample editor.

#include "tessaroui/browser/MonitorListBase.h"

class BZone;

class MonitorListZones : public MonitorListBase {
public:
    static constexpr int32_t kNameColumn = 0;
    static constexpr int32_t kIdColumn = 1;
    static constexpr int32_t kIdWidth = 40;

    void attach(OV::VUX::ControlParent* parent) override;
    bool isCellEditable(int32_t, int32_t) const override { return false; }
    bool isMultipleSelection() const override { return true; }
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;
    bool selectCell(int32_t row, int32_t column, bool ctrl, bool shift, bool activate) override;
    void Rebuild() override;
    void FitColumns() override;

    // The sample's file name without its extension, "Empty User Zone"
    // without a sample; "(User) " before a user zone's.
    static std::string GetZoneDisplayName(const BZone& zone);

private:
    void OnRowSelection(int32_t row, bool selected);
    void OpenSampleEditor();

    int32_t clickedRow_ = -1;
    bool pressTaken_ = false;
};
