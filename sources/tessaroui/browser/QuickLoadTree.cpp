/*
 * Mirrors folders of links to patch files as trees of nodes and leaves, and edits both together.
 * An edit checks its preconditions, changes the disk, and only when that worked changes the tree
 * and tells the listeners. The three quick-load trees are shared and counted by acquire and
 * release: the first acquisition starts a thread that reads the folders into detached nodes, which
 * the UI thread then takes over. The last release stops and joins that thread before it frees the
 * trees. A generation number keeps a late reading out of trees made afterwards.
 */
#include "tessaroui/browser/QuickLoadTree.h"

#include "formats/files/UserFolders.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "gp/PathTokenizer.h"
#include "gp/WorkUnderWay.h"
#include "platform/FileMove.h"
#include "platform/ThreadName.h"
#include "platform/Trash.h"
#include "uia/InvokeInGuiThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace QL {
namespace {

// Used for sorting only; names are compared for equality with their case. The lambda takes
// unsigned char because tolower is undefined for negative values.
std::string quickLoadFoldKey(const std::string& name)
{
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

// The state behind acquire and release. The reading thread uses only the stop flag from it; the
// rest belongs to the UI thread.
struct QuickLoadData {
    int32_t users = 0;
    std::array<std::unique_ptr<Tree>, 3> trees;
    // Counts acquisitions: a reading queued for trees since freed is dropped.
    uint32_t generation = 0;
    // Must be joined before a new reading is assigned, since assigning to a joinable std::thread
    // ends the program.
    std::thread reader;
    std::atomic<bool> stop{false};
    // The warning of an edit the disk refused is shown once while the lists live.
    bool failureReported = false;

    // A run that ends without the last release still stops its reader.
    ~QuickLoadData()
    {
        // Destroying a joinable thread would also end the program, so the reader is told to stop
        // and waited for.
        stop.store(true);
        if (reader.joinable()) reader.join();
    }
};

QuickLoadData& quickLoadData()
{
    static QuickLoadData data;
    return data;
}

// Once per acquisition, so once in a run of the program: the lists and the
// folders on disk are out of step, and later edits will meet the same.
void quickLoadReportDiskFailure()
{
    bool& reported = quickLoadData().failureReported;
    if (reported) return;
    // Set before the box opens, so that another refusal while it is up brings no second one.
    reported = true;
    const std::string text = "Some links could not be created, the Quickload may be incomplete";
    OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconWarning,
                           nullptr);
}

// These tables are indexed by a tree's kind: kind 1 reads the folder Bank, is titled Quickload
// Banks and takes QZB files.
constexpr std::array<const char*, 3> kQuickLoadSubFolders = {"Multi", "Bank", "Instr"};
constexpr std::array<const char*, 6> kQuickLoadRootNames = {"Quickload Multis", "Quickload Banks",
                                                            "Quickload Instruments", "Script Arrays",
                                                            "Audio Files", "Midi Sequences"};
// The file-type groups of the file selectors' trees.
constexpr std::array<const char*, 3> kFileSelectorGroups = {"Script Array", "Audio File", "Midi Sequence"};
constexpr std::array<const char*, 3> kQuickLoadExtensions = {"QZM", "QZB", "QZI"};

bool quickLoadAccepts(int32_t kind, const BPath& file)
{
    if (kind >= Tree::kScriptArrays && kind <= Tree::kMidiFiles) {
        // A group that is not registered accepts no file.
        const OV::GP::FileKind* group = OV::GP::FileKind::find(kFileSelectorGroups[size_t(kind - Tree::kScriptArrays)]);
        return group != nullptr &&
               OV::GP::FileKind::matchesPath(group, OV::GP::FilePath(file.ToFileSystemPath().string()));
    }
    // The extension is compared in upper case, so pad.qzi passes for kind 2. The clamp keeps any
    // other kind within the table.
    return file.GetExtensionUpper() == kQuickLoadExtensions[size_t(std::clamp(kind, 0, 2))];
}

// The file the link names, through further links. Cheaper than canonical,
// which reads every component of the path; a target the kernel would walk
// otherwise than its text (a ".." after a linked folder) goes to canonical.
std::filesystem::path quickLoadLinkTarget(const std::filesystem::path& link, std::filesystem::file_status& status,
                                          std::error_code& error)
{
    namespace fs = std::filesystem;
    fs::path target = link;
    // The kernel's own limit of links followed in one path.
    for (int32_t hop = 0; hop < 40; ++hop) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) return {};
        // A relative target counts from the folder of its link: /q/a naming ../p/b.qzi becomes
        // /q/../p/b.qzi, which canonical below turns into the real path.
        target = next.is_absolute() ? next : target.parent_path() / next;
        // Does not follow links, so a further link is seen as one and the loop goes on. The last
        // status goes back to the caller, which then need not ask the disk again.
        status = fs::symlink_status(target, error);
        if (error) return {};
        if (fs::is_symlink(status)) continue;
        // A name that merely contains two dots, such as a..b, takes the canonical way too, which
        // costs time but gives the right path.
        return target.string().find("..") == std::string::npos ? target.lexically_normal() : fs::canonical(target, error);
    }
    // Links that lead round in a circle end here, and the reader leaves them out.
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

// A stop ends the reading after the folder under way.
void quickLoadReadFolder(int32_t kind, Node& node, const std::filesystem::path& folder, int32_t depth,
                         const std::atomic<bool>* stop)
{
    // A folder met at the depth limit still gets its node, but the node stays empty.
    if (depth >= Tree::kMaxDepth || (stop != nullptr && stop->load(std::memory_order_relaxed))) return;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // An error ends the listing and keeps what was read so far; a folder that does not exist
    // therefore reads as an empty one.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code linkError;
        const bool isLink = it->is_symlink(linkError);
        // A link names its target; the leaf shows the target's name.
        std::filesystem::file_status targetStatus;
        std::filesystem::path target = isLink ? quickLoadLinkTarget(path, targetStatus, linkError) : path;
        if (linkError) continue;
        // Only real folders are entered. A linked one fails the regular-file check below and is
        // left out, so links cannot lead the reading in circles.
        if (!isLink && it->is_directory(linkError)) {
            auto child = std::make_unique<Node>();
            child->name = name;
            child->entry = path;
            quickLoadReadFolder(kind, *child, path, depth + 1, stop);
            node.children.push_back(std::move(child));
            continue;
        }
        if (!(isLink ? std::filesystem::is_regular_file(targetStatus) : it->is_regular_file(linkError))) continue;
        const BPath file = BPath::FromFileSystemPath(target);
        if (!quickLoadAccepts(kind, file)) continue;
        auto leaf = std::make_unique<Leaf>();
        leaf->name = target.filename().string();
        leaf->target = file;
        leaf->entry = path;
        // Links of different names may lead to files of the same name: a.qzi naming /x/Pad.qzi and
        // b.qzi naming /y/Pad.qzi would both show as Pad.qzi. The first one met is kept, and the
        // directory's order decides which that is.
        const bool taken = std::any_of(node.children.begin(), node.children.end(),
                                       [&](const std::unique_ptr<Item>& item) { return item->name == leaf->name; });
        if (!taken) node.children.push_back(std::move(leaf));
    }
}

void quickLoadVisit(const Node& node, int32_t depth, const std::function<void(const Item&, int32_t)>& visit)
{
    // Each key folded once, not at every comparison.
    std::vector<std::pair<std::string, const Item*>> sorted;
    sorted.reserve(node.children.size());
    for (const auto& child : node.children) sorted.emplace_back(quickLoadFoldKey(child->name), child.get());
    // Folders and files are sorted together, so bass.qzi comes before Pads. The stable sort keeps
    // names that differ only in case in the order of the children.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, item] : sorted) {
        // A folder is visited before its contents, which follow one level deeper.
        visit(*item, depth);
        if (!item->isLeaf()) quickLoadVisit(static_cast<const Node&>(*item), depth + 1, visit);
    }
}

bool quickLoadNameTaken(const Node& parent, const std::string& name)
{
    // Compares the names shown in the tree, case included; the disk may hold further entries that
    // the tree leaves out.
    return std::any_of(parent.children.begin(), parent.children.end(),
                       [&](const std::unique_ptr<Item>& child) { return child->name == name; });
}

// A name is one entry of its folder: no separator, no "." or "..".
bool quickLoadUsableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Finds the direct parent by the item's address, searching the whole subtree; null when the item
// is not below the node.
Node* quickLoadParentOf(Node& node, const Item& item)
{
    for (const auto& child : node.children) {
        if (child.get() == &item) return &node;
        if (!child->isLeaf())
            if (Node* found = quickLoadParentOf(static_cast<Node&>(*child), item)) return found;
    }
    return nullptr;
}

void quickLoadRebase(Item& item, const std::filesystem::path& entry)
{
    // Kept before it is overwritten, because the children's paths are still based on it. When /q/A
    // becomes /q/B, the child /q/A/x is x relative to the old path and so becomes /q/B/x. This
    // works on the text alone, as the old path is gone from the disk by now.
    const std::filesystem::path old = item.entry;
    item.entry = entry;
    if (item.isLeaf()) return;
    for (const auto& child : static_cast<Node&>(item).children)
        quickLoadRebase(*child, entry / child->entry.lexically_relative(old));
}

} // namespace

// A listener may leave, or free another, while it is told: each one is
// told only while it is still listening.
template <typename Notice> void Tree::tell(Notice notice)
{
    // The loop runs over a copy because a listener may change listeners_ while it is told; one
    // that joins during a notice first hears the next.
    const std::vector<TreeListener*> listeners = listeners_;
    for (TreeListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) notice(*listener);
}

Node* Tree::addNewFolder(Node& parent)
{
    if (!editable() || parent.entry.empty()) return nullptr;
    std::string name = "new folder";
    // The disk is asked as well, since it may hold entries the tree does not show. The names tried
    // are "new folder", "new folder (1)", "new folder (2)" and so on.
    for (int32_t n = 1; quickLoadNameTaken(parent, name) || std::filesystem::exists(parent.entry / name); ++n)
        name = "new folder (" + std::to_string(n) + ")";
    return makeFolder(parent, name);
}

Node* Tree::makeFolder(Node& parent, const std::string& name)
{
    if (!editable() || parent.entry.empty() || !quickLoadUsableName(name) || quickLoadNameTaken(parent, name))
        return nullptr;
    // The tree's own folder may not exist yet.
    std::error_code error;
    std::filesystem::create_directories(parent.entry, error);
    // create_directory returns false without an error when the folder is already there. That
    // counts as a refusal too, so a folder the tree does not show is not taken over with its
    // unseen contents.
    if (error || !std::filesystem::create_directory(parent.entry / name, error) || error) {
        quickLoadReportDiskFailure();
        return nullptr;
    }
    auto folder = std::make_unique<Node>();
    folder->name = name;
    folder->entry = parent.entry / name;
    // The node lives on the heap, so this pointer stays valid when the parent's vector grows.
    Node* added = folder.get();
    parent.children.push_back(std::move(folder));
    tell([&](TreeListener& listener) { listener.itemAdded(parent, *added); });
    return added;
}

bool Tree::rename(Node& parent, Item& item, const std::string& newName)
{
    // The item must be a direct child of the parent. Its own present name counts as taken, so a
    // rename to the same name returns false.
    if (!editable() || !quickLoadUsableName(newName) || quickLoadNameTaken(parent, newName) ||
        quickLoadParentOf(parent, item) != &parent || parent.entry.empty())
        return false;
    // A link keeps its target; only its own entry is renamed.
    const std::filesystem::path moved = parent.entry / newName;
    if (!platform::moveEntry(item.entry.string(), moved.string(), false)) {
        quickLoadReportDiskFailure();
        return false;
    }
    item.name = newName;
    // Everything below a renamed folder gets its new path as well, or later edits there would go
    // to the old one.
    quickLoadRebase(item, moved);
    tell([&](TreeListener& listener) { listener.itemRenamed(parent, item); });
    return true;
}

bool Tree::remove(Node& parent, const Item& item)
{
    const auto found = std::find_if(parent.children.begin(), parent.children.end(),
                                    [&](const std::unique_ptr<Item>& child) { return child.get() == &item; });
    if (!editable() || found == parent.children.end()) return false;
    // To the Trash, never deleted: a folder may hold plain patch files
    // besides the links, and a link goes without the file it names.
    if (!platform::moveToTrash(std::filesystem::absolute(item.entry).string())) {
        quickLoadReportDiskFailure();
        return false;
    }
    // Told before the erase, so that listeners can still read the item. They must not change the
    // parent's children meanwhile, because found points into that vector.
    tell([&](TreeListener& listener) { listener.itemRemoved(parent, item); });
    parent.children.erase(found);
    return true;
}

Leaf* Tree::addLink(Node& parent, const BPath& file)
{
    const std::filesystem::path target = file.ToFileSystemPath();
    const std::string name = target.filename().string();
    std::error_code error;
    // The file itself must exist; is_regular_file follows links, so a link to a patch file is
    // accepted as well.
    if (!editable() || parent.entry.empty() || !accepts(file) || !quickLoadUsableName(name) ||
        quickLoadNameTaken(parent, name) || !std::filesystem::is_regular_file(target, error))
        return nullptr;
    const std::filesystem::path link = parent.entry / name;
    std::filesystem::create_directories(parent.entry, error);
    // The target is made absolute because a relative one would be resolved from the link's folder.
    // If the disk already has an entry of this name, the call fails and nothing is overwritten.
    if (!error) std::filesystem::create_symlink(std::filesystem::absolute(target), link, error);
    if (error) {
        quickLoadReportDiskFailure();
        return nullptr;
    }
    auto leaf = std::make_unique<Leaf>();
    leaf->name = name;
    leaf->target = file;
    leaf->entry = link;
    Leaf* added = leaf.get();
    parent.children.push_back(std::move(leaf));
    tell([&](TreeListener& listener) { listener.itemAdded(parent, *added); });
    return added;
}

namespace {

// The last element as given, so that "Pads/" names Pads and "x/.." nothing.
std::string quickLoadDroppedName(const std::filesystem::path& folder)
{
    return OV::GP::PathTokenizer(OV::GP::FilePath(folder.string())).current();
}

} // namespace

bool Tree::canAddFolderOf(const Node& parent, const std::filesystem::path& folder) const
{
    const std::string name = quickLoadDroppedName(folder);
    // The name is checked first: a refused one is never searched.
    return editable() && !parent.entry.empty() && quickLoadUsableName(name) && !quickLoadNameTaken(parent, name) &&
           holdsAcceptedFiles(folder, 0);
}

bool Tree::holdsAcceptedFiles(const std::filesystem::path& folder, int32_t depth) const
{
    // Depth is counted from the dropped folder, so the search goes no deeper than the reading of a
    // tree does.
    if (depth >= kMaxDepth) return false;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // Linked folders are not entered: they may lead back up.
        const bool folderHere = !it->is_symlink(typeError) && it->is_directory(typeError);
        // Stops at the first match, so a folder with fitting files near its start is answered
        // quickly. A link to a file counts like the file itself.
        if (folderHere ? holdsAcceptedFiles(it->path(), depth + 1)
                       : it->is_regular_file(typeError) && accepts(BPath::FromFileSystemPath(it->path())))
            return true;
    }
    return false;
}

Node* Tree::addFolderOf(Node& parent, const std::filesystem::path& folder)
{
    // The full check is made once, for the dropped folder; the private overload then recurses from
    // depth 0.
    return canAddFolderOf(parent, folder) ? addFolderOf(parent, folder, 0) : nullptr;
}

Node* Tree::addFolderOf(Node& parent, const std::filesystem::path& folder, int32_t depth)
{
    // Subfolders without a fitting file are skipped, so no empty folders are made. Depth 0 was
    // already searched by canAddFolderOf.
    if (depth > 0 && !holdsAcceptedFiles(folder, depth)) return nullptr;
    Node* added = makeFolder(parent, quickLoadDroppedName(folder));
    if (added == nullptr) return nullptr;
    std::error_code error;
    // A subfolder or file that cannot be added is passed over and the rest still goes in. addLink
    // itself turns away files of other kinds, and each entry added is told to the listeners on its
    // own.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_symlink(typeError) && it->is_directory(typeError))
            addFolderOf(*added, it->path(), depth + 1);
        else if (it->is_regular_file(typeError))
            addLink(*added, BPath::FromFileSystemPath(it->path()));
    }
    return added;
}

Node* Tree::parentOf(const Item& item)
{
    // The root has no parent, so null comes back for it as well as for items of another tree.
    return quickLoadParentOf(root_, item);
}

bool Tree::containsName(const Node& folder, const std::string& name)
{
    return quickLoadNameTaken(folder, name);
}

// True when the folder is the item or lies somewhere below it; move and copyInto use this to keep
// a folder from going into itself.
bool Tree::isInside(const Node& folder, const Item& item)
{
    if (&folder == &item) return true;
    if (item.isLeaf()) return false;
    for (const auto& child : static_cast<const Node&>(item).children)
        if (isInside(folder, *child)) return true;
    return false;
}

bool Tree::move(Node& from, Node& to, Item& item)
{
    const auto found = std::find_if(from.children.begin(), from.children.end(),
                                    [&](const std::unique_ptr<Item>& child) { return child.get() == &item; });
    if (!editable() || found == from.children.end() || &from == &to || to.entry.empty() ||
        quickLoadNameTaken(to, item.name) || isInside(to, item))
        return false;
    // Takes the entry's name on disk, which may differ from the name shown: a link a.qzi shown as
    // Pad.qzi stays a.qzi in the new folder.
    const std::filesystem::path moved = to.entry / item.entry.filename();
    std::error_code error;
    std::filesystem::create_directories(to.entry, error);
    if (error || !platform::moveEntry(item.entry.string(), moved.string(), false)) {
        quickLoadReportDiskFailure();
        return false;
    }
    // The item still stands in its old folder with its old path while this is told; found has to
    // stay valid until the erase below.
    tell([&](TreeListener& listener) { listener.itemRemoved(from, item); });
    // The same object changes owner, so pointers to the item remain good after the move.
    std::unique_ptr<Item> taken = std::move(*found);
    from.children.erase(found);
    quickLoadRebase(*taken, moved);
    to.children.push_back(std::move(taken));
    tell([&](TreeListener& listener) { listener.itemAdded(to, item); });
    return true;
}

namespace {

// Builds the nodes for a copy already made on disk: a leaf keeps its name and target and gets only
// a new entry, and children are placed by their names on disk.
std::unique_ptr<Item> quickLoadCopyOf(const Item& item, const std::filesystem::path& entry)
{
    if (item.isLeaf()) {
        auto leaf = std::make_unique<Leaf>(static_cast<const Leaf&>(item));
        leaf->entry = entry;
        return leaf;
    }
    auto folder = std::make_unique<Node>();
    folder->name = item.name;
    folder->entry = entry;
    for (const auto& child : static_cast<const Node&>(item).children)
        folder->children.push_back(quickLoadCopyOf(*child, entry / child->entry.filename()));
    return folder;
}

} // namespace

Item* Tree::copyInto(Node& to, const Item& item)
{
    // An item without a parent in this tree, which includes the root, is refused.
    if (!editable() || to.entry.empty() || quickLoadNameTaken(to, item.name) || isInside(to, item) ||
        parentOf(item) == nullptr)
        return nullptr;
    const std::filesystem::path copied = to.entry / item.entry.filename();
    std::error_code error;
    // Asks about the entry itself, so a link whose target is gone also blocks the copy. Knowing
    // that nothing stood here is what allows the clean-up below to remove the whole path.
    if (std::filesystem::exists(std::filesystem::symlink_status(copied, error))) return nullptr;
    std::filesystem::create_directories(to.entry, error);
    // Links are copied as links: the files they name are not.
    if (!error)
        std::filesystem::copy(item.entry, copied,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
    if (error) {
        // Takes away a half-made copy. It reuses error, whose new value is not looked at, since
        // the failure is reported either way.
        std::filesystem::remove_all(copied, error);
        quickLoadReportDiskFailure();
        return nullptr;
    }
    std::unique_ptr<Item> copy = quickLoadCopyOf(item, copied);
    Item* added = copy.get();
    to.children.push_back(std::move(copy));
    tell([&](TreeListener& listener) { listener.itemAdded(to, *added); });
    return added;
}

Tree::Tree(int32_t kind) : kind_(kind)
{
    root_.name = kQuickLoadRootNames[size_t(std::clamp(kind, 0, int32_t(kQuickLoadRootNames.size()) - 1))];
}

Tree::~Tree()
{
    // Sent from the destructor's body, while the members still exist, so a listener may call
    // removeListener in reply.
    tell([this](TreeListener& listener) { listener.treeDestroyed(*this); });
}

bool Tree::accepts(const BPath& file) const
{
    return quickLoadAccepts(kind_, file);
}

void Tree::loadFolder(const BPath& folder)
{
    // An empty path stays as an empty entry, and edits that would put something into the root are
    // then refused. A folder that does not exist yet is kept, because those edits create it.
    root_.entry = folder.IsEmpty() ? std::filesystem::path() : folder.ToFileSystemPath();
    Node read;
    if (!folder.IsEmpty()) quickLoadReadFolder(kind_, read, root_.entry, 0, nullptr);
    takeLoaded(std::move(read.children));
}

void Tree::takeLoaded(std::vector<std::unique_ptr<Item>> children)
{
    // Frees the earlier items, so pointers to them end here; loadComplete is told once the new
    // list is in place.
    root_.children = std::move(children);
    loaded_ = true;
    tell([](TreeListener& listener) { listener.loadComplete(); });
}

void Tree::addListener(TreeListener* listener)
{
    // Not checked for duplicates: a listener added twice is told twice, while removeListener takes
    // out both entries.
    listeners_.push_back(listener);
}

void Tree::removeListener(TreeListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Tree::forEachSorted(const std::function<void(const Item&, int32_t depth)>& visit) const
{
    // The root itself is not visited and its children have depth 0. The visitor must not change
    // the tree, as the sorted lists hold plain pointers to its items.
    quickLoadVisit(root_, 0, visit);
}

std::vector<const Leaf*> Tree::sortedLeaves() const
{
    std::vector<const Leaf*> leaves;
    forEachSorted([&](const Item& item, int32_t) {
        if (item.isLeaf()) leaves.push_back(static_cast<const Leaf*>(&item));
    });
    return leaves;
}

BPath quickLoadFolder()
{
    // Stays empty when there is no application data folder; the trees then load as empty.
    BPath folder = GetLocalAppDataFolder();
    if (!folder.IsEmpty()) folder.Append(BPath("QuickLoad", true));
    return folder;
}

namespace {

// On the reading thread: each tree's folders, handed to the UI thread whole,
// so that no list there sees a tree half read. The trees themselves are
// never touched here.
void quickLoadReadTrees(std::array<std::filesystem::path, 3> folders, uint32_t generation)
{
    platform::setCurrentThreadName("quickload");
    QuickLoadData& data = quickLoadData();
    for (int32_t kind = 0; kind < 3; ++kind) {
        // Shared because a node owns its children and cannot be copied, while the closure holding
        // it can.
        auto read = std::make_shared<Node>();
        if (!folders[size_t(kind)].empty())
            quickLoadReadFolder(kind, *read, folders[size_t(kind)], 0, &data.stop);
        // A stopped reading may be incomplete, so it is dropped instead of being handed over.
        if (data.stop.load(std::memory_order_relaxed)) return;
        OV::UIA::InvokeInGuiThread::Invoke(
            [generation, kind, read] {
                QuickLoadData& current = quickLoadData();
                // If the lists were released and acquired again meanwhile, generation 1 meets 2
                // and the reading is dropped; after a release alone the tree is null.
                if (current.generation == generation && current.trees[size_t(kind)])
                    current.trees[size_t(kind)]->takeLoaded(std::move(read->children));
            },
            false);
    }
}

} // namespace

void acquireQuickLoadData()
{
    QuickLoadData& data = quickLoadData();
    // Later users share the trees already there, whether or not these have been read.
    if (data.users++ > 0) return;
    ++data.generation;
    data.failureReported = false;
    const BPath base = quickLoadFolder();
    std::array<std::filesystem::path, 3> folders;
    for (int32_t kind = 0; kind < 3; ++kind) {
        data.trees[size_t(kind)] = std::make_unique<Tree>(kind);
        BPath folder = base;
        if (!folder.IsEmpty()) folder.Append(BPath(kQuickLoadSubFolders[size_t(kind)], true));
        // Without a GUI thread to hand the result to, the folder is read right here and the caller
        // waits for it.
        if (OV::UIA::InvokeInGuiThread::instance() == nullptr) {
            data.trees[size_t(kind)]->loadFolder(folder);
            continue;
        }
        // The root knows its folder from the start: the edits need it once loaded.
        data.trees[size_t(kind)]->root().entry = folder.IsEmpty() ? std::filesystem::path() : folder.ToFileSystemPath();
        folders[size_t(kind)] = data.trees[size_t(kind)]->root().entry;
    }
    if (OV::UIA::InvokeInGuiThread::instance() == nullptr) return;
    // The last release left the flag set; it has to be cleared before the thread starts, or the
    // new reading would end at once.
    data.stop.store(false);
    // The paths and the generation are copied into the closure, so the thread needs nothing from
    // the trees. The WorkUnderWay object lives as long as the closure does.
    data.reader = std::thread([folders, generation = data.generation, underWay = std::make_shared<OV::GP::WorkUnderWay>()] {
        quickLoadReadTrees(folders, generation);
    });
}

void finishQuickLoadReading()
{
    QuickLoadData& data = quickLoadData();
    // Does nothing when no reading was started or it was already joined.
    if (data.reader.joinable()) data.reader.join();
}

void releaseQuickLoadData()
{
    QuickLoadData& data = quickLoadData();
    // A release without an acquisition is ignored, and only the last user's release goes on.
    if (data.users == 0 || --data.users > 0) return;
    data.stop.store(true);
    finishQuickLoadReading();
    // Each tree tells its listeners that it goes. The owning pointer is already null by then, so
    // getQuickLoadTree gives them null for that kind.
    for (auto& tree : data.trees) tree.reset();
}

Tree* getQuickLoadTree(int32_t kind)
{
    // Only the three quick-load kinds are held here; before the first acquisition and after the
    // last release the result is null as well.
    if (kind < 0 || kind > 2) return nullptr;
    return quickLoadData().trees[size_t(kind)].get();
}

void followQuickLoadTrees(std::array<Tree*, 3>& known, TreeListener& listener)
{
    for (int32_t kind = 0; kind < static_cast<int32_t>(known.size()); ++kind) {
        Tree*& followed = known[static_cast<size_t>(kind)];
        Tree* tree = getQuickLoadTree(kind);
        // An unchanged tree is skipped, which keeps the listener from being added twice.
        if (followed == tree) continue;
        // The old tree must still be alive here, so a listener has to clear its entry in known
        // when it is told treeDestroyed.
        if (followed != nullptr) followed->removeListener(&listener);
        followed = tree;
        if (tree != nullptr) tree->addListener(&listener);
    }
}

} // namespace QL
