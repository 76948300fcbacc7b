#pragma once
// A category database as the maker's database tool writes it, made through
// SQLite for a test: the category table, one table per device type, and
// product names enciphered where a row's key index is above 0. The key
// numbers come from a Mersenne Twister of the test's own, so a slip in the
// registry's key stream shows.

#include "productregistry/CellDecoding.h"
#include "productregistry/StringCipher.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

struct CategoryRow {
    std::string table; // "Instruments"
    std::string item;  // the plain product name
    int64_t categoryId = 0;
    int64_t keyIndex = 0; // above 0: the name is stored enciphered
};

struct CategoryDatabase {
    std::vector<std::pair<int64_t, std::string>> categories;
    std::vector<CategoryRow> rows;
    // Device-type tables left out of the file.
    std::vector<std::string> missingTables;
};

// The stored form of a name with that key index.
inline std::string encipheredCell(const std::string& plain, int64_t keyIndex)
{
    std::mt19937 generator(OV::VT3::kCellKeySeed);
    generator.discard(static_cast<unsigned long long>(keyIndex));
    return OV::VT3::cipherTextWithKey(plain, std::to_string(generator()), false);
}

// False, with SQLite's message, when the file cannot be written.
inline bool writeCategoryDatabase(const std::filesystem::path& file, const CategoryDatabase& database,
                                  std::string& error)
{
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(file);
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = handle != nullptr ? sqlite3_errmsg(handle) : "no memory";
        sqlite3_close(handle);
        return false;
    }
    const auto run = [&](const std::string& sql, const std::vector<std::string>& texts, const std::vector<int64_t>& numbers) {
        sqlite3_stmt* statement = nullptr;
        bool done = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
        int index = 1;
        for (const std::string& text : texts)
            done = done && sqlite3_bind_text(statement, index++, text.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
        for (const int64_t number : numbers)
            done = done && sqlite3_bind_int64(statement, index++, number) == SQLITE_OK;
        done = done && sqlite3_step(statement) == SQLITE_DONE;
        if (!done)
            error = sqlite3_errmsg(handle) + (": " + sql);
        sqlite3_finalize(statement);
        return done;
    };
    bool written = run("CREATE TABLE Categories (CategoryID INTEGER, CategoryName TEXT)", {}, {});
    for (const char* table : {"Projects", "Groups", "Instruments", "FX", "Sounds", "Samples", "Loops", "Oneshots"})
        if (std::find(database.missingTables.begin(), database.missingTables.end(), table) == database.missingTables.end())
            written = written && run(std::string("CREATE TABLE ") + table + " (Item TEXT, CategoryID INTEGER, seqidx INTEGER)", {}, {});
    for (const auto& [id, name] : database.categories)
        written = written && run("INSERT INTO Categories VALUES (?2, ?1)", {name}, {id});
    for (const CategoryRow& row : database.rows) {
        const std::string item = row.keyIndex > 0 ? encipheredCell(row.item, row.keyIndex) : row.item;
        written = written && run("INSERT INTO " + row.table + " VALUES (?1, ?2, ?3)", {item}, {row.categoryId, row.keyIndex});
    }
    sqlite3_close(handle);
    return written;
}

} // namespace testing_support
