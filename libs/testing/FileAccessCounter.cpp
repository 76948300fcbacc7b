/*
 * Counts how often one file is opened and how many bytes are read from it, by placing hooks before
 * the C library's open, read and close functions. The hooks call the next definition of their
 * function. An open then goes to Opened, which compares device and inode and marks the descriptor;
 * a read goes to Read, which adds the bytes of marked descriptors; a close clears the mark.
 * FileAccessScope chooses the file and switches the counting on and off. This state is shared by
 * the whole process, so scopes must not overlap.
 */
#include "FileAccessCounter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<bool> watching{false};
// Device and inode together identify the file, so an open through another path or a hard link
// counts too.
std::atomic<dev_t> watchedDevice{0};
std::atomic<ino_t> watchedInode{0};
std::atomic<uint64_t> countedOpens{0};
std::atomic<uint64_t> countedBytes{0};
// The descriptors open on the watched file (1 each), by number.
constexpr int kDescriptorLimit = 4096;
std::array<std::atomic<uint8_t>, kDescriptorLimit> watchedDescriptors{};

// RTLD_NEXT skips this program's own hook, which would otherwise call itself. Threads that race
// here look up the same address and store it twice, which changes nothing.
template <typename Function>
Function nextDefinition(std::atomic<Function>& cached, const char* name)
{
    Function function = cached.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cached.store(function, std::memory_order_release);
    }
    return function;
}

bool IsWatched(int fd)
{
    return watching.load(std::memory_order_acquire) && fd >= 0 && fd < kDescriptorLimit &&
           watchedDescriptors[size_t(fd)].load(std::memory_order_acquire) != 0;
}

void Forget(int fd)
{
    if (fd >= 0 && fd < kDescriptorLimit)
        watchedDescriptors[size_t(fd)].store(0, std::memory_order_release);
}

// A descriptor just opened: counted when it stands on the watched file.
void Opened(int fd)
{
    // Clears a mark left under this number by an earlier descriptor that was closed without
    // passing a hook here, as dup2 can do.
    Forget(fd);
    if (fd < 0 || !watching.load(std::memory_order_acquire))
        return;
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_dev != watchedDevice.load() || status.st_ino != watchedInode.load())
        return;
    countedOpens.fetch_add(1);
    if (fd < kDescriptorLimit)
        watchedDescriptors[size_t(fd)].store(1, std::memory_order_release);
}

void Read(int fd, ssize_t got)
{
    // Leaves out end of file (0) and errors (-1), which as an unsigned number would add a huge
    // count.
    if (got > 0 && IsWatched(fd))
        countedBytes.fetch_add(uint64_t(got));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using FopenFunction = FILE* (*)(const char*, const char*);
using FdopenFunction = FILE* (*)(int, const char*);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using FreadFunction = size_t (*)(void*, size_t, size_t, FILE*);
using CloseFunction = int (*)(int);
using FcloseFunction = int (*)(FILE*);
// These caches are constant-initialised to null, so a hook called before main, while other static
// objects are built, can already use them.
std::atomic<OpenFunction> nextOpen{nullptr};
std::atomic<OpenFunction> nextOpen64{nullptr};
std::atomic<OpenAtFunction> nextOpenAt{nullptr};
std::atomic<OpenAtFunction> nextOpenAt64{nullptr};
std::atomic<FopenFunction> nextFopen{nullptr};
std::atomic<FopenFunction> nextFopen64{nullptr};
std::atomic<ReadFunction> nextRead{nullptr};
std::atomic<PreadFunction> nextPread{nullptr};
std::atomic<PreadFunction> nextPread64{nullptr};
std::atomic<FreadFunction> nextFread{nullptr};
std::atomic<CloseFunction> nextClose{nullptr};
std::atomic<FcloseFunction> nextFclose{nullptr};

mode_t ModeOf(int flags, va_list arguments)
{
    // The mode argument is there only when the call may create a file, and reading an absent one
    // is undefined. O_TMPFILE includes the bit of O_DIRECTORY, so all its bits are compared: a
    // plain O_DIRECTORY open gives 0.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

FILE* Fopened(FILE* stream)
{
    if (stream != nullptr)
        Opened(fileno(stream));
    return stream;
}

} // namespace

// This program's definitions take precedence over the C library's, to which
// they forward.
extern "C" {
int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = nextDefinition(nextOpen, "open")(path, flags, mode);
    Opened(fd);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = nextDefinition(nextOpen64, "open64")(path, flags, mode);
    Opened(fd);
    return fd;
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = nextDefinition(nextOpenAt, "openat")(folder, path, flags, mode);
    Opened(fd);
    return fd;
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const int fd = nextDefinition(nextOpenAt64, "openat64")(folder, path, flags, mode);
    Opened(fd);
    return fd;
}

FILE* fopen(const char* path, const char* mode) { return Fopened(nextDefinition(nextFopen, "fopen")(path, mode)); }

FILE* fopen64(const char* path, const char* mode)
{
    return Fopened(nextDefinition(nextFopen64, "fopen64")(path, mode));
}

ssize_t read(int fd, void* buffer, size_t count)
{
    const ssize_t got = nextDefinition(nextRead, "read")(fd, buffer, count);
    Read(fd, got);
    return got;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t got = nextDefinition(nextPread, "pread")(fd, buffer, count, offset);
    Read(fd, got);
    return got;
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t got = nextDefinition(nextPread64, "pread64")(fd, buffer, count, offset);
    Read(fd, got);
    return got;
}

// What the program asks of a stream counts, whether its buffer or the disk answers.
size_t fread(void* buffer, size_t size, size_t count, FILE* stream)
{
    const size_t got = nextDefinition(nextFread, "fread")(buffer, size, count, stream);
    // fread returns whole items, so 10 items of 4 bytes add 40, and the bytes of an incomplete
    // last item are left out.
    if (stream != nullptr)
        Read(fileno(stream), ssize_t(got * size));
    return got;
}

int close(int fd)
{
    // Comes before the close, because afterwards another thread may get the same number for a new
    // descriptor, whose mark would then be wiped.
    Forget(fd);
    return nextDefinition(nextClose, "close")(fd);
}

int fclose(FILE* stream)
{
    if (stream != nullptr)
        Forget(fileno(stream));
    return nextDefinition(nextFclose, "fclose")(stream);
}
}

namespace testing_support {

FileAccessScope::FileAccessScope(const std::filesystem::path& file)
{
    struct stat status {};
    if (stat(file.c_str(), &status) == 0) {
        watchedDevice.store(status.st_dev);
        watchedInode.store(status.st_ino);
    }
    countedOpens.store(0);
    countedBytes.store(0);
    // A descriptor opened before the scope has no mark, so reads through it do not count, even on
    // the watched file.
    for (auto& descriptor : watchedDescriptors)
        descriptor.store(0);
    // Comes last, with release order: a hook that sees true also sees the file's identity, the
    // zeroed counts and the cleared marks.
    watching.store(true, std::memory_order_release);
}

FileAccessScope::~FileAccessScope() { watching.store(false, std::memory_order_release); }

uint64_t FileAccessScope::opens() const { return countedOpens.load(); }

uint64_t FileAccessScope::bytesRead() const { return countedBytes.load(); }

} // namespace testing_support
