/*
 * Answers where an item lies inside a container file, from directories cached per container path.
 * A cached directory is used only while the recorded files still have the identities they had when
 * it was read; otherwise the container is opened and listed again. Lookups share the lock, while
 * storing, removing and clearing take it exclusively. Containers that cannot be read are not
 * cached, so each lookup in one tries to open it again.
 */
#include "formats/files/ContainerDirectory.h"

#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"
#include "platform/FileStatus.h"

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace {

// One container's cached content; the places in it hold only as long as the identities match.
struct Directory {
    // Of the first part and of every part an item lies in.
    std::map<std::filesystem::path, platform::FileIdentity> identities;
    std::unordered_map<std::string, ContainerItemPlace> items;
    ContainerTableCount tables;
};

// Beyond this many containers the directories are read afresh: a library
// browser walks through thousands of files once.
constexpr size_t kMaxDirectories = 64;

std::shared_mutex& DirectoriesLock()
{
    // A static inside a function is built on first use, so callers do not depend on the
    // initialisation order of other files.
    static std::shared_mutex lock;
    return lock;
}

std::map<std::filesystem::path, Directory>& Directories()
{
    static std::map<std::filesystem::path, Directory> directories;
    return directories;
}

// One changed or vanished part outdates the whole directory. Without any identity there is nothing
// to compare, so that counts as outdated too.
bool IsCurrent(const Directory& directory)
{
    for (const auto& [file, identity] : directory.identities) {
        platform::FileIdentity now;
        if (!platform::queryFileIdentity(file.string(), now) || !(now == identity))
            return false;
    }
    return !directory.identities.empty();
}

// The directory as the file holds it now; false when it is no readable container.
bool ReadDirectory(const std::filesystem::path& file, Directory& out)
{
    // Taken before opening, so that the comparison at the end notices a change made during the
    // reading.
    platform::FileIdentity first;
    if (!platform::queryFileIdentity(file.string(), first))
        return false;
    OV::GP::FileContainerStorage container;
    std::vector<OV::GP::FileContainerContentInfo> contents;
    if (!container.open(OV::GP::utf8ToWide(file.string()), std::string(), OV::GP::kModeRead, 0,
                        OV::GP::FileContainerStorage::kUnlimited) ||
        !container.listContents(contents))
        return false;
    out.identities[file] = first;
    std::set<uint64_t> liveTables;
    for (const OV::GP::FileContainerContentInfo& content : contents) {
        // Counted before the skips below, so a table stays live even when its item cannot be given
        // a place.
        liveTables.insert(content.tocPosition);
        OV::GP::FileContainerLocation location;
        // An item spread over several part files cannot be read as one window.
        if (!container.locateContent(content, location) || location.partIndex < 0 || location.spanPartIndex >= 0)
            continue;
        ContainerItemPlace place;
        place.partFile = location.partIndex == 0 ? file : file.parent_path() / container.partFileName(location.partIndex);
        place.offset = location.offsetInPart;
        place.size = location.size;
        if (location.partIndex > 0 && !out.identities.count(place.partFile)) {
            platform::FileIdentity part;
            // Without an identity a later change of this part would go unnoticed, so the item is
            // left out.
            if (!platform::queryFileIdentity(place.partFile.string(), part))
                continue;
            out.identities[place.partFile] = part;
        }
        out.items[content.name] = place;
    }
    out.tables.tables = container.tocs().size();
    // With 5 tables and items from 2 different ones, 3 are dead. The minimum keeps the unsigned
    // subtraction from wrapping.
    out.tables.deadTables = out.tables.tables - std::min<uint64_t>(out.tables.tables, liveTables.size());
    // Written while it was read: neither the old nor the new directory.
    platform::FileIdentity after;
    return platform::queryFileIdentity(file.string(), after) && after == first;
}

// Calls use(directory) with the file's current directory under the lock;
// false when the file is no readable container.
template <typename Use>
bool WithDirectory(const std::filesystem::path& file, Use use)
{
    {
        std::shared_lock shared(DirectoriesLock());
        const auto known = Directories().find(file);
        if (known != Directories().end() && IsCurrent(known->second))
            return use(known->second);
    }
    // Read without the lock, so other lookups go on meanwhile. Two threads may read the same file
    // at once; the later one replaces the entry.
    Directory read;
    if (!ReadDirectory(file, read))
        return false;
    std::unique_lock exclusive(DirectoriesLock());
    auto& directories = Directories();
    // Refreshing a known file does not count as growth. With 64 entries stored, a new file empties
    // the map and becomes its only entry.
    if (directories.size() >= kMaxDirectories && !directories.count(file))
        directories.clear();
    Directory& stored = directories[file] = std::move(read);
    return use(stored);
}

} // namespace

bool ContainerDirectory::Find(const BPath& itemPath, ContainerItemPlace& out)
{
    BPath containerFile;
    BPath inner;
    // An empty inner path names the container itself, which has no place as an item.
    if (!itemPath.SplitContainerPath(containerFile, inner) || inner.IsEmpty())
        return false;
    std::filesystem::path file;
    if (!containerFile.ToFileSystemPath(file))
        return false;
    std::string name;
    // Empty elements are skipped, so "a", "" and "b" give "a/b", which must equal the listed name
    // exactly.
    for (int32_t i = 0; i < inner.GetElementCount(); ++i) {
        const std::string element = inner.GetElementName(i);
        if (!element.empty())
            name += name.empty() ? element : "/" + element;
    }
    return WithDirectory(file, [&](const Directory& directory) {
        const auto item = directory.items.find(name);
        if (item == directory.items.end())
            return false;
        // Copied while the lock is held, since the entry may be dropped right afterwards. A failed
        // lookup leaves out unchanged.
        out = item->second;
        return true;
    });
}

// An unreadable container gives the default-constructed count, with no separate sign of the
// failure.
ContainerTableCount ContainerDirectory::CountTables(const std::filesystem::path& file)
{
    ContainerTableCount count;
    WithDirectory(file, [&](const Directory& directory) {
        count = directory.tables;
        return true;
    });
    return count;
}

// Forgets only the entry stored under this path; the file on disk is not touched, and the next
// lookup reads it afresh.
void ContainerDirectory::Remove(const std::filesystem::path& file)
{
    std::unique_lock exclusive(DirectoriesLock());
    Directories().erase(file);
}

void ContainerDirectory::Clear()
{
    std::unique_lock exclusive(DirectoriesLock());
    Directories().clear();
}
