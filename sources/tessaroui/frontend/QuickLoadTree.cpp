/*
 * Reads the quick-load folders on disk into three trees, one each for multis, banks and
 * instruments, and hands them out by kind. The trees are shared: the first acquire reads them all,
 * later ones just raise the user count, and the last release destroys them. A load replaces a
 * tree's contents and then tells its listeners. Items are stored in the order the disk gave them;
 * each walk sorts a list of pointers and leaves the stored order alone.
 */
#include "tessaroui/frontend/QuickLoadTree.h"

#include "formats/files/UserFolders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace QL {
namespace {

// Lower-cases byte by byte for comparing; the unsigned char parameter keeps bytes above 127 valid
// for tolower.
std::string quickLoadFoldKey(const std::string& name)
{
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

struct QuickLoadData {
    int32_t users = 0;
    std::array<std::unique_ptr<Tree>, 3> trees;
};

QuickLoadData& quickLoadData()
{
    static QuickLoadData data;
    return data;
}

constexpr std::array<const char*, 3> kQuickLoadSubFolders = {"Multi", "Bank", "Instr"};
constexpr std::array<const char*, 3> kQuickLoadRootNames = {"Quickload Multis", "Quickload Banks",
                                                            "Quickload Instruments"};
constexpr std::array<const char*, 3> kQuickLoadExtensions = {"QZM", "QZB", "QZI"};

void quickLoadReadFolder(const Tree& tree, Node& node, const std::filesystem::path& folder, int32_t depth)
{
    // A folder at the limit is still listed by its parent but stays empty; the root's own contents
    // are read at depth 0.
    if (depth >= Tree::kMaxDepth) return;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A read error ends the loop and keeps what was found so far.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code linkError;
        const bool isLink = it->is_symlink(linkError);
        // A link names its target; the leaf shows the target's name.
        std::filesystem::path target = isLink ? std::filesystem::canonical(path, linkError) : path;
        // Also skips a link whose target is gone, which canonical can't resolve.
        if (linkError) continue;
        // A link to a folder is not entered: it falls through to the regular-file test and is
        // dropped there, so links can't make the recursion loop.
        if (std::filesystem::is_directory(target, linkError) && !isLink) {
            auto child = std::make_unique<Node>();
            child->name = name;
            quickLoadReadFolder(tree, *child, path, depth + 1);
            node.children.push_back(std::move(child));
            continue;
        }
        if (!std::filesystem::is_regular_file(target, linkError)) continue;
        const BPath file = BPath::FromFileSystemPath(target);
        if (!tree.accepts(file)) continue;
        auto leaf = std::make_unique<Leaf>();
        leaf->name = target.filename().string();
        leaf->target = file;
        // Links in one folder can lead to files of the same name in different places; the first
        // one found is kept.
        const bool taken = std::any_of(node.children.begin(), node.children.end(),
                                       [&](const std::unique_ptr<Item>& item) { return item->name == leaf->name; });
        if (!taken) node.children.push_back(std::move(leaf));
    }
}

void quickLoadVisit(const Node& node, int32_t depth, const std::function<void(const Item&, int32_t)>& visit)
{
    std::vector<const Item*> sorted;
    for (const auto& child : node.children) sorted.push_back(child.get());
    // Stable, so names that differ just in case, such as Pad and pad, keep their stored order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item* a, const Item* b) {
        return quickLoadFoldKey(a->name) < quickLoadFoldKey(b->name);
    });
    for (const Item* item : sorted) {
        visit(*item, depth);
        if (!item->isLeaf()) quickLoadVisit(static_cast<const Node&>(*item), depth + 1, visit);
    }
}

} // namespace

Tree::Tree(int32_t kind) : kind_(kind)
{
    root_.name = kQuickLoadRootNames[size_t(std::clamp(kind, 0, 2))];
}

bool Tree::accepts(const BPath& file) const
{
    return file.GetExtensionUpper() == kQuickLoadExtensions[size_t(std::clamp(kind_, 0, 2))];
}

void Tree::loadFolder(const BPath& folder)
{
    // Frees the old items, so pointers from an earlier sortedLeaves are dead after this.
    root_.children.clear();
    if (!folder.IsEmpty()) quickLoadReadFolder(*this, root_, folder.ToFileSystemPath(), 0);
    loaded_ = true;
    // A listener may remove itself while it is told.
    const std::vector<TreeListener*> listeners = listeners_;
    for (TreeListener* listener : listeners) listener->loadComplete();
}

void Tree::addListener(TreeListener* listener)
{
    listeners_.push_back(listener);
}

void Tree::removeListener(TreeListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Tree::forEachSorted(const std::function<void(const Item&, int32_t depth)>& visit) const
{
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
    BPath folder = GetLocalAppDataFolder();
    if (!folder.IsEmpty()) folder.Append(BPath("QuickLoad", true));
    return folder;
}

void acquireQuickLoadData()
{
    QuickLoadData& data = quickLoadData();
    if (data.users++ > 0) return;
    const BPath base = quickLoadFolder();
    for (int32_t kind = 0; kind < 3; ++kind) {
        data.trees[size_t(kind)] = std::make_unique<Tree>(kind);
        // With no base folder the tree is still made and marked loaded, just empty.
        BPath folder = base;
        if (!folder.IsEmpty()) folder.Append(BPath(kQuickLoadSubFolders[size_t(kind)], true));
        data.trees[size_t(kind)]->loadFolder(folder);
    }
}

void releaseQuickLoadData()
{
    QuickLoadData& data = quickLoadData();
    // A release without a matching acquire is ignored, so the count can't go negative.
    if (data.users == 0 || --data.users > 0) return;
    for (auto& tree : data.trees) tree.reset();
}

// Null for a kind outside 0 to 2, and for every kind while no user holds the data.
Tree* getQuickLoadTree(int32_t kind)
{
    if (kind < 0 || kind > 2) return nullptr;
    return quickLoadData().trees[size_t(kind)].get();
}

} // namespace QL
