/*
 * Keeps items, their properties, attributes and sets in a SQLite file, and opens that file either
 * at once or on first use. Values are stored once and shared: a property is a key, a type and the
 * id of a row in the value table for that type, and items refer to properties by id. Used-by
 * records run the other way, from a row to its items, and must change together with the item's own
 * lists. Public methods take the module lock, fetch the file and return a neutral result when none
 * is open. Sound info and file imports are built on these calls.
 */
#include "tslibs/attributedb/Database.h"

#include "tslibs/attributedb/DatabaseFile.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/attributedb/TextFold.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

namespace OV::DB {

// Recursive because the database methods call one another, and each takes the lock again on the
// same thread.
std::recursive_mutex databaseMutex;

namespace {

// The one open database with its paths and callbacks, guarded by databaseMutex. A null file means
// closed; the paths may already be set while an opening is pending.
struct ModuleState {
    std::unique_ptr<DatabaseFile> file;
    std::string productName;
    std::string databaseFile;
    std::string factoryFolder;
    std::string userFolder;
    OpenReport report;
    StoreAttributesFilter storeFilter;
    std::function<void(bool)> opened;
};

// Read without the lock on every use; set and cleared under it.
std::atomic<bool> pendingOpen{false};

ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}

// Packs ids as four bytes each, lowest byte first, whatever the machine's own byte order. The ids
// 1 and 258 become 01 00 00 00 02 01 00 00. Because the bytes are compared as a whole to find a
// stored list, the same ids in another order are another list.
std::string encodeIds(const std::vector<int32_t>& ids)
{
    std::string bytes(ids.size() * 4, '\0');
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto v = static_cast<uint32_t>(ids[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + static_cast<size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return bytes;
}

// Reverses encodeIds. The division drops an incomplete tail, so 10 bytes give 2 ids. Each byte
// goes through unsigned char first; a signed 0x80 would otherwise widen to 0xFFFFFF80 and spill
// into the higher bytes.
std::vector<int32_t> decodeIds(const std::string& bytes)
{
    std::vector<int32_t> ids(bytes.size() / 4);
    for (size_t i = 0; i < ids.size(); ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i * 4 + static_cast<size_t>(b)])) << (8 * b);
        ids[i] = static_cast<int32_t>(v);
    }
    return ids;
}

// Returns the first column of the first row, or -1 when there is none. The text is bound as a blob
// because SQLite never treats a BLOB and a TEXT value as equal, even with the same bytes.
int32_t findId(DatabaseFile& f, const std::string& sql, std::string_view blob)
{
    Statement find(f, sql);
    find.bindBlob(1, blob);
    return find.step() ? static_cast<int32_t>(find.integer(0)) : -1;
}

// Also used to fetch columns other than an id, such as a position or an identifier. A stored -1
// then looks the same as a missing row.
int32_t findIdInt(DatabaseFile& f, const std::string& sql, int64_t a, int64_t b = 0, int64_t c = 0)
{
    Statement find(f, sql);
    find.bind(1, a).bind(2, b).bind(3, c);
    return find.step() ? static_cast<int32_t>(find.integer(0)) : -1;
}

int32_t findString(DatabaseFile& f, const std::string& text)
{
    return findId(f, "SELECT id FROM PropertyStrings_B WHERE Value = ?1 ORDER BY id LIMIT 1", text);
}

// Stores the folded text beside the exact one, so that findOrAddStringProperty can search without
// regard to case. The lookup here is by exact bytes: two spellings get two rows.
int32_t findOrAddString(DatabaseFile& f, const std::string& text)
{
    int32_t id = findString(f, text);
    if (id < 0) {
        id = f.nextId("PropertyStrings_B");
        Statement add(f, "INSERT INTO PropertyStrings_B(id, Value, UpperCase) VALUES(?1, ?2, ?3)");
        add.bind(1, id).bindBlob(2, text).bindBlob(3, foldUpper(text)).run();
    }
    return id;
}

// Records that a string occurs under a key; the value is the string's row id, not its text. A pair
// is entered once, however many properties or lists contain it.
int32_t findOrAddListValue(DatabaseFile& f, int32_t key, int32_t value)
{
    int32_t id = findIdInt(f, R"(SELECT id FROM ListValueMap WHERE "Key" = ?1 AND Value = ?2)", key, value);
    if (id < 0) {
        id = f.nextId("ListValueMap");
        Statement add(f, R"(INSERT INTO ListValueMap(id, "Key", Value) VALUES(?1, ?2, ?3))");
        add.bind(1, id).bind(2, key).bind(3, value).run();
    }
    return id;
}

// Makes the property itself. One row per key, type and value id means that equal properties have
// equal ids, which is what lets addPropertyToItem compare ids instead of values.
int32_t findOrAddMapRow(DatabaseFile& f, int32_t key, int32_t type, int32_t value)
{
    int32_t id =
        findIdInt(f, R"(SELECT id FROM PropertiesMap_B WHERE "Key" = ?1 AND Type = ?2 AND Value = ?3)", key, type, value);
    if (id < 0) {
        id = f.nextId("PropertiesMap_B");
        Statement add(f, R"(INSERT INTO PropertiesMap_B(id, "Key", Type, Value) VALUES(?1, ?2, ?3, ?4))");
        add.bind(1, id).bind(2, key).bind(3, type).bind(4, value).run();
    }
    return id;
}

// One property, resolved one level. The value is a row id in the table that the type selects, so
// the same number means different things for different types.
struct MapRow {
    int32_t key = -1;
    int32_t type = -1;
    int32_t value = -1;
};

// A missing property leaves every field at -1; callers test the key to see whether the row was
// found.
MapRow mapRow(DatabaseFile& f, int32_t property)
{
    MapRow row;
    Statement read(f, R"(SELECT "Key", Type, Value FROM PropertiesMap_B WHERE id = ?1)");
    read.bind(1, property);
    if (read.step())
        row = {static_cast<int32_t>(read.integer(0)), static_cast<int32_t>(read.integer(1)),
               static_cast<int32_t>(read.integer(2))};
    return row;
}

// Adds or removes the item's use of a property on every row that records it.
void updatePropertyUsage(DatabaseFile& f, int32_t property, int32_t item, bool add)
{
    const MapRow row = mapRow(f, property);
    if (row.key < 0)
        return;
    f.updateUsedBy(UsedByTable::kPropertyMap, property, item, add);
    f.updateUsedBy(UsedByTable::kPropertyKeys, row.key, item, add);
    switch (row.type) {
    case kTypeInteger: f.updateUsedBy(UsedByTable::kPropertyIntegers, row.value, item, add); break;
    case kTypeDateTime: f.updateUsedBy(UsedByTable::kPropertyDateTimes, row.value, item, add); break;
    case kTypeString:
        // The pair is looked up by key and string. If its row is missing it is added first, even
        // on removal, so there is an id to update.
        f.updateUsedBy(UsedByTable::kListValueMap, findOrAddListValue(f, row.key, row.value), item, add);
        f.updateUsedBy(UsedByTable::kPropertyStrings, row.value, item, add);
        break;
    case kTypeStringList: {
        f.updateUsedBy(UsedByTable::kPropertyStringLists, row.value, item, add);
        Statement read(f, R"(SELECT "Values" FROM PropertyStringLists WHERE id = ?1)");
        read.bind(1, row.value);
        // A list that has no row yields no elements, and only the records already updated above
        // change.
        const std::vector<int32_t> elements = read.step() ? decodeIds(read.blob(0)) : std::vector<int32_t>();
        for (int32_t element : elements) {
            f.updateUsedBy(UsedByTable::kListValueMap, findOrAddListValue(f, row.key, element), item, add);
            f.updateUsedBy(UsedByTable::kPropertyStrings, element, item, add);
        }
        break;
    }
    default: break;
    }
}

// The item's attributes stop counting it as a user and leave it.
void releaseItemAttributes(DatabaseFile& f, int32_t item)
{
    Statement read(f, "SELECT Attribute FROM ItemAttributes WHERE Item = ?1");
    read.bind(1, item);
    // The ids are collected first, because the rows they come from are deleted at the end of this
    // function.
    std::vector<int32_t> attributes;
    while (read.step())
        attributes.push_back(static_cast<int32_t>(read.integer(0)));
    for (int32_t attribute : attributes)
        f.updateUsedBy(UsedByTable::kAttributes, attribute, item, false);
    Statement clear(f, "DELETE FROM ItemAttributes WHERE Item = ?1");
    clear.bind(1, item).run();
}

// A removed item still passes this test, since removeItem keeps its row. Callers that need a
// living item also check that its identifier is not negative.
bool itemExists(DatabaseFile& f, int32_t item)
{
    return item >= 0 && findIdInt(f, "SELECT id FROM Items WHERE id = ?1", item) >= 0;
}

int32_t findAttribute(DatabaseFile& f, const std::string& text)
{
    return findId(f, "SELECT id FROM Attributes WHERE Value = ?1 ORDER BY id LIMIT 1", text);
}

// A new row in a table whose dead ids are reused first.
int32_t takeDeadRow(DatabaseFile& f, const char* deadTable)
{
    const std::string table = deadTable;
    Statement first(f, "SELECT rowid, \"Index\" FROM " + table + " ORDER BY rowid LIMIT 1");
    // An empty list of dead ids gives -1, which tells the caller to take a fresh id instead.
    if (!first.step())
        return -1;
    const int64_t rowid = first.integer(0);
    const auto id = static_cast<int32_t>(first.integer(1));
    // The entry goes before the id is handed out, so no second caller gets the same id. Lowest
    // rowid first means the ids come back in the order deadItems lists them.
    Statement remove(f, "DELETE FROM " + table + " WHERE rowid = ?1");
    remove.bind(1, rowid).run();
    return id;
}

int32_t findOrAddAttribute(DatabaseFile& f, const std::string& text)
{
    int32_t id = findAttribute(f, text);
    if (id >= 0)
        return id;
    id = takeDeadRow(f, "DeadAttributes");
    // A reused id now stands for a different text, so what the file remembers about folded
    // attributes is dropped before the row is written. REPLACE overwrites a row that still carries
    // the id.
    if (id >= 0) {
        f.forgetFoldedAttributes();
        Statement set(f, "INSERT OR REPLACE INTO Attributes(id, Value, UpperCase) VALUES(?1, ?2, ?3)");
        set.bind(1, id).bindBlob(2, text).bindBlob(3, foldUpper(text)).run();
        return id;
    }
    id = f.nextId("Attributes");
    Statement add(f, "INSERT INTO Attributes(id, Value, UpperCase) VALUES(?1, ?2, ?3)");
    add.bind(1, id).bindBlob(2, text).bindBlob(3, foldUpper(text)).run();
    return id;
}

// One past the highest position, or 0 for an owner without rows. Gaps are not filled: positions 0,
// 1 and 3 give 4. Table and column names cannot be bound as SQL parameters, so they are put into
// the text and must be constants from the code.
int32_t appendPosition(DatabaseFile& f, const char* table, const char* owner, int32_t id)
{
    Statement next(f, std::string("SELECT COALESCE(MAX(Position) + 1, 0) FROM ") + table + " WHERE " + owner + " = ?1");
    next.bind(1, id);
    return next.step() ? static_cast<int32_t>(next.integer(0)) : 0;
}

} // namespace

bool isContentTypeName(const std::string& text) { return isKnownContentType(text); }

bool isReservedAttributeName(const std::string& text) { return isKnownFileType(text); }

// With a database already open this returns true and ignores the new paths. It also cancels a
// pending first-use opening, whose callback then never runs. When the file is not valid, the paths
// stay set but no file is kept, so isOpen reports false.
bool initialize(const std::string& productName, const std::string& databaseFile, const std::string& factoryDatabaseFolder,
                const std::string& userDatabaseFolder, bool& isNew)
{
    std::lock_guard lock(databaseMutex);
    ModuleState& state = moduleState();
    isNew = false;
    if (state.file)
        return true;
    pendingOpen = false;
    state.opened = nullptr;
    state.productName = productName;
    state.databaseFile = databaseFile;
    state.factoryFolder = factoryDatabaseFolder;
    state.userFolder = userDatabaseFolder;
    auto file = std::make_unique<DatabaseFile>(productName, databaseFile, state.report);
    isNew = state.report.isNew;
    if (!file->valid())
        return false;
    state.file = std::move(file);
    return true;
}

// Only notes the paths and the callback; the file is opened by the first openIfPending. The report
// is reset so that lastOpenReport does not show an earlier opening in the meantime. It does
// nothing when a database is open.
void initializeOnFirstUse(const std::string& productName, const std::string& databaseFile,
                          const std::string& factoryDatabaseFolder, const std::string& userDatabaseFolder,
                          std::function<void(bool opened)> opened)
{
    std::lock_guard lock(databaseMutex);
    ModuleState& state = moduleState();
    if (state.file)
        return;
    state.productName = productName;
    state.databaseFile = databaseFile;
    state.factoryFolder = factoryDatabaseFolder;
    state.userFolder = userDatabaseFolder;
    state.report = OpenReport();
    state.opened = std::move(opened);
    pendingOpen = true;
}

// Tests the flag twice: once without the lock, to keep the usual case cheap, and once under it, so
// that just one of several waiting threads opens the file.
void openIfPending()
{
    if (!pendingOpen)
        return;
    std::function<void(bool)> opened;
    bool valid = false;
    {
        std::lock_guard lock(databaseMutex);
        if (!pendingOpen)
            return; // another thread opened it while this one waited
        ModuleState& state = moduleState();
        auto file = std::make_unique<DatabaseFile>(state.productName, state.databaseFile, state.report);
        valid = file->valid();
        if (valid)
            state.file = std::move(file);
        // The callback is moved out and the flag cleared even when the file is not valid, so a
        // failed opening is not tried again on the next use. A callback that uses the database
        // finds the flag clear and does not open it a second time.
        opened = std::move(state.opened);
        state.opened = nullptr;
        pendingOpen = false;
    }
    // Outside the lock: what it does takes locks of its own that other
    // threads hold while they use the database.
    if (opened)
        opened(valid);
}

bool opensOnFirstUse() { return pendingOpen; }

// Cancels a pending opening, drops the file type proxies while the database is still there, and
// then closes it. The last report and the store filter stay, so both survive closing and opening
// again.
void shutdown()
{
    std::lock_guard lock(databaseMutex);
    ModuleState& state = moduleState();
    pendingOpen = false;
    state.opened = nullptr;
    clearFileTypeProxies();
    state.file.reset();
    state.productName.clear();
    state.databaseFile.clear();
    state.factoryFolder.clear();
    state.userFolder.clear();
}

bool isOpen()
{
    std::lock_guard lock(databaseMutex);
    return moduleState().file != nullptr;
}

OpenReport lastOpenReport()
{
    std::lock_guard lock(databaseMutex);
    return moduleState().report;
}

// These three return references into the module state. initialize and shutdown change the strings
// in place, so a caller that needs the old path beyond that keeps a copy.
const std::string& databaseFilePath() { return moduleState().databaseFile; }
const std::string& factoryDatabaseFolder() { return moduleState().factoryFolder; }
const std::string& userDatabaseFolder() { return moduleState().userFolder; }

void setStoreAttributesFilter(StoreAttributesFilter filter)
{
    std::lock_guard lock(databaseMutex);
    moduleState().storeFilter = std::move(filter);
}

Database& Database::instance()
{
    static Database database;
    return database;
}

// Opens a pending database first. The pointer is null when none is open, and shutdown destroys
// what it points to, so it is used only under the lock and not stored.
DatabaseFile* Database::file() const
{
    openIfPending();
    return moduleState().file.get();
}

// Declares the lock and f in the caller's own scope, so the lock lasts to the end of the enclosing
// block. Methods that must let go earlier put the macro in an inner block. The argument is the
// result for a closed database and is left empty in void methods.
#define DB_FILE_OR(result)                  \
    const DatabaseLock lock;                \
    DatabaseFile* f = file();               \
    if (f == nullptr)                       \
        return result;

bool Database::isReadOnly() const
{
    DB_FILE_OR(true)
    return f->readOnly();
}

void Database::commit()
{
    DB_FILE_OR()
    f->commit();
}

int32_t Database::findPropertyKey(const std::string& name)
{
    DB_FILE_OR(-1)
    return findId(*f, R"(SELECT id FROM PropertyKeys WHERE "Key" = ?1 ORDER BY id LIMIT 1)", name);
}

int32_t Database::findOrAddPropertyKey(const std::string& name)
{
    DB_FILE_OR(-1)
    int32_t id = findPropertyKey(name);
    if (id < 0) {
        id = f->nextId("PropertyKeys");
        Statement add(*f, R"(INSERT INTO PropertyKeys(id, "Key", Category) VALUES(?1, ?2, 0))");
        add.bind(1, id).bindBlob(2, name).run();
    }
    return id;
}

// The same name may occur under different parents, so both together identify a category. A parent
// of -1 marks the top level.
int32_t Database::findOrAddCategory(int32_t parent, const std::string& name)
{
    DB_FILE_OR(-1)
    Statement find(*f, "SELECT id FROM PropertyCategories WHERE Parent = ?1 AND Name = ?2 ORDER BY id LIMIT 1");
    find.bind(1, parent).bindBlob(2, name);
    if (find.step())
        return static_cast<int32_t>(find.integer(0));
    const int32_t id = f->nextId("PropertyCategories");
    Statement add(*f, "INSERT INTO PropertyCategories(id, Parent, Name) VALUES(?1, ?2, ?3)");
    add.bind(1, id).bind(2, parent).bindBlob(3, name).run();
    return id;
}

// Splits the path at colons and adds whatever is not there yet. For "A:B:C" it makes category A
// under -1 and B under A, then finds or adds key C by its last name alone.
int32_t Database::lookupPropertyKey(const std::string& path)
{
    DB_FILE_OR(-1)
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t colon = path.find(':', start);
        const size_t end = colon == std::string::npos ? path.size() : colon;
        // Empty parts are left out, so "A::B" splits the same way as "A:B".
        if (end > start)
            names.push_back(path.substr(start, end - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // With fewer than two names the path is used whole, so ":A" keeps its colon in the key name.
    if (names.size() < 2)
        return findOrAddPropertyKey(path);
    int32_t parent = -1;
    for (size_t i = 0; i + 1 < names.size(); ++i)
        parent = findOrAddCategory(parent, names[i]);
    return findOrAddPropertyKey(names.back());
}

// Looks up a property without adding anything, first its value row and then the combination with
// the key. An empty value falls to the default branch and is looked up as integer 0, just as
// findOrAddProperty stores it.
int32_t Database::findProperty(int32_t key, const AttributeValue& value)
{
    DB_FILE_OR(-1)
    int32_t type = kTypeInteger;
    int32_t v = -1;
    switch (value.kind) {
    case AttributeValue::kText:
        type = kTypeString;
        v = findString(*f, value.string);
        break;
    case AttributeValue::kDateTime:
        type = kTypeDateTime;
        v = findIdInt(*f, "SELECT id FROM PropertyDateTimes WHERE Value = ?1 ORDER BY id LIMIT 1", value.number);
        break;
    case AttributeValue::kTextList: {
        type = kTypeStringList;
        std::vector<int32_t> ids;
        for (const std::string& element : value.list) {
            const int32_t e = findString(*f, element);
            // A list is stored through the ids of its strings, so one unknown string proves that
            // the list cannot be there.
            if (e < 0)
                return -1;
            ids.push_back(e);
        }
        v = findId(*f, R"(SELECT id FROM PropertyStringLists WHERE "Values" = ?1 ORDER BY id LIMIT 1)", encodeIds(ids));
        break;
    }
    default:
        v = findIdInt(*f, "SELECT id FROM PropertyIntegers WHERE Value = ?1 ORDER BY id LIMIT 1", value.asInteger());
        break;
    }
    if (v < 0)
        return -1;
    return findIdInt(*f, R"(SELECT id FROM PropertiesMap_B WHERE "Key" = ?1 AND Type = ?2 AND Value = ?3)", key, type, v);
}

// Works from the inside out: strings, then the value row, then the property that points to it,
// because each level needs the id of the one below. Texts and list elements are also entered as
// values of the key; integers and time stamps are not. A negative key is refused before anything
// is written.
int32_t Database::findOrAddProperty(int32_t key, const AttributeValue& value)
{
    DB_FILE_OR(-1)
    if (key < 0)
        return -1;
    int32_t type = kTypeInteger;
    int32_t v = -1;
    switch (value.kind) {
    case AttributeValue::kText:
        type = kTypeString;
        v = findOrAddString(*f, value.string);
        findOrAddListValue(*f, key, v);
        break;
    case AttributeValue::kDateTime:
        type = kTypeDateTime;
        v = findIdInt(*f, "SELECT id FROM PropertyDateTimes WHERE Value = ?1 ORDER BY id LIMIT 1", value.number);
        if (v < 0) {
            v = f->nextId("PropertyDateTimes");
            Statement add(*f, "INSERT INTO PropertyDateTimes(id, Value) VALUES(?1, ?2)");
            add.bind(1, v).bind(2, value.number).run();
        }
        break;
    case AttributeValue::kTextList: {
        type = kTypeStringList;
        std::vector<int32_t> ids;
        for (const std::string& element : value.list) {
            const int32_t e = findOrAddString(*f, element);
            findOrAddListValue(*f, key, e);
            ids.push_back(e);
        }
        // The packed ids serve both as the search value and as the stored content, so {a, b} and
        // {b, a} are separate lists.
        const std::string encoded = encodeIds(ids);
        v = findId(*f, R"(SELECT id FROM PropertyStringLists WHERE "Values" = ?1 ORDER BY id LIMIT 1)", encoded);
        if (v < 0) {
            v = f->nextId("PropertyStringLists");
            Statement add(*f, R"(INSERT INTO PropertyStringLists(id, "Values") VALUES(?1, ?2))");
            add.bind(1, v).bindBlob(2, encoded).run();
        }
        break;
    }
    default: {
        const int64_t number = value.asInteger();
        v = findIdInt(*f, "SELECT id FROM PropertyIntegers WHERE Value = ?1 ORDER BY id LIMIT 1", number);
        if (v < 0) {
            v = f->nextId("PropertyIntegers");
            Statement add(*f, "INSERT INTO PropertyIntegers(id, Value) VALUES(?1, ?2)");
            add.bind(1, v).bind(2, number).run();
        }
        break;
    }
    }
    return findOrAddMapRow(*f, key, type, v);
}

// Without case sensitivity a stored spelling wins over the one asked for: if "Lead" is stored and
// "LEAD" folds to the same text, the property keeps "Lead". Among several such strings the lowest
// id is taken. The exact text is added only when nothing matches.
int32_t Database::findOrAddStringProperty(int32_t key, const std::string& text, bool caseSensitive)
{
    DB_FILE_OR(-1)
    if (key < 0)
        return -1;
    int32_t v = caseSensitive ? findString(*f, text)
                              : findId(*f, "SELECT id FROM PropertyStrings_B WHERE UpperCase = ?1 ORDER BY id LIMIT 1",
                                       foldUpper(text));
    if (v < 0)
        v = findOrAddString(*f, text);
    findOrAddListValue(*f, key, v);
    return findOrAddMapRow(*f, key, kTypeString, v);
}

std::string Database::getKeyName(int32_t key)
{
    DB_FILE_OR({})
    Statement read(*f, R"(SELECT "Key" FROM PropertyKeys WHERE id = ?1)");
    read.bind(1, key);
    return read.step() ? read.blob(0) : std::string();
}

int32_t Database::getPropertyKey(int32_t property)
{
    DB_FILE_OR(-1)
    return mapRow(*f, property).key;
}

int32_t Database::getPropertyType(int32_t property)
{
    DB_FILE_OR(-1)
    return mapRow(*f, property).type;
}

// Rebuilds the value that findOrAddProperty stored. A property or value row that is missing gives
// an empty value rather than an error.
AttributeValue Database::getPropertyValue(int32_t property)
{
    DB_FILE_OR({})
    if (property < 0)
        return {};
    const MapRow row = mapRow(*f, property);
    switch (row.type) {
    case kTypeInteger: {
        Statement read(*f, "SELECT Value FROM PropertyIntegers WHERE id = ?1");
        read.bind(1, row.value);
        return read.step() ? AttributeValue::integer(read.integer(0)) : AttributeValue();
    }
    case kTypeString: {
        Statement read(*f, "SELECT Value FROM PropertyStrings_B WHERE id = ?1");
        read.bind(1, row.value);
        return read.step() ? AttributeValue::text(read.blob(0)) : AttributeValue();
    }
    case kTypeDateTime: {
        Statement read(*f, "SELECT Value FROM PropertyDateTimes WHERE id = ?1");
        read.bind(1, row.value);
        return read.step() ? AttributeValue::dateTime(read.integer(0)) : AttributeValue();
    }
    case kTypeStringList: {
        std::vector<int32_t> ids;
        {
            Statement read(*f, R"(SELECT "Values" FROM PropertyStringLists WHERE id = ?1)");
            read.bind(1, row.value);
            if (!read.step())
                return {};
            // The ids are decoded before the block closes the statement, since the strings are
            // then read by statements of their own.
            ids = decodeIds(read.blob(0));
        }
        std::vector<std::string> texts;
        for (int32_t id : ids) {
            Statement read(*f, "SELECT Value FROM PropertyStrings_B WHERE id = ?1");
            read.bind(1, id);
            // A string that is missing becomes an empty text, so the list keeps its length and the
            // other elements their places.
            texts.push_back(read.step() ? read.blob(0) : std::string());
        }
        return AttributeValue::textList(std::move(texts));
    }
    default: return {};
    }
}

std::vector<int32_t> Database::getPropertiesOfKey(int32_t key)
{
    DB_FILE_OR({})
    std::vector<int32_t> ids;
    // Properties stay in the table after their last user is gone, so the EXISTS test leaves out
    // those that no item uses.
    Statement read(*f, R"(SELECT m.id FROM PropertiesMap_B m WHERE m."Key" = ?1
        AND EXISTS(SELECT 1 FROM PropertiesMap_B_UsedBy u WHERE u.Row = m.id) ORDER BY m.id)");
    read.bind(1, key);
    while (read.step())
        ids.push_back(static_cast<int32_t>(read.integer(0)));
    return ids;
}

std::vector<int32_t> Database::getPropertyUsers(int32_t property)
{
    DB_FILE_OR({})
    return f->usedBy(UsedByTable::kPropertyMap, property);
}

std::vector<int32_t> Database::getKeyUsers(int32_t key)
{
    DB_FILE_OR({})
    return f->usedBy(UsedByTable::kPropertyKeys, key);
}

// Finds items by the attribute's exact bytes. Sets that contain the text are not among the users,
// as addSetMember does not record itself there.
std::vector<int32_t> Database::getAttributeUsers(const std::string& text)
{
    DB_FILE_OR({})
    const int32_t attribute = findAttribute(*f, text);
    return attribute < 0 ? std::vector<int32_t>() : f->usedBy(UsedByTable::kAttributes, attribute);
}

int32_t Database::itemRowCount()
{
    // The next free id serves as the count. Removed items keep their rows, so they are included;
    // deadItems tells which ones they are.
    DB_FILE_OR(0)
    return f->nextId("Items");
}

std::vector<int32_t> Database::deadItems()
{
    DB_FILE_OR({})
    std::vector<int32_t> ids;
    Statement read(*f, R"(SELECT "Index" FROM DeadItems ORDER BY rowid)");
    while (read.step())
        ids.push_back(static_cast<int32_t>(read.integer(0)));
    return ids;
}

// Returns -1 both for an item that does not exist and for a removed one, whose identifier is set
// to -1.
int32_t Database::getItemIdentifier(int32_t item)
{
    DB_FILE_OR(-1)
    return findIdInt(*f, "SELECT Identifier FROM Items WHERE id = ?1", item);
}

void Database::setItemIdentifier(int32_t item, int32_t property)
{
    // The second condition leaves the row untouched when the identifier is already the wanted one.
    DB_FILE_OR()
    Statement write(*f, "UPDATE Items SET Identifier = ?2 WHERE id = ?1 AND Identifier <> ?2");
    write.bind(1, item).bind(2, property).run();
}

// Finds the item a property stands for, or makes one. A single user is taken as it is, even if
// another property identifies it. Among several users the one identified by this property is
// chosen, and if there is none, a new item is made.
int32_t Database::findOrCreateItem(int32_t property)
{
    DB_FILE_OR(-1)
    if (property < 0)
        return -1;
    const std::vector<int32_t> users = f->usedBy(UsedByTable::kPropertyMap, property);
    int32_t item = -1;
    if (users.size() == 1) {
        item = users.front();
    } else if (users.size() > 1) {
        item = findIdInt(*f, "SELECT id FROM Items WHERE Identifier = ?1 ORDER BY id LIMIT 1", property);
    }
    if (item < 0) {
        item = takeDeadRow(*f, "DeadItems");
        if (item < 0)
            item = f->nextId("Items");
        // A reused id still has its old row with identifier -1, which REPLACE overwrites. The row
        // must exist before the property is added, because addPropertyToItem ignores unknown
        // items.
        Statement add(*f, "INSERT OR REPLACE INTO Items(id, Identifier) VALUES(?1, ?2)");
        add.bind(1, item).bind(2, property).run();
        f->forgetLivingItems();
    }
    addPropertyToItem(item, property);
    return item;
}

// The read-only counterpart of updateFileItem: an unknown location adds neither key nor property.
// The match is on exact bytes, and the first user is returned if there are several.
int32_t Database::findFileItem(const std::string& location)
{
    DB_FILE_OR(-1)
    const int32_t key = findPropertyKey(kKeyURL);
    if (key < 0)
        return -1;
    const int32_t property = findProperty(key, AttributeValue::text(location));
    if (property < 0)
        return -1;
    const std::vector<int32_t> users = f->usedBy(UsedByTable::kPropertyMap, property);
    return users.empty() ? -1 : users.front();
}

// Keeps at most one property per key in an item. A property with a new key goes to the end; one
// with a known key replaces the old property at the same position. Unknown items and properties
// are ignored.
void Database::addPropertyToItem(int32_t item, int32_t property)
{
    DB_FILE_OR()
    if (!itemExists(*f, item) || property < 0)
        return;
    const MapRow added = mapRow(*f, property);
    if (added.key < 0)
        return;
    std::vector<std::pair<int64_t, int32_t>> entries;
    {
        Statement read(*f, "SELECT Position, Property FROM ItemProperties WHERE Item = ?1 ORDER BY Position");
        read.bind(1, item);
        while (read.step())
            entries.emplace_back(read.integer(0), static_cast<int32_t>(read.integer(1)));
    }
    for (const auto& [position, old] : entries) {
        if (old == property)
            return; // already there: the use is not new
        if (mapRow(*f, old).key != added.key)
            continue;
        updatePropertyUsage(*f, property, item, true);
        const int32_t identifier = getItemIdentifier(item);
        // If the replaced property's key is also the identifier's key, the identifier follows.
        // Otherwise the item would still be identified by a value it no longer has.
        if (identifier >= 0 && mapRow(*f, identifier).key == added.key)
            setItemIdentifier(item, property);
        updatePropertyUsage(*f, old, item, false);
        Statement write(*f, "UPDATE ItemProperties SET Property = ?3 WHERE Item = ?1 AND Position = ?2");
        write.bind(1, item).bind(2, position).bind(3, property).run();
        return;
    }
    updatePropertyUsage(*f, property, item, true);
    Statement add(*f, "INSERT INTO ItemProperties(Item, Position, Property) VALUES(?1, ?2, ?3)");
    add.bind(1, item).bind(2, appendPosition(*f, "ItemProperties", "Item", item)).bind(3, property).run();
}

// A negative key needs no test here: findOrAddProperty turns it into -1, and addPropertyToItem
// ignores that.
void Database::setItemProperty(int32_t item, int32_t key, const AttributeValue& value)
{
    DB_FILE_OR()
    addPropertyToItem(item, findOrAddProperty(key, value));
}

// An empty text is not stored but removes the key from the item, so a missing property and an
// empty text read the same. The key itself is created either way.
void Database::setItemString(int32_t item, const std::string& keyPath, const std::string& text)
{
    DB_FILE_OR()
    const int32_t key = lookupPropertyKey(keyPath);
    if (text.empty())
        removeKeyFromItem(item, key);
    else
        setItemProperty(item, key, AttributeValue::text(text));
}

// Follows the same rule as setItemString: an empty list removes the key.
void Database::setItemStringList(int32_t item, const std::string& keyPath, const std::vector<std::string>& texts)
{
    DB_FILE_OR()
    const int32_t key = lookupPropertyKey(keyPath);
    if (texts.empty())
        removeKeyFromItem(item, key);
    else
        setItemProperty(item, key, AttributeValue::textList(texts));
}

// Removing one row is enough, as addPropertyToItem lets an item hold only one property per key.
// The remaining positions are not renumbered; only their order matters.
void Database::removeKeyFromItem(int32_t item, int32_t key)
{
    DB_FILE_OR()
    Statement read(*f, R"(SELECT ip.Position, ip.Property FROM ItemProperties ip JOIN PropertiesMap_B m
        ON m.id = ip.Property WHERE ip.Item = ?1 AND m."Key" = ?2 ORDER BY ip.Position LIMIT 1)");
    read.bind(1, item).bind(2, key);
    if (!read.step())
        return;
    const int64_t position = read.integer(0);
    const auto property = static_cast<int32_t>(read.integer(1));
    updatePropertyUsage(*f, property, item, false);
    Statement remove(*f, "DELETE FROM ItemProperties WHERE Item = ?1 AND Position = ?2");
    remove.bind(1, item).bind(2, position).run();
}

// Unlike removeKeyFromItem, this leaves the item alone when it holds another value for the same
// key.
void Database::removePropertyFromItem(int32_t item, int32_t property)
{
    DB_FILE_OR()
    const int32_t position = findIdInt(
        *f, "SELECT Position FROM ItemProperties WHERE Item = ?1 AND Property = ?2 ORDER BY Position LIMIT 1", item,
        property);
    if (position < 0)
        return;
    updatePropertyUsage(*f, property, item, false);
    Statement remove(*f, "DELETE FROM ItemProperties WHERE Item = ?1 AND Position = ?2");
    remove.bind(1, item).bind(2, position).run();
}

std::vector<int32_t> Database::getItemProperties(int32_t item)
{
    DB_FILE_OR({})
    std::vector<int32_t> ids;
    Statement read(*f, "SELECT Property FROM ItemProperties WHERE Item = ?1 ORDER BY Position");
    read.bind(1, item);
    while (read.step())
        ids.push_back(static_cast<int32_t>(read.integer(0)));
    return ids;
}

int32_t Database::getItemPropertyOfKey(int32_t item, int32_t key)
{
    DB_FILE_OR(-1)
    return findIdInt(*f, R"(SELECT ip.Property FROM ItemProperties ip JOIN PropertiesMap_B m ON m.id = ip.Property
        WHERE ip.Item = ?1 AND m."Key" = ?2 ORDER BY ip.Position LIMIT 1)", item, key);
}

// Sets the caller's variable to -1, also when the item was unknown or already removed. With no
// open database the variable stays as it was.
void Database::removeItem(int32_t& item)
{
    DB_FILE_OR()
    if (!itemExists(*f, item) || getItemIdentifier(item) < 0) {
        item = -1;
        return;
    }
    // The used-by records are updated while the item still lists its properties, because that list
    // says which records to change.
    for (int32_t property : getItemProperties(item))
        updatePropertyUsage(*f, property, item, false);
    releaseItemAttributes(*f, item);
    Statement clearProperties(*f, "DELETE FROM ItemProperties WHERE Item = ?1");
    clearProperties.bind(1, item).run();
    // The row stays with identifier -1, which marks the item as removed and makes a second removal
    // do nothing.
    Statement mark(*f, "UPDATE Items SET Identifier = -1 WHERE id = ?1");
    mark.bind(1, item).run();
    f->forgetLivingItems();
    // An id is listed as dead only once. Listed twice, it could be handed out to two new items.
    if (findIdInt(*f, R"(SELECT "Index" FROM DeadItems WHERE "Index" = ?1)", item) < 0) {
        Statement dead(*f, R"(INSERT INTO DeadItems("Index") VALUES(?1))");
        dead.bind(1, item).run();
    }
    item = -1;
}

// An attribute the item already has is left where it is, so its position and its used-by record do
// not change.
void Database::addAttributeToItem(int32_t item, const std::string& text)
{
    DB_FILE_OR()
    if (!itemExists(*f, item))
        return;
    const int32_t attribute = findOrAddAttribute(*f, text);
    // Positions start at 0 and a missing row gives -1, so a result of 0 or more means the
    // attribute is there.
    if (findIdInt(*f, "SELECT Position FROM ItemAttributes WHERE Item = ?1 AND Attribute = ?2", item, attribute) >= 0)
        return;
    Statement add(*f, "INSERT INTO ItemAttributes(Item, Position, Attribute) VALUES(?1, ?2, ?3)");
    add.bind(1, item).bind(2, appendPosition(*f, "ItemAttributes", "Item", item)).bind(3, attribute).run();
    f->updateUsedBy(UsedByTable::kAttributes, attribute, item, true);
}

void Database::removeAttributeFromItem(int32_t item, const std::string& text)
{
    DB_FILE_OR()
    const int32_t attribute = findAttribute(*f, text);
    if (attribute < 0)
        return;
    const int32_t position =
        findIdInt(*f, "SELECT Position FROM ItemAttributes WHERE Item = ?1 AND Attribute = ?2 ORDER BY Position LIMIT 1",
                  item, attribute);
    if (position < 0)
        return;
    f->updateUsedBy(UsedByTable::kAttributes, attribute, item, false);
    Statement remove(*f, "DELETE FROM ItemAttributes WHERE Item = ?1 AND Position = ?2");
    remove.bind(1, item).bind(2, position).run();
}

bool Database::itemHasAttribute(int32_t item, const std::string& text)
{
    DB_FILE_OR(false)
    const int32_t attribute = findAttribute(*f, text);
    return attribute >= 0 &&
           findIdInt(*f, "SELECT Position FROM ItemAttributes WHERE Item = ?1 AND Attribute = ?2", item, attribute) >= 0;
}

// Returns the texts in the order they were added. The join passes over an entry whose attribute
// row does not exist.
std::vector<std::string> Database::getItemAttributes(int32_t item)
{
    DB_FILE_OR({})
    std::vector<std::string> texts;
    Statement read(*f, "SELECT a.Value FROM ItemAttributes ia JOIN Attributes a ON a.id = ia.Attribute "
                       "WHERE ia.Item = ?1 ORDER BY ia.Position");
    read.bind(1, item);
    while (read.step())
        texts.push_back(read.blob(0));
    return texts;
}

int32_t Database::findOrAddSet(const std::string& title)
{
    DB_FILE_OR(-1)
    int32_t id = findId(*f, "SELECT id FROM Sets WHERE Title = ?1 ORDER BY id LIMIT 1", title);
    if (id < 0) {
        id = f->nextId("Sets");
        Statement add(*f, "INSERT INTO Sets(id, Title) VALUES(?1, ?2)");
        add.bind(1, id).bindBlob(2, title).run();
    }
    return id;
}

// Members share the Attributes table with items, so a text used by both is stored once. An unknown
// set is refused before the text would be added there.
void Database::addSetMember(int32_t set, const std::string& text)
{
    DB_FILE_OR()
    if (findIdInt(*f, "SELECT id FROM Sets WHERE id = ?1", set) < 0)
        return;
    const int32_t attribute = findOrAddAttribute(*f, text);
    if (findIdInt(*f, "SELECT Position FROM SetMembers WHERE SetId = ?1 AND Attribute = ?2", set, attribute) >= 0)
        return;
    Statement add(*f, "INSERT INTO SetMembers(SetId, Position, Attribute) VALUES(?1, ?2, ?3)");
    add.bind(1, set).bind(2, appendPosition(*f, "SetMembers", "SetId", set)).bind(3, attribute).run();
}

std::vector<std::string> Database::getSetMembers(int32_t set)
{
    DB_FILE_OR({})
    std::vector<std::string> texts;
    Statement read(*f, "SELECT a.Value FROM SetMembers s JOIN Attributes a ON a.id = s.Attribute "
                       "WHERE s.SetId = ?1 ORDER BY s.Position");
    read.bind(1, set);
    while (read.step())
        texts.push_back(read.blob(0));
    return texts;
}

std::string Database::getSetTitle(int32_t set)
{
    DB_FILE_OR({})
    Statement read(*f, "SELECT Title FROM Sets WHERE id = ?1");
    read.bind(1, set);
    return read.step() ? read.blob(0) : std::string();
}

int32_t Database::findSet(const std::string& title)
{
    DB_FILE_OR(-1)
    return findId(*f, "SELECT id FROM Sets WHERE Title = ?1 ORDER BY id LIMIT 1", title);
}

// Replaces the whole list. Members are added one by one, so positions start again at 0 and
// repeated texts collapse: "a", "b", "a" gives a at 0 and b at 1.
void Database::setSetMembers(int32_t set, const std::vector<std::string>& members)
{
    DB_FILE_OR()
    if (findIdInt(*f, "SELECT id FROM Sets WHERE id = ?1", set) < 0)
        return;
    Statement clear(*f, "DELETE FROM SetMembers WHERE SetId = ?1");
    clear.bind(1, set).run();
    for (const std::string& member : members)
        addSetMember(set, member);
}

// False when the text is not a member; otherwise the outcome of the delete. The attribute row
// itself stays, as items or other sets may use it.
bool Database::removeSetMember(int32_t set, const std::string& text)
{
    DB_FILE_OR(false)
    const int32_t attribute = findAttribute(*f, text);
    if (attribute < 0)
        return false;
    const int32_t position =
        findIdInt(*f, "SELECT Position FROM SetMembers WHERE SetId = ?1 AND Attribute = ?2", set, attribute);
    if (position < 0)
        return false;
    Statement remove(*f, "DELETE FROM SetMembers WHERE SetId = ?1 AND Position = ?2");
    return remove.bind(1, set).bind(2, position).run();
}

bool Database::renameSet(int32_t set, const std::string& title)
{
    // The set is looked up first because an UPDATE that matches no row still succeeds in SQLite
    // and would not reveal an unknown id.
    DB_FILE_OR(false)
    if (f->readOnly() || findIdInt(*f, "SELECT id FROM Sets WHERE id = ?1", set) < 0)
        return false;
    Statement rename(*f, "UPDATE Sets SET Title = ?2 WHERE id = ?1");
    return rename.bind(1, set).bindBlob(2, title).run();
}

// Writes a whole sound info over what the item holds. Attributes are cleared and stored anew,
// while texts and lists go through the setters, where an empty value removes the old one.
// Properties under other keys, such as the file location, stay.
bool Database::storeSoundInfo(const SND::SoundInfo& info, int32_t item)
{
    StoreAttributesFilter filter;
    {
        DB_FILE_OR(false)
        if (!itemExists(*f, item))
            return false;
        releaseItemAttributes(*f, item);
        // The filter is copied under the lock and called after the block, so this method does not
        // hold its own lock while the filter runs.
        filter = moduleState().storeFilter;
    }
    setItemString(item, kKeyName, info.name);
    setItemString(item, kKeyVendor, info.vendor);
    setItemString(item, kKeyAuthor, info.author);
    setItemString(item, kKeyBank, info.firstBank());
    setItemString(item, kKeyComment, info.comment);
    setItemString(item, kKeyColor, info.color);
    setItemString(item, kKeyInputs, info.inputs);
    setItemString(item, kKeyOutputs, info.outputs);
    // A filter that returns false keeps the attributes from being stored here; the other fields
    // are written all the same.
    if (!filter || filter(info, item))
        for (const std::string& attribute : info.attributes) // a std::set: ascending
            addAttributeToItem(item, attribute);
    setItemStringList(item, kKeyComponents, {info.components.begin(), info.components.end()});
    setItemStringList(item, kKeyExternalComponents, {info.modules.begin(), info.modules.end()});
    return true;
}

// Reads back what storeSoundInfo wrote. Removed items and items without a name are refused before
// the info is cleared, so a false result leaves the caller's data as it was.
bool Database::loadSoundInfo(SND::SoundInfo& info, int32_t item, bool includeAll)
{
    const ExportAttributesHook hook = exportAttributesHook();
    DB_FILE_OR(false)
    if (!itemExists(*f, item) || getItemIdentifier(item) < 0)
        return false;
    {
        const int32_t nameKey = findPropertyKey(kKeyName);
        if (nameKey < 0 || getItemPropertyOfKey(item, nameKey) < 0)
            return false;
    }
    info.clear();
    auto text = [&](const char* key) {
        const int32_t k = findPropertyKey(key);
        // A key that does not exist, an item without it and a value that is not a text all end as
        // an empty string.
        const AttributeValue value = k < 0 ? AttributeValue() : getPropertyValue(getItemPropertyOfKey(item, k));
        return value.kind == AttributeValue::kText ? value.string : std::string();
    };
    auto list = [&](const char* key) {
        const int32_t k = findPropertyKey(key);
        const AttributeValue value = k < 0 ? AttributeValue() : getPropertyValue(getItemPropertyOfKey(item, k));
        return std::set<std::string>(value.list.begin(), value.list.end());
    };
    info.name = text(kKeyName);
    info.vendor = text(kKeyVendor);
    info.author = text(kKeyAuthor);
    info.setBank(text(kKeyBank));
    info.comment = text(kKeyComment);
    info.color = text(kKeyColor);
    info.inputs = text(kKeyInputs);
    info.outputs = text(kKeyOutputs);
    // A hook that returns false keeps the stored attributes from being added. It runs after the
    // texts are filled in but before components and modules, so it sees those two still empty.
    if (!hook || hook(info, item, includeAll))
        for (const std::string& attribute : getItemAttributes(item)) {
            // Attributes that are names of known file types are passed over unless the caller asks
            // for everything.
            if (!includeAll && isKnownFileType(attribute))
                continue;
            info.addAttribute(attribute);
        }
    info.components = list(kKeyComponents);
    info.modules = list(kKeyExternalComponents);
    return true;
}

// Finds or makes the item for a file and then imports the file into it. The returned item does not
// tell whether the import succeeded, as its result is not looked at.
int32_t Database::updateFileItem(const std::string& location, FileTypeProxy* proxy)
{
    int32_t item = -1;
    {
        DB_FILE_OR(-1)
        // File locations keep their exact bytes: two spellings are two files here.
        const int32_t key = findOrAddPropertyKey(kKeyURL);
        item = findOrCreateItem(findOrAddStringProperty(key, location, true));
    }
    // The import comes after the inner block, so this method no longer holds its lock while the
    // file is processed.
    if (item >= 0)
        Importer::importFile(item, location, proxy);
    return item;
}

#undef DB_FILE_OR

} // namespace OV::DB
