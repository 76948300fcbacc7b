#pragma once
// Lists the entries of a folder given as a BPath. The object holds the folder,
// the current entry and the running search; Close ends a search and is safe to
// call at any time.

#include "formats/files/BPath.h"

#include <filesystem>
#include <string>

class BFolderIterator {
public:
    BFolderIterator() = default;
    BFolderIterator(const BFolderIterator&) = delete;
    BFolderIterator& operator=(const BFolderIterator&) = delete;
    ~BFolderIterator();

    void Close();

    const BPath& GetFolder() const { return folder_; }
    const BPath& GetCurrentPath() const { return current_; }
    bool IsSearching() const { return search_ != std::filesystem::directory_iterator(); }

private:
    BPath folder_;
    BPath current_;
    std::string text_;
    // The operating system's search; the end iterator when none runs.
    std::filesystem::directory_iterator search_;
};
