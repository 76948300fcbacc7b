/*
 * Wraps one inotify queue and one eventfd so that a single poll can wait on both. A reader thread
 * loops over wait() and, on Changes, calls readChanges(), which turns the kernel's packed records
 * into Change values through flagsOf(). Another thread stops the wait by writing to the eventfd.
 * The descriptors start at -1, and the methods test for that, so an object whose construction
 * failed can still be called and destroyed.
 */
#include "platform/DirectoryWatch.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// Several hundred records per read; the queue itself holds far more.
constexpr size_t kReadBufferBytes = 64 * 1024;

// IN_ONLYDIR makes adding a plain file fail, and IN_EXCL_UNLINK stops events for entries already
// unlinked but still held open.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// IN_UNMOUNT, IN_Q_OVERFLOW, IN_IGNORED and IN_ISDIR come from the kernel without being requested
// in kWatchMask. Several bits may combine: a new sub-folder has IN_CREATE | IN_ISDIR and gives 1 +
// 256 = 257.
uint32_t flagsOf(uint32_t mask)
{
    uint32_t flags = 0;
    if (mask & IN_CREATE) flags |= DirectoryWatch::kCreated;
    if (mask & IN_DELETE) flags |= DirectoryWatch::kDeleted;
    if (mask & IN_MODIFY) flags |= DirectoryWatch::kModified;
    if (mask & IN_ATTRIB) flags |= DirectoryWatch::kAttributesChanged;
    if (mask & IN_MOVED_FROM) flags |= DirectoryWatch::kMovedFrom;
    if (mask & IN_MOVED_TO) flags |= DirectoryWatch::kMovedTo;
    if (mask & (IN_DELETE_SELF | IN_UNMOUNT)) flags |= DirectoryWatch::kSelfDeleted;
    if (mask & IN_MOVE_SELF) flags |= DirectoryWatch::kSelfMoved;
    if (mask & IN_ISDIR) flags |= DirectoryWatch::kIsFolder;
    if (mask & IN_Q_OVERFLOW) flags |= DirectoryWatch::kOverflow;
    if (mask & IN_IGNORED) flags |= DirectoryWatch::kWatchEnded;
    return flags;
}

} // namespace

DirectoryWatch::DirectoryWatch() : buffer_(kReadBufferBytes)
{
    queue_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue_ < 0) {
        error_ = errno;
        return;
    }
    wakeup_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeup_ < 0)
        error_ = errno;
}

DirectoryWatch::~DirectoryWatch()
{
    if (wakeup_ >= 0)
        close(wakeup_);
    if (queue_ >= 0)
        close(queue_);
}

int32_t DirectoryWatch::addFolder(const std::string& path, int& error)
{
    error = 0;
    if (queue_ < 0) {
        error = EBADF;
        return -1;
    }
    const int watch = inotify_add_watch(queue_, path.c_str(), kWatchMask);
    if (watch < 0)
        error = errno;
    return watch;
}

void DirectoryWatch::removeFolder(int32_t watch)
{
    // A watch that the system ended already is gone; nothing to report.
    if (queue_ >= 0 && watch >= 0)
        inotify_rm_watch(queue_, watch);
}

DirectoryWatch::WaitResult DirectoryWatch::wait()
{
    if (queue_ < 0 || wakeup_ < 0)
        return WaitResult::Failed;
    // The wake-up is entry 0 and is tested first, so a steady stream of changes cannot delay it.
    pollfd fds[2] = {{wakeup_, POLLIN, 0}, {queue_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        if (fds[0].revents & POLLIN) {
            clearWake();
            return WaitResult::Woken;
        }
        if (fds[1].revents & POLLIN)
            return WaitResult::Changes;
        // Reached when neither descriptor is readable; without this test a broken one would make
        // poll return at once, forever.
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            return WaitResult::Failed;
    }
}

void DirectoryWatch::wake()
{
    if (wakeup_ < 0)
        return;
    const uint64_t one = 1;
    // A full counter is already signalled.
    [[maybe_unused]] const ssize_t written = write(wakeup_, &one, sizeof one);
}

void DirectoryWatch::clearWake()
{
    if (wakeup_ < 0)
        return;
    // One read takes the whole count and sets it to zero, so several wake() calls end only one
    // wait. At zero the non-blocking read just fails.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeup_, &count, sizeof count);
}

bool DirectoryWatch::readChanges(std::vector<Change>& out)
{
    if (queue_ < 0)
        return false;
    ssize_t got;
    do {
        got = read(queue_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    // An empty queue counts as success with nothing appended.
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;

    const size_t total = static_cast<size_t>(got);
    size_t offset = 0;
    // Records are a 16-byte header plus `len` bytes of name. With 48 bytes read, a record with len
    // 16 moves offset to 32, and one with len 0 moves it to 48, which ends the loop.
    while (total - offset >= sizeof(inotify_event)) {
        inotify_event header;
        std::memcpy(&header, buffer_.data() + offset, sizeof header);
        const size_t nameSpace = total - offset - sizeof header;
        if (header.len > nameSpace)
            break; // a record cut short is not trusted
        Change change;
        change.watch = header.wd;
        change.flags = flagsOf(header.mask);
        change.cookie = header.cookie;
        if (header.len > 0) {
            // The name is padded with null bytes up to len, so strnlen cuts it at the first one.
            const char* name = buffer_.data() + offset + sizeof header;
            change.name.assign(name, strnlen(name, header.len));
        }
        out.push_back(std::move(change));
        offset += sizeof header + header.len;
    }
    return true;
}

} // namespace platform
