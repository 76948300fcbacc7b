#include "formats/files/BLibraryInfo.h"

#include "gp/Registry.h"

#include <utility>

BLibraryInfo::BLibraryInfo(uint32_t libraryId, std::string name, std::string displayName, bool userAdded,
                           uint32_t subId)
    : libraryId_(libraryId), subId_(subId), name_(std::move(name)), displayName_(std::move(displayName)),
      userAdded_(userAdded)
{
}

namespace {
constexpr const char* kRememberedFolderValues[3] = {"CurInstrDir", "CurMultiDir", "CurBrowseDir"};
}

BPath BLibraryInfo::GetRememberedFolder(int32_t mode) const
{
    return mode >= 0 && mode < 3 ? rememberedFolders_[mode] : BPath();
}

void BLibraryInfo::SetRememberedFolder(int32_t mode, const BPath& folder)
{
    if (mode >= 0 && mode < 3) rememberedFolders_[mode] = folder;
}

bool BLibraryInfo::LoadRegistryInfo()
{
    registryLoaded_ = true;
    valid_ = false;
    // The empty library has no key of its own.
    if (name_.empty())
        return false;
    OV::GP::Registry key;
    if (!key.open(std::string(kMakerKey) + name_, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyAllRoots))
        return false;
    registered_ = true;
    uint32_t number = 0;
    if (key.readDWord("Visibility", number))
        visibility_ = number;
    if (key.readDWord("UserRemoved", number))
        userRemoved_ = number != 0;
    key.readString("Company", vendor_);
    if (key.readDWord("UserListIndex", number))
        userListIndex_ = number;
    for (int32_t mode = 0; mode < 3; ++mode) {
        std::string remembered;
        if (key.readString(kRememberedFolderValues[mode], remembered) && !remembered.empty())
            rememberedFolders_[mode].SetFromString(remembered, BPath::kStyleSlash);
    }
    std::string folderText;
    if (contentFolder_.IsEmpty() && key.readString("ContentDir", folderText) && !folderText.empty()) {
        contentFolder_.SetFromString(folderText);
        contentFolder_.MakeFolder();
    }
    valid_ = true;
    return true;
}

void BLibraryInfo::StoreState() const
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
            key.writeString(kRememberedFolderValues[mode], rememberedFolders_[mode].ToString(BPath::kStyleSlash));
    if ((flags_ & kContentFolderChanged) != 0 && !storedContentFolder_.empty())
        key.writeString("ContentDir", storedContentFolder_);
}

void BLibraryInfo::StoreContentFolder()
{
    storedContentFolder_ = contentFolder_.ToString(BPath::kStyleSlash);
}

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
constexpr size_t kLibraryTextLimit = 1 << 20;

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

std::string BLibraryInfo::ReadLibraryTextFile(const std::string&, const BPath& contentFolder, const std::string& fileName)
{
    std::filesystem::path folder;
    if (contentFolder.IsEmpty() || !contentFolder.ToFileSystemPath(folder))
        return {};
    std::ifstream in(folder / "Info" / fileName, std::ios::binary);
    if (!in)
        return {};
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < kLibraryTextLimit && in.read(buffer, sizeof buffer).gcount() > 0)
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return OV::GP::toUTF8(utf16Units(bytes, 2, false));
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return OV::GP::toUTF8(utf16Units(bytes, 2, true));
    const size_t zero = bytes.find('\0');
    return zero == std::string::npos ? bytes : bytes.substr(0, zero);
}

bool BLibraryInfo::LocateDbCache(BPath& path) const
{
    std::filesystem::path folder;
    if (contentFolder_.IsEmpty() || !contentFolder_.ToFileSystemPath(folder))
        return false;
    const std::filesystem::path cache = folder / "Info" / "db.cache";
    std::error_code error;
    if (!std::filesystem::is_regular_file(cache, error) || std::filesystem::file_size(cache, error) == 0)
        return false;
    path = BPath::FromFileSystemPath(cache);
    return true;
}

bool BLibraryInfo::GetLastWriteMicroseconds(const BPath& path, int64_t& microseconds)
{
    std::filesystem::path file;
    platform::FileStatus status;
    if (!path.ToFileSystemPath(file) || !platform::queryFileStatus(file.string(), true, status))
        return false;
    microseconds = status.lastWrite.seconds * 1'000'000 + status.lastWrite.nanoseconds / 1000;
    return true;
}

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

bool BLibraryInfo::IsContentFolderInDatabase() const
{
    return !contentFolder_.IsEmpty() && contentFolder_.FindContainingDatabaseFolder() >= 0;
}

namespace {

bool libraryFolderBelow(platform::KnownFolder known, const std::string& name, BPath& folder)
{
    const auto base = platform::knownFolderPath(known);
    if (!base || name.empty())
        return false;
    folder = BPath::FromFileSystemPath(std::filesystem::path(*base) / name, true);
    return true;
}

} // namespace

bool BLibraryInfo::GetUserDocumentsFolder(BPath& folder) const
{
    return libraryFolderBelow(platform::KnownFolder::kDocuments, displayName_.empty() ? name_ : displayName_, folder);
}

bool BLibraryInfo::GetUserAppDataFolder(BPath& folder) const
{
    return libraryFolderBelow(platform::KnownFolder::kLocalData, displayName_.empty() ? name_ : displayName_, folder);
}
