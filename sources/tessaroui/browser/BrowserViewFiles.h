#pragma once
// The files tab: a folder tree in the upper pane and a file list in the
// middle one. The tree's first level is scanned on a worker and filled on
// the UI thread; deeper levels are filled when a node is first opened. A row
// opened by double click or Return loads into the rack; rows dragged out
// carry "BrowserDropFormatFile".

#include "gp/VolumeList.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/browser/BrowserView.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

namespace OV::VUX {
struct TreeNode;
class LabelControl;
} // namespace OV::VUX
namespace OV::GP {
class ThreadPool;
}
class ButtonMenuControl2;
class FileList;
class FileTree;
class BrowserListDropData;
class FolderChangeWatch;

// The payload of a list row: path, kind, time (file-time steps).
struct FileRowData {
    BPath path;
    uint16_t kind = 0;
    uint64_t time = 0;
};

// What a tree node stands for.
struct FileNodeData {
    BPath path;
    uint32_t timeHigh = 0;
    uint32_t timeLow = 0;
    bool filled = false;
};

class BrowserViewFileBase : public BrowserViewFilesAndDB {
public:
    static constexpr int32_t kListId = 2;
    static constexpr int32_t kTreeId = 9;
    static constexpr int32_t kBusyLabelId = 13;
    static constexpr int32_t kContextMenuId = 10;
    enum ContextCommand : int32_t { kDeleteCommand = 0, kOpenFolderCommand = 1 };

    BrowserViewFileBase();
    ~BrowserViewFileBase() override;

    void initialize() override;
    void release() override;
    void Activate() override;
    void ComputePaneArea() override;
    void Relayout() override;
    void OnSeparator1Dragged(int32_t delta) override;
    void OnSeparator2Dragged(int32_t delta) override;
    // The navigator's setting: shown below the list, or the list to the bottom.
    virtual bool WantsNavigator() const { return false; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    int32_t GetViewFormId() const override { return kFilesForm; }

    // The root and its first level; run by the worker's result on the UI thread.
    virtual void CreateRoot(const std::vector<FileListEntry>& roots);
    // The first level of the tree as the system gives it: home, desktop,
    // documents, then the mounted volumes. Any thread.
    virtual std::vector<FileListEntry> ScanRoots() const;
    // The mount table the drives are read from, the system's until set. Set
    // before a tree is read: the worker reads it.
    static void SetMountTable(std::string path);
    virtual bool PopulateNode(OV::VUX::TreeNode* node);

    void RefreshList();
    void FullRefresh();
    // The quick-jump slot follows the folder the user went to, unless locked.
    virtual void RememberQuickjumpPath(const BPath& /*path*/) {}
    virtual void ForgetQuickjumpPath() {}
    virtual void OnTreeNodeCollapsed(OV::VUX::TreeNode* /*node*/) {}
    void ClearList();
    bool OpenRow(int32_t row);
    bool StartDrag();
    void SelectionChanged(const FileRowData* data);
    // Finds, expands down to and selects the node of a folder; null when the
    // tree holds no such folder.
    OV::VUX::TreeNode* FindTreeNode(const BPath& folder);
    OV::VUX::TreeNode* SelectParentNode();
    bool KeyPressed(uint32_t key, bool shift, bool ctrl);
    // Moves the selected rows' files to the desktop's Trash after asking;
    // only the sampler's own files and samples.
    void DeleteSelectedFiles();
    void OpenContainingFolders();
    // At a point of the list (its coordinates); false when nothing is selected.
    bool ShowContextMenu(OV::GP::Point at);
    OV::VUX::Control* GetFocusedPane() const { return focusedPane; }
    ButtonMenuControl2* GetContextMenu() const { return contextMenu; }

    FileList* GetList() const { return fileList; }
    FileTree* GetTree() const { return fileTree; }
    const FileRowData* GetRowData(int32_t row) const;
    const std::shared_ptr<BrowserListDropData>& GetDropData() const { return dropData; }
    bool IsBusy() const { return busy; }
    // Runs queued UI jobs until the tree's first level is in, for the tests
    // and for a refresh that must finish at once.
    void WaitForRoot();

protected:
    virtual void BeginBusy();
    virtual void EndBusy();
    void AddRow(const FileListEntry& entry, bool withTempo);
    FileNodeData* NodeData(const OV::VUX::TreeNode* node) const;
    OV::VUX::TreeNode* AddFolderNode(OV::VUX::TreeNode* parent, const FileListEntry& entry);
    void FillTempo(int32_t row);
    bool ListKeyPressed(uint32_t key);
    void SelectOnly(int32_t row);
    // Tab's move between the tree and the list, the window's focus with it.
    void FocusPane(OV::VUX::Control* pane);

    FileList* fileList = nullptr;
    FileTree* fileTree = nullptr;
    ButtonMenuControl2* contextMenu = nullptr;
    OV::VUX::Control* busyLabel = nullptr;
    OV::VUX::Control* focusedPane = nullptr;
    std::shared_ptr<BrowserListDropData> dropData;
    BPath currentQuickjump;
    BPath pendingPath;
    bool treeMovedByKey = false;
    std::string typedText;
    int32_t tickCount = 0;
    int32_t lastKeyTick = 0;
    int32_t typeAheadTimeout = 20;
    bool initialised = false;
    bool busy = false;
    std::vector<std::unique_ptr<FileRowData>> rowData;
    std::vector<std::unique_ptr<FileNodeData>> nodeData;
    // Cleared when the view goes: a root scan still queued then does nothing.
    std::shared_ptr<std::atomic<bool>> alive;
    std::unique_ptr<OV::GP::ThreadPool> worker;
    int32_t rootScansPending = 0;
    int32_t scanGeneration = 0;
};

// The Files tab: the view menu with the drives shown and the ten quick-jump
// slots, the refresh button, the navigator's switch, and the automatic
// refresh when a folder shown in the tree changed on disk or a volume came
// or went.
class BrowserViewFiles : public BrowserViewFileBase, public OV::GP::VolumeListener {
public:
    static const char* TypeName() { return "BrowserViewFiles"; }
    static constexpr int32_t kViewMenuId = 3;
    static constexpr int32_t kRefreshId = 18;
    static constexpr int32_t kNavigatorToggleId = 31;
    enum ViewCommand : int32_t {
        kShowNetworkDrives = 0,
        kShowRemovableDrives = 1,
        kFirstQuickjump = 1000,
        kLockQuickjump = 1010,
    };
    // Closely following automatic refreshes that switch the option off.
    static constexpr int32_t kAutoRefreshBurstLimit = 11;
    // Refreshes closer than this many ticks count towards a burst; each such
    // span without one lets the count fall by one.
    static constexpr int64_t kAutoRefreshCloseTicks = 40;

    // Both where the folder watch's type is whole.
    BrowserViewFiles();
    ~BrowserViewFiles() override;
    void initialize() override;
    void release() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool WantsNavigator() const override;
    // The volume list's notice, on the UI thread: the tree is read again
    // unless it is being read.
    void volumeChanged(int32_t change, const OV::GP::VolumeRecord& volume) override;
    void OnVolumesChanged();
    void BeginBusy() override;
    void EndBusy() override;
    void RememberQuickjumpPath(const BPath& path) override;
    void ForgetQuickjumpPath() override;
    void OnTreeNodeCollapsed(OV::VUX::TreeNode* node) override;

    void BuildViewMenu();
    void RunViewCommand(int32_t command);
    ButtonMenuControl2* GetViewMenu() const { return viewMenu; }
    // One tick: with "autoRefreshBrowserX" on, the shown folders are watched
    // and a change in one of them refreshes the tab. UI thread.
    void CheckAutoRefresh();
    // The node's folder and, below the open nodes, theirs: what the tab shows.
    std::vector<std::string> ShownFolders() const;
    int32_t GetAutoRefreshBurst() const { return autoRefreshBurst; }
    // The program wrote the file: when its folder is listed, the list is read
    // again (its size and date, or a new row), keeping the rows chosen and
    // the place scrolled to. On the UI thread.
    void FileWritten(const BPath& file);

private:
    // The header's controls, the context menu and the separators, while the tree is read.
    void enableHeaderControls(bool enabled);

    ButtonMenuControl2* viewMenu = nullptr;
    OV::VUX::Control* refreshButton = nullptr;
    OV::VUX::Control* navigatorToggle = nullptr;
    void addShownFolders(const OV::VUX::TreeNode* node, std::vector<std::string>& out) const;

    // Ticks counted since the tab was made: a clock that never goes back.
    int64_t autoRefreshTicks = 0;
    int64_t lastAutoRefreshTick = 0;
    int32_t autoRefreshBurst = 0;
    // Only while automatic refresh is on.
    std::unique_ptr<FolderChangeWatch> folderWatch;
};
