#pragma once
// One level of a folder, read with readdir and fstatat without following
// links: names stay the bytes the file system holds, in no order.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FolderListingEntry {
    std::string name; // bytes, not necessarily UTF-8
    bool isFolder = false;
    bool isLink = false;
    uint64_t size = 0;
    int64_t lastWriteSeconds = 0; // since 1970-01-01 UTC
    uint32_t lastWriteNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// False when the folder cannot be opened; "." and ".." are left out. An entry
// whose status cannot be read is left out too.
bool listFolder(const std::string& folder, std::vector<FolderListingEntry>& out);

// The device and inode of a folder, for telling a folder reached twice.
bool folderIdentity(const std::string& folder, uint64_t& device, uint64_t& inode);

} // namespace platform
