#pragma once
// Paths of objects below a root: /groups/0/zones/12. A segment under a
// structure names a field, under a vector an element's position; a variant
// passes the path on to its value.

#include <memory>
#include <string>
#include <utility>

namespace ov::scrivo::data {

class Object;

// The first segment and the rest from the next "/" on; an empty first
// segment for a path that does not begin with one segment.
std::pair<std::string, std::string> splitPath(const std::string& path);

// The object found, or empty; creates and changes nothing. A vector segment
// that is no number throws std::invalid_argument, one past 32 bits
// std::out_of_range.
std::shared_ptr<Object> resolvePath(const std::shared_ptr<Object>& object, const std::string& path);

} // namespace ov::scrivo::data
