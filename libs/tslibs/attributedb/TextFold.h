#pragma once
// The upper-case form the database stores and searches: every whole code point
// mapped, the text growing where the mapped form is longer; a byte that starts
// no valid sequence is kept as it is, so any search text is safe.

#include <string>
#include <string_view>

namespace OV::DB {

std::string foldUpper(std::string_view text);

} // namespace OV::DB
