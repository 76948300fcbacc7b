/*
 * Walks a folder through one open descriptor, so the status of each entry is read relative to the
 * folder that was opened, even if its path is renamed meanwhile.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool listFolder(const std::string& folder, std::vector<FolderListingEntry>& out)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes the descriptor over only when it succeeds; on failure it still has to be
    // closed here, while closedir below closes both.
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        FolderListingEntry item;
        item.name = name;
        item.isFolder = S_ISDIR(status.st_mode);
        item.isLink = S_ISLNK(status.st_mode);
        // Folders, links and devices keep size 0, since their st_size is not a length of file
        // content.
        item.size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
        item.lastWriteSeconds = status.st_mtim.tv_sec;
        item.lastWriteNanoseconds = static_cast<uint32_t>(status.st_mtim.tv_nsec);
        item.device = status.st_dev;
        item.inode = status.st_ino;
        // Appends: entries already in out stay.
        out.push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}

bool folderIdentity(const std::string& folder, uint64_t& device, uint64_t& inode)
{
    struct stat status {};
    // stat follows links, unlike the listing above, so a link to a folder yields the identity of
    // its target.
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

} // namespace platform
