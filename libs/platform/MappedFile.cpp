#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace platform {

MappedFile::~MappedFile()
{
    close();
}

uint64_t MappedFile::pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uint64_t>(size) : 4096;
}

bool MappedFile::open(const std::string& path, bool writable, uint64_t offset, uint64_t length)
{
    close();
    int fd;
    do {
        // Non-blocking, so that a FIFO is refused rather than waited on.
        fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    return mapDescriptor(fd, writable, offset, length);
}

bool MappedFile::open(std::FILE* stream, bool writable, uint64_t offset, uint64_t length)
{
    close();
    if (stream == nullptr) return false;
    const int fd = ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    return mapDescriptor(fd, writable, offset, length);
}

bool MappedFile::mapDescriptor(int fd, bool writable, uint64_t offset, uint64_t length)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    if (offset > fileSize) {
        ::close(fd);
        return false;
    }
    uint64_t available = fileSize - offset;
    if (length == 0 || length > available) length = available;

    fd_ = fd;
    writable_ = writable;
    if (length == 0) return true; // nothing to map: an empty range

    const uint64_t page = pageSize();
    const uint64_t viewStart = offset - offset % page;
    const uint64_t viewOffset = offset - viewStart;
    const uint64_t viewLength = viewOffset + length;
    void* view = ::mmap(nullptr, static_cast<size_t>(viewLength), PROT_READ | (writable ? PROT_WRITE : 0),
                        MAP_SHARED, fd, static_cast<off_t>(viewStart));
    if (view == MAP_FAILED) {
        ::close(fd);
        fd_ = -1;
        writable_ = false;
        return false;
    }
    view_ = static_cast<uint8_t*>(view);
    viewLength_ = viewLength;
    viewOffset_ = static_cast<uint32_t>(viewOffset);
    size_ = length;
    return true;
}

bool MappedFile::flush()
{
    if (view_ == nullptr) return fd_ >= 0;
    if (!writable_) return true;
    return ::msync(view_, static_cast<size_t>(viewLength_), MS_SYNC) == 0;
}

void MappedFile::close()
{
    if (view_ != nullptr) ::munmap(view_, static_cast<size_t>(viewLength_));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    view_ = nullptr;
    viewLength_ = 0;
    viewOffset_ = 0;
    size_ = 0;
    writable_ = false;
}

namespace {

// Set while this thread copies through copyMappedBytes.
thread_local sigjmp_buf* mappedCopyJump = nullptr;
struct sigaction previousBusAction {};

void onMappedCopyFault(int signal, siginfo_t* info, void* context)
{
    if (mappedCopyJump != nullptr) siglongjmp(*mappedCopyJump, 1);
    // Not ours: whoever handled the signal before does so now.
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_IGN && previousBusAction.sa_handler != SIG_DFL) {
        previousBusAction.sa_handler(signal);
        return;
    }
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
    ::raise(signal);
}

void installMappedCopyHandler()
{
    struct sigaction action {};
    action.sa_sigaction = onMappedCopyFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
}

} // namespace

bool copyMappedBytes(void* destination, const void* source, size_t length)
{
    static std::once_flag installed;
    std::call_once(installed, installMappedCopyHandler);
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        mappedCopyJump = nullptr;
        return false;
    }
    mappedCopyJump = &jump;
    std::memcpy(destination, source, length);
    mappedCopyJump = nullptr;
    return true;
}

} // namespace platform
