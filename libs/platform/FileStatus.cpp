/*
 * Fills the status and identity structures from statx. On failure both queries return false and
 * leave `out` as it was.
 */
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

FileTimestamp fromStatx(const struct statx_timestamp& t)
{
    return FileTimestamp{t.tv_sec, t.tv_nsec};
}

} // namespace

bool queryFileStatus(const std::string& path, bool followLinks, FileStatus& out)
{
    if (path.empty())
        return false;
    struct statx info {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return false;
    out = FileStatus{};
    out.isDirectory = S_ISDIR(info.stx_mode);
    out.isSymlink = S_ISLNK(info.stx_mode);
    // Only the owner's mode bit, not whether the calling process may write.
    out.ownerWritable = (info.stx_mode & S_IWUSR) != 0;
    out.size = info.stx_size;
    out.lastWrite = fromStatx(info.stx_mtime);
    out.lastAccess = fromStatx(info.stx_atime);
    // The kernel sets this bit in the returned mask only when it supplied a creation time;
    // otherwise the last write stands in for it.
    out.hasBirthTime = (info.stx_mask & STATX_BTIME) != 0;
    out.birthTime = out.hasBirthTime ? fromStatx(info.stx_btime) : out.lastWrite;
    return true;
}

bool queryFileIdentity(const std::string& path, FileIdentity& out)
{
    if (path.empty())
        return false;
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &info) != 0)
        return false;
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
    out.device = (static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    out.inode = info.stx_ino;
    out.size = info.stx_size;
    out.lastWrite = fromStatx(info.stx_mtime);
    return true;
}

} // namespace platform
