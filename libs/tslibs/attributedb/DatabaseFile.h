#pragma once
// The open database: one SQLite connection (the file itself, or an in-memory
// copy of it when read-only), its cached prepared statements, the instance
// lock beside the file and the query layer's caches. Used under databaseMutex.

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/ItemBitset.h"

#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace OV::DB {

class DatabaseFile;

// A cached statement, reset and unbound when it goes out of scope. Every value
// is bound; texts are bound as blobs of their exact bytes.
class Statement {
public:
    Statement(DatabaseFile& file, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    Statement& bind(int index, int64_t value);
    Statement& bindBlob(int index, std::string_view bytes);
    // True while a row is there.
    bool step();
    int64_t integer(int column) const;
    std::string blob(int column) const;
    // One step for a statement without rows; false on a failure.
    bool run();

private:
    sqlite3_stmt* statement_ = nullptr;
};

// The tables that keep, per row, the ascending ids of the items using it.
enum class UsedByTable : int32_t {
    kAttributes,
    kPropertyMap,
    kPropertyKeys,
    kPropertyStrings,
    kPropertyIntegers,
    kPropertyDateTimes,
    kPropertyStringLists,
    kListValueMap,
    kCount
};
const char* usedByTableName(UsedByTable table);

class DatabaseFile {
public:
    DatabaseFile(const std::string& productName, const std::string& path, OpenReport& report);
    ~DatabaseFile();

    bool valid() const { return db_ != nullptr; }
    bool readOnly() const { return readOnly_; }
    void commit();

    sqlite3* handle() const { return db_; }
    sqlite3_stmt* prepared(const std::string& sql);
    bool exec(const char* sql);

    // Next free row number of a table with an "id" column.
    int32_t nextId(const char* table);
    int64_t count(const std::string& sql);

    void updateUsedBy(UsedByTable table, int32_t row, int32_t item, bool add);
    std::vector<int32_t> usedBy(UsedByTable table, int32_t row);
    ItemBitset usedBySet(UsedByTable table, int32_t row, size_t bitCount);

    // Query caches: full-text hits per text, string ranks by string id.
    std::map<std::string, ItemBitset> textSearchCache;
    std::vector<std::string> textSearchOrder; // most recent first
    void setTextSearchCapacity(size_t capacity);
    const std::vector<int32_t>& stringRanks();
    // Sorted orders by key and no-value over the items they cover, so that
    // browsing sorts again only what a sort has not seen; emptied whenever an
    // item's properties or attributes change.
    struct SortCacheEntry {
        int32_t key = -1;
        AttributeValue noValue;
        std::vector<int32_t> sorted; // ascending
        ItemBitset covered;
    };
    static constexpr size_t kSortCacheCapacity = 10;
    std::list<SortCacheEntry> sortCache; // most recent first

    // The upper-cased texts of the string or attribute rows, by row, kept in
    // memory for the full-text search; rows are only ever appended, except an
    // attribute row taken again from the dead ones (forgetFoldedAttributes).
    struct FoldedRow {
        int32_t id;
        std::string text;
    };
    const std::vector<FoldedRow>& foldedStrings();
    const std::vector<FoldedRow>& foldedAttributes();
    void forgetFoldedAttributes() { foldedAttributes_.clear(); }
    // The items that are not removed; forgotten when an item comes or goes.
    const ItemBitset& livingItems();
    void forgetLivingItems() { livingValid_ = false; }

private:
    bool openFile(const std::string& productName, OpenReport& report);
    bool createSchema();
    bool upgrade(int32_t version);
    bool takeLock(OpenReport& report);
    void releaseLock();
    void invalidateItem(int32_t item);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    bool inTransaction_ = false;
    int lockDescriptor_ = -1;
    bool lockWritten_ = false;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    void refreshFolded(const char* table, std::vector<FoldedRow>& rows);
    std::vector<FoldedRow> foldedStrings_;
    std::vector<FoldedRow> foldedAttributes_;
    ItemBitset living_;
    bool livingValid_ = false;
    std::vector<int32_t> ranks_;
    int64_t rankedStrings_ = -1;
};

} // namespace OV::DB
