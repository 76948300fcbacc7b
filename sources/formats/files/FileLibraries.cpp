#include "formats/files/FileLibraries.h"

#include "formats/files/BFolderIterator.h"
#include "formats/files/FindFileByExtension.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace file_libraries {

// A library packing loads instruments on its own thread while the
// interface looks records up: the map is taken under this lock. Records are
// never dropped but by ClearFileLibraries, so a found one stays valid.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::unique_ptr<BLibraryInfo>>& Registered()
{
    static std::map<std::string, std::unique_ptr<BLibraryInfo>> libraries;
    return libraries;
}

std::string KeyOf(const BPath& libraryFile)
{
    return libraryFile.ToFileSystemPath().lexically_normal().string();
}

} // namespace file_libraries

BPath RegisterFileLibraryOf(const BPath& file)
{
    using namespace file_libraries;
    std::filesystem::path at;
    if (file.GetType() != BPath::kTypePlain || !file.ToFileSystemPath(at))
        return BPath();
    // Only the folders the path goes through "Instruments" from are library
    // folders to be: no other folder on the way is listed.
    BPath path;
    BFolderIterator iterator;
    for (std::filesystem::path folder = at.parent_path(); path.IsEmpty() && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (folder.filename() == "Instruments")
            path = FindFileByExtension(iterator, BPath::FromFileSystemPath(folder.parent_path(), true), "QZLB");
    }
    std::filesystem::path libraryFile;
    if (path.IsEmpty() || !path.ToFileSystemPath(libraryFile))
        return BPath();
    std::lock_guard lock(RegistryLock());
    std::unique_ptr<BLibraryInfo>& record = Registered()[KeyOf(path)];
    if (record == nullptr) {
        const std::string name = libraryFile.stem().string();
        record = std::make_unique<BLibraryInfo>(0, name, name, false, 0);
        record->SetContentFolder(BPath::FromFileSystemPath(libraryFile.parent_path(), true));
        record->SetLibraryFilePath(path);
    }
    return path;
}

const BLibraryInfo* FindFileLibrary(const BPath& libraryFile)
{
    using namespace file_libraries;
    if (libraryFile.IsEmpty())
        return nullptr;
    std::lock_guard lock(RegistryLock());
    const auto found = Registered().find(KeyOf(libraryFile));
    return found != Registered().end() ? found->second.get() : nullptr;
}

void ClearFileLibraries()
{
    std::lock_guard lock(file_libraries::RegistryLock());
    file_libraries::Registered().clear();
}
