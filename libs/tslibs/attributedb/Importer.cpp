/*
 * Brings a file into its item when its modification time differs from the stored one, and keeps
 * the hooks that the application installs. An import compares times, calls the proxy, then records
 * either the new date or the invalid mark. The hooks share one state guarded by databaseMutex;
 * they are copied out under the lock and called after it is released.
 */
#include "tslibs/attributedb/Importer.h"

#include "tslibs/attributedb/FileTypeProxy.h"
#include "gp/FileURL.h"
#include "gp/LogChannel.h"

#include <sys/stat.h>

#include <atomic>

namespace OV::DB {

namespace {

struct Hooks {
    ExportAttributesHook exportHook;
    SplitPathFunction split;
    ResolvePathFunction resolve;
};

Hooks& hooks()
{
    static Hooks state;
    return state;
}

std::atomic<uint64_t> importedFiles{0};

constexpr const char* kLogChannel = "DB::Importer";
constexpr const char* kFactoryContentUrlName = "Factory%20Content";

} // namespace

std::optional<int64_t> fileModificationTime(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // The fraction is dropped before scaling: 5.9 seconds become 5000000.
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000;
}

void Importer::importFile(int32_t item, const std::string& path, FileTypeProxy* proxy)
{
    if (proxy == nullptr)
        proxy = proxyForFile(path);
    if (proxy == nullptr || item < 0)
        return;
    Database& db = Database::instance();
    // The time is taken before the file is read, so a change made during the import still differs
    // from the stored date if it moves the time to another second.
    const std::optional<int64_t> modified = fileModificationTime(path);
    const int32_t key = db.findPropertyKey(kKeyDateModified);
    // Without a file time or a known date key there is nothing to compare, and the file is
    // imported.
    if (modified && key >= 0) {
        const AttributeValue stored = db.getPropertyValue(db.getItemPropertyOfKey(item, key));
        if (stored.kind == AttributeValue::kDateTime && stored.number == *modified)
            return;
    }
    // Counted before the call, so failed reads count as well.
    ++importedFiles;
    if (proxy->importFile(path, item)) {
        // A mark left by an earlier failed read must go once the file can be read.
        db.removeAttributeFromItem(item, kInvalidFile);
        if (modified)
            db.setItemProperty(item, db.findOrAddPropertyKey(kKeyDateModified), AttributeValue::dateTime(*modified));
        return;
    }
    if (GP::isLogChannelEnabled(kLogChannel))
        GP::debugPrint(kLogChannel, "Error scanning " + proxy->kindName() + " file '" + path + "'");
    // The old date has to go, or a file with an unchanged time would pass as up to date.
    if (key >= 0)
        db.removeKeyFromItem(item, key);
    db.addAttributeToItem(item, kInvalidFile);
}

uint64_t Importer::importedCount() { return importedFiles.load(); }

void setSoundInfoHooks(StoreAttributesFilter storeFilter, ExportAttributesHook exportHook)
{
    setStoreAttributesFilter(std::move(storeFilter));
    std::lock_guard lock(databaseMutex);
    hooks().exportHook = std::move(exportHook);
}

ExportAttributesHook exportAttributesHook()
{
    std::lock_guard lock(databaseMutex);
    return hooks().exportHook;
}

void setPathTranslation(SplitPathFunction split, ResolvePathFunction resolve)
{
    std::lock_guard lock(databaseMutex);
    hooks().split = std::move(split);
    hooks().resolve = std::move(resolve);
}

bool splitPathForStorage(const std::string& path, std::string& root, std::string& rest)
{
    SplitPathFunction split;
    {
        std::lock_guard lock(databaseMutex);
        split = hooks().split;
    }
    // An installed function decides alone; its false does not lead to the fallback below.
    if (split)
        return split(path, root, rest);
    if (path.empty())
        return false;
    const std::string url = GP::pathTextToFileURL(path);
    if (url.empty())
        return false;
    // The last occurrence counts, so the deepest such folder becomes the root.
    const size_t at = url.rfind(kFactoryContentUrlName);
    if (at == std::string::npos) {
        rest = url;
        return false;
    }
    root = "factory";
    // The extra 1 skips the slash after the folder name: "Factory%20Content/a/b.wav" leaves
    // "a/b.wav". When the URL ends with the name, this lies past its end, where substr would
    // throw, so the rest is empty.
    const size_t after = at + std::string(kFactoryContentUrlName).size() + 1;
    rest = after < url.size() ? url.substr(after) : std::string();
    return true;
}

bool resolveStoredPath(const std::string& root, const std::string& rest, std::string& path)
{
    ResolvePathFunction resolve;
    {
        std::lock_guard lock(databaseMutex);
        resolve = hooks().resolve;
    }
    return resolve && resolve(root, rest, path);
}

} // namespace OV::DB
