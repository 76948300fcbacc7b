#include "tessaroui/browser/FolderChangeWatch.h"

#include "platform/DirectoryWatch.h"

#include <algorithm>
#include <set>

namespace {

// What changes a folder's own write time: entries made, removed or renamed,
// or the folder itself gone. A file written in place lists as it did, and
// the end of a watch we dropped ourselves is no change on disk.
constexpr uint32_t kEntriesChanged = platform::DirectoryWatch::kCreated | platform::DirectoryWatch::kDeleted |
                                     platform::DirectoryWatch::kMovedFrom | platform::DirectoryWatch::kMovedTo |
                                     platform::DirectoryWatch::kSelfDeleted | platform::DirectoryWatch::kSelfMoved |
                                     platform::DirectoryWatch::kOverflow;

} // namespace

FolderChangeWatch::FolderChangeWatch() : watch(std::make_unique<platform::DirectoryWatch>()) {}

FolderChangeWatch::~FolderChangeWatch() = default;

bool FolderChangeWatch::IsAvailable() const
{
    return watch->error() == 0;
}

void FolderChangeWatch::WatchFolders(const std::vector<std::string>& folders)
{
    if (!IsAvailable()) return;
    const std::set<std::string> wanted(folders.begin(), folders.end());
    for (auto it = watched.begin(); it != watched.end();) {
        if (wanted.count(it->first) != 0) {
            ++it;
            continue;
        }
        const int32_t id = it->second;
        it = watched.erase(it);
        // Two paths of one folder (a link) share the watch.
        if (std::none_of(watched.begin(), watched.end(), [id](const auto& entry) { return entry.second == id; }))
            watch->removeFolder(id);
    }
    for (const std::string& folder : wanted) {
        if (watched.count(folder) != 0) continue;
        int error = 0;
        const int32_t id = watch->addFolder(folder, error);
        if (id >= 0) watched.emplace(folder, id);
    }
}

bool FolderChangeWatch::TakeChanges()
{
    if (!IsAvailable()) return false;
    bool changed = false;
    std::vector<platform::DirectoryWatch::Change> changes;
    // One read takes what fits its buffer: read until the queue is empty.
    for (;;) {
        changes.clear();
        if (!watch->readChanges(changes) || changes.empty()) break;
        for (const platform::DirectoryWatch::Change& change : changes)
            if ((change.flags & kEntriesChanged) != 0) changed = true;
    }
    return changed;
}
