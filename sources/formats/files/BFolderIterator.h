#pragma once
// Lists the entries of a folder given as a BPath. The object holds the folder,
// the current entry and the running search; Close ends a search and is safe to
// call at any time. Call Start, then Next until it answers 2, reading the
// current entry after each 0.

#include "formats/files/BMonolith.h"
#include "formats/files/BPath.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class BFile;
class BPoolString;

class BFolderIterator {
public:
    // Results of Start and Next.
    enum Result : int32_t { kOk = 0, kAlreadyRunning = 1, kNoMore = 2, kCannotList = 3 };

    // Out of line: the held file is complete only there.
    BFolderIterator();
    BFolderIterator(const BFolderIterator&) = delete;
    BFolderIterator& operator=(const BFolderIterator&) = delete;
    ~BFolderIterator();

    // Hidden entries are dot-files. A folder inside a monolith (or the monolith
    // file itself given as a folder) lists the monolith's entries: they have no
    // date, and only sample items a size. With respectLocks a locked monolith
    // folder answers 3.
    int32_t Start(const BPath& folder, bool foldersOnly = false, bool reserved = false,
                  bool monolithsAsFolders = false, bool respectLocks = false, bool includeHidden = false);
    int32_t Next();
    void Close();

    const BPath& GetFolder() const { return folder_; }
    const BPath& GetCurrentPath() const { return current_; }
    bool IsSearching() const { return running_; }
    // A folder, or a monolith container shown as a folder.
    bool IsFolder() const;

    // The current entry's last element name (UTF-8); empty when there is none.
    std::string GetName() const;
    BPoolString GetNameAnsi() const;
    // Last-write date in the user's short date format.
    std::string GetDateText() const;
    // Last-write time as the two halves of a 64-bit count of 100 ns steps since
    // 1601 (the stored file-time scale).
    void GetLastWriteTime(uint32_t& high, uint32_t& low) const;
    uint32_t GetFileSizeLow() const { return static_cast<uint32_t>(size_); }
    uint64_t GetFileSize() const { return size_; }

private:
    void BuildCurrent(const std::filesystem::directory_entry& entry);
    int32_t StartInMonolith();
    int32_t NextInMonolith();

    BPath folder_;
    BPath current_;
    std::string text_;
    bool reserved_ = false;
    bool firstPending_ = false;
    bool foldersOnly_ = false;
    bool monolithsAsFolders_ = false;
    bool respectLocks_ = false;
    bool includeHidden_ = false;
    uint64_t size_ = 0;
    int64_t lastWrite_ = 0; // file time, 0 when unknown
    bool hasCurrent_ = false;
    bool running_ = false;
    // The operating system's search; the end iterator when none runs.
    std::filesystem::directory_iterator search_;
    // Listing inside a monolith: its file, open while the listing runs.
    std::unique_ptr<BFile> monolithFile_;
    MonolithListing listing_;
};
