/*
 * Fills a category table in memory from two sources and answers queries on it with SQL. The
 * constructor does all the loading: first the category database, then each "categories.json" below
 * the "dist_database" folder, both through addCategory. The queries turn the device type number
 * into its name, take queryMutex_ and run one statement. A source that is missing or malformed
 * leaves fewer rows and raises no error.
 */
#include "productregistry/JSONDistDBCategoryCache.h"

#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/FolderIterator.h"
#include "productregistry/JsonReader.h"

#include <fmt/format.h>

namespace OV::VT3 {

namespace {

constexpr const char* kCategoriesFileName = "categories.json";

} // namespace

JSONDistDBCategoryCache::JSONDistDBCategoryCache(const std::string& localFolder, const GP::FilePath& categoryDatabase)
    : categoryDB_(std::make_unique<CategoryDB>(categoryDatabase)), memory_(std::make_unique<SqlDatabase>())
{
    memory_->openInMemory();
    // The tests run from left to right, so the table exists before a row is added, and a failure
    // at any of them leaves both sources unread.
    if (memory_->isOpen() && createTable() && categoryDB_->isOpen()) {
        importCategoryDB();
        importDistDatabase(localFolder);
    }
}

JSONDistDBCategoryCache::~JSONDistDBCategoryCache()
{
    memory_->close();
    memory_.reset();
    categoryDB_.reset();
}

bool JSONDistDBCategoryCache::createTable()
{
    // Vendor, product and device type compare without regard to ASCII case, so "Synth" also finds
    // "synth". Category has no such collation and must match exactly.
    return memory_->execute("CREATE TABLE categories(vendor TEXT COLLATE NOCASE, product TEXT COLLATE NOCASE, "
                            "device_type TEXT COLLATE NOCASE, category TEXT)") &&
           memory_->execute("CREATE INDEX categories_1 ON categories(device_type, category)");
}

// Takes no lock: the constructor calls it before a query can reach the object. The values are
// bound, so quotes in a product name do no harm to the statement.
bool JSONDistDBCategoryCache::addCategory(const std::string& vendor, const std::string& product,
                                          const std::string& deviceType, const std::string& category)
{
    return memory_->execute("INSERT INTO categories VALUES (?, ?, ?, ?)", {vendor, product, deviceType, category});
}

void JSONDistDBCategoryCache::importCategoryDB()
{
    // Loops and one-shots are validated but never imported.
    constexpr int32_t kImportedDeviceTypes = 6;
    for (int32_t deviceType = 0; deviceType < kImportedDeviceTypes; ++deviceType) {
        // This text goes into device_type, so it has to agree, but for case, with what
        // deviceTypeName gives for the same number; otherwise the queries miss these rows.
        const std::string table(deviceTypeTables[static_cast<size_t>(deviceType)]);
        categoryDB_->loadItemNames();
        std::vector<std::string> products;
        if (!categoryDB_->getItems(deviceType, products) || products.empty())
            continue;
        categoryDB_->translateItemNames(products);
        for (const std::string& product : products) {
            std::vector<std::string> categories;
            // A product whose categories cannot be read is left out; the others still go in.
            if (categoryDB_->getItemCategories(product, deviceType, categories) != 0)
                continue;
            for (const std::string& category : categories)
                addCategory(kMakerVendor, product, table, category);
        }
    }
}

void JSONDistDBCategoryCache::importDistDatabase(const std::string& localFolder)
{
    if (localFolder.empty())
        return;
    GP::FilePath folder;
    // The name is appended as it is, so "/data/" gives "/data/dist_database/", while "/data" would
    // give "/datadist_database/".
    folder.setFolderPath(localFolder + "dist_database/", true);
    if (!folder.folderExists())
        return;
    GP::FolderIterator entries(GP::FolderIterator::kRecursive | GP::FolderIterator::kQuiet,
                               GP::FileKind::get(GP::FileKind::kAllFiles), folder);
    // Files count at any depth below the folder, and the name must match in case too.
    for (GP::FilePath entry; entries.next(entry);)
        if (entry.kind() == GP::FilePath::kFile && entry.getFileName(true) == kCategoriesFileName)
            importCategoriesFile(entry);
}

// One row per category: vendor "A", product "B" and an entry with FileType "X" and Categories "C"
// and "D" give (A, B, X, C) and (A, B, X, D).
void JSONDistDBCategoryCache::importCategoriesFile(const GP::FilePath& file)
{
    std::unique_ptr<JSON::ObjectBase> root;
    if (!readJSONFile(root, file))
        return;
    const auto* object = dynamic_cast<const JSON::Object*>(root.get());
    std::string vendor;
    std::string product;
    std::shared_ptr<JSON::Array> deviceTypes;
    // Without these three members the whole file is ignored. The null test also covers a root that
    // is an array, and a file holding a bare value, which parses but leaves root empty.
    if (object == nullptr || !object->getString("Vendor", vendor) || !object->getString("Product", product) ||
        !object->getArray("CategoryDB", deviceTypes))
        return;
    for (const JSON::Value& element : deviceTypes->elements) {
        const std::shared_ptr<JSON::Object>* entry = element.asObject();
        std::string fileType;
        std::shared_ptr<JSON::Array> categories;
        // A bad entry costs only itself; the loop goes on with the next one.
        if (entry == nullptr || !(*entry)->getString("FileType", fileType) || !(*entry)->getArray("Categories", categories))
            continue;
        for (const JSON::Value& category : categories->elements)
            if (const std::string* name = category.asString())
                addCategory(vendor, product, fileType, *name);
    }
}

// Searches the rows stored under kMakerVendor, so a product listed only under another vendor gives
// 18 even though it is in the table.
int32_t JSONDistDBCategoryCache::getProductCategories(const std::string& product, int32_t deviceType,
                                                      std::vector<std::string>& list)
{
    std::string name;
    if (!deviceTypeName(deviceType, name))
        return 12;
    std::lock_guard lock(queryMutex_);
    if (!memory_->queryStrings("SELECT DISTINCT category FROM categories WHERE device_type = ? AND product = ? AND "
                               "vendor = ?",
                               list, {name, product, std::string(kMakerVendor)}))
        return 25;
    return list.empty() ? 18 : 0;
}

// An empty list counts as success here, unlike in the other queries.
int32_t JSONDistDBCategoryCache::getCategories(int32_t deviceType, std::vector<std::string>& list)
{
    std::string name;
    if (!deviceTypeName(deviceType, name))
        return 12;
    std::lock_guard lock(queryMutex_);
    // The name is one of the fixed device types, never a caller's text.
    return memory_->queryStrings(fmt::format("SELECT DISTINCT category FROM categories WHERE device_type == '{}'", name),
                                 list)
               ? 0
               : 25;
}

int32_t JSONDistDBCategoryCache::getProducts(int32_t deviceType, std::vector<std::string>& list, bool withVendor)
{
    std::string name;
    if (!deviceTypeName(deviceType, name))
        return 12;
    // With the vendor, equal product names of two vendors stay two rows, "|A|Synth" and
    // "|B|Synth"; without it they fall together into one "Synth".
    const char* select = withVendor ? "SELECT DISTINCT ('|' || vendor || '|' || product)" : "SELECT DISTINCT product";
    std::lock_guard lock(queryMutex_);
    if (!memory_->queryStrings(
            fmt::format("{0} FROM categories WHERE device_type == '{1}' ORDER BY vendor, product ASC", select, name),
            list))
        return 25;
    return list.empty() ? 18 : 0;
}

int32_t JSONDistDBCategoryCache::getCategoryProducts(const std::string& category, int32_t deviceType,
                                                     std::vector<std::string>& list, bool withVendor)
{
    std::string name;
    if (!deviceTypeName(deviceType, name))
        return 12;
    // A product whose category both sources list, or one file lists twice, is
    // one product of the category: the rows are made distinct.
    const char* select = withVendor ? "SELECT DISTINCT ('|' || vendor || '|' || product)" : "SELECT DISTINCT product";
    std::lock_guard lock(queryMutex_);
    // The category comes from the caller and is bound as a parameter; the formatted part is one of
    // the two fixed texts above.
    if (!memory_->queryStrings(fmt::format("{} FROM categories WHERE device_type = ? AND category = ?", select), list,
                               {name, category}))
        return 25;
    return list.empty() ? 18 : 0;
}

} // namespace OV::VT3
