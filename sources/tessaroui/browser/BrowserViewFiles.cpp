/*
 * Shows folders in a tree and the contents of the selected ones in a list, with preview, info bar,
 * drag, deletion and loading hanging on the listed rows. Activate reads the top-level folders on a
 * worker and hands them to the UI thread, which builds the tree; deeper folders are read when a
 * node is opened or looked up. Tree nodes and list rows carry raw pointers to records owned by
 * nodeData and rowData, so rebuilding either one ends its records. Opening a folder row only notes
 * its path, and the next tick moves the tree there.
 */
#include "tessaroui/browser/BrowserViewFiles.h"

#include "formats/files/BAppSettings.h"
#include "gp/ThreadPool.h"
#include "platform/FolderListing.h"
#include "platform/KnownFolders.h"
#include "platform/MountedVolumes.h"
#include "tessaroui/browser/BrowserFileInfo.h"
#include "tessaroui/browser/BrowserPreviewSubForm.h"
#include "tessaroui/browser/FileInfoRecord.h"
#include "tessaroui/dialogs/ShowInFileBrowser.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "gp/MessageBox.h"
#include "gp/FilePath.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/FileTree.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace {

constexpr uint32_t kBrowserTreeFont = 7;
constexpr int32_t kUpRowName = 0;

// The sampler's own files and samples; of the other samplers' kinds only kits.
bool filesViewDeletableKind(int32_t kind)
{
    // The range 19 to 42 is taken out again except for 41, which leaves 2 to 8, 17, 18, 41, 43 to
    // 45 and 54. Kind 30, for instance, is family but also converter and is refused.
    const bool family = (kind >= 2 && kind <= 8) || (kind >= 17 && kind <= 45) || kind == 54;
    const bool converter = kind >= 19 && kind <= 42 && kind != 41;
    return family && !converter;
}

// Wider than the deletable kinds: 11 to 14, 48 and 51 can be opened here but not deleted. OpenRow
// asks this before it loads anything.
bool filesViewLoadableKind(int32_t kind)
{
    return (kind >= 2 && kind <= 8) || (kind >= 11 && kind <= 14) || (kind >= 17 && kind <= 45) || kind == 48 ||
           kind == 51 || kind == 54;
}

// The folder a row lives in on disk; for a library container and what it
// holds, the folder holding the container file.
std::filesystem::path filesViewContainingFolder(const FileRowData& data)
{
    std::filesystem::path file;
    // What lies inside a container has no file of its own on disk, so the container's file stands
    // in for it.
    if (data.path.GetType() == BPath::kTypeMonolith) {
        if (!data.path.GetContainerFilePath().ToFileSystemPath(file)) return {};
        return file.parent_path();
    }
    if (!data.path.ToFileSystemPath(file) || file.empty()) return {};
    // A folder row answers with itself, not its parent: folder /a/b and file /a/b/k.wav both give
    // /a/b, and OpenContainingFolders then opens that place once. An empty result means there is
    // no place on disk.
    const bool folder = data.kind == BrowserKind::kFolder || data.kind == BrowserKind::kMarkedFolder;
    return folder ? file : file.parent_path();
}

uint64_t filesViewTime(const FileListEntry& entry)
{
    // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and
    // low 5 give 4294967301.
    return (static_cast<uint64_t>(entry.timeHigh) << 32) | entry.timeLow;
}

FileListEntry filesViewRoot(const std::string& folder, const std::string& name)
{
    FileListEntry entry;
    entry.path = BPath::FromFileSystemPath(folder, true);
    entry.name = name;
    entry.kind = BrowserKind::kFolder;
    return entry;
}

// Moves a separator by the drag, its top kept at `highest` or below and its
// bottom at `lowest` or above.
void filesViewMoveSeparator(OV::VUX::Control* separator, int32_t delta, int32_t highest, int32_t lowest)
{
    if (separator == nullptr) return;
    OV::GP::Rect rect = separator->getRect();
    const int32_t height = rect.height();
    int32_t top = rect.top + delta;
    // Only the limit in the direction of the drag is applied. With a height of 5 and lowest at
    // 236, a drag down stops at top 231; Relayout afterwards enforces both limits.
    if (delta < 0) top = std::max(top, highest);
    else top = std::min(top, lowest - height);
    rect.top = top;
    rect.bottom = top + height;
    separator->setRect(rect);
}

// The tree laid out once for every node added while this lives.
class FilesViewNodeBatch {
public:
    explicit FilesViewNodeBatch(OV::VUX::TreeControl* tree) : tree_(tree)
    {
        if (tree_ != nullptr) tree_->beginNodeBatch();
    }
    ~FilesViewNodeBatch()
    {
        if (tree_ != nullptr) tree_->endNodeBatch();
    }
    FilesViewNodeBatch(const FilesViewNodeBatch&) = delete;
    FilesViewNodeBatch& operator=(const FilesViewNodeBatch&) = delete;

private:
    OV::VUX::TreeControl* tree_;
};

} // namespace

// The flag is shared with the queued steps, which may outlive the view; they read their own copy
// of the pointer before touching any member.
BrowserViewFileBase::BrowserViewFileBase() : alive(std::make_shared<std::atomic<bool>>(true)) {}

BrowserViewFileBase::~BrowserViewFileBase()
{
    // Cleared before the worker goes, so a scan still running hands nothing more to the UI thread
    // and a step already queued there returns at once.
    alive->store(false);
    // The worker's jobs end before the view's members go.
    worker.reset();
}

// A second call returns at once, so listeners and menu entries are not added twice. Each control
// may be missing from the form or be of another type; its pointer is then null, and the methods
// that use it test for that.
void BrowserViewFileBase::initialize()
{
    if (isInitialised()) return;
    BrowserViewFilesAndDB::initialize();
    busyLabel = findControl(kBusyLabelId);
    if (busyLabel != nullptr) busyLabel->setVisible(false);
    fileTree = dynamic_cast<FileTree*>(findControl(kTreeId));
    fileList = dynamic_cast<FileList*>(findControl(kListId));
    if (fileTree != nullptr) {
        fileTree->addListener(this);
        OV::VUX::FontManager* fonts = getResourceManager() != nullptr ? getResourceManager()->getFontManager() : nullptr;
        fileTree->getNodeItem().setFontId(kBrowserTreeFont, fonts);
        const OV::VUX::Font* font = fileTree->getNodeItem().getFont();
        // Two pixels are added to the font's height, with 14 as the least: a font of 11 gives 14,
        // one of 15 gives 17.
        fileTree->setLineHeight(std::max(14, font != nullptr ? font->getLineHeight() + 2 : 14));
        fileTree->setIndentPerLevel(10);
        fileTree->getRoot()->displayText = "<workspace>";
    }
    if (fileList != nullptr) {
        fileList->addListener(this);
        const BAppSettings& settings = BAppSettings::Get();
        fileList->setColumnCount(5);
        fileList->setColumn(0, "", 20);
        fileList->setColumn(1, " Name", std::max(20, settings.widthFBColumn1));
        fileList->setColumn(2, " Size", std::max(20, settings.widthFBColumn2));
        // The stored widths do not follow the column order: tempo is column 3 but widthFBColumn4,
        // date is column 4 but widthFBColumn3. The saving in onControlEvent uses the same
        // crossing, so both places must change together.
        fileList->setColumn(3, " Tempo", std::max(20, settings.widthFBColumn4));
        fileList->setColumn(4, " Date", std::max(20, settings.widthFBColumn3));
        for (int32_t column = 0; column < 5; ++column) fileList->setColumnMinimumWidth(column, 20);
        // Dates are compared by the stored time, since their text need not sort by age. The answer
        // is 0 when a is older, 1 when it is newer and 2 when neither comes first, which includes
        // rows without a record such as "..".
        fileList->SetColumnComparator(4, [](const void* a, const void* b) {
            const auto* x = static_cast<const FileRowData*>(a);
            const auto* y = static_cast<const FileRowData*>(b);
            if (x == nullptr || y == nullptr || x->time == y->time) return 2;
            return x->time < y->time ? 0 : 1;
        });
        // Row 0 is the ".." row that RefreshList adds before the entries, so sorting must leave it
        // in place.
        fileList->SetKeepFirstRow(true);
        // The names take the room a wide browser has.
        fileList->SetStretchColumn(1);
        fileList->setSelectionMode(2);
        fileList->setCellsDraggable(true);
    }
    contextMenu = dynamic_cast<ButtonMenuControl2*>(findControl(kContextMenuId));
    if (contextMenu != nullptr) {
        contextMenu->addListener(this);
        contextMenu->setVisible(false);
        contextMenu->getMenu().clearMenu();
        contextMenu->getMenu().addEntry({}, TranslateText("Delete file(s) physically"), "", kDeleteCommand);
        contextMenu->getMenu().addEntry({}, TranslateText("Open containing folder"), "", kOpenFolderCommand);
    }
    ComputePaneArea();
    // Set last: column width notices are saved to the settings only from here on, so the set-up
    // above cannot overwrite them.
    initialised = true;
}

void BrowserViewFileBase::release()
{
    initialised = false;
    // A root scan still queued belongs to the view as it was: it does nothing now.
    ++scanGeneration;
    // The queued steps run now, while the controls still exist. They find another generation,
    // lower the count of pending scans and build nothing.
    OV::UIA::InvokeInGuiThread::ProcessPending();
    BrowserViewFilesAndDB::release();
}

// The borders are fixed distances from the view's edges: a width of 300 gives a pane from 8 to
// 295. Relayout works from these values, so they must be computed anew after a change of size.
void BrowserViewFileBase::ComputePaneArea()
{
    paneAreaLeft = 8;
    paneAreaTop = paneTop;
    paneAreaRight = getSize().width - 5;
    paneAreaBottom = getSize().height - bottomMargin;
}

// Places everything from the two separators' present tops, which makes the separators themselves
// the memory of the split. Their tops are first brought into range, then the tree, list, navigator
// and preview bar follow from them.
void BrowserViewFileBase::Relayout()
{
    const int32_t width = paneAreaRight - paneAreaLeft;
    if (width <= 0 || !HasLayoutSize()) return;
    const int32_t sep1Height = separator1 != nullptr ? separator1->getRect().height() : 5;
    const int32_t sep2Height = separator2 != nullptr ? separator2->getRect().height() : 5;
    const bool navigator = WantsNavigator() && navigatorControl != nullptr && separator2 != nullptr;
    int32_t sep1Top = separator1 != nullptr ? separator1->getRect().top : (paneAreaTop + paneAreaBottom) / 2;
    int32_t sep2Top = separator2 != nullptr ? separator2->getRect().top : paneAreaBottom;
    // Runs only as the navigator comes into view. With separators 5 high, the first at 200 and the
    // pane ending at 300, the least top for the second is 274 but 236 is the limit, so the split
    // is rebuilt from the bottom: 167 and 231.
    if (navigator && !IsNavigatorShown()) {
        // Room for the navigator: the list keeps at least 64 pixels.
        const int32_t minimum = sep1Top + sep1Height + sep2Height + 64;
        if (paneAreaBottom - 64 < minimum) {
            sep1Top = paneAreaBottom - sep2Height - 128;
            sep2Top = sep1Top + 64;
        } else if (sep2Top < minimum) {
            sep2Top = minimum;
        }
    }
    // Visibility changes only after the block above, whose test for a newly shown navigator relies
    // on the old state.
    if (navigatorControl != nullptr && navigatorControl->isVisible() != navigator) navigatorControl->setVisible(navigator);
    if (separator2 != nullptr && separator2->isVisible() != navigator) separator2->setVisible(navigator);
    // Every pane keeps at least 64 pixels.
    const int32_t listFloor = navigator ? paneAreaBottom - 64 - sep2Height : paneAreaBottom;
    // The upper limit is applied first and the lower one last, so in a pane too short for both the
    // tree keeps its 64 pixels. In the example above the first separator ends at 162, and the list
    // gets 167 to 231.
    sep1Top = std::max(paneAreaTop + 64, std::min(sep1Top, listFloor - 64 - sep1Height));
    const int32_t listTop = sep1Top + sep1Height;
    if (separator1 != nullptr)
        separator1->setRect({paneAreaLeft - 2, sep1Top, paneAreaRight + 2, sep1Top + sep1Height});
    if (upperBackground != nullptr)
        upperBackground->setRect({paneAreaLeft - 2, paneAreaTop, paneAreaRight + 2, sep1Top});
    if (fileTree != nullptr) fileTree->setRect({paneAreaLeft, paneAreaTop + 2, paneAreaRight, sep1Top - 2});
    if (busyLabel != nullptr && fileTree != nullptr) {
        const OV::GP::Rect tree = fileTree->getRect();
        const OV::GP::Rect label = busyLabel->getRect();
        const int32_t x = (tree.left + tree.right - label.width()) / 2;
        const int32_t y = (tree.top + tree.bottom - label.height()) / 2;
        busyLabel->setRect({x, y, x + label.width(), y + label.height()});
    }
    int32_t listBottom = paneAreaBottom;
    if (navigator) {
        // The second separator is placed after the first, because its upper limit hangs on where
        // the list now begins.
        sep2Top = std::max(listTop + 64, std::min(sep2Top, paneAreaBottom - 64 - sep2Height));
        separator2->setRect({paneAreaLeft - 2, sep2Top, paneAreaRight + 2, sep2Top + sep2Height});
        navigatorControl->setRect({paneAreaLeft - 2, sep2Top + sep2Height, paneAreaRight + 2, paneAreaBottom});
        listBottom = sep2Top;
    }
    if (middleBackground != nullptr)
        middleBackground->setRect({paneAreaLeft - 2, listTop, paneAreaRight + 2, listBottom});
    if (fileList != nullptr) fileList->setRect({paneAreaLeft, listTop + 2, paneAreaRight, listBottom - 2});
    if (previewControl != nullptr) {
        const int32_t height = previewControl->getRect().height();
        // The preview bar sits below the pane, in the strip that bottomMargin keeps free, and
        // retains its own height.
        previewControl->setRect({paneAreaLeft - 2, paneAreaBottom + 1, paneAreaRight + 2, paneAreaBottom + 1 + height});
    }
}

// The drag is limited by whatever lies below: the second separator when the navigator shows, the
// pane's end otherwise. Relayout then moves the panes to the new split.
void BrowserViewFileBase::OnSeparator1Dragged(int32_t delta)
{
    const int32_t below = IsNavigatorShown() && separator2 != nullptr ? separator2->getRect().top : paneAreaBottom;
    filesViewMoveSeparator(separator1, delta, paneAreaTop + 64, below - 64);
    Relayout();
}

void BrowserViewFileBase::OnSeparator2Dragged(int32_t delta)
{
    // A hidden separator keeps its place, so a drag must not move it while the navigator is off.
    if (!IsNavigatorShown()) return;
    const int32_t listTop = separator1 != nullptr ? separator1->getRect().bottom : paneAreaTop;
    filesViewMoveSeparator(separator2, delta, listTop + 64, paneAreaBottom - 64);
    Relayout();
}

// Label and tree change places until the top-level folders are in. The list is disabled too, since
// its rows belong to a tree that is being replaced.
void BrowserViewFileBase::BeginBusy()
{
    busy = true;
    if (fileTree != nullptr) {
        fileTree->setVisible(false);
        fileTree->setEnabled(false);
    }
    if (busyLabel != nullptr) busyLabel->setVisible(true);
    if (fileList != nullptr) fileList->setEnabled(false);
}

void BrowserViewFileBase::EndBusy()
{
    busy = false;
    if (fileTree != nullptr) {
        fileTree->setVisible(true);
        fileTree->setEnabled(true);
    }
    if (busyLabel != nullptr) busyLabel->setVisible(false);
    if (fileList != nullptr) fileList->setEnabled(true);
}

namespace {
// Held in a function's static, so the path exists from its first use on and all views share the
// same one.
std::string& filesViewMountTable()
{
    static std::string path = platform::kMountTablePath;
    return path;
}
} // namespace

// Affects scans that start afterwards; a tree already built stays until it is read again.
void BrowserViewFileBase::SetMountTable(std::string path)
{
    filesViewMountTable() = std::move(path);
}

// Activate calls this on the worker and FullRefresh on the UI thread, so it must touch no control.
// The order of the additions is the order of the top-level nodes.
std::vector<FileListEntry> BrowserViewFileBase::ScanRoots() const
{
    std::vector<FileListEntry> roots;
    const auto add = [&](const std::optional<std::string>& folder, const std::string& name) {
        if (!folder || folder->empty()) return;
        uint64_t device = 0;
        uint64_t inode = 0;
        // A folder that cannot be identified on disk is left out, so a stored or mounted path that
        // has gone makes no node.
        if (!platform::folderIdentity(*folder, device, inode)) return;
        roots.push_back(filesViewRoot(*folder, name));
    };
    const std::optional<std::string> home = platform::knownFolderPath(platform::KnownFolder::kHome);
    add(home, "Home");
    for (const auto kind : {platform::KnownFolder::kDesktop, platform::KnownFolder::kDocuments}) {
        const std::optional<std::string> folder = platform::knownFolderPath(kind);
        // The user folders fall back to the home folder when the system names none.
        if (folder && home && *folder != *home) add(folder, std::filesystem::path(*folder).filename().string());
    }
    add(std::string("/"), "/");
    // Fixed volumes lie below "/" already; network and removable ones as the settings say.
    const BAppSettings& settings = BAppSettings::Get();
    for (const platform::MountedVolume& volume : platform::mountedVolumes(filesViewMountTable())) {
        const bool network = (volume.kind & platform::kVolumeNetwork) != 0;
        const bool removable =
            (volume.kind & (platform::kVolumeRemovable | platform::kVolumeOptical | platform::kVolumeFloppy)) != 0;
        // Either reason is enough, and a volume is added at most once: one that is both network
        // and removable appears with just one of the settings on. A volume that is neither is not
        // listed on its own.
        if ((network && settings.showNetworkDrivesInBrowser) || (removable && settings.showRemovableDrivesInBrowser))
            add(volume.mountPoint, volume.mountPoint);
    }
    return roots;
}

FileNodeData* BrowserViewFileBase::NodeData(const OV::VUX::TreeNode* node) const
{
    // The tree's root is given no record here, so callers must expect null, as they must for a
    // null node.
    return node != nullptr ? static_cast<FileNodeData*>(node->userData) : nullptr;
}

// Needs a tree, which its callers test for. The node holds a bare pointer to the record and
// nodeData owns it; growing the vector moves only the owning pointers, so the address stays good
// until nodeData is cleared.
OV::VUX::TreeNode* BrowserViewFileBase::AddFolderNode(OV::VUX::TreeNode* parent, const FileListEntry& entry)
{
    auto data = std::make_unique<FileNodeData>();
    data->path = entry.path;
    data->timeHigh = entry.timeHigh;
    data->timeLow = entry.timeLow;
    OV::VUX::TreeNode* node = fileTree->addNode(parent, entry.name, data.get(), false, nullptr);
    nodeData.push_back(std::move(data));
    return node;
}

void BrowserViewFileBase::CreateRoot(const std::vector<FileListEntry>& roots)
{
    if (fileTree == nullptr) return;
    const FilesViewNodeBatch batch(fileTree);
    for (const FileListEntry& entry : roots) AddFolderNode(fileTree->getRoot(), entry);
    fileTree->getRoot()->expanded = 1;
}

// Reads a folder's children the first time it is needed. False means no children could be added on
// that first reading; a node already filled answers true without a look at the disk.
bool BrowserViewFileBase::PopulateNode(OV::VUX::TreeNode* node)
{
    FileNodeData* data = NodeData(node);
    if (data == nullptr || fileTree == nullptr) return false;
    if (data->filled) return true;
    // Marked before the reading, so a folder that cannot be listed is not tried again until the
    // tree is rebuilt with fresh records.
    data->filled = true;
    std::vector<FileListEntry> folders;
    if (!ListSubfolders(data->path, folders)) return false;
    // A folder reached again below itself (a bind mount, a loop) is not entered.
    uint64_t device = 0;
    uint64_t inode = 0;
    std::vector<std::pair<uint64_t, uint64_t>> above;
    // The walk begins at the node itself and goes up, collecting device and inode, which stay the
    // same whatever path leads to a folder. Only ancestors count: the same folder may still appear
    // in two separate branches.
    for (const OV::VUX::TreeNode* at = node; at != nullptr; at = at->parent) {
        const FileNodeData* up = NodeData(at);
        std::filesystem::path folder;
        if (up != nullptr && up->path.ToFileSystemPath(folder) && platform::folderIdentity(folder.string(), device, inode))
            above.emplace_back(device, inode);
    }
    const FilesViewNodeBatch batch(fileTree);
    for (const FileListEntry& entry : folders) {
        std::filesystem::path folder;
        if (entry.path.ToFileSystemPath(folder) && platform::folderIdentity(folder.string(), device, inode) &&
            std::find(above.begin(), above.end(), std::make_pair(device, inode)) != above.end())
            continue;
        AddFolderNode(node, entry);
    }
    return !node->children.empty();
}

// Starts the tab afresh and returns before the folders are there. Until the step below has run,
// the tree is hidden behind the busy label and the list is disabled.
void BrowserViewFileBase::Activate()
{
    BrowserView::Activate();
    if (fileTree == nullptr) return;
    nodeData.clear();
    fileTree->clearChildren(fileTree->getRoot());
    ClearList();
    // Nothing is listed now, so the info bar tells of no file.
    SelectionChanged(nullptr);
    const BAppSettings& settings = BAppSettings::Get();
    // The slot comes from the settings and may lie outside the array, so it is clamped before it
    // is used as an index.
    const int32_t slot = std::clamp(settings.idxLastBrowserPathFiles, 0, static_cast<int32_t>(settings.lastBrowserPathFiles.size()) - 1);
    currentQuickjump = BPath();
    const std::string& stored = settings.lastBrowserPathFiles[static_cast<size_t>(slot)];
    // An empty entry or "@" means no folder is remembered, and the tree then opens with nothing
    // selected.
    if (!stored.empty() && stored != "@") currentQuickjump = BPath::FromFileSystemPath(stored, true);
    BeginBusy();
    if (!worker) worker = OV::GP::ThreadPool::create(1);
    std::shared_ptr<std::atomic<bool>> token = alive;
    // Copied on the UI thread now and compared when the step runs, so a release in between makes
    // the step stale.
    const int32_t generation = scanGeneration;
    const auto step = [this, token, generation](std::vector<FileListEntry> roots) {
        if (!token->load()) return;
        // Counted down before the tests, since a stale step must still leave the count right.
        // After two quick activations the first step goes from 2 to 1 and returns, the second
        // reaches 0 and builds the tree once.
        --rootScansPending;
        if (generation != scanGeneration || rootScansPending > 0) return;
        CreateRoot(roots);
        if (!currentQuickjump.IsEmpty()) {
            // FindTreeNode needs the top-level nodes, and RefreshList needs the selection it
            // makes, hence this order.
            if (OV::VUX::TreeNode* node = FindTreeNode(currentQuickjump)) CentreTreeNode(*fileTree, node);
        }
        RefreshList();
        EndBusy();
        invalidateAll();
    };
    ++rootScansPending;
    // The folders are read off the UI thread, as a slow volume could hold it up. Only the result
    // crosses over, moved into the queued call, and the token is tested on both sides of the scan.
    const bool queued = worker && worker->submit([this, token, step] {
        if (!token->load()) return;
        std::vector<FileListEntry> roots = ScanRoots();
        if (!token->load()) return;
        OV::UIA::InvokeInGuiThread::Invoke([step, roots = std::move(roots)]() mutable { step(std::move(roots)); },
                                           false);
    });
    // Without a worker to take the job, the scan and the step run right here, so the busy state
    // still gets its end.
    if (!queued) step(ScanRoots());
}

// For callers on the UI thread that need the tree at once. Both parts are needed: the worker only
// queues the step, and running the pending calls is what builds the tree. The wait ends after 60
// seconds at the latest.
void BrowserViewFileBase::WaitForRoot()
{
    if (worker) worker->waitIdle(std::chrono::milliseconds(60000));
    OV::UIA::InvokeInGuiThread::ProcessPending();
}

// Goes down from the root, reading and opening folders on the way, and selects the match. It does
// not fill the list, so callers run RefreshList themselves. When the folder is not found the
// selection stays as it was, but the branches opened stay open.
OV::VUX::TreeNode* BrowserViewFileBase::FindTreeNode(const BPath& folder)
{
    if (fileTree == nullptr || folder.IsEmpty()) return nullptr;
    OV::VUX::TreeNode* at = fileTree->getRoot();
    OV::VUX::TreeNode* found = nullptr;
    while (at != nullptr && found == nullptr) {
        OV::VUX::TreeNode* next = nullptr;
        // The deepest match first: a volume inside the home folder's tree is its own root.
        int32_t best = -1;
        for (OV::VUX::TreeNode* child : at->children) {
            const FileNodeData* data = NodeData(child);
            if (data == nullptr || !folder.StartsWith(data->path, false)) continue;
            // For /home/u/music both "/" and "/home/u" match; the second has more elements and
            // wins, which spares the walk through "/" and "home".
            if (data->path.GetElementCount() > best) {
                best = data->path.GetElementCount();
                next = child;
            }
        }
        if (next == nullptr) break;
        // The node's path is known to be a prefix of the folder, so equal element counts mean the
        // same folder.
        if (NodeData(next)->path.GetElementCount() == folder.GetElementCount()) {
            found = next;
            break;
        }
        // Children are read before the node is opened, as the next round searches them. Filling
        // twice does no harm: PopulateNode returns at once for a filled node.
        PopulateNode(next);
        fileTree->expandNode(next);
        at = next;
    }
    if (found != nullptr) {
        fileTree->deselectAll(nullptr, false);
        found->selected = 1;
        fileTree->invalidate(OV::VUX::Control::kAllDirty);
    }
    return found;
}

// Moves the selection one level up and lists that folder. From a top-level node there is nowhere
// to go: the node is deselected, the answer is null, and with no other node selected the list
// holds just "..".
OV::VUX::TreeNode* BrowserViewFileBase::SelectParentNode()
{
    if (fileTree == nullptr) return nullptr;
    OV::VUX::TreeNode* node = fileTree->getFirstSelected();
    if (node == nullptr) return nullptr;
    node->selected = 0;
    OV::VUX::TreeNode* parent = node->parent;
    if (parent != nullptr && parent != fileTree->getRoot()) {
        parent->selected = 1;
        CentreTreeNode(*fileTree, parent);
    } else {
        parent = nullptr;
    }
    fileTree->invalidate(OV::VUX::Control::kAllDirty);
    RefreshList();
    return parent;
}

void BrowserViewFileBase::ClearList()
{
    // Rows go before their records, because each row points into rowData. The preview is emptied
    // as well, since its file may no longer be listed.
    if (fileList != nullptr) fileList->clearRows();
    rowData.clear();
    if (BrowserPreviewSubForm* preview = GetPreview()) preview->SetCurrentFile(nullptr);
}

// Null stands for the ".." row, which carries no record; OpenRow relies on that to go up a level.
// The pointer is good only until the next ClearList.
const FileRowData* BrowserViewFileBase::GetRowData(int32_t row) const
{
    return fileList != nullptr ? reinterpret_cast<const FileRowData*>(fileList->getRowUserData(row)) : nullptr;
}

// Needs a list, which RefreshList has tested. The record must be attached to the row before
// FillTempo, which reads it back from there.
void BrowserViewFileBase::AddRow(const FileListEntry& entry, bool withTempo)
{
    const int32_t row = fileList->addRow();
    auto data = std::make_unique<FileRowData>();
    data->path = entry.path;
    data->kind = static_cast<uint16_t>(entry.kind);
    data->time = filesViewTime(entry);
    fileList->setRowUserData(row, reinterpret_cast<int64_t>(data.get()));
    fileList->setRowIconA(row, RowIconForKind(entry.kind));
    fileList->setCellText(row, 1, entry.name);
    fileList->setCellText(row, 2, FormatListSize(entry.size));
    // Column 4 shows text only; the comparator set in initialize sorts by data->time.
    fileList->setCellText(row, 4, entry.dateText.empty() ? "-" : entry.dateText);
    rowData.push_back(std::move(data));
    if (withTempo) FillTempo(row);
}

// Reads the file, so it is done only for loops whose cell is still empty. Rows listed without
// tempo get theirs when pressed. A tempo of 120.5 shows as "120.50"; with none found the cell
// stays empty and the next press tries again.
void BrowserViewFileBase::FillTempo(int32_t row)
{
    const FileRowData* data = GetRowData(row);
    if (data == nullptr || !IsLoopKind(data->kind) || !fileList->getCellText(row, 3).empty()) return;
    const double tempo = ReadLoopTempo(data->path);
    if (tempo <= 0) return;
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", tempo);
    fileList->setCellText(row, 3, text);
}

// The list is rebuilt from nothing out of all selected tree nodes, one folder after another. Row
// pointers held from before are dead afterwards, and row selection and scroll position are for the
// caller to restore.
void BrowserViewFileBase::RefreshList()
{
    if (fileList == nullptr || fileTree == nullptr) return;
    ClearList();
    // Added before the entries so that it is row 0, the row kept first when sorting. It stays even
    // when no folder is selected.
    const int32_t up = fileList->addRow();
    fileList->setCellText(up, 1, "..");
    fileList->setRowIconA(up, kUpRowIcon);
    (void)kUpRowName;
    std::vector<OV::VUX::TreeNode*> selected;
    fileTree->getSelectedNodes(selected);
    const bool filesFirst = BAppSettings::Get().showFilesBeforeFoldersInBrowser;
    for (OV::VUX::TreeNode* node : selected) {
        const FileNodeData* data = NodeData(node);
        if (data == nullptr) continue;
        std::vector<FileListEntry> entries;
        bool withTempo = false;
        // A folder that cannot be listed is passed over, and the other selected folders still
        // show.
        if (!ListFolderEntries(data->path, filesFirst, entries, withTempo)) continue;
        for (const FileListEntry& entry : entries) AddRow(entry, withTempo || entry.kind == BrowserKind::kFolder);
    }
    fileList->FitColumnsToCells();
    fileList->invalidate(OV::VUX::Control::kAllDirty);
}

// Rebuilds tree and list from disk while keeping selection, open branches and scroll positions.
// State is remembered by path because nodes and records do not survive; what has vanished from
// disk simply finds no match.
void BrowserViewFileBase::FullRefresh()
{
    if (fileTree == nullptr) return;
    // What was selected and open, by path (a tree holds thousands of folders).
    std::map<BPath, std::pair<uint8_t, uint8_t>> state;
    // Filled in reverse and taken from the back, so nodes are visited from top to bottom without
    // recursion, a parent before its children.
    std::vector<OV::VUX::TreeNode*> pending(fileTree->getRoot()->children.rbegin(), fileTree->getRoot()->children.rend());
    while (!pending.empty()) {
        OV::VUX::TreeNode* node = pending.back();
        pending.pop_back();
        if (const FileNodeData* data = NodeData(node)) state.emplace(data->path, std::make_pair(node->selected, node->expanded));
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
    }
    std::set<BPath> selectedRows;
    for (int32_t row = 0; fileList != nullptr && row < fileList->getRowCount(); ++row)
        if (fileList->isRowSelected(row))
            if (const FileRowData* data = GetRowData(row)) selectedRows.insert(data->path);
    const OV::GP::Point treeScroll = fileTree->getScrollOffset();
    // The list is read anew: a refresh, automatic or not, leaves it where it was scrolled.
    const OV::GP::Point listScroll = fileList != nullptr ? fileList->getScrollOffset() : OV::GP::Point{};
    {
        // This batch spans the whole rebuild and closes before the scroll positions are set, so
        // those apply to a tree already laid out.
        const FilesViewNodeBatch batch(fileTree);
        nodeData.clear();
        fileTree->clearChildren(fileTree->getRoot());
        ClearList();
        // Unlike Activate, the folders are scanned in place: the tree is complete when this method
        // returns, and no busy label shows.
        CreateRoot(ScanRoots());
        pending.assign(fileTree->getRoot()->children.rbegin(), fileTree->getRoot()->children.rend());
        while (!pending.empty()) {
            OV::VUX::TreeNode* node = pending.back();
            pending.pop_back();
            const FileNodeData* data = NodeData(node);
            if (data == nullptr) continue;
            const auto kept = state.find(data->path);
            if (kept != state.end()) {
                node->selected = kept->second.first;
                if (kept->second.second != 0) {
                    // Children must exist before the loop below pushes them, or the state of
                    // anything deeper would never be restored. Folders that were closed are not
                    // read.
                    PopulateNode(node);
                    node->expanded = 1;
                }
            }
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
        }
        RefreshList();
        for (int32_t row = 0; fileList != nullptr && row < fileList->getRowCount(); ++row)
            if (const FileRowData* data = GetRowData(row))
                if (selectedRows.count(data->path) != 0) fileList->selectRow(row, true, false);
    }
    fileTree->setScrollPosition(treeScroll, false);
    if (fileList != nullptr) fileList->setScrollPosition(listScroll, false);
    fileTree->invalidate(OV::VUX::Control::kAllDirty);
}

// Takes null for "..", or when nothing is listed; preview and info bar are then emptied.
void BrowserViewFileBase::SelectionChanged(const FileRowData* data)
{
    if (BrowserPreviewSubForm* preview = GetPreview()) {
        // Noted before the file is cleared: automatic play starts only when the path differs, so
        // selecting the same sample again does not restart it.
        const BPath previous = preview->GetCurrentFile();
        preview->SetCurrentFile(nullptr);
        if (data != nullptr && IsBrowserSampleKind(data->kind)) {
            preview->SetCurrentFile(&data->path);
            if (BAppSettings::Get().browserAutoPreviewEnabled && previous != data->path) preview->RequestPlay();
        }
    }
    FileInfoRecord record;
    if (data != nullptr) ReadFileInfo(record, data->path, data->kind);
    if (PanelFormServices* forms = GetFormServices()) forms->ShowFileInfo(record);
}

// Answers true for every row. A row without a record is "..", which leads to the parent folder.
bool BrowserViewFileBase::OpenRow(int32_t row)
{
    const FileRowData* data = GetRowData(row);
    if (data == nullptr) {
        SelectParentNode();
        return true;
    }
    const int32_t kind = data->kind;
    // Copied because data belongs to rowData and is gone once the list is rebuilt.
    const BPath path = data->path;
    if (kind == BrowserKind::kFolder || kind == BrowserKind::kMarkedFolder) {
        // The move itself happens at the next tick in onEvent, which finds the folder in the tree
        // and lists it.
        pendingPath = path;
        return true;
    }
    // Kinds that cannot be loaded are passed over silently, as are loadable ones while the
    // double-click setting is off.
    if (!filesViewLoadableKind(kind) || !BAppSettings::Get().doubleClickOnSampleCreatesInstrument) return true;
    if (kind == BrowserKind::kSnapshot) LoadSnapshotFile(path);
    else if (kind == BrowserKind::kMulti) LoadMultiFile(path);
    else LoadFilesIntoSlot({path}, -1);
    return true;
}

bool BrowserViewFileBase::StartDrag()
{
    if (fileList == nullptr) return false;
    if (!dropData) dropData = std::make_shared<BrowserListDropData>();
    // The drop data is reused from drag to drag, so the last drag's items must go first.
    dropData->Clear();
    for (int32_t row = 0; row < fileList->getRowCount(); ++row)
        if (fileList->isRowSelected(row))
            if (const FileRowData* data = GetRowData(row)) dropData->AddItem(data->path, data->kind);
    // A selection of just ".." yields no item, and then no drag begins.
    if (dropData->items.empty()) return false;
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    OV::UIA::startInternalDrag(dropData, OV::UIA::Event::kDropCopy, frame != nullptr ? frame->getWindowOf() : nullptr,
                               nullptr, nullptr);
    return true;
}

// True means the key was used. Shortcuts come first, then the tree's Tab, then the list's own
// keys, then the search by typing.
bool BrowserViewFileBase::KeyPressed(uint32_t key, bool shift, bool ctrl)
{
    // Every key that arrives here restarts the timeout, counted in ticks, so the typed text grows
    // only while the pauses are short.
    if (tickCount - lastKeyTick > typeAheadTimeout) typedText.clear();
    lastKeyTick = tickCount;
    if (ctrl && key >= OV::UIA::keyF(1) && key <= OV::UIA::keyF(10)) {
        // Ctrl with F1 to F10 picks slots 0 to 9, so Ctrl+F3 opens slot 2. Activate clamps the
        // slot and reads the tree anew from it.
        BAppSettings::Get().idxLastBrowserPathFiles = static_cast<int32_t>(key - OV::UIA::keyF(1));
        Activate();
        return true;
    }
    if (shift || ctrl || fileList == nullptr) return false;
    // With the tree in focus only Tab is taken. It moves to the list and selects row 0 if no row
    // is selected, so the arrows have a start.
    if (focusedPane == fileTree && fileTree != nullptr) {
        if (key != OV::UIA::kKeyTab) return false;
        FocusPane(fileList);
        if (fileList->getSelectedRowCount() == 0 && fileList->getRowCount() > 0) SelectOnly(0);
        return true;
    }
    if (ListKeyPressed(key)) return true;
    const std::vector<int32_t> selected = [&] {
        std::vector<int32_t> rows;
        for (int32_t row = 0; row < fileList->getRowCount(); ++row)
            if (fileList->isRowSelected(row)) rows.push_back(row);
        return rows;
    }();
    if (key == OV::UIA::kKeyEnter) {
        // Enter opens a single row; with none or several selected it does nothing, yet still
        // counts as used.
        if (selected.size() == 1) OpenRow(selected.front());
        return true;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
        typedText += static_cast<char>(std::tolower(static_cast<int>(key)));
        for (int32_t row = 0; row < fileList->getRowCount(); ++row) {
            std::string name = fileList->getCellText(row, 1);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            // The text must match the start of the name, both in lower case: "k" then "i" finds
            // "Kick.wav". The first match in list order wins, and without one the selection stays.
            if (name.rfind(typedText, 0) != 0) continue;
            fileList->deselectAll(false);
            fileList->selectRow(row, true, true);
            fileList->ensureRowVisible(row);
            break;
        }
        return true;
    }
    return false;
}

void BrowserViewFileBase::FocusPane(OV::VUX::Control* pane)
{
    // Remembered even if the pane cannot take the focus, since onEvent and KeyPressed tell from
    // this where keys belong.
    focusedPane = pane;
    if (pane != nullptr && pane->canFocus()) setControlFocus(pane, true);
}

void BrowserViewFileBase::SelectOnly(int32_t row)
{
    // Rows out of range are ignored, so callers may pass 0 for a list that might be empty.
    if (fileList == nullptr || row < 0 || row >= fileList->getRowCount()) return;
    fileList->deselectAll(false);
    fileList->selectRow(row, true, true);
    RevealRow(*fileList, row);
    fileList->invalidate(OV::VUX::Control::kAllDirty);
}

// Needs a list, which KeyPressed has tested. False hands the key on to Enter and the search by
// typing.
bool BrowserViewFileBase::ListKeyPressed(uint32_t key)
{
    const int32_t count = fileList->getRowCount();
    if (count == 0) return false;
    // Kept at 1 or more because it is a divisor below. A view of 200 with a header of 20 and a
    // pitch of 18 shows 10 rows, so a page is 9.
    const int32_t pitch = std::max(1, fileList->getDefaultRowHeight() + fileList->getRowSpacing());
    const int32_t visible = std::max(1, (fileList->getView().height() - fileList->getHeaderHeight()) / pitch);
    switch (key) {
    case OV::UIA::kKeyTab:
        FocusPane(fileTree);
        return true;
    case OV::UIA::kKeyHome: SelectOnly(0); return true;
    case OV::UIA::kKeyEnd: SelectOnly(count - 1); return true;
    case OV::UIA::kKeyPageUp:
    case OV::UIA::kKeyPageDown: {
        // One visible height less a row, the row then at the top selected.
        const int32_t step = std::max(1, visible - 1);
        // The scroll offset is negative when scrolled down: -216 at a pitch of 18 makes row 12 the
        // top one, and page down then selects row 21. Paging starts from this row, not from the
        // selected one.
        const int32_t top = std::clamp(-fileList->getScrollOffset().y / pitch, 0, count - 1);
        const int32_t row = std::clamp(top + (key == OV::UIA::kKeyPageDown ? step : -step), 0, count - 1);
        SelectOnly(row);
        return true;
    }
    case OV::UIA::kKeyUp:
    case OV::UIA::kKeyDown: {
        const int32_t selectedCount = fileList->getSelectedRowCount();
        if (selectedCount == 0) {
            SelectOnly(0);
            return true;
        }
        // With several rows selected there is no single row to move from, so the arrow is used up
        // without effect.
        if (selectedCount > 1) return true;
        const int32_t row = fileList->getSelectedRow() + (key == OV::UIA::kKeyDown ? 1 : -1);
        if (row >= 0 && row < count) SelectOnly(row);
        return true;
    }
    case OV::UIA::kKeyLeft:
        // Going up rebuilds the list without a selection, and row 0 is then selected so the
        // keyboard can go on. If no tree node was selected the list is untouched and keeps its
        // selected row.
        SelectParentNode();
        if (fileList->getSelectedRowCount() == 0) SelectOnly(0);
        return true;
    default: return false;
    }
}

// Asks first, then moves each selected file to the Trash. Refused kinds and files without a path
// on disk are left alone and reported once at the end, while the others still go.
void BrowserViewFileBase::DeleteSelectedFiles()
{
    if (fileList == nullptr || fileList->getSelectedRowCount() == 0) return;
    const std::string question = TranslateText("Really delete all selected files?");
    if (OV::GP::showMessageBox(question.c_str(), question.size(), OV::GP::kButtonsOKCancel, OV::GP::kButtonOK,
                               OV::GP::kIconInformation, nullptr) != OV::GP::kButtonOK)
        return;
    bool skipped = false;
    for (int32_t row = 0; row < fileList->getRowCount(); ++row) {
        if (!fileList->isRowSelected(row)) continue;
        const FileRowData* data = GetRowData(row);
        if (data == nullptr) continue;
        std::filesystem::path file;
        if (!filesViewDeletableKind(data->kind) || !data->path.ToFileSystemPath(file)) {
            skipped = true;
            continue;
        }
        // A file the Trash refuses stays where it is: nothing is unlinked unasked.
        OV::GP::FilePath(file.string()).moveToRecycleBin(false);
    }
    if (skipped) {
        const std::string text = TranslateText("You can only delete OV-Tessaro family files and samples!");
        OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonOK, OV::GP::kButtonOK, OV::GP::kIconInformation,
                               nullptr);
    }
    // Comes after the loop, as a refresh replaces the rows and records being walked.
    FullRefresh();
}

void BrowserViewFileBase::OpenContainingFolders()
{
    if (fileList == nullptr) return;
    std::vector<std::filesystem::path> opened;
    for (int32_t row = 0; row < fileList->getRowCount(); ++row) {
        if (!fileList->isRowSelected(row)) continue;
        const FileRowData* data = GetRowData(row);
        if (data == nullptr) continue;
        const std::filesystem::path containing = filesViewContainingFolder(*data);
        if (containing.empty()) continue;
        // Each folder is shown once, for the first selected row found in it: three samples from
        // one folder make one call.
        if (std::find(opened.begin(), opened.end(), containing) != opened.end()) continue;
        opened.push_back(containing);
        ShowInFileBrowser(data->path);
    }
}

// The menu needs a selected row with a record, so ".." alone opens none. Its choice comes back to
// onControlEvent under kContextMenuId.
bool BrowserViewFileBase::ShowContextMenu(OV::GP::Point at)
{
    if (contextMenu == nullptr || fileList == nullptr) return false;
    bool withPayload = false;
    for (int32_t row = 0; row < fileList->getRowCount() && !withPayload; ++row)
        withPayload = fileList->isRowSelected(row) && GetRowData(row) != nullptr;
    if (!withPayload) return false;
    // The point arrives in form coordinates, and the menu wants window ones.
    formPointToWindow(at);
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    if (manager == nullptr) return false;
    contextMenu->getMenu().showAtPoint(at, manager);
    return true;
}

bool BrowserViewFileBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // These two codes are declined for any control and do not reach the base class either.
    if (code == 100004 || code == 100005) return false;
    if (controlId == kContextMenuId && contextMenu != nullptr) {
        // The opening notice is accepted, and other notices of the menu are declined. Only a
        // choice carries the record read below.
        if (code != ButtonMenuControl2::kChoiceNotice) return code == ButtonMenuControl2::kOpeningNotice;
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        if (choice == nullptr || choice->trigger.event == nullptr) return true;
        const int32_t command = getEventEntryId(contextMenu->getMenu(),
                                                *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        if (command == kDeleteCommand) DeleteSelectedFiles();
        else if (command == kOpenFolderCommand) OpenContainingFolders();
        return true;
    }
    if (controlId == kListId && fileList != nullptr) {
        auto* info = static_cast<OV::VUX::ListEventInfo*>(data);
        switch (code) {
        case OV::VUX::ListNotice::kCellPressed: {
            // Presses on the header (row -1) sort; they open nothing.
            if (info == nullptr || info->code != OV::UIA::WindowEvent::kMouseButton || info->data == nullptr ||
                info->row < 0)
                return false;
            const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(info->data);
            if (mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kButtonUp) return false;
            focusedPane = fileList;
            // Filled before the row is opened: opening ".." rebuilds the list, and info->row would
            // then name another row.
            FillTempo(info->row);
            if (mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kDoubleClick) OpenRow(info->row);
            return false;
        }
        case OV::VUX::ListNotice::kDragStart: return StartDrag();
        case OV::VUX::ListNotice::kRowSelected:
            SelectionChanged(info != nullptr ? GetRowData(info->row) : nullptr);
            return false;
        case OV::VUX::ListNotice::kRowDeselected: return false;
        case OV::VUX::ListNotice::kColumnWidthChanged:
            // Widths reported before the set-up is done, or after release, are not the user's and
            // are not stored.
            if (initialised) {
                // The name column fills what the others leave: its stored width is the least it takes.
                BAppSettings& settings = BAppSettings::Get();
                settings.widthFBColumn2 = std::max(20, fileList->getColumnWidth(2));
                settings.widthFBColumn4 = std::max(20, fileList->getColumnWidth(3));
                settings.widthFBColumn3 = std::max(20, fileList->getColumnWidth(4));
            }
            return false;
        default: return false;
        }
    }
    if (controlId == kTreeId && fileTree != nullptr) {
        const auto* info = static_cast<const OV::VUX::TreeEventInfo*>(data);
        switch (code) {
        case OV::VUX::TreeNotice::kPointer: focusedPane = fileTree; return false;
        case OV::VUX::TreeNotice::kNodeSelected: {
            // Several folders may be selected: the first is the one remembered for the next start,
            // while the list shows them all.
            OV::VUX::TreeNode* selected = fileTree->getFirstSelected();
            if (const FileNodeData* node = NodeData(selected))
                RememberQuickjumpPath(node->path);
            else
                ForgetQuickjumpPath();
            if (BrowserPreviewSubForm* preview = GetPreview()) preview->SetCurrentFile(nullptr);
            RefreshList();
            return false;
        }
        case OV::VUX::TreeNotice::kNodeCollapsed:
            if (info != nullptr && info->node != nullptr) OnTreeNodeCollapsed(info->node);
            return false;
        case OV::VUX::TreeNotice::kNodeExpanded:
            if (info != nullptr && info->node != nullptr) {
                info->node->expanded = 1;
                // Folders are read as they are opened, so the tree never has to walk a whole disk
                // at the start.
                PopulateNode(info->node);
            }
            return false;
        default: return false;
        }
    }
    return BrowserViewFilesAndDB::onControlEvent(controlId, code, data);
}

// Handles the tick, the right button over the list and the keys. Whatever is not used up here goes
// on to the base class, the tick included.
bool BrowserViewFileBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        ++tickCount;
        // While the computer keyboard plays notes, the list and tree give its keys back.
        const bool keysPlay = BAppSettings::Get().useKBForMIDI;
        for (OV::VUX::Control* pane : {static_cast<OV::VUX::Control*>(fileList), static_cast<OV::VUX::Control*>(fileTree)}) {
            if (pane == nullptr) continue;
            pane->setCanFocus(!keysPlay);
            if (!keysPlay) continue;
            if (getOwner() != nullptr && getOwner()->getKeyboardControl() == pane) endKeyboardInput(pane, false);
            if (pane->isFocused()) setControlFocus(nullptr, false);
        }
        if (!pendingPath.IsEmpty()) {
            const BPath target = pendingPath;
            // Cleared before the search, so a folder that cannot be found is tried once and not at
            // every tick.
            pendingPath = BPath();
            if (OV::VUX::TreeNode* node = FindTreeNode(target)) {
                // A node was found, which also proves that fileTree is set.
                CentreTreeNode(*fileTree, node);
                RefreshList();
            }
        }
    } else if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr && fileList != nullptr &&
               fileList->isVisible()) {
        // The list leaves the right button alone: it selects here and its release opens the menu.
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const OV::GP::Rect area = fileList->getRect();
        if (mouse->button == OV::UIA::kRightButton && mouse->x >= area.left && mouse->x < area.right &&
            mouse->y >= area.top && mouse->y < area.bottom) {
            focusedPane = fileList;
            if (mouse->click != OV::UIA::kButtonUp) {
                int32_t column = -1;
                int32_t row = -1;
                // A row outside the selection becomes the only one selected; pressing on a
                // selected row keeps the whole selection, so the menu can act on several files.
                if (CellAtPoint(*fileList, {mouse->x, mouse->y}, column, row) && !fileList->isRowSelected(row))
                    SelectOnly(row);
                return true;
            }
            ShowContextMenu({mouse->x, mouse->y});
            return true;
        }
    } else if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const auto* key = static_cast<const OV::UIA::KeyRecord*>(record);
        // While the computer keyboard plays notes, letters are notes, not a search.
        const bool keysPlay = BAppSettings::Get().useKBForMIDI;
        // Typing is the panes' only while one holds the focus: a click elsewhere ends the search.
        const bool paneFocused = focusedPane != nullptr && (focusedPane == fileList || focusedPane == fileTree) &&
                                 focusedPane->isFocused();
        // Keys with Ctrl pass even when no pane has the focus, but KeyPressed then takes only Ctrl
        // with F1 to F10. Other keys need a focused pane and a computer keyboard that is not
        // playing notes.
        if (((paneFocused && !keysPlay) || (key->key & OV::UIA::kKeyCtrl) != 0) &&
            KeyPressed(key->key & 0x1FFFF, (key->key & OV::UIA::kKeyShift) != 0, (key->key & OV::UIA::kKeyCtrl) != 0))
            return true;
    }
    return BrowserViewFilesAndDB::onEvent(event, record, extra);
}
