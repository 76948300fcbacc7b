#pragma once
// Change notifications for single folders (each without its sub-folders) from
// one kernel queue, read by one thread, and a wake-up with which another thread
// ends that thread's wait.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class DirectoryWatch {
public:
    enum Flag : uint32_t {
        kCreated = 1u << 0,
        kDeleted = 1u << 1,
        kModified = 1u << 2,
        kAttributesChanged = 1u << 3,
        kMovedFrom = 1u << 4,
        kMovedTo = 1u << 5,
        kSelfDeleted = 1u << 6,
        kSelfMoved = 1u << 7,
        kIsFolder = 1u << 8,
        // The queue was full and changes were dropped; the watch id is -1.
        kOverflow = 1u << 9,
        // The system ended the watch (folder gone, or removeFolder).
        kWatchEnded = 1u << 10,
    };

    struct Change {
        int32_t watch = -1;
        uint32_t flags = 0;
        // Pairs a kMovedFrom with its kMovedTo.
        uint32_t cookie = 0;
        // The entry inside the folder; empty when the change concerns the folder itself.
        std::string name;
    };

    enum class WaitResult { Changes, Woken, Failed };

    // Check error() afterwards: the queue or the wake-up may not be available.
    DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;
    ~DirectoryWatch();

    // 0, or the system error code of the failed creation.
    int error() const { return error_; }

    // The folder's watch id; a folder watched already (under any path) keeps its
    // id. -1 when it cannot be watched, with the system error code in `error`.
    int32_t addFolder(const std::string& path, int& error);
    void removeFolder(int32_t watch);

    // Blocks until changes wait or wake() was called. Woken wins when both hold
    // and resets the wake-up; Changes remain until read.
    WaitResult wait();
    // Ends a wait now, or the next one.
    void wake();
    void clearWake();

    // Appends the changes of one read without blocking; nothing when none wait.
    // False when reading failed.
    bool readChanges(std::vector<Change>& out);

private:
    int queue_ = -1;
    int wakeup_ = -1;
    int error_ = 0;
    std::vector<char> buffer_;
};

} // namespace platform
