/*
 * Builds the list of file kinds and gives their proxies search folders and import rules.
 * RefreshDatabaseSearchFolders() copies the configured folders into one shared SearchFolders
 * object and the folder callbacks read that copy, so they find nothing until a first refresh has
 * run. An import calls the base class first and then sets Name, type and Size on the item. The two
 * proxy classes differ in their source for Size: the header of a patch, or the file's own length.
 */
#include "tessaroui/database/DatabaseFileTypeProxies.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/PatchFileInfo.h"
#include "formats/serialization/SoundInfoForDatabase.h"
#include "gp/FilePath.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kSizeKey = "Size";

// A folder that is empty or has no file system path becomes an empty text, which the search passes
// over.
std::string folderTextOf(const BPath& folder)
{
    std::filesystem::path path;
    if (folder.IsEmpty() || !folder.ToFileSystemPath(path))
        return {};
    return path.string();
}

// Written by the refresh and read by the folder callbacks, possibly on different threads, so the
// fields are touched under the lock alone.
struct SearchFolders {
    std::mutex lock;
    std::vector<std::string> database;
    std::string factoryPresets;
    std::string userPresets;
};

SearchFolders& searchFolders()
{
    static SearchFolders folders;
    return folders;
}

unsigned databaseFolderCount()
{
    std::lock_guard lock(searchFolders().lock);
    return static_cast<unsigned>(searchFolders().database.size());
}

bool databaseFolder(unsigned index, std::string& path)
{
    std::lock_guard lock(searchFolders().lock);
    const std::vector<std::string>& folders = searchFolders().database;
    // A refresh may shorten the list between the caller's count and this call, so the index is
    // checked again under the lock.
    if (index >= folders.size())
        return false;
    path = folders[index];
    // A folder without a path keeps its place in the list as an empty text; answering false skips
    // it without shifting the later indexes.
    return !path.empty();
}

bool noFolder(std::string&) { return false; }

// Kinds added here have no base folder and share the database folders. A search that skips base
// folders therefore loses nothing for them, only the factory folder of the presets.
template <typename T>
void add(const char* kind, std::set<std::string> extensions, const char* typeName)
{
    OV::DB::registerFileTypeProxy(std::make_unique<FileTypeProxyWithFunctions<T>>(
        kind, std::move(extensions), typeName, noFolder, databaseFolderCount, databaseFolder));
}

void setCommonProperties(const std::string& name, const std::string& typeName, int32_t item)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    db.setItemString(item, OV::DB::kKeyName, name);
    db.addAttributeToItem(item, typeName);
}

} // namespace

// A negative size is turned into 0 before the cast, since converting a double such as -1.0 to an
// unsigned type is undefined. The answer is still true then, because the header could be read.
bool ReadPatchSampleSize(const std::string& path, uint64_t& bytes)
{
    BPatchFileInfo info;
    if (!ReadPatchFileInfo(info, BPath::FromFileSystemPath(path)))
        return false;
    // The oldest header's size is not kept as a property.
    bytes = info.headerVersionClass == 1 || info.totalSampleSize < 0.0 ? 0 : static_cast<uint64_t>(info.totalSampleSize);
    return true;
}

bool Ts2PatchFileTypeProxy::importFile(const std::string& path, int32_t item)
{
    // A false answer from the base class is passed on at the end but stops nothing: the item still
    // gets its name and type, and its Size if the header can be read.
    const bool read = FileTypeProxy::importFile(path, item);
    setCommonProperties(OV::DB::fileStemOf(path), getTypeName(), item);
    uint64_t bytes = 0;
    if (ReadPatchSampleSize(path, bytes)) {
        OV::DB::Database& db = OV::DB::Database::instance();
        // Rounds to the nearest KiB: 1536 bytes give 1.5 + 0.5 = 2, while 1535 bytes stay just
        // below 2 and are cut to 1.
        db.setItemProperty(item, db.findOrAddPropertyKey(kSizeKey),
                           OV::DB::AttributeValue::integer(static_cast<int64_t>((double(bytes) / 1024.0) + 0.5)));
    }
    return read;
}

bool Ts2PatchFileTypeProxy::readSoundInfo(const std::string& path, OV::SND::SoundInfo& info)
{
    if (!ReadSoundInfoForDatabase(BPath::FromFileSystemPath(path), info))
        return false;
    info.removeAttribute(OV::DB::kInvalidFile);
    return true;
}

bool UntaggedFileTypeProxy::importFile(const std::string& path, int32_t item)
{
    const bool read = FileTypeProxy::importFile(path, item);
    setCommonProperties(OV::DB::fileNameOf(path), getTypeName(), item);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        OV::DB::Database& db = OV::DB::Database::instance();
        // The same rounding in integers: (1536 + 512) / 1024 is 2 and (1535 + 512) / 1024 is 1.
        db.setItemProperty(item, db.findOrAddPropertyKey(kSizeKey),
                           OV::DB::AttributeValue::integer((static_cast<int64_t>(status.st_size) + 512) / 1024));
    }
    return read;
}

bool UntaggedFileTypeProxy::readSoundInfo(const std::string& path, OV::SND::SoundInfo& info)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    info.name = OV::DB::fileNameOf(path);
    info.addAttribute(getTypeName());
    return true;
}

void RefreshDatabaseSearchFolders()
{
    // The texts are gathered before the lock is taken, so a search on another thread waits for the
    // assignments and not for the path conversions.
    std::vector<std::string> database;
    for (const BPath& folder : GetActiveDatabaseFolders())
        database.push_back(folderTextOf(folder));
    const std::string factory = folderTextOf(GetCommonPresetsFolder());
    const std::string user = folderTextOf(GetUserPresetsFolder());
    std::lock_guard lock(searchFolders().lock);
    searchFolders().database = std::move(database);
    searchFolders().factoryPresets = factory;
    searchFolders().userPresets = user;
}

void RegisterDatabaseFileTypeProxies()
{
    RefreshDatabaseSearchFolders();
    RegisterDatabaseFileTypeKinds(BAppSettings::Get().dbSearchSamples);
}

void RegisterDatabaseFileTypeKinds(bool samples)
{
    // Clearing first keeps a second call from listing a kind twice, and the order of the calls
    // below becomes the order of the search.
    OV::DB::clearFileTypeProxies();
    add<Ts2PatchFileTypeProxy>("Instrument", {"qzi"}, "TessaroInstrument");
    add<Ts2PatchFileTypeProxy>("Multi", {"qzm"}, "TessaroMulti");
    add<Ts2PatchFileTypeProxy>("Bank", {"qzb"}, "TessaroBank");
    // Presets have folders of their own: the factory folder as base and the user folder as the
    // single further one. Both callbacks answer true even for an empty text, so the caller must
    // test the text, as DatabaseFileSearch does.
    OV::DB::registerFileTypeProxy(std::make_unique<FileTypeProxyWithFunctions<Ts2PatchFileTypeProxy>>(
        "Presets", std::set<std::string>{"qzp"}, "TessaroPreset",
        [](std::string& path) {
            std::lock_guard lock(searchFolders().lock);
            path = searchFolders().factoryPresets;
            return true;
        },
        [] { return 1u; },
        [](unsigned, std::string& path) {
            std::lock_guard lock(searchFolders().lock);
            path = searchFolders().userPresets;
            return true;
        }));
    add<Ts2PatchFileTypeProxy>("Groups", {"qzg"}, "TessaroGroup");
    add<UntaggedFileTypeProxy>("Monolith", {"qzs", "qzx", "qzr"}, "TessaroMonolith");
    // Both kinds carry the type TypeSample, so FindSamplesInDatabase() finds loop files as well as
    // samples.
    if (samples) {
        add<UntaggedFileTypeProxy>("Sample", {"wav", "aif", "aiff", "flac", "ogg", "snd", "qcw"}, "TypeSample");
        add<UntaggedFileTypeProxy>("Recycle", {"rex", "rcy", "rx2"}, "TypeSample");
    }
}
