/*
 * Lists the zones of the selected instrument and carries row selection over to the zones' own
 * flags. Rebuild stores the zone index as the row's object and notes in disabledRows which rows
 * lie outside the map view. notify and selectCell turn away presses on those rows, and
 * OnRowSelection updates the zone, the current zone index and the owner's info bar.
 */
#include "tessaroui/browser/MonitorListZones.h"

#include "engine/editing/ZoneSelection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "gp/TextEncoding.h"
#include "tessaroui/browser/BrowserViewMonitor.h"
#include "uia/WindowEvents.h"

#include <fmt/format.h>

#include <algorithm>

std::string MonitorListZones::GetZoneDisplayName(const BZone& zone)
{
    const BSamplePoolItem* sample = zone.GetSample();
    // The file name is cleaned to valid UTF-8 first, since names on disk may hold other bytes.
    const std::string name =
        sample != nullptr ? OV::GP::sanitizeUTF8(sample->path.GetFileName().WithoutExtension().ToString())
                          : "Empty User Zone";
    return zone.userZone != 0 ? "(User) " + name : name;
}

void MonitorListZones::attach(OV::VUX::ControlParent* parent)
{
    MonitorListBase::attach(parent);
    setColumnCount(2);
    setColumn(kNameColumn, "", 100);
    setColumn(kIdColumn, "", kIdWidth);
    setSelectionMode(2);
}

void MonitorListZones::FitColumns()
{
    // The name gets the width left beside the id: 200 - 40 = 160, and at least 20.
    setColumnWidth(kNameColumn, std::max(InnerWidth() - kIdWidth, 20));
    setColumnWidth(kIdColumn, kIdWidth);
}

void MonitorListZones::Rebuild()
{
    SaveScrollPosition();
    const BProgram* instrument = SelectedInstrument();
    // Zones show while the instrument has a current group.
    const BProgram* program =
        instrument != nullptr && instrument->GetGroup(instrument->activeGroupIdx) != nullptr ? instrument : nullptr;
    bool changed = StoreHeader(kNameColumn, program != nullptr ? program->name + " Zones" : "");
    // Holds row numbers, which shift with the filter, so the list is built afresh each time. Kept
    // entries would disable the wrong rows.
    disabledRows.clear();
    int32_t filled = 0;
    int32_t current = -1;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z) {
        const BZone& zone = *program->GetZone(z);
        const std::string name = GetZoneDisplayName(zone);
        // The filter sees the name as displayed, including the prefix of a user zone.
        if (!MatchesFilter(name)) continue;
        if (!IsZoneInMapView(*program, zone)) disabledRows.push_back(filled);
        if (z == program->selectedZoneIndex) current = filled;
        changed = FillRow(filled++, {name, fmt::format("{}", zone.uniqueID)}, z, zone.selected != 0) ||
                  changed;
    }
    FinishRebuild(changed, filled, current);
    // Tests instrument, not program: an instrument without a current group gives an empty list,
    // not the text for a missing instrument.
    ShowNoInstrumentText(instrument == nullptr, kNameColumn);
}

bool MonitorListZones::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    using namespace OV::VUX::ListNotice;
    if (code == kCellPressed && info.code == OV::UIA::WindowEvent::kMouseButton && info.data != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(info.data);
        clickedRow_ = info.row;
        // A press on a disabled row is marked here and swallowed by the selectCell that follows,
        // which leaves the selection as it was.
        pressTaken_ = !isRowEnabled(info.row);
        if (!pressTaken_ && mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kDoubleClick)
            OpenSampleEditor();
    } else if ((code == kRowSelected || code == kRowDeselected) && isRowEnabled(info.row)) {
        OnRowSelection(info.row, code == kRowSelected);
    }
    return MonitorListBase::notify(code, info);
}

bool MonitorListZones::selectCell(int32_t row, int32_t column, bool ctrl, bool shift, bool activate)
{
    if (pressTaken_) {
        // Cleared on use, so one press blocks one selection.
        pressTaken_ = false;
        return true;
    }
    return MonitorListBase::selectCell(row, column, ctrl, shift, activate);
}

void MonitorListZones::OnRowSelection(int32_t row, bool selected)
{
    BEngineOperations* engine = Engine();
    BProgram* program = SelectedInstrument();
    BZone* zone = program != nullptr ? program->GetZone(RowObject(row)) : nullptr;
    // A null zone covers both a missing instrument and a row without a zone; program is therefore
    // valid from here on.
    if (engine == nullptr || zone == nullptr) return;
    // A sample zone and user zones are never selected together.
    const bool wasCurrent = program->selectedZoneIndex == RowObject(row);
    // Runs before the zone's own flag is written, so that flag holds whatever this call clears.
    // The last argument is true for a sample zone and false for a user zone.
    DeselectZones(*engine->GetOwnerEngine(), SelectedProgram(), zone->userZone == 0);
    zone->selected = selected ? 1 : 0;
    if (!selected && wasCurrent) {
        if (owner_ != nullptr) owner_->ClearInfoBar();
    } else if (selected && row == clickedRow_) {
        // Just the pressed row becomes the current zone. Other rows selected along with it get
        // their flag and leave the index and the info bar alone.
        program->selectedZoneIndex = RowObject(row);
        if (owner_ != nullptr) owner_->ShowZoneInfo(*zone);
    }
    NotifyInstrumentChanged(SelectedProgram());
}

void MonitorListZones::OpenSampleEditor()
{
    BProgram* program = SelectedInstrument();
    if (program == nullptr) return;
    // The two flags are switched together before the notice goes out, so listeners do not find
    // both editors open.
    program->editorOpenMap = 0;
    program->editorOpenSample = 1;
    NotifyInstrumentChanged(SelectedProgram());
}
