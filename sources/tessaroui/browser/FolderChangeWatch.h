#pragma once
// The folders the files tab shows, watched through the kernel's change queue:
// an entry made, removed or renamed in one of them, or the folder itself gone. The queue is read without blocking on the UI thread's tick, so
// a change reaches that thread with no thread of its own and no stat walk.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DirectoryWatch;
}

class FolderChangeWatch {
public:
    FolderChangeWatch();
    ~FolderChangeWatch();
    FolderChangeWatch(const FolderChangeWatch&) = delete;
    FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

    // False when the system gives no change queue; nothing is ever reported then.
    bool IsAvailable() const;
    // Watches exactly these folders: new ones are added, the others dropped.
    // A folder that cannot be watched is left out.
    void WatchFolders(const std::vector<std::string>& folders);
    // Whether a watched folder changed since the last call; empties the queue.
    // Lost changes (a full queue) count as a change.
    bool TakeChanges();
    size_t GetWatchedCount() const { return watched.size(); }

private:
    std::unique_ptr<platform::DirectoryWatch> watch;
    std::map<std::string, int32_t> watched;
};
