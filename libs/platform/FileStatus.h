#pragma once
// Status of a file-system entry as the file information of the library needs it.

#include <cstdint>
#include <string>

namespace platform {

struct FileTimestamp {
    int64_t seconds = 0; // since 1970-01-01 UTC
    uint32_t nanoseconds = 0;
    bool operator==(const FileTimestamp&) const = default;
};

struct FileStatus {
    bool isDirectory = false;
    bool isSymlink = false;
    bool ownerWritable = false;
    bool hasBirthTime = false; // the file system keeps a creation time
    uint64_t size = 0;
    FileTimestamp birthTime;
    FileTimestamp lastWrite;
    FileTimestamp lastAccess;
};

// False when the entry cannot be queried. With followLinks a symbolic link
// reports on its target.
bool queryFileStatus(const std::string& path, bool followLinks, FileStatus& out);

// Tells one file in one state from another: a file replaced by a rename gets
// another inode, one rewritten in place another size or last-write time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    FileTimestamp lastWrite;
    bool IsSameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// Follows symbolic links; false when the path cannot be queried.
bool queryFileIdentity(const std::string& path, FileIdentity& out);

} // namespace platform
