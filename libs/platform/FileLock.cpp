/*
 * Takes whole-file locks in two ways: open-file-description locks through fcntl, and flock. Both
 * belong to the open file description, so duplicated descriptors share a lock and closing the last
 * of them releases it.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {

bool setWholeFileLock(int descriptor, short type, bool wait)
{
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0; // to the end of the file, however far it grows
    request.l_pid = 0; // required for open-file-description locks
    const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    for (;;) {
        // A signal can interrupt the call, above all while it waits; only then is it repeated.
        if (::fcntl(descriptor, command, &request) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

int descriptorOf(std::FILE* stream)
{
    return stream == nullptr ? -1 : ::fileno(stream);
}

bool lockWholeFile(int descriptor, bool wait)
{
    if (descriptor < 0)
        return false;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1)
        return false;
    // The kernel grants F_WRLCK only to a descriptor open for writing, so the access mode picks
    // the type.
    const short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    return setWholeFileLock(descriptor, type, wait);
}

bool unlockWholeFile(int descriptor)
{
    if (descriptor < 0)
        return false;
    return setWholeFileLock(descriptor, F_UNLCK, false);
}

} // namespace platform

#include <sys/file.h>

namespace platform {

bool tryFlockExclusive(int descriptor, bool& busy)
{
    busy = false;
    if (descriptor < 0)
        return false;
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    // Any other error leaves busy false, which means the lock failed for a reason other than a
    // holder.
    busy = errno == EWOULDBLOCK;
    return false;
}

} // namespace platform
