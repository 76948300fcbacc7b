#pragma once
// The attribute database: one item per file with its typed properties, free
// attributes (tags) and named sets of attributes, kept in one SQLite file.
// Every id is a 0-based row number of its table; -1 means none. Every public
// operation holds databaseMutex for its whole run; a closed database answers
// -1, false and empty results.

#include "tslibs/attributedb/AttributeValue.h"
#include "tslibs/soundconverter/ContentVocabulary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::SND {
class SoundInfo;
}

namespace OV::DB {

class DatabaseFile;
class FileTypeProxy;

extern std::recursive_mutex databaseMutex;

// Opens a database named for its first use; nothing otherwise.
void openIfPending();

// Holds databaseMutex, opening a database named for its first use before it
// takes the lock: what runs after that open takes locks of its own.
class DatabaseLock {
public:
    DatabaseLock()
    {
        openIfPending();
        databaseMutex.lock();
    }
    ~DatabaseLock() { databaseMutex.unlock(); }
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
};

inline constexpr int32_t kFormatVersion = 13;
// Files older than this lose the attribute "Invalid File" on upgrade; files
// older than kOldestVersion are not read at all.
inline constexpr int32_t kInvalidFileStripVersion = 9;
inline constexpr const char* kDatabaseFileName = "tessarodb2_56";
inline constexpr const char* kLockSuffix = "Lock";

// Property types.
enum PropertyType : int32_t { kTypeInteger = 0, kTypeString = 1, kTypeDateTime = 2, kTypeStringList = 3 };

// Standard key names and attribute texts.
inline constexpr const char* kKeyName = AttributeVocabulary::kName;
inline constexpr const char* kKeyVendor = AttributeVocabulary::kVendor;
inline constexpr const char* kKeyAuthor = AttributeVocabulary::kAuthor;
inline constexpr const char* kKeyBank = AttributeVocabulary::kBank;
inline constexpr const char* kKeyComment = AttributeVocabulary::kComment;
inline constexpr const char* kKeyColor = AttributeVocabulary::kColor;
inline constexpr const char* kKeyInputs = AttributeVocabulary::kInputs;
inline constexpr const char* kKeyOutputs = AttributeVocabulary::kOutputs;
inline constexpr const char* kKeyComponents = AttributeVocabulary::kComponents;
inline constexpr const char* kKeyExternalComponents = AttributeVocabulary::kExternalComponents;
inline constexpr const char* kKeyURL = AttributeVocabulary::kURL;
inline constexpr const char* kKeyDateModified = AttributeVocabulary::kDateModified;
inline constexpr const char* kKeySize = "Size";
inline constexpr const char* kKeySource = "Source"; // the dump or cache an item came from
inline constexpr const char* kInvalidFile = AttributeVocabulary::kInvalidFile;

bool isContentTypeName(const std::string& text);
bool isReservedAttributeName(const std::string& text);

// How the last open went, for the start-up to tell the user.
struct OpenReport {
    bool opened = false;
    bool isNew = false;
    bool readOnly = false;
    bool newerVersion = false;
    bool otherInstance = false;
    // The damaged file was moved to this path and a new one made; empty when not.
    std::string movedAsideTo;
    // A text for the user; empty when there is nothing to say.
    std::string message;
};

// Stores the names and paths and opens the database file (nothing when one is
// open). isNew is set when the file did not exist.
bool initialize(const std::string& productName, const std::string& databaseFile, const std::string& factoryDatabaseFolder,
                const std::string& userDatabaseFolder, bool& isNew);
// Stores the names and paths and leaves the file closed: the first use of the
// database opens it, on whichever thread comes first, once (the database's
// lock guards it). opened runs right after that open on the opening thread,
// outside the lock, told whether the file opened. Nothing when one is open.
void initializeOnFirstUse(const std::string& productName, const std::string& databaseFile,
                          const std::string& factoryDatabaseFolder, const std::string& userDatabaseFolder,
                          std::function<void(bool opened)> opened);
// Closes the database (its lock goes) and forgets the names and paths.
void shutdown();
// Whether the file is open (not merely named for the first use).
bool isOpen();
// Named for a first use that has not come yet.
bool opensOnFirstUse();
OpenReport lastOpenReport();
const std::string& databaseFilePath();
const std::string& factoryDatabaseFolder();
const std::string& userDatabaseFolder();

// Called by storeSoundInfo before it stores the attributes; false keeps them out.
using StoreAttributesFilter = std::function<bool(const SND::SoundInfo&, int32_t item)>;
void setStoreAttributesFilter(StoreAttributesFilter filter);

class Database {
public:
    static Database& instance();

    bool isReadOnly() const;
    // Writes pending changes; nothing when read-only.
    void commit();

    // Keys, categories, properties.
    int32_t lookupPropertyKey(const std::string& path);
    int32_t findOrAddPropertyKey(const std::string& name);
    // The key's id without adding it; -1 when unknown.
    int32_t findPropertyKey(const std::string& name);
    int32_t findOrAddCategory(int32_t parent, const std::string& name);
    int32_t findOrAddProperty(int32_t key, const AttributeValue& value);
    // The property's id without adding anything; -1 when the value was never stored.
    int32_t findProperty(int32_t key, const AttributeValue& value);
    int32_t findOrAddStringProperty(int32_t key, const std::string& text, bool caseSensitive);
    std::string getKeyName(int32_t key);
    int32_t getPropertyKey(int32_t property);
    int32_t getPropertyType(int32_t property);
    AttributeValue getPropertyValue(int32_t property);
    std::vector<int32_t> getPropertiesOfKey(int32_t key);
    // The ids of the items using a row, ascending.
    std::vector<int32_t> getPropertyUsers(int32_t property);
    std::vector<int32_t> getKeyUsers(int32_t key);
    std::vector<int32_t> getAttributeUsers(const std::string& text);

    // Items.
    int32_t findOrCreateItem(int32_t identifyingProperty);
    // The item of a file location (exact bytes); -1 when none, nothing added.
    int32_t findFileItem(const std::string& location);
    int32_t getItemIdentifier(int32_t item);
    void setItemIdentifier(int32_t item, int32_t property);
    void addPropertyToItem(int32_t item, int32_t property);
    void setItemProperty(int32_t item, int32_t key, const AttributeValue& value);
    void setItemString(int32_t item, const std::string& keyPath, const std::string& text);
    void setItemStringList(int32_t item, const std::string& keyPath, const std::vector<std::string>& texts);
    void removeKeyFromItem(int32_t item, int32_t key);
    void removePropertyFromItem(int32_t item, int32_t property);
    void removeItem(int32_t& item);
    std::vector<int32_t> getItemProperties(int32_t item);
    int32_t getItemPropertyOfKey(int32_t item, int32_t key);
    // Row count of the items table, living and dead.
    int32_t itemRowCount();
    std::vector<int32_t> deadItems();

    // Attributes and sets.
    void addAttributeToItem(int32_t item, const std::string& text);
    void removeAttributeFromItem(int32_t item, const std::string& text);
    bool itemHasAttribute(int32_t item, const std::string& text);
    std::vector<std::string> getItemAttributes(int32_t item);
    int32_t findOrAddSet(const std::string& title);
    void addSetMember(int32_t set, const std::string& text);
    std::vector<std::string> getSetMembers(int32_t set);
    std::string getSetTitle(int32_t set);
    // The set of a title without adding it; -1 when none.
    int32_t findSet(const std::string& title);
    // Replaces the members, in order, without duplicates.
    void setSetMembers(int32_t set, const std::vector<std::string>& members);
    // The attribute itself stays; false when it was no member.
    bool removeSetMember(int32_t set, const std::string& text);
    bool renameSet(int32_t set, const std::string& title);

    // Sound information.
    bool storeSoundInfo(const SND::SoundInfo& info, int32_t item);
    // Reads an item back into a record (the fields storeSoundInfo writes);
    // false, the record untouched, for an item without a name. Without
    // includeAll the content types and "VST", "AudioUnit", "Internal" and
    // "Invalid File" stay out.
    bool loadSoundInfo(SND::SoundInfo& info, int32_t item, bool includeAll = true);
    // The item of the file's location, created when needed; its contents are
    // the importer's (nullptr: the location alone is recorded).
    int32_t updateFileItem(const std::string& location, FileTypeProxy* proxy);

    // The file behind the façade; null when closed. Callers hold databaseMutex.
    DatabaseFile* file() const;

private:
    Database() = default;
};

} // namespace OV::DB
