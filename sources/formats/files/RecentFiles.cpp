/*
 * Keeps the recent files in a fixed array whose first `count` entries are valid, newest at index
 * 0. Each public call on the list takes its mutex, and the static helpers rely on their caller
 * holding it. Only AddToRecentFiles copies the list on to the settings; SetRecentFiles and
 * ClearRecentFiles leave the settings texts alone.
 */
#include "formats/files/RecentFiles.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace {

struct RecentFileList {
    // Held over every read and change of the list and of its settings texts.
    std::mutex mutex;
    std::array<BPath, kMaxRecentFiles> entries;
    int32_t count = 0;
};

RecentFileList& recentFiles()
{
    static RecentFileList list;
    return list;
}

// The settings keep the list in their path texts, so that it is written at exit.
void storeRecentFilesInSettings(const RecentFileList& list)
{
    // The loop below indexes both arrays with one limit, so their sizes must agree.
    static_assert(BAppSettings::kRecentFiles == kMaxRecentFiles);
    BAppSettings& settings = BAppSettings::Get();
    settings.recentFileCount = list.count;
    for (int32_t n = 0; n < kMaxRecentFiles; ++n)
        settings.recentFileNameNr[n] = n < list.count ? list.entries[n].GetPersistentText().c_str() : "@";
}

// Does not lock: the callers already hold the mutex, and a std::mutex must not be locked twice by
// one thread.
void clearRecentFileList(RecentFileList& list)
{
    for (BPath& entry : list.entries)
        entry.Clear();
    list.count = 0;
}

} // namespace

void AddToRecentFiles(BPath path)
{
    RecentFileList& list = recentFiles();
    const std::lock_guard<std::mutex> lock(list.mutex);
    // The slot that is given up. With a match at index 2, entries 0 and 1 move to 1 and 2 and
    // later ones stay; without a match everything shifts and the last slot is overwritten.
    int32_t last = kMaxRecentFiles - 1;
    bool found = false;
    for (int32_t n = 0; n < list.count && !found; ++n) {
        if (list.entries[n].IsEqual(path, false)) {
            last = n;
            found = true;
        }
    }
    if (!found)
        list.count = std::min(list.count + 1, kMaxRecentFiles);
    // Runs from the back, so each entry is moved on before its slot is refilled.
    for (int32_t n = last; n > 0; --n)
        list.entries[n] = std::move(list.entries[n - 1]);
    list.entries[0] = std::move(path);
    storeRecentFilesInSettings(list);
}

int32_t GetRecentFileCount()
{
    RecentFileList& list = recentFiles();
    const std::lock_guard<std::mutex> lock(list.mutex);
    return list.count;
}

std::optional<BPath> GetRecentFile(int32_t index)
{
    RecentFileList& list = recentFiles();
    const std::lock_guard<std::mutex> lock(list.mutex);
    if (index < 0 || index >= list.count)
        return std::nullopt;
    // Copied while the lock is still held, so a later change of the list cannot reach the caller's
    // path.
    return list.entries[index];
}

void SetRecentFiles(const BPath* paths, int32_t count)
{
    RecentFileList& list = recentFiles();
    const std::lock_guard<std::mutex> lock(list.mutex);
    clearRecentFileList(list);
    // Skipped empty paths leave no gap, since `count` advances only on a store. A null `paths`
    // just empties the list.
    for (int32_t i = 0; paths != nullptr && i < count && list.count < kMaxRecentFiles; ++i) {
        if (!paths[i].IsEmpty())
            list.entries[list.count++] = paths[i];
    }
}

void ClearRecentFiles()
{
    RecentFileList& list = recentFiles();
    const std::lock_guard<std::mutex> lock(list.mutex);
    clearRecentFileList(list);
}

void ClearProcessPaths()
{
    ClearRecentFiles();
    BAppSettings& settings = BAppSettings::Get();
    constexpr const char* kEmptyPathText = "@";
// Expanded once for each key in TESSARO_APP_SETTING_PATHS, so a path setting added there is
// emptied here too.
#define TESSARO_CLEAR_PATH(key) settings.key = kEmptyPathText;
    TESSARO_APP_SETTING_PATHS(TESSARO_CLEAR_PATH)
#undef TESSARO_CLEAR_PATH
    settings.recentFileNameNr.fill(kEmptyPathText);
    settings.lastBrowserPathFiles.fill(kEmptyPathText);
    settings.lastBrowserPathFav.fill(kEmptyPathText);
    settings.searchDbCustomFolders.clear();
    ClearActiveDatabaseFolders();
}
