#pragma once
// The categories of installed products in one table held in memory: the
// maker's products from the category database, every vendor's from the
// "categories.json" files of the distribution database. Filled once when it
// is made, then only read; the client queries read it on their threads.

#include "productregistry/CategoryDB.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/SqlDatabase.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

class JSONDistDBCategoryCache : public SupportsLogging {
public:
    // The vendor of the rows the category database gives.
    static constexpr const char* kMakerVendor = "Orvelle";

    // Never fails: without a valid category database the table stays empty
    // and the distribution database is not read either. `localFolder` ends
    // with "/".
    JSONDistDBCategoryCache(const std::string& localFolder, const GP::FilePath& categoryDatabase);
    ~JSONDistDBCategoryCache() override;
    JSONDistDBCategoryCache(const JSONDistDBCategoryCache&) = delete;
    JSONDistDBCategoryCache& operator=(const JSONDistDBCategoryCache&) = delete;

    bool addCategory(const std::string& vendor, const std::string& product, const std::string& deviceType,
                     const std::string& category);

    // The queries; the lists are replaced. 25 when the statement fails, 18
    // when it gives no row (but for `getCategories`), 12 for a device type
    // outside 0 to 7. Rows carry "|vendor|product" with `withVendor`.
    int32_t getProductCategories(const std::string& product, int32_t deviceType, std::vector<std::string>& list);
    int32_t getCategories(int32_t deviceType, std::vector<std::string>& list);
    int32_t getProducts(int32_t deviceType, std::vector<std::string>& list, bool withVendor);
    int32_t getCategoryProducts(const std::string& category, int32_t deviceType, std::vector<std::string>& list,
                                bool withVendor);

private:
    bool createTable();
    void importCategoryDB();
    void importDistDatabase(const std::string& localFolder);
    void importCategoriesFile(const GP::FilePath& file);

    std::unique_ptr<CategoryDB> categoryDB_;
    std::unique_ptr<SqlDatabase> memory_;
    // One statement at a time on the memory database, whichever thread asks.
    std::mutex queryMutex_;
};

} // namespace OV::VT3
