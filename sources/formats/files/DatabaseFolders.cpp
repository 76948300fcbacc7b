#include "formats/files/DatabaseFolders.h"

#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <atomic>

namespace {

std::vector<BPath>& activeDatabaseFolders()
{
    static std::vector<BPath> folders;
    return folders;
}

// The database lies in a layer above the files that call it.
std::atomic<DatabaseFileUpdater> databaseFileUpdater{nullptr};

} // namespace

void ApplyDatabaseFolders()
{
    const std::vector<std::string>& configured = BAppSettings::Get().searchDbCustomFolders;
    std::vector<BPath> folders(configured.size());
    for (size_t i = 0; i < configured.size(); ++i)
        folders[i].SetFromPersistentText(configured[i].c_str());
    activeDatabaseFolders() = std::move(folders);
}

const std::vector<BPath>& GetActiveDatabaseFolders()
{
    return activeDatabaseFolders();
}

void ClearActiveDatabaseFolders()
{
    activeDatabaseFolders().clear();
}

int32_t BPath::FindContainingDatabaseFolder() const
{
    const std::vector<BPath>& folders = activeDatabaseFolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        if (StartsWith(folders[i], true))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void AddDatabaseFolder(const BPath& folder)
{
    if (folder.IsEmpty())
        return;
    const BPoolString text = folder.GetPersistentText();
    std::vector<std::string>& configured = BAppSettings::Get().searchDbCustomFolders;
    if (std::find(configured.begin(), configured.end(), std::string(text.GetData())) == configured.end())
        configured.emplace_back(text.GetData());
    ApplyDatabaseFolders();
}

void RemoveDatabaseFolder(size_t index)
{
    std::vector<std::string>& configured = BAppSettings::Get().searchDbCustomFolders;
    if (index >= configured.size())
        return;
    configured.erase(configured.begin() + static_cast<std::ptrdiff_t>(index));
    ApplyDatabaseFolders();
}

void SetDatabaseFileUpdater(DatabaseFileUpdater updater)
{
    databaseFileUpdater.store(updater);
}

void UpdateInDatabase(const BPath& path, bool onlyInsideDatabaseFolders)
{
    if (const DatabaseFileUpdater updater = databaseFileUpdater.load())
        updater(path, onlyInsideDatabaseFolders);
}
