#pragma once
// The in-memory folder trees of monolith container files, so that repeated look-ups
// in large library containers cost no file access. One process-wide reader/writer
// lock guards the map and every tree: look-ups hold it shared (the node they answer
// is valid only while it is held), building holds it exclusively.

#include "formats/files/BPath.h"
#include "platform/FileStatus.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

class BFileBase;

class MonolithIndexNode {
public:
    MonolithIndexNode() = default;
    MonolithIndexNode(const MonolithIndexNode&) = delete;
    MonolithIndexNode& operator=(const MonolithIndexNode&) = delete;

    // The node the inner path names below this one, or null. An empty path or a
    // converter path answers the node itself. Names match exactly first, then
    // ignoring letter case. Callers hold the index lock (shared is enough).
    const MonolithIndexNode* Find(const BPath& inner) const;

    uint32_t offset = 0;    // directory offset of folders, header offset of items; 0 for the root
    uint32_t dataSize = 0;  // sample items only
    uint32_t flags = 0;     // directory flags of folders and the root
    uint16_t kind = 0;      // 0 root, then the entry kinds
    std::string name;       // UTF-8; empty for the root
    std::vector<std::unique_ptr<MonolithIndexNode>> children;

private:
    const MonolithIndexNode* FindChild(const std::string& name) const;

    // Name tables built on the first look-up; readers share the index lock, so
    // the first build is guarded on its own.
    mutable std::once_flag tablesOnce_;
    mutable std::unordered_map<std::string, const MonolithIndexNode*> byName_;
    mutable std::unordered_map<std::string, const MonolithIndexNode*> byLowerName_;
};

class MonolithIndex {
public:
    struct PathHash {
        size_t operator()(const BPath& path) const { return path.GetHash(); }
    };
    struct Entry {
        std::unique_ptr<MonolithIndexNode> root;
        // The file the tree was scanned from; a file rewritten or replaced since
        // has another identity, and its tree is scanned again.
        platform::FileIdentity identity;
    };

    // The process-wide lock. Not re-entrant: building lists with the index bypassed.
    static std::shared_mutex& Lock();

    // Callers hold the lock (shared or exclusive).
    static bool HasFile(const BPath& containerPath);
    // The root or folder node of the file's tree whose offset is the given one,
    // searched depth-first through folders; null when absent.
    static const MonolithIndexNode* FindFolder(const BPath& containerPath, uint32_t offset);

    // Makes or remakes the file's entry by scanning the open container from the
    // root offset; takes the lock exclusively. A root directory that cannot be read
    // leaves no entry: look-ups then scan, and fail as fast as the scan does.
    static void Build(BFileBase& file, const BPath& containerPath, uint32_t rootOffset = 0);
    // Builds the entry unless one made from the file as it is now is there (the
    // test and the build under one lock).
    static void EnsureBuilt(BFileBase& file, const BPath& containerPath, uint32_t rootOffset = 0);
    // Drops the file's entry and its side-car (the writer does, after it replaced
    // the container).
    static void Remove(const BPath& containerPath);
    static void Clear();

    // The tree of the folder at rootOffset, scanned from the file; folders nested
    // deeper than the limit, and folders met twice, stay without children. Null
    // when the root cannot be read or the tree holds more nodes than the file's
    // size allows (a damaged file whose directories overlap).
    static std::unique_ptr<MonolithIndexNode> ScanTree(BFileBase& file, uint32_t rootOffset);
};

// The container files that loaded patches refer to, with their last-write times.
// A time of kInvalidContainerTime records nothing.
inline constexpr uint64_t kInvalidContainerTime = 0x7FFFFFFFFFFFFFFEull;
void RegisterContainerPath(const BPath& containerPath, uint64_t fileTime);
void ClearContainerPaths();
bool FindKnownContainerFileTime(const BPath& containerPath, uint64_t& fileTime);
// Loads the directories of the known sample containers (.qzx) that the index
// does not hold yet, so that later look-ups in them need no file access. Files
// that cannot be opened or read are left to the look-ups.
void IndexRegisteredContainers();
// True when a known sample container (.qzx) exists whose side-car index file is
// missing or stale, so that preloading will have to scan it.
bool AnyContainerIndexStale();

// The side-car index file beside a container ("x.qzx" -> "x.qzc"): the tree as
// scanned, so that the next start of the program reads no directory of the
// container. Only plain container files (QZS, QZX, QZR) have one. After the
// tree it records the container it was made from (tag, u64 size, i64 seconds
// and u32 nanoseconds of the last write, in the file's byte order), which a
// reader of the tree alone reads past; a side-car without it is made again.
inline constexpr uint32_t kMonolithIndexCacheMagic = 0x3FE1107A;
inline constexpr uint16_t kMonolithIndexCacheVersion = 272;
inline constexpr uint32_t kMonolithIndexCacheMaxNameUnits = 2048;
inline constexpr uint32_t kMonolithIndexCacheContainerTag = 0x3FE1107C;
// The container a side-car was made from. The tree's root holds the position
// of the container's first directory.
struct MonolithIndexCacheContainer {
    uint64_t size = 0;
    platform::FileTimestamp lastWrite;
    bool operator==(const MonolithIndexCacheContainer&) const = default;
};
// False when the path has no side-car (not a plain container file).
bool GetMonolithIndexCachePath(const BPath& containerPath, std::filesystem::path& out);
// The side-car exists, is not older than the container, has a valid header
// and records the container as it is now.
bool IsMonolithIndexCacheCurrent(const BPath& containerPath);
// Replaces the side-car with the tree of the container as it is now; false
// when it could not be written (then no side-car is left, never a part of one).
bool WriteMonolithIndexCache(const BPath& containerPath, const MonolithIndexNode& root);
// The tree stored in side-car bytes, either byte order; null for anything
// damaged, truncated, of another version, or nested deeper than folders can be.
// `container`, when given, receives the recorded container, or none.
std::unique_ptr<MonolithIndexNode> ReadMonolithIndexCacheBytes(
    const uint8_t* bytes, size_t length, std::optional<MonolithIndexCacheContainer>* container = nullptr);
// Deletes the side-car and rebuilds the container's entry by scanning it (which
// writes a fresh side-car). A container that cannot be opened keeps the entry it had.
void RefreshMonolithIndexCache(const BPath& containerPath);
