/*
 * Shows the value of the last touched parameter across the groups of one instrument or across the
 * loaded instruments, and lets a vertical drag change it in one row. Rebuild copies the touched
 * address from the engine into shown_; a group of 0 or more there selects the group rows,
 * otherwise the rows are instruments. RowAddress reverses this by putting the row's object into
 * the matching field of shown_, which gives the address to read or write. A drag runs from
 * StartValueDrag through DragValue to EndValueDrag, with dragRow_ at 0 or above meaning that one
 * is in progress.
 */
#include "tessaroui/browser/MonitorListParameters.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <fmt/format.h>

#include <algorithm>

namespace monitor_list_parameters {

// Their header names the module slot.
constexpr int32_t kFirstSlotNamedId = 19;
// Both bounds are inclusive: id 322 still gets a slot in the header, id 323 does not.
constexpr int32_t kLastSlotNamedId = 322;

std::string parameterName(int32_t id)
{
    // An id without a label still gets a readable name, such as "Parameter 7" for id 7.
    const char* label = GetParameterLabel(id);
    return label != nullptr ? label : fmt::format("Parameter {}", id);
}

BParameterCell readParameter(BEngineOperations& engine, const MonitorListParameters::Address& a, int32_t kind)
{
    BParameterCell cell;
    engine.GetEngineParameter(&cell, a.program, a.id, kind, a.slot, a.group, a.generic);
    return cell;
}

bool parameterExists(BEngineOperations& engine, const MonitorListParameters::Address& a)
{
    // Known comes first, so an address with id 0 or below is answered without asking the engine.
    return a.Known() && readParameter(engine, a, kValueApplies).GetByte() != 0;
}

} // namespace monitor_list_parameters

using namespace monitor_list_parameters;

void MonitorListParameters::attach(OV::VUX::ControlParent* parent)
{
    MonitorListBase::attach(parent);
    setColumnCount(2);
    setColumn(kNameColumn, "No Parameter Touched", 100);
    setColumn(kValueColumn, "", kValueWidth);
    setSelectionMode(1);
}

void MonitorListParameters::FitColumns()
{
    // At an inner width of 200 the name gets 200 - 80 = 120; at 90 it would get 10 and is held at
    // 20.
    setColumnWidth(kNameColumn, std::max(InnerWidth() - kValueWidth, 20));
    setColumnWidth(kValueColumn, kValueWidth);
}

std::string MonitorListParameters::FormatParameterValue(BEngineOperations* engine, const Address& address,
                                                        const char* withoutUnit)
{
    // Existence is checked before the text and the descriptor are read, so the table is not asked
    // about an unknown id.
    if (engine == nullptr || !parameterExists(*engine, address)) return " NA";
    const char* text = readParameter(*engine, address, kValueText).GetText();
    const char* unit = ParameterDescriptorTable::Get(address.id).unit;
    return fmt::format("{} {}", text != nullptr ? text : "", unit != nullptr && unit[0] != '\0' ? unit : withoutUnit);
}

void MonitorListParameters::Rebuild()
{
    BEngineOperations* engine = Engine();
    if (engine == nullptr) return;
    SaveScrollPosition();
    const BLastTouchedParameter& last = LastTouchedParameterOf(*engine);
    Address touched;
    touched.program = last.programIndex.load(std::memory_order_relaxed);
    touched.group = last.groupIndex.load(std::memory_order_relaxed);
    touched.slot = last.slotIndex.load(std::memory_order_relaxed);
    touched.generic = last.genericIndex.load(std::memory_order_relaxed);
    touched.id = last.id.load(std::memory_order_relaxed);
    const bool any = last.touched.load(std::memory_order_acquire) != 0;
    if (!any || (touched.program < 0 && touched.group < 0)) {
        // Clearing the address keeps RowAddress from building on a parameter that is no longer
        // shown.
        shown_ = Address{};
        const bool changed = StoreHeader(kNameColumn, "No Parameter Touched");
        FinishRebuild(changed, 0, -1);
        return;
    }
    // A parameter that no longer exists there shows " NA" in every row.
    shown_ = parameterExists(*engine, touched) ? touched : Address{-1, touched.program, touched.group};
    // If the parameter is gone, shown_ keeps program and group but has id -1. The same kind of
    // rows is therefore still listed, and FormatParameterValue answers for each without a value.
    int32_t filled = 0;
    const bool changed = touched.group >= 0 ? FillGroupRows(*engine, false, filled)
                                            : FillInstrumentRows(*engine, false, filled);
    FinishRebuild(changed, filled, -1);
}

bool MonitorListParameters::FillGroupRows(BEngineOperations& engine, bool changed, int32_t& filled)
{
    const BProgram* program = engine.GetProgram(shown_.program);
    if (program == nullptr) return changed;
    std::string header = program->name;
    if (shown_.Known()) {
        // Slots count from 0 inside and from 1 in the header: slot 2 reads "Slot3".
        header += shown_.id >= kFirstSlotNamedId && shown_.id <= kLastSlotNamedId
                      ? fmt::format(" {} Slot{}", parameterName(shown_.id), shown_.slot + 1)
                      : fmt::format(" {}", parameterName(shown_.id));
    }
    changed = StoreHeader(kNameColumn, header) || changed;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        const BGroup& group = *program->GetGroup(g);
        if (!MatchesFilter(group.name)) continue;
        Address at = shown_;
        at.group = g;
        // The selection is read back from the row about to be refilled, so it survives a rebuild
        // by row position. The bound is tested first because the list may be growing past its
        // present row count.
        const bool selected = filled < getRowCount() && isRowSelected(filled);
        changed = FillRow(filled, {group.name, FormatParameterValue(&engine, at)}, g, selected) || changed;
        ++filled;
    }
    return changed;
}

bool MonitorListParameters::FillInstrumentRows(BEngineOperations& engine, bool changed, int32_t& filled)
{
    changed = StoreHeader(kNameColumn, shown_.Known() ? parameterName(shown_.id) : "") || changed;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        // Steps through the first program index of every slot. This index, not the slot number,
        // becomes the row's object, since RowAddress uses it as the program.
        const int32_t index = slot * BBank::kProgramsPerSlot;
        // GetProgram is called for used slots alone; an empty slot gives null and no row.
        const BProgram* program = engine.IsProgramSlotUsed(index) ? engine.GetProgram(index) : nullptr;
        if (program == nullptr || !MatchesFilter(program->name)) continue;
        Address at = shown_;
        at.program = index;
        const bool selected = filled < getRowCount() && isRowSelected(filled);
        changed = FillRow(filled, {program->name, FormatParameterValue(&engine, at)}, index, selected) || changed;
        ++filled;
    }
    return changed;
}

MonitorListParameters::Address MonitorListParameters::RowAddress(int32_t row) const
{
    Address at = shown_;
    // Must test the same field as Rebuild does, or a group index would be taken for a program
    // index.
    if (at.group >= 0)
        at.group = RowObject(row);
    else
        at.program = RowObject(row);
    return at;
}

bool MonitorListParameters::onEvent(int32_t event, void* record, intptr_t extra)
{
    namespace UIA = OV::UIA;
    // Losing the capture ends the drag as a release would, so a change made so far still gets its
    // undo step.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        EndValueDrag();
        return MonitorListBase::onEvent(event, record, extra);
    }
    if (event == UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
        // A release without a drag in progress is left to the base class.
        if (mouse.button == UIA::kLeftButton && mouse.click == UIA::kButtonUp && dragRow_ >= 0) {
            EndValueDrag();
            return true;
        }
        // A double click counts as a press too. Any drag still open is closed first, so its undo
        // step is not lost to the new one.
        if (mouse.button == UIA::kLeftButton && mouse.click != UIA::kButtonUp) {
            EndValueDrag();
            const int32_t row = RowAt({mouse.x, mouse.y});
            if (row >= 0) {
                StartValueDrag(row, {mouse.x, mouse.y});
                return true;
            }
        }
    }
    if (event == UIA::WindowEvent::kMouseMove && record != nullptr && dragRow_ >= 0) {
        const auto& move = *static_cast<const UIA::MouseMoveRecord*>(record);
        DragValue(move.y, (move.modifiers & UIA::kKeyShift) != 0);
        return true;
    }
    return MonitorListBase::onEvent(event, record, extra);
}

int32_t MonitorListParameters::RowAt(OV::GP::Point point) const
{
    for (int32_t row = 0; row < getRowCount(); ++row) {
        const OV::GP::Rect name = getCellScreenRect(row, kNameColumn);
        const OV::GP::Rect value = getCellScreenRect(row, kValueColumn);
        // Top and left are inside, bottom and right outside, so a point on the edge between two
        // rows belongs to the lower one. The span reaches from the name's left to the value's
        // right, which makes the whole row draggable.
        if (point.y >= name.top && point.y < name.bottom && point.x >= name.left && point.x < value.right) return row;
    }
    return -1;
}

void MonitorListParameters::StartValueDrag(int32_t row, OV::GP::Point start)
{
    // Exactly one row stays selected, even where no engine is present and no drag follows.
    for (int32_t r = 0; r < getRowCount(); ++r) storeRowSelected(r, r == row);
    invalidate(kAllDirty);
    BEngineOperations* engine = Engine();
    if (engine == nullptr) return;
    dragRow_ = row;
    dragStart_ = start;
    dragMoved_ = false;
    const Address at = RowAddress(row);
    // A row whose parameter does not exist starts from 0, but DragValue writes nothing there.
    dragStartValue_ = parameterExists(*engine, at) ? readParameter(*engine, at, kValueNormalized).GetFloat() : 0.0f;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // list.
    captureMouse();
}

void MonitorListParameters::DragValue(int32_t y, bool fine)
{
    BEngineOperations* engine = Engine();
    if (engine == nullptr || dragRow_ < 0) return;
    // Up is positive because y grows downwards. Moving up 50 pixels gives 50 * 0.002 = 0.1, or
    // 0.01 with Shift.
    const float step = float(dragStart_.y - y) * kDragSensitivity * (fine ? kFineFactor : 1.0f);
    // Computed from the value at the press, not from the last move, so rounding does not add up
    // and returning to the starting height restores the value. From 0.95, a step of 0.1 is held at
    // 1.
    const BParameterCell value = BParameterCell::Float(std::clamp(step + dragStartValue_, 0.0f, 1.0f));
    const Address at = RowAddress(dragRow_);
    if (parameterExists(*engine, at)) {
        engine->SetEngineParameter(at.program, at.id, kValueNormalized, &value, at.slot, at.group, at.generic, true,
                                   false, true, false);
        dragMoved_ = true;
        NotifyInstrumentChanged(at.program);
    }
    // Reads the text back from the engine, so the row shows the value as the engine formats it.
    Rebuild();
}

void MonitorListParameters::EndValueDrag()
{
    // Lets callers end a drag without knowing whether there is one; a second call does nothing.
    if (dragRow_ < 0) return;
    // The program has to be read while dragRow_ still names the row.
    const int32_t program = RowAddress(dragRow_).program;
    // Reset before the mouse is released: should the release report a lost capture, the nested
    // call returns at once and no second undo step is opened.
    dragRow_ = -1;
    releaseMouse();
    // The whole drag is one step of the instrument's undo history.
    if (dragMoved_ && Engine() != nullptr && program >= 0) Engine()->OpenUndoStep(program);
    dragMoved_ = false;
}
