#pragma once
// The maker's category database, a resource the registry ships: per device
// type (the kind of file: instruments, sounds, ...) a table of product names
// with category ids, and the table of category names. Some product names
// are stored enciphered; both forms may name one product. Read only.

#include "productregistry/RegistryLog.h"
#include "productregistry/SqlDatabase.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

// The device types by the numbers clients pass; each name is also the table's
// in the category database and the cache's `device_type`.
inline constexpr std::array<std::string_view, 8> deviceTypeTables = {
    "Projects", "Groups", "Instruments", "FX", "Sounds", "Samples", "Loops", "Oneshots"};
inline constexpr int32_t kDeviceTypeInstruments = 2;

// The table name of a device type; false outside 0 to 7.
bool deviceTypeName(int32_t deviceType, std::string& name);

class CategoryDB : public SupportsLogging {
public:
    // Opened read only; a missing file, or one that fails `validate`, leaves
    // the connection closed and every query failing.
    explicit CategoryDB(const GP::FilePath& file);
    ~CategoryDB() override;

    bool isOpen() const { return database_.isOpen(); }
    // Every device-type table and the category table present, category ids
    // unique, and every id a table uses named in the category table.
    bool validate();
    // The enciphered names, once; later calls do nothing.
    void loadItemNames();
    // The names the device type's table lists, stored forms as they are, in
    // order; false when the query fails or there is no such device type.
    bool getItems(int32_t deviceType, std::vector<std::string>& items);
    // Stored names replaced by their plain forms, then sorted and made
    // unique; unchanged when there are no enciphered names.
    void translateItemNames(std::vector<std::string>& names);
    // The categories of the product in that device type's table, under its
    // plain and its enciphered names: 0 some, 18 none, 25 the query failed,
    // 12 no such device type.
    int32_t getItemCategories(const std::string& item, int32_t deviceType, std::vector<std::string>& categories);

private:
    SqlDatabase database_;
    // The stored form of every enciphered name, first one kept, and the
    // stored forms of each plain name in load order.
    std::map<std::string, std::string> plainOfStored_;
    std::map<std::string, std::vector<std::string>> storedOfPlain_;
    bool loaded_ = false;
};

} // namespace OV::VT3
