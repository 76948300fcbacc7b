/*
 * Opens a file as a raw descriptor, checks the descriptor itself, and wraps it in a stdio stream
 * only after that. Both public openers share one helper and differ in the flags they hand it. The
 * size and truncation calls go back to the same descriptor through fileno.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

std::FILE* openRegular(const std::string& path, bool readWrite, bool create, bool empty, int& outError)
{
    outError = 0;
    int flags = (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (create)
        flags |= O_CREAT;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        outError = errno;
        return nullptr;
    }
    // The error arrives by value before the close runs, so a close that changes errno cannot alter
    // what the caller is told.
    const auto refuse = [&](int error) -> std::FILE* {
        ::close(fd);
        outError = error;
        return nullptr;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(errno);
    if (!S_ISREG(info.st_mode))
        return refuse(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // Reads of a regular file wait for the disk as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return refuse(errno);
    // Emptied only once it is known to be a regular file.
    if (empty && ::ftruncate(fd, 0) != 0)
        return refuse(errno);
    std::FILE* stream = ::fdopen(fd, readWrite ? "r+b" : "rb");
    if (stream == nullptr)
        return refuse(errno);
    return stream;
}

} // namespace

std::FILE* openRegularFile(const std::string& path, bool write, bool create, int& outError)
{
    // create implies write access, because ftruncate needs a descriptor open for writing.
    return openRegular(path, write || create, create, create, outError);
}

std::FILE* openRegularFileKeepingContents(const std::string& path, int& outError)
{
    return openRegular(path, true, true, false, outError);
}

bool streamFileSize(std::FILE* stream, uint64_t& outSize)
{
    struct stat info {};
    // Bytes still held in the stream's own buffer are not counted until they are flushed.
    if (stream == nullptr || ::fstat(::fileno(stream), &info) != 0 || info.st_size < 0)
        return false;
    outSize = static_cast<uint64_t>(info.st_size);
    return true;
}

bool truncateStream(std::FILE* stream, uint64_t size)
{
    // off_t is signed, so a size above INT64_MAX is refused before the cast could turn it
    // negative.
    if (stream == nullptr || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    int result;
    do {
        result = ::ftruncate(::fileno(stream), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace platform
