#include "platform/FileMove.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace platform {

bool moveEntry(const std::string& from, const std::string& to, bool acrossFileSystems)
{
    struct stat existing {};
    // rename would replace a file there silently.
    if (lstat(to.c_str(), &existing) == 0) return false;
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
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
