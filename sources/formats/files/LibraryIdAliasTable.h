#pragma once
// Libraries that were renumbered: instruments saved with the old id find the
// library under its current id. A fixed table read from both sides.

#include <cstdint>
#include <optional>

namespace LibraryIdAliasTable {

std::optional<uint32_t> CurrentIdOf(uint32_t oldId);
std::optional<uint32_t> OldIdOf(uint32_t currentId);

} // namespace LibraryIdAliasTable
