/*
 * Keeps the process-wide map of content libraries, keyed by library id and sub-id, and fills it
 * from the registry, from folders the user adds and from installed-product records. A refresh
 * empties and rebuilds the map, while removing a library only marks its record, so that it can be
 * found and added again. Every access to the map takes one recursive mutex, since these functions
 * call each other while holding it. The rest reads library ids from patch headers through a cache
 * and searches folder trees for a patch that tells which library the content belongs to.
 */
#include "formats/files/LibraryFolders.h"

#include "formats/files/BFolderIterator.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/PatchFileInfo.h"
#include "formats/files/PatchFileInfoCache.h"
#include "formats/files/UserFolders.h"
#include "gp/FilePath.h"
#include "gp/MessageBox.h"
#include "gp/PathText.h"
#include "gp/Registry.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

const char kContentKey[] = "Software\\Orvelle\\Content";
// Written when the "Content" key is missing; the refresh itself does not read it.
const char kUserPatchesValue[] = "ts2lib5000";
// Deeper folders are not searched: no content nests this far, a link loop does.
constexpr int32_t kMaxSearchDepth = 64;

using LibraryKey = std::pair<uint32_t, uint32_t>;
// Shared records: a list taken on another thread (the database's) keeps its
// records alive across a refresh on the UI thread.
using LibraryMap = std::map<LibraryKey, std::shared_ptr<BLibraryInfo>>;

// Made on first use. Callers hold libraryMutex() for as long as they use the reference.
LibraryMap& libraries()
{
    static LibraryMap map;
    return map;
}

// Guards the map; recursive, for the look-up of legacy targets and the inserts of a refresh.
std::recursive_mutex& libraryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The code is compared with the upper half of a product code; the library id is binary-coded
// decimal like the map's keys, which is why 0x0109 is followed by 0x0110 in the table.
struct LegacyLibrary {
    uint32_t code;
    const char* name;
    uint32_t libraryId;
};

// The maker's older content libraries, sorted by legacy code; one code may name
// several libraries.
constexpr std::array<LegacyLibrary, 61> kLegacyLibraries = {{
    {0x0101u, "Orvelle Strings 1", 0x0100u},
    {0x0102u, "Orvelle Brass 1", 0x0101u},
    {0x0103u, "Orvelle Woodwinds 1", 0x0102u},
    {0x0104u, "Orvelle Pianos 1", 0x0103u},
    {0x0105u, "Orvelle Organs 1", 0x0104u},
    {0x0105u, "Orvelle Guitars 1", 0x0105u},
    {0x0106u, "Orvelle Basses 1", 0x0106u},
    {0x0107u, "Orvelle Drums 1", 0x0107u},
    {0x0108u, "Orvelle Percussion 1", 0x0108u},
    {0x0109u, "Orvelle Choirs 1", 0x0109u},
    {0x0109u, "Orvelle Synths 1", 0x0110u},
    {0x010Au, "Orvelle Pads 1", 0x0111u},
    {0x010Bu, "Orvelle Orchestra 1", 0x0112u},
    {0x010Cu, "Orvelle Ethnic 1", 0x0113u},
    {0x010Du, "Orvelle Mallets 1", 0x0114u},
    {0x010Du, "Orvelle Vintage Keys 1", 0x0115u},
    {0x010Eu, "Orvelle Cinematic FX 1", 0x0116u},
    {0x010Fu, "Orvelle World Voices 1", 0x0117u},
    {0x0110u, "Orvelle Harps 1", 0x0118u},
    {0x0111u, "Orvelle Loops 1", 0x0119u},
    {0x0111u, "Orvelle Strings 2", 0x0120u},
    {0x0112u, "Orvelle Brass 2", 0x0121u},
    {0x0113u, "Orvelle Woodwinds 2", 0x0122u},
    {0x0114u, "Orvelle Pianos 2", 0x0123u},
    {0x0115u, "Orvelle Organs 2", 0x0124u},
    {0x0115u, "Orvelle Guitars 2", 0x0125u},
    {0x0116u, "Orvelle Basses 2", 0x0126u},
    {0x0117u, "Orvelle Drums 2", 0x0127u},
    {0x0118u, "Orvelle Percussion 2", 0x0128u},
    {0x0119u, "Orvelle Choirs 2", 0x0129u},
    {0x0119u, "Orvelle Synths 2", 0x0130u},
    {0x011Au, "Orvelle Pads 2", 0x0131u},
    {0x011Bu, "Orvelle Orchestra 2", 0x0132u},
    {0x011Cu, "Orvelle Ethnic 2", 0x0133u},
    {0x011Du, "Orvelle Mallets 2", 0x0134u},
    {0x011Du, "Orvelle Vintage Keys 2", 0x0135u},
    {0x011Eu, "Orvelle Cinematic FX 2", 0x0136u},
    {0x011Fu, "Orvelle World Voices 2", 0x0137u},
    {0x0120u, "Orvelle Harps 2", 0x0138u},
    {0x0121u, "Orvelle Loops 2", 0x0139u},
    {0x0121u, "Orvelle Strings 3", 0x0140u},
    {0x0122u, "Orvelle Brass 3", 0x0141u},
    {0x0123u, "Orvelle Woodwinds 3", 0x0142u},
    {0x0124u, "Orvelle Pianos 3", 0x0143u},
    {0x0125u, "Orvelle Organs 3", 0x0144u},
    {0x0125u, "Orvelle Guitars 3", 0x0145u},
    {0x0126u, "Orvelle Basses 3", 0x0146u},
    {0x0127u, "Orvelle Drums 3", 0x0147u},
    {0x0128u, "Orvelle Percussion 3", 0x0148u},
    {0x0129u, "Orvelle Choirs 3", 0x0149u},
    {0x0129u, "Orvelle Synths 3", 0x0150u},
    {0x012Au, "Orvelle Pads 3", 0x0151u},
    {0x012Bu, "Orvelle Orchestra 3", 0x0152u},
    {0x012Cu, "Orvelle Ethnic 3", 0x0153u},
    {0x012Du, "Orvelle Mallets 3", 0x0154u},
    {0x012Du, "Orvelle Vintage Keys 3", 0x0155u},
    {0x012Eu, "Orvelle Cinematic FX 3", 0x0156u},
    {0x012Fu, "Orvelle World Voices 3", 0x0157u},
    {0x0130u, "Orvelle Harps 3", 0x0158u},
    {0x0131u, "Orvelle Loops 3", 0x0159u},
    {0x0131u, "Orvelle Strings 4", 0x0160u},
}};

// Checked while compiling, because the binary search in LegacyRange needs ascending codes. Equal
// neighbours pass, as the two rows with 0x0105 do.
constexpr bool LegacySorted()
{
    for (size_t i = 1; i < kLegacyLibraries.size(); ++i)
        if (kLegacyLibraries[i - 1].code > kLegacyLibraries[i].code)
            return false;
    return true;
}
static_assert(LegacySorted());

// The rows whose code equals the upper 16 bits of the value; the lower 16 bits are ignored.
// 0x01050000 gives code 0x0105 and so the rows with the ids 0x0104 and 0x0105. An unknown code
// gives an empty range. The search value needs no name or id, since the comparison looks at the
// code alone.
auto LegacyRange(uint32_t value)
{
    const uint32_t code = value >> 16;
    return std::equal_range(kLegacyLibraries.begin(), kLegacyLibraries.end(), LegacyLibrary{code, nullptr, 0},
                            [](const LegacyLibrary& a, const LegacyLibrary& b) { return a.code < b.code; });
}

// Takes over the record and replaces one already stored under the same key; a list that shares the
// old record keeps it alive. The key is read first, because the pointer is empty after the move.
void InsertLibrary(std::unique_ptr<BLibraryInfo> library)
{
    const LibraryKey key{library->GetLibraryId(), library->GetSubId()};
    std::lock_guard lock(libraryMutex());
    libraries()[key] = std::move(library);
}

// Where BPath's library and factory placeholders lead.
class ContentFolderProvider final : public BPathFolderProvider {
public:
    // Goes through Find, so a second key other than 0 can lead to a legacy library. An unknown
    // library gives an empty path.
    BPath GetLibraryFolder(int32_t libraryId, int32_t secondKey) const override
    {
        const BLibraryInfo* library =
            BLibraryInfo::Find(static_cast<uint32_t>(libraryId), static_cast<uint32_t>(secondKey));
        return library != nullptr ? library->GetContentFolder() : BPath();
    }
    // The leading :: picks the free function; without it the method would call itself.
    BPath GetCommonFilesFolder() const override { return ::GetCommonFilesFolder(); }
};

// BPath is handed the provider's address, so the object is static. Repeated calls hand over the
// same one.
void InstallFolderProvider()
{
    static const ContentFolderProvider provider;
    BPath::SetFolderProvider(&provider);
}

// Depth-first search that ends at the first library id, or once both a product code and a marker
// are known, in either order. With a patch of product code 0x01050000 and then a monolith whose
// name starts with S, it ends with that code and 'S'. productCode and marker are read as well as
// written, so they must be 0 at the start. On false one of them may still be set: the search found
// one half of the pair but not the other.
bool SearchFolder(const BPath& folder, uint32_t& libraryId, uint32_t& productCode, char& marker, int32_t depth)
{
    if (depth > kMaxSearchDepth)
        return false;
    BFolderIterator iterator;
    if (iterator.Start(folder, false, false, true, false, false) != BFolderIterator::kOk)
        return false;
    while (iterator.Next() == BFolderIterator::kOk) {
        const BPath& entry = iterator.GetCurrentPath();
        if (!iterator.IsFolder()) {
            if (!IsPatchFile(entry, true))
                continue;
            // Reset for each file, because GetLibraryIdsOfFile leaves an output alone when the
            // header does not give it.
            uint32_t foundLibrary = 0;
            uint32_t foundProduct = 0;
            GetLibraryIdsOfFile(entry, foundLibrary, foundProduct);
            if (foundLibrary != 0) {
                libraryId = foundLibrary;
                return true;
            }
            // A product code without a marker does not end the search; until a marker turns up,
            // the code of a later patch replaces this one.
            if (foundProduct != 0) {
                productCode = foundProduct;
                if (marker != 0)
                    return true;
            }
            continue;
        }
        const int32_t type = entry.GetType();
        if (type == BPath::kTypeConverter || type == BPath::kTypeLibrary || type == BPath::kTypeFactory)
            continue;
        if (type == BPath::kTypeMonolith) {
            // A monolith names its content by the first letter of its name; it
            // is not entered.
            const std::string name = iterator.GetName();
            marker = name.empty() ? '\0' : name.front();
            if (productCode != 0)
                return true;
            continue;
        }
        // The outputs are the same variables at each depth, so a product code from one folder
        // pairs with a marker from another.
        if (SearchFolder(entry, libraryId, productCode, marker, depth + 1))
            return true;
    }
    return false;
}

} // namespace

// Gives each decimal digit four bits, so that the id reads in hex as the number does in decimal:
// 456 becomes 0 * 4096 + 4 * 256 + 5 * 16 + 6 = 0x0456. This holds up to 9999; above that the
// thousands no longer fit one digit.
uint32_t ToLibraryBcd(uint32_t n)
{
    return (n / 1000) * 4096 + ((n % 1000) / 100) * 256 + ((n % 100) / 10) * 16 + (n % 10);
}

// Does nothing unless `clear` is set. The lock is held from the clearing to the last load, so
// another thread sees the map before or after a refresh but not half filled.
void RefreshLibraryRegistry(bool clear)
{
    if (!clear)
        return;
    InstallFolderProvider();
    std::lock_guard lock(libraryMutex());
    LibraryMap& map = libraries();
    map.clear();

    using OV::GP::Registry;
    {
        Registry content;
        if (!content.open(kContentKey, Registry::KeyRead | Registry::KeyAllRoots)) {
            Registry created;
            // A key that cannot be created does not stop the refresh. If the open further down
            // fails as well, the map holds just the record with id 0.
            if (created.open(kContentKey, Registry::KeyRead | Registry::KeyWrite | Registry::KeyCreate |
                                              Registry::KeyLocalMachine | Registry::KeyElevate))
                created.writeString(kUserPatchesValue, "UserPatches");
        }
    }

    // The nameless record with id 0 does not depend on the registry. RemoveUserLibrary refuses
    // this id, so it stays until the map is cleared.
    InsertLibrary(std::make_unique<BLibraryInfo>(0, "", "", false, 0));

    Registry content;
    if (content.open(kContentKey, Registry::KeyRead | Registry::KeyAllRoots)) {
        for (uint32_t n = kFirstLibraryNumber; n <= kLastLibraryNumber; ++n) {
            const uint32_t id = ToLibraryBcd(n);
            if (map.count({id, 0}) != 0)
                continue;
            char valueName[16];
            // The value name carries the decimal number while the map uses the coded id: for n =
            // 456 the value is "ts2lib0456" and the key 0x0456.
            std::snprintf(valueName, sizeof(valueName), "ts2lib%04u", n);
            std::string name;
            if (!content.readString(valueName, name))
                continue;
            auto library = std::make_unique<BLibraryInfo>(id, name, name, false, 0);
            library->LoadRegistryInfo();
            // Asked only after the registry information was loaded. A record that is not valid is
            // destroyed here and does not enter the map.
            if (library->IsValid())
                InsertLibrary(std::move(library));
        }
    }
    // Covers the record with id 0, which was inserted without a load.
    for (auto& entry : map)
        if (!entry.second->IsRegistryInfoLoaded())
            entry.second->LoadRegistryInfo();
}

// Handles three cases under one lock. An unknown id gets its registry values and a new record; a
// known one without the added mark gets the folder and its mark; a known one with the mark is left
// as it is, whatever folder is passed. Only sub-id 0 is looked at. With a null or empty name the
// record is made but no registry key is written.
bool AddUserLibrary(uint32_t libraryId, const char* /*displayName*/, const char* name, const BPath& contentFolder)
{
    InstallFolderProvider();
    std::lock_guard lock(libraryMutex());
    LibraryMap& map = libraries();
    const auto found = map.find({libraryId, 0});
    if (found == map.end()) {
        const std::string libraryName = name != nullptr ? name : "";
        OV::GP::Registry key;
        if (!libraryName.empty() &&
            key.open(std::string(BLibraryInfo::kMakerKey) + libraryName, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                               OV::GP::Registry::KeyCreate |
                                                               OV::GP::Registry::KeyCurrentUser))
        {
            // Undoes the 1 that RemoveUserLibrary writes to this value.
            key.writeDWord("UserRemoved", 0);
            // The libraries tab shows only libraries whose visibility is 3.
            key.writeDWord("Visibility", 3);
        }
        key.close();
        auto library = std::make_unique<BLibraryInfo>(libraryId, libraryName, libraryName, true, 0);
        // The folder the user pointed to is the library's folder; the registry
        // only fills it in when none is given.
        if (!contentFolder.IsEmpty()) {
            library->SetContentFolder(contentFolder);
            library->StoreContentFolder();
        }
        library->SetAddedMark(true);
        library->LoadRegistryInfo();
        // Comes after the load, so that the record ends up as not removed whatever
        // LoadRegistryInfo has set.
        library->SetUserRemoved(false);
        InsertLibrary(std::move(library));
        return true;
    }
    BLibraryInfo& library = *found->second;
    // RemoveUserLibrary clears the mark, so adding a removed library again passes through here and
    // can give it another folder.
    if (!library.GetAddedMark()) {
        library.SetAddedMark(true);
        if (!library.GetContentFolder().IsEqual(contentFolder, false)) {
            library.SetFlags(library.GetFlags() | BLibraryInfo::kContentFolderChanged);
            library.SetContentFolder(contentFolder);
            library.StoreContentFolder();
        }
        if (!library.IsRegistryInfoLoaded())
            library.LoadRegistryInfo();
        library.SetUserRemoved(false);
    }
    return true;
}

namespace {

// Puts the name in by replacing the first "%s" instead of formatting, so a percent sign in a
// product's name stays plain text.
void TellProductNotAdded(const char* format, const std::string& name)
{
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconWarning,
                           nullptr);
}

} // namespace

// Tells the user the reason on each path that returns false. `found` becomes true as soon as the
// record proves usable, even when the library then turns out to be listed already, so a caller can
// tell "no usable product" from "nothing to add". It is not set to false here.
bool AddLibraryFromProduct(const InstalledProductRecord& record, bool& found)
{
    const std::string folderText = OV::GP::widePathToUtf8(record.contentFolder);
    OV::GP::FilePath checked;
    if (!record.usable || record.productId == 0 || record.name.empty() || folderText.empty() ||
        !checked.setPathChecked(folderText)) {
        TellProductNotAdded("Could not add '%s'", record.name);
        return false;
    }
    found = true;
    BPath folder;
    folder.SetFromString(folderText);
    folder.MakeFolder();
    // The shared pointer is copied under a short lock and keeps the record alive if a refresh
    // drops it from the map. The message boxes below then open without this function holding the
    // lock.
    std::shared_ptr<BLibraryInfo> existing;
    {
        std::lock_guard lock(libraryMutex());
        const auto it = libraries().find({record.productId, 0});
        if (it != libraries().end())
            existing = it->second;
    }
    if (existing != nullptr && existing->IsRegistered()) {
        const bool moved = !existing->GetContentFolder().IsEqual(folder, false);
        // A registered library is touched only if there is something to change: a new folder, or a
        // removal to take back. With the same folder and no removal the user is told that it
        // exists already.
        if (moved || existing->IsUserRemoved()) {
            existing->SetUserRemoved(false);
            existing->SetAddedMark(true);
            if (moved) {
                existing->SetFlags(existing->GetFlags() | BLibraryInfo::kContentFolderChanged);
                existing->SetContentFolder(folder);
                existing->StoreContentFolder();
            }
            existing->StoreState();
            return true;
        }
        TellProductNotAdded("'%s' already exists within the Tessaro Libraries tab", record.name);
        return false;
    }
    const std::string& displayName = record.displayName.empty() ? record.name : record.displayName;
    if (!AddUserLibrary(record.productId, displayName.c_str(), record.name.c_str(), folder)) {
        TellProductNotAdded("Could not add '%s'", record.name);
        return false;
    }
    return true;
}

// Returns false without a message when the library is known and not removed. Sub-id 0 keeps Find
// to the exact id, without its legacy fallback. The product is refreshed before the listing,
// because only records listed afterwards show what was read. `found` keeps the caller's value
// unless a usable record with this id turns up.
bool AddLibraryById(uint32_t productId, bool& found)
{
    // A library the user removed stays known: it is the one adding brings back.
    if (const BLibraryInfo* known = BLibraryInfo::Find(productId, 0); known != nullptr && !known->IsUserRemoved())
        return false;
    ProductInfoService& service = ProductInfoService::Get();
    service.RefreshProduct(productId);
    bool result = false;
    for (const InstalledProductRecord& record : service.ListInstalledProducts()) {
        if (record.productId == productId)
            result = AddLibraryFromProduct(record, found);
    }
    return result;
}

// Leaves the record in the map and marks it, both in memory and in the current user's registry
// key. Id 0 and unknown ids give false; the result does not tell whether the key could be written.
bool RemoveUserLibrary(uint32_t libraryId)
{
    std::lock_guard lock(libraryMutex());
    LibraryMap& map = libraries();
    const auto found = map.find({libraryId, 0});
    if (libraryId == 0 || found == map.end())
        return false;
    BLibraryInfo& library = *found->second;
    library.SetUserRemoved(true);
    // Adding it again must be able to bring it back.
    library.SetAddedMark(false);
    OV::GP::Registry key;
    if (key.open(std::string(BLibraryInfo::kMakerKey) + library.GetName(), OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                                 OV::GP::Registry::KeyCreate |
                                                                 OV::GP::Registry::KeyCurrentUser))
        key.writeDWord("UserRemoved", 1);
    return true;
}

// Records that a list from ListLibraries shares live on; a plain pointer from Find or
// GetNextEnabled does not keep one alive.
void ClearLibraryRegistry()
{
    std::lock_guard lock(libraryMutex());
    libraries().clear();
}

// A copy of the map's records at this moment, ordered by library id and then sub-id. Removed
// libraries are included, so callers that do not want them must ask each record.
std::vector<std::shared_ptr<const BLibraryInfo>> ListLibraries()
{
    std::lock_guard lock(libraryMutex());
    std::vector<std::shared_ptr<const BLibraryInfo>> list;
    for (const auto& entry : libraries())
        list.push_back(entry.second);
    return list;
}

// Steps through the valid records in key order: null starts, and the record returned last leads to
// the next. The walk ends with null if the record passed is no longer valid, has left the map or
// was replaced by another under the same key. Its ids are read before it is looked up, so the
// pointer must still refer to a living record.
BLibraryInfo* BLibraryInfo::GetNextEnabled(const BLibraryInfo* library)
{
    std::lock_guard lock(libraryMutex());
    LibraryMap& map = libraries();
    auto it = map.begin();
    if (library != nullptr) {
        if (!library->IsValid())
            return nullptr;
        it = map.find({library->GetLibraryId(), library->GetSubId()});
        if (it == map.end() || it->second.get() != library)
            return nullptr;
        ++it;
    }
    for (; it != map.end(); ++it)
        if (it->second->IsValid())
            return it->second.get();
    return nullptr;
}

// Tries the exact key first. Failing that, a sub-id other than 0 is taken as a legacy code and the
// library id no longer counts: sub-id 0x0105 is shifted to 0x01050000, whose targets 0x0104 and
// 0x0105 are tried in that order. These inner calls pass sub-id 0, so they cannot fall back again,
// and they lock the mutex a second time, which is why it is recursive. The map keeps owning the
// record returned.
BLibraryInfo* BLibraryInfo::Find(uint32_t libraryId, uint32_t subId)
{
    std::lock_guard lock(libraryMutex());
    LibraryMap& map = libraries();
    const auto found = map.find({libraryId, subId});
    if (found != map.end())
        return found->second.get();
    if (subId == 0)
        return nullptr;
    for (uint32_t target : GetLegacyLibraryTargets(subId << 16))
        if (BLibraryInfo* library = Find(target, 0))
            return library;
    return nullptr;
}

// When several libraries share the code, the first row's name is given: 0x01090000 gives "Orvelle
// Choirs 1". Null when the code is not in the table.
const char* GetLegacyLibraryName(uint32_t value)
{
    const auto range = LegacyRange(value);
    return range.first != range.second ? range.first->name : nullptr;
}

// Unlike the name look-up this gives every library of the code, in table order: 0x010D0000 gives
// 0x0114 and 0x0115. Empty for an unknown code.
std::vector<uint32_t> GetLegacyLibraryTargets(uint32_t value)
{
    std::vector<uint32_t> targets;
    const auto range = LegacyRange(value);
    for (auto it = range.first; it != range.second; ++it)
        targets.push_back(it->libraryId);
    return targets;
}

// Writes at most one of the two outputs and leaves the other as the caller set it; a form outside
// 1 to 4 writes neither. The header must reach past the offsets read here, as nothing checks its
// length.
void GetLibraryIdsOfHeader(int32_t form, const uint8_t* header, uint32_t& libraryId, uint32_t& productCode)
{
    // Both readers put little-endian values together byte by byte, so neither the alignment of the
    // header nor the machine's byte order matters: the bytes 56 04 give 0x0456.
    auto u16 = [header](size_t offset) { return static_cast<uint32_t>(header[offset] | header[offset + 1] << 8); };
    auto u32 = [header](size_t offset) {
        return static_cast<uint32_t>(header[offset]) | static_cast<uint32_t>(header[offset + 1]) << 8 |
               static_cast<uint32_t>(header[offset + 2]) << 16 | static_cast<uint32_t>(header[offset + 3]) << 24;
    };
    if (form == 1) {
        productCode = u32(BinPatchHeader::kOffsetForm1Library);
        return;
    }
    if (form < 2 || form > 4)
        return;
    const uint32_t number = u16(BinPatchHeader::kOffsetLibraryCode);
    const uint32_t flags = u32(BinPatchHeader::kOffsetFlags);
    if ((flags & BinPatchHeader::kFlagProductCode) != 0) {
        // The number moves to the upper half, where LegacyRange looks for the code: 0x0105 becomes
        // 0x01050000. A number of 0 sets the library id to 0 explicitly, which differs from
        // leaving it alone.
        if (number != 0)
            productCode = number << 16;
        else
            libraryId = 0;
    } else if (form >= 3 && (flags & BinPatchHeader::kFlagLibraryCodeAsIs) != 0) {
        libraryId = number;
    } else {
        // Here the header holds a plain number, so 456 (0x01C8) becomes 0x0456; in the branch
        // above 0x0456 is stored as such. Form 2 ends up here even with the as-is flag set.
        libraryId = ToLibraryBcd(number);
    }
}

// Asks the cache first and reads the header only on a miss. The caller's variables change only
// where the header gives a value, so they need a start value.
void GetLibraryIdsOfFile(const BPath& path, uint32_t& libraryId, uint32_t& productCode)
{
    // No id the header gives has all bits set: it marks an output left alone.
    constexpr uint32_t kUnchanged = UINT32_MAX;
    uint32_t foundLibrary = kUnchanged;
    uint32_t foundProduct = kUnchanged;
    if (!FindCachedPatchFileInfo(path, foundLibrary, foundProduct)) {
        uint8_t bytes[BinPatchHeader::kSize];
        const uint32_t form = ReadPatchHeaderBytes(path, bytes);
        // Nothing is cached for a file without a readable header, so the next call tries to read
        // it again.
        if (form == 0)
            return;
        GetLibraryIdsOfHeader(static_cast<int32_t>(form), bytes, foundLibrary, foundProduct);
        // The marks for outputs left alone are cached too, so a later hit treats the caller's
        // variables just as this first read does.
        CachePatchFileInfo(path, foundLibrary, foundProduct);
    }
    if (foundLibrary != kUnchanged)
        libraryId = foundLibrary;
    if (foundProduct != kUnchanged)
        productCode = foundProduct;
}

// Starts at depth 0 with the caller's own variables: a product code or marker already in them
// counts as found and can end the search early.
bool FindLibraryIdsOfFolder(const BPath& folder, uint32_t& libraryId, uint32_t& productCode, char& marker)
{
    return SearchFolder(folder, libraryId, productCode, marker, 0);
}
