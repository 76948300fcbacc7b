#include "platform/FileMove.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace platform {

bool moveEntry(const std::string& from, const std::string& to, bool acrossFileSystems)
{
    // The kernel refuses a taken name itself, so nothing that appears there
    // meanwhile is replaced; file systems without the flag get the check.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        struct stat existing {};
        if (lstat(to.c_str(), &existing) == 0) return false;
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    }
    if (errno != EXDEV || !acrossFileSystems) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::remove_all(from, ec);
    if (ec) {
        std::error_code ignored;
        // Only the copy goes: whatever of the source is left stays.
        if (fs::exists(from, ignored)) fs::remove_all(to, ignored);
        return false;
    }
    return true;
}

} // namespace platform
