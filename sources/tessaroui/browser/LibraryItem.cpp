/*
 * Drives one library's box in the browser list, from filling it with a library record to animating
 * its height, loading and dragging files and opening the library's documents. The form is
 * initialised first, then filled once with its record and owning list; the found or missing state
 * of the content folder decides which buttons appear. Control events come in through one handler,
 * which passes file list events on to a second. Changes to the shown folder or mode end in a
 * recomputed target height, which later timer ticks approach while the owning list lays its boxes
 * out again. Work that may destroy the box is queued with copied pointers and ids instead of the
 * box itself.
 */
#include "tessaroui/browser/LibraryItem.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/BPath.h"
#include "formats/files/InstalledProducts.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/ShowInFileBrowser.h"
#include "tessaroui/browser/BrowserFileInfo.h"
#include "tessaroui/browser/BrowserLibraries.h"
#include "tessaroui/browser/FileInfoRecord.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "vux/core/src/containers/FormManager.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/LibraryList.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/EventTimer.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/ShellHelpers.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLibraryListFont = 7;
constexpr int32_t kAnimationMilliseconds = 500;

// Lowers byte by byte. The lambda takes an unsigned char because std::tolower is undefined for the
// negative values a plain char can hold.
std::string libraryItemLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The number that goes with a path in the drag payload, chosen by extension without regard to
// case: "Piano.QZM" gives 51. Any other extension, or none, gives 0.
uint16_t libraryItemKind(const BPath& path)
{
    const std::string extension = libraryItemLower(path.GetExtension(false));
    if (extension == "qzi") return 17;
    if (extension == "qzm") return 51;
    if (extension == "qzb") return 54;
    return 0;
}

// Visibility and enabling change together here, so a hidden control is also disabled. Null is
// accepted, which lets callers pass on the results of findControl and of failed casts unchecked.
void libraryItemShow(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

// An empty result means the path has no file system form; callers test for it before they touch
// the disk.
fs::path libraryItemFolder(const BPath& path)
{
    fs::path folder;
    if (!path.ToFileSystemPath(folder)) return {};
    return folder;
}

} // namespace

// The count is converted before the multiplication, so the product keeps the fraction of the base
// period.
double AnimationMilliseconds(int32_t ticks)
{
    return static_cast<double>(ticks) * OV::UIA::EventTimerManager::kDefaultBasePeriodMs;
}

// With a duration of 500, a start of 100 and a change of 200, 100 milliseconds give 1 - 2^-2 =
// 0.75 and so 250. The fraction is cut off after scaling, so a negative change is also rounded
// towards the start.
int32_t EaseOutExpo(double milliseconds, int32_t from, int32_t change, double duration)
{
    // The curve by itself stops at 1 - 2^-10 of the change: 200 would be cut to 199. This branch
    // is what makes the end exact.
    if (milliseconds >= duration) return from + change;
    return from + static_cast<int32_t>(change * (1.0 - std::pow(2.0, -10.0 * milliseconds / duration)));
}

bool IsDocumentationFile(const fs::path& file)
{
    // Lower case and with the leading dot, to match what std::filesystem's extension() returns
    // once it is lowered.
    static const char* const kDocuments[] = {".pdf", ".txt", ".html", ".htm", ".rtf", ".md", ".odt", ".doc",
                                             ".docx", ".png", ".jpg", ".jpeg", ".gif", ".xml", ".csv"};
    std::error_code error;
    // The status is that of the entry itself, not of a link's target. A symbolic link is therefore
    // no regular file and is refused, whatever its name or target.
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status)) return false;
    // An executable file is never handed to the desktop's opener.
    if ((status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none)
        return false;
    const std::string extension = libraryItemLower(file.extension().string());
    return std::find_if(std::begin(kDocuments), std::end(kDocuments),
                        [&](const char* known) { return extension == known; }) != std::end(kDocuments);
}

// Finds the record by its ids, so a queued caller need not hold a record pointer. The checks come
// before any change to the record: a cancelled dialog, an unreadable folder or a folder of another
// product returns false and leaves the record as it was. True tells the caller that the list has
// to be rebuilt.
bool LocateLibraryContent(PanelFormServices* forms, OV::VUX::ResourceManager* resources, int32_t libraryId,
                          int32_t subId)
{
    BLibraryInfo* library = BLibraryInfo::Find(static_cast<uint32_t>(libraryId), static_cast<uint32_t>(subId));
    if (library == nullptr) return false;
    const BPath chosen = BrowseForFolder(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr,
                                         resources, BPath(),
                                         TranslateText("Library Content Missing"));
    if (chosen.IsEmpty()) return false;
    const fs::path folder = libraryItemFolder(chosen);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) {
        // The text is held in a variable because the call takes both its pointer and its size. The
        // title's temporary string lives until the end of the call, which is long enough for its
        // c_str().
        const std::string text = TranslateText("The chosen folder cannot be read.");
        OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonOK, OV::GP::kButtonOK, OV::GP::kIconWarning,
                               TranslateText("Library Content Missing").c_str());
        return false;
    }
    // A registry product's library is installed where its identification
    // file (a monolith with the product's information) or its information
    // file lies.
    fs::path libraryFile = folder / (library->GetName() + ".ovcnt");
    // The second name is tried when the first is no regular file. If neither exists, the registry
    // step below is skipped and the folder is still taken.
    if (!fs::is_regular_file(libraryFile, error)) libraryFile = folder / (library->GetName() + "_info.qzx");
    constexpr int32_t kAnotherProduct = 1;
    // The location is recorded as part of the condition, and just the one result that means
    // another product refuses the folder; other results let it through.
    if (fs::is_regular_file(libraryFile, error) &&
        ProductInfoService::Get().RecordProductLocation(library->GetLibraryId(), libraryFile.string()) == kAnotherProduct) {
        const std::string text = TranslateText("The chosen folder holds another library.");
        OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonOK, OV::GP::kButtonOK, OV::GP::kIconWarning,
                               TranslateText("Library Content Missing").c_str());
        return false;
    }
    BPath content = BPath::FromFileSystemPath(folder, true);
    library->SetContentFolder(content);
    // The new flag is added with OR so that the record's other flags survive.
    library->SetFlags(library->GetFlags() | BLibraryInfo::kContentFolderChanged);
    library->StoreContentFolder();
    library->StoreState();
    return true;
}

// The host keeps a pointer to the form and the form one back to the host. The form needs it to
// resize the host's rectangle along with its own.
OV::VUX::Form* LibraryItemSFC::createForm()
{
    box = new LibraryItem();
    box->hostControl = this;
    return box;
}

// Looks up the controls once and keeps their pointers. Any of them may be null, when the id is
// absent or the control has another type, so the other methods test before use. A repeated call
// returns at once and thus does not register the listener twice.
void LibraryItem::initialize()
{
    if (isInitialised()) return;
    // A static member, so the value applies to all library lists and not just to this box's own.
    LibraryList::libraryIconPictureId = kLibraryIconPicture;
    OV::VUX::Form::initialize();
    // Taken before anything is expanded. UpdateExpansion returns to this height when the box
    // collapses, so it must not be read again later.
    collapsedHeight = getSize().height;
    background = findControl(1);
    nameLabel = findControl(2);
    notFoundText = findControl(3);
    categoriesLabel = findControl(kCategoriesId);
    instrumentsSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kInstrumentsId));
    multisSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kMultisId));
    pictureLabel = findControl(6);
    fileList = dynamic_cast<LibraryList*>(findControl(kFileListId));
    notFoundIcon = findControl(12);
    hideSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kHideId));
    locateSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kLocateId));
    contextMenu = dynamic_cast<ButtonMenuControl2*>(findControl(kContextMenuId));
    listBackground = findControl(17);
    notFoundOverlay = findControl(20);
    optionsMenu = dynamic_cast<ButtonMenuControl2*>(findControl(kOptionsMenuId));
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{
             instrumentsSwitch, multisSwitch, hideSwitch, locateSwitch, optionsMenu, fileList, contextMenu})
        if (control != nullptr) control->addListener(this);
    if (fileList != nullptr) {
        OV::VUX::FontManager* fonts = getResourceManager() != nullptr ? getResourceManager()->getFontManager() : nullptr;
        fileList->getCellItem().setFontId(kLibraryListFont, fonts);
        fileList->setColumn(0, "", 400);
        fileList->setSelectionMode(2);
        fileList->setRowsDraggable(true);
        fileList->setSortOnHeaderClick(false);
        // The box grows with its rows: nothing scrolls inside it.
        fileList->setHorizontalScrollBarMode(0);
        fileList->setVerticalScrollBarMode(0);
    }
    if (contextMenu != nullptr) {
        // The button itself stays hidden and serves as the holder of the menu, which
        // onFileListEvent opens at the mouse position.
        contextMenu->setVisible(false);
        contextMenu->getMenu().clearMenu();
        contextMenu->getMenu().addEntry({}, TranslateText("Open containing folder"), "", 1);
    }
    libraryItemShow(fileList, false);
    libraryItemShow(listBackground, false);
}

// Clearing the filled mark lets SetLibrary fill the form again; while it is set, that method
// ignores its arguments.
void LibraryItem::release()
{
    dragPayload.reset();
    filled = false;
    OV::VUX::Form::release();
}

// Fills the box from its record, once until release. Null arguments are ignored and leave the box
// open to a later call. The order matters: the list's mode is settled before HasMultis reads it,
// and the controls' visibility before UpdateExpansion, because setSize divides the button row by
// what is visible.
void LibraryItem::SetLibrary(BLibraryInfo* record, BrowserLibraries* owner)
{
    if (filled || record == nullptr || owner == nullptr) return;
    list = owner;
    library = record;
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(nameLabel)) label->setText(record->GetName());
    contentFound = record->GetContentFolder().Exists();
    const fs::path content = libraryItemFolder(record->GetContentFolder());
    std::error_code error;
    // The conversion to a file system path has to succeed and the result has to be a directory; an
    // error from the disk counts as not found.
    contentFound = !content.empty() && fs::is_directory(content, error);
    if (contentFound && fileList != nullptr) {
        fileList->SetLibraryRoot(record->GetContentFolder(), static_cast<int32_t>(record->GetLibraryId()),
                                 static_cast<int32_t>(record->GetSubId()));
        // Instruments is tried first. Without such a folder the list falls back to Browse, and the
        // instruments button takes over as the Browse button.
        fileList->SetMode(LibraryList::kInstruments);
        if (!fileList->HasInstrumentsFolder()) {
            fileList->SetMode(LibraryList::kBrowse);
            if (instrumentsSwitch != nullptr) instrumentsSwitch->setText(TranslateText("Browse"));
        }
        // Folders remembered from an earlier run, when they still lie inside the library.
        for (int32_t mode = 0; mode < 3; ++mode) {
            const fs::path remembered = libraryItemFolder(record->GetRememberedFolder(mode));
            if (remembered.empty()) continue;
            const fs::path relative = remembered.lexically_relative(content);
            // The comparison works on the path text alone. With content /lib/A, a remembered
            // /lib/A/Instruments/Keys becomes Instruments/Keys and is used, while /lib/B becomes
            // ../B and is dropped. An empty result, as between different roots, is dropped too.
            if (!relative.empty() && *relative.begin() != "..") fileList->SetCurrentFolder(mode, relative);
        }
    }
    // The categories share the place of the missing-content message.
    std::string categoriesText;
    if (contentFound) {
        const std::vector<std::string> categories =
            ProductInfoService::Get().ProductInstrumentCategories(record->GetLibraryId());
        // The heading goes before the first category and a comma before the others, as in
        // "Categories: Keys, Strings". Without categories the text stays empty and the label is
        // hidden below.
        for (const std::string& category : categories)
            categoriesText += (categoriesText.empty() ? TranslateText("Categories") + ": " : ", ") + category;
    }
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(categoriesLabel)) label->setText(categoriesText);
    libraryItemShow(categoriesLabel, !categoriesText.empty());
    libraryItemShow(instrumentsSwitch, contentFound);
    libraryItemShow(multisSwitch, contentFound && HasMultis());
    libraryItemShow(locateSwitch, !contentFound);
    libraryItemShow(hideSwitch, !contentFound);
    libraryItemShow(notFoundText, !contentFound);
    libraryItemShow(notFoundIcon, !contentFound);
    libraryItemShow(notFoundOverlay, !contentFound);
    UpdatePicture();
    UpdateExpansion();
    filled = true;
}

// True when the Multis folder holds at least one entry of any type. Browse mode has no separate
// Multis view, so the answer there is false.
bool LibraryItem::HasMultis() const
{
    if (fileList == nullptr || fileList->GetMode() == LibraryList::kBrowse || library == nullptr) return false;
    const fs::path multis = libraryItemFolder(library->GetContentFolder()) / "Multis";
    std::error_code error;
    if (!fs::is_directory(multis, error)) return false;
    // An iterator that could not be opened equals the end iterator, so an unreadable folder counts
    // as empty.
    return fs::directory_iterator(multis, error) != fs::directory_iterator();
}

// One animation step: the width stays, the children are laid out for the new height, and the
// host's bottom edge follows while its top left corner stays in place.
void LibraryItem::applyHeight(int32_t height)
{
    OV::VUX::Form::setSize({getSize().width, height});
    setSize({getSize().width, height});
    if (hostControl != nullptr) {
        const OV::GP::Rect rect = hostControl->getRect();
        if (rect.height() != height) hostControl->setRect({rect.left, rect.top, rect.right, rect.top + height});
    }
}

// Brings controls and heights in line with the expanded flag and the list's mode. It does not jump
// to a new height but sets a target for onEvent to approach. Call it after the rows have changed,
// since the list's height is derived from the row count.
void LibraryItem::UpdateExpansion()
{
    libraryItemShow(fileList, expanded);
    libraryItemShow(listBackground, expanded);
    const int32_t mode = fileList != nullptr ? fileList->GetMode() : 0;
    if (instrumentsSwitch != nullptr) instrumentsSwitch->setState(expanded && mode != LibraryList::kMultis ? 1 : 0);
    if (multisSwitch != nullptr) multisSwitch->setState(expanded && mode == LibraryList::kMultis ? 1 : 0);
    int32_t target = collapsedHeight;
    if (fileList != nullptr) {
        const OV::GP::Rect rect = fileList->getRect();
        const int32_t rows = fileList->getRowCount();
        // Three rows of height 18 give 3 * (18 + 2) + 4 = 64. An empty list still gets the height
        // of one row.
        const int32_t height = std::max(1, rows) * (fileList->getRowHeight() + 2) + 4;
        fileList->setRect({rect.left, rect.top, getSize().width - rect.left, rect.top + height});
        fileList->setColumnWidth(0, std::max(20, getSize().width - 2 * rect.left - 4));
        if (listBackground != nullptr)
            listBackground->setRect({0, rect.top - 2, getSize().width, rect.top + height + 2});
        if (expanded) target = rect.top + height + 7;
    }
    // The tick count restarts with each new target, so the easing begins slowly again. Nothing is
    // started when the box already has the wanted height.
    if (target != getSize().height) {
        targetHeight = target;
        heightTicks = 0;
    }
    // The size is unchanged, but the call lays the children out again, which is needed after
    // visibility or content has changed.
    setSize(getSize());
    if (hostControl != nullptr) {
        const OV::GP::Rect rect = hostControl->getRect();
        hostControl->setRect({rect.left, rect.top, rect.left + getSize().width, rect.top + getSize().height});
    }
}

// Handles a press on the Instruments or Multis button outside Browse mode. A new mode, or a
// collapsed box, loads the list and expands; the shown mode collapses. Returns -1 when the list
// cannot be refreshed, otherwise 0.
int32_t LibraryItem::SelectListMode(int32_t mode)
{
    OV::VUX::SwitchControl* button = mode == LibraryList::kMultis ? multisSwitch : instrumentsSwitch;
    if (button == nullptr || fileList == nullptr || button->getState() == 0) {
        // A press on the lit button of the shown mode arrives with the state off: it collapses.
        if (button != nullptr && expanded && fileList != nullptr && fileList->GetMode() == mode) {
            expanded = false;
            UpdateExpansion();
            if (list != nullptr) list->LayoutItems();
        }
        return 0;
    }
    if (fileList->GetMode() != mode || !expanded) {
        fileList->SetMode(mode);
        if (fileList->Refresh() != 0) {
            // The expanded flag is left as it was; this call sets the buttons back to match it,
            // since the press has already changed one of them.
            UpdateExpansion();
            return -1;
        }
        expanded = true;
    } else {
        expanded = false;
    }
    UpdateExpansion();
    if (list != nullptr) list->LayoutItems();
    return 0;
}

// Lays the children out for a given width. Stretched controls get a right margin equal to their
// left one, and the button row is divided among the buttons that apply to the current state.
void LibraryItem::setSize(OV::UIA::Size size)
{
    OV::VUX::Form::setSize(size);
    const int32_t w = size.width;
    for (OV::VUX::Control* control : {background, nameLabel, categoriesLabel, notFoundOverlay}) {
        if (control == nullptr) continue;
        const OV::GP::Rect rect = control->getRect();
        control->setRect({rect.left, rect.top, w - rect.left, rect.bottom});
    }
    if (background != nullptr) background->setRect({0, 0, w, size.height});
    if (pictureLabel != nullptr) pictureLabel->setRect({0, 0, w, 98});
    if (notFoundText != nullptr && notFoundIcon != nullptr) {
        const OV::GP::Rect icon = notFoundIcon->getRect();
        const OV::GP::Rect text = notFoundText->getRect();
        notFoundText->setRect({icon.right + 4, text.top, w - 6, text.bottom});
    }
    const bool optionsShown = optionsMenu != nullptr && optionsMenu->isVisible();
    const int32_t optionsWidth = optionsMenu != nullptr ? optionsMenu->getRect().width() : 0;
    // The options button takes its width and one more pixel from the row, but only while visible.
    // At width 300 with a button 20 wide, 279 remain for the others.
    const int32_t row = w - (optionsShown ? optionsWidth + 1 : 0);
    int32_t right = 4;
    const auto place = [&](OV::VUX::Control* control, int32_t left, int32_t width) {
        if (control == nullptr) return;
        const OV::GP::Rect rect = control->getRect();
        control->setRect({left, rect.top, left + width, rect.bottom});
        // Remembers the rightmost edge placed so far, from which the options button gets its
        // position.
        right = std::max(right, left + width);
    };
    if (!contentFound) {
        place(locateSwitch, 4, (row - 7) / 2 - 2);
        place(hideSwitch, 4 + (row - 7) / 2, (row - 7) / 2 - 2);
    } else if (multisSwitch != nullptr && multisSwitch->isVisible()) {
        place(instrumentsSwitch, 4, (row - 7) / 2 - 2);
        // The second button takes the remainder, so an odd pixel is not lost. For a row of 279
        // both are 134 wide, at 4 and 140; for 280 the second is 135.
        place(multisSwitch, 4 + (row - 7) / 2, row - 7 - (row - 7) / 2 - 2);
    } else {
        place(instrumentsSwitch, 4, row - 10);
    }
    if (optionsMenu != nullptr) place(optionsMenu, right + 2, optionsWidth);
    if (fileList != nullptr) {
        const OV::GP::Rect rect = fileList->getRect();
        fileList->setRect({rect.left, rect.top, w - rect.left, rect.bottom});
    }
}

// Advances the height animation by one step per tick. A target of 0 means that none is running,
// and the event goes on to the base class in either case.
bool LibraryItem::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && targetHeight != 0) {
        const int32_t height = getSize().height;
        // Reaching the target takes one more tick to be noticed; the target is cleared then,
        // without another layout.
        if (height == targetHeight) {
            targetHeight = 0;
        } else {
            ++heightTicks;
            // The curve starts from the current height, not from where the animation began, so
            // each step covers a share of what is left. From 100 towards 300 with 100 of 500
            // milliseconds run, the step goes to 250, and the next one starts there.
            int32_t h = EaseOutExpo(AnimationMilliseconds(heightTicks), height, targetHeight - height, kAnimationMilliseconds);
            const bool growing = targetHeight > height;
            // Overshoot is cut to the target. A gap of one pixel is closed directly, because the
            // easing would cut its fraction to 0 and hold the box still until the full duration
            // had passed.
            if ((growing && h >= targetHeight) || (!growing && h <= targetHeight) || std::abs(targetHeight - height) <= 1)
                h = targetHeight;
            applyHeight(h);
            if (list != nullptr) {
                list->LayoutItems();
                // The growing box comes into view, its top staying in view.
                if (hostControl != nullptr) {
                    const OV::GP::Rect rect = hostControl->getRect();
                    const int32_t top = list->VisibleTop();
                    const int32_t bottom = list->VisibleBottom();
                    if (rect.top > top && rect.bottom > bottom) {
                        // Scrolls no further than brings either the bottom or the top to its edge.
                        // With a view from 0 to 400, a box at 150 to 460 moves by 60, and one at
                        // 150 to 700 by 150, which puts its top at the upper edge.
                        const int32_t by = std::min(rect.top - top, rect.bottom - bottom);
                        const OV::GP::Point offset = list->getScrollOffset();
                        list->setScrollPosition({offset.x, offset.y - by}, false);
                    }
                }
            }
        }
    }
    return OV::VUX::Form::onEvent(event, record, extra);
}

void LibraryItem::Hide()
{
    // Copied to locals because the queued function must not reach through this form, which the
    // rebuild may have removed. List and record have to outlive the queue.
    BrowserLibraries* owner = list;
    BLibraryInfo* record = library;
    if (owner == nullptr || record == nullptr) return;
    // Queued: the box goes with the rebuild, after its own event has run.
    OV::UIA::InvokeInGuiThread::Invoke(
        [owner, record] {
            record->SetUserRemoved(true);
            record->StoreState();
            owner->Rebuild();
            owner->LayoutItems();
        },
        false);
}

// Starts a copy drag of the selected paths. The payload object is kept between drags and emptied
// first, so no earlier selection remains in it; without a usable selection no drag starts.
bool LibraryItem::StartFileDrag()
{
    if (fileList == nullptr) return false;
    if (!dragPayload) dragPayload = std::make_shared<BrowserListDropData>();
    dragPayload->Clear();
    std::vector<BPath> paths;
    if (!fileList->GetSelectedPaths(paths)) return false;
    for (const BPath& path : paths) dragPayload->AddItem(path, libraryItemKind(path));
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    OV::UIA::startInternalDrag(dragPayload, OV::UIA::Event::kDropCopy, frame != nullptr ? frame->getWindowOf() : nullptr,
                               nullptr, nullptr);
    return true;
}

void LibraryItem::ShowFileInfo(const BPath& path)
{
    FileInfoRecord record;
    record.fileName = path.GetFileName().ToString();
    const int32_t mode = fileList != nullptr ? fileList->GetMode() : LibraryList::kBrowse;
    record.formatText = mode == LibraryList::kInstruments ? "Instrument" : mode == LibraryList::kMultis ? "Multi" : "???";
    if (!ReadInstrumentFileInfo(record, path)) record.kind = FileInfoRecord::kNoInfo;
    if (auto* forms = dynamic_cast<PanelFormServices*>(OV::VUX::DETAIL::formManagerOf(this)))
        forms->ShowFileInfo(record);
}

// Adds one group of a folder's entries per call: pass 1 the PDF files, pass 2 the subfolders, pass
// 0 the other documents. Callers run 1, 2, 0, so a folder with b.txt, a.pdf and Extra lists a.pdf,
// a separator, the Extra submenu, then b.txt. Files are sorted by name; subfolders come in
// directory order.
void LibraryItem::AddDocumentationEntries(const fs::path& folder, OV::VUX::PopupMenuControl& menu,
                                          const OV::VUX::DETAIL::MenuPath& path, int32_t pass, int32_t depth)
{
    std::error_code error;
    std::vector<fs::path> collected;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        // Kept apart from the loop's own error, which would end the iteration. An entry whose
        // status cannot be read is skipped instead.
        std::error_code statusError;
        // Links are not followed, so a link to a folder gets no submenu and cannot lead the
        // recursion in a circle.
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(status)) {
            // The top folder has depth 0 and a folder at depth 8 opens no further submenus, which
            // bounds the recursion.
            if (pass != 2 || depth >= 8) continue;
            menu.addMenuEntry(path, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
            OV::VUX::DETAIL::MenuPath sub;
            menu.addSubMenu(sub, path, name, -1);
            for (const int32_t next : {1, 2, 0}) AddDocumentationEntries(it->path(), menu, sub, next, depth + 1);
            continue;
        }
        if (pass == 2 || !IsDocumentationFile(it->path())) continue;
        const bool pdf = libraryItemLower(it->path().extension().string()).find("pdf") != std::string::npos;
        // Keeps PDFs in pass 1 and everything else in pass 0; pass 2 has already left the loop
        // body above.
        if (pdf == (pass == 1)) collected.push_back(it->path());
    }
    std::sort(collected.begin(), collected.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const fs::path& file : collected) {
        // The entry's id is its index in the list. The list keeps growing through all passes and
        // submenus, so ids do not repeat between folders.
        const auto id = static_cast<int32_t>(documentationFiles.size());
        documentationFiles.push_back(file);
        menu.addEntry(path, file.filename().string(), "", id);
    }
}

// Rebuilds the menu from the disk. Returns -1, with the old menu untouched, when there is no
// content folder or no menu control.
int32_t LibraryItem::BuildOptionsMenu()
{
    if (!contentFound || library == nullptr || optionsMenu == nullptr) return -1;
    const fs::path content = libraryItemFolder(library->GetContentFolder());
    if (content.empty()) return -1;
    OV::VUX::PopupMenuControl& menu = optionsMenu->getMenu();
    menu.clearMenu();
    // Emptied together with the menu, because the documentation entries' ids are positions in this
    // list.
    documentationFiles.clear();
    menu.addEntry({}, TranslateText("Open containing folder"), "", kOpenFolderEntry);
    menu.addEntry({}, TranslateText("Hide library"), "", kHideEntry);
    optionsMenu->setEnabled(true);
    std::error_code error;
    const fs::path documentation = content / "Documentation";
    // A Documentation entry that is a link or is missing adds neither the separator nor any
    // documents.
    if (fs::is_directory(fs::symlink_status(documentation, error))) {
        menu.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
        for (const int32_t pass : {1, 2, 0}) AddDocumentationEntries(documentation, menu, {}, pass, 0);
    }
    return 0;
}

// The id is checked against the list, so an unknown one does nothing and returns false.
bool LibraryItem::OpenDocumentation(int32_t entryId)
{
    if (entryId < 0 || entryId >= static_cast<int32_t>(documentationFiles.size())) return false;
    const fs::path& file = documentationFiles[static_cast<size_t>(entryId)];
    // Asked again because the file may have been replaced or made executable since the menu was
    // built.
    if (!IsDocumentationFile(file)) return false;
    return OV::UIA::openWith(file.string());
}

// Reached from onControlEvent for the list's own id, so fileList is set here. The result tells
// that method whether the event was handled and the list's drag state is to be reset.
bool LibraryItem::onFileListEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::VUX::SimpleListNotice::kDragStart: return StartFileDrag();
    case OV::VUX::SimpleListNotice::kRowSelected:
    case OV::VUX::SimpleListNotice::kRowDeselected: {
        const auto* info = static_cast<const OV::VUX::SimpleListEventInfo*>(data);
        if (info != nullptr) fileList->HighlightRow(info->row, code == OV::VUX::SimpleListNotice::kRowSelected);
        if (code == OV::VUX::SimpleListNotice::kRowSelected) {
            std::vector<BPath> paths;
            fileList->GetSelectedPaths(paths);
            // Information is shown for the first file of the whole selection, which need not be
            // the row just clicked. A selection of folders alone leaves the display as it is.
            const auto file = std::find_if(paths.begin(), paths.end(), [](const BPath& p) { return p.IsFile(); });
            if (file != paths.end()) ShowFileInfo(*file);
        }
        return false;
    }
    case LibraryListNotice::kFolderShown:
        // Another folder means another row count, so the target height is computed anew before the
        // list lays its boxes out.
        UpdateExpansion();
        if (list != nullptr) list->LayoutItems();
        return true;
    case LibraryListNotice::kFileOpened: {
        const auto* info = static_cast<const LibraryListEventInfo*>(data);
        return info != nullptr && list != nullptr && list->LoadLibraryFile(info->path);
    }
    case LibraryListNotice::kContextMenu: {
        const auto* info = static_cast<const LibraryListEventInfo*>(data);
        const auto* mouse = info != nullptr ? static_cast<const OV::UIA::MouseButtonRecord*>(info->event) : nullptr;
        if (contextMenu == nullptr || mouse == nullptr) return true;
        // The position arrives in form coordinates and the menu is opened in window coordinates.
        OV::GP::Point at{mouse->x, mouse->y};
        formPointToWindow(at);
        if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this))
            contextMenu->getMenu().showAtPoint(at, manager);
        return true;
    }
    case LibraryListNotice::kFolderChanged: {
        const auto* info = static_cast<const LibraryListEventInfo*>(data);
        // Remembered per mode; SetLibrary reads it back when a box is next filled from this
        // record.
        if (info != nullptr && library != nullptr) library->SetRememberedFolder(info->mode, info->path);
        return true;
    }
    default: return false;
    }
}

// Entry point for the box's child controls. Events are dropped while the list animates its boxes.
// Menu opening notices return early with true and so bypass the drag reset at the end, which runs
// for other handled events.
bool LibraryItem::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == 100004 || code == 100005) return false;
    // The boxes stay put while the list moves one of them.
    if (list != nullptr && list->IsAnimating()) return false;
    bool handled = false;
    switch (controlId) {
    case kInstrumentsId:
    case kMultisId:
        if (code != OV::VUX::ControlNotice::kValueChanged || !contentFound || fileList == nullptr) break;
        handled = true;
        if (fileList->GetMode() != LibraryList::kBrowse) {
            SelectListMode(controlId == kInstrumentsId ? LibraryList::kInstruments : LibraryList::kMultis);
        } else if (instrumentsSwitch != nullptr && instrumentsSwitch->getState() != 0 && !expanded) {
            if (fileList->Refresh() == 0) expanded = true;
            UpdateExpansion();
            if (list != nullptr) list->LayoutItems();
        } else {
            expanded = false;
            UpdateExpansion();
            if (list != nullptr) list->LayoutItems();
        }
        break;
    case kFileListId: handled = onFileListEvent(code, data); break;
    case kHideId:
        if (code != OV::VUX::ControlNotice::kValueChanged) break;
        Hide();
        handled = true;
        break;
    case kLocateId: {
        if (code != OV::VUX::ControlNotice::kValueChanged || library == nullptr) break;
        const int32_t id = static_cast<int32_t>(library->GetLibraryId());
        const int32_t sub = static_cast<int32_t>(library->GetSubId());
        BrowserLibraries* owner = list;
        auto* forms = dynamic_cast<PanelFormServices*>(OV::VUX::DETAIL::formManagerOf(this));
        OV::VUX::ResourceManager* resources = getResourceManager();
        // The dialog runs after this event has finished. The library is passed by its two ids and
        // looked up again then, and the box itself is not captured because a rebuild may remove
        // it.
        OV::UIA::InvokeInGuiThread::Invoke(
            [forms, resources, owner, id, sub] {
                if (LocateLibraryContent(forms, resources, id, sub) && owner != nullptr) owner->Rebuild();
            },
            false);
        handled = true;
        break;
    }
    case kContextMenuId: {
        if (code == ButtonMenuControl2::kOpeningNotice) return true;
        if (code != ButtonMenuControl2::kChoiceNotice || fileList == nullptr) break;
        std::vector<BPath> paths;
        // Marked as handled even if nothing is selected, so the drag state is still reset.
        handled = true;
        if (!fileList->GetSelectedPaths(paths)) break;
        // A file shows in its folder (one inside a container as the container
        // file); a folder's parent opens, where it shows among its siblings.
        BPath shown = paths.front();
        if (!shown.IsFile() && shown.GetContainerFilePath().IsEmpty()) shown.RemoveTrailingFolders(1);
        ShowInFileBrowser(shown);
        break;
    }
    case kOptionsMenuId: {
        if (code == ButtonMenuControl2::kOpeningNotice) {
            // Built at the moment of opening, so the entries reflect the documents on disk at that
            // time.
            BuildOptionsMenu();
            return true;
        }
        if (code != ButtonMenuControl2::kChoiceNotice || optionsMenu == nullptr) break;
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        handled = true;
        if (choice == nullptr || choice->trigger.event == nullptr) break;
        const int32_t id = getEventEntryId(optionsMenu->getMenu(),
                                           *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        if (id == kOpenFolderEntry && library != nullptr) {
            // The folder may have gone since the menu was built, so it is checked again before it
            // is shown.
            if (library->GetContentFolder().IsExistingFolder()) ShowInFileBrowser(library->GetContentFolder());
        }
        else if (id == kHideEntry) Hide();
        else OpenDocumentation(id);
        break;
    }
    default: break;
    }
    if (handled && list != nullptr) list->ResetDrag();
    return handled;
}
