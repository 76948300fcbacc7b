// The Files tab's own parts on top of the file view: the view menu, the
// quick-jump slots, the refresh and navigator switches, the automatic
// refresh and the list read again after the program wrote into its folder.

#include "tessaroui/browser/BrowserViewFiles.h"

#include "formats/files/BAppSettings.h"
#include "tessaroui/browser/FolderChangeWatch.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/FileTree.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/TreeControl.h"
#include "vux/core/src/menus/MenuEntry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

// BPath::GetType of a converter's path: never a quick-jump folder.
constexpr int32_t kFilesTabSpecialPathType = 4;
// Gives the index of the quick-jump slot in use, or -1 when the stored index does not fit the
// list. With four slots a stored 4 gives -1, and so does any index while the list is empty.
// Callers take a negative result as "no slot" and must test it before indexing.
int32_t filesTabSlot()
{
    const BAppSettings& settings = BAppSettings::Get();
    const auto count = static_cast<int32_t>(settings.lastBrowserPathFiles.size());
    const int32_t slot = settings.idxLastBrowserPathFiles;
    return slot >= 0 && slot < count ? slot : -1;
}

// The lock state is a bit mask with one bit for each slot: slot 2 is locked when the value holds
// 4. The test for a negative slot comes first, so -1 is never used as a shift count and counts as
// unlocked.
bool filesTabSlotLocked(int32_t slot)
{
    return slot >= 0 && (BAppSettings::Get().lockStateLastBrowserPathFiles & (1 << slot)) != 0;
}

// The command id is set before the entry moves into the menu, since the pointer is empty
// afterwards. The same id comes back through getEventEntryId when the entry is chosen, and
// RunViewCommand acts on it.
void filesTabAddItem(OV::VUX::PopupMenuControl& menu, const std::string& text, int32_t command, bool checked)
{
    std::unique_ptr<OV::VUX::DETAIL::MenuEntry> entry = MakeMenuEntry(text, checked, true, true);
    entry->setCommandId(command);
    menu.addMenuEntry({}, std::move(entry));
}

} // namespace

BrowserViewFiles::BrowserViewFiles() = default;

// Takes the tab off the volume listeners even if release() was not called, so that no notice
// reaches a destroyed object.
BrowserViewFiles::~BrowserViewFiles()
{
    OV::GP::removeVolumeListener(this);
}

// Finds the header controls and connects them. A control the form lacks stays null, which the
// other methods allow for.
void BrowserViewFiles::initialize()
{
    if (isInitialised()) return;
    BrowserViewFileBase::initialize();
    // Removing before adding keeps the tab from being registered twice.
    OV::GP::removeVolumeListener(this);
    OV::GP::addVolumeListener(this);
    viewMenu = dynamic_cast<ButtonMenuControl2*>(findControl(kViewMenuId));
    refreshButton = findControl(kRefreshId);
    navigatorToggle = findControl(kNavigatorToggleId);
    // The casts give the list one element type, as viewMenu has a class of its own.
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(viewMenu), refreshButton, navigatorToggle})
        if (control != nullptr) control->addListener(this);
    if (auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(navigatorToggle)) {
        toggle->setOnTextHighlight(true);
        toggle->setState(WantsNavigator() ? 1 : 0);
    }
    if (viewMenu != nullptr) BuildViewMenu();
    // The header row: the menu, the refresh button and the navigator switch widen together.
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(viewMenu), refreshButton, navigatorToggle})
        if (control != nullptr) topRow.push_back(control);
    // Comes after topRow is filled, because the layout captured is that of the row's controls.
    CaptureRowLayout();
}

void BrowserViewFiles::release()
{
    // Goes first, so that no volume notice starts a refresh while the base class releases its
    // parts.
    OV::GP::removeVolumeListener(this);
    BrowserViewFileBase::release();
}

// Which volume changed does not matter: each notice leads to the same check and full refresh.
void BrowserViewFiles::volumeChanged(int32_t, const OV::GP::VolumeRecord&)
{
    OnVolumesChanged();
}

// Does nothing while the tab is busy, so a volume notice never starts a second refresh inside a
// running one.
void BrowserViewFiles::OnVolumesChanged()
{
    // A tree not read yet is read when the tab is first shown.
    if (IsBusy() || fileTree == nullptr || fileTree->getRoot()->children.empty()) return;
    FullRefresh();
}

bool BrowserViewFiles::WantsNavigator() const
{
    return BAppSettings::Get().browserViewFiles_InfoVisible;
}

// Locks the header along with the base view. Each BeginBusy needs its EndBusy, or the menu and the
// switches stay disabled.
void BrowserViewFiles::BeginBusy()
{
    BrowserViewFileBase::BeginBusy();
    enableHeaderControls(false);
}

void BrowserViewFiles::EndBusy()
{
    BrowserViewFileBase::EndBusy();
    enableHeaderControls(true);
}

// The second separator takes part only while the navigator is shown; otherwise a null stands in
// its place and is skipped.
void BrowserViewFiles::enableHeaderControls(bool enabled)
{
    const bool navigator = IsNavigatorShown();
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(viewMenu), refreshButton, navigatorToggle,
                                      static_cast<OV::VUX::Control*>(contextMenu), separator1,
                                      navigator ? separator2 : nullptr})
        if (control != nullptr) control->setEnabled(enabled);
}

// Writes the folder into the current slot. Without a slot, with a locked one, or with a path that
// has no place in the file system, the old entry stays. The stored text and currentQuickjump
// change together, because OnTreeNodeCollapsed judges the slot by currentQuickjump.
void BrowserViewFiles::RememberQuickjumpPath(const BPath& path)
{
    const int32_t slot = filesTabSlot();
    if (slot < 0 || filesTabSlotLocked(slot) || path.GetType() == kFilesTabSpecialPathType) return;
    std::filesystem::path folder;
    if (!path.ToFileSystemPath(folder)) return;
    BAppSettings::Get().lastBrowserPathFiles[static_cast<size_t>(slot)] = folder.string();
    currentQuickjump = path;
}

// Empties the slot's text but keeps its place in the list, so the indexes and lock bits of the
// other slots still fit. The menu then shows it as empty.
void BrowserViewFiles::ForgetQuickjumpPath()
{
    const int32_t slot = filesTabSlot();
    if (slot < 0 || filesTabSlotLocked(slot)) return;
    BAppSettings::Get().lastBrowserPathFiles[static_cast<size_t>(slot)].clear();
    currentQuickjump = BPath();
}

// A jump path of three elements is forgotten when its parent of two elements collapses. Collapsing
// the jump folder itself compares 3 with 3 and keeps the slot, as that folder's node can still be
// seen.
void BrowserViewFiles::OnTreeNodeCollapsed(OV::VUX::TreeNode* node)
{
    const FileNodeData* data = NodeData(node);
    if (data == nullptr || currentQuickjump.IsEmpty() || currentQuickjump.GetType() == kFilesTabSpecialPathType ||
        data->path.GetType() == kFilesTabSpecialPathType)
        return;
    // Strictly below the collapsed folder: the slot names a folder no longer in sight.
    if (currentQuickjump.GetElementCount() > data->path.GetElementCount() && currentQuickjump.StartsWith(data->path, false))
        ForgetQuickjumpPath();
}

// Builds the whole menu from the settings. It runs at the start, after a command and each time the
// menu opens, the last because RememberQuickjumpPath and ForgetQuickjumpPath change slots without
// touching the menu.
void BrowserViewFiles::BuildViewMenu()
{
    if (viewMenu == nullptr) return;
    OV::VUX::PopupMenuControl& menu = viewMenu->getMenu();
    menu.clearMenu();
    const BAppSettings& settings = BAppSettings::Get();
    filesTabAddItem(menu, TranslateText("show network drives"), kShowNetworkDrives, settings.showNetworkDrivesInBrowser);
    filesTabAddItem(menu, TranslateText("show removable drives"), kShowRemovableDrives,
                    settings.showRemovableDrivesInBrowser);
    menu.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
    const int32_t current = filesTabSlot();
    // The label counts from one and the command from zero: the first slot reads "Quick-jump 1" and
    // carries kFirstQuickjump + 0.
    for (int32_t slot = 0; slot < static_cast<int32_t>(settings.lastBrowserPathFiles.size()); ++slot) {
        const std::string& folder = settings.lastBrowserPathFiles[static_cast<size_t>(slot)];
        char number[16];
        std::snprintf(number, sizeof number, "%d", slot + 1);
        const std::string text = TranslateText("Quick-jump") + " " + number +
                                 (folder.empty() ? "   [empty]  " : "   [" + folder + "]");
        filesTabAddItem(menu, text, kFirstQuickjump + slot, slot == current);
    }
    menu.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
    filesTabAddItem(menu, TranslateText("lock current quickjump"), kLockQuickjump, filesTabSlotLocked(current));
}

// Handles the drive filters, the slot choice and the lock. Any other command returns without a
// rebuild.
void BrowserViewFiles::RunViewCommand(int32_t command)
{
    BAppSettings& settings = BAppSettings::Get();
    if (command == kShowNetworkDrives || command == kShowRemovableDrives) {
        bool& setting =
            command == kShowNetworkDrives ? settings.showNetworkDrivesInBrowser : settings.showRemovableDrivesInBrowser;
        setting = !setting;
        BuildViewMenu();
        FullRefresh();
        return;
    }
    const auto slots = static_cast<int32_t>(settings.lastBrowserPathFiles.size());
    // The upper bound follows the number of slots, so the index stored here always fits the list.
    if (command >= kFirstQuickjump && command < kFirstQuickjump + slots) {
        settings.idxLastBrowserPathFiles = command - kFirstQuickjump;
    } else if (command == kLockQuickjump) {
        const int32_t slot = filesTabSlot();
        if (slot < 0) return;
        // Exclusive-or flips just this slot's bit: a mask of 5 with slot 2 becomes 1, and becomes
        // 5 again the next time.
        settings.lockStateLastBrowserPathFiles ^= 1 << slot;
    } else {
        return;
    }
    BuildViewMenu();
    // The tree is built again and goes to the slot's folder.
    Activate();
}

std::vector<std::string> BrowserViewFiles::ShownFolders() const
{
    std::vector<std::string> folders;
    if (fileTree != nullptr) addShownFolders(fileTree->getRoot(), folders);
    return folders;
}

// Collects folders by walking the tree from the given node. A collapsed folder is added itself,
// but nothing below it.
void BrowserViewFiles::addShownFolders(const OV::VUX::TreeNode* node, std::vector<std::string>& out) const
{
    if (node == nullptr) return;
    // Paths of a single element, and those not plain, are left out of the list, yet their children
    // are still visited.
    if (const FileNodeData* data = NodeData(node);
        data != nullptr && data->path.GetType() == BPath::kTypePlain && data->path.GetElementCount() > 1) {
        std::filesystem::path folder;
        // A path ending in a separator has no file name, so its parent is taken: "/Music/Loops/"
        // becomes "/Music/Loops".
        if (data->path.ToFileSystemPath(folder)) out.push_back((folder.has_filename() ? folder : folder.parent_path()).string());
    }
    if (node->expanded == 0) return;
    for (const OV::VUX::TreeNode* child : node->children) addShownFolders(child, out);
}

// Runs on each tick while the tab is visible and refreshes when a shown folder changed.
void BrowserViewFiles::CheckAutoRefresh()
{
    // Counted before the early returns, so busy ticks and ticks with the option off also count as
    // quiet time.
    ++autoRefreshTicks;
    BAppSettings& settings = BAppSettings::Get();
    if (!settings.autoRefreshBrowserX || fileTree == nullptr) {
        folderWatch.reset();
        return;
    }
    if (IsBusy()) return;
    const bool watching = folderWatch != nullptr;
    if (!watching) folderWatch = std::make_unique<FolderChangeWatch>();
    // Folders opened or closed since the last tick are taken in or dropped.
    folderWatch->WatchFolders(ShownFolders());
    // The changes are taken even from a watch made on this tick, but then dropped, so a new watch
    // does not cause a refresh by itself.
    if (!folderWatch->TakeChanges() || !watching) return;
    // The count falls by one for every close span without a refresh, so
    // refreshes now and then never add up to switching the option off.
    const int64_t quiet = (autoRefreshTicks - lastAutoRefreshTick) / kAutoRefreshCloseTicks;
    // With a count of 3 and a gap of two and a half close spans, quiet is 2 and the count becomes
    // 1 + 1 = 2. A gap shorter than one span only adds one.
    autoRefreshBurst = static_cast<int32_t>(std::max<int64_t>(0, autoRefreshBurst - quiet)) + 1;
    lastAutoRefreshTick = autoRefreshTicks;
    // A folder that changes all the time would keep the tab refreshing.
    if (autoRefreshBurst >= kAutoRefreshBurstLimit) {
        settings.autoRefreshBrowserX = false;
        folderWatch.reset();
    }
    // Also runs when the limit was just reached, so the list is up to date before the automatic
    // refresh stops.
    FullRefresh();
}

// Reads the list again only if the file's folder is among the selected tree nodes; otherwise the
// list does not show it.
void BrowserViewFiles::FileWritten(const BPath& file)
{
    if (fileList == nullptr || fileTree == nullptr || IsBusy()) return;
    const BPath folder = file.GetFolder();
    std::vector<OV::VUX::TreeNode*> listed;
    fileTree->getSelectedNodes(listed);
    if (std::none_of(listed.begin(), listed.end(), [&](const OV::VUX::TreeNode* node) {
            const FileNodeData* data = NodeData(node);
            return data != nullptr && data->path == folder;
        }))
        return;
    // The selection is kept by path, not by row, because a new file can shift the rows. A path
    // that is gone is simply not selected again.
    std::set<BPath> chosen;
    for (int32_t row = 0; row < fileList->getRowCount(); ++row)
        if (fileList->isRowSelected(row))
            if (const FileRowData* data = GetRowData(row)) chosen.insert(data->path);
    // Read before the refresh and set back last, so the list stays where the user had scrolled it.
    const OV::GP::Point scrolled = fileList->getScrollOffset();
    RefreshList();
    for (int32_t row = 0; row < fileList->getRowCount(); ++row)
        if (const FileRowData* data = GetRowData(row); data != nullptr && chosen.count(data->path) != 0)
            fileList->selectRow(row, true, false);
    fileList->setScrollPosition(scrolled, false);
}

bool BrowserViewFiles::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The navigator only raises a flag when it is to close. Clearing the flag first means one
    // request is handled once; then setting, switch and layout follow together.
    if (event == OV::VUX::ToolkitEvent::kTick || event == OV::UIA::WindowEvent::kMouseButton) {
        if (InstrumentNavigator* navigator = GetNavigator(); navigator != nullptr && navigator->IsCloseRequested()) {
            navigator->ClearCloseRequest();
            BAppSettings::Get().browserViewFiles_InfoVisible = false;
            if (auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(navigatorToggle)) toggle->setState(0);
            Relayout();
        }
    }
    if (event == OV::VUX::ToolkitEvent::kTick && isVisible()) CheckAutoRefresh();
    return BrowserViewFileBase::onEvent(event, record, extra);
}

bool BrowserViewFiles::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kViewMenuId && viewMenu != nullptr) {
        // Rebuilding here lets the opening menu show the present slots. False leaves the notice
        // unclaimed.
        if (code == ButtonMenuControl2::kOpeningNotice) {
            BuildViewMenu();
            return false;
        }
        if (code != ButtonMenuControl2::kChoiceNotice || data == nullptr) return false;
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        if (choice->trigger.event == nullptr) return true;
        // Translates the chosen entry back into the id that filesTabAddItem gave it.
        RunViewCommand(getEventEntryId(viewMenu->getMenu(),
                                       *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event)));
        return true;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kRefreshId) {
        FullRefresh();
        return true;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kNavigatorToggleId) {
        BAppSettings& settings = BAppSettings::Get();
        // The setting is flipped and the switch then set from it, so the two agree whatever state
        // the click left the switch in.
        settings.browserViewFiles_InfoVisible = !settings.browserViewFiles_InfoVisible;
        if (auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(navigatorToggle))
            toggle->setState(settings.browserViewFiles_InfoVisible ? 1 : 0);
        Relayout();
        return true;
    }
    return BrowserViewFileBase::onControlEvent(controlId, code, data);
}
