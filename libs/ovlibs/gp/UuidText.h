#pragma once
// UUIDs from their texts, however they are written.

#include <boost/uuid/uuid.hpp>

#include <string>

namespace OV::GP {

// Only the hexadecimal digits count (braces, hyphens and anything else are
// dropped), read in pairs, first pair first. Unless exactly 32 remain, throws
// std::invalid_argument. A null text counts as empty.
boost::uuids::uuid uuidFromString(const std::string& text);
boost::uuids::uuid uuidFromString(const char* text);

} // namespace OV::GP
