/*
 * Lays out a program's groups as a scrolling grid of names with edit-flag boxes and turns clicks,
 * file drops and renames into changes of the program. A group's index is also its place in the
 * grid and the id of its label, so Refresh has to run again when groups come or go. initialize
 * comes first, as it makes the one rename edit that the rows share. Ticks only recolour the names,
 * while clicks and finished renames also send the form manager a notice.
 */
#include "tessaroui/editor/GroupListForm.h"

#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/GroupDropData.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/detail/PanelItem.h"

#include <algorithm>

namespace {

using OV::VUX::DETAIL::PanelItem;

constexpr int32_t kNameWidth = 120;
constexpr int32_t kEditFlagSize = 10;
// The edit-flag box sits right of its name and a little lower.
constexpr int32_t kEditFlagDx = 4;
constexpr int32_t kEditFlagDy = 3;
constexpr uint32_t kHeaderTogglePicture = 7;

// Fills the grid row by row: index 0 is the top left cell, and index kColumns starts the second
// row. The result is in content coordinates, before any scrolling.
OV::GP::Rect nameRect(int32_t index)
{
    const int32_t x = GroupListForm::kFirstColumnX + GroupListForm::kColumnWidth * (index % GroupListForm::kColumns);
    const int32_t y = GroupListForm::kFirstRowY + GroupListForm::kRowHeight * (index / GroupListForm::kColumns);
    return {x, y, x + kNameWidth, y + GroupListForm::kRowHeight};
}

} // namespace

void GroupListForm::initialize()
{
    OV::VUX::ScrollableForm::initialize();
    setBackgroundMode(PanelItem::kColourFill);
    setBackgroundColor(kBackgroundColour);
    setVerticalBarColor(kBackgroundColour);
    setVerticalScrollBarMode(1);
    setHorizontalScrollBarMode(0);
    setBaseSize({0, 0});
    // One edit serves every row. It stays hidden and disabled until StartRename lays it over a
    // name.
    rename_ = new OV::VUX::TextEditControl();
    rename_->setId(kRenameEditId);
    rename_->setFontId(kPlainFont);
    rename_->setLayer(4);
    addControl(rename_);
    rename_->addListener(this);
    rename_->setVisible(false);
    rename_->setEnabled(false);
}

BProgram* GroupListForm::program() const
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t index = programIndex();
    // Null stands for a missing owner or engine, a negative index and an unused slot alike, so
    // callers need a single test.
    return engine != nullptr && index >= 0 && engine->IsProgramSlotUsed(index) ? engine->GetProgram(index) : nullptr;
}

int32_t GroupListForm::programIndex() const
{
    return owner_ != nullptr ? owner_->GetProgramIndex() : -1;
}

OV::VUX::LabelControl* GroupListForm::GetNameLabel(int32_t index) const
{
    // Any index may be asked for, including the -1 that stands for no row.
    return index >= 0 && index < GetRowCount() ? names_[size_t(index)] : nullptr;
}

OV::VUX::SwitchControl* GroupListForm::GetEditFlagBox(int32_t index) const
{
    return index >= 0 && index < GetRowCount() ? editFlags_[size_t(index)] : nullptr;
}

// Adds and removes rows only at the end, so the others keep their controls and ids. Going from 5
// groups to 3 deletes row 4, then row 3.
void GroupListForm::matchRowCount(int32_t count)
{
    while (GetRowCount() > count) {
        const int32_t last = GetRowCount() - 1;
        deleteControl(last);
        deleteControl(kEditFlagBaseId + last);
        // These pointers refer to the controls just deleted, so they go at once. Both vectors must
        // keep the same length, because one index serves them both.
        names_.pop_back();
        editFlags_.pop_back();
    }
    while (GetRowCount() < count) {
        const int32_t index = GetRowCount();
        const OV::GP::Rect r = nameRect(index);
        auto* name = new OV::VUX::LabelControl();
        name->setId(index);
        name->setRect(r);
        name->setFontId(kPlainFont);
        name->setVerticalAlignment(1);
        name->setLayer(3);
        addControl(name);
        names_.push_back(name);
        auto* box = new OV::VUX::SwitchControl();
        // The offset keeps box ids apart from label ids; onControlEvent subtracts it to get the
        // group back.
        box->setId(kEditFlagBaseId + index);
        box->setRect({r.right + kEditFlagDx, r.top + kEditFlagDy, r.right + kEditFlagDx + kEditFlagSize,
                      r.top + kEditFlagDy + kEditFlagSize});
        box->setPictureId(kHeaderTogglePicture);
        box->setToggles(true);
        box->setLayer(3);
        addControl(box);
        box->addListener(this);
        editFlags_.push_back(box);
    }
    // Rounds up, so one group more than a full row adds another row, and no groups give none. The
    // top margin counts twice to leave the same space at the bottom.
    const int32_t rows = (count + kColumns - 1) / kColumns;
    setBaseSize({kFirstColumnX + kColumnWidth * kColumns, kFirstRowY * 2 + rows * kRowHeight});
}

void GroupListForm::Refresh()
{
    const BProgram* shown = program();
    const int32_t count = shown != nullptr ? shown->GetGroupCount() : 0;
    // Matched first, so that each group in the loop below has its label and box.
    matchRowCount(count);
    for (int32_t g = 0; g < count; ++g) {
        const BGroup* group = shown->GetGroup(g);
        if (names_[size_t(g)]->getText() != group->name) names_[size_t(g)]->setText(group->name);
        editFlags_[size_t(g)]->setState(group->selectedForEdit != 0 ? 1 : 0);
    }
    // The group being renamed is gone, so its text is dropped. With no rename open the index is -1
    // and never passes this test.
    if (renamedGroup_ >= count) FinishRename(false);
    UpdateLooks();
    // Scrolls only when the current group is a different one than last time; otherwise each
    // refresh would undo the user's own scrolling.
    if (shown != nullptr && shown->activeGroupIdx != scrolledTo_) scrollToGroup(shown->activeGroupIdx);
}

// The current group's row kept in sight, centred when it was out of it.
void GroupListForm::scrollToGroup(int32_t index)
{
    scrolledTo_ = index;
    if (index < 0 || index >= GetRowCount()) return;
    const OV::GP::Rect r = nameRect(index);
    const int32_t viewHeight = getSize().height;
    // The offset is negative once the list is scrolled down: at -200 the first visible line is
    // 200.
    const int32_t top = -getScrollOffset().y;
    if (r.top >= top && r.bottom <= top + viewHeight) return;
    // A row from 600 to 620 in a view 100 high has its middle at 610, so the list moves to 560.
    // Near the top the result would fall below 0, where the maximum holds it.
    setScrollPosition({0, -std::max(0, (r.top + r.bottom) / 2 - viewHeight / 2)}, true);
}

void GroupListForm::UpdateLooks()
{
    const BProgram* shown = program();
    // A tick can come after the groups changed but before Refresh matched the rows, so the smaller
    // count bounds the loop.
    const int32_t count = shown != nullptr ? std::min(shown->GetGroupCount(), GetRowCount()) : 0;
    for (int32_t g = 0; g < count; ++g) {
        const BGroup* group = shown->GetGroup(g);
        OV::VUX::LabelControl& name = *names_[size_t(g)];
        const bool playing = group->GetPlayingVoiceCount() > 0;
        uint32_t colour = kBackgroundColour;
        uint32_t font = playing ? kPlayingFont : kPlainFont;
        // Being current outranks being selected. Playing shows in the current group's colour but
        // in the font of the others, so a selected group that plays has the selection colour and
        // the playing font.
        if (g == shown->activeGroupIdx) {
            colour = playing ? kPlayingCurrentColour : kCurrentColour;
            font = kCurrentFont;
        } else if (group->selectedInGroupEditor != 0) {
            colour = kSelectedColour;
        }
        name.setBackgroundMode(PanelItem::kColourFill);
        name.setBackgroundColor(colour);
        name.setFontId(font);
    }
}

// Leaves the edit flags and the current group alone, and sends no notice; callers do that through
// finishClick.
void GroupListForm::ClearGroupSelection()
{
    BProgram* shown = program();
    if (shown == nullptr) return;
    for (BGroup* group : shown->GetGroups()) group->selectedInGroupEditor = 0;
}

int32_t GroupListForm::HitTestRow(OV::GP::Point point) const
{
    const OV::GP::Point offset = getScrollOffset();
    const OV::GP::Point content{point.x - offset.x, point.y - offset.y};
    for (int32_t g = 0; g < GetRowCount(); ++g) {
        const OV::GP::Rect r = names_[size_t(g)]->getRect();
        // The right and bottom edges lie outside, so a point on the border between two rows
        // belongs to the lower one alone. An empty rectangle is never hit.
        if (r.width() > 0 && r.height() > 0 && content.x >= r.left && content.x < r.right && content.y >= r.top &&
            content.y < r.bottom)
            return g;
    }
    return -1;
}

// Tells a press on a box from one on empty ground, which onEvent would otherwise take as a wish to
// clear the selection.
bool GroupListForm::overEditFlag(OV::GP::Point point) const
{
    const OV::GP::Point offset = getScrollOffset();
    const OV::GP::Point content{point.x - offset.x, point.y - offset.y};
    return std::any_of(editFlags_.begin(), editFlags_.end(), [&](const OV::VUX::SwitchControl* box) {
        const OV::GP::Rect r = box->getRect();
        return content.x >= r.left && content.x < r.right && content.y >= r.top && content.y < r.bottom;
    });
}

void GroupListForm::StartRename(int32_t index)
{
    const BProgram* shown = program();
    if (rename_ == nullptr || shown == nullptr || index < 0 || index >= std::min(GetRowCount(), shown->GetGroupCount()))
        return;
    // The edit is shared, so a rename open on another row is accepted first. The new index is set
    // only afterwards, because FinishRename resets it to -1.
    if (renamedGroup_ >= 0 && renamedGroup_ != index) FinishRename(true);
    renamedGroup_ = index;
    OV::VUX::LabelControl& name = *names_[size_t(index)];
    // The label gives way to the edit laid over it; FinishRename brings it back.
    name.setVisible(false);
    name.setEnabled(false);
    rename_->setRect(name.getRect());
    rename_->setText(shown->GetGroup(index)->name);
    rename_->setVisible(true);
    rename_->setEnabled(true);
    const OV::GP::Rect r = name.getRect();
    // One pixel inside the name's corner, so the point falls within the edit.
    rename_->startEditingAt({r.left + 1, r.top + 1});
}

void GroupListForm::FinishRename(bool accept)
{
    // Taken before the edit hides: hiding ends its edit, which reports again.
    const int32_t index = renamedGroup_;
    // Reset before the hiding below, so the report that this causes finds -1 and returns at the
    // index test instead of storing and notifying twice.
    renamedGroup_ = -1;
    const std::string text = rename_ != nullptr ? rename_->getText() : std::string();
    if (rename_ != nullptr) {
        rename_->setVisible(false);
        rename_->setEnabled(false);
    }
    if (index < 0) return;
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    // The group may have gone since the rename began, so the index is checked once more before the
    // name is written.
    if (accept && engine != nullptr && program() != nullptr && index < program()->GetGroupCount()) {
        // The engine records the step of a new name.
        SetGroupName(*engine->GetOwnerEngine(), programIndex(), index, text);
    }
    // The label returns after a cancel as well. It is null when the row was removed in the
    // meantime, as when Refresh ends the rename.
    if (OV::VUX::LabelControl* name = GetNameLabel(index)) {
        name->setVisible(true);
        name->setEnabled(true);
    }
    notifyPanels();
}

void GroupListForm::notifyPanels()
{
    if (owner_ == nullptr || programIndex() < 0) return;
    const ModuleNotification entry{programIndex(), 0};
    owner_->NotifyFormManager(&entry, true);
}

// The common end of clicks on names, boxes and empty ground: the notice goes out first, then the
// engine is asked to open an undo step.
void GroupListForm::finishClick()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    notifyPanels();
    if (engine != nullptr) engine->OpenUndoStep(programIndex());
}

void GroupListForm::clickGroup(int32_t index, uint32_t modifiers)
{
    BProgram* shown = program();
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (shown == nullptr || engine == nullptr || index < 0 || index >= shown->GetGroupCount()) return;
    BGroup& group = *shown->GetGroup(index);
    // Tested before Shift, so both keys together act as Ctrl. It toggles one group's selection,
    // never the current group's, and leaves the current group as it is.
    if ((modifiers & OV::UIA::kKeyCtrl) != 0) {
        if (index != shown->activeGroupIdx) {
            group.selectedInGroupEditor = group.selectedInGroupEditor != 0 ? 0 : 1;
            if (group.selectedInGroupEditor != 0) lastClicked_ = index;
        }
    } else if ((modifiers & OV::UIA::kKeyShift) != 0) {
        // The range runs from the current group to the clicked one in either direction: current 5
        // and a click on 2 select 2 to 5. Groups selected outside it stay selected. The maximum
        // below covers a current index of -1.
        const int32_t from = std::min(shown->activeGroupIdx, index);
        const int32_t to = std::max(shown->activeGroupIdx, index);
        for (int32_t g = std::max(0, from); g <= to; ++g) shown->GetGroup(g)->selectedInGroupEditor = 1;
        lastClicked_ = index;
    } else {
        // A plain click starts afresh: the old selection goes, and the clicked group becomes the
        // current one.
        ClearGroupSelection();
        SetCurrentGroup(*engine->GetOwnerEngine(), programIndex(), index);
        lastClicked_ = index;
    }
    finishClick();
}

void GroupListForm::toggleEditFlag(int32_t index)
{
    BProgram* shown = program();
    if (shown == nullptr || index < 0 || index >= shown->GetGroupCount()) return;
    // The current group is always edited: its box stays on.
    if (index != shown->activeGroupIdx) {
        BGroup& group = *shown->GetGroup(index);
        group.selectedForEdit = group.selectedForEdit != 0 ? 0 : 1;
        lastClicked_ = index;
    }
    // Runs for the current group too, though no flag changed: its box toggles by itself, and only
    // Refresh sets it from the flag again.
    finishClick();
}

// Files dragged onto the list, from another program or as the database
// tab's groups: each joins the instrument as a new group.
bool GroupListForm::onFileDrag(int32_t event, OV::UIA::Event& drag)
{
    const std::vector<BPath> files = GroupDropData::DraggedFiles(drag);
    // False lets the event go on to the form. A program is found only through the owner, so owner_
    // can be used below without a test.
    if (files.empty() || program() == nullptr) return false;
    // Hovering only offers a copy. onEvent passes on just the over and drop events, so what gets
    // past this block is the drop.
    if (event == OV::UIA::DragEvent::kOver) {
        drag.acceptDrop(this, OV::UIA::Event::kDropCopy);
        return true;
    }
    for (const BPath& file : files)
        ImportGroupFile(file, *owner_, programIndex());
    return true;
}

bool GroupListForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Voices start and end without any event here, so the playing looks are polled. The tick still
    // goes on to the base form.
    if (event == OV::VUX::ToolkitEvent::kTick) UpdateLooks();
    if ((event == OV::UIA::DragEvent::kOver || event == OV::UIA::DragEvent::kDrop) && record != nullptr &&
        onFileDrag(event, *static_cast<OV::UIA::Event*>(record)))
        return true;
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& button = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // Rows scrolled out of sight keep their rectangles, so without this test a click outside
        // the view could hit one.
        const OV::GP::Rect& view = getViewRect();
        const bool inView = button.x >= view.left && button.x < view.right && button.y >= view.top &&
                            button.y < view.bottom;
        const int32_t row = inView ? HitTestRow({button.x, button.y}) : -1;
        // While a rename is open, a click beside the names is left to the base form instead of
        // clearing the selection.
        if (inView && button.button == OV::UIA::kLeftButton && (row >= 0 || renamedGroup_ < 0)) {
            // Only arms the rename, which opens on the release that follows. That release is used
            // up there and doesn't reach the edit just opened.
            if (button.click == OV::UIA::kDoubleClick && row >= 0) {
                renameArmed_ = true;
                return true;
            }
            if (button.click == OV::UIA::kButtonUp && renameArmed_) {
                renameArmed_ = false;
                // The button may be released off any name; the row is then -1, which StartRename
                // turns away.
                StartRename(row);
                return true;
            }
            if (button.click == OV::UIA::kButtonDown && row >= 0) {
                // A press on another row keeps the typed text before the click changes the current
                // group. One on the row being renamed leaves the edit open.
                if (renamedGroup_ >= 0 && renamedGroup_ != row) FinishRename(true);
                clickGroup(row, button.modifiers);
                return true;
            }
            // A press on empty ground clears the selection. Over a box it falls through to the
            // base form, so that the switch gets it.
            if (button.click == OV::UIA::kButtonDown && row < 0 && !overEditFlag({button.x, button.y})) {
                ClearGroupSelection();
                finishClick();
                return true;
            }
        }
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

bool GroupListForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (controlId == kRenameEditId) {
        // Enter (or the focus leaving) keeps the text; Escape ends the edit
        // with the old text, which the edit reports only as its gesture's end.
        if (code == OV::VUX::ControlNotice::kValueChanged) FinishRename(true);
        else if (code == OV::VUX::ControlNotice::kGestureEnded) FinishRename(false);
        return true;
    }
    // Box ids run from kEditFlagBaseId up to but not including kRenameEditId, so the edit's id has
    // to stay above that of the last box; base + 4 is group 4.
    if (controlId >= kEditFlagBaseId && controlId < kRenameEditId && code == OV::VUX::ControlNotice::kValueChanged) {
        toggleEditFlag(controlId - kEditFlagBaseId);
        return true;
    }
    return false;
}

OV::VUX::Form* GroupListSubFormCtrl::createForm()
{
    // list_ points to the same form that the caller receives, so the list can still be reached by
    // its own type.
    list_ = new GroupListForm();
    return list_;
}
