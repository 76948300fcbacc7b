#include "formats/files/MonolithIndex.h"

#include "formats/files/BFile.h"
#include "formats/files/BFileBase.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"

#include <set>

namespace {

using IndexMap = std::unordered_map<BPath, MonolithIndex::Entry, MonolithIndex::PathHash>;

IndexMap& indexMap()
{
    static IndexMap map;
    return map;
}

struct ContainerRegistry {
    std::shared_mutex lock;
    std::unordered_map<BPath, uint64_t, MonolithIndex::PathHash> times;
};

ContainerRegistry& registry()
{
    static ContainerRegistry instance;
    return instance;
}

// The key is stored with its hash computed, so that readers holding the lock
// shared never write the key's hash cache.
BPath makeKey(const BPath& path)
{
    BPath key(path);
    key.GetHash();
    return key;
}

struct ScanState {
    BFileBase& file;
    BMonolith::MonolithBase reader; // scans, never touches the index lock
    std::set<uint32_t> visited;
    uint64_t nodeBudget = 0;
    bool overBudget = false;
};

// Lists the directory at offset into node; folders are filled recursively.
bool scanFolder(ScanState& state, MonolithIndexNode& node, uint32_t offset, uint32_t depth)
{
    std::vector<BMonolith::DirectoryEntry> entries;
    uint32_t at = offset;
    uint32_t flags = 0;
    const BPath here;
    if (!ListMonolithDirectory(state.reader, state.file, here, entries, at, false, &flags))
        return false;
    node.flags = flags;
    for (auto& entry : entries) {
        if (state.nodeBudget == 0) {
            state.overBudget = true;
            return true;
        }
        --state.nodeBudget;
        auto child = std::make_unique<MonolithIndexNode>();
        child->offset = entry.offset;
        child->kind = entry.kind;
        child->dataSize = entry.size;
        child->name = std::move(entry.name);
        // A folder met twice (a cycle, or two entries sharing a directory) or nested
        // past the limit keeps no children: the file is damaged there.
        if (child->kind == BMonolith::kKindFolder && depth < BMonolith::kMaxFolderDepth &&
            state.visited.insert(child->offset).second) {
            scanFolder(state, *child, child->offset, depth + 1);
            if (state.overBudget)
                return true;
        }
        node.children.push_back(std::move(child));
    }
    return true;
}

// An entry made from the file as it is now; a file whose identity cannot be
// read never matches, so its tree is scanned again.
bool isCurrentEntry(const BPath& containerPath, const platform::FileIdentity* identity)
{
    const auto it = indexMap().find(containerPath);
    return it != indexMap().end() && identity != nullptr && it->second.identity == *identity;
}

void scanIntoMap(BFileBase& file, const BPath& containerPath, uint32_t rootOffset,
                 const platform::FileIdentity* identity)
{
    indexMap().erase(containerPath);
    auto root = MonolithIndex::ScanTree(file, rootOffset);
    if (root == nullptr)
        return;
    MonolithIndex::Entry entry{std::move(root), {}};
    if (identity != nullptr)
        entry.identity = *identity;
    indexMap().emplace(makeKey(containerPath), std::move(entry));
}

} // namespace

const MonolithIndexNode* MonolithIndexNode::FindChild(const std::string& childName) const
{
    std::call_once(tablesOnce_, [this] {
        for (const auto& child : children) {
            byName_.emplace(child->name, child.get());
            byLowerName_.emplace(BMonolith::FoldNameCase(child->name), child.get());
        }
    });
    if (auto it = byName_.find(childName); it != byName_.end())
        return it->second;
    if (auto it = byLowerName_.find(BMonolith::FoldNameCase(childName)); it != byLowerName_.end())
        return it->second;
    return nullptr;
}

const MonolithIndexNode* MonolithIndexNode::Find(const BPath& inner) const
{
    const int32_t count = inner.GetElementCount();
    const MonolithIndexNode* node = this;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && node->kind != BMonolith::kKindFolder)
            return nullptr;
        node = node->FindChild(inner.GetElementName(i));
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

std::shared_mutex& MonolithIndex::Lock()
{
    static std::shared_mutex lock;
    return lock;
}

bool MonolithIndex::HasFile(const BPath& containerPath)
{
    return indexMap().find(containerPath) != indexMap().end();
}

const MonolithIndexNode* MonolithIndex::FindFolder(const BPath& containerPath, uint32_t offset)
{
    const auto it = indexMap().find(containerPath);
    if (it == indexMap().end() || it->second.root == nullptr)
        return nullptr;
    // Depth-first through folders, without recursion.
    std::vector<const MonolithIndexNode*> pending{it->second.root.get()};
    while (!pending.empty()) {
        const MonolithIndexNode* node = pending.back();
        pending.pop_back();
        if (node->offset == offset)
            return node;
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            if ((*child)->kind == BMonolith::kKindFolder)
                pending.push_back(child->get());
        }
    }
    return nullptr;
}

std::unique_ptr<MonolithIndexNode> MonolithIndex::ScanTree(BFileBase& file, uint32_t rootOffset)
{
    const uint64_t size = file.GetSize();
    ScanState state{file, {}, {}, 0, false};
    // A sound file spends at least 10 bytes on every entry.
    state.nodeBudget = size / 10 + 1;
    state.visited.insert(rootOffset);
    auto root = std::make_unique<MonolithIndexNode>();
    root->offset = rootOffset;
    if (!scanFolder(state, *root, rootOffset, 0) || state.overBudget)
        return nullptr;
    return root;
}

void MonolithIndex::Build(BFileBase& file, const BPath& containerPath, uint32_t rootOffset)
{
    platform::FileIdentity identity;
    const bool known = GetFileIdentity(containerPath, identity);
    std::unique_lock lock(Lock());
    scanIntoMap(file, containerPath, rootOffset, known ? &identity : nullptr);
}

void MonolithIndex::EnsureBuilt(BFileBase& file, const BPath& containerPath, uint32_t rootOffset)
{
    platform::FileIdentity identity;
    const platform::FileIdentity* current = GetFileIdentity(containerPath, identity) ? &identity : nullptr;
    {
        std::shared_lock lock(Lock());
        if (isCurrentEntry(containerPath, current))
            return;
    }
    std::unique_lock lock(Lock());
    if (isCurrentEntry(containerPath, current))
        return;
    scanIntoMap(file, containerPath, rootOffset, current);
}

void MonolithIndex::Remove(const BPath& containerPath)
{
    std::unique_lock lock(Lock());
    indexMap().erase(containerPath);
}

void MonolithIndex::Clear()
{
    std::unique_lock lock(Lock());
    indexMap().clear();
}

void RegisterContainerPath(const BPath& containerPath, uint64_t fileTime)
{
    if (fileTime == kInvalidContainerTime)
        return;
    std::unique_lock lock(registry().lock);
    registry().times.insert_or_assign(makeKey(containerPath), fileTime);
}

void ClearContainerPaths()
{
    std::unique_lock lock(registry().lock);
    registry().times.clear();
}

bool FindKnownContainerFileTime(const BPath& containerPath, uint64_t& fileTime)
{
    std::shared_lock lock(registry().lock);
    const auto it = registry().times.find(containerPath);
    if (it == registry().times.end())
        return false;
    fileTime = it->second;
    return true;
}

void PreloadContainerDirectories()
{
    std::shared_lock lock(registry().lock);
    for (const auto& [containerPath, time] : registry().times) {
        if (containerPath.GetExtensionUpper() != "QZX")
            continue;
        {
            std::shared_lock indexLock(MonolithIndex::Lock());
            if (MonolithIndex::HasFile(containerPath))
                continue;
        }
        BFile file;
        if (file.Open(containerPath, false, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK)
            MonolithIndex::EnsureBuilt(file, containerPath);
    }
}
