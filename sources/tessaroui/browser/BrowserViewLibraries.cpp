/*
 * Shows the libraries as a list of boxes that can be sorted, searched and put in the user's order,
 * with an optional navigator under a draggable separator. RebuildLibraries reads the records again
 * and has the list make new boxes, ApplyFilter picks and sorts those to show, and Relayout places
 * everything. The tick drives what is not a click: ended scans, a changed search text and the
 * navigator's periodic refresh. Sort order and navigator visibility live in the application
 * settings, and the ready flag holds back ticks and layout until initialize has built the list.
 */
#include "tessaroui/browser/BrowserViewLibraries.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/InstalledProducts.h"
#include "formats/files/LibraryFolders.h"
#include "tessaroui/browser/BrowserLibraries.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/browser/LibraryItem.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "vux/core/src/containers/FormManager.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>
#include <cctype>

namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string libraryViewLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}


} // namespace

// Null when the form has no list control or that control has no list; callers test for it.
BrowserLibraries* BrowserViewLibraries::GetList() const
{
    return listControl != nullptr ? listControl->listForm : nullptr;
}

OV::VUX::Control* BrowserViewLibraries::GetPlaceholder() const
{
    return placeholderLabel;
}

// Without a search field the text is empty, which ApplyFilter takes as "show all".
std::string BrowserViewLibraries::searchText() const
{
    return searchEdit != nullptr ? searchEdit->getText() : std::string();
}

// The order matters: controls are found first, then the boxes built and filtered, then ready is
// set and the first layout done.
void BrowserViewLibraries::initialize()
{
    if (isInitialised()) return;
    BrowserView::initialize();
    listControl = dynamic_cast<BrowserLibrariesSFC*>(findControl(kListId));
    navigatorControl = dynamic_cast<InstrumentNavigatorSFCtrl*>(findControl(kNavigatorId));
    separator = findControl(kSeparatorId);
    refreshSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kRefreshId));
    alphabeticalSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kAlphabeticalId));
    manageSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kManageId));
    navigatorSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kNavigatorSwitchId));
    searchEdit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kSearchId));
    clearSearchSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kClearSearchId));
    placeholderLabel = findControl(kPlaceholderId);
    listFrameLabel = findControl(kListFrameId);
    // The lines of the empty note have consecutive ids, counted up from the first.
    for (int32_t line = 0; line < kEmptyNoteLines; ++line) emptyNote[size_t(line)] = findControl(kFirstEmptyNoteId + line);
    // The list type is spelled out because the pointers are of different classes and no common
    // type could be deduced.
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{
             listControl, navigatorControl, separator, refreshSwitch, alphabeticalSwitch, manageSwitch, navigatorSwitch,
             searchEdit, clearSearchSwitch})
        if (control != nullptr) control->addListener(this);
    if (OV::VUX::Control* icon = findControl(kSearchIconId)) icon->setEnabled(false);
    if (GetList() != nullptr) GetList()->SetOwnerTab(this);
    if (navigatorSwitch != nullptr) {
        navigatorSwitch->setOnTextHighlight(true);
        trailingControl = navigatorSwitch;
    }
    // The navigator's own close action takes the same path as the switch. The callback holds this
    // tab's pointer, so it must not be called once the tab is gone.
    if (InstrumentNavigator* navigator = navigatorControl != nullptr ? navigatorControl->GetNavigator() : nullptr)
        navigator->SetCloseCallback([this] { ToggleLibrariesNavigator(); });
    // Starts the period now, so the first periodic navigator refresh comes one full period later.
    refreshWatch = std::chrono::steady_clock::now();
    // The boxes built next show every scan that ended before.
    ProductInfoService::Get().TakeScanEnds();
    if (alphabeticalSwitch != nullptr) alphabeticalSwitch->setState(BAppSettings::Get().browserLibsAZSort ? 1 : 0);
    if (BrowserLibraries* list = GetList()) list->Rebuild();
    ApplyFilter(BAppSettings::Get().browserLibsAZSort, searchText());
    // Must be set before Relayout, which returns at once while it is false.
    ready = true;
    Relayout();
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(alphabeticalSwitch), static_cast<OV::VUX::Control*>(refreshSwitch),
                                      static_cast<OV::VUX::Control*>(manageSwitch)})
        if (control != nullptr) topRow.push_back(control);
    // Follows both the first layout and the filling of topRow, as it captures that row.
    CaptureRowLayout();
}

// Decides which boxes are shown and in what order. It always starts from all boxes, so a shorter
// search text brings back what a longer one had hidden.
void BrowserViewLibraries::ApplyFilter(bool alphabetical, const std::string& text)
{
    BrowserLibraries* list = GetList();
    if (list == nullptr) return;
    // A drag under way refers to the order that is about to be replaced.
    list->ResetDrag();
    // Dragging makes sense only in the user's order with every box in view; in a sorted or
    // filtered list a position says nothing about the user's index.
    list->SetReorderAllowed(!alphabetical && text.empty());
    // This is a reference to the list's own vector, so the assignments below change what the list
    // lays out.
    std::vector<LibraryItemSFC*>& shown = list->GetShownBoxes();
    shown = list->GetAllBoxes();
    for (LibraryItemSFC* box : shown) {
        box->setVisible(true);
        box->setEnabled(true);
    }
    list->SetOrderMode(alphabetical ? 1 : 0);
    if (!text.empty()) {
        const std::string wanted = libraryViewLower(text);
        std::vector<LibraryItemSFC*> kept;
        for (LibraryItemSFC* box : shown) {
            // A box without a library gets empty names, so any search hides it.
            const BLibraryInfo* library = box->box != nullptr ? box->box->GetLibrary() : nullptr;
            const std::string name = library != nullptr ? libraryViewLower(library->GetName()) : std::string();
            const std::string vendor = library != nullptr ? libraryViewLower(library->GetVendor()) : std::string();
            // The text may stand anywhere in the name or the vendor: "STR" is lowered to "str" and
            // finds "Studio Strings".
            if (name.find(wanted) != std::string::npos || vendor.find(wanted) != std::string::npos) {
                kept.push_back(box);
                continue;
            }
            box->setVisible(false);
            box->setEnabled(false);
        }
        // Replaced only after the loop, which is still walking over shown.
        shown = kept;
    }
    // A stable sort leaves boxes that compare equal in the order of the full list.
    std::stable_sort(shown.begin(), shown.end(),
                     alphabetical ? BrowserLibraries::CompareLibrariesByName : BrowserLibraries::CompareLibrariesByUserIndex);
    list->LayoutItems();
}

// Only flips the setting; Relayout reads it and sets the switch, the separator and the navigator
// to match.
void BrowserViewLibraries::ToggleLibrariesNavigator()
{
    BAppSettings& settings = BAppSettings::Get();
    settings.browserViewLibs_InfoVisible = !settings.browserViewLibs_InfoVisible;
    Relayout();
}

void BrowserViewLibraries::Refilter()
{
    ApplyFilter(BAppSettings::Get().browserLibsAZSort, searchText());
    Relayout();
}

// Shows at once what is already known and then asks for a new scan. When that scan ends, the tick
// rebuilds the list once more.
void BrowserViewLibraries::RefreshLibraries()
{
    RebuildLibraries();
    ProductInfoService::Get().RescanProducts();
}

// The order is store, clear, read, build: no box may be left holding a record when the registry is
// read again.
void BrowserViewLibraries::RebuildLibraries()
{
    // What this run changed is kept before the records are read again; the
    // boxes pointing at the old records go at once.
    for (const auto& library : ListLibraries()) library->StoreState();
    if (BrowserLibraries* list = GetList()) list->ClearItems();
    RefreshLibraryRegistry(true);
    // An information file written since it was first read is read again.
    for (const BLibraryInfo* library = BLibraryInfo::GetNextEnabled(nullptr); library != nullptr;
         library = BLibraryInfo::GetNextEnabled(library))
        library->RefreshInfoFileIndex();
    if (BrowserLibraries* list = GetList()) list->Rebuild();
    Refilter();
}

bool BrowserViewLibraries::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && ready) {
        // A scan of the registry ended on its own thread: its products'
        // pictures and companies may differ.
        if (ProductInfoService::Get().TakeScanEnds())
            RebuildLibraries();
        // Limits the navigator to one refresh per period, however often ticks arrive.
        if (const auto now = std::chrono::steady_clock::now(); now - refreshWatch >= kNavigatorRefreshPeriod) {
            refreshWatch = now;
            if (InstrumentNavigator* navigator = navigatorControl != nullptr ? navigatorControl->GetNavigator() : nullptr)
                navigator->RefreshFromEngine();
        }
        const std::string text = searchText();
        if (placeholderLabel != nullptr) {
            const bool focused = searchEdit != nullptr && searchEdit->isFocused();
            // The hint gives way as soon as the field has the focus, even before a letter is
            // typed.
            const bool shown = !focused && text.empty();
            if (placeholderLabel->isVisible() != shown) placeholderLabel->setVisible(shown);
        }
        // Comparing the text on each tick catches typing and the clear button alike, and filters
        // only when it really changed.
        if (text != lastSearchText) {
            lastSearchText = text;
            Refilter();
        }
    }
    return BrowserView::onEvent(event, record, extra);
}

bool BrowserViewLibraries::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    // Stands before the test of the code, so a drag is handled whatever notice it comes with.
    if (controlId == kSeparatorId && separator != nullptr) {
        auto* dragged = dynamic_cast<DraggableSeparator*>(separator);
        const int32_t delta = dragged != nullptr ? dragged->GetDeltaY() : 0;
        if (delta == 0) return false;
        OV::GP::Rect rect = separator->getRect();
        // The moved rectangle is only a wish: Relayout reads it back and keeps it within its
        // limits.
        rect.top += delta;
        rect.bottom += delta;
        separator->setRect(rect);
        Relayout();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BAppSettings& settings = BAppSettings::Get();
    switch (controlId) {
    case kManageId:
        // Set before the command is sent, so the options can open on this pane.
        settings.idxCurOptionPane = kLibrariesOptionPane;
        if (PanelFormServices* forms = GetFormServices()) {
            OV::UIA::CommandRecord command{PanelFormServices::kOptionsCommand};
            forms->Forms().handleEvent(OV::UIA::WindowEvent::kCommand, &command);
        }
        return true;
    case kRefreshId: RefreshLibraries(); return true;
    case kNavigatorSwitchId: ToggleLibrariesNavigator(); return true;
    case kAlphabeticalId:
        // Here the switch leads and the setting follows, the reverse of the navigator switch.
        settings.browserLibsAZSort = alphabeticalSwitch != nullptr && alphabeticalSwitch->getState() != 0;
        Refilter();
        return true;
    case kClearSearchId:
        // The next tick filters again.
        if (searchEdit != nullptr) searchEdit->setText("");
        return true;
    default: return false;
    }
}

// Places all parts from the current size and settings, and can be called at any time: before the
// tab is ready or has a size it does nothing.
void BrowserViewLibraries::Relayout()
{
    if (!ready || !HasLayoutSize()) return;
    const OV::UIA::Size size = getSize();
    const int32_t top = refreshSwitch != nullptr ? refreshSwitch->getRect().bottom + 3 : 40;
    const bool navigator = BAppSettings::Get().browserViewLibs_InfoVisible && separator != nullptr &&
                           navigatorControl != nullptr;
    if (navigatorSwitch != nullptr) navigatorSwitch->setState(BAppSettings::Get().browserViewLibs_InfoVisible ? 1 : 0);
    for (OV::VUX::Control* control : {separator, static_cast<OV::VUX::Control*>(navigatorControl)})
        if (control != nullptr && control->isVisible() != navigator) control->setVisible(navigator);
    int32_t listBottom = std::max(top, size.height - 8);
    if (navigator) {
        // The list keeps 64 pixels, the navigator 72 below the separator.
        OV::GP::Rect rect = separator->getRect();
        const int32_t height = rect.height();
        // With top 40, height 600 and a separator 6 high, its top stays between 104 and 522:
        // dragged to 550 it goes back to 522, dragged to 80 to 104. In a window too low for both,
        // the outer max lets the list's 64 pixels win.
        const int32_t separatorTop = std::max(top + 64, std::min(rect.top, size.height - 72 - height));
        rect = {6, separatorTop, std::max(6, size.width - 7), separatorTop + height};
        if (separator->getRect() != rect) separator->setRect(rect);
        listBottom = separatorTop - 2;
    }
    const OV::GP::Rect list{8, top, size.width - 5, listBottom};
    if (listControl != nullptr && listControl->getRect() != list) listControl->setRect(list);
    if (listFrameLabel != nullptr) listFrameLabel->setRect({list.left - 2, list.top - 2, list.right + 2, list.bottom + 2});
    if (navigator) {
        // The max keeps the bottom from rising above the top when little height is left.
        const OV::GP::Rect area{list.left - 2, separator->getRect().bottom, list.right + 2, std::max(separator->getRect().bottom, size.height - 6)};
        if (navigatorControl->getRect() != area) navigatorControl->setRect(area);
    }
    // The search field takes the width between its icon and the clear button.
    if (searchEdit != nullptr && clearSearchSwitch != nullptr) {
        const OV::GP::Rect clear = clearSearchSwitch->getRect();
        // At a width of 300 with a button 20 wide, the button starts at 274 and the field ends at
        // 270.
        const int32_t clearLeft = size.width - 6 - clear.width();
        clearSearchSwitch->setRect({clearLeft, clear.top, clearLeft + clear.width(), clear.bottom});
        const OV::GP::Rect edit = searchEdit->getRect();
        searchEdit->setRect({edit.left, edit.top, clearLeft - 4, edit.bottom});
    }
    // Comes after the list has its new rectangle, which the boxes have to fit.
    if (BrowserLibraries* form = GetList()) form->LayoutItems();
    // Asks for all boxes, not the shown ones, so a search without a hit does not bring up the
    // note.
    const bool noLibrary = GetList() != nullptr && GetList()->GetAllBoxes().empty();
    for (OV::VUX::Control* line : emptyNote)
        if (line != nullptr && line->isVisible() != noLibrary) line->setVisible(noLibrary);
}

// Takes the sort order from the switch, makes the boxes anew and applies the search text still in
// the field.
void BrowserViewLibraries::Activate()
{
    BrowserView::Activate();
    BAppSettings::Get().browserLibsAZSort = alphabeticalSwitch != nullptr && alphabeticalSwitch->getState() != 0;
    if (BrowserLibraries* list = GetList()) list->Rebuild();
    ApplyFilter(BAppSettings::Get().browserLibsAZSort, searchText());
    Relayout();
}

void BrowserViewLibraries::setSize(OV::UIA::Size size)
{
    // The base class goes first, since Relayout asks getSize() for the new size.
    BrowserView::setSize(size);
    Relayout();
}
