#pragma once
// The attribute database's columns by name and type, as its code addresses
// them: I a 32-bit integer (SQLite INTEGER), B bytes (BLOB), S a string
// (TEXT), V a list of rows (kept in SQLite as rows of a table of their own, or
// as one packed BLOB). Two properties of the same name and type are the same
// column; a name may stand for columns of two types in different tables.
// Constant from before the main routine, never written.

#include <array>
#include <span>
#include <string_view>

namespace OV::DB {

struct ColumnProperty {
    std::string_view name;
    char type; // 'I', 'B', 'S' or 'V'

    bool operator==(const ColumnProperty&) const = default;
    // The SQLite type the tables declare for it.
    std::string_view sqlType() const;
};

namespace Columns {
inline constexpr ColumnProperty kAttributes{"Attributes", 'V'};
inline constexpr ColumnProperty kCategory{"Category", 'I'};
inline constexpr ColumnProperty kDebug{"Debug", 'S'};
inline constexpr ColumnProperty kIdentifier{"Identifier", 'I'};
inline constexpr ColumnProperty kIndex{"Index", 'I'};
inline constexpr ColumnProperty kItem{"Item", 'I'};
inline constexpr ColumnProperty kKeyInteger{"Key", 'I'};
inline constexpr ColumnProperty kKeyBytes{"Key", 'B'};
inline constexpr ColumnProperty kMembers{"Members", 'V'};
inline constexpr ColumnProperty kName{"Name", 'B'};
inline constexpr ColumnProperty kPID{"PID", 'I'};
inline constexpr ColumnProperty kParent{"Parent", 'I'};
inline constexpr ColumnProperty kProperties{"Properties", 'V'};
inline constexpr ColumnProperty kTitle{"Title", 'B'};
inline constexpr ColumnProperty kType{"Type", 'I'};
inline constexpr ColumnProperty kUpperCase{"UpperCase", 'B'};
inline constexpr ColumnProperty kUsedBy{"UsedBy", 'V'};
inline constexpr ColumnProperty kValueBytes{"Value", 'B'};
inline constexpr ColumnProperty kValueInteger{"Value", 'I'};
inline constexpr ColumnProperty kValues{"Values", 'V'};
} // namespace Columns

// A column of a table of the database file.
struct TableColumn {
    std::string_view table;
    ColumnProperty column;
};

// Every plain column of the file's tables that one of the properties names.
std::span<const TableColumn> tableColumns();

} // namespace OV::DB
