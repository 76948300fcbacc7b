/*
 * Fills list rows by difference and draws the cells that need more than text. A rebuild saves the
 * scroll offset, hands its rows to FillRow and ends in FinishRebuild, which drops surplus rows,
 * repaints if something changed and puts the offset back. Each row's user data holds the engine
 * index it stands for. The engine is reached through the owner on each call, so without an owner
 * there is no selected program.
 */
#include "tessaroui/browser/MonitorListBase.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/browser/BrowserViewMonitor.h"
#include "tessaroui/browser/MonitorListForm.h"
#include "tessaroui/widgets/ListScrollBars.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/detail/TextItem.h"

#include <algorithm>

namespace {
constexpr int32_t kScrollBarAlways = 2;
} // namespace

void MonitorListBase::attach(OV::VUX::ControlParent* parent)
{
    List2ControlEx::attach(parent);
    setVerticalScrollBarMode(kScrollBarAlways);
    setHorizontalScrollBarMode(0);
    setDefaultRowHeight(kRowHeight);
    // FillRow finds rows by position, and a sorted list would no longer match that order.
    storeSortable(false);
}

void MonitorListBase::SetPictureColumns(const PictureColumn& a, const PictureColumn& b)
{
    // The column records are copied but the switches are not: a source must stay alive as long as
    // cells are painted from it.
    pictures_[0] = a;
    pictures_[1] = b;
}

bool MonitorListBase::MatchesFilter(const std::string& name) const
{
    return form_ == nullptr || form_->MatchesFilter(name);
}

void MonitorListBase::SaveScrollPosition()
{
    const OV::GP::Point offset = getScrollOffset();
    savedScroll_ = {offset.x, offset.y};
}

void MonitorListBase::RestoreScrollPosition()
{
    const OV::GP::Point offset = getScrollOffset();
    if (offset.x == savedScroll_.first && offset.y == savedScroll_.second) return;
    // The pane clamps what no longer fits the fewer rows.
    setScrollPosition({int32_t(savedScroll_.first), int32_t(savedScroll_.second)}, false);
}

bool MonitorListBase::isRowEnabled(int32_t row) const
{
    // These are row positions, not engine indices, so they have to be set anew when the rows
    // shift.
    return std::find(disabledRows.begin(), disabledRows.end(), row) == disabledRows.end();
}

int32_t MonitorListBase::RowObject(int32_t row) const
{
    if (row < 0 || row >= getRowCount()) return -1;
    return static_cast<int32_t>(getRowUserData(row));
}

void MonitorListBase::paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect)
{
    const PictureColumn* shown = nullptr;
    // There is no early exit, so if both entries name the same column the second one wins.
    for (const PictureColumn& candidate : pictures_)
        if (candidate.column == column && candidate.source != nullptr) shown = &candidate;
    if (shown == nullptr || row >= getRowCount()) {
        ListControl2::paintCell(picture, row, column, rect);
        return;
    }
    // The cell's text picks the frame and must not be visible, so the cell is drawn with an empty
    // string, which still gives it the selected or disabled look.
    const std::string none;
    getCellItem(column).drawCell(picture, rect, none, isRowSelected(row), !isRowEnabled(row));
    // The hidden switch is attached: its picture strip is resolved.
    const OV::UIA::Picture* strip = shown->source->getPanelItem().picture();
    if (strip == nullptr) return;
    // Text other than "1", including an empty cell, shows frame 0. As the state is stored as text,
    // FillRow's comparison notices a toggled switch like any other change.
    const int32_t frame = getCellText(row, column) == "1" ? 1 : 0;
    OV::UIA::Picture::copyPicture(picture, rect.left + shown->offset.x, rect.top + shown->offset.y, *strip, frame);
}

void MonitorListBase::draw(OV::UIA::Picture& picture)
{
    List2ControlEx::draw(picture);
    if (noInstrumentColumn_ < 0 || noInstrumentColumn_ >= getColumnCount()) return;
    // One row's height at the top of the body, as wide as the list's view.
    const int32_t top = view.top + getHeaderBand();
    // The lower edge is cut to the view, so a list too short for its header leaves an empty line
    // and nothing is drawn.
    const OV::GP::Rect line{view.left, top, view.right, std::min(top + kRowHeight, view.bottom)};
    if (line.isEmpty()) return;
    OV::UIA::PictureStateGuard guard(picture, line);
    getCellItem(noInstrumentColumn_).drawCell(picture, line, kNoInstrumentText, false, false);
}

void MonitorListBase::ShowNoInstrumentText(bool shown, int32_t column)
{
    // Hidden is stored as -1, so repeated calls with shown false compare equal whatever column
    // they pass, and cause no repaint.
    const int32_t wanted = shown ? column : -1;
    if (wanted == noInstrumentColumn_) return;
    noInstrumentColumn_ = wanted;
    invalidate(kAllDirty);
}

BEngineOperations* MonitorListBase::Engine() const { return owner_ != nullptr ? owner_->GetEngine() : nullptr; }

int32_t MonitorListBase::SelectedProgram() const
{
    BEngineOperations* engine = Engine();
    if (engine == nullptr || engine->GetRack() == nullptr) return -1;
    const int32_t edited = engine->GetEditedProgram();
    // The edited program counts only while it still exists. Otherwise the first program of the
    // selected slot stands in: slot 2 gives 2 * kProgramsPerSlot, provided a program is loaded
    // there.
    if (edited >= 0 && engine->GetProgram(edited) != nullptr) return edited;
    const int32_t slot = engine->GetRack()->selectedSlot;
    if (slot < 0 || slot >= BBank::kSlotCount) return -1;
    const int32_t program = slot * BBank::kProgramsPerSlot;
    return engine->GetProgram(program) != nullptr ? program : -1;
}

BProgram* MonitorListBase::SelectedInstrument() const
{
    const int32_t program = SelectedProgram();
    // Engine() cannot be null here, since SelectedProgram answers -1 without an engine.
    return program >= 0 ? Engine()->GetProgram(program) : nullptr;
}

int32_t MonitorListBase::InnerWidth() const { return getRect().width() - BrowserLook::kBarThickness - 2; }

bool MonitorListBase::FillRow(int32_t row, const std::vector<std::string>& cells, int32_t object, bool selected)
{
    bool changed = false;
    // At most one row is added per call, so rows must be filled in ascending order without gaps.
    // Columns beyond the given cells keep their old text.
    if (row >= getRowCount()) {
        addRow();
        changed = true;
    }
    for (size_t column = 0; column < cells.size(); ++column) {
        if (getCellText(row, int32_t(column)) == cells[column]) continue;
        setCellText(row, int32_t(column), cells[column]);
        changed = true;
    }
    if (getRowUserData(row) != object) {
        setRowUserData(row, object);
        changed = true;
    }
    if (isRowSelected(row) != selected) {
        storeRowSelected(row, selected);
        changed = true;
    }
    return changed;
}

bool MonitorListBase::StoreHeader(int32_t column, const std::string& title)
{
    if (getColumnTitle(column) == title) return false;
    // The present width is passed back in, so a new title does not undo the column fitting.
    setColumn(column, title, getColumnWidth(column));
    return true;
}

void MonitorListBase::FinishRebuild(bool changed, int32_t rowCount, int32_t current)
{
    currentRow_ = current;
    // With 8 rows present and 5 filled, the last 3 go. This has to come before the scroll offset
    // is restored, so that the offset is checked against the final number of rows.
    if (rowCount < getRowCount()) {
        setRowCount(rowCount, true);
        changed = true;
    }
    if (changed) invalidate(kAllDirty);
    RestoreScrollPosition();
}

void MonitorListBase::NotifyInstrumentChanged(int32_t programIndex)
{
    // SelectedProgram's -1 may be passed straight in; nothing is sent then.
    if (owner_ == nullptr || programIndex < 0) return;
    const ModuleNotification entry{programIndex, 0};
    owner_->NotifyFormManager(&entry, false);
}
