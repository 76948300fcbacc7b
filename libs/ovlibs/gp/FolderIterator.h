#pragma once
// Walks the entries of one folder, optionally down into its sub-folders,
// returning folders and the files a type filter accepts. Hidden entries (names
// beginning with a dot) are neither returned nor entered.

#include "gp/FileType.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::GP {

class FilePath;

class FolderIterator {
public:
    enum Mode : int32_t { kRecursive = 1, kResolveShortcuts = 2, kQuiet = 4 };
    // The starting folder and the levels below it that the walk holds open;
    // folders at the deepest level are returned but not entered.
    static constexpr int32_t kMaxLevels = 100;

    FolderIterator(int32_t mode, const FileType* type, const FilePath& folder);
    FolderIterator(int32_t mode, const FileKind* kind, const FilePath& folder);
    FolderIterator(const FolderIterator&) = delete;
    FolderIterator& operator=(const FolderIterator&) = delete;
    ~FolderIterator();

    // The next entry; false when the walk is over.
    bool next(FilePath& out);

    int32_t depth() const { return depth_; }
    const std::string& currentFolder() const { return currentFolder_; }

private:
    struct Levels; // one open search per level

    bool resolveShortcutEntry(const std::string& linkPath, FilePath& out) const;
    void start(const FilePath& folder);

    int32_t mode_;
    FileTypeFilter filter_;
    int32_t depth_ = 0;
    std::unique_ptr<Levels> levels_;
    std::string currentFolder_;
};

} // namespace OV::GP
