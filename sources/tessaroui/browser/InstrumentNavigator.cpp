/*
 * Shows the instruments of one rack page as list rows and turns presses and drops on the panel
 * into changes of the engine's rack. RefreshFromEngine takes the page number from the rack,
 * Refresh brings the rows into line with its slots, and Relayout then fits the controls to the
 * panel's size. Each row carries its program index as user data, which a press reads back to find
 * the slot. The solo and mute cells hold "1" or "0", which the list paints as a switch frame with
 * a letter. The page number is kept both here and in the rack, so a page change has to be written
 * to both.
 */
#include "tessaroui/browser/InstrumentNavigator.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MessageBox.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/panels/RackPageOrder.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/ListScrollBars.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/detail/TextItem.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr int32_t kNavigatorListScrollBarAlways = 2;
// BPath::GetType of a converter's path: the rest of the drag is not looked at.
constexpr int32_t kNavigatorSpecialPathType = 4;

// Both ends count in these two ranges. A kind outside them, such as 1, 9 or 46, is passed over by
// a drop.
bool navigatorInstrumentKind(int32_t kind) { return kind >= 17 && kind <= 45; }
bool navigatorSampleKind(int32_t kind) { return kind >= 2 && kind <= 8; }

} // namespace

// The list only borrows these switches. Either may be null: its column is then painted as plain
// text.
void InstNavList::SetPictureSources(OV::VUX::SwitchControl* solo, OV::VUX::SwitchControl* mute)
{
    soloSource = solo;
    muteSource = mute;
}

// Draws in three layers, in this order: cell background, switch frame, letter. Name cells, columns
// without a source and rows past the end go to the plain list painting instead.
void InstNavList::paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect)
{
    OV::VUX::SwitchControl* source = column == kSoloColumn ? soloSource : column == kMuteColumn ? muteSource : nullptr;
    if (source == nullptr || row >= getRowCount()) {
        ListControl2::paintCell(picture, row, column, rect);
        return;
    }
    // The cell's background and selection as the list draws them, then the
    // switch's frame for the state and the switch's letter over it.
    const std::string state = getCellText(row, column);
    const std::string none;
    // The stored "1" or "0" is a state and not something to read, so the cell is drawn with an
    // empty text in its place.
    getCellItem(column).drawCell(picture, rect, none, isRowSelected(row), false);
    // The switch is attached though hidden: its picture is resolved.
    const OV::UIA::Picture* strip = source->getPanelItem().picture();
    if (strip != nullptr) {
        const int32_t frame = state == "1" ? 1 : 0;
        // Centres the frame: a cell 17 wide with a frame 13 wide starts it 2 in from the left. A
        // frame larger than the cell would start outside it.
        const int32_t x = rect.left + (rect.width() - strip->getFrameWidth()) / 2;
        const int32_t y = rect.top + (rect.height() - strip->getFrameHeight()) / 2;
        OV::UIA::Picture::copyPicture(picture, x, y, *strip, frame);
    }
    // The letter centred with the cells' own text look, which is given back.
    OV::VUX::DETAIL::TextItem& letter = getCellItem(column);
    const int32_t horizontal = letter.horizontalAlignment();
    const int32_t vertical = letter.verticalAlignment();
    letter.setHorizontalAlignment(OV::VUX::DETAIL::TextItem::kCentre);
    letter.setVerticalAlignment(OV::VUX::DETAIL::TextItem::kCentre);
    const std::string text = column == kSoloColumn ? "S" : "M";
    letter.draw(picture, rect, &text, false);
    letter.setHorizontalAlignment(horizontal);
    letter.setVerticalAlignment(vertical);
}

void InstrumentNavigator::initialize()
{
    // A second run would add this panel as a listener again and measure the list's margins from a
    // rect that has since been moved.
    if (isInitialised()) return;
    Module::initialize();
    titleLabel = dynamic_cast<OV::VUX::LabelControl*>(findControl(kTitleId));
    closeButton = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kCloseId));
    if (closeButton != nullptr) closeButton->addListener(this);
    for (int32_t index = 0; index < kPageCount; ++index) {
        pageButtons[index] = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kFirstPageButtonId + index));
        if (pageButtons[index] != nullptr) pageButtons[index]->addListener(this);
    }
    // Matches the initial page of 0. Refresh leaves the switches alone, so without this none would
    // be marked until RefreshFromEngine runs.
    if (pageButtons[0] != nullptr) {
        pageButtons[0]->setFontId(kCurrentPageFont);
        pageButtons[0]->setState(1);
    }
    list = dynamic_cast<InstNavList*>(findControl(kListId));
    auto* solo = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kSoloSourceId));
    auto* mute = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kMuteSourceId));
    // They only lend their pictures to the list's cells, so they are not shown themselves.
    for (OV::VUX::Control* source : {static_cast<OV::VUX::Control*>(solo), static_cast<OV::VUX::Control*>(mute)})
        if (source != nullptr) source->setVisible(false);
    if (list != nullptr) {
        list->addListener(this);
        list->setColumnCount(3);
        list->setColumn(InstNavList::kNameColumn, "Name", 100);
        list->setColumn(InstNavList::kSoloColumn, "S", kRowHeight);
        list->setColumn(InstNavList::kMuteColumn, "M", kRowHeight);
        list->setVerticalScrollBarMode(kNavigatorListScrollBarAlways);
        list->setHorizontalScrollBarMode(0);
        list->setDefaultRowHeight(kRowHeight);
        list->storeSortable(false);
        list->SetPictureSources(solo, mute);
        // The margins are measured once, from the list's rect before PlaceList first moves it, and
        // Relayout reuses them for every later size. In a panel 300 wide, a list ending at 296
        // gives a right margin of 4; at a width of 400 the list then ends at 396.
        const OV::GP::Rect rect = list->getRect();
        listTop = rect.top;
        listRightMargin = getSize().width - rect.right;
        listBottomMargin = getSize().height - rect.bottom;
    }
    PlaceList();
    Refresh();
    Subscribe(0);
}

// The value is what Refresh last stored for the row, so it can lag behind the rack until the next
// refresh.
int32_t InstrumentNavigator::GetRowProgram(int32_t row) const
{
    if (list == nullptr || row < 0 || row >= list->getRowCount()) return -1;
    return static_cast<int32_t>(list->getRowUserData(row));
}

// Updates the existing rows in place rather than rebuilding the list. Each value is compared
// before it is written, and the list is repainted only if something differed, so a refresh that
// finds nothing new costs no drawing.
void InstrumentNavigator::Refresh()
{
    BEngineOperations* engine = GetEngine();
    if (list == nullptr || engine == nullptr || engine->GetRack() == nullptr) return;
    const BBank& rack = *engine->GetRack();
    int32_t order[BBank::kSlotsPerRackPage];
    RackPageDisplayOrder(&rack, page, order);
    const int32_t edited = engine->GetEditedProgram();
    bool changed = false;
    const auto store = [&](int32_t row, int32_t column, const std::string& text) {
        if (list->getCellText(row, column) == text) return;
        list->setCellText(row, column, text);
        changed = true;
    };
    int32_t row = 0;
    for (const int32_t inPage : order) {
        if (inPage < 0) continue;
        // The order holds positions within the page, while the rack counts slots across all pages.
        // If a page had 16 slots, position 3 of page 2 would be slot 35.
        const int32_t slot = page * BBank::kSlotsPerRackPage + inPage;
        const BProgramContainer* container = rack.GetSlot(slot);
        if (container == nullptr || !container->IsInUse()) continue;
        int32_t program = slot * BBank::kProgramsPerSlot;
        // A bank is listed by its current entry, so its row's program changes with that entry. A
        // negative entry counts as the first one.
        if (container->slotKind == BProgramContainer::kKindBank) program += std::max(0, engine->GetBankEntry(slot));
        const BProgram* loaded = engine->GetProgram(program);
        // Skipped slots do not advance the row, so the rows stay without gaps and a row number is
        // not a slot number.
        if (loaded == nullptr) continue;
        if (row >= list->getRowCount()) {
            list->addRow();
            changed = true;
        }
        bool solo = false;
        bool mute = false;
        engine->GetSlotSoloMute(slot, solo, mute);
        store(row, InstNavList::kSoloColumn, solo ? "1" : "0");
        store(row, InstNavList::kMuteColumn, mute ? "1" : "0");
        store(row, InstNavList::kNameColumn, loaded->name);
        if (list->getRowUserData(row) != program) {
            list->setRowUserData(row, program);
            changed = true;
        }
        // The edited program and the selected slot are separate in the engine, so two rows are
        // highlighted when they point to different slots.
        const bool selected = program == edited || slot == rack.selectedSlot;
        if (list->isRowSelected(row) != selected) {
            list->storeRowSelected(row, selected);
            changed = true;
        }
        ++row;
    }
    // Drops what is left of a longer earlier listing: with 5 rows before and 3 instruments now,
    // rows 3 and 4 go.
    if (row < list->getRowCount()) {
        list->setRowCount(row, true);
        changed = true;
    }
    if (changed) list->invalidate(OV::VUX::Control::kAllDirty);
}

// The order matters: Refresh reads the page set just before it, and Relayout reads
// onlyFirstPageUsed to show or hide the switches.
void InstrumentNavigator::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    const BBank& rack = *engine->GetRack();
    // Clamped because the page selects the slots that Refresh reads and the switch that is marked
    // as current.
    page = std::clamp(rack.rackPage, 0, kPageCount - 1);
    Refresh();
    onlyFirstPageUsed = true;
    // Stops at the first used slot beyond page 0, as one is enough to need the switches.
    for (int32_t slot = BBank::kSlotsPerRackPage; slot < BBank::kSlotCount && onlyFirstPageUsed; ++slot)
        onlyFirstPageUsed = rack.GetSlot(slot) == nullptr || !rack.GetSlot(slot)->IsInUse();
    for (int32_t index = 0; index < kPageCount; ++index) {
        if (pageButtons[index] == nullptr) continue;
        pageButtons[index]->setFontId(index == page ? kCurrentPageFont : kOtherPageFont);
        pageButtons[index]->setState(index == page ? 1 : 0);
    }
    Relayout();
}

void InstrumentNavigator::OnNotification(const ModuleNotification& /*entry*/, int32_t pass)
{
    if (pass == 0) RefreshFromEngine();
}

void InstrumentNavigator::SelectPage(int32_t newPage)
{
    BEngineOperations* engine = GetEngine();
    if (newPage == page || newPage < 0 || newPage >= kPageCount || engine == nullptr || engine->GetRack() == nullptr)
        return;
    page = newPage;
    // RefreshFromEngine takes the page from the rack, so without this the next refresh would go
    // back to the old page.
    engine->GetRack()->rackPage = newPage;
    tellEveryone();
    Refresh();
    Relayout();
}

// The switches' visibility is set first because PlaceList looks at it to find the list's top.
void InstrumentNavigator::Relayout()
{
    for (OV::VUX::SwitchControl* button : pageButtons) {
        if (button == nullptr) continue;
        button->setVisible(!onlyFirstPageUsed);
        button->setEnabled(!onlyFirstPageUsed);
    }
    const OV::UIA::Size size = getSize();
    if (OV::VUX::Control* bar = findControl(kTitleBarId)) {
        OV::GP::Rect rect = bar->getRect();
        rect.right = rect.left + size.width;
        bar->setRect(rect);
    }
    if (titleLabel != nullptr) {
        OV::GP::Rect rect = titleLabel->getRect();
        rect.right = rect.left + std::max(0, size.width - (closeButton != nullptr ? closeButton->getRect().width() : 0) - 27);
        titleLabel->setRect(rect);
    }
    if (closeButton != nullptr) {
        OV::GP::Rect rect = closeButton->getRect();
        // Taken before the right edge moves, as the width follows from the edges. With a panel 300
        // wide and a button 16 wide, the button ends up from 280 to 296.
        const int32_t width = rect.width();
        rect.right = size.width - 4;
        rect.left = rect.right - width;
        closeButton->setRect(rect);
    }
    PlaceList();
    if (list == nullptr) return;
    OV::GP::Rect rect = list->getRect();
    rect.right = std::max(rect.left, size.width - listRightMargin);
    rect.bottom = std::max(rect.top, size.height - listBottomMargin);
    list->setRect(rect);
    // The name column gets what the scroll bar and the two 17 wide switch columns leave. In a
    // narrow panel it stops shrinking at 20, and the columns may then be wider than the list.
    const int32_t nameWidth = rect.width() - 2 - BrowserLook::kBarThickness - 2 * kRowHeight;
    list->setColumnWidth(InstNavList::kNameColumn, std::max(20, nameWidth));
    list->setColumnWidth(InstNavList::kSoloColumn, kRowHeight);
    list->setColumnWidth(InstNavList::kMuteColumn, kRowHeight);
}

// The list starts one below the page switches while they show, and otherwise at the top measured
// in initialize. The bottom is only pushed down if the new top has passed it.
void InstrumentNavigator::PlaceList()
{
    if (list == nullptr) return;
    OV::GP::Rect rect = list->getRect();
    rect.top = pageButtons[0] != nullptr && pageButtons[0]->isVisible() ? pageButtons[0]->getRect().bottom + 1 : listTop;
    rect.bottom = std::max(rect.top, rect.bottom);
    list->setRect(rect);
}

void InstrumentNavigator::tellEveryone()
{
    const ModuleNotification everyone{-1, 0};
    NotifyFormManager(&everyone, true);
}

bool InstrumentNavigator::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kListId && code == OV::VUX::ListNotice::kCellPressed) {
        const auto* info = static_cast<const OV::VUX::ListEventInfo*>(data);
        // The code is checked before the cast, since it tells what the data pointer refers to.
        if (info == nullptr || info->code != OV::UIA::WindowEvent::kMouseButton || info->data == nullptr) return false;
        return onListPress(info->row, info->column, *static_cast<const OV::UIA::MouseButtonRecord*>(info->data));
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kCloseId) {
        if (closeCallback)
            closeCallback();
        else
            closeRequested = true;
        return true;
    }
    // Covers ids 2 to 5, so id 4 is page 2.
    if (controlId >= kFirstPageButtonId && controlId < kFirstPageButtonId + kPageCount) {
        SelectPage(controlId - kFirstPageButtonId);
        // A switch of the current page stays on.
        if (OV::VUX::SwitchControl* button = pageButtons[controlId - kFirstPageButtonId]) button->setState(1);
        // SelectPage does not touch the switches; this turns the previous page's switch off and
        // moves the current font.
        RefreshFromEngine();
        return true;
    }
    return false;
}

bool InstrumentNavigator::onListPress(int32_t row, int32_t column, const OV::UIA::MouseButtonRecord& mouse)
{
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetRowProgram(row);
    if (engine == nullptr || engine->GetRack() == nullptr || program < 0 || mouse.button != OV::UIA::kLeftButton ||
        mouse.click == OV::UIA::kButtonUp)
        return false;
    const int32_t slot = BBank::SlotOfProgram(program);
    BBank& rack = *engine->GetRack();
    const bool doubleClick = mouse.click == OV::UIA::kDoubleClick;
    if (column == InstNavList::kMuteColumn || column == InstNavList::kSoloColumn) {
        // Consumed without toggling, so a quick second press does not undo the first.
        if (doubleClick) return true;
        bool solo = false;
        bool mute = false;
        engine->GetSlotSoloMute(slot, solo, mute);
        // The flag follows what the cell shows: a slot muted by another's solo
        // keeps its own mute off.
        if (column == InstNavList::kMuteColumn)
            engine->SetSlotMute(slot, !mute);
        else
            engine->SetSlotSolo(slot, !solo);
        // A solo changes what every slot's header shows.
        tellEveryone();
        Refresh();
        return true;
    }
    if (column != InstNavList::kNameColumn) return false;
    // With no editor open, a press only selects the slot. With one open, a press on another row
    // moves the editor to that instrument.
    const int32_t edited = engine->GetEditedProgram();
    if (doubleClick) {
        // Its press may have closed the editor or opened another's: the
        // double click leaves the instrument's own editor open.
        if (program != edited) engine->SetEditedProgram(program);
        rack.selectedSlot = slot;
    } else if (edited < 0) {
        if (rack.selectedSlot == slot) return true;
        rack.selectedSlot = slot;
        // The rack's page scrolls to show it.
        rack.scrollToSelected = 1;
    } else if (program != edited) {
        engine->SetEditedProgram(program);
        rack.selectedSlot = slot;
    } else {
        // A press on the edited instrument closes the editor.
        engine->SetEditedProgram(-1);
        rack.selectedSlot = -1;
    }
    tellEveryone();
    Refresh();
    return true;
}

// Dragging over and dropping share HandleDrop, so the panel accepts exactly the drags in which it
// finds something to load.
bool InstrumentNavigator::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::DragEvent::kOver && record != nullptr) {
        auto& drag = *static_cast<OV::UIA::Event*>(record);
        if (!HandleDrop(drag, true)) return false;
        drag.acceptDrop(this, OV::UIA::Event::kDropCopy);
        return true;
    }
    if (event == OV::UIA::DragEvent::kDrop && record != nullptr)
        return HandleDrop(*static_cast<OV::UIA::Event*>(record), false);
    return Module::onEvent(event, record, extra);
}

// Returns the slot's first program; HandleDrop turns it back into a slot with SlotOfProgram.
int32_t InstrumentNavigator::FindFreeSlotOrWarn()
{
    if (const int32_t slot = FindFreeSlotOnPage(); slot >= 0) return slot * BBank::kProgramsPerSlot;
    const std::string text = TranslateText("Sorry, no free programs available!");
    OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonOK, OV::GP::kButtonOK, OV::GP::kIconError, nullptr);
    return -1;
}

// A system file list is sorted by classifying each path, while a drag from the browser's own lists
// brings its kinds along. The internal drag is looked at only if there is no file list.
bool InstrumentNavigator::HandleDrop(const OV::UIA::Event& event, bool checkOnly)
{
    std::vector<BPath> instruments;
    std::vector<BPath> samples;
    if (const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(event)) {
        for (const OV::GP::FilePath& file : *files) {
            const BPath path = BPath::FromFileSystemPath(std::filesystem::path(file.text()));
            const int32_t kind = ClassifyFile(path);
            if (navigatorInstrumentKind(kind))
                instruments.push_back(path);
            else if (navigatorSampleKind(kind))
                samples.push_back(path);
        }
    } else if (const auto* dragged = dynamic_cast<const BrowserListDropData*>(
                   OV::UIA::getInternalDragObject(event, BrowserListDropData::FormatTag()))) {
        for (const BrowserListDropItem& item : dragged->items) {
            if (navigatorInstrumentKind(item.kind)) {
                instruments.push_back(item.path);
            } else if (navigatorSampleKind(item.kind)) {
                samples.push_back(item.path);
                // Tested only as the first sample is added: such a path arriving second does not
                // end the loop. Instruments collected before it are kept.
                if (samples.size() == 1 && item.path.GetType() == kNavigatorSpecialPathType) break;
            }
        }
    }
    if (checkOnly || (instruments.empty() && samples.empty())) return !instruments.empty() || !samples.empty();
    bool loaded = false;
    // Each file takes the page's next free slot; a full page is told once.
    for (const BPath& path : instruments) {
        const int32_t program = FindFreeSlotOrWarn();
        if (program < 0) return loaded;
        // The load stands before the "or", so an earlier success cannot skip it.
        loaded = LoadFilesIntoSlot({path}, BBank::SlotOfProgram(program)) || loaded;
    }
    // All samples go into one slot together, after the instruments: two instruments and five
    // samples need three free slots.
    if (!samples.empty()) {
        const int32_t program = FindFreeSlotOrWarn();
        if (program >= 0) loaded = LoadFilesIntoSlot(samples, BBank::SlotOfProgram(program)) || loaded;
    }
    if (loaded) tellEveryone();
    return loaded;
}

// A form of another type leaves the navigator null, and the methods below then act on the host
// control alone.
OV::VUX::Form* InstrumentNavigatorSFCtrl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    navigator = dynamic_cast<InstrumentNavigator*>(form);
    return form;
}

void InstrumentNavigatorSFCtrl::setRect(const OV::GP::Rect& rect)
{
    // Compared before the base stores the new rect, after which the sizes would always match. A
    // mere move needs no relayout, and before initialize the list's margins are not yet measured.
    const bool resized = rect.width() != getRect().width() || rect.height() != getRect().height();
    OV::VUX::SubFormControl::setRect(rect);
    if (navigator == nullptr || !resized) return;
    navigator->setSize({rect.width(), rect.height()});
    if (navigator->isInitialised()) navigator->Relayout();
}

void InstrumentNavigatorSFCtrl::setVisible(bool visible)
{
    OV::VUX::SubFormControl::setVisible(visible);
    setEnabled(visible);
    // The navigator sets the request on a close press but never resets it by itself, so hiding
    // keeps an old one from lasting into the next showing.
    if (!visible && navigator != nullptr) navigator->ClearCloseRequest();
}
