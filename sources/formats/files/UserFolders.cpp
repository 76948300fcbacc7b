/*
 * Finds known folders through OV::GP::FilePath, appends the product's folder and keeps each result
 * in a function-local static that Cached fills and ForgetUserFolders empties. The getters return
 * copies, so a caller can extend its path without touching the cache.
 */
#include "formats/files/UserFolders.h"

#include "gp/FilePath.h"

#include <optional>

namespace {

constexpr const char* kProductFolder = "Tessaro";

struct CachedFolder {
    std::optional<BPath> path;
};

CachedFolder& localAppData()
{
    static CachedFolder folder;
    return folder;
}

CachedFolder& commonFiles()
{
    static CachedFolder folder;
    return folder;
}

CachedFolder& documents()
{
    static CachedFolder folder;
    return folder;
}

// Computes the folder once; an unknown known folder leaves the cache empty so
// that the next call tries again.
template <typename Setter>
BPath Cached(CachedFolder& cache, Setter set)
{
    if (!cache.path) {
        OV::GP::FilePath known;
        if (!set(known))
            return BPath();
        BPath folder = BPath::FromFileSystemPath(known.getDirectory(true), true);
        // Without this check the product element would be added to an empty path, and a path of
        // that one folder would be cached.
        if (folder.IsEmpty())
            return BPath();
        folder.AddElement(kProductFolder, kPathFolder);
        cache.path = std::move(folder);
    }
    return *cache.path;
}

} // namespace

BPath GetLocalAppDataFolder()
{
    return Cached(localAppData(), [](OV::GP::FilePath& p) { return p.setToLocalAppData(true, nullptr); });
}

BPath GetLocalAppDataDefaultFolder()
{
    BPath folder = GetLocalAppDataFolder();
    // An empty base stays empty, so callers can still recognise the failure instead of getting a
    // path made of "default" alone.
    if (!folder.IsEmpty())
        folder.AddElement("default", kPathFolder);
    return folder;
}

BPath GetCommonFilesFolder()
{
    return Cached(commonFiles(), [](OV::GP::FilePath& p) { return p.setToCommonProgramFiles(true); });
}

BPath GetDocumentsFolder()
{
    return Cached(documents(), [](OV::GP::FilePath& p) { return p.setToDocuments(true, nullptr); });
}

void ForgetUserFolders()
{
    localAppData().path.reset();
    commonFiles().path.reset();
    documents().path.reset();
}
