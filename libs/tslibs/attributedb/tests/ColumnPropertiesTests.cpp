// The column properties against the tables a new database file declares.

#include "tslibs/attributedb/ColumnProperties.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseFile.h"

#include "TempFolder.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace OV::DB;

// The declared type of the column, empty when the table has no such column.
std::string declaredType(DatabaseFile& file, std::string_view table, std::string_view column)
{
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT type FROM pragma_table_info(?1) WHERE name = ?2";
    if (sqlite3_prepare_v2(file.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return {};
    // A string_view need not end in a zero byte, so the length is passed along; SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    sqlite3_bind_text(statement, 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, column.data(), int(column.size()), SQLITE_TRANSIENT);
    std::string type;
    // An unknown table or column gives no row, and the type stays empty.
    if (sqlite3_step(statement) == SQLITE_ROW)
        type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return type;
}

TEST(ColumnProperties, EachNamesAColumnOfItsTypeInTheFilesTables)
{
    testing_support::TempFolder folder;
    OpenReport report;
    DatabaseFile file("Tessaro", (folder.path() / "columns.db").string(), report);
    ASSERT_TRUE(file.valid());
    for (const TableColumn& c : tableColumns()) {
        // Adds the table and column to a failure's message, since the loop checks them all on one
        // line.
        SCOPED_TRACE(std::string(c.table) + "." + std::string(c.column.name));
        EXPECT_EQ(declaredType(file, c.table, c.column.name), c.column.sqlType());
    }
    // Shows that the helper does tell a missing column from a declared one.
    EXPECT_EQ(declaredType(file, "Items", "Nothing"), "");
}

TEST(ColumnProperties, SameNameAndTypeIsOneColumnAndKeyHasTwoTypes)
{
    // Made twice, "Value" as bytes addresses one column.
    constexpr ColumnProperty again{"Value", 'B'};
    EXPECT_EQ(again, Columns::kValueBytes);
    EXPECT_NE(Columns::kValueBytes, Columns::kValueInteger);
    EXPECT_NE(Columns::kKeyInteger, Columns::kKeyBytes);
    EXPECT_EQ(Columns::kKeyInteger.sqlType(), "INTEGER");
    EXPECT_EQ(Columns::kKeyBytes.sqlType(), "BLOB");
    EXPECT_EQ(Columns::kDebug.sqlType(), "TEXT");
    size_t keyTables = 0;
    for (const TableColumn& c : tableColumns())
        if (c.column.name == "Key")
            keyTables += c.column == Columns::kKeyBytes ? 100 : 1;
    EXPECT_EQ(keyTables, 102u) << "Key: integer in two tables, bytes in PropertyKeys";
}

} // namespace
