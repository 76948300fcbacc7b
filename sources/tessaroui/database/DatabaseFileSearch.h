#pragma once
// The search of every registered file kind's folders, importing each file it
// finds, in slices: each step searches until its time (or file) budget is
// spent. Sub-folders are entered; a folder reached twice (a symbolic link
// loop) is entered once. Usable from any one thread at a time; the update
// job drives it on the UI thread, the start-up scan on the database's thread.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace OV::DB {
class FileTypeProxy;
}

class DatabaseFileSearch {
public:
    static constexpr int64_t kSliceMilliseconds = 999;
    static constexpr uint32_t kFilesBetweenClockLooks = 20;
    static constexpr uint32_t kFilesBetweenCommits = 5000;

    explicit DatabaseFileSearch(bool skipBaseFolders) : skipBaseFolders_(skipBaseFolders) {}

    // Takes the first registered kind; false when none is registered.
    bool start();
    // One slice; true while work remains. The last slice commits.
    bool step();

    // What the whole search would find, in a few bytes: every file it would
    // import with its path, size and modification time (to the nanosecond),
    // in the search's order, without a look at the database. files: how many.
    std::string fingerprint(uint32_t& files) const;

    // Ends every slice after this many files as well (0: time alone).
    void setFilesPerSlice(uint32_t files) { filesPerSlice_ = files; }

    // Files found for the current kind, and for the kinds done.
    uint32_t found() const { return found_; }
    uint32_t total() const { return total_; }
    uint32_t phase() const { return phase_; }
    const OV::DB::FileTypeProxy* proxy() const { return proxy_; }

private:
    struct Walk;
    bool openFolder();
    void importOne(const std::string& path);

    bool skipBaseFolders_;
    uint32_t filesPerSlice_ = 0;
    std::vector<OV::DB::FileTypeProxy*> proxies_;
    size_t proxyIndex_ = 0;
    OV::DB::FileTypeProxy* proxy_ = nullptr;
    uint32_t phase_ = 0;
    uint32_t found_ = 0;
    uint32_t total_ = 0;
    uint32_t sinceCommit_ = 0;
    std::shared_ptr<Walk> walk_;
};

// Walks one folder and its sub-folders, depth first, in name order within a
// folder. Hidden entries (a leading dot) are skipped.
class FolderWalk {
public:
    explicit FolderWalk(const std::string& folder);
    // The next regular file; false at the end.
    bool next(std::string& path);

private:
    bool enter(const std::filesystem::path& folder);

    std::vector<std::pair<std::vector<std::filesystem::path>, size_t>> stack_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};
