#include "formats/files/LibraryIdAliasTable.h"

#include <iterator>

namespace {

struct IdAlias {
    uint32_t oldId;
    uint32_t currentId;
};

// Old ids are not decimal-coded, so no installed library is ever read under one.
constexpr IdAlias kIdAliases[] = {
    {0x0A10, 0x0110},
    {0x0A11, 0x0111},
};

} // namespace

namespace LibraryIdAliasTable {

std::optional<uint32_t> CurrentIdOf(uint32_t oldId)
{
    for (const IdAlias& alias : kIdAliases)
        if (alias.oldId == oldId)
            return alias.currentId;
    return std::nullopt;
}

std::optional<uint32_t> OldIdOf(uint32_t currentId)
{
    for (const IdAlias& alias : kIdAliases)
        if (alias.currentId == currentId)
            return alias.oldId;
    return std::nullopt;
}

} // namespace LibraryIdAliasTable
