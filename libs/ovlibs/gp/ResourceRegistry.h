#pragma once
// Blocks of data held in memory, found by an interned name (or a name and an
// integer id). The data lives as long as the process; the registry does not own it.
// The tables have no lock: every entry is registered before anything looks it up.

#include "gp/StringPool.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {

struct ResourceData {
    const void* data = nullptr;
    uint64_t size = 0;
};

// Throws std::runtime_error("resource already registered") when the name is
// present; the first data stays.
void registerResource(const InternedString* name, ResourceData data);
// Throws std::runtime_error("resource not found") when absent.
ResourceData findResource(const InternedString* name);

// findResource by the name's text.
ResourceData lookupNamedResource(const std::string& name);

// Numbered resources of a type ("PICTURE" 3); type names are matched without
// regard to case. The same throws as above.
void registerIndexedResource(const std::string& typeName, int32_t id, ResourceData data);
ResourceData lookupIndexedResource(const std::string& typeName, int32_t id);

// Resources named within a type ("LOCA" "APPLICATION_DEU"), as the executable
// carries its catalogues; type and name are matched without regard to case.
// The same throws as above.
void registerTypedResource(const std::string& typeName, const std::string& name, ResourceData data);
ResourceData lookupTypedResource(const std::string& typeName, const std::string& name);
// The names of a type's resources, upper-cased, in no particular order.
std::vector<std::string> typedResourceNames(const std::string& typeName);

} // namespace OV::GP
