#include "tslibs/attributedb/ColumnProperties.h"

namespace OV::DB {

namespace {

using namespace Columns;

constexpr std::array<TableColumn, 21> kTableColumns = {{
    {"Version", kName},
    {"Items", kIdentifier},
    {"Attributes", kValueBytes},
    {"Attributes", kUpperCase},
    {"PropertiesMap_B", kKeyInteger},
    {"PropertiesMap_B", kType},
    {"PropertiesMap_B", kValueInteger},
    {"PropertyCategories", kParent},
    {"PropertyCategories", kName},
    {"PropertyKeys", kKeyBytes},
    {"PropertyKeys", kCategory},
    {"PropertyStrings_B", kValueBytes},
    {"PropertyStrings_B", kUpperCase},
    {"PropertyIntegers", kValueInteger},
    {"PropertyDateTimes", kValueInteger},
    {"ListValueMap", kKeyInteger},
    {"ListValueMap", kValueInteger},
    {"Sets", kTitle},
    {"DeadItems", kIndex},
    {"DeadAttributes", kIndex},
    // A string list's values, packed into one BLOB.
    {"PropertyStringLists", kValues},
}};

} // namespace

std::string_view ColumnProperty::sqlType() const
{
    switch (type) {
    case 'I': return "INTEGER";
    case 'B': return "BLOB";
    case 'S': return "TEXT";
    // A list kept in place is one packed BLOB; elsewhere a table of its own.
    case 'V': return "BLOB";
    default: return {};
    }
}

std::span<const TableColumn> tableColumns() { return kTableColumns; }

} // namespace OV::DB
