#pragma once
// The three quick-load trees of favourite files (multis, instrument banks,
// instruments), read from their folders below the local application data:
// every folder there is a folder of the tree and every link or file of the
// tree's kind a leaf. The data is shared by a count of users; the first
// acquisition starts a thread that reads the folders, one tree after the
// other, and each tree takes what was read on the UI thread, which then tells
// its listeners; the last release stops the reading and frees them. The trees
// belong to the UI thread.

#include "formats/files/BPath.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QL {

class Item {
public:
    virtual ~Item() = default;
    virtual bool isLeaf() const = 0;
    std::string name;
    // The entry on disk: the folder, or the link (or file) in its folder.
    std::filesystem::path entry;
};

class Leaf : public Item {
public:
    bool isLeaf() const override { return true; }
    BPath target;
};

class Node : public Item {
public:
    bool isLeaf() const override { return false; }
    std::vector<std::unique_ptr<Item>> children;
};

class TreeListener {
public:
    virtual ~TreeListener() = default;
    virtual void loadComplete() {}
    // Sent after the item joined the parent's children.
    virtual void itemAdded(const Node& /*parent*/, const Item& /*item*/) {}
    // Sent while the item still exists, just before it is freed.
    virtual void itemRemoved(const Node& /*parent*/, const Item& /*item*/) {}
    virtual void itemRenamed(const Node& /*parent*/, const Item& /*item*/) {}
    // The tree is being freed: forget it.
    virtual void treeDestroyed(const class Tree& /*tree*/) {}
};

class Tree {
public:
    // The last three are the script file selectors' trees of any folder.
    enum Kind : int32_t { kMultis = 0, kBanks = 1, kInstruments = 2, kScriptArrays = 3, kAudioFiles = 4, kMidiFiles = 5 };
    // Folders deeper than this are not read: a link loop ends here.
    static constexpr int32_t kMaxDepth = 16;

    explicit Tree(int32_t kind);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Reads the folder again; a missing folder gives an empty tree.
    void loadFolder(const BPath& folder);
    // The root's children as read elsewhere, from the root's own folder:
    // the tree is loaded and tells its listeners.
    void takeLoaded(std::vector<std::unique_ptr<Item>> children);
    void addListener(TreeListener* listener);
    void removeListener(TreeListener* listener);

    // Pre-order, each folder's children by name (case folded), folders and
    // leaves mixed; depth 0 for the root's children.
    void forEachSorted(const std::function<void(const Item&, int32_t depth)>& visit) const;
    // The leaves in the order forEachSorted meets them.
    std::vector<const Leaf*> sortedLeaves() const;

    int32_t kind() const { return kind_; }
    const Node& root() const { return root_; }
    Node& root() { return root_; }
    bool isLoaded() const { return loaded_; }
    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    // Whether a file of that name belongs in this tree.
    bool accepts(const BPath& file) const;

    // The edits of the panel, each mirrored on disk at once. Each refuses
    // (null or false, nothing changed) while the tree is locked or not
    // loaded, when the name is taken or unusable, or when the disk refuses.
    // The first free name of "new folder", "new folder (1)", ...
    Node* addNewFolder(Node& parent);
    bool rename(Node& parent, Item& item, const std::string& newName);
    // Takes the entry out of the lists and moves it to the Trash (a folder
    // whole, a link without the file it names); refused when the Trash is not
    // reachable, for nothing is deleted outright.
    bool remove(Node& parent, const Item& item);
    // A link to the file, named as the file; only files of the tree's kind.
    Leaf* addLink(Node& parent, const BPath& file);
    // A folder named as the one on disk, with links to the files of the
    // tree's kind in its whole tree; its folders that hold none anywhere are
    // left out, and so is a folder reached through a link. Null when it holds
    // none, or its name is taken or no entry name ("/", "..").
    Node* addFolderOf(Node& parent, const std::filesystem::path& folder);
    bool canAddFolderOf(const Node& parent, const std::filesystem::path& folder) const;
    // The entry and what it holds into the folder, on disk and in the tree;
    // refused into the folder it came from, into itself or what it holds,
    // and where the name is taken.
    bool move(Node& from, Node& to, Item& item);
    // A copy of the entry (a folder with all it holds; a link naming the
    // same file) in the folder; null when refused as a move would be.
    Item* copyInto(Node& to, const Item& item);
    // The folder that holds the item; null for the root or a stranger.
    Node* parentOf(const Item& item);
    static bool containsName(const Node& folder, const std::string& name);
    // The folder is the item itself or lies inside it.
    static bool isInside(const Node& folder, const Item& item);

private:
    bool editable() const { return loaded_ && !locked_; }
    Node* makeFolder(Node& parent, const std::string& name);
    Node* addFolderOf(Node& parent, const std::filesystem::path& folder, int32_t depth);
    bool holdsAcceptedFiles(const std::filesystem::path& folder, int32_t depth) const;
    template <typename Notice> void tell(Notice notice);

    int32_t kind_;
    Node root_;
    bool loaded_ = false;
    bool locked_ = false;
    std::vector<TreeListener*> listeners_;
};

// The folder below the local application data that holds the tree folders
// "Multi", "Bank" and "Instr".
BPath quickLoadFolder();
// Without the UI thread's job queue the folders are read at once.
void acquireQuickLoadData();
void releaseQuickLoadData();
// Waits until the reading thread has read every tree; what it read is taken
// when the UI thread next runs its jobs.
void finishQuickLoadReading();
// Null outside acquisition or for a kind other than 0, 1, 2.
Tree* getQuickLoadTree(int32_t kind);
// The listener moves from the trees it knows (by kind) to the three there
// are now, and knows those.
void followQuickLoadTrees(std::array<Tree*, 3>& known, TreeListener& listener);

} // namespace QL
