#pragma once
// UPIDs and the other ids of the registry: 16-byte UUIDs, written as
// 36-character lower-case texts.

#include <boost/uuid/uuid.hpp>

#include <string>
#include <string_view>

namespace OV::VT3 {

using Uuid = boost::uuids::uuid;

// Only the hexadecimal digits count; unless exactly 32 remain, throws
// std::invalid_argument.
Uuid uuidFromText(std::string_view text);
std::string uuidToText(const Uuid& uuid);
// Version 4 from the system's random source; its failure is passed on.
Uuid newRandomUuid();
// Version 4 from a process-wide generator; the system's source when another
// thread is using the generator, so no caller waits.
Uuid newSharedRandomUuid();

} // namespace OV::VT3
