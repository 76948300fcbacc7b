#pragma once
// Counts the opens of one file and the bytes read through them, on every
// thread, while a scope is open: what a load costs in file access, measured
// on the C library's own entry points. A test binary that uses it links
// FileAccessCounter.cpp, which stands in for the C library's open, read and
// close entry points and forwards to them. The file is known by its device
// and inode, so every path that names it counts. Bytes reached through a
// memory mapping are not reads and are not counted.

#include <cstdint>
#include <filesystem>

namespace testing_support {

class FileAccessScope {
public:
    // The file must exist. One scope at a time.
    explicit FileAccessScope(const std::filesystem::path& file);
    ~FileAccessScope();
    FileAccessScope(const FileAccessScope&) = delete;
    FileAccessScope& operator=(const FileAccessScope&) = delete;

    uint64_t opens() const;
    uint64_t bytesRead() const;
};

} // namespace testing_support
