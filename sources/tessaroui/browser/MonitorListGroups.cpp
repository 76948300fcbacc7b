/*
 * Lists the groups of the selected instrument and turns clicks on them into changes of edit flag,
 * selection, current group and name. Rebuild fills one row for each group that the search text
 * lets through and stores the group's index as the row's object, so the row handlers get from row
 * to group through RowObject. A mouse press has to reach notify first: it records the row, the
 * modifiers and whether the edit column took the press, and selectCell and OnRowSelection then act
 * on that record.
 */
#include "tessaroui/browser/MonitorListGroups.h"

#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/browser/BrowserViewMonitor.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <fmt/format.h>

#include <algorithm>

void MonitorListGroups::attach(OV::VUX::ControlParent* parent)
{
    MonitorListBase::attach(parent);
    setColumnCount(4);
    setColumn(kEditColumn, "", kPictureWidth);
    setColumn(kNameColumn, "", 100);
    setColumn(kIndexColumn, "ID", kIndexWidth);
    setColumn(kPlayingColumn, "", kPictureWidth);
    setColumnKind(kNameColumn, 2);
    setSelectionMode(2);
}

void MonitorListGroups::FitColumns()
{
    // The name gets what the fixed columns leave: an inner width of 200 gives 200 - 40 - 2 * 16 =
    // 128. At 80 the rest would be 8, so the floor of 20 applies and the columns together exceed
    // the inner width.
    const int32_t name = InnerWidth() - kIndexWidth - 2 * kPictureWidth;
    setColumnWidth(kEditColumn, kPictureWidth);
    setColumnWidth(kNameColumn, std::max(name, 20));
    setColumnWidth(kIndexColumn, kIndexWidth);
    setColumnWidth(kPlayingColumn, kPictureWidth);
}

void MonitorListGroups::Rebuild()
{
    SaveScrollPosition();
    const BProgram* program = SelectedInstrument();
    bool changed = StoreHeader(kNameColumn, program != nullptr ? program->name + " Groups" : "");
    // The call stands left of the || so that it runs even when changed is already true; the other
    // way round, the short circuit would skip storing. FillRow below keeps the same order.
    changed = StoreHeader(kIndexColumn, program != nullptr ? "ID" : "") || changed;
    int32_t filled = 0;
    // A row number, not a group index. With groups 1 and 3 matching the filter and group 3 active,
    // rows 0 and 1 hold objects 1 and 3, and current becomes 1. It stays -1 when the filter hides
    // the active group.
    int32_t current = -1;
    for (int32_t g = 0; program != nullptr && g < program->GetGroupCount(); ++g) {
        const BGroup& group = *program->GetGroup(g);
        if (!MatchesFilter(group.name)) continue;
        const bool isCurrent = g == program->activeGroupIdx;
        if (isCurrent) current = filled;
        changed = FillRow(filled++,
                          {group.selectedForEdit != 0 ? "1" : "0", group.name, fmt::format("{}", g),
                           group.GetPlayingVoiceCount() > 0 ? "1" : "0"},
                          g, group.selectedInGroupEditor != 0 || isCurrent) ||
                  changed;
    }
    FinishRebuild(changed, filled, current);
    ShowNoInstrumentText(program == nullptr, kNameColumn);
}

bool MonitorListGroups::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    using namespace OV::VUX::ListNotice;
    if (code == kCellPressed && info.code == OV::UIA::WindowEvent::kMouseButton && info.data != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(info.data);
        // Kept for OnRowSelection, which lets a selection notice change the current group just for
        // the row that was pressed.
        clickedRow_ = info.row;
        clickModifiers_ = mouse.modifiers;
        // Set anew on each mouse press. With Shift the edit column does not take the press, so the
        // click goes on to select rows.
        pressTaken_ = info.column == kEditColumn && RowObject(info.row) >= 0 &&
                      (mouse.modifiers & OV::UIA::kKeyShift) == 0;
        if (pressTaken_ && mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kButtonDown)
            ToggleEditFlags(info.row, (mouse.modifiers & OV::UIA::kKeyAlt) != 0);
        if (!pressTaken_ && mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kButtonDown &&
            (mouse.modifiers & OV::UIA::kKeyCtrl) == 0)
            DeselectHiddenGroups();
        if (info.column == kNameColumn && RowObject(info.row) >= 0 && mouse.button == OV::UIA::kLeftButton &&
            mouse.click == OV::UIA::kDoubleClick) {
            // The cell is editable only while renaming, so the flag comes first.
            renaming_ = true;
            // Takes the result of startEditing, so a refused edit leaves the cell locked again.
            renaming_ = startEditing(info.row, kNameColumn);
        }
    } else if (code == kEditCommitted || code == kEditCancelled) {
        renaming_ = false;
    } else if (code == OV::VUX::ControlNotice::kValueChanged && renaming_ && info.data != nullptr) {
        // Counts only while renaming_ is still set, so the new text has to arrive before the
        // commit or cancel notice, which clears the flag.
        const auto* edited = static_cast<const OV::VUX::TextEditCommitRecord*>(info.data);
        if (edited->text != nullptr) Rename(info.row, edited->text);
    } else if (code == kRowSelected || code == kRowDeselected) {
        OnRowSelection(info.row, code == kRowSelected);
    }
    return MonitorListBase::notify(code, info);
}

bool MonitorListGroups::selectCell(int32_t row, int32_t column, bool ctrl, bool shift, bool activate)
{
    if (pressTaken_) {
        // One taken press swallows one selection; the flag must drop here or a later call without
        // a new press would be swallowed too.
        pressTaken_ = false;
        return true;
    }
    return MonitorListBase::selectCell(row, column, ctrl, shift, activate);
}

void MonitorListGroups::ToggleEditFlags(int32_t row, bool all)
{
    BProgram* program = SelectedInstrument();
    const int32_t index = RowObject(row);
    if (program == nullptr || program->GetGroup(index) == nullptr) return;
    if (all) {
        // Listed rows alone are examined and changed, so groups hidden by the filter keep their
        // flags. Flags 1, 0, 1 contain an off one and all become 1; from 1, 1, 1 they all become 0
        // except that of the current group.
        bool anyOff = false;
        for (int32_t r = 0; r < getRowCount(); ++r)
            if (const BGroup* group = program->GetGroup(RowObject(r))) anyOff = anyOff || group->selectedForEdit == 0;
        for (int32_t r = 0; r < getRowCount(); ++r)
            if (BGroup* group = program->GetGroup(RowObject(r)))
                group->selectedForEdit = anyOff || RowObject(r) == program->activeGroupIdx ? 1 : 0;
    } else if (index != program->activeGroupIdx) {
        // The current group is always edited.
        BGroup& group = *program->GetGroup(index);
        group.selectedForEdit = group.selectedForEdit != 0 ? 0 : 1;
    }
    Rebuild();
    NotifyInstrumentChanged(SelectedProgram());
}

void MonitorListGroups::DeselectHiddenGroups()
{
    BEngineOperations* engine = Engine();
    BProgram* program = SelectedInstrument();
    if (engine == nullptr || program == nullptr) return;
    bool changed = false;
    // Walks the instrument's groups rather than the rows, because a hidden group has no row to
    // find it by.
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        BGroup& group = *program->GetGroup(g);
        if (group.selectedInGroupEditor == 0 || MatchesFilter(group.name)) continue;
        group.selectedInGroupEditor = 0;
        changed = true;
    }
    // A click that drops no hidden group leaves the undo history untouched.
    if (!changed) return;
    engine->OpenUndoStep(SelectedProgram());
    NotifyInstrumentChanged(SelectedProgram());
}

void MonitorListGroups::OnRowSelection(int32_t row, bool selected)
{
    BProgram* program = SelectedInstrument();
    const int32_t index = RowObject(row);
    if (program == nullptr || program->GetGroup(index) == nullptr) return;
    // The group's flag follows every valid notice; the steps after it concern the current group
    // and apply to the pressed row alone.
    program->GetGroup(index)->selectedInGroupEditor = selected ? 1 : 0;
    if (row != clickedRow_) return;
    const bool shift = (clickModifiers_ & OV::UIA::kKeyShift) != 0;
    // Shift extends a selection without moving the current group.
    if (selected && !shift) {
        MakeCurrent(index);
    } else if (!selected && index == program->activeGroupIdx) {
        // The current group handed on to the next selected one, wrapping.
        const int32_t count = program->GetGroupCount();
        // With 5 groups, group 3 deselected and group 1 selected, the steps try 4, 0 and then 1,
        // which becomes current. The loop stops short of the starting group, and if no other group
        // is selected the current one stays.
        for (int32_t step = 1; step < count; ++step) {
            const int32_t next = (index + step) % count;
            if (program->GetGroup(next)->selectedInGroupEditor != 0) {
                MakeCurrent(next);
                return;
            }
        }
    }
}

void MonitorListGroups::Rename(int32_t row, const std::string& name)
{
    BEngineOperations* engine = Engine();
    const int32_t program = SelectedProgram();
    // The program index is tested before GetProgram uses it, and a row without a group ends the
    // rename here.
    if (engine == nullptr || program < 0 || engine->GetProgram(program)->GetGroup(RowObject(row)) == nullptr) return;
    // The engine records the step of a new name.
    SetGroupName(*engine->GetOwnerEngine(), program, RowObject(row), name);
    if (owner_ != nullptr) owner_->OnCurrentGroupChanged(program, RowObject(row));
}

void MonitorListGroups::MakeCurrent(int32_t group)
{
    BEngineOperations* engine = Engine();
    BProgram* program = SelectedInstrument();
    if (engine == nullptr || program == nullptr) return;
    // The group changes first, then the undo step is opened, and the owner hears of it last, when
    // the engine already holds the new state.
    SetCurrentGroup(*engine->GetOwnerEngine(), SelectedProgram(), group);
    engine->OpenUndoStep(SelectedProgram());
    if (owner_ != nullptr) owner_->OnCurrentGroupChanged(SelectedProgram(), group);
}
