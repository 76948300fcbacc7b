/*
 * Shows a bank's entries as labelled cells and turns mouse, key and file drop events into changes
 * of that bank. onEvent finds the cell under the pointer with HitTestCell, then selects, edits,
 * moves, removes or loads through the owner and its engine. Engine calls on a program take a
 * single index: bank slot times BBank::kProgramsPerSlot plus the entry. When the bank's content or
 * current entry changes, captions or cell colours are refreshed here and the form manager is
 * notified through the owner. The pressed, context and drop rows live on between events, with -1
 * for none.
 */
#include "tessaroui/frontend/InstTableSubForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BPathFileTypes.h"
#include "gp/MessageBox.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/controls/LabelControl.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Cell ids of entries 0..127: runs of the form's numbering.
constexpr int32_t kTableCellRuns[][2] = {{8, 11}, {15, 60}, {62, 72}, {95, 95}, {108, 173}};

// Used by both the drag-over check and DropFiles, so a cell lights up for the same instrument
// files that a drop would load.
bool isTableInstrumentFile(const BPath& path)
{
    return path.GetExtension(false) == "qzi" || IsDrumKitFile(path, true, false);
}

} // namespace

int32_t InstTableSubForm::CellId(int32_t entry)
{
    if (entry < 0) return -1;
    // Walks the runs, taking each run's length off the entry until it falls inside one. Entry 10
    // passes the first run of 4 ids, leaving 6, and lands on 15 + 6 = 21. The runs hold 128 ids
    // together, so entry 127 gets 173 and anything above falls through to -1.
    for (const auto& run : kTableCellRuns) {
        const int32_t length = run[1] - run[0] + 1;
        if (entry < length) return run[0] + entry;
        entry -= length;
    }
    return -1;
}

InstTableSubForm::InstTableSubForm()
{
    contextMenu_.setId(kContextMenuId);
    contextMenu_.addListener(this);
}

InstTableSubForm::~InstTableSubForm()
{
    // The menu is closed and this listener taken off while the table is still whole, so no menu
    // notice can reach a half-destroyed object.
    contextMenu_.close();
    contextMenu_.removeListener(this);
}

bool InstTableSubForm::OpenContextMenu(int32_t row, OV::UIA::Point inTable)
{
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    // A point beside the cells arrives here as row -1, which IsEntryUsed refuses, so no menu opens
    // there or on an empty entry.
    if (!IsEntryUsed(row) || manager == nullptr) return false;
    // The choice comes later through onControlEvent, which has no row of its own, so contextRow_
    // keeps it. Setting lastPressedRow_ too makes the Delete key act on the same entry.
    lastPressedRow_ = contextRow_ = row;
    contextMenu_.close();
    // The same menu object serves each opening; without clearing it, the entries would pile up.
    contextMenu_.clearMenu();
    contextMenu_.addEntry({}, TranslateText("  Delete  "), "", kDeleteCommand);
    formPointToWindow(inTable);
    contextMenu_.showAtPoint(inTable, manager);
    return true;
}

bool InstTableSubForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kContextMenuId || code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
    const int32_t command = getEventEntryId(contextMenu_, *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data));
    if (command == kDeleteCommand) RemoveEntry(contextRow_);
    // The row counts for one choice. With -1 here, a further notice without a new opening removes
    // nothing.
    contextRow_ = -1;
    return true;
}

void InstTableSubForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::ScrollableForm::initialize();
    setVerticalScrollBarMode(2);
    setHorizontalScrollBarMode(0);
    // A cell stays null when the form has no label with that id, which is why the loops over
    // cells_ test for null.
    for (int32_t entry = 0; entry < kEntryCount; ++entry)
        cells_[entry] = dynamic_cast<OV::VUX::LabelControl*>(findControl(CellId(entry)));
}

int32_t InstTableSubForm::BankSlot() const
{
    return owner_ != nullptr ? owner_->GetSlot() : -1;
}

bool InstTableSubForm::IsEntryUsed(int32_t entry) const
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t slot = BankSlot();
    // The range check matters because the index runs on across slots: entry -1 of slot 1 would
    // otherwise address a program of slot 0.
    return engine != nullptr && slot >= 0 && entry >= 0 && entry < kEntryCount &&
           engine->GetProgram(slot * BBank::kProgramsPerSlot + entry) != nullptr;
}

void InstTableSubForm::FillCaptions()
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t slot = BankSlot();
    if (engine == nullptr || slot < 0) return;
    for (int32_t entry = 0; entry < kEntryCount; ++entry) {
        if (cells_[entry] == nullptr) continue;
        char number[16];
        // Entries count from 0 but are shown from 1, so entry 0 reads "001 - " and entry 127 "128
        // - ". An empty entry keeps just the number.
        std::snprintf(number, sizeof number, "%03d - ", int(entry + 1));
        std::string caption = number;
        if (const BProgram* program = engine->GetProgram(slot * BBank::kProgramsPerSlot + entry)) caption += program->name;
        // The text is set only when it differs, so a refresh that changes one instrument leaves
        // the other labels alone.
        if (cells_[entry]->getText() != caption) cells_[entry]->setText(caption);
    }
    UpdateCellLooks();
}

uint32_t InstTableSubForm::CellColour(int32_t entry) const
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t current = engine != nullptr && BankSlot() >= 0 ? engine->GetBankEntry(BankSlot()) : -1;
    // The order is the priority: the drop target covers the current entry's colour, which in turn
    // covers the hover colour. Rows that are -1 match no cell.
    if (entry == dropRow_) return kDropColour;
    if (entry == current) return kCurrentColour;
    return entry == hoveredRow_ ? kHoverColour : kCellColour;
}

void InstTableSubForm::UpdateCellLooks()
{
    for (int32_t entry = 0; entry < kEntryCount; ++entry)
        if (cells_[entry] != nullptr) cells_[entry]->setBackgroundColor(CellColour(entry));
}

// Cell rectangles are in unscrolled form coordinates, so the scroll offset is added before
// comparing. With an offset of -40, a cell whose top is 100 is hit from y = 56 on: 100 - 40 -
// kHitMargin. Where the margins of neighbouring cells overlap, the lower entry wins.
int32_t InstTableSubForm::HitTestCell(OV::UIA::Point point) const
{
    const OV::GP::Point offset = getScrollOffset();
    for (int32_t entry = 0; entry < kEntryCount; ++entry) {
        if (cells_[entry] == nullptr) continue;
        const OV::GP::Rect r = cells_[entry]->getRect();
        if (point.x >= r.left + offset.x - kHitMargin && point.x < r.right + offset.x + kHitMargin &&
            point.y >= r.top + offset.y - kHitMargin && point.y < r.bottom + offset.y + kHitMargin)
            return entry;
    }
    return -1;
}

void InstTableSubForm::LayOutCells()
{
    int32_t bottom = 0;
    int32_t right = 0;
    for (const OV::VUX::LabelControl* cell : cells_)
        if (cell != nullptr) {
            bottom = std::max(bottom, cell->getRect().bottom);
            right = std::max(right, cell->getRect().right);
        }
    // The visible size is taken from the host control, while the base size spans the outermost
    // cell edges; a base larger than the visible size is what leaves something to scroll.
    if (const auto* host = dynamic_cast<const OV::VUX::Control*>(getOwner()))
        setSize({host->getRect().width(), host->getRect().height()});
    setBaseSize({right, bottom + 2});
}

// The first target is the drop row itself, used or not; DropFiles asks before replacing it. Later
// targets are free entries only. A drop of three files on entry 5, with 6 in use, gives 5, 7 and
// 8. Returns -1 once no free entry is left before the end.
int32_t InstTableSubForm::NextDropEntry(const std::vector<int32_t>& targets, int32_t dropRow, int32_t sampleTarget) const
{
    if (targets.empty()) return dropRow;
    for (int32_t entry = targets.back() + 1; entry < kEntryCount; ++entry)
        if (!IsEntryUsed(entry) && entry != sampleTarget) return entry;
    return -1;
}

std::vector<BPath> InstTableSubForm::DraggedFiles(const OV::UIA::Event& event) const
{
    std::vector<BPath> paths;
    // A drag that carries no file list yields an empty vector, which the callers treat as nothing
    // to accept or load.
    if (const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(event))
        for (const OV::GP::FilePath& file : *files) paths.push_back(BPath::FromFileSystemPath(std::filesystem::path(file.text())));
    return paths;
}

// Works in two stages: targets are chosen and the user is asked first, and the engine is called
// only after that. A No therefore leaves the bank untouched, even when several files were dropped.
bool InstTableSubForm::DropFiles(const std::vector<BPath>& files, int32_t row)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t slot = BankSlot();
    if (engine == nullptr || slot < 0 || row < 0 || row >= kEntryCount) return false;
    std::vector<int32_t> targets;
    std::vector<BPath> instruments;
    std::vector<BPath> samples;
    int32_t sampleTarget = -1;
    for (const BPath& file : files) {
        if (!isTableInstrumentFile(file)) continue;
        const int32_t entry = NextDropEntry(targets, row, sampleTarget);
        // The free entries have run out, so the remaining instrument files are left out while
        // those already placed still load.
        if (entry < 0) break;
        targets.push_back(entry);
        instruments.push_back(file);
    }
    for (const BPath& file : files) {
        if (!IsSampleFile(file, false)) continue;
        // With an empty target list NextDropEntry hands back the drop row, so the samples share
        // this one entry however many there are.
        if (sampleTarget < 0) sampleTarget = NextDropEntry({}, row, -1);
        samples.push_back(file);
    }
    // This check also guarantees that targets is not empty when targets.front() is read below.
    if (instruments.empty() && samples.empty()) return false;
    // Only the drop row itself can be in use: it is replaced on Yes only.
    const int32_t first = samples.empty() ? targets.front() : sampleTarget;
    if (IsEntryUsed(first)) {
        static constexpr char kQuestion[] = "Really replace? (changes will be lost)";
        // The length leaves out the terminating zero. No is the default button, and any answer
        // other than Yes cancels the whole drop.
        if (OV::GP::showMessageBox(kQuestion, sizeof kQuestion - 1, OV::GP::kButtonsYesNo, OV::GP::kButtonNo,
                                   OV::GP::kIconQuestion, nullptr) != OV::GP::kButtonYes)
            return false;
    }
    bool loaded = false;
    if (samples.empty()) {
        // The load stands left of the ||, so a file is still tried after an earlier one succeeded.
        // Swapping the operands would stop at the first success. One success out of several makes
        // the drop count as loaded.
        for (size_t i = 0; i < instruments.size(); ++i)
            loaded = engine->LoadInstrument(slot * BBank::kProgramsPerSlot + targets[i], 0, instruments[i], 0) == 0 || loaded;
    } else if (sampleTarget >= 0) {
        loaded = engine->CreateInstrumentFromSamples(slot * BBank::kProgramsPerSlot + sampleTarget, samples) == 0;
    }
    if (loaded) {
        FillCaptions();
        owner_->NotifyFormManager(nullptr, true);
    }
    return loaded;
}

bool InstTableSubForm::RemoveEntry(int32_t row)
{
    if (owner_ == nullptr || !IsEntryUsed(row)) return false;
    // The owner may refuse, for instance when the user keeps unsaved changes; captions and form
    // manager are then left as they were.
    if (!owner_->RemoveInstrument(BankSlot() * BBank::kProgramsPerSlot + row)) return false;
    FillCaptions();
    owner_->NotifyFormManager(nullptr, true);
    return true;
}

bool InstTableSubForm::MoveEntry(int32_t from, int32_t to)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr || from == to || !IsEntryUsed(from)) return false;
    MoveBankEntry(*engine, BankSlot(), 1, from, to);
    // The instrument now sits in the target entry, so a following Delete key must act there and
    // not on the old place.
    lastPressedRow_ = to;
    FillCaptions();
    owner_->NotifyFormManager(nullptr, true);
    return true;
}

bool InstTableSubForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    // Without an engine or a slot the rows mean nothing, so the plain scrolling form handles the
    // event.
    if (engine == nullptr || BankSlot() < 0) return OV::VUX::ScrollableForm::onEvent(event, record, extra);
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const int32_t row = HitTestCell({mouse.x, mouse.y});
        if (mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kDoubleClick) {
            if (IsEntryUsed(row)) {
                engine->SetEditedProgram(BankSlot() * BBank::kProgramsPerSlot + row);
                const ModuleNotification everyone{-1, 0};
                owner_->NotifyFormManager(&everyone, true);
            }
            return true;
        }
        if (mouse.button == OV::UIA::kRightButton && mouse.click == OV::UIA::kButtonDown)
            return OpenContextMenu(row, {mouse.x, mouse.y});
        if (mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kButtonDown) {
            pressedRow_ = row;
            dragging_ = false;
            // A press beside the cells keeps the earlier row, so the Delete key still has its
            // entry.
            if (row >= 0) lastPressedRow_ = row;
            // Held so that a drag to another cell ends here even past the table.
            if (IsEntryUsed(row)) captureMouse();
            return row >= 0;
        }
        if (mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kButtonUp) {
            // Copied because the press state is cleared and the capture released before acting; no
            // later event can then continue a finished drag.
            const int32_t pressed = pressedRow_;
            const bool dragged = dragging_;
            pressedRow_ = -1;
            dragging_ = false;
            if (hasCapture()) releaseMouse();
            // A drag that came back to its starting cell ends here as well: MoveEntry refuses
            // equal rows, and the release does not count as a click.
            if (dragged) return row >= 0 && MoveEntry(pressed, row);
            const bool same = row >= 0 && row == pressed;
            if (same && row != engine->GetBankEntry(BankSlot())) {
                engine->SetBankEntry(BankSlot(), row);
                UpdateCellLooks();
                owner_->NotifyFormManager(nullptr, true);
            }
            return same;
        }
    }
    if (event == OV::UIA::WindowEvent::kMouseMove && record != nullptr && IsEntryUsed(pressedRow_)) {
        const auto& move = *static_cast<const OV::UIA::MouseMoveRecord*>(record);
        const int32_t row = HitTestCell({move.x, move.y});
        // Gaps between cells do not start a drag; another cell must be reached. Once set, the flag
        // holds until the release or the next press. An empty pressed cell never gets here.
        if (row >= 0 && row != pressedRow_) dragging_ = true;
    }
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const auto& key = *static_cast<const OV::UIA::KeyRecord*>(record);
        const uint32_t code = key.key & OV::UIA::kKeyPartMask;
        // lastPressedRow_ is not reset by a removal, so this test makes a second Delete on the
        // emptied entry do nothing here.
        if ((code == OV::UIA::kKeyDelete || code == OV::UIA::kKeyBackspace) && IsEntryUsed(lastPressedRow_)) {
            RemoveEntry(lastPressedRow_);
            return true;
        }
    }
    if (event == OV::UIA::DragEvent::kOver && record != nullptr) {
        auto& drag = *static_cast<OV::UIA::Event*>(record);
        const int32_t row = HitTestCell({drag.x, drag.y});
        bool accepted = false;
        // One usable file is enough to accept the whole drag; DropFiles skips the others.
        for (const BPath& file : DraggedFiles(drag))
            accepted = accepted || isTableInstrumentFile(file) || IsSampleFile(file, false);
        dropRow_ = accepted ? row : -1;
        UpdateCellLooks();
        if (dropRow_ < 0) return false;
        drag.acceptDrop(this, OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove);
        return true;
    }
    if (event == OV::UIA::DragEvent::kLeave) {
        dropRow_ = -1;
        UpdateCellLooks();
    }
    if (event == OV::UIA::DragEvent::kDrop && record != nullptr) {
        // DropFiles can hold a question box open, and a second drop arriving meanwhile is refused
        // so that the two do not mix.
        if (dropping_) return false;
        auto& drag = *static_cast<OV::UIA::Event*>(record);
        const int32_t row = HitTestCell({drag.x, drag.y});
        dropping_ = true;
        const bool loaded = row >= 0 && DropFiles(DraggedFiles(drag), row);
        dropping_ = false;
        dropRow_ = -1;
        UpdateCellLooks();
        return loaded;
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

OV::VUX::Form* InstTableSubFormControl::createForm()
{
    // The pointer is kept as the concrete type so that GetTable can hand it out without a cast.
    table_ = new InstTableSubForm();
    return table_;
}
