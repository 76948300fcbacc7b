#pragma once
// Lets the kernel forget a file's cached pages, so that the next read of it
// comes from the disk: what was written is synced first, as pages not yet on
// disk cannot be dropped. Only this file's pages; never the machine's caches.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

inline bool DropCachedPages(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool dropped = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

} // namespace testing_support
