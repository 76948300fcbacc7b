/*
 * Answers name and offset look-ups in container files from folder trees held in one process-wide
 * map, filled from a side-car file or by scanning the container. Build and EnsureBuilt take the
 * file's identity, lock the index exclusively and go through scanIntoMap, which tries the
 * side-car, scans if that fails and then writes a new one. Look-ups walk the nodes while their
 * caller holds the index lock. Known containers sit in a second map with its own lock, which is
 * taken before the index lock where both are needed. A side-car is a 16-byte header, the nodes
 * depth-first, and a 24-byte record of the container.
 */
#include "formats/files/MonolithIndex.h"

#include "formats/files/BFile.h"
#include "formats/files/BFileBase.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/files/LittleEndianAppend.h"

#include "platform/FileStatus.h"

#include <fstream>
#include <set>
#include <system_error>

namespace {

using IndexMap = std::unordered_map<BPath, MonolithIndex::Entry, MonolithIndex::PathHash>;

// Made on first use, which the language keeps to one thread. The contents have no such guard: the
// caller holds MonolithIndex::Lock(), shared to read and exclusive to change.
IndexMap& indexMap()
{
    static IndexMap map;
    return map;
}

// The lock here covers the times alone and is separate from the index lock, so registering a path
// does not wait for a container scan unless IndexRegisteredContainers is the one running it.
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

// Shared by the whole recursion of one ScanTree call, so the budget and the visited directory
// offsets count across the tree and not per folder.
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
        // Running out is reported through overBudget while the return value stays true; ScanTree
        // tests both and drops the whole tree.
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
            // The result is ignored on purpose of the tree's survival: a subfolder that cannot be
            // listed stays as a node without children, while the same failure at the root leaves
            // no tree. The insert stands last in the condition, so an offset is marked as visited
            // only when its folder is about to be listed.
            scanFolder(state, *child, child->offset, depth + 1);
            if (state.overBudget)
                return true;
        }
        node.children.push_back(std::move(child));
    }
    return true;
}


// Four bytes of magic, two of version and ten zero bytes.
constexpr size_t kCacheHeaderSize = 16;
// Offset, data size, kind, two bytes of padding, flags, child count and name length: 4 + 4 + 2 + 2
// + 4 + 4 + 4. The name's units follow and are not counted here.
constexpr size_t kCacheNodeHeaderSize = 24;
// Tag, size and last write of the container, as six u32 fields.
constexpr size_t kCacheContainerSize = 24;
// Side-cars larger than this are not ours: a container of a million items
// stays well below it.
constexpr uint64_t kMaxCacheFileSize = uint64_t{1} << 30;

// A directory at the path counts as no file, so freshCachePath answers false for it as for a
// missing one.
bool lastWriteOf(const std::filesystem::path& path, platform::FileTimestamp& out)
{
    platform::FileStatus status;
    if (!platform::queryFileStatus(path.string(), true, status) || status.isDirectory)
        return false;
    out = status.lastWrite;
    return true;
}

// Strictly older: equal times answer false, and nanoseconds matter only within the same second. 5
// s 900 ns is older than 6 s 100 ns.
bool isOlder(const platform::FileTimestamp& a, const platform::FileTimestamp& b)
{
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

// Size and last write are what the side-car stores, so they are what it is compared by; entries in
// memory are compared by the FileIdentity itself.
MonolithIndexCacheContainer containerOf(const platform::FileIdentity& identity)
{
    return {identity.size, identity.lastWrite};
}

// The side-car's path when it exists and is not older than its container.
bool freshCachePath(const BPath& containerPath, std::filesystem::path& cachePath)
{
    if (!GetMonolithIndexCachePath(containerPath, cachePath))
        return false;
    platform::FileTimestamp containerTime;
    platform::FileTimestamp cacheTime;
    if (!lastWriteOf(containerPath.ToFileSystemPath(), containerTime) || !lastWriteOf(cachePath, cacheTime))
        return false;
    // Equal times pass, since a side-car written right after its container can carry the same
    // stamp. The container record then settles whether the two belong together.
    return !isOlder(cacheTime, containerTime);
}

// 0 not a side-car header, 1 little-endian, 2 big-endian.
int cacheByteOrder(const uint8_t* p)
{
    // Needs six readable bytes. Magic and version must both fit in the same order: version 272 is
    // 0x0110, stored as 10 01 in little-endian and 01 10 in big-endian.
    const uint32_t le = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const uint32_t be = uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    const uint16_t versionLe = uint16_t(p[4] | p[5] << 8);
    const uint16_t versionBe = uint16_t(p[5] | p[4] << 8);
    if (le == kMonolithIndexCacheMagic && versionLe == kMonolithIndexCacheVersion)
        return 1;
    if (be == kMonolithIndexCacheMagic && versionBe == kMonolithIndexCacheVersion)
        return 2;
    return 0;
}

// The reads advance without testing the end, so every caller checks left() for the bytes it is
// about to take. With the bytes 01 02 00 00, u32 gives 513, or 0x01020000 when reversed.
struct CacheCursor {
    const uint8_t* at;
    const uint8_t* end;
    bool reversed;

    size_t left() const { return static_cast<size_t>(end - at); }
    uint32_t u32()
    {
        const uint8_t* p = at;
        at += 4;
        return reversed ? uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24
                        : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint16_t u16()
    {
        const uint8_t* p = at;
        at += 2;
        return reversed ? uint16_t(p[1] | p[0] << 8) : uint16_t(p[0] | p[1] << 8);
    }
};

// U+00E9 becomes C3 A9. A lone surrogate, which a side-car name may hold, takes the three-byte
// branch (D800 gives ED A0 80), and toUtf16 turns those bytes back into the same unit.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::u16string toUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        // Stays U+FFFD when the byte starts no sequence or its sequence runs past the end of the
        // text. One byte is then consumed, so the loop still moves on.
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            c = (b & 0x1Fu) << 6 | (uint8_t(text[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
            c = (b & 0x0Fu) << 12 | (uint8_t(text[i + 1]) & 0x3Fu) << 6 | (uint8_t(text[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
            c = (b & 0x07u) << 18 | (uint8_t(text[i + 1]) & 0x3Fu) << 12 | (uint8_t(text[i + 2]) & 0x3Fu) << 6 |
                (uint8_t(text[i + 3]) & 0x3Fu);
            n = 4;
        }
        i += n;
        // Characters above the 16-bit range become two units: U+1F600 less 0x10000 is 0xF600,
        // whose upper ten bits give D83D and lower ten DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// One node and, depth-first, its children. Nesting is bounded like the folders of a
// container, and every child claims its 24 header bytes before anything is made
// for it, so damaged counts never allocate beyond the file.
bool ReadMonolithIndexNode(CacheCursor& in, MonolithIndexNode& node, uint32_t depth)
{
    if (in.left() < kCacheNodeHeaderSize || depth > BMonolith::kMaxFolderDepth)
        return false;
    node.offset = in.u32();
    node.dataSize = in.u32();
    node.kind = in.u16();
    // Skips the two padding bytes that WriteMonolithIndexNode puts after the kind.
    in.at += 2;
    node.flags = in.u32();
    const uint32_t childCount = in.u32();
    const uint32_t nameUnits = in.u32();
    // Both tests come before the loop because u16 does not check the end. At the limit of 2048
    // units a name takes 4096 bytes.
    if (nameUnits > kMonolithIndexCacheMaxNameUnits || in.left() < size_t{nameUnits} * 2)
        return false;
    bool ended = false;
    for (uint32_t i = 0; i < nameUnits; ++i) {
        uint32_t unit = in.u16();
        // The name ends at the first zero unit, but the loop goes on reading the announced units
        // so that the cursor ends up at the first child.
        if (unit == 0)
            ended = true;
        if (ended)
            continue;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half
        // is one of the announced units too, hence the extra step of i.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < nameUnits) {
            const uint8_t* save = in.at;
            const uint32_t low = in.u16();
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // The second unit was no low half, so it is given back and the next round reads it
                // as a character of its own.
                in.at = save;
            }
        }
        appendUtf8(node.name, unit);
    }
    // Dividing what is left avoids a product that could overflow, and bounds the reserve below:
    // with 100 bytes left, at most 4 children are accepted.
    if (childCount > in.left() / kCacheNodeHeaderSize)
        return false;
    node.children.reserve(childCount);
    for (uint32_t i = 0; i < childCount; ++i) {
        auto child = std::make_unique<MonolithIndexNode>();
        // Damage in one descendant rejects the whole tree, so a partly read one does not reach the
        // index.
        if (!ReadMonolithIndexNode(in, *child, depth + 1))
            return false;
        node.children.push_back(std::move(child));
    }
    return true;
}

// The container recorded after the tree: exactly the record's bytes with its tag.
std::optional<MonolithIndexCacheContainer> readContainerRecord(CacheCursor& in)
{
    // The size is tested first, so the six reads below stay within the bytes. A tree followed by
    // nothing, or by more than the record, has no container.
    if (in.left() != kCacheContainerSize || in.u32() != kMonolithIndexCacheContainerTag)
        return std::nullopt;
    MonolithIndexCacheContainer container;
    // The low half comes first in either byte order. It is read in a statement of its own because
    // the order of two u32 calls within one expression is not fixed.
    const uint32_t sizeLow = in.u32();
    container.size = uint64_t(in.u32()) << 32 | sizeLow;
    const uint32_t secondsLow = in.u32();
    container.lastWrite.seconds = int64_t(uint64_t(in.u32()) << 32 | secondsLow);
    container.lastWrite.nanoseconds = in.u32();
    return container;
}

void putContainerRecord(std::string& out, const MonolithIndexCacheContainer& container)
{
    // Seconds are signed; they are split as unsigned halves, and the reader's cast back restores
    // negative values. -1 is stored as two fields of FFFFFFFF.
    const auto seconds = static_cast<uint64_t>(container.lastWrite.seconds);
    putU32(out, kMonolithIndexCacheContainerTag);
    putU32(out, static_cast<uint32_t>(container.size));
    putU32(out, static_cast<uint32_t>(container.size >> 32));
    putU32(out, static_cast<uint32_t>(seconds));
    putU32(out, static_cast<uint32_t>(seconds >> 32));
    putU32(out, container.lastWrite.nanoseconds);
}

// Writes the fields in the order ReadMonolithIndexNode takes them; a change to one needs the same
// change in the other, and a new version number. Names are cut to the limit because the reader
// refuses the whole tree over a longer one, and the count written is that of the cut name.
void WriteMonolithIndexNode(std::string& out, const MonolithIndexNode& node)
{
    std::u16string name = toUtf16(node.name);
    if (name.size() > kMonolithIndexCacheMaxNameUnits)
        name.resize(kMonolithIndexCacheMaxNameUnits);
    putU32(out, node.offset);
    putU32(out, node.dataSize);
    putU16(out, node.kind);
    putU16(out, 0);
    putU32(out, node.flags);
    putU32(out, static_cast<uint32_t>(node.children.size()));
    putU32(out, static_cast<uint32_t>(name.size()));
    for (char16_t unit : name)
        putU16(out, static_cast<uint16_t>(unit));
    for (const auto& child : node.children)
        WriteMonolithIndexNode(out, *child);
}

// The tree from a current side-car made from the container as `identity`
// says it is now, whose root is the one asked for; null otherwise.
std::unique_ptr<MonolithIndexNode> LoadMonolithIndexCache(const BPath& containerPath, uint32_t rootOffset,
                                                          const platform::FileIdentity* identity)
{
    std::filesystem::path cachePath;
    // Without an identity there is nothing to compare the record with, so the side-car is not even
    // opened.
    if (identity == nullptr || !freshCachePath(containerPath, cachePath))
        return nullptr;
    std::ifstream in(cachePath, std::ios::binary);
    if (!in)
        return nullptr;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(cachePath, error);
    // Checked before the buffer is made, so the size of a foreign file cannot ask for more than 1
    // GiB.
    if (error || size < kCacheHeaderSize || size > kMaxCacheFileSize)
        return nullptr;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return nullptr;
    // Stays empty when the side-car has no valid record. An empty optional differs from any
    // container, so such a side-car is refused below although its tree was readable.
    std::optional<MonolithIndexCacheContainer> recorded;
    auto root = ReadMonolithIndexCacheBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &recorded);
    // A container replaced by a copy that kept its times is no newer than the
    // side-car: only the record tells it from the one the tree was made from.
    if (root == nullptr || root->offset != rootOffset || recorded != containerOf(*identity))
        return nullptr;
    return root;
}

// Without the container's identity the side-car records none, and is never current.
bool writeCacheFile(const BPath& containerPath, const MonolithIndexNode& root, const platform::FileIdentity* identity)
{
    std::filesystem::path cachePath;
    if (!GetMonolithIndexCachePath(containerPath, cachePath))
        return false;
    std::string bytes;
    putU32(bytes, kMonolithIndexCacheMagic);
    putU16(bytes, kMonolithIndexCacheVersion);
    // Fills the header from byte 6 up to kCacheHeaderSize, where the reader expects the root node.
    bytes.append(10, '\0');
    WriteMonolithIndexNode(bytes, root);
    if (identity != nullptr)
        putContainerRecord(bytes, containerOf(*identity));
    // Written beside and renamed over, so a reader never meets half a side-car.
    const std::filesystem::path temporary = MakeTemporaryPathBeside(cachePath);
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed by hand before the test, so that a failure while flushing the last bytes is seen
        // as well. A file that could not be opened ends in the same branch.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            // The old side-car goes too: it may describe an earlier tree, and having none merely
            // costs a scan.
            std::filesystem::remove(cachePath, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, cachePath, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        std::filesystem::remove(cachePath, error);
        return false;
    }
    return true;
}

// An entry made from the file as it is now; a file whose identity cannot be
// read never matches, so its tree is scanned again.
bool isCurrentEntry(const BPath& containerPath, const platform::FileIdentity* identity)
{
    // The caller holds the index lock, shared or exclusive.
    const auto it = indexMap().find(containerPath);
    return it != indexMap().end() && identity != nullptr && it->second.identity == *identity;
}

void scanIntoMap(BFileBase& file, const BPath& containerPath, uint32_t rootOffset,
                 const platform::FileIdentity* identity)
{
    // The caller holds the index lock exclusively. Erasing first means a failed scan leaves no
    // outdated entry, and that the emplace at the end, which does not replace, finds the key free.
    // Nodes handed out earlier for this container die here.
    indexMap().erase(containerPath);
    auto root = LoadMonolithIndexCache(containerPath, rootOffset, identity);
    const bool scanned = root == nullptr;
    if (scanned)
        root = MonolithIndex::ScanTree(file, rootOffset);
    if (root == nullptr)
        return;
    // A side-car that was current by its header but could not be read is
    // replaced too, or every start would scan again. It records the container
    // as it was before the scan: one changed meanwhile is scanned again.
    if (scanned)
        writeCacheFile(containerPath, *root, identity);
    // The root is moved away here, so the side-car has to be written before this.
    MonolithIndex::Entry entry{std::move(root), {}};
    if (identity != nullptr)
        entry.identity = *identity;
    indexMap().emplace(makeKey(containerPath), std::move(entry));
}

} // namespace

const MonolithIndexNode* MonolithIndexNode::FindChild(const std::string& childName) const
{
    // The tables are filled once, from the children present at the first look-up, so a node must
    // be complete before it is searched. emplace keeps the first of equal names: with "Kick" and
    // "KICK" in a folder each is found exactly, while "kick" answers whichever comes first.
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
        // The first step is allowed from a node of any kind because the root's kind is 0, not that
        // of a folder. Further steps need a folder: "Drums/Kick" fails if "Drums" is an item.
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
        // Pushed in reverse so that the first child is popped first. Of several folders with the
        // same offset, the first in directory order is therefore the answer.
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
    // Marked before the scan, so a folder pointing back at the root is kept without children
    // instead of being listed again.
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
    // Taken before the scan, so a file rewritten during it is stored under its earlier identity
    // and the next EnsureBuilt sees the difference.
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
    // Tested again because a shared lock cannot be turned into an exclusive one: between the two
    // locks another thread may have built the same entry.
    if (isCurrentEntry(containerPath, current))
        return;
    scanIntoMap(file, containerPath, rootOffset, current);
}

void MonolithIndex::Remove(const BPath& containerPath)
{
    // Held until the side-car is deleted as well, since builds write side-cars under this same
    // lock and must not interleave with the removal.
    std::unique_lock lock(Lock());
    indexMap().erase(containerPath);
    // The writer may stamp the new file with a time older than the side-car.
    std::filesystem::path cachePath;
    if (GetMonolithIndexCachePath(containerPath, cachePath)) {
        std::error_code error;
        std::filesystem::remove(cachePath, error);
    }
}

// Ends the life of all nodes in the map. The side-cars stay on disk, so the next build can load
// from them without scanning.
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
    // Registering a path again replaces its earlier time.
    registry().times.insert_or_assign(makeKey(containerPath), fileTime);
}

void ClearContainerPaths()
{
    std::unique_lock lock(registry().lock);
    registry().times.clear();
}

// Leaves fileTime untouched when the path is not registered.
bool FindKnownContainerFileTime(const BPath& containerPath, uint64_t& fileTime)
{
    std::shared_lock lock(registry().lock);
    const auto it = registry().times.find(containerPath);
    if (it == registry().times.end())
        return false;
    fileTime = it->second;
    return true;
}

void IndexRegisteredContainers()
{
    // Held during the whole loop, file access included, so registering a path waits until it is
    // done. The caller must not hold the index lock, which is taken inside.
    std::shared_lock lock(registry().lock);
    for (const auto& [containerPath, time] : registry().times) {
        if (containerPath.GetExtensionUpper() != "QZX")
            continue;
        {
            // This shared lock must end with its block: EnsureBuilt takes the same lock
            // exclusively and would otherwise wait for this thread forever.
            std::shared_lock indexLock(MonolithIndex::Lock());
            if (MonolithIndex::HasFile(containerPath))
                continue;
        }
        BFile file;
        if (file.Open(containerPath, false, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK)
            MonolithIndex::EnsureBuilt(file, containerPath);
    }
}

bool AnyContainerIndexStale()
{
    std::shared_lock lock(registry().lock);
    for (const auto& [containerPath, time] : registry().times) {
        // Existence is asked last, just for containers without a current side-car; one that is
        // gone does not count as stale.
        if (containerPath.GetExtensionUpper() == "QZX" && !IsMonolithIndexCacheCurrent(containerPath) &&
            containerPath.Exists())
            return true;
    }
    return false;
}

bool GetMonolithIndexCachePath(const BPath& containerPath, std::filesystem::path& out)
{
    out.clear();
    if (!BMonolith::IsContainerFileName(containerPath) || !containerPath.ToFileSystemPath(out))
        return false;
    out.replace_extension("qzc");
    return true;
}

// Reads the header and the last 24 bytes but not the tree between them, so true does not promise
// that the tree can be read. If it cannot, scanIntoMap scans and replaces the side-car.
bool IsMonolithIndexCacheCurrent(const BPath& containerPath)
{
    std::filesystem::path cachePath;
    platform::FileIdentity identity;
    if (!freshCachePath(containerPath, cachePath) || !GetFileIdentity(containerPath, identity))
        return false;
    std::ifstream in(cachePath, std::ios::binary);
    uint8_t header[kCacheHeaderSize];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    const int order = cacheByteOrder(header);
    // The record closes the file; the tree before it is read when it is used.
    uint8_t record[kCacheContainerSize];
    // Seeking back past the start of a file shorter than the record fails, which also answers
    // false.
    if (order == 0 || !in.seekg(-std::streamoff(sizeof record), std::ios::end) ||
        !in.read(reinterpret_cast<char*>(record), sizeof record))
        return false;
    CacheCursor cursor{record, record + sizeof record, order == 2};
    return readContainerRecord(cursor) == containerOf(identity);
}

bool WriteMonolithIndexCache(const BPath& containerPath, const MonolithIndexNode& root)
{
    platform::FileIdentity identity;
    // The identity is that of the container at this moment, so the tree passed in must come from
    // the container in its present state.
    const bool known = GetFileIdentity(containerPath, identity);
    return writeCacheFile(containerPath, root, known ? &identity : nullptr);
}

std::unique_ptr<MonolithIndexNode> ReadMonolithIndexCacheBytes(const uint8_t* bytes, size_t length,
                                                              std::optional<MonolithIndexCacheContainer>* container)
{
    if (bytes == nullptr || length < kCacheHeaderSize)
        return nullptr;
    const int order = cacheByteOrder(bytes);
    if (order == 0)
        return nullptr;
    CacheCursor in{bytes + kCacheHeaderSize, bytes + length, order == 2};
    auto root = std::make_unique<MonolithIndexNode>();
    if (!ReadMonolithIndexNode(in, *root, 0))
        return nullptr;
    // Read after the tree, because the record starts where the last node ends. A bad record yields
    // none but keeps the tree; when the tree itself fails, the caller's optional is left as it
    // was.
    if (container != nullptr)
        *container = readContainerRecord(in);
    return root;
}

void RefreshMonolithIndexCache(const BPath& containerPath)
{
    if (containerPath.GetType() == 4)
        return;
    std::filesystem::path cachePath;
    if (GetMonolithIndexCachePath(containerPath, cachePath)) {
        std::error_code error;
        // The side-car must be gone before the build, which would otherwise load a current one
        // instead of scanning.
        std::filesystem::remove(cachePath, error);
    }
    // The entry goes only with a container that opens, which the build then replaces.
    BFile file;
    if (file.Open(containerPath, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return;
    MonolithIndex::Build(file, containerPath);
}
