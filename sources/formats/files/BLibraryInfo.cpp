/*
 * Holds what is known of one library and finds the files that belong to it. LoadRegistryInfo fills
 * the object from the key named after the library; Save and SaveUserState write the shared and the
 * personal part back. Texts, pictures and the pre-built database are looked for inside the
 * container "<name>_info.qzx" first and then in the plain "Info" folder. ImportDbCache feeds that
 * database to the attribute database and stores the cache's write time, which NeedsDbCacheImport
 * later compares with the file.
 */
#include "formats/files/BLibraryInfo.h"

#include "formats/files/BFile.h"
#include "formats/files/InstalledProducts.h"
#include "formats/files/LibraryIdAliasTable.h"
#include "formats/files/MonolithIndex.h"
#include "formats/files/PermanentChanges.h"
#include "gp/Registry.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <utility>

// The clamp comes before the alias lookup, so the table is never asked about an id above
// kLegacyLibraryId. An id without an alias comes back as it is.
uint32_t BLibraryInfo::NormalizeLibraryId(uint32_t libraryId)
{
    // Ids above the shared legacy id are no library's: they mean the user's own.
    const uint32_t id = libraryId > kLegacyLibraryId ? 0 : libraryId;
    return LibraryIdAliasTable::CurrentIdOf(id).value_or(id);
}

// The id is normalized once here, so the methods can compare libraryId_ directly with 0 and
// kLegacyLibraryId.
BLibraryInfo::BLibraryInfo(uint32_t libraryId, std::string name, std::string displayName, bool userAdded,
                           uint32_t subId)
    : libraryId_(NormalizeLibraryId(libraryId)), subId_(subId), name_(std::move(name)),
      displayName_(std::move(displayName)), userAdded_(userAdded)
{
}

namespace {
// The position in this array is the mode that also indexes rememberedFolders_; another order would
// give stored folders to the wrong mode.
constexpr const char* kRememberedFolderValues[3] = {"CurInstrDir", "CurMultiDir", "CurBrowseDir"};

// Libraries the lists always show, whatever their key says; ascending.
constexpr uint32_t kAlwaysListedLibraries[] = {0x0100, 0x0101, 0x0102};
// The legacy library whose name begins with 'h' is shown apart.
constexpr uint32_t kLegacyApartSubId = 8766;
}

// A mode outside 0 to 2 gives an empty path here and is ignored by SetRememberedFolder, so neither
// reaches beyond the array.
BPath BLibraryInfo::GetRememberedFolder(int32_t mode) const
{
    return mode >= 0 && mode < 3 ? rememberedFolders_[mode] : BPath();
}

void BLibraryInfo::SetRememberedFolder(int32_t mode, const BPath& folder)
{
    if (mode >= 0 && mode < 3) rememberedFolders_[mode] = folder;
}

// Reads the key twice: first through the roots that the kind of library allows, for the shared
// data, then through the user's root alone, for personal state. The answer depends on the first
// reading only. Id 0 and legacy libraries are valid even without a key; any other library needs
// its key to open.
bool BLibraryInfo::LoadRegistryInfo()
{
    registryLoaded_ = true;
    valid_ = false;
    visibility_ = 0;
    const std::string keyPath = std::string(kMakerKey) + name_;
    OV::GP::Registry key;
    // Legacy libraries share one id and live in the user's keys only.
    const bool opened = !name_.empty() &&
                        key.open(keyPath, OV::GP::Registry::KeyRead | (libraryId_ == kLegacyLibraryId
                                                                           ? OV::GP::Registry::KeyCurrentUser
                                                                           : OV::GP::Registry::KeyAllRoots));
    uint32_t number = 0;
    std::string folderText;
    if (opened) {
        if (key.readDWord("Visibility", number))
            visibility_ = number;
        key.readString("Company", vendor_);
        // A registry product's company is in its product information.
        if (vendor_.empty() && libraryId_ != kLegacyLibraryId)
            vendor_ = ProductInfoService::Get().ProductCompany(libraryId_);
        // A content folder already set on the object wins over the stored one, so loading again
        // does not replace it.
        if (contentFolder_.IsEmpty() && key.readString("ContentDir", folderText) && !folderText.empty()) {
            contentFolder_.SetFromString(folderText);
            contentFolder_.MakeFolder();
        }
    }
    if (libraryId_ == 0) {
        visibility_ = 0;
        valid_ = true;
    } else if (libraryId_ == kLegacyLibraryId) {
        // Legacy libraries share one id, so the sub id and the first letter tell this one apart.
        // The cast matters because std::tolower is undefined for negative char values.
        const bool apart = subId_ == kLegacyApartSubId && !name_.empty() &&
                           std::tolower(static_cast<unsigned char>(name_[0])) == 'h';
        visibility_ = apart ? 2 : 3;
        valid_ = true;
    } else {
        valid_ = opened;
        // The binary search depends on the array's ascending order; an id inserted out of place
        // could be missed.
        if (std::binary_search(std::begin(kAlwaysListedLibraries), std::end(kAlwaysListedLibraries), libraryId_))
            visibility_ = 3;
    }
    registered_ = opened;

    // What the user chose is read from the user's own key alone.
    OV::GP::Registry user;
    if (!name_.empty() && user.open(keyPath, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser)) {
        // A missing value resets this flag to false, while a missing list index below leaves
        // userListIndex_ unchanged.
        userRemoved_ = user.readDWord("UserRemoved", number) && number != 0;
        if (user.readDWord("UserListIndex", number))
            userListIndex_ = number;
        // This has to follow the reading of the content folder: while contentFolder_ is empty, no
        // remembered folder passes the test below.
        for (int32_t mode = 0; mode < 3; ++mode) {
            std::string remembered;
            if (!user.readString(kRememberedFolderValues[mode], remembered) || remembered.empty())
                continue;
            BPath folder;
            folder.SetFromString(remembered);
            folder.MakeFolder();
            // A folder that is gone or lies outside the library is not brought back.
            if (!contentFolder_.IsEmpty() && folder.Exists() && folder.StartsWith(contentFolder_, true))
                rememberedFolders_[mode] = folder;
        }
    }
    return valid_;
}

// The flag and the index are written on each call. Empty remembered folders are skipped, so a
// value stored for that mode earlier stays in the key.
void BLibraryInfo::SaveUserState() const
{
    if (name_.empty())
        return;
    OV::GP::Registry key;
    if (!key.open(std::string(kMakerKey) + name_, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                      OV::GP::Registry::KeyCreate | OV::GP::Registry::KeyCurrentUser))
        return;
    key.writeDWord("UserRemoved", userRemoved_ ? 1 : 0);
    key.writeDWord("UserListIndex", userListIndex_);
    for (int32_t mode = 0; mode < 3; ++mode)
        if (!rememberedFolders_[mode].IsEmpty())
            key.writeString(kRememberedFolderValues[mode], rememberedFolders_[mode].ToString());
}

// Works only while flags_ holds a change. The loop tries the machine's key first, or the user's
// for a legacy library, and goes on to the user's key when the first pass did not complete.
void BLibraryInfo::Save(bool withFiles) const
{
    if (flags_ == 0 || name_.empty())
        return;
    const uint32_t write = OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate;
    const uint32_t firstRoot =
        libraryId_ == kLegacyLibraryId ? OV::GP::Registry::KeyCurrentUser : OV::GP::Registry::KeyLocalMachine;
    bool firstPass = true;
    // std::exchange yields true on the first pass alone, so the question is put at most once,
    // before the second key is tried.
    for (const uint32_t root : {firstRoot, uint32_t(OV::GP::Registry::KeyCurrentUser)}) {
        // Where the first key refused the change, the user says whether it is
        // kept at all.
        if (!std::exchange(firstPass, false) && !ConfirmPermanentChanges())
            return;
        OV::GP::Registry key;
        if (!key.open(std::string(kMakerKey) + name_, write | root))
            continue;
        bool completed = false;
        if ((flags_ & kContentFolderChanged) != 0) {
            const std::string text = storedContentFolder_.empty() ? contentFolder_.ToString() : storedContentFolder_;
            // A registry product's folder is its product's setting: the
            // registry stores it and its record follows.
            int32_t stored = 1;
            if (root == OV::GP::Registry::KeyLocalMachine && libraryId_ != 0 && libraryId_ != kLegacyLibraryId)
                stored = ProductInfoService::Get().StoreProductContentFolder(libraryId_, text);
            // An answer of 0 needs no further writing, 1 leaves the value to be written to this
            // key, and anything else counts as a refusal. Libraries that do not ask the product
            // service keep the preset 1.
            if (stored == 0 || (stored == 1 && key.writeString("ContentDir", text))) {
                // Cleared only after the folder was stored, so after a refusal the change is still
                // pending for the next key or a later Save.
                flags_ &= ~kContentFolderChanged;
                completed = true;
                // An older folder in the user's key would be read first.
                OV::GP::Registry user;
                if (root != OV::GP::Registry::KeyCurrentUser &&
                    user.open(std::string(kMakerKey) + name_, write | OV::GP::Registry::KeyCurrentUser))
                    user.deleteValue("ContentDir");
            }
        }
        if (withFiles) {
            const std::string version = ReadLibraryTextFile(name_, contentFolder_, "contentversion.txt");
            if (!version.empty() && !key.writeString("ContentVersion", version))
                completed = false;
        }
        if (completed)
            return;
    }
}

void BLibraryInfo::SaveAll() const
{
    Save(false);
    SaveUserState();
}

void BLibraryInfo::StoreState() const
{
    SaveAll();
}

// Without useContentDescriptor the info file's path is merely built and may name nothing on disk.
// With it, the descriptor comes before the info file, each must exist, and path stays untouched
// when neither does.
bool BLibraryInfo::GetInfoContainerPath(BPath& path, bool useContentDescriptor) const
{
    if (libraryId_ == kLegacyLibraryId)
        return false;
    BPath info;
    if (!useContentDescriptor)
        return GetInfoFilePath(path);
    if (GetContentDescriptorPath(info) && info.Exists()) {
        path = info;
        return true;
    }
    if (GetInfoFilePath(info) && info.Exists()) {
        path = info;
        return true;
    }
    return false;
}

void BLibraryInfo::RefreshInfoFileIndex() const
{
    BPath info;
    if (libraryId_ == 0 || libraryId_ >= kLegacyLibraryId || !GetInfoFilePath(info) || !info.Exists())
        return;
    // The old index goes before the file is opened, so it is gone even when the open fails, and
    // EnsureBuilt does not meet the earlier one.
    MonolithIndex::Remove(info);
    BFile file;
    if (file.Open(info, false, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK)
        MonolithIndex::EnsureBuilt(file, info);
}

// Save writes this text in preference to contentFolder_ for as long as it is not empty.
void BLibraryInfo::StoreContentFolder()
{
    storedContentFolder_ = contentFolder_.ToString(BPath::kStyleSlash);
}

// For the name "Kit" this gives "Kit_info.qzx" in the content folder. The disk is not consulted,
// so callers that need the file test for it themselves; path is set only on success.
bool BLibraryInfo::GetInfoFilePath(BPath& path) const
{
    if (name_.empty() || contentFolder_.IsEmpty()) return false;
    BPath info = contentFolder_;
    if (!info.Append(BPath((name_ + "_info.qzx").c_str(), false))) return false;
    path = info;
    return true;
}

#include "gp/Base64.h"
#include "gp/TextEncoding.h"
#include "platform/FileStatus.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kImportTimeSize = "Ts5DbCacheImportSize";
constexpr const char* kImportTimeData = "Ts5DbCacheImportData";
// 1 MiB; ReadLibraryTextFile answers an empty text for anything larger.
constexpr size_t kLibraryTextLimit = 1 << 20;

// Joins byte pairs from start on and ends at the first zero unit; an odd last byte is dropped. The
// bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
std::u16string utf16Units(const std::string& bytes, size_t start, bool bigEndian)
{
    std::u16string units;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t unit = bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return units;
}

} // namespace

// Builds the path without looking at the disk, which is why GetInfoContainerPath tests for the
// file afterwards.
bool BLibraryInfo::GetContentDescriptorPath(BPath& path) const
{
    if (contentFolder_.IsEmpty())
        return false;
    BPath descriptor = contentFolder_;
    if (!descriptor.Append(BPath((name_ + ".ovcnt").c_str(), false)))
        return false;
    path = descriptor;
    return true;
}

namespace {

// With folder "/Lib", key "Kit", subfolder "pictures" and file "a.png", the plain form is
// "/Lib/Info/pictures/a.png"; the container form names "Info/pictures/a.png" inside
// "/Lib/Kit_info.qzx". An empty path means that the parts could not be joined.
BPath libraryInfoFilePath(const BPath& folder, const std::string& fileName, bool viaContainer,
                          const std::string& keyName, const char* subFolder)
{
    BPath inner;
    inner.AddElement("Info", kPathFolder);
    if (subFolder != nullptr)
        inner.AddElement(subFolder, kPathFolder);
    inner.AddElement(fileName, kPathFile);
    BPath path = folder;
    if (!viaContainer)
        return path.Append(inner) ? path : BPath();
    BPath container = folder;
    if (!container.Append(BPath((keyName + "_info.qzx").c_str(), false)) || !path.MakeMonolithPath(container, inner))
        return BPath();
    return path;
}

// The bytes of a file or of an item inside a container, at most limit.
bool readWholeFile(const BPath& path, std::string& bytes, uint64_t limit)
{
    BFile file;
    uint64_t size = 0;
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK)
        return false;
    // The open supplies the size of an item in a container; for a plain file it is asked from the
    // file itself.
    if (path.GetType() == BPath::kTypePlain)
        size = file.GetSize();
    // Tested before the buffer is sized, so an oversized file costs no memory.
    if (size > limit)
        return false;
    bytes.resize(static_cast<size_t>(size));
    return size == 0 || file.Read(bytes.data(), size) == size;
}

// The item inside "<key>_info.qzx" when it exists there, else the plain file.
BPath findLibraryInfoItem(const std::string& keyName, const BPath& contentFolder, const std::string& fileName,
                          const char* subFolder)
{
    if (contentFolder.IsEmpty() || fileName.empty())
        return BPath();
    // Only the container item is tested for existence. The plain path is returned unchecked, and
    // callers learn from opening it whether the file is there.
    BPath candidate = libraryInfoFilePath(contentFolder, fileName, true, keyName, subFolder);
    if (candidate.IsEmpty() || !candidate.Exists())
        candidate = libraryInfoFilePath(contentFolder, fileName, false, keyName, subFolder);
    return candidate;
}

// The file's bytes: the plain file, or the item's place in its container.
void locateInfoItem(const BPath& candidate, uint64_t& offset, uint64_t& size, BPath& path)
{
    // The results are reset first, so any failure leaves an empty path and size 0, which
    // FindInfoPicture and ReadLibraryTextFile test for.
    offset = 0;
    size = 0;
    path.Clear();
    BFile file;
    uint64_t itemSize = 0;
    if (candidate.IsEmpty() || file.Open(candidate, false, false, BFileBase::kAnyType, &itemSize, nullptr) != kFileOK)
        return;
    if (candidate.GetType() == BPath::kTypePlain) {
        path = candidate;
        size = file.GetSize();
        return;
    }
    // Opening an item leaves the read position at its first byte, so Tell gives its place in the
    // container. An item of 500 bytes at 4096 yields offset 4096, size 500 and the container's own
    // path.
    offset = file.Tell();
    size = itemSize;
    path = candidate.GetContainerFilePath();
}

} // namespace

void BLibraryInfo::LocateLibraryFile(const std::string& keyName, const BPath& contentFolder,
                                     const std::string& fileName, uint64_t& offset, uint64_t& size, BPath& path)
{
    locateInfoItem(findLibraryInfoItem(keyName, contentFolder, fileName, nullptr), offset, size, path);
}

std::string BLibraryInfo::ReadInfoText(const std::string& fileName) const
{
    return ReadLibraryTextFile(name_, contentFolder_, fileName);
}

// Each search tries the container before the plain folder, so up to four places are tried, and
// both "pictures" places come before the other two.
void BLibraryInfo::FindInfoPicture(const std::string& fileName, uint64_t& offset, uint64_t& size, BPath& path) const
{
    // Libraries keep their pictures in "Info/pictures"; older ones beside the texts.
    locateInfoItem(findLibraryInfoItem(name_, contentFolder_, fileName, "pictures"), offset, size, path);
    if (path.IsEmpty())
        locateInfoItem(findLibraryInfoItem(name_, contentFolder_, fileName, nullptr), offset, size, path);
}

// The located path is always a file on disk, so one seek serves both cases: offset 0 for a plain
// file, the item's start for a container. A missing, empty, oversized or unreadable file gives an
// empty string.
std::string BLibraryInfo::ReadLibraryTextFile(const std::string& keyName, const BPath& contentFolder,
                                              const std::string& fileName)
{
    uint64_t offset = 0;
    uint64_t size = 0;
    BPath located;
    LocateLibraryFile(keyName, contentFolder, fileName, offset, size, located);
    if (size == 0 || size > kLibraryTextLimit)
        return {};
    BFile file;
    if (file.Open(located, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK ||
        file.Seek(static_cast<int64_t>(offset), kFileSeekBegin) != kFileOK)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.Read(bytes.data(), size) != size)
        return {};
    // FF FE marks little-endian and FE FF big-endian UTF-16; decoding starts at byte 2 to leave
    // the mark out. Other text is returned without conversion, up to its first zero byte.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return OV::GP::toUTF8(utf16Units(bytes, 2, false));
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return OV::GP::toUTF8(utf16Units(bytes, 2, true));
    const size_t zero = bytes.find('\0');
    return zero == std::string::npos ? bytes : bytes.substr(0, zero);
}

// The descriptor's own item is taken as soon as it exists. The fallback must also open and hold at
// least one byte, so an empty "db.cache" counts as none.
bool BLibraryInfo::LocateDbCache(BPath& path) const
{
    BPath descriptor;
    BPath item;
    if (GetContentDescriptorPath(descriptor) && item.MakeContainerPath(descriptor, BPath(".db.cache", false)) &&
        item.Exists()) {
        path = item;
        return true;
    }
    const BPath candidate = findLibraryInfoItem(name_, contentFolder_, "db.cache", nullptr);
    BFile file;
    uint64_t size = 0;
    if (candidate.IsEmpty() || file.Open(candidate, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK)
        return false;
    if (candidate.GetType() == BPath::kTypePlain)
        size = file.GetSize();
    if (size == 0)
        return false;
    path = candidate;
    return true;
}

bool BLibraryInfo::GetLastWriteMicroseconds(const BPath& path, int64_t& microseconds)
{
    // An item's time is its container's.
    const BPath plain = path.GetType() == BPath::kTypePlain ? path : path.GetContainerFilePath();
    std::filesystem::path file;
    platform::FileStatus status;
    if (!plain.ToFileSystemPath(file) || !platform::queryFileStatus(file.string(), true, status))
        return false;
    // Nanoseconds are cut to whole microseconds: 12 seconds and 345678 ns give 12000345.
    microseconds = status.lastWrite.seconds * 1'000'000 + status.lastWrite.nanoseconds / 1000;
    return true;
}

// An import is due when no time is stored or the cache is newer than the stored one; equal times
// mean it is done. Without a cache, or without a readable time for it, nothing is due.
bool BLibraryInfo::NeedsDbCacheImport() const
{
    if (libraryId_ >= kLegacyLibraryId)
        return false;
    BPath cache;
    int64_t modified = 0;
    if (!LocateDbCache(cache) || !GetLastWriteMicroseconds(cache, modified))
        return false;
    int64_t imported = 0;
    return !ReadDbCacheImportTime(imported) || imported < modified;
}

// The time is stored as a byte count and eight Base64-coded bytes, lowest first whatever the
// machine's byte order, so 0x0102 becomes 02 01 and six zeros. ReadDbCacheImportTime rebuilds it
// in the same order.
bool BLibraryInfo::StoreDbCacheImportTime(int64_t microseconds) const
{
    if (name_.empty())
        return false;
    OV::GP::Registry key;
    if (!key.open(std::string(kMakerKey) + name_, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                      OV::GP::Registry::KeyCreate | OV::GP::Registry::KeyCurrentUser))
        return false;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(microseconds) >> (8 * i));
    return key.writeDWord(kImportTimeSize, sizeof bytes) && key.writeString(kImportTimeData, OV::GP::encodeBase64(bytes, 8));
}

// The stored count and the decoded length must both be 8. A missing or damaged pair counts as no
// stored time, which makes NeedsDbCacheImport ask for a new import when there is a cache.
bool BLibraryInfo::ReadDbCacheImportTime(int64_t& microseconds) const
{
    if (libraryId_ >= kLegacyLibraryId || name_.empty())
        return false;
    OV::GP::Registry key;
    if (!key.open(std::string(kMakerKey) + name_, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser))
        return false;
    uint32_t size = 0;
    std::string data;
    if (!key.readDWord(kImportTimeSize, size) || !key.readString(kImportTimeData, data) || size != 8)
        return false;
    const std::vector<uint8_t> bytes = OV::GP::decodeBase64(data);
    if (bytes.size() != 8)
        return false;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(bytes[static_cast<size_t>(i)]) << (8 * i);
    microseconds = static_cast<int64_t>(value);
    return true;
}

#include "platform/KnownFolders.h"

// A negative index from the search means that no database folder contains the content folder.
bool BLibraryInfo::IsContentFolderInDatabase() const
{
    return !contentFolder_.IsEmpty() && contentFolder_.FindContainingDatabaseFolder() >= 0;
}

namespace {

// An empty name is refused because joining it would yield the base folder itself instead of one
// below it.
bool libraryFolderBelow(platform::KnownFolder known, const std::string& name, BPath& folder)
{
    const auto base = platform::knownFolderPath(known);
    if (!base || name.empty())
        return false;
    folder = BPath::FromFileSystemPath(std::filesystem::path(*base) / name, true);
    return true;
}

} // namespace

// The display name is preferred, so a library whose display name changes gets another folder.
bool BLibraryInfo::GetUserDocumentsFolder(BPath& folder) const
{
    return libraryFolderBelow(platform::KnownFolder::kDocuments, displayName_.empty() ? name_ : displayName_, folder);
}

bool BLibraryInfo::GetUserAppDataFolder(BPath& folder) const
{
    return libraryFolderBelow(platform::KnownFolder::kLocalData, displayName_.empty() ? name_ : displayName_, folder);
}

#include "formats/files/DatabaseFolders.h"
#include "gp/FileURL.h"
#include "gp/MessageBox.h"
#include "ovxml/Node.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/attributedb/SoundInfoDocuments.h"

namespace {

constexpr const char* kLibraryRoot = "librarydir";
// A pre-built database of a library lists its instruments: far below this.
constexpr uint64_t kDbCacheLimit = 256u << 20;

} // namespace

// Only the root "librarydir" is resolved against the library's folder; other roots go to the
// database's own resolver. Text that climbs out of the folder is refused before the parts are
// joined.
bool BLibraryInfo::ResolveLibraryUrl(const std::string& libraryFolderUrl, const std::string& root,
                                     const std::string& text, std::string& path)
{
    if (root != kLibraryRoot)
        return OV::DB::resolveStoredPath(root, text, path);
    if (libraryFolderUrl.empty() || OV::GP::urlTextClimbsOut(text))
        return false;
    // A slash is added only when neither side has one: a folder ending in "/Lib" with "a/b.wav"
    // gives "/Lib/a/b.wav" at its end, and so does "/a/b.wav".
    std::string url = libraryFolderUrl;
    if (!text.empty() && text.front() != '/' && url.back() != '/')
        url += '/';
    url += text;
    return OV::GP::fileURLToPath(url, path);
}

std::string BLibraryInfo::DbCacheImportFailedText(const std::string& name)
{
    return "The import of the pre-built patch database for library '" + name + "' failed.\n";
}

// True means that the cache was read and handed over. A content folder outside the database is
// refused, without a message, unless addFolder allows it to be added first.
bool BLibraryInfo::ImportDbCache(bool addFolder) const
{
    if (contentFolder_.IsEmpty())
        return false;
    if (!IsContentFolderInDatabase()) {
        if (!addFolder)
            return false;
        AddDatabaseFolder(contentFolder_);
    }
    BPath cache;
    std::string bytes;
    ovxml::Document document;
    OV::XML::Node root;
    // The chain stops at the first step that fails, so a missing, oversized, empty or malformed
    // cache all end in the same message.
    const bool read = LocateDbCache(cache) && readWholeFile(cache, bytes, kDbCacheLimit) && !bytes.empty() &&
                      document.read(std::vector<uint8_t>(bytes.begin(), bytes.end())) && root.setToRoot(document);
    if (!read) {
        const std::string text = DbCacheImportFailedText(displayName_.empty() ? name_ : displayName_);
        OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                               OV::GP::kIconWarning, nullptr);
        return false;
    }
    std::filesystem::path folder;
    contentFolder_.ToFileSystemPath(folder);
    std::string folderUrl = OV::GP::pathTextToFileURL(folder.string());
    // Trailing slashes go, so that ResolveLibraryUrl does not double them before text that begins
    // with one.
    while (folderUrl.size() > 1 && folderUrl.back() == '/')
        folderUrl.pop_back();
    // The items remember the file they came from, so that upkeep keeps them.
    const BPath cacheFile = cache.GetType() == BPath::kTypePlain ? cache : cache.GetContainerFilePath();
    std::filesystem::path sourceFile;
    const std::string source = cacheFile.ToFileSystemPath(sourceFile) ? sourceFile.string() : std::string();
    // Whether every item could be stored does not matter: the cache is not tried again.
    OV::DB::importSoundInfoDocument(
        root,
        [folderUrl](const std::string& rootName, const std::string& text, std::string& path) {
            return ResolveLibraryUrl(folderUrl, rootName, text, path);
        },
        source);
    // The commit comes before the import time is stored: if the program ends in between, the cache
    // is imported again instead of being taken as done.
    OV::DB::Database::instance().commit();
    int64_t modified = 0;
    if (LocateDbCache(cache) && GetLastWriteMicroseconds(cache, modified))
        StoreDbCacheImportTime(modified);
    return true;
}
